// The application's dispatch is the last guard: an exception that leaves a timer's slot, an
// event handler or a handler inside a modal dialog is shown once and the program goes on.

#include <gtest/gtest.h>

#include <QDialog>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "GTypes.h"
#include "GuardedApplication.h"
#include "UserDialogs.h"
#include "Utils.h"

namespace {

class TThrowingWidget : public QWidget {
protected:
    void mousePressEvent(QMouseEvent*) override { throw EFileProblem("The file could not be read."); }
};

std::vector<std::string> ErrorTexts(ScriptedDialogs& dialogs)
{
    std::vector<std::string> texts;
    for (const auto& shown : dialogs.TakeShown())
        texts.push_back(shown.text);
    return texts;
}

TEST(DispatchGuard, AFailureThatReachesTheDispatchIsShownOnceAndTheProgramGoesOn)
{
    TOrvantaApplication* app = shelltest::GuardedTestApplication();
    ScopedScriptedDialogs dialogs;
    const int before = app->ExceptionsCaughtAtDispatch();

    // A timer's slot.
    bool later = false;
    QTimer::singleShot(0, [] { throw EDatabaseProblem("SQLite error: database is locked"); });
    QTimer::singleShot(5, [&] { later = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return later; }, 2000));
    EXPECT_EQ(ErrorTexts(*dialogs), std::vector<std::string>{"SQLite error: database is locked"});

    // An event handler, twice: each failure has its message.
    TThrowingWidget widget;
    widget.resize(50, 50);
    widget.show();
    QTest::mouseClick(&widget, Qt::LeftButton);
    QTest::mouseClick(&widget, Qt::LeftButton);
    EXPECT_EQ(ErrorTexts(*dialogs), (std::vector<std::string>{"The file could not be read.", "The file could not be read."}));

    // Inside a modal dialog's own loop: the dialog goes on and ends as asked.
    QDialog dialog;
    QTimer::singleShot(0, &dialog, [] { throw EInternalCheck("Assertion failure"); });
    QTimer::singleShot(20, &dialog, [&] { dialog.accept(); });
    EXPECT_EQ(dialog.exec(), int(QDialog::Accepted));
    EXPECT_EQ(ErrorTexts(*dialogs), std::vector<std::string>{kCommandFailedText});

    // Something that is no std::exception.
    QTimer::singleShot(0, [] { throw 42; });
    QTest::qWait(10);
    EXPECT_EQ(ErrorTexts(*dialogs), std::vector<std::string>{kCommandFailedText});

    EXPECT_EQ(app->ExceptionsCaughtAtDispatch() - before, 5);
}

} // namespace
