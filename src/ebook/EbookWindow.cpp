/*
 * Runs one ebook window: it lays out the diagram, engine panel, move list, comments and
 * candidates, opens a book and carries out the menu's commands on it. BuildControls creates the
 * widgets and FormCreate then gives them their state, so OpenDatabase finds both done. Opening
 * applies the stored window preferences, replays the bookmark and reads the position reached.
 * Edits set fBookNeedsUpdated, and UpdateTheBook writes the record and comments back only while
 * that flag is set. FormClose stores the position, the window sizes and the bookmark, in that
 * order, before it frees the book.
 */
#include "EbookWindow.h"

#include "GameSearch.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>
#include <numeric>
#include <stdexcept>

#include "2DPieceLibraryPNG.h"
#include "Book45.h"
#include "FormControls.h"
#include "BoardGlyphs.h"
#include "ChessDiagram2D.h"
#include "ChessEngineController.h"
#include "EbookWindowHost.h"
#include "Globals.h"
#include "SqliteDb.h"
#include "PastMovesGrid.h"
#include "Utils.h"

namespace {

// Runs one step of a sequence that must go on after a failure: the failure is shown with
// the step's own message.
template <typename Fn>
void Protected(const char* message, Fn&& fn)
{
    // Nothing thrown by fn gets past this point, whatever its type, and the caller is not told
    // that the step failed. A later step must therefore not count on an earlier one having worked.
    try {
        fn();
    } catch (...) {
        ShowModalErrorMessage(message);
    }
}

bool BoardHoldsBothKings(const ChessBoardType& board)
{
    // The 78 indices cover 64 squares, so those between the rows are skipped before the board is
    // read. Only presence is tested: a board with two white kings and one black king passes as
    // well.
    bool white = false, black = false;
    for (int square = 0; square <= 77; ++square) {
        if (SquareIsOffBoard(square))
            continue;
        PieceType piece = TChessPosition::PieceAt(board, square);
        white = white || piece == kWhiteKing;
        black = black || piece == kBlackKing;
    }
    return white && black;
}

} // namespace

TEbookWindow::TEbookWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName("EbookWindow");
    BuildControls();
    FormCreate();
}

TEbookWindow::~TEbookWindow()
{
    // A window freed without its close event (a refused open) still leaves the registry
    // and the engine untouched: it was never listed, and the engine base class forgets it.
}

