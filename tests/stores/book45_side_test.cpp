// Names, tags, training counters, speed learning, the bookmark and the opening information.

#include "EbookTestSupport.h"

using namespace ebooktest;

namespace {

const ChessBoardType kInitial = TChessPosition::InitialBoard();
// After 1.e4 and its colour-exchanged form: one position row, two name keys.
const ChessBoardType kBlackToMove = BoardFromFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -");
// The mirror of kBlackToMove: colours and ranks change places, so White's pawn on e4 with Black to
// move becomes Black's pawn on e5 with White to move.
const ChessBoardType kExchanged = BoardFromFen("rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
const ChessBoardType kKings = BoardFromFen("4k3/8/8/8/8/8/8/4K3 w - -");

struct SideTables : OpenedEbook {
    SideTables() : OpenedEbook("side") {}
    // Hands the board over as it was given, so the choice of row is left to the book. Storing a
    // board that already has a row replaces that row's comments, which the opening information
    // test relies on.
    void Store(const ChessBoardType& board, std::vector<std::string> comments = {})
    {
        TPositionInformation info;
        info.Board = board;
        info.fComments = std::move(comments);
        book.UpdateEverything(info);
    }
};

} // namespace

TEST_F(SideTables, Names)
{
    Store(kInitial);
    // Starts as "x" so that the empty string below must have been written by the call and cannot
    // be a leftover.
    BoardNameType name = "x";
    // True here means that the position is stored, not that it has a name. A stored position
    // without a name gives true and an empty string, while kKings below gives false although it
    // does have a name.
    EXPECT_TRUE(book.GetNameForThisBoard(kInitial, name));
    EXPECT_EQ(name, "");
    book.UpdateBoardName(kKings, "Kings");   // named, but not a stored position
    EXPECT_FALSE(book.GetNameForThisBoard(kKings, name));

    book.UpdateBoardName(kInitial, "Start");
    book.UpdateBoardName(kInitial, "Opening");       // the old name goes
    EXPECT_FALSE(book.BoardNameExists("Start"));
    book.UpdateBoardName(kBlackToMove, "Opening");   // and the name moves
    EXPECT_FALSE(book.BoardHasAName(kInitial));
    // Names are keyed by the board exactly as passed. kBlackToMove now holds "Opening", yet its
    // colour-exchanged form has no name.
    EXPECT_FALSE(book.BoardHasAName(kExchanged));
    ChessBoardType b{};
    ASSERT_TRUE(book.GetBoardForThisName("Opening", b));
    EXPECT_TRUE(BoardsAreEqual(b, kBlackToMove));
    // "Kings" and "Opening" are left: renaming kInitial and then moving the name to kBlackToMove
    // left no extra rows behind.
    EXPECT_EQ(book.NumberOfBoardNames(), 2);

    // A name of 45 characters is found and deleted by that same long text, but reading it back
    // gives only the first 41, the most a BoardNameType hands out here.
    const std::string longName(45, 'L');
    book.UpdateBoardName(kInitial, longName);
    EXPECT_TRUE(book.BoardNameExists(longName));
    ASSERT_TRUE(book.GetNameForThisBoard(kInitial, name));
    EXPECT_EQ(name.view(), std::string(41, 'L'));
    EXPECT_TRUE(book.DeleteBoardName(longName));
    EXPECT_FALSE(book.DeleteBoardName(longName));

    // Byte order: upper-case before lower-case, walked both ways from the ends.
    book.UpdateBoardName(kInitial, "alpha");
    book.UpdateBoardName(kExchanged, "Zeta");
    std::vector<std::string> forward, backward;
    BoardNameType walk;
    // The name is cursor and result in one: each call looks for the next name after the one held
    // and overwrites it. The empty string sorts before every name, so the walk begins at the
    // first.
    while (book.GetBoardNameAfter(walk))
        forward.push_back(walk.str());
    EXPECT_EQ(forward, (std::vector<std::string>{"Kings", "Opening", "Zeta", "alpha"}));
    // The byte 0x7f sorts after all ASCII letters, so the backward walk begins at the last name.
    walk = "\x7f";
    while (book.GetBoardNameBefore(walk))
        backward.push_back(walk.str());
    EXPECT_EQ(backward, (std::vector<std::string>{"alpha", "Zeta", "Opening", "Kings"}));

    EXPECT_TRUE(book.DeleteBoardNameByBoard(kExchanged));
    EXPECT_FALSE(book.DeleteBoardNameByBoard(kExchanged));
    try {
        // A blank name is refused with an exception; it is not a way to remove a name. Removing is
        // done by DeleteBoardName or DeleteBoardNameByBoard.
        book.UpdateBoardName(kInitial, "");
        ADD_FAILURE();
    } catch (const EInternalCheck& e) {
        EXPECT_STREQ(e.what(), "UpdateBoardName() was passed a blank board name.");
    }
    book.DeleteAllBoardNames();
    walk = "";
    EXPECT_FALSE(book.GetBoardNameAfter(walk));
    EXPECT_EQ(book.NumberOfBoardNames(), 0);

    // A name written with characters outside ASCII is read back equal.
    book.UpdateBoardName(kInitial, "Caro–Kann, Zürich");
    ASSERT_TRUE(book.GetNameForThisBoard(kInitial, name));
    EXPECT_EQ(name, "Caro–Kann, Zürich");
    // The refused blank name was only thrown: no dialog appeared during the whole test.
    EXPECT_EQ(dialogs->Count(), 0u);
}

TEST_F(SideTables, TagsAndTraining)
{
    EXPECT_EQ(book.GetTagForBoard(kInitial), 0);
    book.AddBoardTag(kInitial, 0);
    // A board without a tag and a board tagged 0 both read as 0, so only BoardTagExists can tell
    // them apart.
    EXPECT_TRUE(book.BoardTagExists(kInitial));
    EXPECT_EQ(book.GetTagForBoard(kInitial), 0);
    book.AddBoardTag(kInitial, -7);
    book.AddBoardTag(kBlackToMove, 2147483647);
    EXPECT_EQ(book.GetTagForBoard(kInitial), -7);
    // Unlike the training counter below, a tag belongs to the board as passed: the tag on
    // kBlackToMove is not seen through kExchanged.
    EXPECT_EQ(book.GetTagForBoard(kExchanged), 0);
    EXPECT_TRUE(book.DeleteBoardTag(kInitial));
    EXPECT_FALSE(book.DeleteBoardTag(kInitial));

    // The counter is shared by a position and its colour-exchanged form.
    EXPECT_EQ(book.GetNumberOfTrainingSuccessesForBoard(kBlackToMove), 0);
    book.AddOneTrainingSuccessToBoard(kBlackToMove);
    EXPECT_EQ(book.GetNumberOfTrainingSuccessesForBoard(kExchanged), 1);
    book.AddOneTrainingSuccessToBoard(kExchanged);
    EXPECT_EQ(book.GetNumberOfTrainingSuccessesForBoard(kBlackToMove), 2);
    EXPECT_EQ(book.NumberOfTrainingPositions(), 1);
    book.SetThisBoardsTrainingSuccessTo(kInitial, 5);
    EXPECT_TRUE(book.TrainingBoardExists(kInitial));
    book.RemoveAllTrainingSuccessFromBoard(kInitial);
    // With its successes removed, the board no longer counts as existing, yet TrainingDeleteBoard
    // still returns true for it. The two answers must not be taken as the same test.
    EXPECT_FALSE(book.TrainingBoardExists(kInitial));
    EXPECT_TRUE(book.TrainingDeleteBoard(kInitial));
    book.ResetTraining();
    EXPECT_EQ(book.NumberOfTrainingPositions(), 0);
}

TEST_F(SideTables, SpeedLearningWalk)
{
    ChessBoardType b{};
    ChessMoveType m{};
    EXPECT_FALSE(book.GetFirstSpeedLearningBoard(b, m));
    EXPECT_EQ(book.NumberOfSpeedLearningBoards(), 0);
    book.AddSpeedLearningBoard(kInitial, Move(14, 34));
    book.AddSpeedLearningBoard(kInitial, Move(13, 33));   // keeps the move first stored
    book.AddSpeedLearningBoard(kBlackToMove, Move(64, 44, 0, 4));
    book.AddSpeedLearningBoard(kKings, Move(4, 5));
    EXPECT_TRUE(book.SpeedLearningBoardExists(kBlackToMove));
    // Speed learning also keys on the board as passed, with no colour exchange.
    EXPECT_FALSE(book.SpeedLearningBoardExists(kExchanged));
    EXPECT_EQ(book.NumberOfSpeedLearningBoards(), 3);

    std::vector<std::string> keys;
    // The board b is both the result and the place the next call goes on from, so the loop body
    // must leave it unchanged.
    for (bool more = book.GetFirstSpeedLearningBoard(b, m); more; more = book.GetSpeedLearningBoardAfter(b, m)) {
        keys.push_back(MakeStringFromChessBoard(b).str());
        if (BoardsAreEqual(b, kInitial)) {
            EXPECT_TRUE(MovesAreEqual(m, Move(14, 34)));
        } else if (BoardsAreEqual(b, kBlackToMove)) {
            EXPECT_TRUE(MovesAreEqual(m, Move(64, 44, 0, 4)));
        }
    }
    ASSERT_EQ(keys.size(), 3u);
    // The walk follows the text form of the board, not the order in which the boards were added.
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));

    // Spoils the move text in all rows behind the book's back. Reading must then raise instead of
    // handing out a wrong move, while deleting and counting still work because they need no
    // readable move.
    RawExec(file, "UPDATE tSpeedLearning SET fmove = 'zz!\"'");
    EXPECT_THROW(book.GetFirstSpeedLearningBoard(b, m), EDatabaseProblem);
    book.DeleteAllSpeedLearningBoards();
    EXPECT_EQ(book.NumberOfSpeedLearningBoards(), 0);
}

