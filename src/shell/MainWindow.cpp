/*
 * Builds the main window with its list of open ebooks, and carries the program through start-up,
 * the session and shut-down. The constructor makes the controls, then the preferences, piece
 * library, engine controller, reference books and game window; the first activation starts a timer
 * that runs the tasks which may show dialogs or open ebooks. Closing the window stops the polling
 * thread, saves the session, closes the ebooks and stops the engine, and the destructor frees what
 * is left. The steps share global objects, so their order matters, and most run in a guard that
 * reports a failure and goes on.
 */
#include "MainWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "2DPieceLibraryPNG.h"
#include "ApplicationMenu.h"
#include "Book45.h"
#include "ChessEngineController.h"
#include "ChessEngineControllerUCIForMacintosh.h"
#include "ChessDiagram2D.h"
#include "ChessEngineDataThread.h"
#include "ColorPickerDialog.h"
#include "EbookWindow.h"
#include "EbookWindowRegistry.h"
#include "GameFilesForm.h"
#include "GameIndex01.h"
#include "GameListForm.h"
#include "GameSearch.h"
#include "GameWindow.h"
#include "Globals.h"
#include "PreferencesFile.h"
#include "ProgramPreferencesDialog.h"
#include "SessionLists.h"
#include "TreeBook01.h"
#include "UserFolders.h"
#include "Utils.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMainWindowWidth = 640;
constexpr int kMainWindowHeight = 322;
constexpr int kStartupTaskDelayMs = 250;

std::string HomeFolder()
{
    // getenv gives a null pointer when HOME is not set, and a std::string must not be built from
    // null.
    const char* home = std::getenv("HOME");
    return home ? home : "";
}

bool FolderExists(const std::string& folder)
{
    // With an error code the test does not throw on a file system error; a path that is missing or
    // cannot be examined counts as no folder.
    std::error_code ec;
    return fs::is_directory(folder, ec);
}

// Makes the folder when it is missing; an internal check with `problem` + folder when it
// is still missing afterwards.
void ForceFolder(const std::string& folder, const std::string& problem)
{
    // The error code is not looked at, because the second test decides. create_directory makes one
    // level only, so a parent has to be forced before its child.
    std::error_code ec;
    if (!FolderExists(folder))
        fs::create_directory(folder, ec);
    if (!FolderExists(folder))
        InternalCheckFailure(problem + folder);
}

std::string WithTrailingDelimiter(std::string folder)
{
    // Callers append a name directly: "/a" becomes "/a/", while "/a/" stays as it is.
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// Runs one step of start-up or shut-down; a failure shows `message` (followed by what
// failed, when `withReason`) and the caller goes on with the next step.
void Guarded(const std::function<void()>& step, const std::string& message, bool withReason = false)
{
    // The reason can be added only for a std::exception; anything else thrown shows `message`
    // alone. With an empty `message` and `withReason` set, the user sees just the reason.
    try {
        step();
    } catch (const std::exception& e) {
        ShowModalMessage(withReason ? message + e.what() : message);
    } catch (...) {
        ShowModalMessage(message);
    }
}

} // namespace

std::string ProgramResourcesFolder()
{
    // The environment variable takes precedence over the folder beside the program. Set but empty,
    // it counts as not set.
    if (const char* folder = std::getenv("ORVANTA_RESOURCES_FOLDER"); folder && *folder)
        return WithTrailingDelimiter(folder);
    return GetProgramFolder() + "/Resources/";
}

void CreateProgramSettingsFolder()
{
    // Cleared first and set last, so an exception from either check leaves it empty. FormCreate
    // and the saving steps read an empty value as "no settings folder".
    gProgramSettingsFolder.clear();
    const std::string company = HomeFolder() + "/" + kFolderNameCompany;
    ForceFolder(company, "Home folder could not be created. \r");
    const std::string product = company + "/" + kFolderNameProduct;
    ForceFolder(product, "Home folder could not be created. \r");
    gProgramSettingsFolder = product + "/";
}

