/*
 * Lets the user build a line of chess moves by dragging pieces, picking candidates from the game
 * tree or taking over an ebook's line, and turns that line into move orders on OK. The line lives
 * in arrays indexed by ply, and the ply counter tells how much of them is valid. The parser holds
 * the working position, which must match the stored board at the counter, because notation, side
 * to move and tree lookups are all taken from it. Each change to the line updates the parser and
 * then rebuilds the views through Refresh. Moves and button actions run inside Guarded, which
 * redraws from the arrays after a failure. Execute snapshots the line first and puts it back on
 * Cancel.
 */
#include "MoveOrderDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <filesystem>

#include "2DPieceLibraryPNG.h"
#include "BoardGlyphs.h"
#include "ChessDiagram2D.h"
#include "ChessPosition.h"
#include "DialogControls.h"
#include "Globals.h"
#include "JobProgressWindow.h"
#include "ModalRunner.h"
#include "MoveCode.h"
#include "MoveOrderForms.h"
#include "MoveOrderSearch.h"
#include "PastMovesGrid.h"
#include "ReferenceBooks.h"
#include "Utils.h"

using namespace dialog_controls;
namespace fs = std::filesystem;

namespace {

// Smallest side of the board panel in pixels; the layout may make the panel larger.
constexpr int kBoardSide = 400;
// The move grid: the game window's notation font at this size, rows of 30 pixels.
constexpr int kGridFontSize = 22;
constexpr int kGridRowHeight = 30;

QString Digits(std::int64_t value) { return QString::fromStdString(InsertThousandsSeparators(std::to_string(value))); }

} // namespace

