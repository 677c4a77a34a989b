// The game window: its controls, the temporary ebook, loading and importing a game, and the
// commands menu.

#include "GameWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "AnimateGameDialog.h"
#include "Book45.h"
#include "FormControls.h"
#include "BoardGlyphs.h"
#include "ChessDiagram2D.h"
#include "ChessPosition.h"
#include "DialogControls.h"
#include "GameFilesForm.h"
#include "GameListForm.h"
#include "Globals.h"
#include "PGNLoadSingleGame.h"
#include "PastMovesGrid.h"
#include "Utils.h"

namespace {

namespace fs = std::filesystem;

// The signs are made at this size and the rate box uses it as its icon size, so the two always
// agree.
constexpr int kSignSide = 20;
// Letters of the rate box's entries: no rate, then kWhiteWins to kBlackWins.
const char* const kRateBoxLetters[10] = {"r", "i", "j", "k", "l", "m", "n", "o", "p", "q"};
// Serves as the exception text and as the message box text, both when making the temporary ebook
// fails and when a later command finds none.
const char* const kNoTemporaryBook = "Problem creating temporary book.";

// PGN writes "?" for an unknown tag value, so such an item counts as missing, just like an empty
// one. The date parts have placeholders of their own length and are tested separately.
bool Present(const std::string& text) { return !text.empty() && text != "?"; }

} // namespace

// Builds the lines in a fixed order: site, event, date with round, players, result, ECO and FEN.
// An item that is not known adds no line, so a game with placeholders only gives an empty list.
// numberOfMoves counts plies, not full moves.
std::vector<std::string> GameHeaderLines(const TPGNHeader& header, std::int32_t numberOfMoves)
{
    std::vector<std::string> lines;
    if (Present(header.Site))
        lines.push_back(header.Site);
    if (Present(header.Event))
        lines.push_back(header.Event);
    // Date and round share one line: year 1992, month 11, day 04 and round 29 give "1992-11-04
    // Round 29". With all four unknown the text stays empty and no line is added.
    std::string date;
    if (header.DateYear != "????")
        date += header.DateYear;
    if (header.DateMonth != "??")
        date += "-" + header.DateMonth;
    if (header.DateDay != "??")
        date += "-" + header.DateDay;
    if (Present(header.Round))
        date += " Round " + header.Round;
    if (!date.empty())
        lines.push_back(date);
    if (Present(header.WhitePlayerName))
        lines.push_back("W: " + header.WhitePlayerName);
    if (Present(header.BlackPlayerName))
        lines.push_back("B: " + header.BlackPlayerName);
    if (header.Result != kGameResultUnknown) {
        // Any known result other than a win for White or Black is shown as a draw.
        const char* result = header.Result == kWhiteWon ? "1-0" : header.Result == kBlackWon ? "0-1" : "1/2-1/2";
        // Plies are rounded up to full moves: 41 plies, with White moving last, give (41 + 1) / 2
        // = 21 moves, and 40 plies give 20.
        lines.push_back(std::string(result) + " in " + std::to_string((numberOfMoves + 1) / 2) + " moves");
    }
    if (!header.ECO.empty())
        lines.push_back(header.ECO);
    if (!header.FEN.empty())
        lines.push_back(header.FEN);
    return lines;
}

// BuildControls must run first, because FormCreate fills, connects and shows the controls it
// makes.
TGameWindow::TGameWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName("GameWindow");
    setWindowTitle("Game");
    BuildControls();
    FormCreate();
}

// Defined here and not in the header, where TBook45 is only declared: destroying the unique_ptr to
// it needs the complete type.
TGameWindow::~TGameWindow() = default;