// Layout: the diagram and the engine panel on the left, the position's controls, the
// move list, the comments and the candidates on the right. The sized panels sit in
// splitters so that the user can move their edges.
void TEbookWindow::BuildControls()
{
    auto* mainSplitter = MakeSplitter(this, "MainSplitter", Qt::Horizontal);
    setCentralWidget(mainSplitter);

    LeftPanel = MakeSplitter(mainSplitter, "LeftPanel", Qt::Vertical);
    DiagramPanel = new QWidget(LeftPanel);
    DiagramPanel->setObjectName("DiagramPanel");
    // The panel can be resized before FormCreate has made the diagram, which is why eventFilter
    // tests fChessDiagram for null.
    DiagramPanel->installEventFilter(this);
    VCRStartButton = MakeButton(DiagramPanel, "VCRStartButton", "|<");
    VCRLastBranchButton = MakeButton(DiagramPanel, "VCRLastBranchButton", "<<");
    VCRBackButton = MakeButton(DiagramPanel, "VCRBackButton", "<");
    VCRPlayButton = MakeButton(DiagramPanel, "VCRPlayButton", ">");
    VCRNextBranchButton = MakeButton(DiagramPanel, "VCRNextBranchButton", ">>");

    Enginepanel = MakeSplitter(LeftPanel, "Enginepanel", Qt::Horizontal);
    auto* engineLines = new QWidget(Enginepanel);
    auto* engineLinesLayout = new QVBoxLayout(engineLines);
    engineLinesLayout->setContentsMargins(2, 2, 2, 2);
    EnginepvMemo1 = MakeMemo(engineLines, "EnginepvMemo1");
    EnginepvMemo2 = MakeMemo(engineLines, "EnginepvMemo2");
    EnginepvMemo1->setReadOnly(true);
    EnginepvMemo2->setReadOnly(true);
    engineLinesLayout->addWidget(EnginepvMemo1);
    engineLinesLayout->addWidget(EnginepvMemo2);
    EngineRightPanel = new QWidget(Enginepanel);
    EngineRightPanel->setObjectName("EngineRightPanel");
    // Two columns, so the panel's factory height of about a hundred pixels holds them all.
    auto* engineButtons = new QGridLayout(EngineRightPanel);
    engineButtons->setContentsMargins(2, 2, 2, 2);
    engineButtons->setSpacing(2);
    StartEngineButton = MakeButton(EngineRightPanel, "StartEngineButton", "Start Engine");
    StopEngineButton = MakeButton(EngineRightPanel, "StopEngineButton", "Pause Engine");
    EnginePlayEnginesBestMoveButton =
        MakeButton(EngineRightPanel, "EnginePlayEnginesBestMoveButton", "Play Best Move");
    EnginePlayEnginesBestLineButton =
        MakeButton(EngineRightPanel, "EnginePlayEnginesBestLineButton", "Play Best Line");
    EngineNickNameEdit = new QLineEdit(EngineRightPanel);
    EngineNickNameEdit->setObjectName("EngineNickNameEdit");
    EngineNickNameEdit->setReadOnly(true);
    EngineCopyrightLabel = MakeLabel(EngineRightPanel, "EngineCopyrightLabel");
    InformantRateLabel = MakeLabel(EngineRightPanel, "InformantRateLabel");
    EngineNumericAssessmentLabel = MakeLabel(EngineRightPanel, "EngineNumericAssessmentLabel");
    DepthSignLabel = MakeLabel(EngineRightPanel, "DepthSignLabel");
    EngineDepthLabel = MakeLabel(EngineRightPanel, "EngineDepthLabel");
    EngineNodeCountLabel = MakeLabel(EngineRightPanel, "EngineNodeCountLabel");
    DebugRefreshEngineAnalysisButton = MakeButton(EngineRightPanel, "DebugRefreshEngineAnalysisButton", "Refresh");
    ProcessEngineCommandsButton = MakeButton(EngineRightPanel, "ProcessEngineCommandsButton", "Process");
    OverdrivesLabel = MakeLabel(EngineRightPanel, "OverdrivesLabel");
    auto* scoreRow = new QHBoxLayout;
    scoreRow->addWidget(InformantRateLabel);
    scoreRow->addWidget(EngineNumericAssessmentLabel, 1);
    auto* depthRow = new QHBoxLayout;
    depthRow->addWidget(DepthSignLabel);
    depthRow->addWidget(EngineDepthLabel, 1);
    // Start and Pause share a place: one of them is shown at a time.
    engineButtons->addWidget(StartEngineButton, 0, 0);
    engineButtons->addWidget(StopEngineButton, 0, 0);
    engineButtons->addWidget(EngineNickNameEdit, 0, 1);
    engineButtons->addWidget(EnginePlayEnginesBestMoveButton, 1, 0);
    engineButtons->addWidget(EnginePlayEnginesBestLineButton, 1, 1);
    engineButtons->addLayout(scoreRow, 2, 0);
    engineButtons->addLayout(depthRow, 2, 1);
    engineButtons->addWidget(EngineNodeCountLabel, 3, 0);
    engineButtons->addWidget(EngineCopyrightLabel, 3, 1);
    // A long copyright text is cut at the column's edge rather than widening the panel.
    EngineCopyrightLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    engineButtons->addWidget(DebugRefreshEngineAnalysisButton, 4, 0);
    engineButtons->addWidget(ProcessEngineCommandsButton, 4, 1);
    engineButtons->addWidget(OverdrivesLabel, 5, 0, 1, 2);
    // The debugging buttons of the panel do nothing here: they stay hidden and disabled.
    for (QPushButton* b : {DebugRefreshEngineAnalysisButton, ProcessEngineCommandsButton})
        b->setEnabled(false);
    // Row 6 holds no control. It takes the spare height, so the rows above stay packed at the top.
    engineButtons->setRowStretch(6, 1);

    RightPanel = MakeSplitter(mainSplitter, "RightPanel", Qt::Vertical);
    TopPanel = MakeSplitter(RightPanel, "TopPanel", Qt::Vertical);
    ControlsPanel = new QWidget(TopPanel);
    ControlsPanel->setObjectName("ControlsPanel");
    auto* controls = new QGridLayout(ControlsPanel);
    OnMovePane = MakeLabel(ControlsPanel, "OnMovePane");
    MultipleTakeBackLabel = MakeLabel(ControlsPanel, "MultipleTakeBackLabel");
    InformantRateBox = new QComboBox(ControlsPanel);
    InformantRateBox->setObjectName("InformantRateBox");
    BacksolvedInformantRateLabel = MakeLabel(ControlsPanel, "BacksolvedInformantRateLabel");
    NumericAssessmentPane = MakeLabel(ControlsPanel, "NumericAssessmentPane");
    CertaintyTrackBar = new QSlider(Qt::Horizontal, ControlsPanel);
    CertaintyTrackBar->setObjectName("CertaintyTrackBar");
    OpeningCodePane = MakeLabel(ControlsPanel, "OpeningCodePane");
    OpeningCodeSignLabel = MakeLabel(ControlsPanel, "OpeningCodeSignLabel");
    ECODescriptionLabel = MakeLabel(ControlsPanel, "ECODescriptionLabel");
    BoardNameLabel = MakeLabel(ControlsPanel, "BoardNameLabel");
    MoveEntryPane = new QLineEdit(ControlsPanel);
    MoveEntryPane->setObjectName("MoveEntryPane");
    InterBookTranspositionSpeedButton = new QToolButton(ControlsPanel);
    InterBookTranspositionSpeedButton->setObjectName("InterBookTranspositionSpeedButton");
    EarliestCorrectlyPlayedLabel = MakeLabel(ControlsPanel, "EarliestCorrectlyPlayedLabel");
    SuccessCountLabel = MakeLabel(ControlsPanel, "SuccessCountLabel");
    DebugTrainingCountLabel = MakeLabel(ControlsPanel, "DebugTrainingCountLabel");
    DiagramDrawingTestButton = MakeButton(ControlsPanel, "DiagramDrawingTestButton", "Drawing Test");
    DebugMemo = MakeMemo(ControlsPanel, "DebugMemo");
    controls->addWidget(OnMovePane, 0, 0);
    controls->addWidget(MultipleTakeBackLabel, 0, 1);
    controls->addWidget(InformantRateBox, 0, 2);
    controls->addWidget(BacksolvedInformantRateLabel, 0, 3);
    controls->addWidget(NumericAssessmentPane, 0, 4);
    controls->addWidget(CertaintyTrackBar, 0, 5);
    controls->addWidget(OpeningCodeSignLabel, 1, 0);
    controls->addWidget(OpeningCodePane, 1, 1);
    // Starts in the same cell as OpeningCodePane and spans four columns. ApplyOpeningNameMode
    // shows one or the other, never both, so they do not overlap on the screen.
    controls->addWidget(ECODescriptionLabel, 1, 1, 1, 4);
    controls->addWidget(InterBookTranspositionSpeedButton, 1, 5);
    controls->addWidget(BoardNameLabel, 2, 0, 1, 4);
    controls->addWidget(MoveEntryPane, 2, 4, 1, 2);
    controls->addWidget(EarliestCorrectlyPlayedLabel, 3, 0);
    controls->addWidget(SuccessCountLabel, 3, 1);
    controls->addWidget(DebugTrainingCountLabel, 3, 3);
    controls->addWidget(DiagramDrawingTestButton, 3, 2);
    controls->addWidget(DebugMemo, 4, 0, 1, 6);
    controls->setRowStretch(5, 1);
    connect(DiagramDrawingTestButton, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { DiagramDrawingTestButtonClick(); }); });

    PastMovesPanel = new QWidget(TopPanel);
    PastMovesPanel->setObjectName("PastMovesPanel");
    auto* pastMovesLayout = new QVBoxLayout(PastMovesPanel);
    pastMovesLayout->setContentsMargins(0, 0, 0, 0);
    PastMovesGrid = new QTableWidget(PastMovesPanel);
    PastMovesGrid->setObjectName("PastMovesGrid");
    PastMovesGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PastMovesGrid->horizontalHeader()->hide();
    pastMovesLayout->addWidget(PastMovesGrid);

    BottomPanel = MakeSplitter(RightPanel, "BottomPanel", Qt::Vertical);
    CommentPanel = new QWidget(BottomPanel);
    CommentPanel->setObjectName("CommentPanel");
    auto* commentLayout = new QVBoxLayout(CommentPanel);
    commentLayout->setContentsMargins(0, 0, 0, 0);
    CommentEditor = MakeMemo(CommentPanel, "CommentEditor");
    commentLayout->addWidget(CommentEditor);
    connect(CommentEditor, &QPlainTextEdit::textChanged, this, [this] {
        // Text put in by SetCommentLines or by a refresh is not an edit. Without this test a mere
        // visit to a position would mark it as changed and have it written back.
        if (!fFlagUpdatingCommentsFromDatabase && !fFlagRefreshingDisplays)
            fBookNeedsUpdated = true;
    });
    CandidatePanel = new QWidget(BottomPanel);
    CandidatePanel->setObjectName("CandidatePanel");
    auto* candidateLayout = new QVBoxLayout(CandidatePanel);
    candidateLayout->setContentsMargins(0, 0, 0, 0);
    CandidatePane = new QListWidget(CandidatePanel);
    CandidatePane->setObjectName("CandidatePane");
    TrainingPanel = new QWidget(CandidatePanel);
    TrainingPanel->setObjectName("TrainingPanel");
    auto* trainingLayout = new QHBoxLayout(TrainingPanel);
    TrainingSpeedLabel = MakeLabel(TrainingPanel, "TrainingSpeedLabel");
    trainingLayout->addWidget(TrainingSpeedLabel);
    candidateLayout->addWidget(CandidatePane);
    candidateLayout->addWidget(TrainingPanel);

    AniIndicator = new QProgressBar(this);
    AniIndicator->setObjectName("AniIndicator");
    // Equal limits of 0 put a progress bar in its busy mode, which moves without showing a
    // percentage.
    AniIndicator->setRange(0, 0);
    AniIndicator->hide();

    // Comment stores of the walks over the ebook: never shown.
    HiddenComments = MakeMemo(this, "HiddenComments");
    CommentsForImportEbook = MakeMemo(this, "CommentsForImportEbook");
    CommentsForExistingEbook = MakeMemo(this, "CommentsForExistingEbook");
    for (QWidget* memo : std::initializer_list<QWidget*>{HiddenComments, CommentsForImportEbook,
                                                         CommentsForExistingEbook})
        memo->hide();

    DelayedRefreshTimer = MakeTimer(this, "DelayedRefreshTimer", 400);
    ChessEngineRefreshTimer = MakeTimer(this, "ChessEngineRefreshTimer", 500);
    PlayAMoveTimer = MakeTimer(this, "PlayAMoveTimer", 30);
    TrainingTimer = MakeTimer(this, "TrainingTimer", 1000);

    // The stored panel sizes may be smaller than the panes' contents would ask for.
    for (QSplitter* splitter : findChildren<QSplitter*>()) {
        for (int i = 0; i < splitter->count(); ++i) {
            QWidget* pane = splitter->widget(i);
            // A minimum of 0 would count as not set and Qt would fall back on the control's own
            // size hint. A minimum of 1 replaces the hint, so setSizes can make the pane as small
            // as the ebook's stored value.
            pane->setMinimumSize(1, 1);
            if (pane->layout())
                pane->layout()->setSizeConstraint(QLayout::SetNoConstraint);
        }
    }
    // A factor of 0 lets a pane keep its size while its neighbour with 1 takes up the change. This
    // governs resizing until SetPanelSizes has registered the splitter; from then on eventFilter
    // restores the stored share.
    mainSplitter->setStretchFactor(0, 0);
    mainSplitter->setStretchFactor(1, 1);
    LeftPanel->setStretchFactor(0, 1);
    LeftPanel->setStretchFactor(1, 0);
    Enginepanel->setStretchFactor(0, 1);
    Enginepanel->setStretchFactor(1, 0);
    RightPanel->setStretchFactor(0, 1);
    RightPanel->setStretchFactor(1, 0);
    TopPanel->setStretchFactor(0, 1);
    TopPanel->setStretchFactor(1, 0);
    BottomPanel->setStretchFactor(0, 0);
    BottomPanel->setStretchFactor(1, 1);
}