// Copies the tree files of the resources into the user's tree folder. FormCreate runs it after
// CreateDataFolders, because copy_file does not make a missing target folder.
void InstallGameTreeFiles()
{
    const std::string target = WithTrailingDelimiter(gPreferences.TalliskTreeFolder);
    const std::string source = ProgramResourcesFolder() + "Game Trees/";
    if (!FolderExists(source)) {
        ShowModalMessage("InstallGameTreeFiles() Game Tree folder does not exist in the app bundle.");
        return;
    }
    // One pass for each extension. The match is case-sensitive, and the size test leaves out a
    // file whose whole name is the extension, such as ".4MD".
    for (const char* extension : {".4MD", ".TKT"}) {
        std::vector<fs::path> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(source)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && name.size() > 4 && name.ends_with(extension))
                files.push_back(entry.path());
        }
        // A directory iterator gives its entries in no fixed order; sorting makes the copying
        // order the same on every run.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            const fs::path copy = fs::path(target) / file.filename();
            // The error code covers only the test for an existing copy. copy_file is called
            // without one, so a failed copy throws, ends the loop and is reported with its reason
            // by the guard in FormCreate.
            std::error_code ec;
            if (!fs::exists(copy, ec))
                fs::copy_file(file, copy);   // an existing file is never replaced
        }
    }
}

void OpenReferenceBooks()
{
    const std::string treeFileName = gPreferences.TalliskTreeFileName;
    gTalliskTreeBook = new TTreeBook01;
    try {
        // When opening fails, the object is deleted and the global set back to null, so a non-null
        // gTalliskTreeBook means that its database was opened.
        gTalliskTreeBook->OpenDatabase(treeFileName);
    } catch (...) {
        std::error_code ec;
        // A build without the large game set makes no tree: say how to make one.
        const std::string how = fs::exists(treeFileName, ec)
                                    ? ""
                                    : "\r\rA tree can be made from a PGN collection with the program "
                                      "make_reference_tree (see the README).";
        ShowModalMessage("There was a problem loading the Tallisk tree file from \r" + treeFileName + how);
        delete gTalliskTreeBook;
        gTalliskTreeBook = nullptr;
    }

    const std::string codexaFileName = gPreferences.CodexaFileName;
    try {
        // Unlike the tree, this object is kept when its file is missing or fails to open, so a
        // non-null gCodexaBook does not mean that descriptions are loaded.
        gCodexaBook = new TBook45;
        gCodexaBook->SetAllowUpdates(false);
        gCodexaBook->SetOnlyForReference(true);
        std::error_code ec;
        if (fs::is_regular_file(codexaFileName, ec))
            gCodexaBook->OpenDatabase(codexaFileName);
        else
            ShowModalMessage("The Codexa descriptions file could not be found here: \r" + codexaFileName);
    } catch (...) {
        ShowModalMessage("There was a problem loading the Codexa descriptions from \r" + codexaFileName);
    }
}

namespace {
std::vector<TMainWindowExtension>& MainWindowExtensions()
{
    // A static inside the function is made on first use, so an extension can be added even from
    // the initializer of a global object in another source file, whatever the order of
    // initialization.
    static std::vector<TMainWindowExtension> extensions;
    return extensions;
}
} // namespace

void AddMainWindowExtension(TMainWindowExtension extension)
{
    // The main window runs the extensions at the end of its constructor, so one added after that
    // has no effect on a window already made.
    MainWindowExtensions().push_back(std::move(extension));
}

TORVMainForm::TORVMainForm(QWidget* parent) : QMainWindow(parent)
{
    if (QCoreApplication::instance())
        CommandLineArguments = QCoreApplication::arguments();
    // The controls come first, because FormCreate hides some of them and start-up uses the
    // registry made with them. Extensions run last, on a finished window, and not at all after an
    // aborted start.
    BuildControls();
    FormCreate();
    if (!fProgramAborted)
        for (const TMainWindowExtension& extension : MainWindowExtensions())
            extension(*this);
}

TORVMainForm::~TORVMainForm()
{
    // A run that ended without closing the window (an aborted start) still stops its thread
    // before the controller it polls is freed.
    StopProgramUpdateCheck();
    // After an ordinary close FormClose has already ended the thread and emptied its pointer, so
    // this second call does nothing.
    StopEnginePollingThread();
    // Windows closed but not yet freed (deleteLater) and windows never closed go before the
    // piece library and the reference stores they draw from.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (fEbookWindowRegistry)
        fEbookWindowRegistry->DeleteRemainingEbookWindows();
    // Runs in the destructor's body, while the form's members and child widgets still exist.
    FormDestroy();
}

