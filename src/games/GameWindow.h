#pragma once
// The game window ("Game"): one game at a time, loaded from a PGN game file of the game list
// or imported by an ebook window, merged into the temporary ebook "$GAME$" of the temporary
// folder. The window then works like a small ebook window on that ebook: the line played
// from the game's start, the candidates of the current position, its comments and static
// rate, an engine pane, animation and saving the game to a PGN file. One window for the
// whole run (GameWindow()).

#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ChessEngineClient.h"
#include "GTypes.h"
#include "Parser.h"
#include "PositionInformation.h"

class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTableWidget;
class QTimer;
class TBook45;
class TChessDiagram2D;
class TAnimateGameDialog;

// What the game window asks of the main window: the engine, the game search and the two
// game-collection windows. The games library sits below the shell, so it reaches the main
// window through this interface.
class TGameWindowHost {
public:
    virtual ~TGameWindowHost() = default;
    // Starts (or restarts) the engine the preferences name; reports its own failures.
    virtual void StartChessEngine() = 0;
    virtual void AskToSearchForGames() = 0;
    virtual void ShowGameListWindow() = 0;
    virtual void ShowGameFilesWindow() = 0;
};

// The header lines the window shows for a game (items "?" or empty are left out).
std::vector<std::string> GameHeaderLines(const TPGNHeader& header, std::int32_t numberOfMoves);

class TGameWindow : public QMainWindow, public TChessEngineClient {
    Q_OBJECT
public:
    explicit TGameWindow(QWidget* parent = nullptr);
    ~TGameWindow() override;

    void SetHost(TGameWindowHost* host) { fHost = host; }
    TGameWindowHost* Host() const { return fHost; }

    // Operations other windows call.
    // Loads the game selected in the game list; false when nothing could be loaded: no game
    // selected (after the list's message; the window then keeps what it shows), no
    // temporary ebook made, or a game of a Tallisk game file (the window is cleared).
    bool LoadGame();
    // Merges the first game of the file into the temporary ebook and refreshes the panes;
    // the line played stays.
    void ImportPGNGame(const std::string& fileName);
    bool LoadNextGame();
    bool GameHasThisMove(std::int32_t ply, const ChessMoveType& move) const;
    void PreferencesChanged();
    void StartChessEngineConversation();
    void StopChessEngineConversation() override;
    void AskToAnimateGame();
    void ShowGameWindow();

    // The commands menu.
    void NewGame();
    void SaveGame();
    void MakeThisTheLastPositionInTheGame();
    void CopyFENToClipboard();

    // The current position.
    void ReadPosition();
    void StorePosition();
    void RefreshDisplay();
    void DelayedRefresh();
    void RebuildMoveGrid();
    void ShowHeader();
    void ShowBoard();
    bool GameContinuesHere() const;
    // 1-based number of the selected candidate, 0 for none.
    int SelectedCandidate() const;

    // Moves and navigation.
    void MakeMove(const std::string& notation, const ChessMoveType& move, bool animate);
    void PlaySelectedCandidate(bool animate);
    void PlaySelectedCandidateAndRefresh();
    void BackToStart();
    void BackOnePly();
    void BackToLastBranch();
    void ForwardToNextBranch();
    void ForwardToEndOfGame();
    void HandleBoardMove();
    void AddCandidate(const ChessMoveType& move, const Str255& notation);
    void SetStaticRateFromBox(int index);

    // Engine pane.
    void SendPositionToEngine();
    void ClearEnginePane();
    void RefreshEnginePane();

    // Animation.
    void GamePlaybackTimerTimer();
    void StopAnimation();
    bool Animating() const;

    // Fields, as the other operations share them.
    bool fUsingChessEngine = false;
    TChessDiagram2D* fChessDiagram = nullptr;
    std::unique_ptr<TBook45> fBook;
    std::unique_ptr<TChessParser> fParser;
    std::int32_t fNumberOfPliesPlayed = 0;
    TPositionInformation fPositionInformation;
    bool fPastMovesNeedRefreshed = false;
    bool fBookNeedsUpdated = false;
    UnMoveArrayType fPastUnMoves;
    PastBoardsType fPastBoards;
    MoveArrayType fPastMoves;
    NotationArrayType fPastNotations;
    ChessBoardType fStartingChessBoard{};
    GameRecordType fGame;
    TPGNHeader fPGNHeader;
    bool fGamePlaybackTimerFired = false;
    bool fFlagUserJustClickedACandidateEditButton = false;

