// The ebook window's opening, write-back, window preferences, read-only state, bookmark
// and closing, on real ebook files under the offscreen platform.

#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include <chrono>
#include <filesystem>

#include "EbookWindow.h"
#include "EbookWindowTestSupport.h"

using namespace ebookwindowtest;

namespace {

// Each test sets up an ebook file, opens it in a real TEbookWindow through Open(), acts on the
// window, then checks both the window and the file. Stored results are mostly read back through a
// separate TBook45, so they show what reached the file and not what the window holds in memory.
// Windows that open are kept in a list, from which Close() removes them one at a time and
// TearDown() takes the rest. Dialogs are scripted: an answer is queued before the call that may
// ask, and the shown texts are collected afterwards.
struct EbookWindowTest : EbookWindowFixture {
    // Opens the file in a new window; the window is freed by the test's end or by closing.
    TEbookWindow* Open(const std::string& file, bool createNew = false)
    {
        auto* window = new TEbookWindow;
        // A refused open deletes the window at once and gives nullptr, so tests read the outcome
        // from the pointer and the list holds opened windows only.
        if (!window->OpenDatabase(file, createNew)) {
            delete window;
            return nullptr;
        }
        windows.push_back(window);
        return window;
    }

    void Close(TEbookWindow* window)
    {
        window->close();
        // The pointer leaves the list before pending deletions run, so TearDown() cannot call
        // close() on a freed window. The caller's own pointer must not be used after this.
        std::erase(windows, window);
        ProcessDeletes();
    }

    void TearDown() override
    {
        // Windows a test left open, also after a failed ASSERT, are closed before the base class
        // takes its part of the fixture down.
        for (TEbookWindow* window : windows)
            window->close();
        windows.clear();
        EbookWindowFixture::TearDown();
    }

    // Reads through a book of its own, so it can be called after closing or while a window still
    // has the same file open.
    static TEbookPreferencesRecord StoredPreferences(const std::string& file)
    {
        TBook45 book;
        book.OpenDatabase(file);
        return book.GetEbookPreferences();
    }

    std::vector<TEbookWindow*> windows;
};

TEST_F(EbookWindowTest, NewEbookHoldsItsStartingPositionAtOnce)
{
    std::string file = File("New.4MD");
    TEbookWindow* window = Open(file, true);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->fBookIsOpen);
    EXPECT_EQ(window->windowTitle().toStdString(), "New");
    // The window is still open here, so the starting position must have been stored on creation
    // and not on closing.
    TBook45 book;
    book.OpenDatabase(file);
    EXPECT_EQ(book.NumberOfPositions(), 1);
    EXPECT_TRUE(book.BoardExists(TChessPosition::InitialBoard()));
    EXPECT_TRUE(ShownTexts().empty());
}

TEST_F(EbookWindowTest, BlankFileNameFailsTheCheck)
{
    // A local window is destroyed whatever OpenDatabase does. A blank name must end in an
    // exception, not in the false return that Open() turns into nullptr.
    TEbookWindow window;
    EXPECT_THROW(window.OpenDatabase("", false), EInternalCheck);
}

