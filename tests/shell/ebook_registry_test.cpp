// The registry of open ebook windows and the application menu: opening and creating
// ebooks by name, one window per file, the focused window and the menus that follow it,
// and the routing of every ebook item to the focused window.

#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "ApplicationMenu.h"
#include "ChessEngineControllerUCIForMacintosh.h"
#include "EbookWindow.h"
#include "EbookWindowRegistry.h"
#include "EbookWindowTestSupport.h"
#include "TestFiles.h"

using namespace ebookwindowtest;

namespace {

// Records the menu's commands instead of carrying them out.
struct TRecordingEbookWindow : TEbookWindow {
    void RunEbookCommand(const TEbookCommandCall& call) override { calls.push_back(call); }
    // Calls in the order they arrived. The routing test empties the list before each item, so a
    // size of 1 means that item alone was delivered, and once.
    std::vector<TEbookCommandCall> calls;
};

// A window whose closing fails.
struct TFailingEbookWindow : TEbookWindow {
    // Throws for whatever command arrives, not just the close. The exception is a plain
    // std::runtime_error, so the menu's report can't rest on one of the program's own exception
    // types.
    void RunEbookCommand(const TEbookCommandCall&) override { throw std::runtime_error("disk gone"); }
};

// Builds the main window, the registry and both menu bars by hand, and replaces the file picker
// and the replace question with lambdas that record what they are asked and give the answer set by
// the test. A test sets the answer, triggers a menu item and then looks at the registry, the list
// box and the messages shown. TearDown has to close the ebook windows while the registry and the
// main window still exist.
struct RegistryTest : EbookWindowFixture {
    QMainWindow* mainWindow = nullptr;
    QListWidget* listBox = nullptr;
    QPushButton* groupButton = nullptr;
    // Created with the main window as its first argument. TearDown deletes only mainWindow, so a
    // test must not delete the registry or the menu itself.
    TEbookWindowRegistry* registry = nullptr;
    TApplicationMenu* menu = nullptr;
    QMenuBar* windowsStyleBar = nullptr;
    // Returned for each picker request until a test overwrites it, so triggering a menu item twice
    // chooses the same file twice.
    QStringList pickerAnswer;
    std::vector<TEbookFilePickerRequest> pickerRequests;
    // Refuses by default, so a test that picks an existing file by mistake doesn't replace it.
    bool replaceAnswer = false;
    int replaceQuestions = 0;

    // Restores an environment setting that the test changed.
    struct TSavedSetting {
        // The pointer is kept as it is, without a copy, so the name must outlive the test. The
        // callers here pass string literals.
        const char* name;
        // No value means that the variable was unset, which is not the same as set to an empty
        // text: TearDown removes the variable in the first case and writes it back in the second.
        std::optional<std::string> value;
    };
    // In the order of the changes. TearDown walks it backwards, so a name set twice ends with its
    // oldest value.
    std::vector<TSavedSetting> saved;

    void SetSetting(const char* name, const std::string& value)
    {
        // The old value is copied into a std::string before setenv runs, because setenv may
        // invalidate the pointer that getenv returned.
        const char* old = std::getenv(name);
        saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        setenv(name, value.c_str(), 1);
    }

    // The order matters: the base fixture comes first because its folder is used for the settings,
    // the settings come before any program object is made, and the registry comes before the menu
    // that takes it. The two lambdas are in place before a test can trigger an item, so no real
    // dialog opens for these questions.
    void SetUp() override
    {
        EbookWindowFixture::SetUp();
        // The factory preferences make their data folders in the user's documents.
        SetSetting("HOME", folder.string());
        SetSetting("XDG_DOCUMENTS_DIR", (folder / "Documents").string());
        mainWindow = new QMainWindow;
        mainWindow->setObjectName("ORVMainForm");
        listBox = new QListWidget(mainWindow);
        listBox->setObjectName("EbookListBox");
        groupButton = new QPushButton("Open a group...", mainWindow);
        groupButton->setObjectName("OpenGroupOfEbooksButton");
        // Hidden explicitly, so that it counts as visible later only if the program shows it,
        // which is how the tests recognise debug mode on the main window.
        groupButton->hide();
        mainWindow->setCentralWidget(listBox);
        registry = new TEbookWindowRegistry(mainWindow, listBox, groupButton);
        menu = new TApplicationMenu(mainWindow, registry);
        windowsStyleBar = new QMenuBar(mainWindow);
        menu->BuildWindowsStyleMenu(windowsStyleBar);
        // Keeps the request as well as answering it, so a test can check what the picker would
        // have offered, such as the default name and extension.
        registry->fRunFilePicker = [this](const TEbookFilePickerRequest& request) {
            pickerRequests.push_back(request);
            return pickerAnswer;
        };
        registry->fRunConfirmReplace = [this](const TConfirmReplaceEbookRequest&) {
            ++replaceQuestions;
            return replaceAnswer;
        };
        mainWindow->show();
    }