// The game window's way to the main window.
class TMainFormGameWindowHost : public TGameWindowHost {
public:
    explicit TMainFormGameWindowHost(TORVMainForm& form) : fForm(form) {}
    void StartChessEngine() override { fForm.EbookWindowRegistry()->StartChessEngine(); }
    void AskToSearchForGames() override { fForm.AskToSearchForGames(); }
    // Both window requests go through the menu commands, so they reach the same handlers that
    // BuildControls sets for the menu.
    void ShowGameListWindow() override { fForm.ApplicationMenu()->RunMainCommand(TMainCommand::kSelectGame); }
    void ShowGameFilesWindow() override { fForm.ApplicationMenu()->RunMainCommand(TMainCommand::kSelectGameFiles); }

private:
    // The form owns this host through fGameWindowHost and is therefore there for as long as the
    // host is in use.
    TORVMainForm& fForm;
};

// Makes the widgets first, then the registry, which is given the list box and the group button,
// then the menu, which is given the registry. The handlers are set after that, since they go
// through these objects.
void TORVMainForm::BuildControls()
{
    setObjectName("ORVMainForm");
    resize(kMainWindowWidth, kMainWindowHeight);
    // Puts the window in the middle of the usable screen area. For an area of 1920 x 1080 at the
    // origin, Qt gives the centre (959, 539); less (320, 161) the top left corner is (639, 378).
    // Without a primary screen the position is left to the window system.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(kMainWindowWidth / 2, kMainWindowHeight / 2));

    auto* central = new QWidget(this);
    central->setObjectName("MainPanel");
    setCentralWidget(central);

    Label1 = new QLabel("Open Ebooks", central);
    Label1->setObjectName("Label1");
    EbookListBox = new QListWidget(central);
    EbookListBox->setObjectName("EbookListBox");

    CreateNewEbookButton = new QPushButton("Create New Ebook", central);
    CreateNewEbookButton->setObjectName("CreateNewEbookButton");
    OpenEbookButton = new QPushButton("Open Ebook", central);
    OpenEbookButton->setObjectName("OpenEbookButton");
    OpenGroupOfEbooksButton = new QPushButton("Open a group...", central);
    OpenGroupOfEbooksButton->setObjectName("OpenGroupOfEbooksButton");

    AniIndicator = new QProgressBar(central);
    AniIndicator->setObjectName("AniIndicator");
    AniIndicator->setRange(0, 0);   // a busy indicator, not a measure
    AniIndicator->setTextVisible(false);
    AniIndicator->setFixedWidth(80);
    AniIndicator->hide();

    EngineTimerCountsLabel = new QLabel(central);
    EngineTimerCountsLabel->setObjectName("EngineTimerCountsLabel");
    StartupPhaseLabel = new QLabel(central);
    StartupPhaseLabel->setObjectName("StartupPhaseLabel");

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CreateNewEbookButton);
    buttons->addWidget(OpenEbookButton);
    buttons->addWidget(OpenGroupOfEbooksButton);
    buttons->addStretch(1);
    buttons->addWidget(AniIndicator);

    auto* diagnostics = new QHBoxLayout;
    diagnostics->addWidget(StartupPhaseLabel);
    diagnostics->addStretch(1);
    diagnostics->addWidget(EngineTimerCountsLabel);

    // The window's menu bar shows the application menu; the Windows-style bar sits above
    // the list until the start-up tasks hide it.
    MenuBar = new QMenuBar(central);
    MenuBar->setObjectName("MenuBar");
    auto* layout = new QVBoxLayout(central);
    layout->setMenuBar(MenuBar);
    layout->addWidget(Label1);
    layout->addWidget(EbookListBox, 1);
    layout->addLayout(buttons);
    layout->addLayout(diagnostics);

    StartupTaskTimer = new QTimer(this);
    StartupTaskTimer->setObjectName("StartupTaskTimer");
    StartupTaskTimer->setInterval(kStartupTaskDelayMs);
    StartupTaskTimer->setSingleShot(true);
    connect(StartupTaskTimer, &QTimer::timeout, this, &TORVMainForm::StartupTaskTimerTimer);

    fEbookWindowRegistry = new TEbookWindowRegistry(this, EbookListBox, OpenGroupOfEbooksButton);
    fApplicationMenu = new TApplicationMenu(this, fEbookWindowRegistry);
    fApplicationMenu->BuildWindowsStyleMenu(MenuBar);
    fApplicationMenu->SetMainCommandHandler(TMainCommand::kSelectGameFiles, [] {
        TGameFilesWindow& window = GameFilesWindow();
        window.show();
        window.raise();
        window.activateWindow();
    });
    // The callbacks set here on the game files window and the game search hold a plain pointer to
    // this form, so they may run only while it exists.
    GameFilesWindow().fGameFilesListChanged = [this](int removedRow) { GameFilesListChanged(removedRow); };
    fApplicationMenu->SetMainCommandHandler(TMainCommand::kSearchForGames, [this] { AskToSearchForGames(); });
    fApplicationMenu->SetMainCommandHandler(TMainCommand::kSelectGame, [] {
        TGameListWindow& list = GameListWindow();
        list.show();
        list.raise();
        list.activateWindow();
    });
    GameFilesWindow().SetSearchHandler([this] { AskToSearchForGames(); });
    fApplicationMenu->SetMainCommandHandler(TMainCommand::kShowGameWindow, [this] { ShowGameWindow(); });
    GameSearch().fShowGameFilesWindow = [this] { fApplicationMenu->RunMainCommand(TMainCommand::kSelectGameFiles); };
    GameSearch().fSetBusy = [this](bool on) { AniIndicator->setVisible(on); };
    // The buttons run the menu commands instead of doing the work themselves, so a button and its
    // menu item cannot drift apart.
    connect(CreateNewEbookButton, &QPushButton::clicked, this,
            [this] { fApplicationMenu->RunMainCommand(TMainCommand::kNewEbook); });
    connect(OpenEbookButton, &QPushButton::clicked, this,
            [this] { fApplicationMenu->RunMainCommand(TMainCommand::kOpenEbook); });
    connect(OpenGroupOfEbooksButton, &QPushButton::clicked, this,
            [this] { fEbookWindowRegistry->OpenGroupOfEbooksButtonClick(); });
    fApplicationMenu->SetMainCommandHandler(TMainCommand::kEditPreferences, [this] { EditPreferences(); });
    fApplicationMenu->fApplyPreferencesToOpenWindows = [this] { ApplyPreferencesToOpenWindows(); };
    BuildSmallWindows();
}