// Layout: the board with its six buttons and the engine pane on the left; the commands
// row, the header, the move grid, the candidates and the comments on the right.
void TGameWindow::BuildControls()
{
    SplitterLeftRight = MakeSplitter(this, "SplitterLeftRight", Qt::Horizontal);
    setCentralWidget(SplitterLeftRight);

    PanelLeft = MakeSplitter(SplitterLeftRight, "PanelLeft", Qt::Vertical);
    PanelDiagram = new QWidget(PanelLeft);
    PanelDiagram->setObjectName("PanelDiagram");
    // The panel has no layout, so eventFilter catches its resizes and places the board and the six
    // buttons by hand.
    PanelDiagram->installEventFilter(this);
    VCRStartButton = MakeButton(PanelDiagram, "VCRStartButton", "|<");
    VCRLastBranchButton = MakeButton(PanelDiagram, "VCRLastBranchButton", "<<");
    VCRBackButton = MakeButton(PanelDiagram, "VCRBackButton", "<");
    VCRPlayButton = MakeButton(PanelDiagram, "VCRPlayButton", ">");
    VCRNextBranchButton = MakeButton(PanelDiagram, "VCRNextBranchButton", ">>");
    VCRForwardToEndButton = MakeButton(PanelDiagram, "VCRForwardToEndButton", ">|");
    const std::pair<QPushButton*, const char*> tips[] = {
        {VCRStartButton, "Back to start"},       {VCRLastBranchButton, "Back to last branch"},
        {VCRBackButton, "Back one move"},        {VCRPlayButton, "Forward one move"},
        {VCRNextBranchButton, "Forward to next branch"}, {VCRForwardToEndButton, "Forward to end of game"},
    };
    for (const auto& [button, tip] : tips) {
        button->setToolTip(tip);
        // Without a layout nothing else gives the buttons a size. LayOutBoardAndButtons reads
        // these widths to centre the row.
        button->resize(48, button->sizeHint().height());
    }

    PanelEngine = MakeSplitter(PanelLeft, "PanelEngine", Qt::Horizontal);
    auto* engineLines = new QWidget(PanelEngine);
    engineLines->setObjectName("EngineLinesPanel");
    auto* engineLinesLayout = new QVBoxLayout(engineLines);
    engineLinesLayout->setContentsMargins(2, 2, 2, 2);
    EnginepvMemo1 = MakeMemo(engineLines, "EnginepvMemo1");
    EnginepvMemo2 = MakeMemo(engineLines, "EnginepvMemo2");
    for (QPlainTextEdit* memo : {EnginepvMemo1, EnginepvMemo2}) {
        memo->setReadOnly(true);
        engineLinesLayout->addWidget(memo);
    }
    // The cap leaves the remaining height of the engine lines panel to EnginepvMemo1.
    EnginepvMemo2->setMaximumHeight(40);
    EngineRightPanel = new QWidget(PanelEngine);
    EngineRightPanel->setObjectName("EngineRightPanel");
    auto* engineRight = new QGridLayout(EngineRightPanel);
    engineRight->setContentsMargins(2, 0, 2, 0);
    engineRight->setVerticalSpacing(1);
    EngineNicknameLabel = MakeLabel(EngineRightPanel, "EngineNicknameLabel");
    EngineCopyrightLabel = MakeLabel(EngineRightPanel, "EngineCopyrightLabel");
    EngineNumericAssessmentLabel = MakeLabel(EngineRightPanel, "EngineNumericAssessmentLabel");
    EngineInformantRateLabel = MakeLabel(EngineRightPanel, "EngineInformantRateLabel");
    DepthSignLabel = MakeLabel(EngineRightPanel, "DepthSignLabel");
    EngineDepthLabel = MakeLabel(EngineRightPanel, "EngineDepthLabel");
    EngineNodeCountLabel = MakeLabel(EngineRightPanel, "EngineNodeCountLabel");
    StartEngineButton = MakeButton(EngineRightPanel, "StartEngineButton", "Start Engine");
    StopEngineButton = MakeButton(EngineRightPanel, "StopEngineButton", "Pause Engine");
    EnginePlayEnginesBestMoveButton = MakeButton(EngineRightPanel, "EnginePlayEnginesBestMoveButton", "Best Move");
    EnginePlayEnginesBestLineButton = MakeButton(EngineRightPanel, "EnginePlayEnginesBestLineButton", "Best Line");
    EngineCopyrightLabel->setMinimumWidth(1);
    auto* scoreRow = new QHBoxLayout;
    scoreRow->addWidget(EngineInformantRateLabel);
    scoreRow->addWidget(EngineNumericAssessmentLabel, 1);
    auto* depthRow = new QHBoxLayout;
    depthRow->addWidget(DepthSignLabel);
    depthRow->addWidget(EngineDepthLabel, 1);
    // Five compact rows: only one of Start and Pause is shown at a time.
    engineRight->addWidget(EngineNicknameLabel, 0, 0, 1, 2);
    engineRight->addWidget(EngineCopyrightLabel, 1, 0, 1, 2);
    engineRight->addLayout(scoreRow, 2, 0);
    engineRight->addLayout(depthRow, 2, 1);
    engineRight->addWidget(EngineNodeCountLabel, 3, 0);
    engineRight->addWidget(StartEngineButton, 3, 1);
    engineRight->addWidget(StopEngineButton, 3, 1);
    engineRight->addWidget(EnginePlayEnginesBestMoveButton, 4, 0);
    engineRight->addWidget(EnginePlayEnginesBestLineButton, 4, 1);
    engineRight->setRowStretch(5, 1);

    PanelRight = MakeSplitter(SplitterLeftRight, "PanelRight", Qt::Vertical);
    CommandsPanel = new QWidget(PanelRight);
    CommandsPanel->setObjectName("CommandsPanel");
    auto* commands = new QHBoxLayout(CommandsPanel);
    OnMovePane = MakeLabel(CommandsPanel, "OnMovePane");
    InformantRateBox = new QComboBox(CommandsPanel);
    InformantRateBox->setObjectName("InformantRateBox");
    CommandsButton = MakeButton(CommandsPanel, "CommandsButton", "Commands");
    StopAnimationButton = MakeButton(CommandsPanel, "StopAnimationButton", "Stop Animation");
    commands->addWidget(OnMovePane);
    commands->addWidget(InformantRateBox);
    commands->addStretch(1);
    commands->addWidget(CommandsButton);
    commands->addWidget(StopAnimationButton);

    HeaderMemo = MakeMemo(PanelRight, "HeaderMemo");
    HeaderMemo->setReadOnly(true);

    PastMovesPanel = new QWidget(PanelRight);
    PastMovesPanel->setObjectName("PastMovesPanel");
    auto* pastMovesLayout = new QVBoxLayout(PastMovesPanel);
    pastMovesLayout->setContentsMargins(0, 0, 0, 0);
    PastMovesGrid = new QTableWidget(PastMovesPanel);
    PastMovesGrid->setObjectName("PastMovesGrid");
    PastMovesGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PastMovesGrid->horizontalHeader()->hide();
    PastMovesGrid->setColumnCount(2);
    pastMovesLayout->addWidget(PastMovesGrid);

    CandidatePanel = new QWidget(PanelRight);
    CandidatePanel->setObjectName("CandidatePanel");
    auto* candidateLayout = new QVBoxLayout(CandidatePanel);
    candidateLayout->setContentsMargins(0, 0, 0, 0);
    CandidatePane = new QListWidget(CandidatePanel);
    CandidatePane->setObjectName("CandidatePane");
    candidateLayout->addWidget(CandidatePane);

    CommentEditor = MakeMemo(PanelRight, "CommentEditor");

    AniIndicator = new QProgressBar(this);
    AniIndicator->setObjectName("AniIndicator");
    // With minimum and maximum both 0, Qt shows a moving busy bar instead of a percentage. The bar
    // belongs to no layout; event() keeps it centred over the window.
    AniIndicator->setRange(0, 0);
    AniIndicator->setTextVisible(false);
    AniIndicator->resize(80, 16);
    AniIndicator->hide();
    HiddenComments = MakeMemo(this, "HiddenComments");
    HiddenComments->hide();
    FENStagingInvisibleEdit = MakeMemo(this, "FENStagingInvisibleEdit");
    FENStagingInvisibleEdit->hide();

    CommandsPopupMenu = new QMenu(this);
    CommandsPopupMenu->setObjectName("CommandsPopupMenu");
    CandidateItemPopupMenu = new QMenu(this);
    CandidateItemPopupMenu->setObjectName("CandidateItemPopupMenu");
    const char* const glyphs[] = {"(none)", "!", "!?", "!!", "?", "?!", "??"};
    for (int g = 0; g < 7; ++g) {
        QAction* action = CandidateItemPopupMenu->addAction(glyphs[g]);
        action->setShortcut(QKeySequence(QString("Alt+%1").arg(g)));
    }
    CandidateItemPopupMenu->addSeparator();
    for (const char* text : {"Move Down", "Move Up", "Delete Candidate"})
        CandidateItemPopupMenu->addAction(text);
    // The items are shown as in the ebook window, but act on nothing here.
    for (QAction* action : CandidateItemPopupMenu->actions())
        action->setEnabled(false);

    DelayedRefreshTimer = MakeTimer(this, "DelayedRefreshTimer", 1000);
    // One start gives one timeout, so each further delayed refresh needs a new start.
    DelayedRefreshTimer->setSingleShot(true);
    GamePlaybackTimer = MakeTimer(this, "GamePlaybackTimer", 1000);
    ChessEngineRefreshTimer = MakeTimer(this, "ChessEngineRefreshTimer", 1000);

    // The splitter bars between the panels, 5 units thick, named as the form names them.
    PanelLeft->handle(1)->setObjectName("SplitterDiagramToEngine");
    PanelEngine->handle(1)->setObjectName("SplitterEnginePanelLeftRight");
    // In Qt, handle i lies before widget i and handle 0 is never shown. The five panels on the
    // right therefore have bars 1 to 4, and "SplitterFirst" lies between the commands row and the
    // header.
    for (int i = 1; i <= 4; ++i)
        PanelRight->handle(i)->setObjectName(QString("Splitter%1").arg(QStringList{"First", "Second", "Third", "Fourth"}[i - 1]));
    // The search is recursive and so reaches the nested splitters too. The minimum of 1 by 1 lets
    // the user drag a panel almost shut whatever its contents ask for.
    for (QSplitter* splitter : findChildren<QSplitter*>()) {
        splitter->setHandleWidth(5);
        for (int i = 0; i < splitter->count(); ++i)
            splitter->widget(i)->setMinimumSize(1, 1);
    }
    // Must follow the loop above, which sets the engine pane's minimum height to 1 as well.
    PanelLeft->widget(1)->setMinimumHeight(80);
    // When the window grows, the extra room goes to the panels with factor 1: the right side, the
    // board, the engine lines and the comment editor. The others keep their size.
    SplitterLeftRight->setStretchFactor(0, 0);
    SplitterLeftRight->setStretchFactor(1, 1);
    PanelLeft->setStretchFactor(0, 1);
    PanelLeft->setStretchFactor(1, 0);
    PanelEngine->setStretchFactor(0, 1);
    PanelEngine->setStretchFactor(1, 0);
    for (int i = 0; i < 4; ++i)
        PanelRight->setStretchFactor(i, 0);
    PanelRight->setStretchFactor(4, 1);
}