// Data versions: too old and too new ask first; the store announces newer formats itself.
TEST_F(EbookWindowTest, DataVersionQuestions)
{
    struct Row {
        const char* name;
        int version;
        bool answer;
        bool opened;
        const char* question;   // empty: none asked
    };
    // Version 106 must open even though a no is queued. From 107 on the question comes first and
    // its answer alone decides: no at 107 gives no window, yes at 108 gives one.
    const Row rows[] = {
        {"current", 106, false, true, ""},
        {"newer refused", 107, false, false, "This ebook is in a newer format."},
        {"newer accepted", 108, true, true, "This ebook is in a newer format."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string file = File(std::string(row.name) + ".4MD");
        WriteEbookWithLine(file, {});
        // SQLite leaves user_version to the application, so setting it changes the format number
        // and leaves the ebook's content as written.
        RawExec(file, "PRAGMA user_version=" + std::to_string(row.version));
        dialogs->Clear();
        dialogs->QueueAnswer(row.answer);
        TEbookWindow* window = Open(file);
        EXPECT_EQ(window != nullptr, row.opened);
        bool asked = false;
        // An empty question is found at position 0 of every text, so the last term is needed to
        // keep the row without a question from matching any yes/no dialog.
        for (const auto& shown : dialogs->TakeShown())
            asked = asked || (shown.kind == ScriptedDialogs::Kind::kYesNo &&
                              shown.text.find(row.question) == 0 && *row.question);
        EXPECT_EQ(asked, *row.question != 0);
    }
}

TEST_F(EbookWindowTest, OffScreenQuestionFromLeftBelowMinusTen)
{
    struct Row {
        int left;
        TYesNoResult answer;
        bool asked;
        QPoint where;
    };
    // The limit lies between -10 and -11: -10 opens in place without asking. At -11, no leaves the
    // window at (-11, 40) and yes moves it to (5, 5).
    const Row rows[] = {
        {-10, TYesNoResult::kYes, false, {-10, 40}},
        {-11, TYesNoResult::kNo, true, {-11, 40}},
        {-11, TYesNoResult::kYes, true, {5, 5}},
    };
    // The number gives each row its own file, since -11 occurs twice and could not name the files
    // apart.
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.left);
        std::string file = File("Offscreen" + std::to_string(n++) + ".4MD");
        WriteEbookWithLine(file, {});
        {
            // The inner block ends this book's life before the window opens the same file.
            TBook45 book;
            book.OpenDatabase(file);
            book.SetNormalWindowSizePreferences(row.left, 40, 900, 600, 400, 300, 100, 120, 200, 90);
        }
        dialogs->Clear();
        dialogs->QueueAnswer(row.answer);
        TEbookWindow* window = Open(file);
        ASSERT_NE(window, nullptr);
        bool asked = false;
        for (const auto& shown : dialogs->TakeShown())
            asked = asked || shown.text.rfind("The ebook window appears to be positioned off the screen.", 0) == 0;
        EXPECT_EQ(asked, row.asked);
        EXPECT_EQ(window->pos(), row.where);
    }
}

TEST_F(EbookWindowTest, DamagedEbookIsRefusedWithItsMessage)
{
    std::string file = File("Damaged.4MD");
    WriteEbookWithLine(file, {"e4"});
    // Without a WHERE clause every stored position gets the unreadable text, so it does not matter
    // which one the window loads first. The file remains a valid SQLite database, and the failure
    // comes from reading a position.
    RawExec(file, "UPDATE tMainPosition SET fcandidate_moves = 'garbage~'");
    EXPECT_EQ(Open(file), nullptr);
    std::vector<std::string> texts = ShownTexts();
    ASSERT_FALSE(texts.empty());
    // The last dialog must begin with the general message and also name, after a carriage return,
    // the function that threw. Text between or after the two parts is left open.
    EXPECT_EQ(texts.back().rfind("This ebook appears to be damaged and cannot be opened.", 0), 0u);
    EXPECT_NE(texts.back().find("\rGetPositionInformation() threw an exception."), std::string::npos);
}

// Closing stores the current position, the bookmark and the geometry; reopening restores
// the line, the comments and the window where it was.
TEST_F(EbookWindowTest, CloseAndReopenWhereItWas)
{
    std::string file = File("Line.4MD");
    WriteEbookWithLine(file, {"e4", "e5", "Nf3"});
    TEbookWindow* window = Open(file);
    ASSERT_NE(window, nullptr);
    window->show();
    ASSERT_TRUE(window->MakeMove("e4", window->fPositionInformation->CandidateArray[1].Move, false));
    // The position is loaded again after each move, because entry 1 of CandidateArray has to be
    // the reply in the position just reached: e4 first, then e5.
    window->GetPositionInformation();
    ASSERT_TRUE(window->MakeMove("e5", window->fPositionInformation->CandidateArray[1].Move, false));
    window->GetPositionInformation();
    // Typing marks the position as changed, and nothing here calls UpdateTheBook(), so the comment
    // can reach the file only through closing.
    window->CommentEditor->setPlainText("Open game");
    EXPECT_TRUE(window->fBookNeedsUpdated);
    window->move(30, 40);
    window->resize(1000, 700);
    // The board is copied because the parser it belongs to goes away with the window.
    const ChessBoardType reached = *window->fParser->GetBoard();
    Close(window);

    TEbookPreferencesRecord p = StoredPreferences(file);
    EXPECT_EQ(p.WindowState, kWindowStateNormal);
    EXPECT_EQ(p.NormalWindowLeft, 30);
    EXPECT_EQ(p.NormalWindowTop, 40);
    EXPECT_EQ(p.NormalWindowWidth, 1000);
    EXPECT_EQ(p.NormalWindowHeight, 700);

    TEbookWindow* again = Open(file);
    ASSERT_NE(again, nullptr);
    // The file's line has three moves but only two were played, so a count of 2 shows that the
    // bookmark was followed and not the line to its end.
    EXPECT_EQ(again->fNumberOfPliesPlayed, 2);
    EXPECT_TRUE(BoardsAreEqual(*again->fParser->GetBoard(), reached));
    // The diagram keeps a board besides the parser's, and both have to arrive at the bookmarked
    // position.
    EXPECT_TRUE(BoardsAreEqual(again->fChessDiagram->GetBoard(), reached));
    EXPECT_EQ(again->CommentEditor->toPlainText().toStdString(), "Open game");
    EXPECT_EQ(again->pos(), QPoint(30, 40));
    EXPECT_EQ(again->size(), QSize(1000, 700));
    // Filling the editor with the stored comment must not count as an edit, or merely opening an
    // ebook would lead to a write.
    EXPECT_FALSE(again->fBookNeedsUpdated);
}