    // Controls, named as their objectName.
    QSplitter* SplitterLeftRight = nullptr;
    QSplitter* PanelLeft = nullptr;
    QWidget* PanelDiagram = nullptr;
    QPushButton* VCRStartButton = nullptr;
    QPushButton* VCRLastBranchButton = nullptr;
    QPushButton* VCRBackButton = nullptr;
    QPushButton* VCRPlayButton = nullptr;
    QPushButton* VCRNextBranchButton = nullptr;
    QPushButton* VCRForwardToEndButton = nullptr;
    QSplitter* PanelEngine = nullptr;
    QPlainTextEdit* EnginepvMemo1 = nullptr;
    QPlainTextEdit* EnginepvMemo2 = nullptr;
    QWidget* EngineRightPanel = nullptr;
    QLabel* EngineNicknameLabel = nullptr;
    QLabel* EngineCopyrightLabel = nullptr;
    QLabel* EngineNumericAssessmentLabel = nullptr;
    QLabel* EngineInformantRateLabel = nullptr;
    QLabel* DepthSignLabel = nullptr;
    QLabel* EngineDepthLabel = nullptr;
    QLabel* EngineNodeCountLabel = nullptr;
    QPushButton* StartEngineButton = nullptr;
    QPushButton* StopEngineButton = nullptr;
    QPushButton* EnginePlayEnginesBestMoveButton = nullptr;
    QPushButton* EnginePlayEnginesBestLineButton = nullptr;
    QSplitter* PanelRight = nullptr;
    QWidget* CommandsPanel = nullptr;
    QLabel* OnMovePane = nullptr;
    QComboBox* InformantRateBox = nullptr;
    QPushButton* CommandsButton = nullptr;
    QPushButton* StopAnimationButton = nullptr;
    QPlainTextEdit* HeaderMemo = nullptr;
    QWidget* PastMovesPanel = nullptr;
    QTableWidget* PastMovesGrid = nullptr;
    QWidget* CandidatePanel = nullptr;
    QListWidget* CandidatePane = nullptr;
    QPlainTextEdit* CommentEditor = nullptr;
    QPlainTextEdit* HiddenComments = nullptr;
    QPlainTextEdit* FENStagingInvisibleEdit = nullptr;
    QProgressBar* AniIndicator = nullptr;
    QMenu* CommandsPopupMenu = nullptr;
    QMenu* CandidateItemPopupMenu = nullptr;
    QTimer* DelayedRefreshTimer = nullptr;
    QTimer* GamePlaybackTimer = nullptr;
    QTimer* ChessEngineRefreshTimer = nullptr;

    // Replaceable for tests: where a menu pops up (the mouse position by default).
    std::function<void(QMenu*)> fPopupMenu;
    TAnimateGameDialog& AnimateGameDialog();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void FormCreate();
    void ConnectControls();
    void ApplyWindowPreferences(bool atCreation);
    void LayOutBoardAndButtons();
    // Creates "$GAME$" anew; false (with its message) when it could not be made.
    bool CreateTemporaryBook();
    // The temporary ebook, or, when it could not be made, its message and false.
    bool HaveTemporaryBook();
    void CopyGameToTemporaryFile(std::int64_t offset, const std::string& gameFileName,
                                 const std::string& temporaryFile);
    void GetInformationForCandidates();
    void GetInformationForCandidate(int i);
    void RemoveCandidate(int i);
    void FillCandidatePane();
    void ShowCandidateMenu(QWidget* sender);
    void PopUp(QMenu* menu);
    void RecordPly(const ChessMoveType& move, const std::string& notation, const ChessBoardType& before);
    void ShowBusy(bool on);
    void SetCommentLines(const std::vector<std::string>& lines);

    TGameWindowHost* fHost = nullptr;
    bool fUpdatingComments = false;
    // The candidates already reported without backsolve information, for the board read.
    ChessBoardType fReportedBoard{};
    std::vector<ChessMoveType> fReportedMoves;
    TAnimateGameDialog* fAnimateGameDialog = nullptr;
};

// The program's one game window, made on first use; ExistingGameWindow is null until then.
TGameWindow& GameWindow();
TGameWindow* ExistingGameWindow();
