#pragma once
// The main window: a small launcher with the list of open ebooks and three buttons. Its
// creation brings the program up (settings folder, preferences, piece-set library,
// engine controller and polling thread, data folders, reference books); its first
// activation runs the start-up tasks once; closing it shuts the program down.

#include <QMainWindow>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QCloseEvent;
class QLabel;
class QListWidget;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QTimer;
class T2DPieceLibraryPNG;
class TApplicationMenu;
class TColorPickerDialog;
class TProgramPreferencesDialog;
class TEbookWindowRegistry;
class TChessEngineDataThread;
class TGameIndex01;
class TGameWindow;
class TGameWindowHost;
class TInstallSampleEbooksDialog;
class TProgramUpdateCheck;
class TUpdateAvailableDialog;
class TWelcomeDialog;
struct TProgramUpdateResult;

// Where the files that ship with the program are read from (reference game trees,
// sample data): the environment setting ORVANTA_RESOURCES_FOLDER when given, else the
// folder "Resources" beside the program file. Ends with "/".
std::string ProgramResourcesFolder();

// What one of the main window's ebook file pickers starts with; the picker itself is
// shown per use. Filters are "caption|patterns" pairs separated by "|".
struct TEbookFileDialog {
    std::string DefaultExt;
    std::string FileName;
    std::string Filter;
    std::string InitialDir;
    bool AllowMultiSelect = false;
    bool Resizable = false;
};

class TORVMainForm;
// Libraries above the shell (the outside game sources) attach their windows and commands
// to every main window made after they register; each runs once the window is created.
using TMainWindowExtension = std::function<void(TORVMainForm&)>;
void AddMainWindowExtension(TMainWindowExtension extension);

class TORVMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TORVMainForm(QWidget* parent = nullptr);
    ~TORVMainForm() override;

    TEbookFileDialog NewEbookDialog{"4MD", "New Ebook", "Orvanta Ebooks|*.4MD", ""};
    TEbookFileDialog OpenEbookDialog{"", "", "Orvanta Ebooks|*.4MD;*.2MD|Old Ebooks|*.2MD", "", true, true};
    QLabel* Label1 = nullptr;
    QListWidget* EbookListBox = nullptr;
    QPushButton* CreateNewEbookButton = nullptr;
    QPushButton* OpenEbookButton = nullptr;
    QPushButton* OpenGroupOfEbooksButton = nullptr;
    QMenuBar* MenuBar = nullptr;
    QTimer* StartupTaskTimer = nullptr;
    QProgressBar* AniIndicator = nullptr;
    QLabel* EngineTimerCountsLabel = nullptr;
    QLabel* StartupPhaseLabel = nullptr;
    // Start-up task 8, the ICC log check, set by the outside game sources.
    std::function<void()> fCheckICCLogFilesDuringStartup;
    // The program's arguments (the program's name first); ebooks named there open at start.
    QStringList CommandLineArguments;

    void FormActivate();
    void StartupTaskTimerTimer();
    void RunStartupTasks();
    // Reopens up to nine ebooks of "ORVebooks2.INI" with their read-only state.
    void ReopenEbooksOfLastSession();
    // Opens the ebooks named by arguments 1 to 9, or brings them forward when open.
    void OpenCommandLineEbooks();
    // Fills the game files window from "ORVgames.INI" with each file's tick.
    void LoadGameFileList();
    // Writes the game files window's rows to "ORVgames.INI".
    void SaveGameFileList();
    // True when the PGN file's index exists and opens (a failure is shown).
    bool PGNIndexFileIsOkay(const std::string& pgnFileName);
    // Makes the PGN file's index with the index maker.
    void MakePGNIndex(const std::string& pgnFileName);
    // A row of the game files window was removed: game file numbers after it moved.
    void GameFilesListChanged(int removedRow);
    // The game window (made at start-up): shown, and loading the game the game list selects.
    void ShowGameWindow();
    void LoadGame();
    TGameWindow* GameWindowIfMade() const;
    // The game search: the criteria dialog, then the run over the ticked game files.
    void AskToSearchForGames();
    void SearchForGames(bool continueSearch, bool showResults);
    // Closing the window: stops the polling thread, saves the session and stops the
    // engine. Runs once; a second close does nothing.
    void FormClose();
    void SaveSessionAndCloseEbooks();
    void StopChessEngine();
    // The preferences dialog; on OK the new preferences reach every open window and the
    // engine, and the preferences file is written.
    void EditPreferences();
    void ApplyPreferencesToOpenWindows();
    // Made on first use and kept for the rest of the run.
    TProgramPreferencesDialog* ProgramPreferencesDialog();
    TColorPickerDialog* ColorPickerDialog();

    // The update check of start-up: runs on a worker thread; the notice is shown when the
    // answer says an update is available. Closing the window stops it.
    void CheckForProgramUpdate();
    void ShowAboutBox();
    // The sample offer: the installer with the ebook folder as target; "later" message
    // when it was cancelled.
    void AskToInstallSampleEbooks();
    void ShowDebugInformation();

    TInstallSampleEbooksDialog* InstallSampleEbooksDialog() const { return fInstallSampleEbooksDialog; }
    TWelcomeDialog* WelcomeDialog() const { return fWelcomeDialog; }
    TUpdateAvailableDialog* UpdateAvailableDialog() const { return fUpdateAvailableDialog; }
    TProgramUpdateCheck* ProgramUpdateCheck() const { return fProgramUpdateCheck; }
    // Called with every update-check result on the GUI thread (tests watch it).
    std::function<void(const TProgramUpdateResult&)> fOnProgramUpdateResult;

    // True when the piece-set library could not be built: the program ends.
    bool ProgramAborted() const { return fProgramAborted; }
    bool StartupTasksNeedDone() const { return fStartupTasksNeedDone; }
    bool ShutDownDone() const { return fShutDownDone; }
    T2DPieceLibraryPNG* PieceLibrary() const { return fPieceLibrary.get(); }
    TGameIndex01* PGNFileGameIndex() const { return fPGNFileGameIndex.get(); }
    TChessEngineDataThread* ChessEngineDataThread() const { return fChessEngineDataThread.get(); }
    TEbookWindowRegistry* EbookWindowRegistry() const { return fEbookWindowRegistry; }
    TApplicationMenu* ApplicationMenu() const { return fApplicationMenu; }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void FormCreate();
    void FormDestroy();
    void CreateDataFolders();
    void StopEnginePollingThread();
    // The small windows of the shell (MainWindowSmallWindows.cpp).
    void BuildSmallWindows();
    void ShowWelcomeDialog();
    void StopProgramUpdateCheck();

    std::unique_ptr<TGameIndex01> fPGNFileGameIndex;
    std::unique_ptr<TGameWindowHost> fGameWindowHost;
    std::int32_t fLastGameFileNumber = 0;
    std::unique_ptr<TChessEngineDataThread> fChessEngineDataThread;
    std::int32_t fEngineTimerCounts = 0;
    bool fStartupTasksNeedDone = false;
    std::unique_ptr<T2DPieceLibraryPNG> fPieceLibrary;
    bool fProgramAborted = false;
    bool fShutDownDone = false;
    TEbookWindowRegistry* fEbookWindowRegistry = nullptr;
    TApplicationMenu* fApplicationMenu = nullptr;
    TColorPickerDialog* fColorPickerDialog = nullptr;
    TProgramPreferencesDialog* fProgramPreferencesDialog = nullptr;
    TInstallSampleEbooksDialog* fInstallSampleEbooksDialog = nullptr;
    TWelcomeDialog* fWelcomeDialog = nullptr;
    TUpdateAvailableDialog* fUpdateAvailableDialog = nullptr;
    TProgramUpdateCheck* fProgramUpdateCheck = nullptr;
};

// Makes home + "/Veltrane/Orvanta 2016/" and sets gProgramSettingsFolder to it (with a
// trailing "/"); gProgramSettingsFolder stays empty and an internal check fails when a
// folder cannot be made.
void CreateProgramSettingsFolder();
// Copies the reference files that ship with the program ("*.4MD", then "*.TKT") into
// the game-tree folder when that folder has no file of the name.
void InstallGameTreeFiles();
// Opens gTalliskTreeBook and gCodexaBook from the files the preferences name.
void OpenReferenceBooks();