// The file picker gets its default here, while fProcessEvents stays empty and receives its default
// in FindAllMoveOrders.
TMoveOrderDialog::TMoveOrderDialog(QWidget* parent) : QDialog(parent), fRunTreeFilePicker(RunQtTreeFilePicker)
{
    setObjectName("MoveOrderDialog");
    setWindowTitle("Select Move Order");
    fParser.SetPieceLetters(gPreferences.KingLetter, gPreferences.QueenLetter, gPreferences.RookLetter,
                            gPreferences.BishopLetter, gPreferences.KnightLetter);
    fParser.SetIndicateCaptures(true);
    fParser.SetIndicateChecks(true);
    fStartingChessBoard = *fParser.GetBoard();
    // Slot 0 is the position before the first ply and slot n the one after ply n, so going back is
    // a lookup and needs no move to be undone.
    fPastBoards[0] = fStartingChessBoard;
    // One entry more than kMaxPlies, since plies count from 1 and index kMaxPlies must be valid.
    fPastRefreshSquares.assign(kMaxPlies + 1, {-1, -1});

    // The board is fitted, square, into its panel whenever the panel's size changes.
    DiagramPanel = Named(new QWidget(this), "DiagramPanel");
    DiagramPanel->setMinimumSize(kBoardSide, kBoardSide);
    DiagramPanel->installEventFilter(this);
    fChessDiagram = Named(new TChessDiagram2D(DiagramPanel), "ChessDiagram");
    fChessDiagram->SetBoard(fStartingChessBoard);
    // The diagram reports only that a button was released; HandleDraggedMove then asks it for the
    // move.
    connect(fChessDiagram, &TChessDiagram2D::MouseUpEvent, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers, float, float) {
                if (button == Qt::LeftButton)
                    Guarded([this] { HandleDraggedMove(); });
            });

    PastMovesGrid = Named(new QTableWidget(0, 2, this), "PastMovesGrid");
    PastMovesGrid->setHorizontalHeaderLabels({"White", "Black"});
    QFont gridFont(NotationFontFamily());
    gridFont.setPixelSize(kGridFontSize);
    PastMovesGrid->setFont(gridFont);
    PastMovesGrid->setColumnWidth(0, 100);
    PastMovesGrid->setColumnWidth(1, 70);
    PastMovesGrid->verticalHeader()->hide();
    PastMovesGrid->verticalHeader()->setMinimumSectionSize(kGridRowHeight);
    PastMovesGrid->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
    PastMovesGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PastMovesGrid->setMinimumWidth(200);
    CandidatePane = Named(new QListWidget(this), "CandidatePane");
    // The list would use the arrow keys itself, so the filter sees them first and turns Right and
    // Left into playing a move and taking one back.
    CandidatePane->installEventFilter(this);
    connect(CandidatePane, &QListWidget::itemClicked, this, [this] { Guarded([this] { PlaySelectedCandidate(); }); });

    ButtonBack = NamedButton("ButtonBack", "Back", this);
    Reset = NamedButton("Reset", "Reset", this);
    WhiteWinsLabel = NamedLabel("WhiteWinsLabel", this);
    BlackWinsLabel = NamedLabel("BlackWinsLabel", this);
    DrawsLabel = NamedLabel("DrawsLabel", this);
    AllPossibleMoveOrdersCheckBox = Named(new QCheckBox("All Possible Move Orders", this), "AllPossibleMoveOrdersCheckBox");
    SortByComboBox = Named(new QComboBox(this), "SortByComboBox");
    // The index of an entry is cast straight to TSortTalliskTreeCandidatesBy and back, so the
    // order here must follow the values of that enum.
    SortByComboBox->addItems({"Number of Games", "Year", "Best Wins", "Best Win/Draw"});
    TalliskTreeButton = NamedButton("TalliskTreeButton", "Select Tallisk File...", this);
    Button2 = NamedButton("Button2", "UnMoves...", this);
    OkBtn = NamedButton("OkBtn", "OK", this);
    OkBtn->setDefault(true);
    Button1 = NamedButton("Button1", "Cancel", this);

    auto* results = new QGroupBox("Game Results", this);
    auto* resultsGrid = new QGridLayout(results);
    resultsGrid->addWidget(new QLabel("White:", results), 0, 0);
    resultsGrid->addWidget(WhiteWinsLabel, 0, 1);
    resultsGrid->addWidget(new QLabel("Black:", results), 1, 0);
    resultsGrid->addWidget(BlackWinsLabel, 1, 1);
    resultsGrid->addWidget(new QLabel("Draws:", results), 2, 0);
    resultsGrid->addWidget(DrawsLabel, 2, 1);

    auto* navigation = new QHBoxLayout;
    navigation->addWidget(ButtonBack);
    navigation->addWidget(Reset);
    auto* sort = new QHBoxLayout;
    sort->addWidget(new QLabel("Sort By:", this));
    sort->addWidget(SortByComboBox, 1);
    auto* side = new QVBoxLayout;
    side->addWidget(PastMovesGrid, 2);
    side->addLayout(navigation);
    side->addWidget(CandidatePane, 2);
    side->addLayout(sort);
    side->addWidget(results);
    side->addWidget(AllPossibleMoveOrdersCheckBox);
    side->addWidget(TalliskTreeButton);
    side->addWidget(Button2);
    auto* top = new QHBoxLayout;
    top->addWidget(DiagramPanel, 1);
    top->addLayout(side);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);

    connect(ButtonBack, &QPushButton::clicked, this, [this] { Guarded([this] { BackOnePly(); }); });
    connect(Reset, &QPushButton::clicked, this, [this] { Guarded([this] { ResetClick(); }); });
    // The activated signal comes only from a choice by the user, so setting the index in Execute
    // does not start a tree read.
    connect(SortByComboBox, &QComboBox::activated, this, [this] { Guarded([this] { SortByComboBoxChange(); }); });
    connect(TalliskTreeButton, &QPushButton::clicked, this, [this] { Guarded([this] { TalliskTreeButtonClick(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { Guarded([this] { Button2Click(); }); });
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    EnableTreeControls();
}

TMoveOrderDialog::~TMoveOrderDialog() = default;

// Runs an action started by the user or by an event; Qt does not support exceptions passing
// through its event handling. An action can fail halfway, for instance after the parser has made a
// move but before RecordPly has counted it, which is why the views are rebuilt from the stored
// line.
void TMoveOrderDialog::Guarded(const std::function<void()>& action)
{
    // A failure is shown and ends the operation, never the program; the dialog then goes
    // on from its line: the board, the grid and the candidates show the position after its
    // last ply.
    bool done = false;
    // The flag is set only when the action runs to its end, so it stays false if the action
    // throws.
    RunGuarded([&] {
        action();
        done = true;
    });
    if (done)
        return;
    try {
        ShowTheLine();
    } catch (const std::exception&) {
        // The same failure again (a damaged tree): it has been shown, the pane stays empty.
    }
}

// Brings the parser, the diagram and the lists back to the position at the ply counter. The parser
// must be set before Refresh, because GetPositionInformation looks up the parser's board in the
// tree.
void TMoveOrderDialog::ShowTheLine()
{
    fChessDiagram->EndMoveAnimation();
    fParser.SetBoard(fPastBoards[fNumberOfPliesPlayed]);
    fChessDiagram->SetBoard(*fParser.GetBoard());
    fChessDiagram->Draw();
    Refresh();
}

void TMoveOrderDialog::FitBoardToPanel()
{
    fChessDiagram->SetSize(0, 0, static_cast<float>(DiagramPanel->width()), static_cast<float>(DiagramPanel->height()));
    fChessDiagram->Draw();
}

// The tree is a global that can change between uses of the dialog, so this runs on each Execute as
// well as after a new tree is chosen. Without an open tree the box is also unchecked, so that it
// does not come back checked when a tree is opened later.
void TMoveOrderDialog::EnableTreeControls()
{
    const bool tree = gTalliskTreeBook && gTalliskTreeBook->IsOpen();
    AllPossibleMoveOrdersCheckBox->setEnabled(tree);
    if (!tree)
        AllPossibleMoveOrdersCheckBox->setChecked(false);
    SortByComboBox->setEnabled(tree);
}

// Takes the snapshot before an ebook line is loaded, so Cancel also discards that line and returns
// to the one held before the call.
bool TMoveOrderDialog::Execute(bool useEbookMoves, const TMoveOrderLineSource* ebookWindow)
{
    // The values are matched to the HeldLine members by position, so both orders must change
    // together.
    fHOLD = {fNumberOfPliesPlayed, fPastMoves, fPastUnMoves, fPastNotations, fPastBoards, fPastRefreshSquares};
    // The dialog outlives the preferences and the piece library it was made with: it reads
    // and cleans move texts with the letters in force now, and draws with today's library.
    fParser.SetPieceLetters(gPreferences.KingLetter, gPreferences.QueenLetter, gPreferences.RookLetter,
                            gPreferences.BishopLetter, gPreferences.KnightLetter);
    fChessDiagram->SetPieceLibrary(MainFormPieceLibrary());
    // Sorting reads the preference and not the combo box, so the box is brought in step before the
    // candidates are shown.
    SortByComboBox->setCurrentIndex(static_cast<int>(gPreferences.SortTalliskTreeCandidatesBy));
    EnableTreeControls();
    if (useEbookMoves) {
        if (!ebookWindow)
            InternalCheckFailure("theEbookWindow is nil");
        MoveArrayType moves;
        int count = 0;
        ebookWindow->GetMoves(moves, count);
        // NotationFor works on the parser's current board, so replay starts at the initial
        // position, and each MakeMove moves the parser on before the next ply is named.
        fParser.SetBoard(fStartingChessBoard);
        fNumberOfPliesPlayed = 0;
        for (int ply = 1; ply <= count; ++ply) {
            const std::string text = fParser.NotationFor(moves[ply]).str();
            if (text.empty())
                InternalCheckFailure("Illegal move in TMoveOrderDialog.Execute()");
            // No animation or drawing during the replay; ShowTheLine draws the final position
            // once.
            MakeMove(text, moves[ply], false);
        }
    }
    // A tree that cannot be read is reported; the dialog opens all the same.
    Guarded([this] { ShowTheLine(); });

    if (RunModalDialog(*this) == QDialog::Accepted) {
        fEncodedMoveOrders.clear();
        fLiteralMoveOrders.clear();
        // The box counts only while it is enabled, that is, while a tree was open when the
        // controls were last set.
        if (AllPossibleMoveOrdersCheckBox->isChecked() && AllPossibleMoveOrdersCheckBox->isEnabled())
            FindAllMoveOrders();
        else
            UseTheLineAsTheMoveOrder();
        return true;
    }
    fNumberOfPliesPlayed = fHOLD.NumberOfPliesPlayed;
    fPastMoves = fHOLD.PastMoves;
    fPastUnMoves = fHOLD.PastUnMoves;
    fPastNotations = fHOLD.PastNotations;
    fPastBoards = fHOLD.PastBoards;
    fPastRefreshSquares = fHOLD.PastRefreshSquares;
    // Only the parser and the diagram are put back here; the grid, the candidates and the totals
    // are rebuilt by ShowTheLine at the next Execute.
    fParser.SetBoard(fPastBoards[fNumberOfPliesPlayed]);
    fChessDiagram->SetBoard(*fParser.GetBoard());
    return false;
}

// Makes the played line the only entry in both lists, so index 0 of one belongs to index 0 of the
// other. An empty line still gives one entry, an empty string in each list.
void TMoveOrderDialog::UseTheLineAsTheMoveOrder()
{
    fEncodedMoveOrders.clear();
    fLiteralMoveOrders.clear();
    std::string encoded, literal;
    for (int ply = 1; ply <= fNumberOfPliesPlayed; ++ply) {
        AppendMoveCode(encoded, fPastMoves[ply]);
        // Odd plies are White's and open a numbered move: ply 1 gives 1/2 + 1 = 1 and ply 3 gives
        // 3/2 + 1 = 2, so three plies read like "1.e4 e5 2.Nf3 ".
        if (ply % 2 == 1)
            literal += std::to_string(ply / 2 + 1) + ".";
        literal += fPastNotations[ply].str() + " ";
    }
    // Each text is cut to the limit on its own, so a very long line may end at a different ply in
    // the two lists.
    encoded.resize(std::min<std::size_t>(encoded.size(), TMoveOrderSearch::kMaxOrderLength));
    literal.resize(Utf8CutLength(literal, TMoveOrderSearch::kMaxOrderLength));
    fEncodedMoveOrders.push_back(encoded);
    fLiteralMoveOrders.push_back(literal);
    MoveOrderListForm().MoveOrdersMemo->setPlainText(QString::fromStdString(literal));
}

// Searches from the final position with the played line as a guide, fills the memo while orders
// are found, and shows the list when the search ends, whether it finished, was stopped or failed.
void TMoveOrderDialog::FindAllMoveOrders()
{
    TMoveOrderListForm& list = MoveOrderListForm();
    list.MoveOrdersMemo->clear();
    if (!gTalliskTreeBook || !gTalliskTreeBook->IsOpen())
        return;
    TMoveOrderProgressDialog& progress = MoveOrderProgressDialog();
    progress.MoveOrdersFoundLabel->setText("0");
    ShowJobProgressWindow(progress);
    progress.FormActivate();

    TMoveOrderSearch search(*gTalliskTreeBook);
    // The search runs inside this call, so events must be handled during it for the progress
    // window to repaint and for a stop request to arrive.
    search.fProcessEvents = fProcessEvents ? fProcessEvents : [] { QCoreApplication::processEvents(); };
    // The flag is read again at each call, so a change made while events are processed is seen by
    // the running search.
    search.fStopRequested = [&progress] { return progress.fDone; };
    search.fOrderFound = [&](int found) {
        progress.MoveOrdersFoundLabel->setText(QString::number(found));
        list.MoveOrdersMemo->appendPlainText(QString::fromStdString(search.fMemoLines.back()));
    };
    // The stored plies start at 1 but the vector at 0, so line[0] is the un-move of ply 1.
    std::vector<TUnMove> line;
    for (int ply = 1; ply <= fNumberOfPliesPlayed; ++ply)
        line.push_back(fPastUnMoves[ply]);
    try {
        search.Run(fPastBoards[fNumberOfPliesPlayed], line);
    } catch (const std::exception& e) {
        ShowModalMessage(e.what());
    }
    // Copied after the catch, so orders found before a failure are kept as the result.
    fEncodedMoveOrders = search.fEncodedMoveOrders;
    fLiteralMoveOrders = search.fLiteralMoveOrders;
    QCoreApplication::processEvents();
    HideJobProgressWindow(progress);
    RunModalDialog(list);
}

// Appends one ply to all the line arrays. The parser must already have made the move, because its
// board is stored as the position after the ply, while the un-move is built from the position
// before it. Callers check kMaxPlies first, as there is no range check here. Entries left over
// beyond the counter after a step back are overwritten.
void TMoveOrderDialog::RecordPly(const ChessMoveType& move, const std::string& notation, const ChessBoardType& before,
                                 SquareType square1, SquareType square2)
{
    // Checked before the counter moves, so a refused ply does not lengthen the line.
    if (notation.empty())
        InternalCheckFailure("TMoveOrderDialog: the notation is empty.");
    const int ply = ++fNumberOfPliesPlayed;
    fPastUnMoves[ply] = MakeUnMove(before, move, square1, square2);
    fPastBoards[ply] = *fParser.GetBoard();
    fPastMoves[ply] = move;
    fPastNotations[ply] = Str255(notation);
    fPastRefreshSquares[static_cast<std::size_t>(ply)] = {square1, square2};
}

// Plays a move given as text: the parser reads the cleaned text, checks it and makes the move, and
// RecordPly stores the result. It does not call Refresh, which lets Execute replay many plies
// without reading the tree for each one.
void TMoveOrderDialog::MakeMove(const std::string& notation, const ChessMoveType& move, bool animate)
{
    if (fNumberOfPliesPlayed >= kMaxPlies) {
        ShowModalMessage("No more moves can be played.");
        return;
    }
    Str255 cleaned(notation);
    CleanUpNotation(cleaned, gPreferences.KingLetter, gPreferences.QueenLetter, gPreferences.RookLetter,
                    gPreferences.BishopLetter, gPreferences.KnightLetter);
    fParser.SetNotation(cleaned.view());
    if (!fParser.NotationIsLegal())
        InternalCheckFailure("MakeMove() has an illegal move: " + notation);
    // Both values are taken before MakeMoveNotation changes the board.
    const ChessBoardType before = *fParser.GetBoard();
    const ChessMoveType played = fParser.GetChessMove();
    fParser.MakeMoveNotation();
    const SquareType square1 = fParser.RefreshSquare1, square2 = fParser.RefreshSquare2;
    if (animate) {
        T2DPieceLibraryPNG* library = MainFormPieceLibrary();
        // Started while the diagram still holds the position before the move; the new board is set
        // afterwards.
        if (library && library->GetAnimationSpeed() > 0)
            fChessDiagram->AnimateMove(played);
        fChessDiagram->SetBoard(*fParser.GetBoard());
        fChessDiagram->Draw();
    }
    // When both squares agree, the caller's move is stored with whatever else it carries;
    // otherwise the parser's reading of the text is stored.
    RecordPly(played.FromSquare == move.FromSquare && played.ToSquare == move.ToSquare ? move : played, notation,
              before, square1, square2);
}

void TMoveOrderDialog::PlaySelectedCandidate()
{
    const int row = CandidatePane->currentRow();
    // The current row is -1 when nothing is selected, as in an empty pane.
    if (row < 0 || row >= fNumberOfCandidates) {
        SoundBeep();
        return;
    }
    // Rows count from 0 and candidates from 1, so row 0 is fCandidateArray[1]. The reference
    // points into the array that Refresh fills again, so the move is made before Refresh runs.
    const TTalliskTreeCandidate& c = fCandidateArray[row + 1];
    MakeMove(c.Notation.str(), c.Move, true);
    Refresh();
}

void TMoveOrderDialog::HandleDraggedMove()
{
    ChessMoveType move = fChessDiagram->GetChessMove();
    if (fNumberOfPliesPlayed >= kMaxPlies) {
        ShowModalMessage("No more moves can be played.");
        // The diagram may already show the piece on its new square, so the board is set again from
        // the parser.
        fChessDiagram->SetBoard(*fParser.GetBoard());
        fChessDiagram->Draw();
        return;
    }
    // A click only selects its square; the next click names the target.
    if (!CompleteDiagramMove(*fChessDiagram, fParser, move))
        return;
    // A move that ends on its own square gets an empty text and so takes the same path as an
    // illegal one.
    const std::string text = move.FromSquare == move.ToSquare ? std::string() : fParser.NotationFor(move).str();
    const ChessBoardType before = *fParser.GetBoard();
    if (!text.empty())
        fParser.SetNotation(text);
    if (text.empty() || !fParser.NotationIsLegal()) {
        // The piece goes back.
        fChessDiagram->SetBoard(before);
        fChessDiagram->Draw();
        return;
    }
    fParser.MakeMoveNotation();
    RecordPly(move, text, before, fParser.RefreshSquare1, fParser.RefreshSquare2);
    fChessDiagram->SetBoard(*fParser.GetBoard());
    fChessDiagram->Draw();
    Refresh();
}

void TMoveOrderDialog::BackOnePly()
{
    if (fNumberOfPliesPlayed == 0) {
        SoundBeep();
        return;
    }
    // Lowering the counter is enough to drop the ply; its entries stay in the arrays until another
    // ply is recorded there.
    --fNumberOfPliesPlayed;
    fParser.SetBoard(fPastBoards[fNumberOfPliesPlayed]);
    fChessDiagram->SetBoard(*fParser.GetBoard());
    fChessDiagram->Draw();
    Refresh();
}

void TMoveOrderDialog::ResetClick()
{
    if (fNumberOfPliesPlayed == 0) {
        SoundBeep();
        return;
    }
    fNumberOfPliesPlayed = 0;
    fParser.SetBoard(fStartingChessBoard);
    fChessDiagram->SetBoard(fStartingChessBoard);
    fChessDiagram->Draw();
    Refresh();
}

// Only the candidates are read and sorted again, since the grid and the totals do not depend on
// the sort order. The choice goes straight into the preferences, so Cancel does not undo it.
void TMoveOrderDialog::SortByComboBoxChange()
{
    gPreferences.SortTalliskTreeCandidatesBy = static_cast<TSortTalliskTreeCandidatesBy>(SortByComboBox->currentIndex());
    GetPositionInformation();
}

void TMoveOrderDialog::TalliskTreeButtonClick()
{
    if (AskYesNoResult("Would you like to open a Tallisk tree database for game statistics and move orders?") !=
        TYesNoResult::kYes)
        return;
    // The preferences keep the name.
    const std::string chosen = RefuseNameWithLineBreak(fRunTreeFilePicker ? fRunTreeFilePicker() : std::string());
    if (chosen.empty())
        return;
    std::error_code ec;
    // With an error code, exists returns false instead of throwing, so a path that cannot be
    // examined is reported here too.
    if (!fs::exists(chosen, ec))
        InternalCheckFailure("The Tallisk tree file does not exist.\r" + chosen);
    // The file must open before it replaces the tree the other windows read.
    try {
        // The trial object is destroyed at the end of the try block, before the shared tree is
        // replaced.
        TTreeBook01 trial;
        trial.OpenDatabase(chosen);
    } catch (const std::exception& e) {
        ShowModalErrorMessage("There was a problem loading the Tallisk tree file from \r" + chosen + "\r" + e.what());
        return;
    }
    ReplaceTalliskTreeBook(chosen);
    // Stored after the replacement, so the preference keeps its old name if replacing throws.
    gPreferences.TalliskTreeFileName = chosen;
    EnableTreeControls();
    // EnableTreeControls leaves a checked box alone while a tree is open, so it is cleared here
    // for the new tree.
    AllPossibleMoveOrdersCheckBox->setChecked(false);
    Refresh();
}

void TMoveOrderDialog::Button2Click()
{
    std::string text = "This position has " + std::to_string(fNumberOfUnCandidates) + " UnMoves.";
    for (int i = 1; i <= fNumberOfUnCandidates; ++i)
        text += "\r" + SquareName(fUnCandidateArray[i].FromSquare) + " " + SquareName(fUnCandidateArray[i].ToSquare);
    ShowModalMessage(text);
}

// The grid comes first because it needs no tree and is right even if the read throws. The totals
// come last because GetPositionInformation fetches them.
void TMoveOrderDialog::Refresh()
{
    RebuildMoveGrid();
    GetPositionInformation();
    ShowResults();
}

void TMoveOrderDialog::GetPositionInformation()
{
    CandidatePane->clear();
    if (!gTalliskTreeBook || !gTalliskTreeBook->IsOpen())
        return;
    // Nothing can be played from the pane until the tree has been read whole.
    fNumberOfCandidates = 0;
    // The counts go into local variables, so if the read throws, fNumberOfCandidates is still 0
    // and no candidate can be played.
    std::int32_t candidates = 0, unCandidates = 0;
    gTalliskTreeBook->FillInEverything(*fParser.GetBoard(), fCandidateArray, candidates, fUnCandidateArray,
                                       unCandidates, fWhiteWins, fBlackWins, fDraws, fLatestYear);
    if (candidates > kMaxTalliskTreeCandidates)
        InternalCheckFailure("TMoveOrderDialog.GetPositionInformation() fNumberOfCandidates is too large.");
    if (unCandidates > kMaxTalliskTreeCandidates)
        InternalCheckFailure("TMoveOrderDialog.GetPositionInformation() fNumberOfUnCandidates is too large.");
    fNumberOfUnCandidates = unCandidates;
    // A candidate that cannot be played in this position is reported and left out.
    int playable = 0;
    // Closes the gaps in place: of candidates 1, 2 and 3 with 2 unplayable, entry 3 moves to slot
    // 2 and the count becomes 2. The write index never passes i, so no unread entry is lost.
    for (int i = 1; i <= candidates; ++i)
        if (GetInformationForCandidate(i))
            fCandidateArray[++playable] = fCandidateArray[i];
    fNumberOfCandidates = playable;
    // Sorting must come before the pane is filled, because PlaySelectedCandidate finds the
    // candidate by its row number.
    SortCandidates();
    for (int i = 1; i <= fNumberOfCandidates; ++i)
        CandidatePane->addItem(QString::fromStdString(fCandidateArray[i].Notation.str()));
    if (fNumberOfCandidates > 0)
        CandidatePane->setCurrentRow(0);
}

// Works out a candidate's text and results by making its move on the shared parser, copying the
// board it leads to and setting the parser back.
bool TMoveOrderDialog::GetInformationForCandidate(int i)
{
    if (i > kMaxTalliskTreeCandidates)
        InternalCheckFailure("TMoveOrderDialog.GetInformationForCandidate() candidate number is too large.");
    TTalliskTreeCandidate& c = fCandidateArray[i];
    const ChessBoardType board = *fParser.GetBoard();
    c.Notation = fParser.NotationFor(c.Move);
    c.WhiteWins = c.BlackWins = c.Draws = 0;
    c.LatestYear = 0;
    fParser.SetNotation(c.Notation.view());
    if (c.Notation.str().empty() || !fParser.NotationIsLegal()) {
        ShowModalMessage("Illegal candidate move >" + c.Notation.str() + "<");
        fParser.SetBoard(board);
        return false;
    }
    fParser.MakeMoveNotation();
    const ChessBoardType after = *fParser.GetBoard();
    // Restored before the tree is asked, so a failing read leaves the parser on the current
    // position.
    fParser.SetBoard(board);
    if (!gTalliskTreeBook->BoardExists(after)) {
        ShowModalMessage("Cannot find board after " + c.Notation.str());
        // The move is legal, so it stays in the list with the zero results set above.
        return true;
    }
    gTalliskTreeBook->GetTalliskResults(after, c.WhiteWins, c.BlackWins, c.Draws, c.LatestYear);
    return true;
}

// Larger keys sort first, and the two win rates are seen from the side to move. With 30 White
// wins, 10 Black wins and 20 draws, the total is 60; with White to move, wins give 30/60 = 0.5 and
// wins with draws 50/60 = 0.83, while with Black to move, wins give 10/60 = 0.17. No games gives 0
// and avoids a division by zero.
double TMoveOrderDialog::CandidateKey(int i) const
{
    const TTalliskTreeCandidate& c = fCandidateArray[i];
    const double total = static_cast<double>(c.WhiteWins + c.BlackWins + c.Draws);
    const bool white = fParser.WhiteOnMove();
    const double wins = static_cast<double>(white ? c.WhiteWins : c.BlackWins);
    switch (gPreferences.SortTalliskTreeCandidatesBy) {
    case kSortMCCandidatesByYear: return c.LatestYear;
    case kSortMCCandidatesByWins: return total < 1 ? 0.0 : wins / total;
    case kSortMCCandidatesByWinsAndDraws: return total < 1 ? 0.0 : (wins + static_cast<double>(c.Draws)) / total;
    default: return total;
    }
}

// An exchange sort into descending order: keys 3, 9, 5 become 9, 3, 5 after the first pass and 9,
// 5, 3 after the second. Candidates with equal keys may change places with each other.
void TMoveOrderDialog::SortCandidates()
{
    for (int i = 1; i < fNumberOfCandidates; ++i)
        for (int j = i + 1; j <= fNumberOfCandidates; ++j)
            if (CandidateKey(i) < CandidateKey(j))
                std::swap(fCandidateArray[i], fCandidateArray[j]);
}

void TMoveOrderDialog::ShowResults()
{
    WhiteWinsLabel->setText(Digits(fWhiteWins));
    BlackWinsLabel->setText(Digits(fBlackWins));
    DrawsLabel->setText(Digits(fDraws));
}

void TMoveOrderDialog::RebuildMoveGrid()
{
    FillPastMovesGrid(PastMovesGrid, true, fNumberOfPliesPlayed, fPastNotations);
}

bool TMoveOrderDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The resize is not consumed; it goes on to the base class and then to the panel.
    if (watched == DiagramPanel && event->type() == QEvent::Resize)
        Guarded([this] { FitBoardToPanel(); });
    if (watched == CandidatePane && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Right) {
            Guarded([this] { PlaySelectedCandidate(); });
            // Returning true stops the key here, so the list does not also react to the arrow.
            return true;
        }
        if (key == Qt::Key_Left) {
            Guarded([this] { BackOnePly(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

TMoveOrderDialog& MoveOrderDialog() { return Instance<TMoveOrderDialog>(); }

// On Cancel Qt returns a null string, which becomes the empty name that TalliskTreeButtonClick
// takes as no choice.
std::string RunQtTreeFilePicker()
{
    return QFileDialog::getOpenFileName(nullptr, "Select Tallisk File", QString(), "Tallisk Trees (*.TKT *.tkt)")
        .toStdString();
}