TEST_F(EbookWindowTest, BookmarkStopsAtAMoveThatIsNoLongerACandidate)
{
    std::string file = File("Cut.4MD");
    WriteEbookWithLine(file, {"e4", "e5", "Nf3", "Nc6"});
    std::vector<ChessMoveType> played;
    std::vector<ChessBoardType> boards = BoardsOfLine({"e4", "e5", "Nf3"}, &played);
    {
        TBook45 book;
        book.OpenDatabase(file);
        // The bookmark is written while all three moves are still in the book. The update after it
        // then replaces the position after e4 e5 with one that has no candidates.
        book.WriteBookmark(boards[0], played.data(), 3);
        TPositionInformation afterTwo;
        afterTwo.Board = boards[2];
        book.UpdateEverything(afterTwo);   // Nf3 is no longer a candidate
    }
    TEbookWindow* window = Open(file);
    ASSERT_NE(window, nullptr);
    // Replay takes e4 and e5, fails to find Nf3 and stops there. The plies already made are kept
    // and the window still opens.
    EXPECT_EQ(window->fNumberOfPliesPlayed, 2);
    EXPECT_TRUE(BoardsAreEqual(*window->fParser->GetBoard(), boards[2]));
}

TEST_F(EbookWindowTest, BookmarkStartWithoutBothKingsLeavesTheInitialPosition)
{
    struct Row {
        const char* name;
        int square;   // the king taken off
    };
    for (const Row& row : {Row{"no white king", kE1}, Row{"no black king", kE8}}) {
        SCOPED_TRACE(row.name);
        std::string file = File(std::string(row.name) + ".4MD");
        WriteEbookWithLine(file, {"e4"});
        ChessBoardType start = TChessPosition::InitialBoard();
        TChessPosition::PutPieceAt(start, kEmpty, row.square);
        {
            TBook45 book;
            book.OpenDatabase(file);
            // A bookmark without moves is enough, since the start board itself is what cannot be
            // used.
            book.WriteBookmark(start, nullptr, 0);
        }
        dialogs->Clear();
        TEbookWindow* window = Open(file);
        ASSERT_NE(window, nullptr);
        // The bad start is reported but does not refuse the ebook: the window opens on the initial
        // position instead.
        EXPECT_TRUE(BoardsAreEqual(*window->fParser->GetBoard(), TChessPosition::InitialBoard()));
        std::vector<std::string> texts = ShownTexts();
        EXPECT_NE(std::find(texts.begin(), texts.end(), "TChessPosition.SquareOfKingOnMove() has a corrupt position."),
                  texts.end());
    }
}