// The order is a chain: the settings folder is needed to find the preferences, the preferences
// name the data folders, and the tree files are copied into one of those before the reference
// books are opened.
void TORVMainForm::FormCreate()
{
    OpenGroupOfEbooksButton->hide();
    EngineTimerCountsLabel->hide();

    fPGNFileGameIndex = std::make_unique<TGameIndex01>();

    Guarded(CreateProgramSettingsFolder, "There was a problem creating the program settings folder.");

    fLastGameFileNumber = 0;
    fEngineTimerCounts = 0;

    // Without a settings folder there is no preferences file to read: the file is never
    // looked for in the working folder.
    if (gProgramSettingsFolder.empty())
        SetFactoryDefaultPreferences();
    else
        LoadPreferences();

    // Set to null before the piece library is tried, because an aborted start returns early and
    // FormDestroy still deletes both; deleting null does nothing.
    gTalliskTreeBook = nullptr;
    gCodexaBook = nullptr;
    setWindowTitle("Orvanta");
    fStartupTasksNeedDone = true;

    try {
        fPieceLibrary = std::make_unique<T2DPieceLibraryPNG>(this);
        fPieceLibrary->SetPreferences(gPreferences.Diagram2DPreferences);
        fPieceLibrary->Setup();
        // Hands out a plain pointer while fPieceLibrary keeps the ownership. FormDestroy takes the
        // pointer back before it frees the library.
        SetMainFormPieceLibrary(fPieceLibrary.get());
    } catch (...) {
        fPieceLibrary.reset();
        ShowModalMessage("There was a problem loading the 2D piece library.  Program aborted.");
        // RunMainBlock reads this through ProgramAborted and returns 1 without showing the window
        // or entering the event loop.
        fProgramAborted = true;
        return;   // nothing else is made for a program that ends
    }

    gChessEngineController = new TChessEngineControllerUCIForMacintosh;
    fChessEngineDataThread = std::make_unique<TChessEngineDataThread>();

    CreateDataFolders();

    // Copying comes before opening, so a tree file installed just now can be opened in the same
    // start when the preferences name it.
    Guarded(InstallGameTreeFiles, "InstallGameTreeFiles() There was a problem copying the game tree files.\r", true);
    Guarded(OpenReferenceBooks, "There was a problem opening the reference books.\r", true);
    Guarded(
        [this] {
            fGameWindowHost = std::make_unique<TMainFormGameWindowHost>(*this);
            GameWindow().SetHost(fGameWindowHost.get());
            GameListWindow().fLoadGame = [this] { RunGuarded([this] { LoadGame(); }); };
            // Enabled only after its action is set in the line above; if a step before it throws,
            // the button is not enabled here.
            GameListWindow().ButtonLoadGame->setEnabled(true);
        },
        "There was a problem creating the game window.\r", true);
}