TEST_F(SideTables, ReadOnlyGuards)
{
    // Storing has to come before SetReadOnly, so that the guards are tested on a book that holds a
    // position.
    Store(kInitial);
    book.SetReadOnly(true);
    struct Writer {
        const char* message;
        std::function<void()> write;
    };
    // The last two entries expect the same text: AddOneTrainingSuccessToBoard is stopped by the
    // guard of SetThisBoardsTrainingSuccessTo, and the message names that method.
    const Writer writers[] = {
        {"UpdateBoardName() Ebook was opened \"Read Only\"", [&] { book.UpdateBoardName(kInitial, "n"); }},
        {"AddSpeedLearningBoard() Ebook was opened \"Read Only\"",
         [&] { book.AddSpeedLearningBoard(kInitial, Move(14, 34)); }},
        {"SetThisBoardsTrainingSuccessTo() Ebook was opened \"Read Only\"",
         [&] { book.SetThisBoardsTrainingSuccessTo(kInitial, 3); }},
        {"SetThisBoardsTrainingSuccessTo() Ebook was opened \"Read Only\"",
         [&] { book.AddOneTrainingSuccessToBoard(kInitial); }},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.message);
        try {
            w.write();
            ADD_FAILURE();
        } catch (const EInternalCheck& e) {
            EXPECT_STREQ(e.what(), w.message);
        }
    }
    // Counts cannot be negative, so a sum of zero proves that none of the refused writes left a
    // row in any of the three tables.
    EXPECT_EQ(book.NumberOfBoardNames() + book.NumberOfSpeedLearningBoards() + book.NumberOfTrainingPositions(), 0);

    // Tags are scratch marks of the walks and the bookmark is the window's: both are written.
    book.AddBoardTag(kInitial, 4);
    EXPECT_EQ(book.GetTagForBoard(kInitial), 4);
    book.DeleteAllBoardTags();
    EXPECT_FALSE(book.BoardTagExists(kInitial));
    const ChessMoveType moves[] = {Move(14, 34)};
    book.WriteBookmark(kInitial, moves, 1);
    ChessBoardType b{};
    EXPECT_TRUE(book.ReadBookmarkPosition(b));
}

