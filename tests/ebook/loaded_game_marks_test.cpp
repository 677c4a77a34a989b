// The ebook window and the game window: candidates on the game window's game are marked, and
// a pasted game is shown in the game window as well.

#include "MovePathTestSupport.h"

#include <QClipboard>
#include <QListWidget>
#include <fstream>
#include <QGuiApplication>
#include <QPlainTextEdit>

#include "Book45.h"
#include "GameWindow.h"
#include "ModalRunner.h"

using namespace movepathtest;

namespace {

// Checks that the ebook window and the game window follow each other. The fixture creates the game
// window after the base setup and destroys it before the base teardown, so each test starts with a
// fresh one. One test loads a game and walks the ebook along it, looking at the mark on each
// candidate; the other pastes a game into the ebook window and reads it back from the game window.
struct LoadedGameMarks : EbookWindowTest {
    void SetUp() override
    {
        EbookWindowTest::SetUp();
        gPreferences.TemporaryFolder = folder.string() + "/";
        gPreferences.BookFolder = folder.string();
        games = &GameWindow();
    }
    void TearDown() override
    {
        delete ExistingGameWindow();
        EbookWindowTest::TearDown();
    }
    bool Marked(const char* move)
    {
        // CandidateArray is filled from index 1. A move that is not there fails the test, so that
        // a missing candidate cannot pass for an unmarked one.
        for (int i = 1; i <= window->fPositionInformation->NumberOfCandidates; ++i)
            if (window->fPositionInformation->CandidateArray[i].Notation.str() == move)
                return window->fPositionInformation->CandidateArray[i].InLoadedGame;
        ADD_FAILURE() << "no candidate " << move;
        return false;
    }
    TGameWindow* games = nullptr;
};

TEST_F(LoadedGameMarks, CandidatesOnTheLoadedGameAreMarked)
{
    {
        // The block destroys the book before the window opens the same file.
        TBook45 book;
        ASSERT_TRUE(book.CreateDatabase(File("marks.4MD")));
        book.OpenDatabase(File("marks.4MD"));
        WriteTree(book, {{"e4", "e5", "Nf3"}, {"e4", "c5"}, {"d4"}});
    }
    std::ofstream(File("game.pgn")) << "[Event \"x\"]\n\n1.e4 e5 2.Nf3 Nc6 *\n";
    games->ImportPGNGame(File("game.pgn"));
    ASSERT_EQ(games->fGame.NumberOfMoves, 4);

    Open("marks.4MD", false);
    window->JumpToStartingPosition();
    EXPECT_TRUE(Marked("e4"));
    EXPECT_FALSE(Marked("d4"));
    // Row 0 has to be 1.e4 here, because e5 and c5, looked up next, are the replies to it.
    window->CandidatePane->setCurrentRow(0);
    window->PlayHighlightedCandidate();
    EXPECT_TRUE(Marked("e5"));
    EXPECT_FALSE(Marked("c5"));
    window->CandidatePane->setCurrentRow(0);
    window->PlayHighlightedCandidate();
    EXPECT_TRUE(Marked("Nf3")) << "the third ply of the game";
}

TEST_F(LoadedGameMarks, PastedGameIsShownInTheGameWindowToo)
{
    Open("paste.4MD", true);
    QGuiApplication::clipboard()->setText("[Event \"Pasted\"]\r\n[White \"Me\"]\r\n\r\n1. d4 d5 2. c4 *\r\n");
    const TModalRunner previous = SetModalRunner([](QDialog&) { return int(QDialog::Accepted); });
    window->ImportPGNFromClipboard();
    SetModalRunner(previous);
    EXPECT_EQ(games->fGame.NumberOfMoves, 3);
    EXPECT_EQ(games->HeaderMemo->toPlainText().toStdString(), "Pasted\nW: Me");
    EXPECT_FALSE(games->isVisible()) << "the game window is not shown by an import";
    // TemporaryFolder is the scratch folder, so a clipboard file left behind by the import would
    // show up here.
    EXPECT_FALSE(std::filesystem::exists(folder / "CLIPBRD.PGN"));
}

} // namespace