// A failing bookmark write leaves the bookmark that was there.
TEST_F(EbookWindowTest, BookmarkIsWrittenAsOneTransaction)
{
    std::string file = File("Atomic.4MD");
    WriteEbookWithLine(file, {"e4", "e5"});
    std::vector<ChessMoveType> played;
    std::vector<ChessBoardType> boards = BoardsOfLine({"e4"}, &played);
    {
        TBook45 book;
        book.OpenDatabase(file);
        book.WriteBookmark(boards[0], played.data(), 1);
    }
    TEbookWindow* window = Open(file);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->fNumberOfPliesPlayed, 1);
    // The window is now one ply past the stored bookmark, so old and new bookmark differ in length
    // and can be told apart below.
    ASSERT_TRUE(window->MakeMove("e5", window->fPositionInformation->CandidateArray[1].Move, false));
    // The trigger makes every insert into tBookmarkPosition fail, which breaks the bookmark write
    // partway through real SQL.
    window->fBook->Connection().Exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON tBookmarkPosition BEGIN SELECT RAISE(ABORT, 'refused'); END");
    dialogs->Clear();
    window->UpdateBookmark();
    std::vector<std::string> texts = ShownTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "TEbookWindow.UpdateBookMark() Error adding position."),
              texts.end());
    ChessMoveType move;
    // Ply 1 still there means the old bookmark was not lost, and ply 2 missing means no part of
    // the new one stayed.
    EXPECT_TRUE(window->fBook->ReadBookmarkPastMove(1, move));
    EXPECT_FALSE(window->fBook->ReadBookmarkPastMove(2, move));
}

TEST_F(EbookWindowTest, ReadOnlyEbookWritesNeitherPositionNorBookmarkButKeepsGeometry)
{
    std::string file = File("Locked.4MD");
    WriteEbookWithLine(file, {"e4", "e5"});
    {
        TBook45 book;
        book.OpenDatabase(file);
        // The flag is stored in the ebook itself, so the window finds it on opening without being
        // told.
        book.SetReadOnly(true);
    }
    TEbookWindow* window = Open(file);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->BookOpenedReadOnly());
    window->show();
    window->CommentEditor->setPlainText("not stored");
    // The typed comment gets three chances to be stored: this direct call, leaving the position by
    // a move, and closing. None may write it.
    window->UpdateTheBook();
    ASSERT_TRUE(window->MakeMove("e4", window->fPositionInformation->CandidateArray[1].Move, false));
    window->move(70, 80);
    Close(window);

    TBook45 book;
    book.OpenDatabase(file);
    TPositionInformation start;
    start.Board = TChessPosition::InitialBoard();
    std::vector<std::string> comments;
    book.FillInEverything(start, &comments);
    EXPECT_TRUE(comments.empty());
    ChessMoveType move;
    EXPECT_FALSE(book.ReadBookmarkPastMove(1, move));
    // Geometry is the exception to read-only: the left edge of 70 is stored on closing, while
    // comment and bookmark are not.
    EXPECT_EQ(book.GetEbookPreferences().NormalWindowLeft, 70);
}

TEST_F(EbookWindowTest, ToggleReadOnlyTwiceShowsBothMessages)
{
    std::string file = File("Toggle.4MD");
    TEbookWindow* window = Open(file, true);
    ASSERT_NE(window, nullptr);
    dialogs->Clear();
    window->ToggleReadOnly();
    EXPECT_TRUE(window->BookOpenedReadOnly());
    window->ToggleReadOnly();
    EXPECT_FALSE(window->BookOpenedReadOnly());
    // Comparing the whole list also fixes the order and rules out further messages.
    EXPECT_EQ(ShownTexts(), (std::vector<std::string>{"The book is set to read only.", "The book can now be edited."}));
}

TEST_F(EbookWindowTest, MinimisedStoresNothingMaximisedOnlyPanelsAndState)
{
    std::string file = File("States.4MD");
    TEbookWindow* window = Open(file, true);
    ASSERT_NE(window, nullptr);
    window->show();
    window->move(20, 20);
    window->setWindowState(Qt::WindowMinimized);
    // Called directly and not through closing, so one window can be taken through both states.
    window->UpdateBookFormSize();
    TEbookPreferencesRecord defaults;
    TEbookPreferencesRecord p = StoredPreferences(file);
    // The new ebook still holds default geometry, so the move to (20, 20) must not have been
    // stored while minimised.
    EXPECT_EQ(p.NormalWindowLeft, defaults.NormalWindowLeft);
    EXPECT_EQ(p.WindowState, kWindowStateNormal);

    window->setWindowState(Qt::WindowMaximized);
    window->SetPanelSizes({321, 222, 111, 99, 150, 80});
    window->UpdateBookFormSize();
    p = StoredPreferences(file);
    EXPECT_EQ(p.WindowState, kWindowStateMaximized);
    // A maximised window's position and width must not replace the normal ones, to which the
    // window returns later. Only the state and the full-screen panel sizes change.
    EXPECT_EQ(p.NormalWindowLeft, defaults.NormalWindowLeft);
    EXPECT_EQ(p.NormalWindowWidth, defaults.NormalWindowWidth);
    EXPECT_NE(p.FullScreenLeftPanelWidth, 0.0f);
}