TEST_F(SideTables, Bookmark)
{
    ChessBoardType b{};
    ChessMoveType m{};
    EXPECT_FALSE(book.ReadBookmarkPosition(b));
    EXPECT_FALSE(book.ReadBookmarkPastMove(1, m));

    book.DeleteBookmark();
    book.AddBookmarkPastMove(1, Move(14, 34));
    book.AddBookmarkPastMove(2, Move(64, 44, 0, 7));
    // Ply 3 is left out on purpose. The reading loop below stops at the first missing ply, so it
    // collects plies 1 and 2 and never reaches this move.
    book.AddBookmarkPastMove(4, Move(6, 25));
    book.AddBookmarkPosition(kBlackToMove);
    ASSERT_TRUE(book.ReadBookmarkPosition(b));
    EXPECT_TRUE(BoardsAreEqual(b, kBlackToMove));   // kept as passed, not normalised
    std::vector<ChessMoveType> line;
    for (int ply = 1; book.ReadBookmarkPastMove(ply, m); ++ply)
        line.push_back(m);
    ASSERT_EQ(line.size(), 2u);
    EXPECT_TRUE(MovesAreEqual(line[1], Move(64, 44, 0, 7)));
    // A ply can be stored only once: a second move for it raises, whereas AddSpeedLearningBoard
    // quietly keeps the first.
    EXPECT_THROW(book.AddBookmarkPastMove(2, Move(1, 2)), EDatabaseProblem);

    // A second position left beside the first is reported.
    book.AddBookmarkPosition(kInitial);
    try {
        book.ReadBookmarkPosition(b);
        ADD_FAILURE();
    } catch (const EInternalCheck& e) {
        EXPECT_STREQ(e.what(), "ReadBookmarkPosition() has an invalid RecordCount of 2");
    }
    // The surplus position is both shown and thrown. It is the only dialog so far, so the repeated
    // ply above was raised without one.
    EXPECT_EQ(dialogs->TakeShown().size(), 1u);

    // The whole bookmark in one step, also with no moves.
    book.WriteBookmark(kKings, nullptr, 0);
    // WriteBookmark replaces everything: the two positions that made the last read fail are gone,
    // and so are the old moves, since ply 1 is no longer found.
    ASSERT_TRUE(book.ReadBookmarkPosition(b));
    EXPECT_TRUE(BoardsAreEqual(b, kKings));
    EXPECT_FALSE(book.ReadBookmarkPastMove(1, m));

    // Only the low byte of each stored integer counts; bytes that are no move are refused.
    RawExec(file, "INSERT INTO tBookmarkPastMoves VALUES (1, 270, 290, 256, 257)");
    ASSERT_TRUE(book.ReadBookmarkPastMove(1, m));
    // 270 is 256 + 14 and 290 is 256 + 34, so their low bytes are 14 and 34; in the same way 256
    // gives 0 and 257 gives 1.
    EXPECT_TRUE(MovesAreEqual(m, Move(14, 34, 0, 1)));
    RawExec(file, "INSERT INTO tBookmarkPastMoves VALUES (2, 14, 34, 6, 1)");
    // The squares are the same valid ones as before and a final 1 was accepted above, so it is the
    // 6 that makes the row unreadable as a move.
    EXPECT_THROW(book.ReadBookmarkPastMove(2, m), EDatabaseProblem);
}