    // Undoes SetUp from the inside out: the ebook windows are closed and their pending deletions
    // carried out first, then the main window goes, then the environment is put back, and the base
    // fixture comes last. Deleting the main window earlier would leave closing ebook windows with
    // a registry and a list box that may be gone.
    void TearDown() override
    {
        registry->CloseAllEbookWindows();
        ProcessDeletes();
        delete mainWindow;
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->value)
                setenv(it->name, it->value->c_str(), 1);
            else
                unsetenv(it->name);
        }
        EbookWindowFixture::TearDown();
    }

    // Must be called before the first ebook is opened: the factory is used for new windows only,
    // and the test's static_cast to the recording type relies on it.
    void UseRecordingWindows()
    {
        registry->fMakeEbookWindow = [] { return new TRecordingEbookWindow; };
    }

    // Takes the same path as a user: the file goes in as the picker's answer, the Open item is
    // triggered, and the window is then looked up by file name. The result is null when the
    // program refused the file, so callers that need a window assert on it first.
    TEbookWindow* OpenByMenu(const std::string& file)
    {
        pickerAnswer = {QString::fromStdString(file)};
        menu->Action("MacMenuFileOpenEbook")->trigger();
        return registry->GetEbookWindowByFileName(file);
    }

    // Accepts the name of a whole menu or of a single item. Menus are tried first, and a menu's
    // state is read from its menuAction, since that is what greys out its title in the bar.
    bool Enabled(const std::string& name) const
    {
        if (QMenu* m = menu->Menu(name))
            return m->menuAction()->isEnabled();
        return menu->Action(name)->isEnabled();
    }
};

