/*
 * Runs the program's whole main block inside the test, from the splash screen to shut-down. The
 * call blocks, so a timer polls the top-level windows every 20 ms from within its event loop,
 * notes what it saw and closes the main window, which lets the call return. The expectations after
 * it read the notes and check that the main window and the engine controller are gone.
 */
#include <gtest/gtest.h>

#include <QMenuBar>
#include <QTimer>

#include "MainBlock.h"
#include "MainWindow.h"
#include "ShellTestSupport.h"
#include "SplashScreenDialog.h"

using namespace shelltest;

namespace {

template <class W>
W* FindTopLevel()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<W*>(widget))
            return found;
    return nullptr;
}

class MainBlock : public FreshAccount {};

TEST_F(MainBlock, SplashThenMainWindowThenStartupTasksThenShutDown)
{
    ScopedScriptedDialogs dialogs;
    bool splashShown = false;
    bool splashGoneWhenMainWindowRan = false;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* splash = FindTopLevel<TSplashScreenDialog>(); splash && splash->isVisible()) {
            splashShown = true;
            EXPECT_EQ(splash->size(), QSize(541, 328));
        }
        auto* form = FindTopLevel<TORVMainForm>();
        // Closes only once the start-up tasks are done and their timer has stopped; closing at
        // first sight would cut the run short before them.
        if (form && form->isVisible() && !form->StartupTasksNeedDone() && !form->StartupTaskTimer->isActive()) {
            splashGoneWhenMainWindowRan = FindTopLevel<TSplashScreenDialog>() == nullptr;
            EXPECT_TRUE(form->MenuBar->isHidden());
            form->close();
        }
    });
    watch.start();
    const int exitCode = RunMainBlock(*TestApp());
    watch.stop();

    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(splashShown);
    EXPECT_TRUE(splashGoneWhenMainWindowRan);
    EXPECT_EQ(FindTopLevel<TORVMainForm>(), nullptr);
    EXPECT_EQ(gChessEngineController, nullptr);
    EXPECT_TRUE(fs::exists(SettingsFolder() / "OrvantaPrefs136.INI"));
}

} // namespace