void TEbookWindow::FormCreate()
{
    PlayAMoveTimer->stop();
    PlayAMoveTimer->setInterval(30);
    ChessEngineRefreshTimer->stop();
    DelayedRefreshTimer->stop();

    TrainingPanel->hide();
    DebugRefreshEngineAnalysisButton->hide();
    ProcessEngineCommandsButton->hide();
    OverdrivesLabel->hide();
    DiagramDrawingTestButton->setVisible(gDebugMode);
    DebugMemo->setVisible(gDebugMode);
    EarliestCorrectlyPlayedLabel->setVisible(gDebugMode);
    SuccessCountLabel->setVisible(gDebugMode);
    ApplyOpeningNameMode();

    // These objects are held by pointer because FormClose frees most of them while the window
    // itself lives on until its deferred deletion. Code that can run after FormClose must not
    // reach for the lists, fIBPositionInformation or fBook.
    fListOfOtherEbooksWithCurrentPosition = std::make_unique<std::vector<std::string>>();
    fCodexaCodes = std::make_unique<std::vector<std::string>>();
    fCodexaDescriptions = std::make_unique<std::vector<std::string>>();
    fCodexaPlyNumbers = std::make_unique<std::vector<std::int32_t>>();
    fPositionInformation = std::make_unique<TPositionInformation>();
    fIBPositionInformation = std::make_unique<TPositionInformation>();

    InterBookTranspositionSpeedButton->hide();
    MoveEntryPane->clear();
    TrainingSpeedLabel->setText(" ");

    PastMovesGrid->setColumnCount(2);
    PastMovesGrid->setHorizontalHeaderLabels({"White", "Black"});
    ApplyPastMovesFont();
    QFont commentFont = CommentEditor->font();
    // The size is in pixels, and 0 or less keeps the font the editor already has. Only the size is
    // applied here; family and style follow in ProgramPreferencesChanged.
    if (gPreferences.CommentFont.Size > 0)
        commentFont.setPixelSize(gPreferences.CommentFont.Size);
    CommentEditor->setFont(commentFont);

    fParser = std::make_unique<TChessParser>();
    fParser->SetPieceLetters(gPreferences.KingLetter, gPreferences.QueenLetter, gPreferences.RookLetter,
                             gPreferences.BishopLetter, gPreferences.KnightLetter);
    // The board of a newly made parser is taken as the starting position, so this must come before
    // a jump or a move changes the parser. ReadBookmark falls back on it when no bookmark can be
    // read.
    fStartingChessBoard = *fParser->GetBoard();
    // Index 0 holds the board before the first ply, while fPastMoves counts from 1. UpdateBookmark
    // relies on this when it stores board 0 together with moves 1 to fNumberOfPliesPlayed.
    fPastBoards[0] = fStartingChessBoard;
    fNumberOfPliesPlayed = 0;

    fChessDiagram = new TChessDiagram2D(DiagramPanel);
    fChessDiagram->setObjectName("ChessDiagram");
    fChessDiagram->SetBoard(fStartingChessBoard);
    FitDiagramToPanel();
    fChessDiagram->Draw();
    LayOutVCRButtons();

    fBook = std::make_unique<TBook45>();
    BoardNameLabel->setText("?");
    OpeningCodePane->clear();
    CertaintyTrackBar->setRange(0, 3);

    StopEngineButton->setVisible(fUsingChessEngine);
    // isVisibleTo asks whether the button would show once the window does. The window is still
    // hidden here, so isVisible would be false in both cases and Start would appear over Pause
    // even with the engine in use.
    StartEngineButton->setVisible(!StopEngineButton->isVisibleTo(this));
    EngineNickNameEdit->setVisible(fUsingChessEngine);
    ClearEnginePanel();
    ConnectEnginePanel();
    ConnectMovePath();
    ConnectCandidateControls();
    ConnectComparisonControls();
    BuildTrainingControls();
}

void TEbookWindow::ApplyOpeningNameMode()
{
    // The description excludes the code and its sign, as they share grid cells. FormCreate calls
    // this once and ProgramPreferencesChanged calls it again, so a changed preference takes effect
    // in an open window.
    bool descriptions = gPreferences.UseCodexaDescriptions;
    ECODescriptionLabel->setVisible(descriptions);
    OpeningCodePane->setVisible(!descriptions);
    OpeningCodeSignLabel->setVisible(!descriptions);
}

