// Each window's own menu bar acts on that window: a command chosen in an ebook window's bar
// (or its shortcut while that window is active) changes that window's ebook whichever
// ebook window was focused last, each ebook window's menus are enabled for it, and a window
// that is brought forward is the focused one at once. Run offscreen and under an X server
// without a window manager.

#include <gtest/gtest.h>

#include <QAction>
#include <QFileDialog>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <memory>

#include "2DPieceLibraryPNG.h"
#include "ApplicationMenu.h"
#include "EbookWindow.h"
#include "EbookWindowRegistry.h"
#include "EbookWindowTestSupport.h"
#include "GuardedApplication.h"
#include "MainWindow.h"
#include "ModalRunner.h"
#include "ShellTestSupport.h"
#include "WalkProgressDialog.h"

using namespace shelltest;

namespace {

const std::vector<const char*> kEbookMenus = {"MacMenuEdit", "MacMenuEPD", "MacMenuGo",
                                              "MacMenuEngine", "MacMenuCommands", "MacMenuCandidate"};
const std::vector<const char*> kEbookItems = {"MacMenuFileAddEbook", "MacMenuFileImportEbook",
                                              "MacMenuFileCloseEbook", "MacMenuPGNImportGames"};

// The positions of an ebook, counted by the sqlite3 tool.
int PositionsBySqlite(const std::string& file)
{
    QProcess sqlite;
    sqlite.start("sqlite3", {QString::fromStdString(file), "SELECT COUNT(*) FROM tMainPosition"});
    if (!sqlite.waitForFinished(30000))
        return -1;
    return sqlite.readAllStandardOutput().trimmed().toInt();
}

class WindowMenuBars : public FreshAccount {
protected:
    void SetUp() override
    {
        FreshAccount::SetUp();
        fPreviousRunner = SetModalRunner([this](QDialog& dialog) {
            if (auto* picker = qobject_cast<QFileDialog*>(&dialog); picker && !fPick.empty()) {
                picker->selectFile(QString::fromStdString(fPick));
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        });
        SetPausesBeforeHiding(false);
        fForm = std::make_unique<TORVMainForm>();
        fForm->PieceLibrary()->SetAnimationSpeed(0);
        fForm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fForm.get()));
        // The start-up tasks are over before the test begins.
        fForm->FormActivate();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !fForm->StartupTaskTimer->isActive(); }, 10000));
        const fs::path folder = DataFolder() / "Ebooks";
        fA = (folder / "Repertoire.4MD").string();
        fB = (folder / "Other.4MD").string();
        fC = (folder / "Source.4MD").string();
        fs::create_directories(folder);
        ebookwindowtest::WriteEbookWithLine(fA, {"e4", "e5"});
        ebookwindowtest::WriteEbookWithLine(fB, {"d4"});
        ebookwindowtest::WriteEbookWithLine(fC, {"c4", "c5", "Nf3"});
        fWindowA = Open(fA);
        fWindowB = Open(fB);
        ASSERT_TRUE(fWindowA && fWindowB);
        fDialogs->TakeShown();
    }
    void TearDown() override
    {
        fForm->close();
        fForm.reset();
        SetPausesBeforeHiding(true);
        SetModalRunner(fPreviousRunner);
        FreshAccount::TearDown();
    }
    TEbookWindowRegistry* Registry() const { return fForm->EbookWindowRegistry(); }
    TApplicationMenu* Menu() const { return fForm->ApplicationMenu(); }

    TEbookWindow* Open(const std::string& file)
    {
        TEbookWindow* window = Registry()->OpenEbookWindow(file, false);
        if (window) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        }
        return window;
    }

    // Opens the menu in the window's bar with the mouse and clicks the item.
    void Choose(QMainWindow* window, const char* menuName, const char* itemName)
    {
        QMenuBar* bar = window->menuBar();
        QMenu* menu = Menu()->Menu(menuName, window);
        QAction* item = Menu()->Action(itemName, window);
        ASSERT_TRUE(bar && menu && item) << itemName;
        ASSERT_EQ(menu->parentWidget(), bar);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 5000)) << menuName << " did not open";
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }

    void ExpectEbookMenusEnabledIn(QMainWindow* window)
    {
        for (const char* name : kEbookMenus)
            EXPECT_TRUE(Menu()->Menu(name, window)->menuAction()->isEnabled()) << name;
        for (const char* name : kEbookItems)
            EXPECT_TRUE(Menu()->Action(name, window)->isEnabled()) << name;
    }

    // Makes the window the active one, as a click on it would.
    static void Activate(QWidget* window)
    {
        if (QGuiApplication::platformName() == "offscreen") {
            QApplication::setActiveWindow(window);
            return;
        }
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    }

    ScopedScriptedDialogs fDialogs;
    std::unique_ptr<TORVMainForm> fForm;
    std::string fA, fB, fC, fPick;
    TEbookWindow* fWindowA = nullptr;
    TEbookWindow* fWindowB = nullptr;
    TModalRunner fPreviousRunner;
};

