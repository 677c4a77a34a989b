#pragma once
// The repertoire editor of one open ebook. The main window's registry makes one per open
// ebook, asks it to open or create its file (OpenDatabase), applies the program
// preferences and shows it. The window keeps the current position in memory
// (fPositionInformation and the comment editor) and writes it back with UpdateTheBook
// before it leaves or replaces that position; its per-ebook window preferences, the
// bookmarked line and the read-only state live in the ebook itself. It has no menu of
// its own: the application menu sends it its commands while it is focused.

#include <QMainWindow>

#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ChessEngineClient.h"
#include "MoveOrderDlg.h"
#include "DiagramTypes.h"
#include "EbookCommands.h"
#include "GTypes.h"
#include "Parser.h"
#include "PositionInformation.h"
#include "TrainingRules.h"

class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPixmap;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QSplitter;
class QTableWidget;
class QTimer;
class QToolButton;
class TBook45;
class TChessDiagram2D;
class TEditAssessmentDialog;
class TSetupPositionDialog;
class TBatchBacksolver;
class TBookTreeWalker;
class TEPDBatchExporter;
class TGroupedWrites;
class TWalkProgressDialog;

class TEbookWindow : public QMainWindow, public TChessEngineClient, public TMoveOrderLineSource {
    Q_OBJECT
public:
    explicit TEbookWindow(QWidget* parent = nullptr);
    ~TEbookWindow() override;

    // Opens (or, with createNew, first creates) the ebook; True when it is open and
    // shown. On False the caller frees the window without showing it.
    bool OpenDatabase(const std::string& fileName, bool createNew);
    const std::string& GetFileName() const { return fFileName; }
    void UpdateTheBook();
    void ProgramPreferencesChanged();
    void EbookPreferencesChanged();
    void ResetEbookPreferences();
    void AskToResetEbookToDefaultSettings();
    bool BookOpenedReadOnly() const;
    void SetReadOnly(bool value);
    void ToggleReadOnly();
    bool WhiteIsAtBottom() const;
    void ToggleWhiteBlackAtBottom();
    void SetWindowCaption();
    void ReadBookmark();
    void UpdateBookmark();
    void UpdateBookFormSize();
    void FormActivate();
    void FormDeactivate();
    // The close sequence; each step has its own protection and message.
    void FormClose();

    // The current position read from the ebook and shown.
    void GetPositionInformation();
    // The other open ebooks that hold the current position, when that preference is on.
    void FindOtherEbooksWithCurrentPosition();
    void RefreshDisplays();
    void ShowPositionWithScript();
    // The slower displays, run by DelayedRefreshTimer 400 ms after the first refresh of a burst.
    void DelayedRefresh();

