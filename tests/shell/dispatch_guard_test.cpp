// The application's dispatch is the last guard: an exception that leaves a timer's slot, an
// event handler or a handler inside a modal dialog is shown once and the program goes on.
// The handlers guard themselves all the same: the preferences dialog's reference-file
// buttons inside the dialog's own loop.

#include <gtest/gtest.h>

#include <QDialog>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <QPushButton>

#include "GTypes.h"
#include "GuardedApplication.h"
#include "MainWindow.h"
#include "ModalRunner.h"
#include "ProgramPreferencesDialog.h"
#include "ShellTestSupport.h"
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

// A reference file that is missing or cannot be opened, chosen in the running dialog: the
// button shows its message and the dialog goes on, closes as asked and opens again. (A
// failure that left the button's handler unwound through the dialog's own loop, which then
// stayed recorded in the dialog: its next close used that loop after its end.)
namespace fs = std::filesystem;

class PreferencesReferenceFiles : public shelltest::FreshAccount {};

TEST_F(PreferencesReferenceFiles, AMissingOrUnreadableFileShowsItsMessageInTheRunningDialog)
{
    TOrvantaApplication* app = shelltest::GuardedTestApplication();
    ScopedScriptedDialogs dialogs;
    const TModalRunner previous = SetModalRunner(nullptr);
    const fs::path missing = fRoot / "gone.TKT", notATree = fRoot / "text.TKT", notAnEbook = fRoot / "text.4MD";
    shelltest::WriteText(notATree, "not a tree\n");
    shelltest::WriteText(notAnEbook, "not an ebook\n");
    {
        TORVMainForm form;
        TProgramPreferencesDialog* dialog = form.ProgramPreferencesDialog();
        ASSERT_NE(dialog, nullptr);
        dialogs->TakeShown();   // what the start said about the fresh account's folders
        const char* const treeQuestion =
            "Would you like to open a Tallisk tree database for game statistics and move orders?";
        const char* const codexaQuestion =
            "Would you like to open an Codexa database for opening codes, names and descriptions?";
        struct Row {
            QPushButton* button;
            fs::path file;
            std::vector<std::string> shown;
        };
        const std::vector<Row> rows = {
            {dialog->ChooseTalliskFileButton, missing, {treeQuestion, kCommandFailedText}},
            {dialog->ChooseTalliskFileButton, notATree,
             {treeQuestion, "There was a problem opening the Tallisk tree file.\r" + notATree.string()}},
            {dialog->ChooseCodexaFileButton, missing, {codexaQuestion, kCommandFailedText}},
            {dialog->ChooseCodexaFileButton, notAnEbook,
             {codexaQuestion, "There was a problem opening the Codexa file.\r" + notAnEbook.string()}},
        };
        const int caught = app->ExceptionsCaughtAtDispatch();
        for (const Row& row : rows) {
            SCOPED_TRACE(row.file.string());
            dialog->fRunFilePicker = [&](const TEbookFilePickerRequest&) {
                return QStringList{QString::fromStdString(row.file.string())};
            };
            dialogs->QueueAnswer(TYesNoResult::kYes);
            QTimer::singleShot(0, dialog, [&] {
                row.button->click();
                QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
            });
            form.EditPreferences();
            EXPECT_EQ(ErrorTexts(*dialogs), row.shown);
            EXPECT_FALSE(dialog->isVisible());
        }
        EXPECT_EQ(app->ExceptionsCaughtAtDispatch(), caught);
        QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
        form.EditPreferences();
        EXPECT_FALSE(dialog->isVisible());
    }
    SetModalRunner(previous);
}

} // namespace