TEST_F(RegistryTest, OpenRefusesNamesWithTheirMessages)
{
    // These three files really exist, so the refusals below come from their names and not from a
    // missing file.
    WriteEbookWithLine(File("$GAME$.4MD"), {});
    WriteEbookWithLine(File("Old.2MD"), {});
    WriteEbookWithLine(File("Games.PGN"), {});
    struct Row {
        const char* name;
        std::string file;
        const char* message;   // empty: no message
        bool debugMode;
    };
    // The code word row has to stay last: it makes groupButton visible and nothing in the loop
    // hides it again, so a later row that expects no debug mode would fail on the button.
    const Row rows[] = {
        {"temporary game ebook", File("$GAME$.4MD"),
         "This file is a temporary file used by the program.  It cannot be opened.\rEbooks are usually kept in "
         "another folder.",
         false},
        {"missing file", File("Missing.4MD"), "This file does not exist.", false},
        {"older format", File("Old.2MD"),
         "This file has the extension of the older Windows format.\rIt cannot be read by the Macintosh "
         "version.\rUse the matching Windows version to convert this file to the current format.",
         false},
        {"other extension", File("Games.PGN"), "The file extension is not a ORV file extension. (4MD)", false},
        {"hidden code word in any case", File("x" + std::string("showdebugs") + ".4MD"), "", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Reset for each row, so that the mode seen afterwards was switched on by this row's file
        // name.
        gDebugMode = false;
        dialogs->Clear();
        OpenByMenu(row.file);
        EXPECT_TRUE(registry->EbookWindows().empty());
        std::vector<std::string> texts = ShownTexts();
        if (*row.message)
            EXPECT_EQ(texts, std::vector<std::string>{row.message});
        else
            EXPECT_TRUE(texts.empty());
        EXPECT_EQ(gDebugMode, row.debugMode);
        // isVisibleTo asks whether the button would show if the main window does, so the check
        // doesn't depend on the window's own state.
        EXPECT_EQ(groupButton->isVisibleTo(mainWindow), row.debugMode);
    }
}

// The name is chosen without an extension: "Repertoire" becomes Repertoire.4MD on disk and shows
// as "Repertoire" in the list. The folder of the new file also becomes the BookFolder preference,
// with a closing slash.
TEST_F(RegistryTest, NewEbookHoldsTheStartPositionAndIsListed)
{
    pickerAnswer = {QString::fromStdString(File("Repertoire"))};
    menu->Action("MacMenuFileNewEbook")->trigger();
    ASSERT_EQ(registry->EbookWindows().size(), 1u);
    TEbookWindow* window = registry->EbookWindows().front();
    EXPECT_EQ(window->GetFileName(), File("Repertoire.4MD"));
    EXPECT_EQ(listBox->item(0)->text().toStdString(), "Repertoire");
    EXPECT_EQ(gPreferences.BookFolder, folder.string() + "/");
    ASSERT_EQ(pickerRequests.size(), 1u);
    EXPECT_TRUE(pickerRequests[0].Save);
    EXPECT_EQ(pickerRequests[0].FileName, "New Ebook");
    EXPECT_EQ(pickerRequests[0].DefaultExt, "4MD");
    // The window's own bar: the same menus and items as the main window's, its own actions.
    auto itemsOf = [](QMenuBar* bar) {
        // Flattens a bar into one list, each menu's name followed by its items' names, so an item
        // that moves to another menu or changes its place makes the comparison fail.
        std::vector<std::string> names;
        for (QAction* menuAction : bar->actions()) {
            names.push_back(menuAction->objectName().toStdString());
            for (QAction* item : menuAction->menu()->actions())
                names.push_back(item->objectName().toStdString());
        }
        return names;
    };
    // Without this check the comparison below would prove nothing, as one shared bar is equal to
    // itself.
    ASSERT_NE(window->menuBar(), mainWindow->menuBar());
    EXPECT_EQ(itemsOf(window->menuBar()), itemsOf(mainWindow->menuBar()));
    EXPECT_NE(menu->Action("MacMenuFileAddEbook", window), menu->Action("MacMenuFileAddEbook"));
    // Reads the file through a second book object while the window is still open. The single
    // position is the start position, as no move has been entered.
    TBook45 book;
    book.OpenDatabase(File("Repertoire.4MD"));
    EXPECT_EQ(book.NumberOfPositions(), 1);
}

TEST_F(RegistryTest, NewEbookOverAnExistingOneAsksFirst)
{
    WriteEbookWithLine(File("Old.4MD"), {"e4", "e5"});
    pickerAnswer = {QString::fromStdString(File("Old.4MD"))};
    replaceAnswer = false;
    menu->Action("MacMenuFileNewEbook")->trigger();
    // The counter shows that the question was really asked, so the missing window below is due to
    // the answer and not to some earlier refusal.
    EXPECT_EQ(replaceQuestions, 1);
    EXPECT_TRUE(registry->EbookWindows().empty());
    {
        TBook45 book;
        book.OpenDatabase(File("Old.4MD"));
        // Three positions: the start, the one after 1.e4 and the one after 1...e5. The old
        // contents have survived the refusal, and the scope ends this reader before the file is
        // replaced.
        EXPECT_EQ(book.NumberOfPositions(), 3);
    }
    replaceAnswer = true;
    menu->Action("MacMenuFileNewEbook")->trigger();
    ASSERT_EQ(registry->EbookWindows().size(), 1u);
    TBook45 book;
    book.OpenDatabase(File("Old.4MD"));
    // Down from three positions to the start position alone, so the old file was replaced and not
    // merely opened.
    EXPECT_EQ(book.NumberOfPositions(), 1);
}

// The code word is the whole file name here, chosen through New and without an extension. It acts
// as a switch only, so no ebook window comes of it.
TEST_F(RegistryTest, NewEbookNamedWithTheCodeWordSwitchesOnDebugMode)
{
    pickerAnswer = {QString::fromStdString(File(kDefaultDebugCodeWord))};
    menu->Action("MacMenuFileNewEbook")->trigger();
    EXPECT_TRUE(gDebugMode);
    EXPECT_TRUE(registry->EbookWindows().empty());
}

// A name with a line break could not be kept by the session lists: Open and New refuse it
// when it is chosen, before any window or folder preference takes it.
TEST_F(RegistryTest, ChosenNamesWithALineBreakAreRefused)
{
    // Covers a line feed in the folder name and a carriage return in the file name. Both files
    // exist, so Open can't be refusing them as missing; the third name below has no file, which is
    // the usual case for New.
    std::filesystem::create_directories(folder / "a\nb");
    WriteEbookWithLine(File("a\nb/Line.4MD"), {"e4"});
    WriteEbookWithLine(File("Two\rLines.4MD"), {"e4"});
    const std::string bookFolder = gPreferences.BookFolder;
    for (const char* item : {"MacMenuFileOpenEbook", "MacMenuFileNewEbook"})
        for (const char* name : {"a\nb/Line.4MD", "Two\rLines.4MD", "New\nOne"}) {
            SCOPED_TRACE(std::string(item) + " " + name);
            pickerAnswer = {QString::fromStdString(File(name))};
            menu->Action(item)->trigger();
            EXPECT_EQ(ShownTexts(), std::vector<std::string>{testfiles::kLineBreakRefused});
            EXPECT_TRUE(registry->EbookWindows().empty());
            EXPECT_EQ(listBox->count(), 0);
            EXPECT_EQ(gPreferences.BookFolder, bookFolder);
        }
    // Two\rLines.4MD exists, so New would have asked about replacing it if the name had been
    // checked later. Zero questions show that the refusal comes first.
    EXPECT_EQ(replaceQuestions, 0);
    EXPECT_FALSE(std::filesystem::exists(File("New\nOne.4MD")));
}

// One window per file; names are compared as canonical paths, with letter case.
TEST_F(RegistryTest, OpeningTwiceGivesOneWindow)
{
    // Two files whose names differ only in letter case, so this test needs a file system that
    // keeps them apart.
    WriteEbookWithLine(File("Main.4MD"), {"d4"});
    WriteEbookWithLine(File("main.4MD"), {"c4"});
    TEbookWindow* first = OpenByMenu(File("Main.4MD"));
    ASSERT_NE(first, nullptr);
    // The extra "." makes a different text for the same path, so a plain comparison of the strings
    // would open a second window here.
    EXPECT_EQ(OpenByMenu((folder / "." / "Main.4MD").string()), first);
    EXPECT_EQ(OpenByMenu(File("Main.4MD")), first);
    EXPECT_EQ(registry->EbookWindows().size(), 1u);
    EXPECT_EQ(listBox->count(), 1);
    EXPECT_TRUE(registry->ThisBookIsOpen(File("Main.4MD")));

    TEbookWindow* other = OpenByMenu(File("main.4MD"));
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    EXPECT_EQ(registry->EbookWindows().size(), 2u);
    EXPECT_EQ(listBox->count(), 2);
    EXPECT_EQ(registry->GetEbookWindowByFileName(File("MAIN.4MD")), nullptr);
}

TEST_F(RegistryTest, DamagedEbookLeavesNoWindow)
{
    std::string file = File("Broken.4MD");
    WriteEbookWithLine(file, {"e4"});
    // Changes the stored moves directly in the database, so the file still opens as a database and
    // the damage only shows when the position is read.
    RawExec(file, "UPDATE tMainPosition SET fcandidate_moves = 'garbage~'");
    OpenByMenu(file);
    EXPECT_TRUE(registry->EbookWindows().empty());
    EXPECT_EQ(listBox->count(), 0);
    std::vector<std::string> texts = ShownTexts();
    ASSERT_FALSE(texts.empty());
    // rfind with position 0 is a test for the beginning of the text: what follows this sentence in
    // the message is left open.
    EXPECT_EQ(texts.back().rfind("This ebook appears to be damaged and cannot be opened.", 0), 0u);
}

// The focused ebook window keeps its role while the main window is active; another
// ebook window takes it over; closing the focused one clears it.
TEST_F(RegistryTest, FocusFollowsTheEbookWindows)
{
    WriteEbookWithLine(File("A.4MD"), {});
    WriteEbookWithLine(File("B.4MD"), {});
    TEbookWindow* a = OpenByMenu(File("A.4MD"));
    TEbookWindow* b = OpenByMenu(File("B.4MD"));
    ASSERT_TRUE(a && b);

    QApplication::setActiveWindow(a);
    EXPECT_EQ(registry->FocusedEbookWindow(), a);
    EXPECT_TRUE(Enabled("MacMenuEdit"));
    QApplication::setActiveWindow(mainWindow);
    EXPECT_EQ(registry->FocusedEbookWindow(), a);
    EXPECT_TRUE(Enabled("MacMenuEdit"));

    QApplication::setActiveWindow(b);
    EXPECT_EQ(registry->FocusedEbookWindow(), b);
    // The drop names the window that gives up the focus, and it counts only if that window still
    // has it. Otherwise a late call from A would take the menus away from B.
    registry->DropMeAsTheFocusedEbookWindow(a);   // a late drop of the older window
    EXPECT_EQ(registry->FocusedEbookWindow(), b);

    a->close();
    ProcessDeletes();
    EXPECT_EQ(registry->FocusedEbookWindow(), b);
    EXPECT_TRUE(Enabled("MacMenuEdit"));
    EXPECT_EQ(listBox->count(), 1);

    // The Close item goes to the focused window, which is B by now. With A already closed, this
    // leaves the registry and the list box empty.
    menu->Action("MacMenuFileCloseEbook")->trigger();
    ProcessDeletes();
    EXPECT_EQ(registry->FocusedEbookWindow(), nullptr);
    EXPECT_FALSE(Enabled("MacMenuEdit"));
    EXPECT_TRUE(registry->EbookWindows().empty());
    EXPECT_EQ(listBox->count(), 0);
}

TEST_F(RegistryTest, EbookMenusFollowTheFocus)
{
    // The value says whether the entry is enabled while no ebook is focused. The PGN menu itself
    // stays enabled because its two online items work without an ebook, while its export and
    // import items don't.
    const std::map<std::string, bool> withoutEbook = {
        {"MacMenuApplication", true},         {"MacMenuFile", true},
        {"MacMenuGames", true},               {"MacMenuHelp", true},
        {"MacMenuEdit", false},               {"MacMenuEPD", false},
        {"MacMenuGo", false},                 {"MacMenuEngine", false},
        {"MacMenuCommands", false},           {"MacMenuCandidate", false},
        {"MacMenuPGN", true},                 {"MacMenuPGNLoadLastLichessGame", true},
        {"MacMenuPGNPrepareAgainstOnlineOpponent", true},
        {"MacMenuPGNExportLine", false},      {"MacMenuPGNExportEbook", false},
        {"MacMenuPGNImportGames", false},     {"MacMenuFileNewEbook", true},
        {"MacMenuFileOpenEbook", true},       {"MacMenuFileCloseEbook", false},
        {"MacMenuFileRenameEbook", false},    {"MacMenuFileDeleteEbook", false},
        {"MacMenuFileCopyEbook", false},      {"MacMenuFileImportEbook", false},
        {"MacMenuFileAddEbook", false},       {"MacMenuFileAboutThisEbook", false},
        {"MacMenuFileInstallSampleEbooks", true}, {"MacMenuGamesFindGamesWithThisMoveOrder", true},
    };
    // An item that is not built yet stays disabled whatever the focus.
    auto built = [&](const std::string& name) {
        // An ebook item and a main command are looked up in different places, so the table entry's
        // IsEbookCommand decides which of the two answers.
        for (const TMenuItemEntry& item : ApplicationMenuItems())
            if (name == item.ObjectName)
                return item.IsEbookCommand ? TApplicationMenu::EbookItemIsBuilt(name)
                                           : menu->MainCommandIsBuilt(item.MainCommand);
        return true;   // a whole menu
    };
    for (const auto& [name, enabled] : withoutEbook)
        EXPECT_EQ(Enabled(name), enabled && built(name)) << name << " without an ebook";

    WriteEbookWithLine(File("A.4MD"), {});
    TEbookWindow* a = OpenByMenu(File("A.4MD"));
    ASSERT_NE(a, nullptr);
    // Called directly instead of waiting for the window system to activate the window, so the
    // focus is certain before the menus are read.
    a->FormActivate();
    for (const auto& [name, enabled] : withoutEbook)
        EXPECT_EQ(Enabled(name), built(name)) << name << " with a focused ebook";
}

// Every ebook item reaches the focused window with its command and argument, and does
// nothing while no ebook window is focused.
TEST_F(RegistryTest, EveryEbookItemReachesTheFocusedWindow)
{
    UseRecordingWindows();
    WriteEbookWithLine(File("A.4MD"), {});
    WriteEbookWithLine(File("B.4MD"), {});
    auto* a = static_cast<TRecordingEbookWindow*>(OpenByMenu(File("A.4MD")));
    auto* b = static_cast<TRecordingEbookWindow*>(OpenByMenu(File("B.4MD")));
    ASSERT_TRUE(a && b);
    // The window opened last is the focused one at once.
    EXPECT_EQ(registry->FocusedEbookWindow(), b);
    // Leaves both windows open with neither of them focused. The commands sent next must reach no
    // window, although there are two that could take them.
    registry->DropMeAsTheFocusedEbookWindow(b);
    ASSERT_EQ(registry->FocusedEbookWindow(), nullptr);

    // Calls Trigger with the table entry and not the QAction, so the result doesn't depend on
    // whether the action is enabled.
    for (const TMenuItemEntry& item : ApplicationMenuItems())
        if (item.IsEbookCommand)
            menu->Trigger(item);
    EXPECT_TRUE(a->calls.empty());
    EXPECT_TRUE(b->calls.empty());

    b->FormActivate();
    for (const TMenuItemEntry& item : ApplicationMenuItems()) {
        if (!item.IsEbookCommand)
            continue;
        SCOPED_TRACE(item.ObjectName);
        b->calls.clear();
        menu->Action(item.ObjectName)->trigger();
        if (!TApplicationMenu::EbookItemIsBuilt(item.ObjectName)) {
            EXPECT_TRUE(b->calls.empty());
            continue;
        }
        // An assertion that ends the test, because the next lines read calls[0].
        ASSERT_EQ(b->calls.size(), 1u);
        EXPECT_EQ(b->calls[0], item.EbookCall);
        EXPECT_EQ(EbookCommandName(b->calls[0].Command), EbookCommandName(item.EbookCall.Command));
    }
    EXPECT_TRUE(a->calls.empty());

    // The glyph items carry the glyph values 1 to 7 in menu order.
    std::vector<int> glyphs;
    // Collected in table order, so this checks the order of the glyph items as well as their
    // values.
    for (const TMenuItemEntry& item : ApplicationMenuItems())
        if (item.IsEbookCommand && item.EbookCall.Command == TEbookCommand::kChangeDiacriticTo)
            glyphs.push_back(item.EbookCall.Argument);
    EXPECT_EQ(glyphs, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(RegistryTest, NoShortcutIsUsedTwice)
{
    std::map<QKeySequence, std::string> owners;
    for (QAction* action : menu->AllActions()) {
        if (action->shortcut().isEmpty())
            continue;
        // emplace leaves an existing entry alone: when a shortcut comes up again, added is false
        // and at still points to the first owner, which lets the message name both items.
        auto [at, added] = owners.emplace(action->shortcut(), action->objectName().toStdString());
        EXPECT_TRUE(added) << action->shortcut().toString().toStdString() << " on " << at->second << " and "
                           << action->objectName().toStdString();
    }
    const std::map<std::string, QKeySequence> mapped = {
        {"MacMenuApplicationPreferences", QKeySequence("Ctrl+,")},
        {"MacMenuApplicationQuit", QKeySequence("Ctrl+Q")},
        {"MacMenuFileCloseEbook", QKeySequence("Ctrl+Shift+W")},
        {"MacMenuEditResetToDefaultSettings", QKeySequence("Ctrl+Shift+Alt+R")},
        {"MacMenuCommandsAddMovesThatTranspose", QKeySequence("Ctrl+Shift+T")},
        {"MacMenuEditPasteEngineAnalysis", QKeySequence("Ctrl+Shift+P")},
        {"MacMenuGoForwardOnePly", QKeySequence("Ctrl+Return")},
    };
    for (const auto& [name, keys] : mapped)
        EXPECT_EQ(menu->Action(name)->shortcut(), keys) << name;
    EXPECT_EQ(windowsStyleBar->findChild<QAction*>("MenuBarFileICCWizard")->shortcut(), QKeySequence("Ctrl+Shift+Q"));
    // Each replaced item must carry its substitute combination, and the combination it gave up
    // must belong to some other action. If that one became free, the replacement would no longer
    // be needed and this check would fail.
    for (const TShortcutReplacement& replaced : kShortcutReplacements) {
        EXPECT_EQ(menu->Action(replaced.ObjectName)->shortcut(), QKeySequence(replaced.Used));
        EXPECT_TRUE(owners.count(QKeySequence(replaced.Mapped))) << "the mapped combination is taken";
    }
    for (QAction* action : menu->Actions())
        EXPECT_TRUE(action->text() != "Hide Others" && action->text() != "Show All");
}

TEST_F(RegistryTest, FailingCloseEbookIsReported)
{
    // Set before the ebook is opened, since the factory only affects windows made afterwards.
    registry->fMakeEbookWindow = [] { return new TFailingEbookWindow; };
    WriteEbookWithLine(File("A.4MD"), {});
    TEbookWindow* a = OpenByMenu(File("A.4MD"));
    ASSERT_NE(a, nullptr);
    QApplication::setActiveWindow(a);
    dialogs->Clear();
    menu->Action("MacMenuFileCloseEbook")->trigger();
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"Ebook had an error while closing.\r\r" + File("A.4MD")});
}

TEST_F(RegistryTest, CommandsMenuShowsTheFocusedWindowsOrientation)
{
    QAction* whiteAtBottom = menu->Action("MacMenuCommandsWhiteAtBottom");
    // Called by hand in place of opening the menu. The states of this menu's items are brought up
    // to date here, so the test repeats the call after each change before it reads them.
    menu->CommandsMenuAboutToShow();
    EXPECT_FALSE(whiteAtBottom->isEnabled());
    WriteEbookWithLine(File("A.4MD"), {});
    TEbookWindow* a = OpenByMenu(File("A.4MD"));
    ASSERT_NE(a, nullptr);
    QApplication::setActiveWindow(a);
    menu->CommandsMenuAboutToShow();
    EXPECT_TRUE(whiteAtBottom->isEnabled());
    EXPECT_TRUE(whiteAtBottom->isChecked());
    EXPECT_FALSE(menu->Action("MacMenuCommandsStopTraining")->isEnabled());
    whiteAtBottom->trigger();
    menu->CommandsMenuAboutToShow();
    EXPECT_FALSE(a->WhiteIsAtBottom());
    EXPECT_FALSE(whiteAtBottom->isChecked());
}

TEST_F(RegistryTest, ReadOnlyTickFollowsTheWindow)
{
    std::string file = File("Locked.4MD");
    WriteEbookWithLine(file, {});
    {
        // The read-only mark is stored in the file by this separate book, which is gone before the
        // window opens the file and finds the mark.
        TBook45 book;
        book.OpenDatabase(file);
        book.SetReadOnly(true);
    }
    QAction* tick = menu->Action("MacMenuEditReadOnly");
    TEbookWindow* window = OpenByMenu(file);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"This ebook was opened \"Read Only.\"  \rLocked.4MD"});
    EXPECT_TRUE(tick->isChecked());
    window->FormActivate();
    tick->trigger();
    EXPECT_FALSE(tick->isChecked());
    EXPECT_FALSE(window->BookOpenedReadOnly());
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"The book can now be edited."});
    // Ticked again so that the last check means something: the tick is on before the window
    // closes, and only the closing can clear it.
    tick->trigger();
    EXPECT_TRUE(tick->isChecked());
    window->close();
    ProcessDeletes();
    EXPECT_FALSE(tick->isChecked());
}