TEST_F(EbookWindowTest, PanelSizesComeBackFromTheEbookPreferences)
{
    std::string file = File("Panels.4MD");
    WriteEbookWithLine(file, {});
    {
        TBook45 book;
        book.OpenDatabase(file);
        // The first four numbers are left, top, width and height. The other six are the panel
        // sizes, in the order in which PanelSizes() returns them.
        book.SetNormalWindowSizePreferences(10, 20, 1100, 700, 400, 300, 120, 140, 200, 110);
    }
    TEbookWindow* window = Open(file);
    ASSERT_NE(window, nullptr);
    window->show();
    std::array<float, 6> sizes = window->PanelSizes();
    // Exact comparison of floats works here because whole numbers of this size are represented
    // exactly.
    EXPECT_EQ(sizes, (std::array<float, 6>{400, 300, 120, 140, 200, 110}));
}

// New preferences change how the position is shown, never what is stored: an unchanged
// position is not written, and a comment being typed stays in the editor until the position
// is left.
TEST_F(EbookWindowTest, ProgramPreferencesChangedWritesNothingAndKeepsUnsavedEdits)
{
    std::string file = File("Prefs.4MD");
    WriteEbookWithLine(file, {"Nf3", "d5"});
    TEbookWindow* window = Open(file);
    ASSERT_NE(window, nullptr);
    auto storedComment = [&] {
        // A connection of its own sees only what has been committed to the file, not what the
        // window still holds.
        TSqliteDatabase db;
        db.Open(file, false, true);
        return db.QueryText("SELECT group_concat(fcomments, '|') FROM tMainPosition WHERE fcomments <> ''");
    };
    // Setting the time back an hour makes any write visible, even where the file system keeps
    // coarse times. The value is then read back, since it may have been rounded when stored.
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    const auto time = std::filesystem::last_write_time(file);
    window->ProgramPreferencesChanged();
    EXPECT_EQ(std::filesystem::last_write_time(file), time);

    window->CommentEditor->setPlainText("typed, not yet stored");
    ASSERT_TRUE(window->fBookNeedsUpdated);
    // Another knight letter turns Nf3 into Sf3, which proves that the notation was rebuilt while
    // the typed comment and its changed mark survived.
    gPreferences.KnightLetter = 'S';
    window->ProgramPreferencesChanged();
    EXPECT_EQ(window->fPositionInformation->CandidateArray[1].Notation.str(), "Sf3");
    EXPECT_EQ(window->CommentEditor->toPlainText().toStdString(), "typed, not yet stored");
    EXPECT_TRUE(window->fBookNeedsUpdated);
    EXPECT_EQ(storedComment(), "");
    window->UpdateTheBook();
    // Storing ends the comment with a newline that the editor's text did not have.
    EXPECT_EQ(storedComment(), "typed, not yet stored\n");
}

TEST_F(EbookWindowTest, WhiteAtBottomIsKeptWithTheEbook)
{
    std::string file = File("Flip.4MD");
    TEbookWindow* window = Open(file, true);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->WhiteIsAtBottom());
    window->RunEbookCommand({TEbookCommand::kToggleWhiteBlackAtBottom});
    EXPECT_FALSE(window->WhiteIsAtBottom());
    Close(window);
    // The orientation goes into the ebook's preferences record, so a new window on the same file
    // starts with Black at the bottom.
    EXPECT_FALSE(StoredPreferences(file).WhiteAtBottom);
    TEbookWindow* again = Open(file);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->WhiteIsAtBottom());
}

TEST_F(EbookWindowTest, ResetToDefaultSettingsAsksFirst)
{
    std::string file = File("Reset.4MD");
    TEbookWindow* window = Open(file, true);
    ASSERT_NE(window, nullptr);
    window->fBook->SetNormalWindowSizePreferences(50, 60, 800, 500, 300, 200, 100, 100, 150, 90);
    dialogs->QueueAnswer(false);
    window->AskToResetEbookToDefaultSettings();
    EXPECT_EQ(StoredPreferences(file).NormalWindowLeft, 50);
    dialogs->QueueAnswer(true);
    window->AskToResetEbookToDefaultSettings();
    // The whole record is compared with a default one, so a reset that only moved the window back
    // would not pass.
    EXPECT_EQ(StoredPreferences(file), TEbookPreferencesRecord{});
}

} // namespace
