/*
 * Checks how the tree store finds a board's row and decodes its results, candidate moves and moves
 * leading in. The GameTree tests share one file built from real games, whose expected contents
 * stay in memory beside it. The OneRow tests write a single row by hand, so that limits, flag
 * order and damaged texts can be tried one at a time. Other tests replace the global tree and the
 * global ebook, where a failed replacement must leave a null pointer. Dialogs are scripted, which
 * lets a test tell an error that was shown from one that was only raised.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "Book45.h"
#include "ChessPosition.h"
#include "Globals.h"
#include "Parser.h"
#include "ReferenceBooks.h"
#include "SqliteDb.h"
#include "GameTreeFile.h"
#include "MoveTextReplay.h"
#include "TreeBook01.h"
#include "UserDialogs.h"

namespace {

namespace fs = std::filesystem;

void WriteWholeFile(const std::string& path, const std::string& text)
{
    // The temporary stream closes at the end of the statement, so the text is written out before a
    // caller opens the file.
    std::ofstream(path, std::ios::binary) << text;
}

fs::path TempPath(const std::string& name)
{
    // The process id keeps test processes running at the same time off each other's files.
    return fs::temp_directory_path() / ("orv_tree_" + std::to_string(::getpid()) + "_" + name);
}


// A tree store and the out values of its reads.
struct TreeReader : ::testing::Test {
    ScopedScriptedDialogs dialogs;
    TTreeBook01 tree;
    TTalliskTreeCandidateArray candidates;
    TTalliskTreeUnCandidateArray unCandidates;
    // Start values that differ from the zeros expected for an absent board, so a read that leaves
    // its out values alone is noticed. The year is unsigned and starts at 1 instead of -1.
    std::int32_t candidateCount = -1, unCandidateCount = -1;
    std::int64_t white = -1, black = -1, draws = -1;
    std::uint16_t year = 1;

    void Fill(const ChessBoardType& board)
    {
        tree.FillInEverything(board, candidates, candidateCount, unCandidates, unCandidateCount, white, black, draws,
                              year);
    }
};

// A tree of every position of the small real game set, counted game by game.
struct GameTree : TreeReader {
    // Static, because every test gets a new fixture object while the games are replayed once for
    // the whole suite. The tests share the file, so none may change it.
    static inline std::map<std::string, TreePosition> positions;
    static inline fs::path path;

    static void SetUpTestSuite()
    {
        path = TempPath("games.TKT");
        // One call writes the file and returns what it should hold, keyed by position; the first
        // test compares the two.
        positions = MakeTreeOfGames(ORVANTA_DATA_DIR "/pgn-small/pgn-extract-fischer.pgn", path);
    }
    static void TearDownTestSuite() { fs::remove(path); }
};

TEST_F(GameTree, EveryPositionReadsBackWithLegalCandidatesAndItsMovesLeadingIn)
{
    tree.OpenDatabase(path.string());
    EXPECT_EQ(tree.FileName(), path.string());
    EXPECT_TRUE(fs::path(tree.ExpandedFileName()).is_absolute());
    // With an empty or tiny map the loop below would pass while testing next to nothing.
    ASSERT_GT(positions.size(), 1000u);
    for (const auto& [key, p] : positions) {
        TChessPosition shown;
        shown.SetBoard(p.board);
        SCOPED_TRACE(shown.GetEPDString().str());
        ASSERT_TRUE(tree.BoardExists(p.board));
        Fill(p.board);
        // These two counts are asserted, not just expected, because the loops below index by them:
        // a count too large would run past the end of p.unCandidates.
        ASSERT_EQ(candidateCount, static_cast<int>(p.candidates.size()));
        ASSERT_EQ(unCandidateCount, static_cast<int>(p.unCandidates.size()));
        EXPECT_EQ(white, p.whiteWins);
        EXPECT_EQ(black, p.blackWins);
        EXPECT_EQ(draws, p.draws);
        EXPECT_EQ(year, p.year);

        TChessParser parser;
        parser.SetBoard(p.board);
        ChessMoveType legal[256];
        // No position reachable in play has more than 218 legal moves, so 256 slots are enough.
        const int n = parser.GenerateLegalMoves(legal);
        // The store's arrays count from 1 and the expected vectors from 0, hence the k - 1 in the
        // second loop.
        for (int k = 1; k <= candidateCount; ++k) {
            const ChessMoveType& m = candidates[k].Move;
            // Squares and promotion piece identify a move here. Comparing whole moves would bring
            // in the diacritic, which is checked separately below.
            EXPECT_TRUE(std::any_of(legal, legal + n, [&](const ChessMoveType& l) {
                return l.FromSquare == m.FromSquare && l.ToSquare == m.ToSquare && l.PromotionPiece == m.PromotionPiece;
            }));
            // A stored candidate is just two squares and a promotion piece, so this mark and the
            // empty notation are set by the reader and do not come from the file.
            EXPECT_EQ(m.Diacritic, kDiacriticBlunder);
            EXPECT_TRUE(candidates[k].Notation.empty());
        }
        for (int k = 1; k <= unCandidateCount; ++k)
            EXPECT_TRUE(SameUnMove(unCandidates[k], p.unCandidates[static_cast<std::size_t>(k - 1)]));

        std::int64_t w, b, d;
        std::uint16_t y;
        // The shorter read fetches the results alone and must agree with the full one.
        tree.GetTalliskResults(p.board, w, b, d, y);
        EXPECT_EQ(w, p.whiteWins);
        EXPECT_EQ(y, p.year);
    }
    EXPECT_TRUE(dialogs->AllShown().empty());
}

// The lookup must not treat a board and its colour-exchanged form as one position, since wins for
// White and Black would then be mixed up.
TEST_F(GameTree, ColourExchangedTwinIsADifferentRow)
{
    // The position after 1.e4 (Black to move) is in the tree; its colour-exchanged form is not.
    TChessParser parser;
    parser.SetBoard(TChessPosition::InitialBoard());
    parser.SetNotation("e4");
    ASSERT_TRUE(parser.NotationIsLegal());
    parser.MakeMoveNotation();
    const ChessBoardType blackToMove = *parser.GetBoard();
    // With only the first flag set the colours change places, so Black to move becomes White to
    // move.
    const ChessBoardType twin = TChessPosition::TransformBoard(blackToMove, true, false, false);
    ASSERT_TRUE(twin.WhiteOnMove);

    tree.OpenDatabase(path.string());
    EXPECT_TRUE(tree.BoardExists(blackToMove));
    EXPECT_FALSE(tree.BoardExists(twin));
    // An absent board is no error: the read returns normally with all counts and results zero.
    Fill(twin);
    EXPECT_EQ(candidateCount, 0);
    EXPECT_EQ(unCandidateCount, 0);
    // Left untouched, the start values would add up to -1 - 1 - 1 + 1 = -2, and the four ones
    // below to 4, so neither sum could pass by accident.
    EXPECT_EQ(white + black + draws + year, 0);
    std::int64_t w = 1, b = 1, d = 1;
    std::uint16_t y = 1;
    tree.GetTalliskResults(twin, w, b, d, y);
    EXPECT_EQ(w + b + d + y, 0);

    // With both forms stored, each reads its own row.
    const fs::path both = TempPath("twins.TKT");
    // The numbers after the key are White's wins, Black's wins, draws and year. They differ
    // between the rows and within each row, so a wrong row or swapped columns would show.
    MakeTree(both, {{MakeStringFromChessBoard(blackToMove).str(), 5, 6, 7, 1990, "", ""},
                    {MakeStringFromChessBoard(twin).str(), 50, 60, 70, 2001, "", ""}});
    TTreeBook01 twins;
    twins.OpenDatabase(both.string());
    twins.GetTalliskResults(blackToMove, w, b, d, y);
    EXPECT_EQ(std::vector<std::int64_t>({w, b, d, y}), std::vector<std::int64_t>({5, 6, 7, 1990}));
    twins.GetTalliskResults(twin, w, b, d, y);
    EXPECT_EQ(std::vector<std::int64_t>({w, b, d, y}), std::vector<std::int64_t>({50, 60, 70, 2001}));
    twins.CloseDatabase();
    fs::remove(both);
}

TEST_F(GameTree, MissingFileStopsWithItsMessageAndChangesNothing)
{
    const std::string missing = TempPath("missing.TKT").string();
    try {
        tree.OpenDatabase(missing);
        FAIL() << "no failure";
    } catch (const EInternalCheck& e) {
        EXPECT_STREQ(e.what(),
                     "OpenDatabase() - Database file does not exist.  Folder or file name may have illegal characters.");
    }
    EXPECT_FALSE(tree.IsOpen());

    tree.OpenDatabase(path.string());
    // A missing file must not cost the caller the tree already open: its name and its reads stay
    // as they were.
    EXPECT_THROW(tree.OpenDatabase(missing), EInternalCheck);
    EXPECT_TRUE(tree.IsOpen());
    EXPECT_EQ(tree.FileName(), path.string());
    EXPECT_TRUE(tree.BoardExists(TChessPosition::InitialBoard()));
}

// A text file with the tree's extension, an empty file and an ebook are not trees.
TEST_F(GameTree, FilesThatAreNotTreesAreRefusedAtOpening)
{
    const fs::path text = TempPath("x.TKT"), empty = TempPath("empty.TKT"), ebook = TempPath("ebook.4MD");
    WriteWholeFile(text.string(), "This is not a database.\n");
    WriteWholeFile(empty.string(), "");
    {
        TBook45 book;
        ASSERT_TRUE(book.CreateDatabase(ebook.string()));
    }
    for (const fs::path& file : {text, empty}) {
        // SQLite accepts a zero-length file as an empty database and notices a text file only when
        // it first reads it, so opening must look at the content to refuse both.
        EXPECT_THROW(tree.OpenDatabase(file.string()), EDatabaseProblem) << file;
        EXPECT_FALSE(tree.IsOpen());
    }
    // An ebook has a position table too, so it opens; its reads are those of its own rows.
    tree.OpenDatabase(path.string());
    EXPECT_TRUE(tree.BoardExists(TChessPosition::InitialBoard()));
    for (const fs::path& file : {text, empty, ebook})
        fs::remove(file);
}

// The replacement of the global tree: a tree that opens takes the old one's place; one
// that does not leaves none, never the old object nor a half-open one.
TEST_F(GameTree, ReplacingTheGlobalTree)
{
    const fs::path text = TempPath("replace.TKT");
    WriteWholeFile(text.string(), "not a tree");
    // Starts without a tree, so the first replacement has no old object to deal with.
    gTalliskTreeBook = nullptr;

    ReplaceTalliskTreeBook(path.string());
    ASSERT_NE(gTalliskTreeBook, nullptr);
    EXPECT_TRUE(gTalliskTreeBook->IsOpen());
    EXPECT_EQ(gTalliskTreeBook->FileName(), path.string());

    ReplaceTalliskTreeBook(path.string());   // the same file again: a new object, open
    EXPECT_TRUE(gTalliskTreeBook->BoardExists(TChessPosition::InitialBoard()));

    // The old tree is gone even though the new one failed, so code using the global must expect
    // null after a failed replacement.
    EXPECT_THROW(ReplaceTalliskTreeBook(text.string()), EDatabaseProblem);
    EXPECT_EQ(gTalliskTreeBook, nullptr);
    // Fails in the other way, with no file at all and with the pointer already null.
    EXPECT_THROW(ReplaceTalliskTreeBook(TempPath("missing.TKT").string()), EInternalCheck);
    EXPECT_EQ(gTalliskTreeBook, nullptr);

    ReplaceTalliskTreeBook(path.string());
    EXPECT_TRUE(gTalliskTreeBook->IsOpen());
    // The global owns its object. Deleting it without clearing the pointer would leave later tests
    // a dangling one.
    delete gTalliskTreeBook;
    gTalliskTreeBook = nullptr;
    fs::remove(text);
}

TEST(ReferenceBooks, ReplacingTheGlobalCodexaEbook)
{
    ScopedScriptedDialogs dialogs;
    const fs::path ebook = TempPath("codexa.4MD"), text = TempPath("codexa.txt.4MD");
    {
        TBook45 book;
        ASSERT_TRUE(book.CreateDatabase(ebook.string()));
    }
    WriteWholeFile(text.string(), "not an ebook");
    // The start-up leaves an unopened object when the file is missing; it is replaced too.
    gCodexaBook = new TBook45;
    ReplaceCodexaBook(ebook.string());
    ASSERT_NE(gCodexaBook, nullptr);
    EXPECT_TRUE(gCodexaBook->IsOpen());
    // The replacement opens the ebook for changes, not just for reading.
    EXPECT_TRUE(gCodexaBook->GetAllowUpdates());

    // The kind of exception is left open here; what counts is the null pointer afterwards, from
    // which the next call must recover.
    EXPECT_ANY_THROW(ReplaceCodexaBook(text.string()));
    EXPECT_EQ(gCodexaBook, nullptr);
    ReplaceCodexaBook(ebook.string());
    EXPECT_TRUE(gCodexaBook->IsOpen());
    delete gCodexaBook;
    gCodexaBook = nullptr;
    fs::remove(ebook);
    fs::remove(text);
}

// One stored row under the initial position's key, for the text-decoding cases.
struct OneRow : TreeReader {
    fs::path file = TempPath("row.TKT");
    ChessBoardType board = TChessPosition::InitialBoard();
    // Writes the file anew with fixed results (3 White wins, 2 Black wins, 1 draw, 1999) and the
    // given texts. Tests call this repeatedly on one path, so the tree lets go of the file first.
    // On the first call nothing is open yet, so closing must also work on a closed tree.
    void Store(const std::string& cands, const std::string& uncands)
    {
        tree.CloseDatabase();
        MakeTree(file, {{MakeStringFromChessBoard(board).str(), 3, 2, 1, 1999, cands, uncands}});
        tree.OpenDatabase(file.string());
    }
    void TearDown() override
    {
        tree.CloseDatabase();
        fs::remove(file);
    }
};

// Joins n copies of the entry and, unless it is empty, one different entry behind them, which then
// stands at place n + 1.
std::string Repeat(const std::string& entry, int n, const std::string& last = "")
{
    std::vector<std::string> v(static_cast<std::size_t>(n), entry);
    if (!last.empty())
        v.push_back(last);
    return Join(v);
}

// A square is ten times its rank plus its file, both from 0: e2 is 10 * 1 + 4 = 14 and e4 is 10 *
// 3 + 4 = 34. Numbers such as 8, 39 and 98 are therefore off the board. The third character is the
// promotion piece, 0 for none.
const std::string kE2E4 = {Enc(14), Enc(34), Enc(0)};
// e2-e4 played from the initial position, all castling rights, White to move.
const std::string kIntoE4 = std::string{Enc(14), Enc(34), ' ', ' ', Enc(1), Enc(0), Enc(0), Enc(0), Enc(0)} + "yyyyy";

TEST_F(OneRow, TextsOfMoreThan150EntriesYield150)
{
    // The 151st entries are damaged; they are not read at all.
    Store(Repeat(kE2E4, 150, std::string{Enc(8), Enc(34), Enc(0)}), Repeat(kIntoE4, 150, "short"));
    // Square 8 is off the board and "short" has 5 characters instead of 14, so decoding either
    // last entry would raise. A normal return shows that reading stopped at 150.
    Fill(board);
    EXPECT_EQ(candidateCount, 150);
    EXPECT_EQ(unCandidateCount, 150);
    EXPECT_EQ(candidates[150].Move.ToSquare, 34);
    EXPECT_EQ(unCandidates[150].FromSquarePiece, kWhitePawn);
    // A blank in place of one of the other squares means none and is read as -1.
    EXPECT_EQ(unCandidates[150].OtherSquare1, -1);
}

// An empty text is valid although it holds no complete entry, and the row's results are still
// read.
TEST_F(OneRow, EmptyTextsYieldNoEntries)
{
    Store("", "");
    Fill(board);
    EXPECT_EQ(candidateCount, 0);
    EXPECT_EQ(unCandidateCount, 0);
    EXPECT_EQ(white, 3);
    EXPECT_EQ(year, 1999);
}

TEST_F(OneRow, MoveLeadingInFlagsAreReadInTheWritersOrder)
{
    struct Case {
        const char* flags;
        bool wk, bk, wq, bq, white;
    };
    // The order is White kingside, Black kingside, White queenside, Black queenside, White to
    // move. One flag is set per case, so two swapped flags would fail. The last case shows that
    // only a small y counts as true; other characters, even a capital Y, read as false without an
    // error.
    const Case cases[] = {
        {"ynnnn", true, false, false, false, false}, {"nynnn", false, true, false, false, false},
        {"nnynn", false, false, true, false, false}, {"nnnyn", false, false, false, true, false},
        {"nnnny", false, false, false, false, true}, {"Y?n-y", false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // The first 9 characters hold squares and pieces; the 5 flags complete the entry to 14.
        Store("", kIntoE4.substr(0, 9) + c.flags);
        Fill(board);
        ASSERT_EQ(unCandidateCount, 1);
        const TUnMove& u = unCandidates[1];
        EXPECT_EQ(u.WhiteCanCastleKingside, c.wk);
        EXPECT_EQ(u.BlackCanCastleKingside, c.bk);
        EXPECT_EQ(u.WhiteCanCastleQueenside, c.wq);
        EXPECT_EQ(u.BlackCanCastleQueenside, c.bq);
        EXPECT_EQ(u.WhiteOnMove, c.white);
    }
}

TEST_F(OneRow, DamagedTextsStopTheReadWithBothCountsZero)
{
    // kCheck stands for a text of the wrong shape, raised as EInternalCheck; kDamaged for a
    // well-formed entry with an impossible value, raised as EDatabaseProblem.
    enum Kind { kCheck, kDamaged };
    struct Case {
        const char* name;
        std::string cands, uncands;
        Kind kind;
        const char* message;
    };
    const char* badCandidate = "TTreeBook01.FillInEverything() found a bad candidate move. The database is damaged.";
    const char* badMoveIn = "TTreeBook01.FillInEverything() found a bad move leading in. The database is damaged.";
    const std::string badEntryLength = "TTreeBook01.FillInEverything() - theUnCandidateSnippet is the wrong length.";
    const std::string intoE4 = kIntoE4;
    // Places used below: 0 is the from square, 2 another square, 4 and 7 are pieces and 8 is the
    // en-passant square. Replacing one character keeps the length at 14, so the length check
    // passes and the value itself must be refused.
    auto withByte = [&](std::size_t i, char c) {
        std::string e = intoE4;
        e[i] = c;
        return e;
    };
    // Candidates take 3 characters each with a delimiter between, so n of them need 4n - 1: 3, 7,
    // 11. Length 6 fits no n, while the next two cases have 7 and fail for their content. The
    // promotion cases play 64 to 74, e7 to e8, so only the piece is wrong. In the second entry of
    // 28, 14 + 1 + 13 is one short of 29.
    const std::vector<Case> cases = {
        {"length 6", "abcdef", "", kCheck, "TTreeBook01.FillInEverything() theCandidateMovesString is malformed."},
        {"short first entry", "ab~cdef", "", kCheck, "TTreeBook01.FillInEverything() theCandidateMovesString length is wrong."},
        {"no delimiter", kE2E4 + "xyzw", "", kCheck,
         "TTreebook01.FillInEverything() is missing a delimiter in the candidate field."},
        {"off-board from square", std::string{Enc(8), Enc(34), Enc(0)}, "", kDamaged, badCandidate},
        {"off-board to square", std::string{Enc(14), Enc(98), Enc(0)}, "", kDamaged, badCandidate},
        {"king promotion", std::string{Enc(64), Enc(74), Enc(6)}, "", kDamaged, badCandidate},
        {"pawn promotion", std::string{Enc(64), Enc(74), Enc(7)}, "", kDamaged, badCandidate},
        {"move leading in of 13", kE2E4, intoE4.substr(0, 13), kCheck, badEntryLength.c_str()},
        {"move leading in of 15", kE2E4, intoE4 + "y", kCheck, badEntryLength.c_str()},
        {"second entry of 28", kE2E4, intoE4 + "~" + intoE4.substr(1), kCheck, badEntryLength.c_str()},
        {"blank from square", kE2E4, withByte(0, ' '), kDamaged, badMoveIn},
        {"rook square off board", kE2E4, withByte(2, Enc(39)), kDamaged, badMoveIn},
        {"piece 13", kE2E4, withByte(4, Enc(13)), kDamaged, badMoveIn},
        {"blank piece", kE2E4, withByte(7, ' '), kDamaged, badMoveIn},
        {"en-passant square 22", kE2E4, withByte(8, Enc(22)), kDamaged, badMoveIn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store(c.cands, c.uncands);
        try {
            Fill(board);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "no failure";
        } catch (const EInternalCheck& e) {
            EXPECT_EQ(c.kind, kCheck);
            EXPECT_STREQ(e.what(), c.message);
        } catch (const EDatabaseProblem& e) {
            EXPECT_EQ(c.kind, kDamaged);
            EXPECT_STREQ(e.what(), c.message);
        }
        // In the cases with a damaged move leading in the candidate text is sound, yet its count
        // must be zero too: a caller never gets half a row's moves.
        EXPECT_EQ(candidateCount, 0);
        EXPECT_EQ(unCandidateCount, 0);
        EXPECT_EQ(white, 3);   // the results are read before the texts
        EXPECT_EQ(year, 1999);
    }
    // Decoding stands outside the error guard: nothing was shown.
    EXPECT_TRUE(dialogs->AllShown().empty());
}

TEST_F(OneRow, GameCountsAreSixtyFourBit)
{
    tree.CloseDatabase();
    // Each count is too large for a signed 32-bit integer. Cut to 32 bits, 5,000,000,000 would
    // read as 705,032,704 and 1 << 40 as 0.
    MakeTree(file, {{MakeStringFromChessBoard(board).str(), 5'000'000'000LL, 1LL << 40, 3'000'000'000LL, 2024, "", ""}});
    tree.OpenDatabase(file.string());
    Fill(board);
    EXPECT_EQ(white, 5'000'000'000LL);
    EXPECT_EQ(black, 1LL << 40);
    EXPECT_EQ(draws, 3'000'000'000LL);
    std::int64_t w, b, d;
    std::uint16_t y;
    tree.GetTalliskResults(board, w, b, d, y);
    EXPECT_EQ(w, 5'000'000'000LL);
}

// Unlike the decoding errors, a failing query passes through the error guard: exactly one error
// dialog appears, and the exception still reaches the caller.
TEST_F(GameTree, QueryOnAClosedTreeIsShownAndRaised)
{
    EXPECT_THROW(tree.BoardExists(TChessPosition::InitialBoard()), EDatabaseProblem);
    ASSERT_EQ(dialogs->Count(), 1u);
    EXPECT_EQ(dialogs->AllShown()[0].kind, ScriptedDialogs::Kind::kError);
}

} // namespace
