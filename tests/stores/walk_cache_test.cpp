// The walk cache of the ebook store: packed keys, position reads and writes through held rows
// (each changed row written once, in key order; an unchanged one not at all), key-order walks
// in batches under a memory far smaller than the ebook, other connections' commits and
// rollbacks, and the walks' visited marks held in memory.

#include <algorithm>
#include <deque>
#include <set>

#include "EbookTestSupport.h"
#include "WalkMarks.h"
#include "WalkRowCache.h"

using namespace ebooktest;

namespace {

// The key of the row a board is stored under.
std::string StoredKey(const ChessBoardType& board)
{
    TChessPosition position;
    position.SetBoard(board);
    return MakeStringFromChessBoard(*position.GetNormalizedBoard()).str();
}

// Boards of distinct stored rows reached from the start, breadth first: both sides to
// move, castling rights lost, en-passant squares.
std::vector<ChessBoardType> BoardsFromTheStart(std::size_t count)
{
    std::vector<ChessBoardType> boards;
    std::set<std::string> seen;
    std::deque<ChessBoardType> queue{TChessPosition::InitialBoard()};
    TChessParser parser;
    while (!queue.empty() && boards.size() < count) {
        const ChessBoardType board = queue.front();
        queue.pop_front();
        if (!seen.insert(StoredKey(board)).second)
            continue;
        boards.push_back(board);
        parser.SetBoard(board);
        ChessMoveType moves[256];
        const int n = parser.GenerateLegalMoves(moves);
        for (int i = 0; i < n; ++i) {
            parser.SetBoard(board);
            parser.PlayMove(moves[i]);
            queue.push_back(*parser.GetBoard());
        }
    }
    return boards;
}

struct WalkCache : OpenedEbook {
    WalkCache() : OpenedEbook("walkcache") {}
    TWalkMemory memory;

    TPositionInformation Record(const ChessBoardType& board, int certainty)
    {
        TPositionInformation info;
        info.Board = board;
        info.Certainty = certainty;
        return info;
    }
    int Certainty(const ChessBoardType& board)
    {
        TPositionInformation info = Record(board, -1);
        book.FillInEverything(info);
        return info.Certainty;
    }
    // Every write of the position table, in order, into a log table of the file.
    void LogWrites()
    {
        book.Connection().Exec("CREATE TABLE tLog (n INTEGER PRIMARY KEY, fboard TEXT)");
        book.Connection().Exec("CREATE TRIGGER tLogUpdate AFTER UPDATE ON tMainPosition BEGIN "
                               "INSERT INTO tLog (fboard) VALUES (new.fboard); END");
        book.Connection().Exec("CREATE TRIGGER tLogInsert AFTER INSERT ON tMainPosition BEGIN "
                               "INSERT INTO tLog (fboard) VALUES (new.fboard); END");
    }
    std::vector<std::string> Logged()
    {
        std::vector<std::string> keys;
        TSqliteStatement& q = book.Connection().Prepare("SELECT fboard FROM tLog ORDER BY n");
        while (q.Step())
            keys.push_back(q.Text("fboard"));
        q.Reset();
        book.Connection().Exec("DELETE FROM tLog");
        return keys;
    }
};

} // namespace

TEST(WalkRowCacheKeys, PackedKeysComeBackAndSortAsTheirTexts)
{
    std::vector<std::string> texts;
    for (const ChessBoardType& board : BoardsFromTheStart(400))
        texts.push_back(MakeStringFromChessBoard(board).str());
    // Every castling right and en-passant square the key can carry.
    ChessBoardType board = BoardFromFen("r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq d6");
    texts.push_back(MakeStringFromChessBoard(board).str());
    board.WhiteCanCastleQueenside = false;
    board.EnPassantSquare = 0;
    texts.push_back(MakeStringFromChessBoard(board).str());
    for (const std::string& text : texts) {
        TWalkRowCache::TKey key{};
        ASSERT_TRUE(TWalkRowCache::PackKey(text, key));
        EXPECT_EQ(TWalkRowCache::UnpackKey(key), text);
    }
    for (const std::string& a : texts)
        for (const std::string& b : texts) {
            TWalkRowCache::TKey ka{}, kb{};
            TWalkRowCache::PackKey(a, ka);
            TWalkRowCache::PackKey(b, kb);
            ASSERT_EQ(std::memcmp(ka.data(), kb.data(), ka.size()) < 0, a < b) << a << "\n" << b;
        }
    // Texts that are not such keys are never held.
    TWalkRowCache::TKey key{};
    const std::string good = texts.front();
    for (std::string bad : {good.substr(1), good + "n", std::string(good).replace(3, 1, "\x7f"),
                            std::string(good).replace(64, 1, "Y"), std::string(good).replace(69, 1, "x")})
        EXPECT_FALSE(TWalkRowCache::PackKey(bad, key)) << bad;
}