void TEbookWindow::ApplyPastMovesFont()
{
    // A size of 0 or less means 12 pixels, and 15 stays 15. The move grid and both engine lines
    // get the same size, so they change together.
    const int size = gPreferences.PastMovesFontSize > 0 ? gPreferences.PastMovesFontSize : 12;
    ApplyPastMovesGridFont(PastMovesGrid, size);
    QFont pvFont(NotationFontFamily());
    pvFont.setPixelSize(size);
    EnginepvMemo1->setFont(pvFont);
    EnginepvMemo2->setFont(pvFont);
}

void TEbookWindow::KeepSplitterShare(QSplitter* splitter)
{
    // The entry must already hold the pane's index: a splitter not yet in the map would get a new
    // entry with index 0 and share 0. SetPanelSizes writes the entry before it calls this.
    auto& [index, share] = fSplitterShares[splitter];
    const int total = splitter->orientation() == Qt::Horizontal ? splitter->width() : splitter->height();
    const QList<int> parts = splitter->sizes();
    const int sum = std::accumulate(parts.begin(), parts.end(), 0);
    // Panes of 300 and 700 pixels with index 0 give a share of 0.3. When the splitter has no size
    // yet the old share stays, and eventFilter passes over a share of 0.
    if (sum > 0 && total > 0)
        share = static_cast<double>(parts.value(index)) / sum;
}

bool TEbookWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A splitter resized with its window keeps its stored panel's share.
    if (event->type() == QEvent::Resize && !fApplyingSplitterShares) {
        // For a watched object that is not a splitter the cast gives null, and the lookup then
        // yields end(), so the block is skipped without touching a null pointer.
        auto* splitter = qobject_cast<QSplitter*>(watched);
        if (const auto found = splitter ? fSplitterShares.find(splitter) : fSplitterShares.end();
            found != fSplitterShares.end() && found->second.second > 0) {
            const auto [index, share] = found->second;
            const int total = (splitter->orientation() == Qt::Horizontal ? splitter->width() : splitter->height())
                              - splitter->handleWidth();
            // With two pixels or fewer there is nothing sensible to divide, so the panes are left
            // as Qt sized them and the share waits for the next resize.
            if (total > 2) {
                QList<int> parts(splitter->count(), 0);
                // With a share of 0.3, a width of 1005 and a handle of 5, total is 1000 and the
                // panes get 300 and 700. The lower limit of 1 matters because a size of 0 would
                // collapse a pane.
                parts[index] = std::max(1, static_cast<int>(std::lround(share * total)));
                // The other pane is found as 1 - index, so this works for splitters with exactly
                // two panes. A third pane would need another way to share out the rest.
                parts[1 - index] = std::max(1, total - parts[index]);
                // setSizes can deliver resize events to nested splitters before it returns. The
                // flag keeps those from entering this block while sizes are being set.
                fApplyingSplitterShares = true;
                splitter->setSizes(parts);
                fApplyingSplitterShares = false;
            }
        }
    }
    if (watched == DiagramPanel && event->type() == QEvent::Resize) {
        // The diagram is fitted before it is drawn, so that it is drawn at the new size, and the
        // buttons are laid out last. FormCreate keeps the same order.
        FitDiagramToPanel();
        if (fChessDiagram) {
            fChessDiagram->Draw();
            fChessDiagram->AddCommand("CC");
        }
        LayOutVCRButtons();
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TEbookWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowActivate: RunGuarded([this] { FormActivate(); }); break;
    case QEvent::WindowDeactivate: FormDeactivate(); break;
    case QEvent::Show:
        // Sizes set while the window was hidden were worked out from splitters without their final
        // extent. They are applied again from fPanelSizes now that the window is being shown.
        SetPanelSizes(fPanelSizes);
        // A window that is shown is the one the user works in, activated or not.
        if (TEbookWindowHost* host = MainFormEbookWindowHost(); host && !fClosed)
            host->MakeMeTheFocusedEbookWindow(this);
        break;
    default: break;
    }
    return QMainWindow::event(event);
}

void TEbookWindow::closeEvent(QCloseEvent* event)
{
    // A whole-ebook walk holds the ebook; the window closes once it is over.
    if (fWholeEbookCommandRunning) {
        event->ignore();
        return;
    }
    // All storing happens here, while the controls and the book still exist. FormClose returns at
    // once when it has already run, so a second close event does no harm.
    FormClose();
    event->accept();
    // The deletion waits for the event loop. A close started from one of the window's own methods,
    // such as RunEbookCommand, can thus return through a window that still exists.
    deleteLater();
}

void TEbookWindow::ShowBusy(bool on)
{
    if (on) {
        // The indicator belongs to no layout and is centred by hand each time: in a window of 1000
        // by 600 it lands at (440, 292). It is raised because the central widget would otherwise
        // cover it.
        AniIndicator->setGeometry((width() - 120) / 2, (height() - 16) / 2, 120, 16);
        AniIndicator->raise();
    }
    AniIndicator->setVisible(on);
}

std::vector<std::string> TEbookWindow::CommentLines() const
{
    std::string text = CommentEditor->toPlainText().toStdString();
    // An empty editor gives an empty list, decided before the text is split, so that no comment is
    // not taken for one blank line.
    if (text.empty())
        return {};
    return SplitLines(text);
}

void TEbookWindow::SetCommentLines(const std::vector<std::string>& lines)
{
    // setPlainText emits textChanged before it returns. The flag is up during that call, so
    // comments loaded from the book do not set fBookNeedsUpdated.
    fFlagUpdatingCommentsFromDatabase = true;
    QStringList texts;
    for (const std::string& line : lines)
        texts << QString::fromStdString(line);
    CommentEditor->setPlainText(texts.join('\n'));
    fFlagUpdatingCommentsFromDatabase = false;
}

// Opening