// An ebook the last session kept read-only comes back read-only and stores nothing.
TEST_F(RegistryTest, ReopenedReadOnlyEbookRefusesEdits)
{
    std::string file = File("Session.4MD");
    WriteEbookWithLine(file, {"e4"});
    // The file itself carries no read-only mark; the second argument alone brings the state over
    // from the last session.
    TEbookWindow* window = registry->ReopenEbookFromLastSession(file, true);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->BookOpenedReadOnly());
    EXPECT_TRUE(menu->Action("MacMenuEditReadOnly")->isChecked());
    window->CommentEditor->setPlainText("edited");
    // Asks for the edited comment to be stored, as a normal window would do. The file is then read
    // with a new book after the window has gone, so text that was only held in memory can't
    // mislead the check.
    window->UpdateTheBook();
    window->close();
    ProcessDeletes();
    TBook45 book;
    book.OpenDatabase(file);
    TPositionInformation start;
    start.Board = TChessPosition::InitialBoard();
    std::vector<std::string> comments;
    book.FillInEverything(start, &comments);
    EXPECT_TRUE(comments.empty());
}

TEST_F(RegistryTest, OtherEbooksHoldingAPositionNeverListTheAskingWindow)
{
    WriteEbookWithLine(File("A.4MD"), {"e4"});
    WriteEbookWithLine(File("B.4MD"), {"d4"});
    WriteEbookWithLine(File("C.4MD"), {"e4"});
    ASSERT_TRUE(OpenByMenu(File("A.4MD")) && OpenByMenu(File("B.4MD")) && OpenByMenu(File("C.4MD")));
    // Starts with an entry that must disappear, which shows that the call replaces the list and
    // doesn't add to it.
    std::vector<std::string> list{"stale"};
    // Index 0 of the line is the start position and index 1 the one after 1.e4. A and C hold it,
    // but A is asking, so only C remains.
    registry->GetOtherEbooksContainingThisBoard(BoardsOfLine({"e4"})[1], File("A.4MD"), list);
    EXPECT_EQ(list, std::vector<std::string>{File("C.4MD")});
    registry->GetOtherEbooksContainingThisBoard(TChessPosition::InitialBoard(), File("A.4MD"), list);
    EXPECT_EQ(list, (std::vector<std::string>{File("B.4MD"), File("C.4MD")}));
    // An ebook that a threaded import is writing is not read meanwhile.
    TEbookWindow* importing = registry->EbookWindows().back();
    // The last window is C's, the only other ebook with 1.e4, so skipping it leaves the list
    // empty. The flag is set by hand without a real import and is cleared before the check, so
    // that it doesn't linger until the window is closed.
    importing->fImportRunning = true;
    registry->GetOtherEbooksContainingThisBoard(BoardsOfLine({"e4"})[1], File("A.4MD"), list);
    importing->fImportRunning = false;
    EXPECT_TRUE(list.empty());
}