    // The move path: the moves played from fPastBoards[0], navigation and jumps.
    void DiagramMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, float x, float y);
    void HandleDraggedMove();
    // Plays a legal move on the parser (and the diagram when animated) and appends it to
    // the path; False when the path is full.
    bool MakeMove(const std::string& notation, const ChessMoveType& move, bool animate);
    // The move of that ply written with the parser's letters and marks, its glyph added.
    Str255 PastNotation(int ply);
    // Every move of the path written again (after new piece letters) and the grid refreshed.
    void WritePastNotationsAgain();
    void RecordPlayedMove(const ChessMoveType& move, const std::string& notation, const ChessBoardType& boardAfter,
                          SquareType square1, SquareType square2);
    void PlayHighlightedCandidate();
    void HandleSelectedMove();
    void ForwardToNextBranch();
    void BackOnePly();
    void BackToLastBranch();
    void BackToStart();
    void JumpToBoard(const ChessBoardType& board);
    void JumpToStartingPosition();
    void AskToSetupPosition();
    void PlayTypedMove();
    bool BoardIsOnMovePath(const ChessBoardType& board) const;
    // The path's moves when it starts at the standard initial position, else count 0.
    void GetMoves(MoveArrayType& moves, int& count) const override;
    // The game search for the games that follow this window's line.
    void FindGamesWithThisMoveOrder();
    void CandidatePaneClick();
    void PlayAMoveTimerTimer();
    void PastMovesGridCellClick(int row, int column);
    // The set-up dialog, made on first use and kept.
    TSetupPositionDialog* SetupPositionDialog();

    // The candidate list: 1-based number of the highlighted candidate, 0 for none.
    int HighlightedCandidate() const;
    void GetInformationForCandidatesAndSort();
    void FillCandidatePane();
    void AddCandidate(const ChessMoveType& move, const Str255& notation);
    void AddComparisonCandidates();
    void RealTimeBacksolveCurrentPosition();
    void ShowStaticInformantRate();
    void ShowBacksolvedInformantRate();
    void ShowNumericAssessment();
    void ShowCertainty();
    // Fills candidate k from its child position; False when k was removed as not legal
    // here. An empty move text raises EDatabaseProblem "Illegal move found.".
    bool GetInformationForCandidate(int k);
    // True when the line played and then the move follow the game window's game.
    bool CandidateIsInLoadedGame(const ChessMoveType& move) const;
    void DeleteCandidate(int k);
    void DeleteHighlightedCandidate();
    void MoveCandidateUp();
    void MoveCandidateDown();
    void ChangeDiacriticTo(DiacriticType glyph);
    void MarkSelectedCandidate(TCandidateColorMark mark);
    void SetStaticInformantRate(InformantRateType rate);
    void AskToEditAssessment();
    void AskToDeleteAssessment();
    void AddMovesThatTranspose();
    void AddMovesThatReachAncestraPositions();
    // An edit button of a candidate item: pops up CandidateItemPopupMenu.
    void ShowCandidateMenu(QWidget* sender);
    // The numeric-assessment dialog, made on first use and kept.
    TEditAssessmentDialog* EditAssessmentDialog();

    // PGN and FEN commands.
    void CopyFENToClipboard();
    void ImportFENFromClipboard();
    void ExportLineAsPGN();
    void ExportBookAsOnePGNGame();
    // The played line as one PGN game with the header of the export preferences.
    std::string LineAsPGNGame();
    // Imports a PGN file into the ebook on the importer's thread; a second import while one
    // runs is refused. True when the import ran to its end (not refused, stopped or failed).
    bool ImportPGNThreaded(const std::string& fileName, TNoveltyColorMarks marks, bool setBookmark,
                           TWatchPGNGamesToImport gamesToImport, const std::string& playerName, bool showSummary);
    void AskToImportPGN();
    void ImportPGNFromClipboard();
    // True when the import ran (not refused for a read-only ebook or cancelled in its options).
    bool ImportPGNGameFrom(const std::string& fileName);
    void LoadImportedGameInGameWindow(const std::string& fileName);
    // The summary of the last import: file, lines read, games imported, time, message.
    std::array<std::string, 5> fLastImportSummary;
    std::int64_t fLastImportLinesRead = 0;
    std::int64_t fLastImportGamesImported = 0;
    std::int64_t fLastImportGamesCutOrSkipped = 0;
    std::int64_t fLastImportLineOfFirstGameCutOrSkipped = 0;
    bool fImportRunning = false;

    // The frame of the whole-ebook commands (backsolve, clears, leaf finder, merges,
    // speed-learning selection, EPD batch export): the parser's board saved, the window's
    // timers paused and its other ebook commands ignored while body runs, then on every
    // exit (exceptions too) the board given back, the current position read again and the
    // displays refreshed.
    void RunWholeEbookCommand(const std::function<void()>& body);
    bool WholeEbookCommandRunning() const { return fWholeEbookCommandRunning; }
    // Shows the progress dialog modelessly with the window deactivated and runs walk, its
    // ebook writes grouped in transactions (fWalkWrites); on every exit (exceptions too)
    // the writes are committed, closing runs (labels brought up to date, results shown),
    // then the pause before hiding, the window is activated and the dialog hidden.
    void RunWithProgressDialog(TWalkProgressDialog& dialog, int pauseMilliseconds, const std::function<void()>& walk,
                               const std::function<void()>& closing = {});
    // The start of one walk in its progress dialog: the ebook's number of positions (none
    // is an internal check failure named by emptyMessage) as the total, the depth,
    // processed and speed labels blank. Gives the total.
    std::int64_t StartWalkProgress(TWalkProgressDialog& dialog, const char* emptyMessage);
    // Depth, processed, speed (steps a second), time left and progress bar of a walk.
    void ShowWalkProgress(TWalkProgressDialog& dialog, std::int64_t total, std::int64_t speed);
    // The depth, processed and progress displays once more at a walk's end.
    void ShowWalkEnd(TWalkProgressDialog& dialog, std::int64_t total);

    // Whole-ebook commands.
    void AskToBatchBacksolve();
    void BatchBackSolve(const ChessBoardType& start);
    void BatchBackSolveDoANode();
    void BatchBacksolveSolveAPosition();
    void BackSolveGetInformationForCandidate(int i);
    void WriteBackSolveDump(int levels);
    void AskToClearColorCodes();
    void AskToClearNumericAssessments();
    void AskToClearRateSymbols();
    void ClearColorCodes(bool clearGreen, bool clearYellow, bool clearRed, bool markGreen, bool markYellow,
                         bool markRed);
    void ClearNumericAssessments();
    void ClearRateSymbols();
    void AskToFindLeafNodes();
    void FindLeafNodes();
    void AskToSelectPositionsForSpeedLearning();
    void BatchSelectPositions(const ChessBoardType& start);
    void BatchSelectPositionsDoANode();
    void StartSpeedLearning();
    void AskToAddBook();
    void AddBook(const std::string& fileName);
    void AddBookPosition(const ChessBoardType& board);
    void AskToImportBook();
    void ImportBook(const std::string& fileName);
    bool ImportBookDoANode();
    void ImportBookMergePosition();
    void ImportBookNamedPositions(const std::string& fileName);
    std::int32_t fIBDepth = -1;
    std::int64_t fIBVisitedPositions = 0;
    std::int64_t fImportBookNumberOfErrors = 0;

    // The explicit stack of the tree walks and their counters.
    BatchBackSolveNodeArrayType fBBNodeArray;
    std::int32_t fBBDepth = -1;
    std::int64_t fBBSolvedPositions = 0;
    std::int64_t fBBLeafPositionsWithBlankRates = 0;
    std::int64_t fBBLeafPositionsWithBlankNumericAssessments = 0;
    // What the hidden comment memo holds: the comments of the record a walk read last.
    std::vector<std::string> fHiddenCommentLines;

    bool HasThisBoard(const ChessBoardType& board);

    // The comparison ebook: another ebook (the online opponent's games) whose moves mark
    // this window's candidates and, with ZarthAddNewMovesToRepertoire on, join them. It is
    // opened without upgrades and never written.
    void CompareWithThisEbook(const std::string& fileName);
    void StopComparisons();
    // Sets the candidate's two comparison flags from the comparison ebook's candidates of
    // the board (the position the candidate is played from).
    void GetComparisonMarksForCandidate(const ChessBoardType& board, TCandidateRecord& candidate);
    // The other open ebooks holding the current position, as InterbookTranspositionPopupMenu
    // lists them; choosing one brings its window forward.
    void InterBookTranspositionSpeedButtonClick();
    void InterbookTranspositionPopupMenuClick(int index);
    bool IsTraining() const { return fTraining; }

    // Training sessions: the commands, the session's life cycle and its rules applied to the
    // move path (the rules themselves are in TrainingRules).
    void AskToTrain();
    void TrainNow();
    void StopTraining();
    void AskToResetTraining();
    void StartTrainingRound(bool newSession);
    void EndOfTrainingLine();
    void ShowTrainingResults();
    void CompleteTrainingForThisPosition();
    void ShowTrainingControls();
    void HideTrainingControls();
    void TrainingTimerTimer();
    void TrainingMakeAMove();
    void RewindAfterTrainingLine();
    void CreditTrainingLeaf();
    void CreditTrainingPosition();
    bool TrainingModeIsCoverage() const;
    bool TrainingPositionIsComplete(const ChessBoardType& board);
    int NumberOfTrainingChoices();
    bool ComputersTurnInTraining() const;
    bool UsersTurnInTraining() const;
    std::int32_t TrainingFirstTimeCredit() const;
    void RecordTrainingMoveTime();
    std::int32_t TrainingSpeed();
    std::int32_t TrainingScore();
    bool IsTopCandidate(const ChessMoveType& move) const;
    bool TrainingHumanMustPlayTopCandidate() const;
    bool TrainingShowNotInTheBookMessage() const;
    bool TrainingShowNoMoreCandidatesMessage() const;
    bool TrainingShowTrainingCompleteMessage() const;
    bool TrainingHideInformation() const;
    // The user's dragged move while training: False when it was refused (not played).
    bool TrainingUserMoveIsAccepted(const ChessMoveType& move);
    // After the user's accepted move has been played.
    void TrainingUserMovePlayed(bool wrongMoveMadeBefore);
    // A typed move while training: False when refused.
    bool TrainingTypedMoveIsAccepted(const ChessMoveType& move, bool isCandidate);

    // Named positions.
    void JumpToNextBoardName();
    void JumpToPreviousBoardName();
    void AskToJumpToPosition();
    void AskToEditPositionName();

    // The ebook file as a whole.
    void AskToDeleteEbook();
    void AskToRenameEbook();
    void AskToCopyEbook();
    void ShowAboutEbookWindow();

    // A command of the application menu. Commands whose operations are not part of this
    // window yet do nothing.
    virtual void RunEbookCommand(const TEbookCommandCall& call);

    // EPD file commands: choose, append to and empty the EPD file, export the ebook's
    // positions into it, and import or analyse an EPD file into the ebook.
    void ChangeTheEPDFile();
    void AddCurrentPositionToTheEPDFile();
    void EmptyTheEPDFile();
    void AskToBatchEPDExport();
    void BatchEPDExport(const ChessBoardType& start);
    void BatchEPDExportDoANode();
    void AskToImportEPD();
    void AskToAnalyzeEPD();
    std::string fLastManuallyExportedEPDString;
    // The file of the running batch export.
    std::FILE* fEPDFile = nullptr;

    // Engine panel: take and give up the engine, show its analysis, play its best move or
    // line, copy and paste the analysis.
    void StartChessEngineConversation();
    void StopChessEngineConversation() override;
    void RefreshEnginePanel();
    void SendPositionToEngine();
    void ClearEnginePanel();
    // The controller's analysis is of the position this window shows.
    bool EngineAnalysisIsOfThisPosition() const;
    // This window holds the engine and its hint is for the position shown; else a beep.
    bool EngineHintIsForThisWindow() const;
    void PlayEnginesBestMove();
    void PlayEnginesBestLine();
    void CopyEngineAnalysis();
    void GrabEngineAnalysis();

    // Panel sizes in the order the ebook preferences store them: left panel width,
    // bottom panel height, past-moves panel height, comment panel height, engine right
    // panel width, engine panel height.
    std::array<float, 6> PanelSizes() const;
    void SetPanelSizes(const std::array<float, 6>& sizes);

    // Fields the other operations of the window share.
    std::string fFileName;
    std::unique_ptr<TBook45> fBook;
    std::unique_ptr<TBook45> fImportBook;
    std::unique_ptr<TBook45> fComparisonBook;
    bool fBookIsOpen = false;
    bool fBookNeedsUpdated = false;
    std::unique_ptr<TPositionInformation> fPositionInformation;
    std::unique_ptr<TPositionInformation> fIBPositionInformation;
    std::unique_ptr<TChessParser> fParser;
    TChessDiagram2D* fChessDiagram = nullptr;
    ChessBoardType fStartingChessBoard{};
    std::int32_t fNumberOfPliesPlayed = 0;
    PastBoardsType fPastBoards;
    MoveArrayType fPastMoves;
    UnMoveArrayType fPastUnMoves;
    NotationArrayType fPastNotations;
    TIndexedArray<RefreshSquarePairType, 1, kMaxPlies> fPastRefreshSquares;
    ChessMoveType fBackedUpFromMove{-1, -1, 0, kDiacriticNone};
    std::int32_t fNumberOfCandidateMoveClicks = 0;
    bool fCalled_PlayHighlightedCandidate = false;
    bool fCalled_ForwardToNextBranch = false;
    bool fUserIsMakingAMove = false;
    bool fFlagRefreshingDisplays = false;
    bool fFlagUpdatingCommentsFromDatabase = false;
    bool fPastMovesNeedRefreshed = true;
    bool fOpeningCodeNeedsRefreshed = true;
    std::unique_ptr<std::vector<std::string>> fCodexaCodes;
    std::unique_ptr<std::vector<std::string>> fCodexaDescriptions;
    std::unique_ptr<std::vector<std::int32_t>> fCodexaPlyNumbers;
    // The boards of the path from ply 0 whose Codexa entry has been looked up.
    std::vector<ChessBoardType> fCodexaLookedUpBoards;
    std::unique_ptr<std::vector<std::string>> fListOfOtherEbooksWithCurrentPosition;
    BoardNameType fLastBoardNameJumpedTo;
    bool fUsingChessEngine = false;
    bool fTraining = false;
    // Training: the board it began at, the session's figures, the guard of the timer's
    // move step, and the clock and random source (replaceable by tests).
    ChessBoardType fTrainingStartPosition{};
    TTrainingSessionFigures fTrainingSession;
    bool fTrainingMakeAMoveHasBeenCalled = false;
    std::function<std::uint64_t()> fTrainingTickCount = TrainingTickCount;
    std::mt19937 fTrainingRandomEngine{std::random_device{}()};
    // A uniform whole number 1..n.
    std::function<int(int)> fTrainingRandom;

    // Controls, named as their objectName.
    QSplitter* LeftPanel = nullptr;
    QWidget* DiagramPanel = nullptr;
    QPushButton* VCRStartButton = nullptr;
    QPushButton* VCRLastBranchButton = nullptr;
    QPushButton* VCRBackButton = nullptr;
    QPushButton* VCRPlayButton = nullptr;
    QPushButton* VCRNextBranchButton = nullptr;
    QSplitter* Enginepanel = nullptr;
    QPlainTextEdit* EnginepvMemo1 = nullptr;
    QPlainTextEdit* EnginepvMemo2 = nullptr;
    QWidget* EngineRightPanel = nullptr;
    QPushButton* StartEngineButton = nullptr;
    QPushButton* StopEngineButton = nullptr;
    QPushButton* EnginePlayEnginesBestMoveButton = nullptr;
    QPushButton* EnginePlayEnginesBestLineButton = nullptr;
    QLineEdit* EngineNickNameEdit = nullptr;
    QLabel* EngineCopyrightLabel = nullptr;
    QLabel* InformantRateLabel = nullptr;
    QLabel* EngineNumericAssessmentLabel = nullptr;
    QLabel* DepthSignLabel = nullptr;
    QLabel* EngineDepthLabel = nullptr;
    QLabel* EngineNodeCountLabel = nullptr;
    QPushButton* DebugRefreshEngineAnalysisButton = nullptr;
    QPushButton* ProcessEngineCommandsButton = nullptr;
    QLabel* OverdrivesLabel = nullptr;
    QSplitter* RightPanel = nullptr;
    QSplitter* TopPanel = nullptr;
    QWidget* ControlsPanel = nullptr;
    QLabel* OnMovePane = nullptr;
    QLabel* MultipleTakeBackLabel = nullptr;
    QComboBox* InformantRateBox = nullptr;
    QLabel* BacksolvedInformantRateLabel = nullptr;
    QLabel* NumericAssessmentPane = nullptr;
    QSlider* CertaintyTrackBar = nullptr;
    QLabel* OpeningCodePane = nullptr;
    QLabel* OpeningCodeSignLabel = nullptr;
    QLabel* ECODescriptionLabel = nullptr;
    QLabel* BoardNameLabel = nullptr;
    QLineEdit* MoveEntryPane = nullptr;
    QToolButton* InterBookTranspositionSpeedButton = nullptr;
    QMenu* InterbookTranspositionPopupMenu = nullptr;
    QLabel* EarliestCorrectlyPlayedLabel = nullptr;
    QLabel* SuccessCountLabel = nullptr;
    QLabel* DebugTrainingCountLabel = nullptr;   // never shown; every refresh hides it
    QPushButton* DiagramDrawingTestButton = nullptr;
    QPlainTextEdit* DebugMemo = nullptr;
    QWidget* PastMovesPanel = nullptr;
    QTableWidget* PastMovesGrid = nullptr;
    QSplitter* BottomPanel = nullptr;
    QWidget* CommentPanel = nullptr;
    QPlainTextEdit* CommentEditor = nullptr;
    QWidget* CandidatePanel = nullptr;
    QListWidget* CandidatePane = nullptr;
    QMenu* CandidateItemPopupMenu = nullptr;
    QWidget* TrainingPanel = nullptr;
    QLabel* TrainingSpeedLabel = nullptr;
    QProgressBar* TrainingCompleteGauge = nullptr;
    QPushButton* StopTrainingButton = nullptr;
    QPushButton* CompleteTrainingButton = nullptr;
    QLabel* CompleteLabelSign = nullptr;
    QLabel* TrainingSpeedSign = nullptr;
    QProgressBar* AniIndicator = nullptr;
    QPlainTextEdit* HiddenComments = nullptr;
    QPlainTextEdit* CommentsForImportEbook = nullptr;
    QPlainTextEdit* CommentsForExistingEbook = nullptr;
    QTimer* DelayedRefreshTimer = nullptr;
    QTimer* ChessEngineRefreshTimer = nullptr;
    QTimer* PlayAMoveTimer = nullptr;
    QTimer* TrainingTimer = nullptr;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void FormCreate();
    void ApplyOpeningNameMode();
    void ApplyPastMovesFont();
    void FitDiagramToPanel();
    void LayOutVCRButtons();
    void ShowBusy(bool on);
    std::vector<std::string> CommentLines() const;
    void SetCommentLines(const std::vector<std::string>& lines);
    void DiagramDrawingTestButtonClick();
    void ConnectMovePath();
    void ConnectEnginePanel();
    void AddPlayedMoveLeadingIn();
    void RefreshPastMovesGrid();

    TSetupPositionDialog* fSetupPositionDialog = nullptr;

    void ConnectCandidateControls();
    void ConnectComparisonControls();
    void BuildTrainingControls();
    TTrainingRules TrainingRules();
    bool TrainingMoveLimitReached() const;
    // The user's wrong move in the current position.
    void TrainingWrongMove();
    std::unique_ptr<TEbookTrainingCounters> fTrainingCounters;
    // The name of the path's start board, empty when it has none.
    std::string StartBoardName();
    void JumpToAdjacentBoardName(bool next);
    // The comparison ebook's record of the last board asked about, read once per board.
    const TPositionInformation* ComparisonPosition(const ChessBoardType& board);
    std::unique_ptr<TPositionInformation> fComparisonPosition;
    bool fComparisonPositionFound = false;
    void RemoveCandidateRecord(int k);
    void MoveHighlightedCandidate(int step);
    int AddMovesReaching(const std::function<bool(const ChessBoardType&)>& known);
    TEditAssessmentDialog* fEditAssessmentDialog = nullptr;
    QFileDialog* fPGNOpenDialog = nullptr;

    std::array<float, 6> fPanelSizes{};
    // Each splitter's share for its stored panel (panel size / splitter size), kept when the
    // window is resized or maximised and changed only when the user drags the splitter.
    std::map<QSplitter*, std::pair<int, double>> fSplitterShares;
    bool fApplyingSplitterShares = false;
    void KeepSplitterShare(QSplitter* splitter);
    bool fClosed = false;
    // The last read of the current position failed: the record in hand is not the stored one.
    bool fPositionNotRead = false;
    bool fWholeEbookCommandRunning = false;
    // The transactions of the running walk's writes.
    TGroupedWrites* fWalkWrites = nullptr;
    // The backsolve walk in progress.
    TBatchBacksolver* fBacksolver = nullptr;
    // The picker of the ebook to merge, made on first use; "" when cancelled.
    std::string ChooseEbookToMerge();
    // The other ebook of a merge, opened without upgrades (it is never written) and closed.
    void OpenImportBook(const std::string& fileName);
    void CloseImportBook();
    // True (with its message) when fileName is this window's own ebook.
    bool RefuseMerge(const std::string& fileName);
    // Reads a position of the other ebook into fIBPositionInformation and applies the colour
    // filter; gives the candidates left.
    int ReadImportPosition(const ChessBoardType& board, std::vector<std::string>* comments);
    QFileDialog* fOpenImportEbookDialog = nullptr;
    std::vector<std::string> fImportComments;
    // The other ebook's filtered record (and comments) of each entry of the Import walk's
    // stack, read once when the entry is pushed: the other ebook does not change during the
    // walk, so each return to an entry and its merge use this copy instead of reading again.
    struct TImportRecord {
        TPositionInformation Record;
        std::vector<std::string> Comments;
    };
    std::vector<TImportRecord> fImportRecords;
    void RememberImportRecord(int depth, const std::vector<std::string>& comments);
    int RecallImportRecord(int depth, std::vector<std::string>* comments = nullptr);
    // The selection walk in progress.
    TBookTreeWalker* fSelectionWalker = nullptr;
    TEPDBatchExporter* fEPDExporter = nullptr;
    // Commits the walk's open writes, then shows the message.
    void WalkMessage(const std::string& text);
    void ShowBacksolveResults(const char* phase);
    // Runs walk from the position of every name in name order while the dialog's Stop has
    // not been pressed, the name shown in its NamedBoardLabel.
    void WalkNamedPositions(TWalkProgressDialog& dialog, const std::function<void(const ChessBoardType&)>& walk);
    // The walk of the three clears: every position in key order, edited and stored as
    // edit says, with the progress refreshed every interval positions.
    void ClearWalk(TWalkProgressDialog& dialog, int interval,
                   const std::function<bool(TPositionInformation&)>& edit);
};


// The training gauge's percentage: successes out of the target, a target below 1 read as 1.
int TrainingCompletePercent(std::int32_t successes, std::int32_t target);
// The static rate of an entry of InformantRateBox: 0 no rate, 1..9 White wins..Black wins.
InformantRateType RateOfInformantRateBoxEntry(int index);