TGameWindow* TORVMainForm::GameWindowIfMade() const { return ExistingGameWindow(); }

void TORVMainForm::ShowGameWindow() { GameWindow().ShowGameWindow(); }

void TORVMainForm::LoadGame() { GameWindow().LoadGame(); }

void TORVMainForm::CreateDataFolders()
{
    // Pairs each folder with the name of its preference, so one table serves both the messages and
    // the making. A blank TemporaryFolder, for example, gives "FormCreate()
    // gPreferences.TemporaryFolder is blank." and is then passed over.
    const std::pair<const std::string*, const char*> folders[] = {
        {&gPreferences.RootDataFolder, "RootDataFolder"},
        {&gPreferences.TemporaryFolder, "TemporaryFolder"},
        {&gPreferences.TalliskTreeFolder, "TalliskTreeFolder"},
        {&gPreferences.BookFolder, "BookFolder"},
    };
    for (const auto& [folder, name] : folders)
        if (folder->empty())
            ShowModalMessage(std::string("FormCreate() gPreferences.") + name + " is blank.");

    Guarded(
        [&] {
            // create_directories also makes missing parents, so the order of the table does not
            // matter. Its error is not reported here; only the book folder is tested again below.
            for (const auto& [folder, name] : folders) {
                std::error_code ec;
                if (!folder->empty() && !fs::exists(*folder, ec))
                    fs::create_directories(*folder, ec);
            }
            const std::string& bookFolder = gPreferences.BookFolder;
            if (FolderExists(bookFolder)) {
                NewEbookDialog.InitialDir = bookFolder;
                OpenEbookDialog.InitialDir = bookFolder;
            } else {
                ShowModalMessage("The Documents book folder could not be accessed. " + bookFolder);
            }
        },
        "TORVMainForm.FormCreate() There was a problem creating folders.");
}

bool TORVMainForm::event(QEvent* event)
{
    // Activation comes each time the user returns to the window; FormActivate acts on the first
    // one only. The event still goes to QMainWindow for its own handling.
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QMainWindow::event(event);
}

void TORVMainForm::FormActivate()
{
    if (!fStartupTasksNeedDone)
        return;
    // Cleared before the timer starts, so a further activation during the 250 ms does not start it
    // again. The timer gives control back to the event loop, which can paint the window before a
    // start-up dialog appears.
    fStartupTasksNeedDone = false;
    StartupTaskTimer->start();
}

void TORVMainForm::StartupTaskTimerTimer()
{
    StartupTaskTimer->stop();
    RunStartupTasks();
}