TEST_F(WalkCache, ChangedRowsWrittenOnceInKeyOrderAndOnlyWhenChanged)
{
    const std::vector<ChessBoardType> boards = BoardsFromTheStart(60);
    {
        TSqliteTransaction batch(book.Connection());
        for (std::size_t i = 0; i < boards.size(); i += 2)
            book.UpdateEverything(Record(boards[i], 5));
        batch.Commit();
    }
    LogWrites();
    memory.Cap = 1 << 20;
    book.BeginWalkCache(memory);
    book.ReadWholeTableForWalk();
    {
        TSqliteTransaction walk(book.Connection());
        // Read, written twice, read again: the held row answers; a row stored as it was is
        // not written; a position new to the file is inserted. (A position the ebook lacks
        // leaves the record's certainty as it was.)
        for (std::size_t i = boards.size(); i-- > 0;) {
            EXPECT_EQ(Certainty(boards[i]), i % 2 == 0 ? 5 : -1);
            book.UpdateEverything(Record(boards[i], i % 3 == 0 ? 5 : 6));
            book.UpdateEverything(Record(boards[i], i % 3 == 0 ? 5 : 7));
            EXPECT_EQ(Certainty(boards[i]), i % 3 == 0 ? 5 : 7);
            EXPECT_TRUE(book.BoardExists(boards[i]));
        }
        EXPECT_EQ(book.NumberOfPositions(), static_cast<int>(boards.size()));
        EXPECT_TRUE(Logged().empty());
        book.FlushRowCache();
        walk.Commit();
    }
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < boards.size(); ++i)
        if (!(i % 2 == 0 && i % 3 == 0))
            expected.push_back(StoredKey(boards[i]));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Logged(), expected);
    book.EndWalkCache();
    EXPECT_TRUE(Logged().empty());
    EXPECT_EQ(memory.Used, 0u);
    for (std::size_t i = 0; i < boards.size(); ++i)
        EXPECT_EQ(Certainty(boards[i]), i % 3 == 0 ? 5 : 7);
}

TEST_F(WalkCache, HeldRowsFollowTheFile)
{
    const ChessBoardType x = BoardFromFen("4k3/8/8/8/8/8/8/4K3 w - -");
    const ChessBoardType y = BoardFromFen("4k3/8/8/8/8/8/3P4/4K3 w - -");
    book.UpdateEverything(Record(x, 1));
    memory.Cap = 1 << 20;
    book.BeginWalkCache(memory);
    book.ReadWholeTableForWalk();
    auto batch = [&](auto&& work) {
        TSqliteTransaction transaction(book.Connection());
        work();
        book.FlushRowCache();
        transaction.Commit();
    };
    batch([&] { EXPECT_EQ(Certainty(x), 1); });
    // Another connection's commit between two transactions: the rows are read again.
    RawExec(file, "UPDATE tMainPosition SET fcertainty = 7");
    batch([&] {
        EXPECT_EQ(Certainty(x), 7);
        book.UpdateEverything(Record(y, 2));
    });
    EXPECT_EQ(RawText(file, "SELECT COUNT(*) FROM tMainPosition"), "2");
    // A transaction rolled back leaves nothing to write later.
    {
        TSqliteTransaction transaction(book.Connection());
        book.UpdateEverything(Record(x, 3));
        book.UpdateEverything(Record(BoardFromFen("4k3/8/8/8/8/8/4P3/4K3 w - -"), 3));
    }
    batch([&] { EXPECT_EQ(Certainty(x), 7); });
    // Outside a transaction every call goes to the file.
    RawExec(file, "UPDATE tMainPosition SET fcertainty = 4");
    EXPECT_EQ(Certainty(x), 4);
    book.EndWalkCache();
    EXPECT_EQ(RawText(file, "SELECT group_concat(fcertainty) FROM tMainPosition"), "4,4");
}