// The order matters: the parser supplies the start board, the diagram shows it, and NewGame needs
// both. The preferences are applied after that, and the engine and animation buttons are then put
// in their idle state.
void TGameWindow::FormCreate()
{
    // Each entry shows only an icon; its letter is kept as the item's data. The box is filled
    // before ConnectControls runs, so the index change caused by the first entry reaches no
    // handler connected there.
    for (const char* letter : kRateBoxLetters)
        InformantRateBox->addItem(QIcon(InformantSignPixmap(letter[0], kSignSide)), QString(), QString(letter));
    InformantRateBox->setIconSize(QSize(kSignSide, kSignSide));

    fParser = std::make_unique<TChessParser>();
    fParser->SetPieceLetters(gPreferences.KingLetter, gPreferences.QueenLetter, gPreferences.RookLetter,
                             gPreferences.BishopLetter, gPreferences.KnightLetter);
    // A copy of the new parser's board, taken before any move is made. NewGame and LoadGame go
    // back to it.
    fStartingChessBoard = *fParser->GetBoard();
    fPastBoards[0] = fStartingChessBoard;
    fNumberOfPliesPlayed = 0;
    fGame.NumberOfMoves = 0;

    fChessDiagram = new TChessDiagram2D(PanelDiagram);
    fChessDiagram->setObjectName("ChessDiagram");
    fChessDiagram->SetBoard(fStartingChessBoard);
    ApplyPastMovesGridFont(PastMovesGrid, gPreferences.PastMovesFontSize);
    ConnectControls();

    NewGame();
    ApplyWindowPreferences(true);
    ShowHeader();
    ClearEnginePane();
    StopEngineButton->hide();
    StartEngineButton->show();
    GamePlaybackTimer->stop();
    StopAnimationButton->hide();
    DelayedRefreshTimer->start();
}