// The order of the list counts: ebooks of the last session open before those named at start, and
// the preferences are applied after both, so that they reach all these windows.
void TORVMainForm::RunStartupTasks()
{
    // Each task runs in its own guard: one that fails is reported and the next still runs.
    // The program may be quit while a task's dialog is up; then the rest do not run.
    const std::vector<std::function<void()>> tasks = {
        [this] { Guarded([this] { MenuBar->hide(); }, "There was a problem hiding the menu bar.\r", true); },
        [this] {
            if (!gPreferences.ShowInstallMacintoshSampleEbooksMessageDuringStartup)
                return;
            // Offered once, even when the offer fails.
            gPreferences.ShowInstallMacintoshSampleEbooksMessageDuringStartup = false;
            Guarded([this] { AskToInstallSampleEbooks(); }, "There was a problem offering the sample ebooks.\r", true);
        },
        [this] {
            if (gPreferences.ShowWelcomeMessage)
                Guarded([this] { ShowWelcomeDialog(); }, "There was a problem showing the welcome message.\r", true);
        },
        [this] {
            Guarded([this] { ReopenEbooksOfLastSession(); },
                    std::string("There was a problem reading this file: ") + kOpenEbookListFileName + "\r", true);
        },
        [this] {
            Guarded([this] { LoadGameFileList(); },
                    std::string("There was a problem reading this file: ") + kGameFileListFileName + "\r", true);
        },
        [this] {
            Guarded([this] { OpenCommandLineEbooks(); }, "There was a problem opening the ebooks named at start.\r",
                    true);
        },
        [this] {
            Guarded([this] { ApplyPreferencesToOpenWindows(); },
                    "There was a problem applying the preferences to the open windows.\r", true);
        },
        [this] {
            Guarded(
                [this] {
                    // The hook may be unset, and calling an empty std::function throws
                    // std::bad_function_call.
                    if (fCheckICCLogFilesDuringStartup)
                        fCheckICCLogFilesDuringStartup();
                },
                "There was a problem checking for ICC game files.\r", true);
        },
        [this] {
            Guarded([this] { CheckForProgramUpdate(); }, "There was a problem checking for a program update.\r", true);
        },
    };
    for (const auto& task : tasks) {
        // A task's dialog runs its own event loop, in which the main window can be closed.
        // FormClose has then saved the session and closed the ebooks, and a later task would open
        // windows again.
        if (fShutDownDone)
            return;
        task();
    }
}

TColorPickerDialog* TORVMainForm::ColorPickerDialog()
{
    // Made on first use and kept for later calls; the form is passed as its parent.
    if (!fColorPickerDialog)
        fColorPickerDialog = new TColorPickerDialog(this);
    return fColorPickerDialog;
}

TProgramPreferencesDialog* TORVMainForm::ProgramPreferencesDialog()
{
    // The dialog needs the piece library, so the result is null when there is none;
    // EditPreferences tests for that.
    if (!fProgramPreferencesDialog && fPieceLibrary) {
        fProgramPreferencesDialog = new TProgramPreferencesDialog(fPieceLibrary.get(), ColorPickerDialog(), this);
        // A reference file chosen in the dialog shows at once in every ebook window.
        fProgramPreferencesDialog->fReferenceBooksChanged = [this] {
            for (TEbookWindow* window : fEbookWindowRegistry->EbookWindows()) {
                window->UpdateTheBook();
                window->GetPositionInformation();
                window->RefreshDisplays();
            }
        };
    }
    return fProgramPreferencesDialog;
}

void TORVMainForm::EditPreferences()
{
    // A cancelled dialog returns here, so nothing is applied or written.
    TProgramPreferencesDialog* dialog = ProgramPreferencesDialog();
    if (!dialog || !dialog->Execute())
        return;
    ApplyPreferencesToOpenWindows();
    // A file that cannot be written is named; the old file stays, and the values just
    // applied stay in force for this run.
    const std::string file = PreferencesFilePath();
    try {
        if (gProgramSettingsFolder.empty())
            throw EFileProblem("There is no program settings folder.");
        SavePreferencesToINIFile();
    } catch (const std::exception&) {
        ShowModalMessage("There was a problem writing this file: " + file);
    }
}

void TORVMainForm::ApplyPreferencesToOpenWindows()
{
    for (TEbookWindow* window : fEbookWindowRegistry->EbookWindows())
        window->ProgramPreferencesChanged();
    // ExistingGameWindow may give null, and then there is nothing to update; a change of
    // preferences does not make a game window.
    if (TGameWindow* games = ExistingGameWindow())
        games->PreferencesChanged();
    TChessEngineController* engine = gChessEngineController;
    if (!engine)
        return;
    engine->SetLogFileName(EngineLogFileName(gPreferences.LogChessEngine, gPreferences.TemporaryFolder));
    // The engine is started anew only when one is connected and the preferences name a different
    // file. Changing the file while no engine is connected starts nothing.
    if (gPreferences.ChessEngineUCIFileName != engine->GetEngineFileName() && engine->Connected())
        fEbookWindowRegistry->StartChessEngine();
}