TEST_F(WindowMenuBars, AddEbookFromAWindowsOwnMenuBarAddsIntoThatEbookOnly)
{
    // The window opened last is the focused one; the other's own bar works all the same.
    ASSERT_EQ(Registry()->FocusedEbookWindow(), fWindowB);
    ExpectEbookMenusEnabledIn(fWindowA);
    ExpectEbookMenusEnabledIn(fWindowB);
    ASSERT_EQ(PositionsBySqlite(fA), 3);
    ASSERT_EQ(PositionsBySqlite(fB), 2);

    fPick = fC;
    Choose(fWindowA, "MacMenuFile", "MacMenuFileAddEbook");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fWindowA->WholeEbookCommandRunning(); }, 20000));
    EXPECT_EQ(PositionsBySqlite(fA), 6);   // the start position is in both
    EXPECT_EQ(PositionsBySqlite(fB), 2);
    EXPECT_EQ(PositionsBySqlite(fC), 4);
    // The window whose menu was used is the focused one now, for the main window's bar too.
    EXPECT_EQ(Registry()->FocusedEbookWindow(), fWindowA);
    ExpectEbookMenusEnabledIn(fWindowA);
    ExpectEbookMenusEnabledIn(fWindowB);
    ExpectEbookMenusEnabledIn(fForm.get());

    // Closing the focused window from its own bar leaves the other window's menus working.
    Choose(fWindowA, "MacMenuFile", "MacMenuFileCloseEbook");
    ebookwindowtest::ProcessDeletes();
    ASSERT_EQ(Registry()->EbookWindows().size(), 1u);
    ExpectEbookMenusEnabledIn(fWindowB);
    EXPECT_EQ(Texts(fDialogs->TakeShown()), std::vector<std::string>{});
}

TEST_F(WindowMenuBars, AShortcutActsOnTheActiveWindow)
{
    ASSERT_TRUE(fWindowA->WhiteIsAtBottom() && fWindowB->WhiteIsAtBottom());
    Activate(fWindowA);
    // The focus of the main window's bar lies elsewhere.
    Registry()->MakeMeTheFocusedEbookWindow(fWindowB);
    QTest::keyClick(fWindowA->CandidatePane, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(fWindowA->WhiteIsAtBottom());
    EXPECT_TRUE(fWindowB->WhiteIsAtBottom());

    Activate(fWindowB);
    QTest::keyClick(fWindowB->CandidatePane, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(fWindowA->WhiteIsAtBottom());
    EXPECT_FALSE(fWindowB->WhiteIsAtBottom());
}

// Bringing an open ebook forward (opening it again, a double click on the ebook list) makes
// it the focused window before any activation arrives, so the main window's bar acts on it.
TEST_F(WindowMenuBars, AWindowBroughtForwardIsTheFocusedOne)
{
    ASSERT_EQ(Registry()->FocusedEbookWindow(), fWindowB);
    Registry()->ActivateThisOpenBook(fA);
    EXPECT_EQ(Registry()->FocusedEbookWindow(), fWindowA);
    ExpectEbookMenusEnabledIn(fForm.get());

    fWindowB->hide();
    fWindowB->show();
    EXPECT_EQ(Registry()->FocusedEbookWindow(), fWindowB);

    fPick = fC;
    Registry()->ActivateThisOpenBook(fA);
    Choose(fForm.get(), "MacMenuFile", "MacMenuFileAddEbook");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fWindowA->WholeEbookCommandRunning(); }, 20000));
    EXPECT_EQ(PositionsBySqlite(fA), 6);
    EXPECT_EQ(PositionsBySqlite(fB), 2);
}

} // namespace