// Called at creation and after each change of preferences. The heights of the right-hand panels
// are set only at creation, so heights the user has dragged since then survive later calls. Sizes
// that are zero or negative are treated as not set.
void TGameWindow::ApplyWindowPreferences(bool atCreation)
{
    const TProgramPreferencesRecord& p = gPreferences;
    if (p.GameWindowWidth > 0 && p.GameWindowHeight > 0)
        setGeometry(p.GameWindowLeft, p.GameWindowTop, p.GameWindowWidth, p.GameWindowHeight);
    if (p.GameWindowState == kWindowStateMaximized)
        setWindowState(Qt::WindowMaximized);
    else if (p.GameWindowState == kWindowStateNormal)
        setWindowState(Qt::WindowNoState);
    // Gives one panel its stored size and shares the rest among the others. With sizes 300 and
    // 700, index 0 and size 400, the rest is 600 and the result is 400 and 600. If the present
    // sizes add up to less than size + 1, that sum is used instead, so the rest is never below 1.
    // Qt then scales the list to the splitter's real extent.
    auto sized = [](QSplitter* splitter, int index, int size) {
        if (size <= 0)
            return;
        QList<int> sizes = splitter->sizes();
        const int total = std::accumulate(sizes.begin(), sizes.end(), 0);
        if (sizes.size() < 2)
            return;
        const int available = std::max(total, size + 1);
        sizes[index] = size;
        int rest = available - size;
        for (int i = 0; i < sizes.size(); ++i)
            if (i != index)
                sizes[i] = std::max(1, rest / static_cast<int>(sizes.size() - 1));
        splitter->setSizes(sizes);
    };
    sized(SplitterLeftRight, 0, p.GameWindowLeftPanelWidth);
    sized(PanelEngine, 1, p.GameWindowEngineRightPanelWidth);
    sized(PanelLeft, 1, p.GameWindowEnginePanelHeight);
    if (atCreation) {
        const int heights[] = {p.GameWindowCommandsPanelHeight, p.GameWindowHeaderMemoHeight,
                               p.GameWindowPastMovesPanelHeight, p.GameWindowCandidatePanelHeight};
        QList<int> sizes = PanelRight->sizes();
        int used = 0;
        for (int i = 0; i < 4; ++i) {
            // QSplitter hides a panel whose size is set to 0, so an unset height becomes 1.
            sizes[i] = std::max(1, heights[i]);
            used += sizes[i];
        }
        // The comment editor gets what the other four panels leave, but at least 100. A window
        // height of 800 with panels of 40, 80, 300 and 150 uses 570 and leaves 230.
        sizes[4] = std::max(100, p.GameWindowHeight - used);
        PanelRight->setSizes(sizes);
    }
    QFont font = CommentEditor->font();
    if (!p.CommentFont.Name.str().empty())
        font.setFamily(QString::fromStdString(p.CommentFont.Name.str()));
    if (p.CommentFont.Size > 0)
        font.setPixelSize(p.CommentFont.Size);
    // Style is a set of bits: 1 is bold and 2 is italic, so 3 gives both and 0 clears both.
    font.setBold(p.CommentFont.Style & 1);
    font.setItalic(p.CommentFont.Style & 2);
    CommentEditor->setFont(font);
}