bool TEbookWindow::OpenDatabase(const std::string& fileName, bool createNew)
{
    // Opening returns false when the file cannot be created, when the user declines an unsuitable
    // format, or when the current position cannot be read. In the last two cases the database is
    // closed again and fBookIsOpen is false, so a later FormClose writes nothing to it.
    if (fileName.empty())
        InternalCheckFailure("The file name cannot be blank.");
    fFileName = fileName;
    SetWindowCaption();
    if (createNew && !fBook->CreateDatabase(fFileName))
        return false;
    fBook->OpenDatabase(fFileName);

    // Versions 103 to 106 open without a question. Version 102 and older ask because the format is
    // too old, 107 and newer because it is too new, and in both cases the user may still go on.
    int version = fBook->GetDataVersion();
    bool accepted = true;
    if (version <= 102)
        accepted = AskYesNo("This ebook is in a format that is too old to work properly. Opening it may cause "
                            "errors.\rAre you sure you want to open it?");
    else if (version >= 107)
        accepted = AskYesNo("This ebook is in a newer format. You should use a newer version of the program to "
                            "open it.\rOpening it may cause errors. Are you sure you want to open it?");
    if (!accepted) {
        fBook->CloseDatabase();
        fBookIsOpen = false;
        return false;
    }
    fBookIsOpen = true;

    try {
        // A failure to apply the preferences is shown and opening goes on, because the book can be
        // used without its stored window layout.
        EbookPreferencesChanged();
    } catch (const std::exception& e) {
        ShowModalMessage(e.what());
    }

    QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    // Measured against the primary screen. Up to ten pixels past the left edge are accepted, but
    // nothing above the top: x = -10 passes and x = -11 asks, while y = -1 already asks.
    if (x() < -10 || x() > screen.width() || y() < 0 || y() > screen.height()) {
        if (AskYesNoResult("The ebook window appears to be positioned off the screen.\rDo you want to move it to "
                           "the main screen?") == TYesNoResult::kYes)
            move(5, 5);
    }

    // The bookmark's position and the current one are read in turn: a store error met by
    // both is shown once.
    TEachErrorShownOnce once;
    try {
        // A bad bookmark does not stop the opening. ReadBookmark throws over missing kings before
        // it jumps, so the parser still holds the starting position and that is read next.
        ReadBookmark();
    } catch (const std::exception& e) {
        ShowModalMessage(e.what());
    }

    try {
        // Unlike the steps before it, this one must succeed, because the window has nothing to
        // show or edit without a record. The flag is cleared along with the close so that later
        // steps leave the book alone.
        GetPositionInformation();
    } catch (const std::exception& e) {
        fBook->CloseDatabase();
        fBookIsOpen = false;
        ShowModalMessage(e.what());
        ShowModalMessage("This ebook appears to be damaged and cannot be opened. Please send the error messages "
                         "you saw to the program's support.\rGetPositionInformation() threw an exception.");
        return false;
    }

    RefreshDisplays();
    ShowPositionWithScript();

    if (createNew) {
        // UpdateTheBook does nothing without this flag. Setting it makes a new ebook hold its
        // first position from the start, though the user has changed nothing.
        fBookNeedsUpdated = true;
        UpdateTheBook();
    }
    return true;
}

void TEbookWindow::SetWindowCaption()
{
    if (fFileName.empty())
        InternalCheckFailure("SetWindowCaption() The file name cannot be blank.");
    std::string caption = std::filesystem::path(fFileName).filename().string();
    // Everything from the first ".4MD" on is cut, so "Lines.4MD" and "Lines.4MD.bak" both become
    // "Lines". The search minds the case: "Lines.4md" keeps its ending.
    if (auto at = caption.find(".4MD"); at != std::string::npos)
        caption.erase(at);
    setWindowTitle(QString::fromStdString(caption));
}

// Window preferences

std::array<float, 6> TEbookWindow::PanelSizes() const
{
    // The splitters of a hidden window have no dependable sizes, so the ones last set are
    // returned. Otherwise a save at that moment would replace good values with meaningless ones.
    std::array<float, 6> sizes = fPanelSizes;
    if (!isVisible())
        return sizes;
    auto pane = [](QWidget* widget) -> float {
        // Each pane asked for must be a direct child of a splitter, since the cast result is used
        // without a test. A pane wrapped in another widget would give null here.
        auto* splitter = qobject_cast<QSplitter*>(widget->parentWidget());
        int index = splitter->indexOf(widget);
        return static_cast<float>(splitter->sizes().value(index));
    };
    // The order is a contract with SetPanelSizes and with the calls that store the preferences:
    // left width, bottom height, past moves height, comment height, engine right width, engine
    // height.
    return {pane(LeftPanel), pane(BottomPanel), pane(PastMovesPanel), pane(CommentPanel), pane(EngineRightPanel),
            pane(Enginepanel)};
}

void TEbookWindow::SetPanelSizes(const std::array<float, 6>& sizes)
{
    // Kept for the Show event, which applies the sizes again, and for PanelSizes, which returns
    // them while the window is hidden.
    fPanelSizes = sizes;
    auto pane = [this](QWidget* widget, float size) {
        auto* splitter = qobject_cast<QSplitter*>(widget->parentWidget());
        int index = splitter->indexOf(widget);
        int total = splitter->orientation() == Qt::Horizontal ? splitter->width() : splitter->height();
        int wanted = std::max(1, static_cast<int>(size));
        QList<int> parts(splitter->count(), 0);
        parts[index] = wanted;
        // For a splitter 1000 pixels wide with a handle of 5 and a wanted size of 300, the other
        // pane gets 695. A wanted size larger than the splitter leaves it 1 pixel rather than a
        // negative size.
        parts[1 - index] = std::max(1, total - wanted - splitter->handleWidth());
        fApplyingSplitterShares = true;
        splitter->setSizes(parts);
        fApplyingSplitterShares = false;
        // The filter and the connection are made once for each splitter. This method runs at every
        // Show and preference change, and each further connection would call KeepSplitterShare
        // once more for a single drag.
        if (!fSplitterShares.count(splitter)) {
            splitter->installEventFilter(this);
            connect(splitter, &QSplitter::splitterMoved, this, [this, splitter] { KeepSplitterShare(splitter); });
        }
        // The index goes in first because KeepSplitterShare reads it. The share is then taken from
        // the sizes the splitter really has, which Qt may have adjusted from those asked for.
        fSplitterShares[splitter] = {index, 0.0};
        KeepSplitterShare(splitter);
    };
    // A pane is sized before the panes cut from the same extent: BottomPanel's height before
    // CommentPanel's, and LeftPanel's width before EngineRightPanel's. Enginepanel can come last
    // because it sets a height and leaves the engine's widths alone.
    pane(LeftPanel, sizes[0]);
    pane(BottomPanel, sizes[1]);
    pane(PastMovesPanel, sizes[2]);
    pane(CommentPanel, sizes[3]);
    pane(EngineRightPanel, sizes[4]);
    pane(Enginepanel, sizes[5]);
}

void TEbookWindow::EbookPreferencesChanged()
{
    TEbookPreferencesRecord p = fBook->GetEbookPreferences();
    switch (p.WindowState) {
    // The book keeps separate panel sizes for the maximized and the normal window, so panes set on
    // a full screen do not squeeze the small one. A minimized window has no set of its own and
    // leaves the panels alone.
    case kWindowStateMaximized:
        setWindowState(Qt::WindowMaximized);
        SetPanelSizes({p.FullScreenLeftPanelWidth, p.FullScreenBottomPanelHeight, p.FullScreenPastMovesPanelHeight,
                       p.FullScreenCommentPanelHeight, p.FullScreenEngineRightPanelWidth,
                       p.FullScreenEnginePanelHeight});
        break;
    case kWindowStateMinimized: setWindowState(Qt::WindowMinimized); break;
    default:
        setWindowState(Qt::WindowNoState);
        resize(p.NormalWindowWidth, p.NormalWindowHeight);
        move(p.NormalWindowLeft, p.NormalWindowTop);
        SetPanelSizes({p.NormalLeftPanelWidth, p.NormalBottomPanelHeight, p.NormalPastMovesPanelHeight,
                       p.NormalCommentPanelHeight, p.NormalEngineRightPanelWidth, p.NormalEnginePanelHeight});
        break;
    }
    fChessDiagram->SetWhiteIsAtBottom(p.WhiteAtBottom);
    fChessDiagram->Draw();
}

