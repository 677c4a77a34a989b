/*
 * Takes the real main window through whole runs in a fresh account: construction, the start-up
 * tasks, closing and destruction. A test may first put files into the account's folders; it then
 * makes the form and reads back globals, files and the messages collected by the scripted dialogs.
 * Tests that compare message lists take or clear the earlier messages first, so a list holds just
 * the stages since then. Closing writes the preferences and lists and stops the engine, and after
 * the form is destroyed the global controller is null. A table of failures repeats the run with
 * broken folders and files.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <dirent.h>
#include <functional>
#include <memory>

#include "Book45.h"
#include "EbookWindow.h"
#include "EbookWindowRegistry.h"
#include "GameFilesForm.h"
#include "ChessEngineController.h"
#include "IniFile.h"
#include "MainWindow.h"
#include "PreferenceFields.h"
#include "ShellTestSupport.h"
#include "SqliteDb.h"
#include "TreeBook01.h"
#include "UserFolders.h"

using namespace shelltest;

namespace {

// Creates a new ebook database at the path, making its folder first. ASSERT_TRUE needs a void
// function and returns from this one only, so the calling test goes on after a failure.
void MakeEbookFile(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    TBook45 book;
    ASSERT_TRUE(book.CreateDatabase(file.string()));
}

// The stockfish processes that are children of this test program.
int StockfishChildren()
{
    int count = 0;
    DIR* proc = ::opendir("/proc");
    while (dirent* entry = proc ? ::readdir(proc) : nullptr) {
        const std::string stat = ReadText(fs::path("/proc") / entry->d_name / "stat");
        // For "123 (stockfish) S 77" open is 4 and close is 14, so the name is the 9 characters
        // from 5 and the parent number starts at 14 + 4 = 18. The last bracket is searched for
        // because a process name may itself contain brackets.
        const std::size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        const std::string comm = stat.substr(open + 1, close - open - 1);
        const int parent = std::atoi(stat.c_str() + close + 4);   // ") S <ppid>"
        // An engine that has exited but was not waited for still has its entry here with this
        // parent, so a count of 0 means reaped as well as stopped.
        if (comm == "stockfish" && parent == ::getpid())
            ++count;
    }
    if (proc)
        ::closedir(proc);
    return count;
}

const std::string kNoSampleFolder = "There was a problem offering the sample ebooks.\rfSampleDataFolder does not exist.";

class MainWindow : public FreshAccount {
protected:
    fs::path PreferencesFile() const { return SettingsFolder() / "OrvantaPrefs136.INI"; }

    // Activates the window and waits until the start-up tasks have run.
    void RunStartup(TORVMainForm& form)
    {
        // Activation only starts the timer; the tasks run from the event loop, which qWaitFor
        // keeps turning for up to 5 seconds. Call this once on a new form, since a later
        // activation does not start the timer again and the next check would fail.
        form.FormActivate();
        EXPECT_TRUE(form.StartupTaskTimer->isActive());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form.StartupTaskTimer->isActive(); }, 5000));
        EXPECT_TRUE(form.MenuBar->isHidden());
    }

    // Closes and destroys the window as the end of the run does.
    void ShutDown(std::unique_ptr<TORVMainForm>& form)
    {
        // Closing and destroying are checked apart: the data thread is gone after close(), while
        // the engine controller and the two books are checked once the form is destroyed. A test
        // may have closed the form already; the second close() must leave the same state.
        form->close();
        EXPECT_TRUE(form->ShutDownDone());
        EXPECT_EQ(form->ChessEngineDataThread(), nullptr);
        form.reset();
        EXPECT_EQ(gChessEngineController, nullptr);
        EXPECT_EQ(gTalliskTreeBook, nullptr);
        EXPECT_EQ(gCodexaBook, nullptr);
    }
};

TEST_F(MainWindow, FirstRunMakesTheFoldersAndWritesThePreferencesAtShutDown)
{
    ScopedScriptedDialogs dialogs;
    auto form = std::make_unique<TORVMainForm>();

    EXPECT_EQ(gProgramSettingsFolder, SettingsFolder().string() + "/");
    for (const char* folder : {"", "Temp", "Game Trees", "Ebooks"})
        EXPECT_TRUE(fs::is_directory(DataFolder() / folder)) << folder;
    const std::string treeFile = (DataFolder() / "Game Trees" / "Ancestra2600.TKT").string();
    const std::string codexaFile = (DataFolder() / "Game Trees" / "CODEXA.4MD").string();
    // The whole list is compared, in order: a fresh account has neither a tree file nor a Codexa
    // file, and the resources hold no Game Tree folder to copy them from. Taking the messages also
    // empties the list for the next comparison.
    EXPECT_EQ(Texts(dialogs->TakeShown()),
              (std::vector<std::string>{
                  "A folder has been created for the Orvanta documents.\r" + DataFolder().string() + "/",
                  "InstallGameTreeFiles() Game Tree folder does not exist in the app bundle.",
                  "There was a problem loading the Tallisk tree file from \r" + treeFile
                      + "\r\rA tree can be made from a PGN collection with the program make_reference_tree (see the "
                        "README).",
                  "The Codexa descriptions file could not be found here: \r" + codexaFile}));
    // A missing tree leaves the pointer null, but a missing Codexa file leaves an object that is
    // not open, so callers have to test the two differently.
    EXPECT_EQ(gTalliskTreeBook, nullptr);
    ASSERT_NE(gCodexaBook, nullptr);
    EXPECT_FALSE(gCodexaBook->IsOpen());

    EXPECT_EQ(form->windowTitle(), "Orvanta");
    EXPECT_EQ(form->size(), QSize(640, 322));
    EXPECT_TRUE(form->findChild<QPushButton*>("OpenGroupOfEbooksButton")->isHidden());
    EXPECT_TRUE(form->findChild<QLabel*>("EngineTimerCountsLabel")->isHidden());
    EXPECT_EQ(form->findChild<QPushButton*>("CreateNewEbookButton")->text(), "Create New Ebook");
    EXPECT_EQ(form->NewEbookDialog.InitialDir, (DataFolder() / "Ebooks").string() + "/");
    EXPECT_EQ(form->OpenEbookDialog.InitialDir, form->NewEbookDialog.InitialDir);
    ASSERT_NE(form->PieceLibrary(), nullptr);
    EXPECT_NE(form->PGNFileGameIndex(), nullptr);
    ASSERT_NE(gChessEngineController, nullptr);
    EXPECT_FALSE(gChessEngineController->Connected());
    ASSERT_NE(form->ChessEngineDataThread(), nullptr);
    // With no engine connected the counter must still rise within 2 seconds: the pipe checks go on
    // from the moment the window is made.
    const std::int64_t passes = gChessEngineCheckPipesCount;
    EXPECT_TRUE(QTest::qWaitFor([&] { return gChessEngineCheckPipesCount > passes; }, 2000));

    EXPECT_FALSE(fs::exists(PreferencesFile()));
    EXPECT_TRUE(form->StartupTasksNeedDone());
    RunStartup(*form);
    EXPECT_FALSE(form->StartupTasksNeedDone());
    form->FormActivate();   // a later activation starts nothing
    EXPECT_FALSE(form->StartupTaskTimer->isActive());

    ShutDown(form);
    // No sample folder ships here: the offer reports it once; the welcome dialog follows.
    EXPECT_EQ(Texts(dialogs->TakeShown()), std::vector<std::string>{kNoSampleFolder});
    EXPECT_EQ(fModalDialogsShown, std::vector<std::string>{"WelcomeDialog"});
    const TIniFile prefs(PreferencesFile().string());
    const auto keys = prefs.ReadSection(kProgramPreferencesSection);
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back(), "SentinelValue");
    EXPECT_EQ(prefs.ReadString(kProgramPreferencesSection, "SentinelValue", ""), "252645135");
    EXPECT_TRUE(prefs.SectionExists(kDiagram2DPreferencesSection));
    ASSERT_TRUE(fs::exists(SettingsFolder() / "ORVebooks2.INI"));
    EXPECT_FALSE(TIniFile((SettingsFolder() / "ORVebooks2.INI").string()).SectionExists("OpenBooks"));

    // The next start reads that file: no factory defaults, so no folder message.
    ResetGlobals();
    form = std::make_unique<TORVMainForm>();
    EXPECT_EQ(gPreferences.SentinelValue, kPreferencesSentinelValue);
    EXPECT_FALSE(Contains(Texts(dialogs->TakeShown()),
                          "A folder has been created for the Orvanta documents.\r" + DataFolder().string() + "/"));
    // This form was never activated, so its start-up tasks did not run; shut-down has to work all
    // the same.
    ShutDown(form);
}

TEST_F(MainWindow, ShippedReferenceFilesAreCopiedOnceAndOpened)
{
    const fs::path shipped = fResources / "Game Trees";
    MakeTreeFile(shipped / "Ancestra2600.TKT");
    // Not a valid ebook: were it copied over the installed one, both the IsOpen() check and the
    // comparison at the end would fail.
    WriteText(shipped / "CODEXA.4MD", "not the user's ebook");
    WriteText(shipped / "README.txt", "not a reference file");
    const fs::path trees = DataFolder() / "Game Trees";
    MakeEbookFile(trees / "CODEXA.4MD");   // already installed: left as it is
    const std::string installed = ReadText(trees / "CODEXA.4MD");

    ScopedScriptedDialogs dialogs;
    auto form = std::make_unique<TORVMainForm>();
    EXPECT_EQ(Texts(dialogs->TakeShown()), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(trees / "Ancestra2600.TKT"));
    EXPECT_FALSE(fs::exists(trees / "README.txt"));
    ASSERT_NE(gTalliskTreeBook, nullptr);
    EXPECT_TRUE(gTalliskTreeBook->IsOpen());
    ASSERT_NE(gCodexaBook, nullptr);
    EXPECT_TRUE(gCodexaBook->IsOpen());
    RunStartup(*form);
    ShutDown(form);
    // A reference file is read, never written: not even its preferences at shut-down.
    EXPECT_TRUE(ReadText(trees / "CODEXA.4MD") == installed);
    EXPECT_EQ(Texts(dialogs->TakeShown()), std::vector<std::string>{kNoSampleFolder});
}

TEST_F(MainWindow, LastSessionAndCommandLineEbooksOpenAndTheSessionIsSaved)
{
    const fs::path ebooks = fRoot / "ebooks";
    auto ebook = [&](const char* name) { return (ebooks / name).string(); };
    for (const char* name : {"A.4MD", "B.4MD", "C.4MD"})
        MakeEbookFile(ebook(name));
    WriteText(ebook("D.4MD"), "no ebook at all");
    // Four cases in one list: A opens normally, B read-only, E names a file that does not exist
    // and D one that is no ebook. Neither of the last two may stop the ebooks after it.
    WriteText(SettingsFolder() / "ORVebooks2.INI",
              "[OpenBooks]\nBook1=" + ebook("A.4MD") + "\nBook2=" + ebook("B.4MD") + "\nBook2ReadOnly=1\nBook3=" +
                  ebook("E.4MD") + "\nBook4=" + ebook("D.4MD") + "\n");

    ScopedScriptedDialogs dialogs;
    auto form = std::make_unique<TORVMainForm>();
    // Set between construction and activation, as the start-up tasks read them. The first entry is
    // the program name; A is already open from the session and gets no second window, C is new,
    // and the empty and missing names add nothing.
    form->CommandLineArguments = {"orvanta", QString::fromStdString(ebook("A.4MD")),
                                  QString::fromStdString(ebook("C.4MD")), "", QString::fromStdString(ebook("E.4MD"))};
    dialogs->Clear();
    RunStartup(*form);

    std::vector<std::string> open;
    for (const TEbookWindow* window : form->EbookWindowRegistry()->EbookWindows())
        open.push_back(window->GetFileName());
    EXPECT_EQ(open, (std::vector<std::string>{ebook("A.4MD"), ebook("B.4MD"), ebook("C.4MD")}));
    ASSERT_EQ(form->EbookWindowRegistry()->EbookWindows().size(), 3u);
    EXPECT_TRUE(form->EbookWindowRegistry()->EbookWindows()[1]->BookOpenedReadOnly());
    EXPECT_FALSE(form->EbookWindowRegistry()->EbookWindows()[0]->BookOpenedReadOnly());
    // The damaged ebook is reported with the store's message; the missing one is skipped
    // without a word.
    const auto shown = Texts(dialogs->TakeShown());
    EXPECT_FALSE(shown.empty());
    EXPECT_FALSE(std::any_of(shown.begin(), shown.end(), [](const std::string& t) { return t.find("E.4MD") != t.npos; }));

    ShutDown(form);
    // Closed ebook windows are deleted through posted events, which this call carries out at once
    // instead of waiting for an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const TIniFile list((SettingsFolder() / "ORVebooks2.INI").string());
    // The list is numbered afresh from the open windows: C becomes Book3, the number E had before,
    // and E and D drop out. A read-only flag is now written for each book, also when it is 0.
    EXPECT_EQ(list.ReadSection("OpenBooks"),
              (std::vector<std::string>{"Book1", "Book1ReadOnly", "Book2", "Book2ReadOnly", "Book3", "Book3ReadOnly"}));
    EXPECT_EQ(list.ReadString("OpenBooks", "Book3", ""), ebook("C.4MD"));
    EXPECT_EQ(*list.ReadValue("OpenBooks", "Book2ReadOnly"), "1");
    EXPECT_EQ(*list.ReadValue("OpenBooks", "Book1ReadOnly"), "0");
}

TEST_F(MainWindow, TheGameFileListIsSavedAtShutDownAndRestoredWithItsTicks)
{
    const std::string a = (fRoot / "games" / "Club (2019).pgn").string();
    const std::string b = (fRoot / "games" / "b.PGN").string();
    ScopedScriptedDialogs dialogs;
    auto form = std::make_unique<TORVMainForm>();
    RunStartup(*form);
    // This window is not part of the form: the same object serves each run in this test and keeps
    // its rows when a form is destroyed.
    TGameFilesWindow& window = GameFilesWindow();
    window.ClearTheList();
    window.AddFile(a);
    window.AddFile(b);
    window.SetChecked(0, false);
    ShutDown(form);
    const TIniFile list((SettingsFolder() / "ORVgames.INI").string());
    EXPECT_EQ(list.ReadSection("GameFiles"),
              (std::vector<std::string>{"PGNFile0", "PGNFileChecked0", "PGNFile1", "PGNFileChecked1"}));
    EXPECT_EQ(*list.ReadValue("GameFiles", "PGNFileChecked0"), "0");

    window.ClearTheList();
    form = std::make_unique<TORVMainForm>();
    RunStartup(*form);
    ASSERT_EQ(window.GetNumberOfFiles(), 2);
    EXPECT_EQ(window.GetGameFileNameFromItem(0), a);
    EXPECT_EQ(window.GetGameFileNameFromItem(1), b);
    EXPECT_FALSE(window.GetChecked(0));
    EXPECT_TRUE(window.GetChecked(1));
    ShutDown(form);

    // A gap ends the list; a duplicate takes no row and its tick goes nowhere.
    WriteText(SettingsFolder() / "ORVgames.INI",
              "[GameFiles]\nPGNFile0=" + a + "\nPGNFileChecked0=1\nPGNFile1=" + a + "\nPGNFileChecked1=0\nPGNFile2=" + b +
                  "\nPGNFileChecked2=0\nPGNFile4=" + b + "x\n");
    // The list still holds a unticked and b ticked from the run before; the opposite ticks
    // expected below can only come from the new file.
    form = std::make_unique<TORVMainForm>();
    RunStartup(*form);
    // Key numbers and rows part here: PGNFile1 repeats a and is dropped, so its 0 does not untick
    // row 0, and PGNFile2 lands in row 1 with its own 0. PGNFile3 is absent, so PGNFile4 is not
    // reached.
    ASSERT_EQ(window.GetNumberOfFiles(), 2);
    EXPECT_TRUE(window.GetChecked(0));
    EXPECT_FALSE(window.GetChecked(1));
    ShutDown(form);
    window.ClearTheList();
    for (const std::string& text : Texts(dialogs->TakeShown()))
        EXPECT_EQ(text.find("ORVgames"), std::string::npos) << text;
}

TEST_F(MainWindow, AListThatCannotBeWrittenIsNamedAndTheRestOfShutDownStillRuns)
{
    const std::string ebook = (fRoot / "ebooks" / "A.4MD").string();
    MakeEbookFile(ebook);
    fs::create_directories(SettingsFolder() / "ORVebooks2.INI");   // a folder where the list belongs
    ScopedScriptedDialogs dialogs;
    auto form = std::make_unique<TORVMainForm>();
    form->CommandLineArguments = {"orvanta", QString::fromStdString(ebook)};
    RunStartup(*form);
    ASSERT_EQ(form->EbookWindowRegistry()->EbookWindows().size(), 1u);
    const std::string stockfish = FindExecutableOnPath("stockfish");
    if (!stockfish.empty())
        gChessEngineController->Connect(stockfish);
    dialogs->Clear();

    form->close();
    EXPECT_EQ(Texts(dialogs->TakeShown()),
              std::vector<std::string>{"There was a problem writing this file: " +
                                       (SettingsFolder() / "ORVebooks2.INI").string()});
    EXPECT_TRUE(form->EbookWindowRegistry()->EbookWindows().empty());
    EXPECT_TRUE(fs::exists(PreferencesFile()));
    EXPECT_FALSE(gChessEngineController->Connected());
    EXPECT_EQ(StockfishChildren(), 0);
    ShutDown(form);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct FailureRow {
    const char* name;
    std::function<void(MainWindow&, const fs::path& root)> setUp;
    std::function<std::vector<std::string>(const fs::path& root)> atStart;   // shown while the window is made
    std::function<std::vector<std::string>(const fs::path& root)> atEnd;     // shown at shut-down
};

// The rows' functions stand outside the class and cannot reach protected members, so these
// accessors open them up. The rows receive a MainWindow& and cast it down, which is valid only
// while this fixture is the one that runs them.
class MainWindowFailures : public MainWindow, public ::testing::WithParamInterface<FailureRow> {
public:
    ScopedEnvironment& Environment() { return fEnvironment; }
    fs::path Settings() const { return SettingsFolder(); }
    fs::path Data() const { return DataFolder(); }
};

const FailureRow kFailureRows[] = {
    {"SettingsFolderCannotBeMade",
     [](MainWindow& t, const fs::path& root) {
         auto& self = static_cast<MainWindowFailures&>(t);
         WriteText(root / "home-is-a-file", "x");
         // No folder can be made below a plain file, so the settings folder fails, while the
         // documents folder is redirected to one that exists and stays usable.
         self.Environment().Set("HOME", (root / "home-is-a-file").string());
         self.Environment().Set("XDG_DOCUMENTS_DIR", (root / "documents").string());
         fs::create_directories(root / "documents" / "Orvanta 2016");
     },
     [](const fs::path&) { return std::vector<std::string>{"There was a problem creating the program settings folder."}; },
     [](const fs::path& root) {
         // The last two messages give bare file names, since there is no settings folder to put
         // before them.
         return std::vector<std::string>{"Home directory could not be created. \r" + (root / "home-is-a-file").string() +
                                             "/Veltrane",
                                         "There was a problem writing this file: ORVebooks2.INI",
                                         "There was a problem writing this file: OrvantaPrefs136.INI"};
     }},
    {"PreferencesFileCannotBeRead",
     [](MainWindow& t, const fs::path&) {
         auto& self = static_cast<MainWindowFailures&>(t);
         // A folder under the file's name makes reading fail at the start and writing fail at the
         // end.
         fs::create_directories(self.Settings() / "OrvantaPrefs136.INI");
     },
     [](const fs::path&) { return std::vector<std::string>{"There was a problem reading this file: OrvantaPrefs136.INI"}; },
     [](const fs::path& root) {
         return std::vector<std::string>{"There was a problem writing this file: " +
                                         (root / "home/Veltrane/Orvanta 2016/OrvantaPrefs136.INI").string()};
     }},
    {"DamagedCodexaEbook",
     [](MainWindow& t, const fs::path&) {
         auto& self = static_cast<MainWindowFailures&>(t);
         WriteText(self.Data() / "Game Trees" / "CODEXA.4MD", "this is no ebook");
     },
     [](const fs::path& root) {
         return std::vector<std::string>{"There was a problem loading the Codexa descriptions from \r" +
                                         (root / "home/Documents/Orvanta 2016/Game Trees/CODEXA.4MD").string()};
     },
     [](const fs::path&) { return std::vector<std::string>{}; }},
};

TEST_P(MainWindowFailures, AreReportedAndTheProgramStillStartsAndQuits)
{
    const FailureRow& row = GetParam();
    row.setUp(*this, fRoot);
    ScopedScriptedDialogs dialogs;
    auto form = std::make_unique<TORVMainForm>();
    const auto shown = Texts(dialogs->TakeShown());
    // Only looked for among the messages, because the start may report more, such as missing
    // reference files; the shut-down list below has to match exactly.
    for (const std::string& text : row.atStart(fRoot))
        EXPECT_TRUE(Contains(shown, text)) << text;
    EXPECT_FALSE(form->ProgramAborted());
    EXPECT_NE(gChessEngineController, nullptr);
    RunStartup(*form);
    dialogs->Clear();
    ShutDown(form);
    EXPECT_EQ(Texts(dialogs->TakeShown()), row.atEnd(fRoot));
    // A bare file name would be resolved against the current folder, so a preferences file must
    // not have turned up there when the settings folder is missing.
    EXPECT_FALSE(fs::exists(fs::current_path() / "OrvantaPrefs136.INI"));
}

INSTANTIATE_TEST_SUITE_P(Rows, MainWindowFailures, ::testing::ValuesIn(kFailureRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindow, ShutDownStopsAndReapsARunningEngine)
{
    const std::string stockfish = FindExecutableOnPath("stockfish");
    if (stockfish.empty())
        FAIL() << "stockfish is not installed (Debian package stockfish; scripts/test installs it)";
    ScopedScriptedDialogs dialogs;
    auto form = std::make_unique<TORVMainForm>();
    gChessEngineController->Connect(stockfish);
    ASSERT_TRUE(gChessEngineController->Connected());
    // Finding exactly one child first shows that the count can see the engine; the 0 after closing
    // would prove little without it.
    EXPECT_EQ(StockfishChildren(), 1);
    form->close();
    EXPECT_FALSE(gChessEngineController->Connected());
    EXPECT_EQ(StockfishChildren(), 0);
    form.reset();
    EXPECT_EQ(gChessEngineController, nullptr);
}

} // namespace
