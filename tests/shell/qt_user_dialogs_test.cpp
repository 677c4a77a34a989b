/*
 * Checks how dialog texts and kinds turn into message boxes, and how a box's outcome turns into a
 * result. The first tests build boxes with BuildMessageBox, inspect them, then show some and end
 * them by click, Escape or close before reading MessageBoxResult, so no modal loop runs. The last
 * test goes through the dialog object's own calls, with Exec replaced by a scripted answer, to
 * check that a question asked on a worker thread is carried out on the GUI thread. The tests share
 * one QApplication, which must exist before a box is built.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>

#include "QtUserDialogs.h"

namespace {

// Reuses an application that already exists, since Qt allows only one per process. The static
// initialiser runs once, so later calls return the same pointer.
QApplication* App()
{
    // QApplication keeps a reference to argc and uses argv for its whole life, so these must be
    // static rather than locals of the first call.
    static int argc = 1;
    static char name[] = "shell_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = QApplication::instance() ? qobject_cast<QApplication*>(QApplication::instance())
                                                        : new QApplication(argc, argv);
    return app;
}

TEST(QtUserDialogs, CarriageReturnsBecomeLineBreaks)
{
    // Each lone \r becomes one \n, so a pair leaves a blank line, while \r\n counts as a single
    // break and not two.
    EXPECT_EQ(DialogText("one\rtwo"), "one\ntwo");
    EXPECT_EQ(DialogText("Ebook had an error while closing.\r\rWhite.4MD"),
              "Ebook had an error while closing.\n\nWhite.4MD");
    EXPECT_EQ(DialogText("a\r\nb"), "a\nb");
    EXPECT_EQ(DialogText("Zürich"), QString::fromUtf8("Zürich"));
    App();
    auto box = BuildMessageBox(TDialogKind::kMessage, "first\rsecond <b>not bold</b>");
    EXPECT_EQ(box->text(), "first\nsecond <b>not bold</b>");
    // With Qt's default automatic format the <b> tags could be taken as markup; plain text keeps
    // them visible as typed.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
}

TEST(QtUserDialogs, BoxesOfEachKind)
{
    App();
    auto error = BuildMessageBox(TDialogKind::kError, "Bad");
    EXPECT_EQ(error->icon(), QMessageBox::Critical);
    EXPECT_EQ(error->standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(error->defaultButton(), error->button(QMessageBox::Ok));

    auto message = BuildMessageBox(TDialogKind::kMessage, "Done.");
    EXPECT_EQ(message->standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(message->icon(), QMessageBox::Information);

    // A plain message that reports a failure carries the warning icon.
    for (const char* failure : {"There was a problem writing this file: x.INI", "Ebook had an error while closing.",
                                "The engine file does not exist.", "CompareWithThisEbook() failed to create ebook."})
        EXPECT_EQ(BuildMessageBox(TDialogKind::kMessage, failure)->icon(), QMessageBox::Warning) << failure;
    // These stay at Information although they carry a refusal or an empty result: negative wording
    // such as "No moves were found" must not be enough to raise the warning icon.
    for (const char* news : {"This book was opened \"read only.\"", "No moves were found that transposed to any existing positions.",
                             "The program will need to be restarted before some of the changes will take effect."})
        EXPECT_EQ(BuildMessageBox(TDialogKind::kMessage, news)->icon(), QMessageBox::Information) << news;

    auto yesNo = BuildMessageBox(TDialogKind::kYesNo, "Sure?");
    EXPECT_EQ(yesNo->icon(), QMessageBox::Question);
    EXPECT_EQ(BuildMessageBox(TDialogKind::kYesNoResult, "Save?")->icon(), QMessageBox::Question);
    EXPECT_EQ(yesNo->standardButtons(), QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(yesNo->defaultButton(), yesNo->button(QMessageBox::No));

    // Add Ebook's question after a damaged position: an error box with OK and Abort.
    auto okAbort = BuildMessageBox(TDialogKind::kOkAbort, "Continue?");
    EXPECT_EQ(okAbort->icon(), QMessageBox::Critical);
    EXPECT_EQ(okAbort->standardButtons(), QMessageBox::Ok | QMessageBox::Abort);
    EXPECT_EQ(okAbort->defaultButton(), okAbort->button(QMessageBox::Ok));
    okAbort->show();
    // Escape has to land on Abort and come back as kCancel, although OK is the default button.
    QTest::keyClick(okAbort.get(), Qt::Key_Escape);
    EXPECT_EQ(MessageBoxResult(*okAbort), TYesNoResult::kCancel);
    auto ok = BuildMessageBox(TDialogKind::kOkAbort, "Continue?");
    ok->show();
    ok->button(QMessageBox::Ok)->click();
    EXPECT_EQ(MessageBoxResult(*ok), TYesNoResult::kYes);

    auto yesNoResult = BuildMessageBox(TDialogKind::kYesNoResult, "Save?");
    EXPECT_EQ(yesNoResult->defaultButton(), yesNoResult->button(QMessageBox::No));
    yesNoResult->show();
    EXPECT_TRUE(yesNoResult->button(QMessageBox::Yes)->isVisible());
    EXPECT_TRUE(yesNoResult->button(QMessageBox::No)->isVisible());
    // The Cancel button exists but is hidden. The box must be shown first, because children of an
    // unshown window report isVisible() as false and this check would then prove nothing.
    EXPECT_FALSE(yesNoResult->button(QMessageBox::Cancel)->isVisible());
    yesNoResult->close();
}

// Closing without a button: Cancel for the three-way question, No for the plain one.
TEST(QtUserDialogs, ClosedWithoutAButton)
{
    App();
    auto three = BuildMessageBox(TDialogKind::kYesNoResult, "Save?");
    three->show();
    three->close();
    EXPECT_EQ(MessageBoxResult(*three), TYesNoResult::kCancel);

    auto escaped = BuildMessageBox(TDialogKind::kYesNoResult, "Save?");
    escaped->show();
    QTest::keyClick(escaped.get(), Qt::Key_Escape);
    EXPECT_EQ(MessageBoxResult(*escaped), TYesNoResult::kCancel);

    auto two = BuildMessageBox(TDialogKind::kYesNo, "Sure?");
    two->show();
    two->close();
    EXPECT_EQ(MessageBoxResult(*two), TYesNoResult::kNo);

    auto clicked = BuildMessageBox(TDialogKind::kYesNoResult, "Save?");
    clicked->show();
    clicked->button(QMessageBox::Yes)->click();
    EXPECT_EQ(MessageBoxResult(*clicked), TYesNoResult::kYes);
}

// Answers without showing anything, and notes the thread the box was built on.
class AnsweringDialogs : public QtUserDialogs {
public:
    TYesNoResult answer = TYesNoResult::kYes;
    std::atomic<QThread*> builtOn{nullptr};
    QString text;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;

protected:
    // Copies what the tests need out of the box during the call, so that nothing has to refer to
    // the box afterwards.
    TYesNoResult Exec(QMessageBox& box, TDialogKind) override
    {
        builtOn = QThread::currentThread();
        text = box.text();
        defaultButton = box.standardButton(box.defaultButton());
        return answer;
    }
};

TEST(QtUserDialogs, WorkerThreadCallsRunOnTheGuiThread)
{
    QApplication* app = App();
    AnsweringDialogs dialogs;
    dialogs.answer = TYesNoResult::kCancel;
    std::atomic<bool> done{false};
    // Starts as kYes, different from the scripted kCancel, so the later check fails unless the
    // answer really travels back to the worker.
    TYesNoResult result = TYesNoResult::kYes;
    std::thread worker([&] {
        result = dialogs.AskYesNoResult("Name the start position?\rIt has a FEN tag.");
        done = true;
    });
    // The GUI thread has to keep handling events here: the worker's question is carried out on
    // this thread, so joining straight away would leave both waiting for each other.
    while (!done)
        app->processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(result, TYesNoResult::kCancel);
    EXPECT_EQ(dialogs.builtOn.load(), app->thread());
    EXPECT_EQ(dialogs.text, "Name the start position?\nIt has a FEN tag.");
    EXPECT_EQ(dialogs.defaultButton, QMessageBox::No);

    // From here the calls come from the GUI thread itself and must return without anyone pumping
    // events; kYes maps to true and kNo to false.
    dialogs.answer = TYesNoResult::kYes;
    EXPECT_TRUE(dialogs.AskYesNo("Sure?"));
    dialogs.answer = TYesNoResult::kNo;
    EXPECT_FALSE(dialogs.AskYesNo("Sure?"));
    dialogs.ShowError("Bad");
    EXPECT_EQ(dialogs.builtOn.load(), app->thread());
}

} // namespace