// The "M" button shows while another open ebook holds the position; its menu names that
// ebook without folder and extension, and choosing it brings that ebook's window forward.
TEST_F(RegistryTest, OtherEbooksMenuBringsThatWindowForward)
{
    gPreferences.ShowInterbookTranspositions = true;
    WriteEbookWithLine(File("A.4MD"), {"e4", "e5"});
    WriteEbookWithLine(File("Black Repertoire.4MD"), {"e4", "c5"});
    WriteEbookWithLine(File("C.4MD"), {"d4"});
    TEbookWindow* a = OpenByMenu(File("A.4MD"));
    TEbookWindow* b = OpenByMenu(File("Black Repertoire.4MD"));
    ASSERT_TRUE(a && b && OpenByMenu(File("C.4MD")));
    QApplication::setActiveWindow(a);
    auto entries = [&] {
        // Clicks the button, which fills and opens the popup, then copies the texts and hides the
        // popup again. The actions stay in the menu after hiding, so the test can trigger one of
        // them later.
        a->InterBookTranspositionSpeedButton->click();
        QStringList texts;
        for (QAction* action : a->InterbookTranspositionPopupMenu->actions())
            texts << action->text();
        a->InterbookTranspositionPopupMenu->hide();
        return texts;
    };
    // The other two ebooks were opened after A, so A's position is looked up again before its
    // button is checked.
    a->GetPositionInformation();
    EXPECT_TRUE(a->InterBookTranspositionSpeedButton->isVisible());
    EXPECT_EQ(a->InterBookTranspositionSpeedButton->text(), "M");
    EXPECT_EQ(entries(), (QStringList{"Black Repertoire", "C"}));

    a->CandidatePane->setCurrentRow(0);
    a->PlayHighlightedCandidate();   // 1.e4: only the second ebook has it
    EXPECT_TRUE(a->InterBookTranspositionSpeedButton->isVisible());
    EXPECT_EQ(entries(), QStringList{"Black Repertoire"});
    a->InterbookTranspositionPopupMenu->actions().front()->trigger();
    // The window system may activate B with a delay. The loop allows 200 rounds of at most 10 ms,
    // about two seconds, and ends as soon as B is active.
    for (int i = 0; i < 200 && QApplication::activeWindow() != b; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(QApplication::activeWindow(), b);
    EXPECT_EQ(registry->FocusedEbookWindow(), b);

    a->CandidatePane->setCurrentRow(0);
    a->PlayHighlightedCandidate();   // 1...e5: no other ebook
    EXPECT_FALSE(a->InterBookTranspositionSpeedButton->isVisible());
    EXPECT_TRUE(ShownTexts().empty());
}

TEST_F(RegistryTest, EngineStartNeedsTheEngineFile)
{
    TChessEngineControllerUCIForMacintosh controller;
    gChessEngineController = &controller;
    gPreferences.ChessEngineUCIFileName = File("no-engine");
    registry->StartChessEngine();
    // The global points to a local object, so it is cleared before the test ends and the
    // controller is destroyed.
    gChessEngineController = nullptr;
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"The engine file does not exist.\n" + File("no-engine")});
    EXPECT_FALSE(controller.Connected());
}