void TGameWindow::PreferencesChanged()
{
    // The position is read again below: a comment or rate typed meanwhile is stored first.
    StorePosition();
    ApplyWindowPreferences(false);
    // The parser's letters follow the preferences, as the cleaned move texts do.
    fParser->SetPieceLetters(gPreferences.KingLetter, gPreferences.QueenLetter, gPreferences.RookLetter,
                             gPreferences.BishopLetter, gPreferences.KnightLetter);
    ApplyPastMovesGridFont(PastMovesGrid, gPreferences.PastMovesFontSize);
    fChessDiagram->Draw();
    // Pending events, such as the resizes caused by the new geometry, are handled before the
    // position is read and shown again.
    QCoreApplication::processEvents();
    ReadPosition();
    RefreshDisplay();
}

// Places the board at the top of the panel and the buttons centred in a row below it. The 10
// pixels taken off the height are the gaps of 5 above and below the buttons.
void TGameWindow::LayOutBoardAndButtons()
{
    const int buttonHeight = VCRStartButton->height();
    const int height = PanelDiagram->height() - buttonHeight - 10;
    fChessDiagram->SetSize(0, 0, static_cast<float>(PanelDiagram->width()), static_cast<float>(std::max(0, height)));
    const std::array<QPushButton*, 6> buttons{VCRStartButton, VCRLastBranchButton, VCRBackButton,
                                              VCRPlayButton,  VCRNextBranchButton, VCRForwardToEndButton};
    int widths = 0;
    for (QPushButton* button : buttons)
        widths += button->width();
    // The 50 stands for the five gaps of 10 between six buttons. In a panel 400 wide, six buttons
    // of 48 need 288 + 50 = 338, so the row starts at 31 and the second button at 89. In a panel
    // that is too narrow it starts at 0.
    int left = std::max(0, static_cast<int>(std::lround((PanelDiagram->width() - (widths + 50)) / 2.0)));
    // Read from the diagram after SetSize, so the buttons follow the size the board really has and
    // not the height that was asked for.
    const int top = fChessDiagram->y() + fChessDiagram->height() + 5;
    for (QPushButton* button : buttons) {
        button->move(left, top);
        left += button->width() + 10;
    }
}

