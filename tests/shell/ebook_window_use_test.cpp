// The ebook window as a player uses it, on the real main window: a new ebook is ready for
// the keyboard at once, and the board grows with its window.

#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <memory>

#include "ApplicationMenu.h"
#include "Book45.h"
#include "ChessDiagram2D.h"
#include "EbookWindow.h"
#include "EbookWindowRegistry.h"
#include "MainWindow.h"
#include "ShellTestSupport.h"

using namespace shelltest;

namespace {

constexpr SquareType kE2 = 14, kE4 = 34;

class EbookWindowUse : public FreshAccount {
protected:
    void SetUp() override
    {
        FreshAccount::SetUp();
        fForm = std::make_unique<TORVMainForm>();
        fDialogs->TakeShown();
    }
    void TearDown() override
    {
        fForm->close();
        fForm.reset();
        FreshAccount::TearDown();
    }
    TEbookWindow* NewEbookByMenu(const std::string& name)
    {
        return shelltest::NewEbookByMenu(*fForm, (DataFolder() / "Ebooks" / name).string());
    }
    // A move dragged on the board from one square to another.
    static void DragOnBoard(TChessDiagram2D& board, SquareType from, SquareType to)
    {
        const QPoint a = board.SquareTopLeft(from) + QPoint(10, 10), b = board.SquareTopLeft(to) + QPoint(10, 10);
        board.MouseDown(Qt::LeftButton, Qt::NoModifier, float(a.x()), float(a.y()));
        board.MouseMove(Qt::NoModifier, float(b.x()), float(b.y()));
        board.MouseUp(Qt::LeftButton, Qt::NoModifier, float(b.x()), float(b.y()));
    }

    ScopedScriptedDialogs fDialogs;
    std::unique_ptr<TORVMainForm> fForm;
};

// After File > New Ebook the ebook menus work without a click, and the candidate list has
// the keyboard: after a move on the board, Left takes it back and Right plays it again.
TEST_F(EbookWindowUse, ANewEbookTakesTheKeyboardAtOnce)
{
    TEbookWindow* window = NewEbookByMenu("Fresh.4MD");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(fForm->EbookWindowRegistry()->FocusedEbookWindow(), window);
    for (const char* menu : {"MacMenuEdit", "MacMenuGo", "MacMenuCommands", "MacMenuCandidate"})
        EXPECT_TRUE(fForm->ApplicationMenu()->Menu(menu)->menuAction()->isEnabled()) << menu;
    EXPECT_TRUE(fForm->ApplicationMenu()->Action("MacMenuFileCloseEbook")->isEnabled());
    EXPECT_EQ(window->focusWidget(), window->CandidatePane);

    window->fChessDiagram->setFocus();
    DragOnBoard(*window->fChessDiagram, kE2, kE4);
    ASSERT_EQ(window->fNumberOfPliesPlayed, 1);
    EXPECT_EQ(window->focusWidget(), window->CandidatePane);
    QTest::keyClick(window->CandidatePane, Qt::Key_Left);
    ASSERT_EQ(window->fNumberOfPliesPlayed, 0);
    ASSERT_EQ(window->HighlightedCandidate(), 1);
    QTest::keyClick(window->CandidatePane, Qt::Key_Right);
    EXPECT_EQ(window->fNumberOfPliesPlayed, 1);
    EXPECT_EQ(Texts(fDialogs->TakeShown()), std::vector<std::string>{});
}

// The board fills its panel as the window grows, and the panel sizes stored for the
// window read back unchanged when the ebook is opened again.
TEST_F(EbookWindowUse, TheBoardGrowsWithItsWindow)
{
    TEbookWindow* window = NewEbookByMenu("Grow.4MD");
    ASSERT_NE(window, nullptr);
    const std::string file = window->GetFileName();
    auto side = [&] {
        QCoreApplication::processEvents();
        return window->fChessDiagram->width();
    };
    window->resize(800, 600);
    const int small = side();
    EXPECT_EQ(window->fChessDiagram->width(), window->fChessDiagram->height());
    window->resize(1600, 1000);
    const int large = side();
    EXPECT_GE(large, small * 3 / 2) << small << " -> " << large;
    // The board is as large as its panel allows.
    const QWidget* panel = window->fChessDiagram->parentWidget();
    EXPECT_GE(large + 2 * 6 + 8, std::min(panel->width(), panel->height() - 10 - window->VCRStartButton->height()));
    window->resize(800, 600);
    EXPECT_EQ(side(), small);

    const std::array<float, 6> stored = window->PanelSizes();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TEbookWindow* again = fForm->EbookWindowRegistry()->OpenEbookWindow(file, false);
    ASSERT_NE(again, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(again->PanelSizes(), stored);
}

// Text sizes as the preferences give them, in pixels: the move grid's font and row height,
// the comment font, and candidate rows of |size| x 10 div 8 whose text fits the row.
TEST_F(EbookWindowUse, TextSizesFollowThePreferencesInPixels)
{
    TEbookWindow* window = NewEbookByMenu("Sizes.4MD");
    ASSERT_NE(window, nullptr);
    DragOnBoard(*window->fChessDiagram, kE2, kE4);
    window->BackOnePly();
    EXPECT_EQ(window->PastMovesGrid->font().pixelSize(), gPreferences.PastMovesFontSize);
    EXPECT_EQ(window->PastMovesGrid->verticalHeader()->defaultSectionSize(),
              static_cast<int>(1.25 * gPreferences.PastMovesFontSize));
    EXPECT_EQ(window->CommentEditor->font().pixelSize(), gPreferences.CommentFont.Size);
    ASSERT_EQ(window->CandidatePane->count(), 1);
    const int rowHeight = gPreferences.CandidateFont.Size * 10 / 8;
    EXPECT_EQ(window->CandidatePane->visualItemRect(window->CandidatePane->item(0)).height(), rowHeight);
    // At the default window size a screenful of moves and candidates is visible.
    EXPECT_GE(window->PastMovesGrid->viewport()->height() / window->PastMovesGrid->verticalHeader()->defaultSectionSize(), 3);
}

} // namespace