void TEbookWindow::UpdateBookFormSize()
{
    if (!fBookIsOpen)
        return;
    std::array<float, 6> s = PanelSizes();
    // Full screen is stored as maximized. A minimized window stores nothing, so the book keeps the
    // state and sizes saved before.
    if (isMaximized() || isFullScreen()) {
        fBook->SetWindowState(kWindowStateMaximized);
        fBook->SetMaximizedWindowSizePreferences(s[0], s[1], s[2], s[3], s[4], s[5]);
        fBook->SaveEbookPreferences();
    } else if (!isMinimized()) {
        fBook->SetWindowState(kWindowStateNormal);
        // x() and y() include the window frame while width() and height() leave it out. That
        // matches move() and resize() in EbookPreferencesChanged, so the window does not creep
        // with each opening.
        fBook->SetNormalWindowSizePreferences(x(), y(), width(), height(), s[0], s[1], s[2], s[3], s[4], s[5]);
        fBook->SaveEbookPreferences();
    }
}

void TEbookWindow::ResetEbookPreferences()
{
    // The defaults are saved before they are applied. If saving throws, the window keeps its
    // present look.
    fBook->SetEbookPreferencesToDefaultSettings();
    fBook->SaveEbookPreferences();
    EbookPreferencesChanged();
}

void TEbookWindow::AskToResetEbookToDefaultSettings()
{
    if (AskYesNo("Are you sure you want to reset this ebook window to the default settings?"))
        ResetEbookPreferences();
}

void TEbookWindow::ProgramPreferencesChanged()
{
    ApplyOpeningNameMode();
    // Starting from the editor's present font means that an empty name or a size of 0 keeps the
    // family or size in use.
    QFont commentFont = CommentEditor->font();
    if (!gPreferences.CommentFont.Name.empty())
        commentFont.setFamily(QString::fromStdString(gPreferences.CommentFont.Name.str()));
    if (gPreferences.CommentFont.Size > 0)
        commentFont.setPixelSize(gPreferences.CommentFont.Size);
    // Style is a set of bits, so bold and italic can be on together. Each attribute is set either
    // way, which also turns off one that the user has removed.
    commentFont.setBold(gPreferences.CommentFont.Style & kFontBold);
    commentFont.setItalic(gPreferences.CommentFont.Style & kFontItalic);
    commentFont.setUnderline(gPreferences.CommentFont.Style & kFontUnderline);
    commentFont.setStrikeOut(gPreferences.CommentFont.Style & kFontStrikeOut);
    CommentEditor->setFont(commentFont);
    ApplyPastMovesFont();
    fParser->SetPieceLetters(gPreferences.KingLetter, gPreferences.QueenLetter, gPreferences.RookLetter,
                             gPreferences.BishopLetter, gPreferences.KnightLetter);
    fParser->SetIndicateChecks(gPreferences.IndicateChecks);
    fParser->SetIndicateCaptures(gPreferences.IndicateCaptures);
    // Comes after the parser has received its new piece letters and its check and capture
    // settings, so the moves already played are written out under the new settings.
    WritePastNotationsAgain();
    // The preferences change how the position is shown, not what it holds, so nothing is
    // written here (opening an ebook applies them and leaves the file as it was). A record
    // with unsaved changes is shown again as it stands and stored when the position is
    // left; an unchanged one is read again.
    if (fBookNeedsUpdated) {
        FindOtherEbooksWithCurrentPosition();
        GetInformationForCandidatesAndSort();
        RealTimeBacksolveCurrentPosition();
        FillCandidatePane();
    } else {
        GetPositionInformation();
    }
    RefreshDisplays();
    fChessDiagram->SetBoard(fChessDiagram->GetBoard());
    FitDiagramToPanel();
    fChessDiagram->Draw();
}

// Read-only state

bool TEbookWindow::BookOpenedReadOnly() const { return fBookIsOpen && fBook->GetReadOnly(); }

void TEbookWindow::SetReadOnly(bool value)
{
    if (fBookIsOpen)
        fBook->SetReadOnly(value);
}

void TEbookWindow::ToggleReadOnly()
{
    if (!fBookIsOpen)
        return;
    // The old state picks the message: a book that was read only is now editable. The new state is
    // saved at once and does not wait for the window to close.
    bool wasReadOnly = fBook->GetReadOnly();
    fBook->SetReadOnly(!wasReadOnly);
    ShowModalMessage(wasReadOnly ? "The book can now be edited." : "The book is set to read only.");
    fBook->SaveEbookPreferences();
}

bool TEbookWindow::WhiteIsAtBottom() const { return fChessDiagram->GetWhiteIsAtBottom(); }

void TEbookWindow::ToggleWhiteBlackAtBottom()
{
    bool whiteAtBottom = !fChessDiagram->GetWhiteIsAtBottom();
    fChessDiagram->SetWhiteIsAtBottom(whiteAtBottom);
    fChessDiagram->SetBoard(fChessDiagram->GetBoard());
    fChessDiagram->Draw();
    fBook->SetWhiteAtBottom(whiteAtBottom);
}

// Writing the current position back

void TEbookWindow::UpdateTheBook()
{
    // On a read-only book the flag is left set, so a pending change is still there to be stored if
    // the user makes the book editable before leaving the position.
    if (!fBookIsOpen || fBook->GetReadOnly() || !fBookNeedsUpdated)
        return;
    // A position that could not be read is not written over with what the window holds.
    if (fTraining || fPositionNotRead) {
        // The pending change is dropped, not put off. Clearing the flag keeps a later call from
        // storing it under another position.
        fBookNeedsUpdated = false;
        return;
    }
    ShowBusy(true);
    try {
        // The record is stored for the board the parser holds now. A pending change must therefore
        // be written before a move or a jump changes the parser.
        fPositionInformation->Board = *fParser->GetBoard();
        std::vector<std::string> comments = CommentLines();
        fBook->UpdateEverything(*fPositionInformation, &comments);
        // Cleared only once the write has succeeded. After an exception the flag is still set, and
        // the next call tries again.
        fBookNeedsUpdated = false;
    } catch (...) {
        // The indicator is hidden on the way out of a failure too, otherwise it would go on
        // running over the window.
        ShowBusy(false);
        throw;
    }
    ShowBusy(false);
}

// The current position

// Bookmark