// Resizes that arrive before FormCreate has made the diagram are ignored. The event always goes on
// to the base class, so the panel still handles it itself.
bool TGameWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == PanelDiagram && event->type() == QEvent::Resize && fChessDiagram) {
        LayOutBoardAndButtons();
        fChessDiagram->Draw();
    }
    return QMainWindow::eventFilter(watched, event);
}

// Both pointers are tested because events can arrive while the constructor is still building the
// window.
bool TGameWindow::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && fChessDiagram)
        RunGuarded([this] {
            fChessDiagram->Draw();
            fChessDiagram->ClearTopLayer();
            RefreshDisplay();
        });
    if (event->type() == QEvent::Resize && AniIndicator)
        AniIndicator->move((width() - AniIndicator->width()) / 2, (height() - AniIndicator->height()) / 2);
    return QMainWindow::event(event);
}

void TGameWindow::ShowBusy(bool on)
{
    AniIndicator->setVisible(on);
    AniIndicator->setEnabled(on);
    if (on) {
        AniIndicator->raise();
        // Paints the bar now, since the work that follows may keep the event loop from running.
        // User input is left in the queue, so no other command can start from here.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void TGameWindow::ShowGameWindow()
{
    show();
    raise();
    activateWindow();
}

void TGameWindow::PopUp(QMenu* menu)
{
    if (fPopupMenu)
        fPopupMenu(menu);
    else
        menu->popup(QCursor::pos());
}

// The temporary ebook

bool TGameWindow::CreateTemporaryBook()
{
    // The old ebook is released before a file of the same name is created. After a failure fBook
    // stays null, which is what HaveTemporaryBook tests.
    fBook.reset();
    // Kept in a local until it is open, so fBook never holds an ebook that was only half made.
    auto book = std::make_unique<TBook45>();
    try {
        const std::string fileName = gPreferences.TemporaryFolder + "$GAME$";
        if (!book->CreateDatabase(fileName))
            throw EDatabaseProblem(kNoTemporaryBook);
        book->OpenDatabase(fileName);
    } catch (const std::exception&) {
        ShowModalMessage(kNoTemporaryBook);
        return false;
    }
    fBook = std::move(book);
    return true;
}

bool TGameWindow::HaveTemporaryBook()
{
    if (fBook)
        return true;
    ShowModalMessage(kNoTemporaryBook);
    return false;
}

// The position is stored first, while the ebook it belongs to still exists. If no new ebook can be
// made, the user has been told and the window is still reset to an empty game.
void TGameWindow::NewGame()
{
    StorePosition();
    CreateTemporaryBook();
    fNumberOfPliesPlayed = 0;
    fGame = GameRecordType{};
    fGame.InitialBoard = fStartingChessBoard;
    // Placeholders throughout, so GameHeaderLines finds nothing to show and the header pane stays
    // empty.
    fPGNHeader = TPGNHeader{"?", "?", "????", "??", "??", "?", "?", "?", "", "", kGameResultUnknown};
    fPastBoards[0] = fStartingChessBoard;
    fParser->SetBoard(fStartingChessBoard);
    fBookNeedsUpdated = false;
    ReadPosition();
    RefreshDisplay();
    ShowBoard();
    ShowHeader();
}

// Loading a game

bool TGameWindow::LoadGame()
{
    // The list is asked first: with no game selected the window keeps its game and its work.
    TGameListWindow& list = GameListWindow();
    const int fileNumber = list.GetSelectedFileNumber();
    if (fileNumber < 0)
        return false;
    // Must come before CreateTemporaryBook, which drops the ebook that a comment or rate just
    // typed belongs to.
    StorePosition();
    if (!CreateTemporaryBook())
        return false;
    const std::string fileName = GameFilesWindow().GetGameFileNameFromItem(fileNumber);
    ShowGameWindow();
    PreferencesChanged();
    std::string upper = fileName;
    // The extension is compared without regard to case, so "games.Pgn" counts as PGN. The
    // characters are taken as unsigned because toupper is undefined for negative values.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    const bool pgnGame = upper.find(".PGN") != std::string::npos;
    if (pgnGame) {
        // ImportPGNGame takes the first game of a file, so the selected game is copied out alone.
        // The list's game reference serves as the byte offset at which the copy starts.
        const std::string temporaryFile = gPreferences.TemporaryFolder + "$TEMP$.PGN";
        CopyGameToTemporaryFile(list.GetSelectedGameRef(), fileName, temporaryFile);
        // The loader reads from the start position; the line played goes back there below.
        fNumberOfPliesPlayed = 0;
        fParser->SetBoard(fStartingChessBoard);
        fGame = GameRecordType{};
        ImportPGNGame(temporaryFile);
    } else {
        // A game of a Tallisk game file has no moves to show: nothing of the previous game stays.
        fGame = GameRecordType{};
        fPGNHeader = TPGNHeader{"?", "?", "????", "??", "??", "?", "?", "?", "", "", kGameResultUnknown};
        ShowHeader();
        ShowModalMessage("Games of Tallisk game files cannot be shown in the game window.");
    }
    // The standard start position holds unless the header's FEN can be read. The FEN is decoded
    // into a separate board, so one that fails leaves the standard position in place.
    fPastBoards[0] = fStartingChessBoard;
    if (!fPGNHeader.FEN.empty()) {
        TChessPosition position;
        ChessBoardType board{};
        if (position.MakeBoardFromEPD(board, fPGNHeader.FEN))
            fPastBoards[0] = board;
        else
            ShowModalMessage("There was a problem interpreting the FEN starting position.");
    }
    fGame.InitialBoard = fPastBoards[0];
    fBookNeedsUpdated = false;
    BackToStart();
    // A game of a Tallisk game file left nothing to show: "Animate next game" stops there.
    return pgnGame;
}

// Copies the game at the offset up to the next game's Event tag line, without empty lines.
void TGameWindow::CopyGameToTemporaryFile(std::int64_t offset, const std::string& gameFileName,
                                          const std::string& temporaryFile)
{
    // Binary mode on both sides keeps offsets in plain bytes and line ends untranslated. A copy
    // left by an earlier load is overwritten.
    std::ofstream out(temporaryFile, std::ios::binary | std::ios::trunc);
    if (!out.is_open())
        throw EFileProblem("There was a problem creating the temporary file " + temporaryFile);
    std::ifstream in(gameFileName, std::ios::binary);
    if (!in.is_open()) {
        out.close();
        throw EDatabaseProblem("There Was A Problem Opening the PGN File.");
    }
    in.seekg(offset);
    constexpr std::size_t kBlock = 2048;
    char block[kBlock];
    // The block holds have bytes, of which at are already used; when the two are equal the next
    // call reads a new block.
    std::size_t have = 0, at = 0;
    // The next byte, or -1 once a block read returns no bytes.
    auto next = [&]() -> int {
        if (at == have) {
            // A last block shorter than kBlock puts the stream in a failed state, but its bytes
            // are still handed out first. Only the call after them ends up here.
            if (!in)
                return -1;
            in.read(block, kBlock);
            have = static_cast<std::size_t>(in.gcount());
            at = 0;
            if (have == 0)
                return -1;
        }
        // The cast keeps byte 255 apart from the end mark -1.
        return static_cast<unsigned char>(block[at++]);
    };
    auto peek = [&]() -> int {
        const int c = next();
        if (c >= 0)
            --at;
        return c;
    };
    bool sawEvent = false;
    for (;;) {
        std::string line;
        int c;
        while ((c = next()) >= 0 && c != '\r' && c != '\n')
            line += static_cast<char>(c);
        // The space after "Event" keeps tags such as EventDate from matching, and 10 is the length
        // of the shortest complete tag, [Event ""]. The first match opens the game and the second
        // ends the copy before being written.
        if (line.size() >= 10 && line.compare(0, 7, "[Event ") == 0) {
            if (sawEvent)
                break;
            sawEvent = true;
        }
        // At the end of the file an empty remainder is not written as a line.
        if (!line.empty() || c >= 0)
            out << line << '\n';
        if (c < 0)
            break;
        int p;
        // Skips the whole run of line ends, so a CR LF pair counts as one break and blank lines
        // disappear.
        while ((p = peek()) == '\r' || p == '\n')
            next();
        if (p < 0)
            break;
    }
    // Closing writes out what is still buffered, so a full disk shows in the stream state tested
    // next.
    out.close();
    if (!out)
        throw EFileProblem("There was a problem writing the temporary file " + temporaryFile);
}

// The window is disabled while the loader merges the game into the temporary ebook and fills the
// moves, their count and the header. Without an ebook the call ends after the message and changes
// nothing.
void TGameWindow::ImportPGNGame(const std::string& fileName)
{
    if (!HaveTemporaryBook())
        return;
    StorePosition();
    // The destructor runs on a normal return and when the loader throws, so the window is enabled
    // and redrawn either way.
    struct Finish {
        TGameWindow* window;
        ~Finish()
        {
            // An exception leaving a destructor would end the program, so a failed refresh is
            // reported here instead.
            try {
                window->setEnabled(true);
                window->ReadPosition();
                window->RefreshDisplay();
                window->ShowHeader();
            } catch (const std::exception& e) {
                ShowCommandFailure(e);
            }
        }
    } finish{this};
    // Comes after finish is declared, so that every way out from here enables the window again.
    setEnabled(false);
    TPGNSingleGameLoader loader;
    HiddenComments->clear();
    loader.Import(fBook.get(), HiddenComments, fileName, fGame.Moves, fGame.NumberOfMoves, fPGNHeader);
    // Reached only if the import did not throw, and set before finish refreshes the panes.
    fGame.Loaded = true;
}

// LoadGame asks the list again after the scroll, so its false reaches the caller in the same cases
// as for a direct load.
bool TGameWindow::LoadNextGame()
{
    TGameListWindow& list = GameListWindow();
    list.ScrollDownOneGame();
    return LoadGame();
}

// Plies count from 1. Ply 0, a ply past the end of the loaded game or one beyond the array's limit
// gives false before Moves is read.
bool TGameWindow::GameHasThisMove(std::int32_t ply, const ChessMoveType& move) const
{
    if (ply < 1 || ply > fGame.NumberOfMoves || ply > kMaxPlies)
        return false;
    // The glyph is not compared.
    return MovesAreEqual(fGame.Moves[ply], move);
}

// Takes the parser's current board, so the text describes the position on show and not the start
// of the game.
void TGameWindow::CopyFENToClipboard()
{
    TChessPosition position;
    position.SetBoard(*fParser->GetBoard());
    FENStagingInvisibleEdit->setPlainText(QString::fromStdString(position.GetEPDString().str()));
    QGuiApplication::clipboard()->setText(FENStagingInvisibleEdit->toPlainText());
}

void TGameWindow::ShowHeader()
{
    HeaderMemo->clear();
    QStringList lines;
    for (const std::string& line : GameHeaderLines(fPGNHeader, fGame.NumberOfMoves))
        lines << QString::fromStdString(line);
    HeaderMemo->setPlainText(lines.join('\n'));
}

// The parser holds the current position; the diagram only receives a board to draw. Call this
// after the parser's board has changed.
void TGameWindow::ShowBoard()
{
    fChessDiagram->SetBoard(*fParser->GetBoard());
    fChessDiagram->Draw();
}

TGameWindow& GameWindow() { return dialog_controls::Instance<TGameWindow>(); }
TGameWindow* ExistingGameWindow() { return dialog_controls::ExistingInstance<TGameWindow>(); }