TEST_F(WalkCache, KeyOrderWalkWholeOrInBatchesUnderASmallMemory)
{
    const std::vector<ChessBoardType> boards = BoardsFromTheStart(900);
    LogWrites();
    // The whole table at once, and about a hundred rows at a time.
    for (std::size_t cap : {std::size_t{1} << 20, std::size_t{16} * 1024}) {
        SCOPED_TRACE(cap);
        book.Connection().Exec("DELETE FROM tMainPosition");
        {
            TSqliteTransaction batch(book.Connection());
            for (std::size_t i = 0; i < boards.size(); i += 3)
                book.UpdateEverything(Record(boards[i], 1));
            batch.Commit();
        }
        Logged();
        const std::size_t stored = (boards.size() + 2) / 3;
        // A position stored during the walk, after the one the walk stands on, is reached too.
        std::vector<std::string> keys;
        for (std::size_t i = 0; i < boards.size(); i += 3)
            keys.push_back(StoredKey(boards[i]));
        std::sort(keys.begin(), keys.end());
        ChessBoardType later{};
        for (const ChessBoardType& board : boards)
            if (StoredKey(board) > keys[keys.size() / 3] && !book.BoardExists(board)) {
                later = board;
                break;
            }
        const std::string laterKey = StoredKey(later);
        keys.push_back(laterKey);
        std::sort(keys.begin(), keys.end());

        memory = TWalkMemory{cap, 0};
        book.BeginWalkCache(memory);
        std::size_t mostUsed = 0;
        std::vector<std::string> visited;
        {
            TSqliteTransaction walk(book.Connection());
            ChessBoardType board{};
            for (bool more = book.GetFirstBoard(board); more; more = book.GetBoardAfter(board)) {
                visited.push_back(StoredKey(board));
                TPositionInformation info = Record(board, 0);
                book.FillInEverything(info);
                info.Certainty += 1;
                book.UpdateEverything(info);
                if (visited.size() == keys.size() / 3)
                    book.UpdateEverything(Record(later, 0));
                mostUsed = std::max(mostUsed, memory.Used);
            }
            book.FlushRowCache();
            walk.Commit();
        }
        book.EndWalkCache();
        EXPECT_EQ(visited, keys);
        EXPECT_LE(mostUsed, cap + 4096);
        // Each row written once (the one stored during the walk once or twice: when stored
        // and when the walk reached it).
        const std::vector<std::string> logged = Logged();
        for (const std::string& key : keys) {
            const auto times = std::count(logged.begin(), logged.end(), key);
            if (key == laterKey)
                EXPECT_TRUE(times == 1 || times == 2) << times;
            else
                EXPECT_EQ(times, 1) << key;
        }
        EXPECT_EQ(RawText(file, "SELECT COUNT(*) FROM tMainPosition WHERE fcertainty = 2"), std::to_string(stored));
        EXPECT_EQ(RawText(file, "SELECT COUNT(*) FROM tMainPosition WHERE fcertainty = 1"), "1");
    }
}

TEST_F(WalkCache, MarksNameEachBoardAsPlayedAndLeaveTheTags)
{
    const ChessBoardType white = BoardFromFen("4k3/8/8/8/8/8/3P4/4K3 w - -");
    // The same position with the colours exchanged: one stored row, two boards.
    const ChessBoardType black = BoardFromFen("4k3/3p4/8/8/8/8/8/4K3 b - -");
    const ChessBoardType absent = BoardFromFen("4k3/8/8/8/8/8/4P3/4K3 w - -");
    book.UpdateEverything(Record(white, 0));
    ASSERT_TRUE(book.BoardExists(black));
    book.AddBoardTag(absent, 3);
    memory.Cap = 1 << 20;
    book.BeginWalkCache(memory);
    {
        TSqliteTransaction walk(book.Connection());
        TWalkMarks marks(book, &memory);
        marks.Add(white);
        EXPECT_TRUE(marks.Exists(white));
        EXPECT_FALSE(marks.Exists(black));
        EXPECT_EQ(marks.Tag(white), 1);
        EXPECT_EQ(marks.Tag(black), 0);
        // A board whose position the file does not hold yet stays marked once it is stored.
        EXPECT_FALSE(marks.Exists(absent));
        marks.Add(absent);
        book.UpdateEverything(Record(absent, 0));
        book.FlushRowCache();
        EXPECT_TRUE(marks.Exists(absent));
        marks.Add(black);
        EXPECT_TRUE(marks.Exists(black));
        EXPECT_GT(memory.Used, 0u);
        marks.Clear();
        EXPECT_FALSE(marks.Exists(white) || marks.Exists(black) || marks.Exists(absent));
        walk.Commit();
    }
    book.EndWalkCache();
    EXPECT_EQ(memory.Used, 0u);
    EXPECT_EQ(RawText(file, "SELECT group_concat(ftag_number) FROM tBoardTag"), "3");
}