void TEbookWindow::ReadBookmark()
{
    // The starting position serves whenever the book has no bookmark or reading one fails. It is
    // assigned again in those cases because the read may already have changed part of the board.
    ChessBoardType start = fStartingChessBoard;
    try {
        if (!fBook->ReadBookmarkPosition(start))
            start = fStartingChessBoard;
    } catch (const std::exception&) {
        ShowModalMessage("TEbookWindow.ReadBookmark had an error reading the position.");
        start = fStartingChessBoard;
    }
    // The parser needs both kings; a start board without them is a damaged bookmark.
    if (!BoardHoldsBothKings(start))
        throw EDatabaseProblem("TChessPosition.SquareOfKingOnMove() has a corrupt position.");
    // Makes the bookmark's first board current before any move is replayed, since the loop below
    // looks for each move among that position's candidates.
    JumpToBoard(start);

    std::vector<ChessMoveType> moves;
    try {
        ChessMoveType move;
        // Plies are asked for from 1: with two moves in hand the next request is for ply 3.
        // Reading stops at the first missing ply or at kMaxPlies, so a damaged book cannot make
        // the loop endless.
        while (static_cast<int>(moves.size()) < kMaxPlies &&
               fBook->ReadBookmarkPastMove(static_cast<std::int32_t>(moves.size()) + 1, move))
            moves.push_back(move);
    } catch (const std::exception&) {
        // The moves read before the error are kept and replayed, which brings the user back as
        // near to the old place as possible.
        ShowModalMessage("TEbookWindow.ReadBookmark had an error reading past moves.");
    }
    if (moves.empty())
        return;

    // This is a setting of the whole program, switched off only for the replay. It is put back on
    // both ways out, since an exception would otherwise leave it off for the other windows as
    // well.
    bool realTime = gPreferences.WantsRealTimeBackSolving;
    gPreferences.WantsRealTimeBackSolving = false;
    try {
        for (const ChessMoveType& wanted : moves) {
            // Candidates are numbered from 1, which leaves 0 free to mean not found.
            int found = 0;
            for (int i = 1; i <= fPositionInformation->NumberOfCandidates && found == 0; ++i)
                if (MovesAreEqual(fPositionInformation->CandidateArray[i].Move, wanted))
                    found = i;
            // A move that is no longer among the candidates ends the replay at the last position
            // reached. With five stored moves and the third one missing, two are played and the
            // rest are passed over.
            if (found == 0)
                break;
            // A reference into the current record, not a copy. It must not be used after
            // GetPositionInformation below, which reads the record of the next position.
            const TCandidateRecord& candidate = fPositionInformation->CandidateArray[found];
            fParser->SetNotation(candidate.Notation.str());
            if (!fParser->NotationIsLegal()) {
                ShowModalMessage("ReadBookmark() Illegal move");
                break;
            }
            MakeMove(candidate.Notation.str(), candidate.Move, false);
            // Brings in the candidates of the position just reached. Without it the next move
            // would be looked for among those of the position before.
            GetPositionInformation();
        }
    } catch (...) {
        gPreferences.WantsRealTimeBackSolving = realTime;
        throw;
    }
    gPreferences.WantsRealTimeBackSolving = realTime;
}

// The whole bookmark is one transaction: a failure leaves the previous bookmark in place.
void TEbookWindow::UpdateBookmark()
{
    if (!fBookIsOpen || fBook->GetReadOnly())
        return;
    // Each early return below leaves without Commit, so the deletion and the moves added so far
    // are undone together.
    TSqliteTransaction transaction(fBook->Connection());
    try {
        fBook->DeleteBookmark();
    } catch (...) {
        ShowModalMessage("There was a problem deleting the bookmark.");
        return;
    }
    // Numbered from 1 without gaps, because ReadBookmark stops at the first ply it does not find.
    for (int ply = 1; ply <= fNumberOfPliesPlayed; ++ply) {
        try {
            fBook->AddBookmarkPastMove(ply, fPastMoves[ply]);
        } catch (...) {
            ShowModalMessage("TEbookWindow.UpdateBookMark() Error adding past move.");
            return;
        }
    }
    try {
        // This is the board the line began from, not the one on the screen. ReadBookmark jumps to
        // it and plays the stored moves to get back to the current position.
        fBook->AddBookmarkPosition(fPastBoards[0]);
        // Inside the try block, so that a commit that fails is reported to the user like any other
        // error of the bookmark.
        transaction.Commit();
    } catch (...) {
        ShowModalMessage("TEbookWindow.UpdateBookMark() Error adding position.");
    }
}

// Focus

void TEbookWindow::FormActivate()
{
    // The window lives on for a while after FormClose, so an activation can still arrive when the
    // book is already gone.
    if (fClosed)
        return;
    // The focused role is taken even during a walk or an import; only the engine and the redrawing
    // below are held back.
    if (TEbookWindowHost* host = MainFormEbookWindowHost())
        host->MakeMeTheFocusedEbookWindow(this);
    // During a whole-ebook walk the parser and the record in hand are the walk's; during a
    // PGN import they are the import thread's.
    if (fWholeEbookCommandRunning || fImportRunning)
        return;
    // The controller is shared by the whole program and may last have been given another window's
    // position. Activation sends it this window's board, so that the analysis fits what is shown
    // here.
    if (fUsingChessEngine && gChessEngineController && gChessEngineController->Connected()) {
        gChessEngineController->SendEPDPositionToEngine(fParser->GetEPDString(), fNumberOfPliesPlayed,
                                                         fParser->WhiteOnMove(), true);
        ChessEngineRefreshTimer->start();
    }
    fChessDiagram->Draw();
    if (fBookIsOpen)
        RefreshDisplays();
}

// The window keeps the focused role while the program's other windows (the main window,
// menus, dialogs) are active; it ends when another ebook window is activated or this one
// closes, so the menu's commands still reach it from the main window.
void TEbookWindow::FormDeactivate() {}

// Closing

void TEbookWindow::FormClose()
{
    if (fClosed)
        return;
    // Set before any step runs. The steps can show modal messages, which keep handling events, and
    // a close or an activation arriving then finds the flag and returns.
    fClosed = true;
    // One store failure met by several steps (a locked ebook) is told once, beside each
    // step's own message.
    TEachErrorShownOnce once;
    // Stopped first, so that no refresh fires from inside a message shown by one of the steps
    // below.
    ChessEngineRefreshTimer->stop();
    // The steps that store something must come while fBookIsOpen is true. The freeing step below
    // clears it and releases the book.
    if (fBookIsOpen)
        Protected("There was an exception during FormClose() with UpdateTheBook()", [this] { UpdateTheBook(); });
    if (fUsingChessEngine && gChessEngineController && gChessEngineController->Connected()) {
        // An engine that fails to stop is passed over without a message, as the rest of the
        // closing does not depend on it.
        try {
            gChessEngineController->StopAnalyzing();
        } catch (...) {
        }
    }
    // The window is still visible during its close event, so PanelSizes reads the real splitters,
    // including edges the user has moved since opening.
    if (fBookIsOpen)
        Protected("There was an exception during FormClose() with UpdateBookFormSize()",
                  [this] { UpdateBookFormSize(); });
    if (TEbookWindowHost* host = MainFormEbookWindowHost())
        host->DropMeAsTheFocusedEbookWindow(this);
    if (fBookIsOpen)
        Protected("There was an exception during UpdateBookmark()", [this] { UpdateBookmark(); });
    Protected("There was an exception during mass FreeAndNil() FormClose()!", [this] {
        fListOfOtherEbooksWithCurrentPosition.reset();
        fCodexaCodes.reset();
        fCodexaDescriptions.reset();
        fCodexaPlyNumbers.reset();
        fIBPositionInformation.reset();
        // Released only after the position, the sizes and the bookmark are written. From here on
        // fBook is null, and HasThisBoard answers false until the window is deleted.
        fBook.reset();
        fBookIsOpen = false;
    });
    Protected("There was an exception during TEbookWindow.FormClose() when calling\r"
              "ORVMainForm.RemoveEbookWindowFromListByWindow()",
              [this] {
                  if (TEbookWindowHost* host = MainFormEbookWindowHost())
                      host->RemoveEbookWindowFromListByWindow(this);
              });
    // Runs after the book is gone, so nothing in StopComparisons may count on fBook.
    Protected("There was an exception during TEbookWindow.FormClose() when calling StopComparisons",
              [this] { StopComparisons(); });
}