TEST_F(RegistryTest, ResetPreferencesToDefaultsAsksFirst)
{
    // A marker that differs from the default size, as the last comparison needs: it stays at 77
    // after a refusal and must have changed after a reset.
    gPreferences.PastMovesFontSize = 77;
    dialogs->QueueAnswer(false);
    windowsStyleBar->findChild<QAction*>("MenuBarFileResetPreferences")->trigger();
    EXPECT_EQ(gPreferences.PastMovesFontSize, 77);
    dialogs->Clear();
    dialogs->QueueAnswer(true);
    windowsStyleBar->findChild<QAction*>("MenuBarFileResetPreferences")->trigger();
    EXPECT_NE(gPreferences.PastMovesFontSize, 77);
    std::vector<std::string> texts = ShownTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "The program will need to be restarted before some of the changes will take effect.");
}

TEST_F(RegistryTest, QuitClosesTheMainWindowAndHideMinimises)
{
    // Hide has to come first, since Quit closes the window. A minimised window still counts as
    // visible in Qt, so the final check shows the effect of Quit and not of Hide.
    menu->Action("MacMenuApplicationHide")->trigger();
    EXPECT_TRUE(mainWindow->isMinimized());
    menu->Action("MacMenuApplicationQuit")->trigger();
    EXPECT_FALSE(mainWindow->isVisible());
}

} // namespace