TEST_F(SideTables, WalkOverPositions)
{
    ChessBoardType b{};
    EXPECT_FALSE(book.GetFirstBoard(b));
    EXPECT_EQ(book.NumberOfPositions(), 0);
    Store(kInitial);
    Store(kBlackToMove);
    Store(kExchanged);   // same row as kBlackToMove
    Store(kKings);
    std::vector<std::string> keys;
    for (bool more = book.GetFirstBoard(b); more; more = book.GetBoardAfter(b)) {
        // Rows are kept in the form with White to move, so even the position stored as
        // kBlackToMove comes back colour-exchanged.
        EXPECT_TRUE(b.WhiteOnMove);
        keys.push_back(MakeStringFromChessBoard(b).str());
    }
    EXPECT_EQ(keys.size(), 3u);
    EXPECT_EQ(book.NumberOfPositions(), 3);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

// One damaged key among the rows of each walk: a caller that reports the row and goes on
// from the board it holds steps past it, meets every good row once and comes to the end.
TEST_F(SideTables, WalksStepPastADamagedKey)
{
    const std::string good = MakeStringFromChessBoard(kInitial).str();
    // Two kinds of damage: the first key has a wrong character at index 64, the second keeps 69
    // characters and ends in a wrong one.
    const std::string damaged[] = {good.substr(0, 64) + "x" + good.substr(65), good.substr(0, 69) + "z"};
    for (const std::string& key : damaged) {
        SCOPED_TRACE(key.substr(64));
        RawExec(file, "DELETE FROM tMainPosition; DELETE FROM tSpeedLearning");
        Store(kInitial);
        Store(kBlackToMove);
        Store(kKings);
        book.AddSpeedLearningBoard(kInitial, Move(14, 34));
        book.AddSpeedLearningBoard(kKings, Move(4, 5));
        {
            TSqliteDatabase db;
            db.Open(file.string(), false);
            db.Prepare("INSERT INTO tMainPosition (fboard) VALUES (:k)").Bind(":k", key).Execute();
            db.Prepare("INSERT INTO tSpeedLearning (fboard, fmove) VALUES (:k, '5U!\"')").Bind(":k", key).Execute();
        }
        // Counts good rows and failures until a call returns false. Once the first call is made,
        // even if it threw, the walk goes on with next(b), so a failing read must leave in b a
        // board from which the following row can be reached. Ten steps are ample: the longest walk
        // needs five, for three good rows, one failure and the end.
        auto walk = [&](auto first, auto next) {
            int good = 0, failures = 0;
            ChessBoardType b{};
            bool started = false;
            for (int steps = 0; steps < 10; ++steps) {
                try {
                    if (!(started ? next(b) : first(b)))
                        return std::pair(good, failures);
                    ++good;
                } catch (const EDatabaseProblem&) {
                    ++failures;
                }
                started = true;
            }
            ADD_FAILURE() << "the walk does not end";
            return std::pair(good, failures);
        };
        ChessMoveType m{};
        EXPECT_EQ(walk([&](ChessBoardType& b) { return book.GetFirstBoard(b); },
                       [&](ChessBoardType& b) { return book.GetBoardAfter(b); }),
                  std::pair(3, 1));
        EXPECT_EQ(walk([&](ChessBoardType& b) { return book.GetFirstSpeedLearningBoard(b, m); },
                       [&](ChessBoardType& b) { return book.GetSpeedLearningBoardAfter(b, m); }),
                  std::pair(2, 1));
    }
}

// Names stored longer than a name can be are handed out cut; the walk still meets each row once.
TEST_F(SideTables, NameWalkOverStoredNamesLongerThanANameCanBe)
{
    const std::string stem(41, 'N');
    {
        TSqliteDatabase db;
        db.Open(file.string(), false);
        int i = 0;
        // The four names differ only after character 41, so all are handed out as the same text. A
        // walk that compared only with that text would skip rows or repeat one forever.
        for (const char* tail : {"", "a", "b", "c"}) {
            TChessPosition p;
            ChessBoardType b = kInitial;
            // Puts the knight on squares 30 to 33 in turn, which gives each name a board key of
            // its own.
            TChessPosition::PutPieceAt(b, kWhiteKnight, 30 + i++);
            db.Prepare("INSERT INTO tBoardName (fboard, fboard_name) VALUES (:k, :n)")
                .Bind(":k", MakeStringFromChessBoard(b).view())
                .Bind(":n", stem + tail)
                .Execute();
        }
    }
    for (bool forward : {true, false}) {
        BoardNameType name = forward ? "" : "zzz";
        int rows = 0;
        // The limit of ten turns an endless walk into a failed count instead of a hanging test.
        while (rows < 10 && (forward ? book.GetBoardNameAfter(name) : book.GetBoardNameBefore(name))) {
            EXPECT_EQ(name.view(), stem);
            ++rows;
        }
        EXPECT_EQ(rows, 4) << forward;
    }
}

struct CodexaCase {
    const char* name;
    const char* comments;
    const char* code;
    const char* description;
};

TEST_F(SideTables, CodexaOpeningInformation)
{
    // A code is a capital letter from A to E and two digits at the very start of the first line;
    // blanks between it and the name are optional. When this shape is missing, code and
    // description both come back empty.
    const CodexaCase cases[] = {
        {"code, blanks and name", "C57   Two Knights Defence\nsecond line", "C57", "Two Knights Defence"},
        {"no blank", "B01Scandinavian", "B01", "Scandinavian"},
        {"code alone", "E99", "E99", ""},
        {"lower case", "c57 Two Knights", "", ""},
        {"letter after E", "F00 Unknown", "", ""},
        {"leading blank", " C57 Two Knights", "", ""},
        {"one digit", "A1 Short", "", ""},
        {"empty comments", "", "", ""},
        {"second line only", "\nA00 Irregular", "", ""},
    };
    // The non-empty start values, and those left by the previous case, show that a call overwrites
    // both strings even when it finds nothing.
    std::string code = "x", description = "y";
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        Store(kExchanged, t.comments[0] ? SplitLines(t.comments) : std::vector<std::string>{});
        book.GetCodexaInformation(kBlackToMove, code, description);   // finds the normalised row
        EXPECT_EQ(code, t.code);
        EXPECT_EQ(description, t.description);
    }
    Store(kExchanged, {"A00 " + std::string(300, 'n')});
    book.GetCodexaInformation(kExchanged, code, description);
    // After "A00" there remain one blank and 300 letters. The first 255 of these are the blank and
    // 254 letters, and dropping the blank leaves 254.
    EXPECT_EQ(description, std::string(254, 'n'));   // cut to 255, then the blank removed
    book.GetCodexaInformation(kKings, code, description);
    EXPECT_EQ(code, "");
    EXPECT_EQ(description, "");
    book.CloseDatabase();
    code = "x";
    // With the database closed the call still clears the code and does not throw.
    book.GetCodexaInformation(kExchanged, code, description);
    EXPECT_EQ(code, "");
}