// Other open ebooks and the engine

bool TEbookWindow::HasThisBoard(const ChessBoardType& board)
{
    // Between FormClose and the deferred deletion the object exists without a book. Testing both
    // members lets a caller that still holds the window get false in that time.
    return fBookIsOpen && fBook && fBook->BoardExists(board);
}


void TEbookWindow::DiagramDrawingTestButtonClick()
{
    ShowModalMessage("For 100 drawings TickCount was " + std::to_string(fChessDiagram->TestSpeedOfPieceDrawing()));
}

void TEbookWindow::FindGamesWithThisMoveOrder() { GameSearch().AskToSearchForGamesWithMoveOrder(this); }

void TEbookWindow::RunEbookCommand(const TEbookCommandCall& call)
{
    // A second command during a whole-ebook walk would change what the walk reads.
    if (fWholeEbookCommandRunning)
        return;
    // Commands take effect through the window's own methods. An exception from one of them is not
    // caught here and goes to the caller.
    switch (call.Command) {
    // This ends in closeEvent, which puts off the deletion, so the window still exists when the
    // call returns.
    case TEbookCommand::kCloseEbook: close(); break;
    case TEbookCommand::kFindGamesWithThisMoveOrder: FindGamesWithThisMoveOrder(); break;
    case TEbookCommand::kToggleReadOnly: ToggleReadOnly(); break;
    case TEbookCommand::kAskToResetEbookToDefaultSettings: AskToResetEbookToDefaultSettings(); break;
    case TEbookCommand::kToggleWhiteBlackAtBottom: ToggleWhiteBlackAtBottom(); break;
    case TEbookCommand::kAskToSetupPosition: AskToSetupPosition(); break;
    case TEbookCommand::kJumpToStartingPosition: JumpToStartingPosition(); break;
    case TEbookCommand::kBackToStart: BackToStart(); break;
    case TEbookCommand::kBackToLastBranch: BackToLastBranch(); break;
    case TEbookCommand::kBackOnePly: BackOnePly(); break;
    case TEbookCommand::kHandleSelectedMove: HandleSelectedMove(); break;
    case TEbookCommand::kForwardToNextBranch: ForwardToNextBranch(); break;
    // Argument is read for this command and for kMarkSelectedCandidate alone. It is cast without a
    // range check, so the caller must pass a value of the matching enumeration.
    case TEbookCommand::kChangeDiacriticTo: ChangeDiacriticTo(static_cast<DiacriticType>(call.Argument)); break;
    case TEbookCommand::kMoveCandidateUp: MoveCandidateUp(); break;
    case TEbookCommand::kMoveCandidateDown: MoveCandidateDown(); break;
    case TEbookCommand::kDeleteHighlightedCandidate: DeleteHighlightedCandidate(); break;
    case TEbookCommand::kMarkSelectedCandidate:
        MarkSelectedCandidate(static_cast<TCandidateColorMark>(call.Argument));
        break;
    case TEbookCommand::kAskToEditAssessment: AskToEditAssessment(); break;
    case TEbookCommand::kCopyFENToClipboard: CopyFENToClipboard(); break;
    case TEbookCommand::kCopyEngineAnalysis: CopyEngineAnalysis(); break;
    case TEbookCommand::kAddCurrentPositionToTheEPDFile: AddCurrentPositionToTheEPDFile(); break;
    case TEbookCommand::kEmptyTheEPDFile: EmptyTheEPDFile(); break;
    case TEbookCommand::kChangeTheEPDFile: ChangeTheEPDFile(); break;
    case TEbookCommand::kAskToBatchEPDExport: AskToBatchEPDExport(); break;
    case TEbookCommand::kAskToImportEPD: AskToImportEPD(); break;
    case TEbookCommand::kAskToAnalyzeEPD: AskToAnalyzeEPD(); break;
    case TEbookCommand::kGrabEngineAnalysis: GrabEngineAnalysis(); break;
    case TEbookCommand::kStartChessEngineConversation: StartChessEngineConversation(); break;
    case TEbookCommand::kStopChessEngineConversation: StopChessEngineConversation(); break;
    case TEbookCommand::kImportFENFromClipboard: ImportFENFromClipboard(); break;
    case TEbookCommand::kExportLineAsPGN: ExportLineAsPGN(); break;
    case TEbookCommand::kAskToImportPGN: AskToImportPGN(); break;
    case TEbookCommand::kImportPGNFromClipboard: ImportPGNFromClipboard(); break;
    case TEbookCommand::kExportBookAsOnePGNGame: ExportBookAsOnePGNGame(); break;
    case TEbookCommand::kAskToDeleteAssessment: AskToDeleteAssessment(); break;
    case TEbookCommand::kAddMovesThatTranspose: AddMovesThatTranspose(); break;
    case TEbookCommand::kAddMovesThatReachAncestraPositions: AddMovesThatReachAncestraPositions(); break;
    case TEbookCommand::kJumpToNextBoardName: JumpToNextBoardName(); break;
    case TEbookCommand::kJumpToPreviousBoardName: JumpToPreviousBoardName(); break;
    case TEbookCommand::kAskToJumpToPosition: AskToJumpToPosition(); break;
    case TEbookCommand::kAskToEditPositionName: AskToEditPositionName(); break;
    case TEbookCommand::kAskToTrain: AskToTrain(); break;
    case TEbookCommand::kTrainNow: TrainNow(); break;
    case TEbookCommand::kStopTraining: StopTraining(); break;
    case TEbookCommand::kAskToResetTraining: AskToResetTraining(); break;
    case TEbookCommand::kAskToBatchBacksolve: AskToBatchBacksolve(); break;
    case TEbookCommand::kAskToClearColorCodes: AskToClearColorCodes(); break;
    case TEbookCommand::kAskToClearNumericAssessments: AskToClearNumericAssessments(); break;
    case TEbookCommand::kAskToClearRateSymbols: AskToClearRateSymbols(); break;
    case TEbookCommand::kAskToFindLeafNodes: AskToFindLeafNodes(); break;
    case TEbookCommand::kAskToSelectPositionsForSpeedLearning: AskToSelectPositionsForSpeedLearning(); break;
    case TEbookCommand::kStartSpeedLearning: StartSpeedLearning(); break;
    case TEbookCommand::kAskToAddBook: AskToAddBook(); break;
    case TEbookCommand::kAskToImportBook: AskToImportBook(); break;
    case TEbookCommand::kAskToDeleteEbook: AskToDeleteEbook(); break;
    case TEbookCommand::kAskToRenameEbook: AskToRenameEbook(); break;
    case TEbookCommand::kAskToCopyEbook: AskToCopyEbook(); break;
    case TEbookCommand::kShowAboutEbookWindow: ShowAboutEbookWindow(); break;
    default: break;   // operations of the window that are not built yet
    }
}