void TORVMainForm::LoadGameFileList()
{
    const std::string listFile = SessionListPath(kGameFileListFileName);
    if (listFile.empty())
        return;
    TGameFilesWindow& window = GameFilesWindow();
    // Emptied first, so the list holds what the file says and a second load does not add the
    // entries twice.
    window.ClearTheList();
    // The check mark goes to the last row, where a file just added stands: with three files after
    // the addition, row 2. When AddFile returns false no mark is set, since the last row would
    // then be another file's.
    for (const TGameFileListEntry& entry : ReadGameFileList(listFile))
        if (window.AddFile(entry.FileName))
            window.SetChecked(window.GetNumberOfFiles() - 1, entry.Checked);
}

void TORVMainForm::SaveGameFileList()
{
    const std::string listFile = SessionListPath(kGameFileListFileName);
    if (listFile.empty())
        return;   // without a settings folder there is no list to keep
    const TGameFilesWindow& window = GameFilesWindow();
    std::vector<TGameFileListEntry> entries;
    // Rows are written from top to bottom, and LoadGameFileList adds them in the order read, so
    // the list keeps its order between sessions.
    for (int row = 0; row < window.GetNumberOfFiles(); ++row)
        entries.push_back({window.GetGameFileNameFromItem(row), window.GetChecked(row)});
    WriteGameFileList(listFile, entries);
}

// The leading :: is needed here and in MakePGNIndex: without it the name would find the member
// itself, and the call would never end.
bool TORVMainForm::PGNIndexFileIsOkay(const std::string& pgnFileName) { return ::PGNIndexFileIsOkay(pgnFileName); }

void TORVMainForm::MakePGNIndex(const std::string& pgnFileName) { ::MakePGNIndex(pgnFileName); }

void TORVMainForm::GameFilesListChanged(int removedRow)
{
    fLastGameFileNumber = 0;
    GameSearch().GameFilesListChanged(removedRow);
}

void TORVMainForm::AskToSearchForGames() { GameSearch().AskToSearchForGames(); }

void TORVMainForm::SearchForGames(bool continueSearch, bool showResults)
{
    GameSearch().SearchForGames(continueSearch, showResults);
}

void TORVMainForm::ReopenEbooksOfLastSession()
{
    const std::string listFile = SessionListPath(kOpenEbookListFileName);
    if (listFile.empty())
        return;
    for (const TOpenEbookListEntry& entry : ReadOpenEbookList(listFile)) {
        // Each ebook has its own handler, so one that cannot be opened does not keep the rest
        // closed. A failure to read the list itself goes to the guard in RunStartupTasks.
        try {
            fEbookWindowRegistry->ReopenEbookFromLastSession(entry.FileName, entry.ReadOnly);
        } catch (const EDatabaseProblem& e) {
            ShowModalMessage(e.what());
        } catch (...) {
            ShowModalMessage("There was an error opening an ebook from the last session.\r" + entry.FileName);
        }
    }
}

void TORVMainForm::OpenCommandLineEbooks()
{
    // Arguments 1 to 9 that name existing files, whatever their extension.
    for (int i = 1; i <= kMaxReopenedEbooks && i < CommandLineArguments.size(); ++i) {
        const std::string fileName = CommandLineArguments[i].toStdString();
        std::error_code ec;
        if (fileName.empty() || !fs::is_regular_file(fileName, ec))
            continue;
        // Only a database problem is handled for the single file; any other exception leaves the
        // loop and is reported by the guard in RunStartupTasks.
        try {
            // An ebook reopened from the last session, or named twice among the arguments, is
            // brought forward instead of being opened a second time.
            if (fEbookWindowRegistry->ThisBookIsOpen(fileName))
                fEbookWindowRegistry->ActivateThisOpenBook(fileName);
            else
                fEbookWindowRegistry->OpenEbookWindow(fileName, false);
        } catch (const EDatabaseProblem& e) {
            ShowModalMessage(e.what());
        }
    }
}

void TORVMainForm::closeEvent(QCloseEvent* event)
{
    // The session is saved while the window and its registry still exist. quit then ends the event
    // loop even if other windows are open, and RunMainBlock goes on to destroy the form.
    FormClose();
    event->accept();
    QCoreApplication::quit();
}

