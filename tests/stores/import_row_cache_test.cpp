// The import's row cache around its writer thread: rows it let go of are read back from the
// file and no key it never wrote is looked up there; another connection's commit between two
// batches stops the import before its rows overwrite that change; a failed write rolls the
// open batch back and keeps the committed ones.

#include "EbookTestSupport.h"
#include "ImportRowCache.h"

#include <set>

using namespace ebooktest;

namespace {

struct ImportCache : OpenedEbook {
    ImportCache() : OpenedEbook("importcache")
    {
        // Positions with distinct keys: a white rook, a white bishop and a black knight on
        // squares of their own beside the kings.
        std::set<std::string> keys;
        for (int i = 0; fBoards.size() < kPositions; ++i) {
            std::string squares(64, '.');
            squares[0] = 'K';
            squares[63] = 'k';
            const int places[3] = {1 + i % 61, 1 + (i / 61) % 61, 1 + (i / 3721) % 61};
            if (places[0] == places[1] || places[0] == places[2] || places[1] == places[2])
                continue;
            squares[places[0]] = 'R';
            squares[places[1]] = 'B';
            squares[places[2]] = 'n';
            TChessPosition scratch;
            ChessBoardType board{};
            // Not those where the side not to move stands in check.
            if (!scratch.MakeBoardFromEPD(board, Fen(squares) + " w - -"))
                continue;
            TBoardKey key;
            key.Key = NormalizedBoardKey(scratch, board, key.Turn);
            if (keys.insert(key.Key.str()).second) {
                fBoards.push_back(board);
                fKeys.push_back(key);
            }
        }
    }
    static constexpr std::size_t kPositions = 6000;
    std::vector<ChessBoardType> fBoards;
    std::vector<TBoardKey> fKeys;

    static std::string Fen(const std::string& squares)
    {
        std::string fen;
        for (int rank = 7; rank >= 0; --rank) {
            int empty = 0;
            for (int file = 0; file < 8; ++file) {
                const char c = squares[static_cast<std::size_t>(rank * 8 + file)];
                if (c == '.') {
                    ++empty;
                    continue;
                }
                if (empty)
                    fen += std::to_string(empty);
                empty = 0;
                fen += c;
            }
            if (empty)
                fen += std::to_string(empty);
            if (rank)
                fen += '/';
        }
        return fen;
    }
    // The key as an SQL text literal (keys hold quotes).
    std::string Literal(int i) const
    {
        std::string out = "'";
        for (char c : fKeys[static_cast<std::size_t>(i)].Key.view())
            out += c == '\'' ? std::string("''") : std::string(1, c);
        return out + "'";
    }
    bool Stored(int i)
    {
        return RawText(file, "SELECT COUNT(*) FROM tMainPosition WHERE fboard = " + Literal(i)) == "1";
    }
    void Add(TImportRowCache& cache, int from, int to)
    {
        for (int i = from; i < to; ++i)
            ASSERT_EQ(cache.AddCandidateUnlessPresent(fKeys[i], Move(0, 1), {}), true) << i;
    }
};

TEST_F(ImportCache, RowsLetGoAreReadBackAndNoUnwrittenKeyIsLookedUp)
{
    // Too small for the rows, large enough for the record of their keys.
    TImportRowCache cache(book, 256 * 1024, 10000);
    cache.Begin();
    Add(cache, 0, 4000);
    cache.EndBatch();
    TPositionInformation info;
    for (int i = 0; i < 4000; ++i) {
        info.Board = fBoards[i];
        cache.FillInAllButComments(info);
        ASSERT_EQ(info.NumberOfCandidates, 1) << i;
    }
    Add(cache, 4000, 6000);
    cache.Finish();
    EXPECT_GT(cache.Counts().RowsReadFromFile, 0);
    EXPECT_EQ(cache.Counts().LookupsOfAbsentRows, 0);
    EXPECT_FALSE(cache.Counts().RecordForgotten);
    EXPECT_LE(cache.Counts().MostBytes, 256u * 1024);
    EXPECT_EQ(book.NumberOfPositions(), 6000);
    for (int i : {0, 3999, 5999}) {
        info.Board = fBoards[i];
        book.FillInEverything(info);
        EXPECT_EQ(info.NumberOfCandidates, 1) << i;
    }
}

TEST_F(ImportCache, AnotherConnectionsCommitBetweenBatchesStopsTheImportBeforeItsRowsOverwriteIt)
{
    TImportRowCache cache(book, 1 << 20, 100);
    cache.SetAfterCommit([&] { RawExec(file, "UPDATE tMainPosition SET fcertainty = 77"); });
    cache.Begin();
    Add(cache, 0, 10);
    cache.EndBatch();
    // The next batch changes a row the other connection changed too.
    Add(cache, 10, 20);
    TPositionInformation info;
    info.Board = fBoards[0];
    cache.FillInAllButComments(info);
    info.Certainty = 5;
    EXPECT_THROW(
        {
            cache.UpdateAllButComments(info);
            cache.Finish();
        },
        EDatabaseProblem);
    cache.Abandon();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(Stored(i), i < 10) << i;
    EXPECT_EQ(RawText(file, "SELECT fcertainty FROM tMainPosition WHERE fboard = " + Literal(0)), "77");
}

TEST_F(ImportCache, AFailedWriteRollsTheOpenBatchBackAndKeepsTheCommittedOnes)
{
    RawExec(file, "CREATE TRIGGER refuse BEFORE INSERT ON tMainPosition WHEN NEW.fboard = " + Literal(15) +
                      " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    TImportRowCache cache(book, 1 << 20, 100);
    cache.Begin();
    Add(cache, 0, 10);
    cache.EndBatch();
    Add(cache, 10, 20);
    EXPECT_THROW(cache.Finish(), EDatabaseProblem);
    cache.Abandon();
    EXPECT_EQ(book.NumberOfPositions(), 10);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(Stored(i), i < 10) << i;
    EXPECT_EQ(RawText(file, "PRAGMA integrity_check"), "ok");
}

} // namespace
