// The ebook window's keyboard under a real X server without a window manager: after a
// dialog of the window closes (the jump to a name), the window has the keyboard again and
// its shortcuts work; the engine panel's Start and Pause buttons with stockfish.

#include <QAction>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

#include "../ebook/MovePathTestSupport.h"
#include "EbookWindowRegistry.h"
#include "MainWindow.h"
#include "ShellTestSupport.h"

using namespace shelltest;

namespace {

class EbookKeyboard : public FreshAccount {
protected:
    void SetUp() override
    {
        FreshAccount::SetUp();
        const fs::path file = fRoot / "ebooks" / "Keys.4MD";
        fs::create_directories(file.parent_path());
        {
            TBook45 book;
            ASSERT_TRUE(book.CreateDatabase(file.string()));
            book.OpenDatabase(file.string());
            movepathtest::WriteTree(book, {{"e4", "e5", "Nf3"}, {"d4", "d5"}});
            book.UpdateBoardName(movepathtest::PlayLine({"e4", "e5"}).boards.back(), BoardNameType("Open Game"));
        }
        fForm = std::make_unique<TORVMainForm>();
        fForm->CommandLineArguments = {"orvanta", QString::fromStdString(file.string())};
        fForm->show();
        fForm->FormActivate();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !fForm->StartupTaskTimer->isActive(); }, 5000));
        ASSERT_EQ(fForm->EbookWindowRegistry()->EbookWindows().size(), 1u);
        fWindow = fForm->EbookWindowRegistry()->EbookWindows().front();
        ASSERT_TRUE(QTest::qWaitForWindowActive(fWindow));
        // Real modal dialogs from here on.
        SetModalRunner(nullptr);
    }
    void TearDown() override
    {
        fForm->close();
        fForm.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FreshAccount::TearDown();
    }
    // A key pressed as the user presses it: into the widget that has the keyboard.
    static void Press(int key, Qt::KeyboardModifiers modifiers)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        ASSERT_NE(target, nullptr) << "no window has the keyboard";
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    }

    ScopedScriptedDialogs fDialogs;
    std::unique_ptr<TORVMainForm> fForm;
    TEbookWindow* fWindow = nullptr;
};

TEST_F(EbookKeyboard, ShortcutsWorkWhereTheJumpToANameLeavesTheKeyboard)
{
    // Go > Jump To Board Name... (Ctrl+J), the name chosen with OK.
    QTimer answer;
    answer.setInterval(30);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || dialog->objectName() != "JumpToNameDialog")
            return;
        dialog->findChild<QListWidget*>("NameListBox")->setCurrentRow(0);
        QTest::mouseClick(dialog->findChild<QPushButton*>("OKButton"), Qt::LeftButton);
    });
    answer.start();
    Press(Qt::Key_J, Qt::ControlModifier);
    answer.stop();
    ASSERT_EQ(movepathtest::EpdOf(*fWindow->fParser->GetBoard()),
              movepathtest::EpdOf(movepathtest::PlayLine({"e4", "e5"}).boards.back()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == fWindow; }, 2000));

    // Go > Jump to Starting Position (Ctrl+Shift+S), then a move and Back to Start (Ctrl+S).
    Press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(BoardsAreEqual(*fWindow->fParser->GetBoard(), TChessPosition::InitialBoard()));
    fWindow->CandidatePane->setCurrentRow(0);
    fWindow->PlayHighlightedCandidate();
    ASSERT_EQ(fWindow->fNumberOfPliesPlayed, 1);
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(fWindow->fNumberOfPliesPlayed, 0);
}

TEST_F(EbookKeyboard, StartAndPauseEngineWithStockfish)
{
    ASSERT_TRUE(fs::exists(gPreferences.ChessEngineUCIFileName)) << "install the Debian package stockfish";
    QTest::mouseClick(fWindow->StartEngineButton, Qt::LeftButton);
    ASSERT_TRUE(fWindow->fUsingChessEngine);
    EXPECT_FALSE(fWindow->StartEngineButton->isVisible());
    EXPECT_TRUE(fWindow->StopEngineButton->isVisible());
    EXPECT_EQ(fWindow->StopEngineButton->text().toStdString(), "Pause Engine");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fWindow->EnginepvMemo1->toPlainText().isEmpty(); }, 20000));
    QTest::mouseClick(fWindow->StopEngineButton, Qt::LeftButton);
    EXPECT_FALSE(fWindow->fUsingChessEngine);
    EXPECT_TRUE(fWindow->StartEngineButton->isVisible());
    EXPECT_FALSE(fWindow->StopEngineButton->isVisible());
    EXPECT_EQ(fWindow->StartEngineButton->text().toStdString(), "Start Engine");
}

} // namespace