void TORVMainForm::StopEnginePollingThread()
{
    // The pointer is emptied only after the thread has been joined, so a repeated call returns
    // here, while a call that failed part way can be tried again by the destructor.
    if (!fChessEngineDataThread)
        return;
    Guarded(
        [this] {
            // The loop ends after its current pass; the thread is joined, never killed.
            fChessEngineDataThread->FinishUp();
            fChessEngineDataThread->WaitFor();
            fChessEngineDataThread.reset();
        },
        "There was a problem ending the conversation with the chess engine.");
}

void TORVMainForm::FormClose()
{
    if (fShutDownDone)
        return;
    // Set before any work, because the steps below can show modal messages, during which another
    // close may arrive; it returns at once. RunStartupTasks reads the same flag to stop.
    fShutDownDone = true;
    StopProgramUpdateCheck();
    // The thread polls the engine, so it has to end before SaveSessionAndCloseEbooks stops the
    // engine.
    StopEnginePollingThread();
    try {
        // Called from an event handler, and Qt does not support exceptions that pass through its
        // event loop, so whatever the steps still throw ends here.
        SaveSessionAndCloseEbooks();
    } catch (...) {
    }
}

void TORVMainForm::SaveSessionAndCloseEbooks()
{
    // Every step runs in its own guard, so a file that cannot be written is reported and
    // the engine is still stopped.
    Guarded(
        [] {
            // Makes the settings folders again if they went missing during the run. The guard's
            // message is empty, so a failure shows only its own reason.
            const std::string company = HomeFolder() + "/" + kFolderNameCompany;
            ForceFolder(company, "Home directory could not be created. \r");
            ForceFolder(company + "/" + kFolderNameProduct, "Home directory could not be created. \r");
        },
        "", true);

    const std::string ebookList = SessionListPath(kOpenEbookListFileName);
    Guarded(
        [&] {
            // The exception leads to the guard's message, which does not include this text. With
            // no path to show, the message names the bare list file.
            if (ebookList.empty())
                throw EFileProblem("There is no program settings folder.");
            // Taken from the windows that are open now, so it has to come before
            // CloseAllEbookWindows; after that the list would lose the session's ebooks.
            std::vector<TOpenEbookListEntry> entries;
            for (const TEbookWindow* window : fEbookWindowRegistry->EbookWindows())
                entries.push_back({window->GetFileName(), window->BookOpenedReadOnly()});
            WriteOpenEbookList(ebookList, entries);
        },
        std::string("There was a problem writing this file: ") + (ebookList.empty() ? kOpenEbookListFileName : ebookList));

    const std::string gameList = SessionListPath(kGameFileListFileName);
    Guarded([this] { SaveGameFileList(); },
            std::string("There was a problem writing this file: ") + (gameList.empty() ? kGameFileListFileName : gameList));

    const std::string preferencesFile =
        gProgramSettingsFolder.empty() ? std::string(kPreferencesFileName) : PreferencesFilePath();
    Guarded(
        [] {
            if (gProgramSettingsFolder.empty())
                throw EFileProblem("There is no program settings folder.");
            SavePreferencesToINIFile();
        },
        "There was a problem writing this file: " + preferencesFile);

    // The windows close only after the three files have been tried, and the engine stops last.
    fEbookWindowRegistry->CloseAllEbookWindows();
    StopChessEngine();
}

void TORVMainForm::StopChessEngine()
{
    fEbookWindowRegistry->StopChessEngine();
}

void TORVMainForm::FormDestroy()
{
    // The game window draws with the piece library and may hold the engine: it goes first.
    delete ExistingGameWindow();
    try {
        delete gTalliskTreeBook;
        gTalliskTreeBook = nullptr;
        delete gCodexaBook;
        gCodexaBook = nullptr;
        // The shared pointer is cleared before the library is freed, so it does not point to a
        // deleted object.
        SetMainFormPieceLibrary(nullptr);
        fPieceLibrary.reset();
        fPGNFileGameIndex.reset();
    } catch (...) {
    }
    Guarded(
        [] {
            // The global is set to null before the controller is deleted, so code that looks at it
            // during the deletion finds no engine, a case that ApplyPreferencesToOpenWindows tests
            // for.
            TChessEngineController* controller = gChessEngineController;
            gChessEngineController = nullptr;
            delete controller;
        },
        "There was a problem shutting down the chess engine.");
}
