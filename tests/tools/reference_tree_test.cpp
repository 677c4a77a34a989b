// The reference tree tool: its counts on the large real game set checked against counts
// made here, independently, from pgn-extract's long-algebraic output of the same games;
// and its rules (finished games only, unreadable games skipped, a position counted once
// per game, the ply limit, merging of run files) on small inputs.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Book45.h"
#include "Parser.h"
#include "ReferenceTreeMaker.h"
#include "RunProgram.h"
#include "SqliteDb.h"
#include "TreeBook01.h"
#include "UserDialogs.h"
#include "Utils.h"

namespace {

namespace fs = std::filesystem;

// Gives a path in a folder named after the process id, so parallel runs do not share files. The
// folder is made if needed, the file itself is not.
fs::path Scratch(const std::string& name)
{
    const fs::path dir = fs::temp_directory_path() / ("orv_reftree_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir / name;
}

// A board of its own for long-algebraic moves ("e2e4", "e1g1", "e7e8q"): enough to tell
// positions apart the way the tree keys them (placement, side to move, castling rights, and
// the square of a pawn that just stepped two beside an enemy pawn).
struct MiniBoard {
    // Squares run from a1 = 0 along the ranks to h8 = 63. White's pieces are capitals and an empty
    // square is a dot.
    std::array<char, 64> sq{};
    bool white = true;
    bool K = true, Q = true, k = true, q = true;
    // The square the pawn stands on after its double step, not the one it passed over; -1 when
    // there is none.
    int ep = -1;

    MiniBoard()
    {
        // Rank 1 comes first, so row r and file f land on index r * 8 + f.
        const char* rows[8] = {"RNBQKBNR", "PPPPPPPP", "........", "........",
                               "........", "........", "pppppppp", "rnbqkbnr"};
        for (int r = 0; r < 8; ++r)
            for (int f = 0; f < 8; ++f)
                sq[r * 8 + f] = rows[r][f];
    }
    // For "e2" this gives 1 * 8 + 4 = 12, for "e4" 28.
    static int Square(const char* s) { return (s[1] - '1') * 8 + (s[0] - 'a'); }

    // Makes the move without testing its legality, so the input must come from a program that has
    // already checked it. The special cases come before the piece is put down, because they read
    // the board as it was.
    void Apply(const std::string& m)
    {
        const int from = Square(m.c_str()), to = Square(m.c_str() + 2);
        char piece = sq[from];
        const bool pawn = piece == 'P' || piece == 'p';
        // A pawn that changes file onto an empty square captures en passant. For e5d6 the captured
        // pawn is on d5: 36 / 8 * 8 + 43 % 8 = 35. Once sq[to] is filled the case could no longer
        // be told.
        if (pawn && from % 8 != to % 8 && sq[to] == '.')
            sq[(from / 8) * 8 + to % 8] = '.';
        // A king moving two squares is castling, and the rook has to follow. For e1g1 it goes from
        // 7 to 5, for e1c1 from 0 to 3.
        if ((piece == 'K' || piece == 'k') && std::abs(to - from) == 2) {
            const int rank = from / 8 * 8;
            const bool kingside = to > from;
            sq[rank + (kingside ? 5 : 3)] = sq[rank + (kingside ? 7 : 0)];
            sq[rank + (kingside ? 7 : 0)] = '.';
        }
        // A fifth letter is the promotion piece. The text gives it in one case for both sides, so
        // the side to move decides between capital and small.
        if (m.size() >= 5 && std::isalpha(static_cast<unsigned char>(m[4])))
            piece = white ? static_cast<char>(std::toupper(m[4])) : static_cast<char>(std::tolower(m[4]));
        sq[to] = piece;
        sq[from] = '.';
        // Both squares are looked at because a right is lost when the rook is captured at home as
        // well as when it moves: a capture on h8 has to = 63 and clears k.
        for (int s : {from, to}) {
            if (s == 4) K = Q = false;
            if (s == 7) K = false;
            if (s == 0) Q = false;
            if (s == 60) k = q = false;
            if (s == 63) k = false;
            if (s == 56) q = false;
        }
        ep = -1;
        // A difference of 16 is two ranks. The square counts only with an enemy pawn beside it, so
        // after 1.e4 ep stays -1. The tests on the file keep the a- and h-files from looking at a
        // square on a neighbouring rank.
        if (pawn && std::abs(to - from) == 16) {
            const char enemy = white ? 'p' : 'P';
            if ((to % 8 > 0 && sq[to - 1] == enemy) || (to % 8 < 7 && sq[to + 1] == enemy))
                ep = to;
        }
        // Flipped last, since the promotion and the enemy pawn above depend on who is moving.
        white = !white;
    }
    std::string Id() const
    {
        // Two boards give the same text exactly when all parts of the key agree. The initial
        // position's text ends in "wKQkq-1".
        return std::string(sq.begin(), sq.end()) + (white ? 'w' : 'b') + (K ? 'K' : '-') + (Q ? 'Q' : '-')
               + (k ? 'k' : '-') + (q ? 'q' : '-') + std::to_string(ep);
    }
};

// Aggregate initialisation follows the field order white, black, draws, year, so Counts{1, 0, 1,
// 2001} is one White win and one draw.
struct Counts {
    std::int64_t white = 0, black = 0, draws = 0;
    int year = 0;
    bool operator==(const Counts&) const = default;
};

// Lets GoogleTest print readable counts on a mismatch. Draws come in the middle here, unlike in
// the struct: {+1 =1 -0 2001}.
std::ostream& operator<<(std::ostream& o, const Counts& c)
{
    return o << "{+" << c.white << " =" << c.draws << " -" << c.black << " " << c.year << "}";
}

// A missing Result tag leaves the result empty, which the callers treat as unfinished, and a
// missing Date tag leaves year 0.
struct LalgGame {
    std::string result;
    int year = 0;
    std::vector<std::string> moves;
};

// Reads pgn-extract's -Wlalg output game by game.
template <typename F> void ForEachLalgGame(const fs::path& file, F&& f)
{
    std::ifstream in(file);
    std::string line;
    LalgGame g;
    bool inMoves = false;
    // Hands over the game gathered so far and starts a blank one. Without inMoves nothing is
    // handed over, which covers an empty file.
    auto finish = [&] {
        if (inMoves)
            f(g);
        g = LalgGame();
        inMoves = false;
    };
    while (std::getline(in, line)) {
        if (line.rfind("[", 0) == 0) {
            // The first tag after move text ends the game before it; the tags that follow belong
            // to the new game and find inMoves already false.
            if (inMoves)
                finish();
            if (line.rfind("[Result \"", 0) == 0)
                g.result = line.substr(9, line.find('"', 9) - 9);
            if (line.rfind("[Date \"", 0) == 0)
                g.year = PGNDateYear(line.substr(7));
            continue;
        }
        std::istringstream words(line);
        std::string w;
        while (words >> w) {
            // A game may end after its result alone, without moves.
            inMoves = true;
            // Move numbers such as "12." and results are not moves. Any other word is taken for
            // one, so comments, variations and annotation codes must have been removed beforehand.
            if (w.back() == '.' || w == "1-0" || w == "0-1" || w == "1/2-1/2" || w == "*")
                continue;
            // With the check and mate signs gone, a fifth character can be read as a promotion,
            // and equal moves compare equal as text.
            while (!w.empty() && (w.back() == '+' || w.back() == '#'))
                w.pop_back();
            g.moves.push_back(w);
        }
    }
    // No tag line follows the last game, so it has to be handed over here.
    finish();
}

// Replays the moves with the program's own parser to get the board the tree is asked with, while
// MiniBoard gives the independent key for the same line.
ChessBoardType BoardOf(const std::vector<std::string>& lalg)
{
    TChessParser parser;
    for (const std::string& m : lalg) {
        parser.SetNotation(parser.ShortAlgebraicNotationFor(m).view());
        EXPECT_TRUE(parser.NotationIsLegal()) << m;
        parser.MakeMoveNotation();
    }
    return *parser.GetBoard();
}

std::string CoordinateText(const ChessMoveType& m)
{
    std::string text = SquareName(m.FromSquare) + SquareName(m.ToSquare);
    // Writes promotions as pgn-extract does, so that move sets compare as text. The remainder
    // folds both colours onto one letter: piece codes 5 and 11 both give index 4, a "q".
    if (m.PromotionPiece != kEmpty)
        text += "?nbrq"[(m.PromotionPiece - 1) % 6];
    return text;
}

// Counts the games on MiniBoard in two passes, first finding the positions worth counting and then
// counting them, so the map stays small on a large game set. The results are then compared with
// the tree for each target and each of its candidates.
TEST(ReferenceTree, CountsPerCandidateEqualCountsFromPgnExtract)
{
    ASSERT_TRUE(fs::exists(ORVANTA_TREE_MADE)) << "the build made no reference tree: " << ORVANTA_TREE_MADE;
    const std::string tool = FindProgram({"pgn-extract", "/usr/games/pgn-extract"});
    ASSERT_FALSE(tool.empty()) << "pgn-extract is missing (Debian package pgn-extract)";
    std::vector<std::string> inputs;
    for (const auto& e : fs::directory_iterator(ORVANTA_TREE_GAMES_DIR))
        if (e.path().extension() == ".pgn")
            inputs.push_back(e.path().string());
    ASSERT_FALSE(inputs.empty()) << "no games in " << ORVANTA_TREE_GAMES_DIR;
    const fs::path lalg = Scratch("games.lalg");
    // Comments, variations and annotation codes are switched off because ForEachLalgGame would
    // read their words as moves. The seven-tag roster requested by -7 contains the Date and Result
    // tags it needs.
    std::vector<std::string> args = {"-Wlalg", "--nocomments", "--novars", "--nonags", "-w", "100000", "-7",
                                     "-o", lalg.string()};
    args.insert(args.end(), inputs.begin(), inputs.end());
    RunProgram(tool, args, "");

    // The start position and positions after two to six plies.
    const std::vector<std::vector<std::string>> targets = {
        {},
        {"e2e4", "c7c5"},
        {"d2d4", "g8f6", "c2c4"},
        {"e2e4", "e7e5", "g1f3", "b8c6"},
        {"d2d4", "d7d5", "c2c4", "e7e6", "b1c3"},
        {"e2e4", "c7c5", "g1f3", "d7d6", "d2d4", "c5d4"},
    };
    std::vector<std::string> targetIds;
    for (const auto& t : targets) {
        MiniBoard b;
        for (const std::string& m : t)
            b.Apply(m);
        targetIds.push_back(b.Id());
    }
    constexpr int kPlies = TReferenceTreeMaker::kDefaultPlyLimit;
    auto finished = [](const LalgGame& g) { return g.result == "1-0" || g.result == "0-1" || g.result == "1/2-1/2"; };

    // First pass: the moves played from each target position, and the positions they reach.
    std::vector<std::set<std::string>> played(targets.size());
    std::map<std::string, Counts> counts;
    // Reading with [] creates a zero entry. The keys made here and in the first pass decide which
    // positions the second pass counts.
    for (const std::string& id : targetIds)
        counts[id];
    ForEachLalgGame(lalg, [&](const LalgGame& g) {
        if (!finished(g))
            return;
        MiniBoard b;
        for (std::size_t i = 0; i < g.moves.size() && i < kPlies; ++i) {
            const std::string before = b.Id();
            b.Apply(g.moves[i]);
            // The insert succeeds the first time a move is met from target t, and just then the
            // position it leads to gets an entry.
            for (std::size_t t = 0; t < targets.size(); ++t)
                if (before == targetIds[t] && played[t].insert(g.moves[i]).second)
                    counts[b.Id()];
        }
    });
    // Second pass: every game reaching one of those positions within the ply limit, once.
    ForEachLalgGame(lalg, [&](const LalgGame& g) {
        if (!finished(g))
            return;
        MiniBoard b;
        // Lives for one game, so a position repeated within the game counts once for it.
        std::set<std::string> seen;
        auto count = [&] {
            // Uses find rather than [], which would add an entry for each position passed.
            auto it = counts.find(b.Id());
            if (it == counts.end() || !seen.insert(b.Id()).second)
                return;
            it->second.white += g.result == "1-0";
            it->second.black += g.result == "0-1";
            it->second.draws += g.result == "1/2-1/2";
            it->second.year = std::max(it->second.year, g.year);
        };
        // Counts the initial position, which is reached before any move is made.
        count();
        for (std::size_t i = 0; i < g.moves.size() && i < kPlies; ++i) {
            b.Apply(g.moves[i]);
            count();
        }
    });
    fs::remove(lalg);

    ScopedScriptedDialogs dialogs;
    TTreeBook01 tree;
    tree.OpenDatabase(ORVANTA_TREE_MADE);
    auto treeCounts = [&](const ChessBoardType& board) {
        std::int64_t w, b, d;
        std::uint16_t y;
        tree.GetTalliskResults(board, w, b, d, y);
        return Counts{w, b, d, y};
    };
    for (std::size_t t = 0; t < targets.size(); ++t) {
        const ChessBoardType board = BoardOf(targets[t]);
        EXPECT_EQ(treeCounts(board), counts[targetIds[t]]) << "target " << t;
        TTalliskTreeCandidateArray candidates;
        TTalliskTreeUnCandidateArray unCandidates;
        std::int32_t nc = 0, nu = 0;
        std::int64_t w, b, d;
        std::uint16_t y;
        tree.FillInEverything(board, candidates, nc, unCandidates, nu, w, b, d, y);
        std::set<std::string> moves;
        // Candidates are numbered from 1 to nc, as FillInEverything fills them.
        for (int i = 1; i <= nc; ++i) {
            const std::string move = CoordinateText(candidates[i].Move);
            moves.insert(move);
            std::vector<std::string> line = targets[t];
            line.push_back(move);
            MiniBoard mini;
            for (const std::string& m : line)
                mini.Apply(m);
            EXPECT_EQ(treeCounts(BoardOf(line)), counts[mini.Id()]) << "target " << t << " move " << move;
        }
        // Comparing whole sets catches both a move the tree lacks and one that was not played in
        // the games.
        EXPECT_EQ(moves, played[t]) << "target " << t;
        // Guards against agreement on next to nothing: each target must have been reached by more
        // than 100 games.
        EXPECT_GT(counts[targetIds[t]].white + counts[targetIds[t]].draws + counts[targetIds[t]].black, 100);
    }
}

// Small inputs that show the tool's rules.
struct TreeOf {
    std::map<std::string, Counts> rows;
    std::map<std::string, std::pair<std::string, std::string>> texts;
};

// Reads the table with plain SQL instead of through TTreeBook01, so the tests see the rows as they
// were written.
TreeOf ReadTree(const fs::path& file)
{
    TreeOf t;
    TSqliteDatabase db;
    db.Open(file.string(), false, true);
    EXPECT_EQ(db.UserVersion(), kTalliskTreeDataVersion);
    TSqliteStatement& q = db.Prepare("SELECT * FROM tMainPosition");
    while (q.Step()) {
        const std::string key = q.Text("fboard");
        t.rows[key] = Counts{q.Int("fwhite_wins"), q.Int("fblack_wins"), q.Int("fdraws"),
                             static_cast<int>(q.Int("flatest_year"))};
        t.texts[key] = {q.Text("fcandidate_moves"), q.Text("funcandidate_moves")};
    }
    q.Reset();
    return t;
}

TEST(ReferenceTree, FinishedReadableGamesOnlyEachPositionOncePerGameUpToThePlyLimit)
{
    const fs::path pgn = Scratch("rules.pgn");
    // The first game returns to the initial position, the second carries a variation and a
    // comment, the third is unfinished, the fourth has an illegal king move, and the fifth begins
    // from a position set up by a FEN tag.
    std::ofstream(pgn) << "[Date \"1990.01.01\"]\n[Result \"1-0\"]\n\n1. Nf3 Nf6 2. Ng1 Ng8 3. d3 1-0\n\n"
                       << "[Date \"2001.??.??\"]\n[Result \"1/2-1/2\"]\n\n1. e4 (1. d4 d5) 1... e5 {comment} 2. Nf3 Nc6 3. Bb5 1/2-1/2\n\n"
                       << "[Result \"*\"]\n\n1. e4 c5 *\n\n"
                       << "[Result \"0-1\"]\n\n1. e4 e5 2. Ke3 0-1\n\n"
                       << "[FEN \"8/8/8/8/8/8/8/K1k5 w - - 0 1\"]\n[Result \"0-1\"]\n\n1. Kb1 0-1\n";
    const fs::path out = Scratch("rules.TKT");
    TReferenceTreeMaker maker(out.string(), 4);
    ASSERT_TRUE(maker.AddFile(pgn.string()));
    maker.Write();
    // Two games counted, one unfinished and two skipped account for the five in the file.
    EXPECT_EQ(maker.Figures().Games, 2);
    EXPECT_EQ(maker.Figures().Unfinished, 1);
    EXPECT_EQ(maker.Figures().Skipped, 2);
    const TreeOf tree = ReadTree(out);

    TChessParser parser;
    const std::string start = MakeStringFromChessBoard(*parser.GetBoard()).str();
    // The start comes twice in the first game (after 2...Ng8) and counts once.
    EXPECT_EQ(tree.rows.at(start), (Counts{1, 0, 1, 2001}));
    auto keyAfter = [](std::vector<std::string> sans) {
        TChessParser p;
        for (const std::string& s : sans) {
            p.SetNotation(s);
            EXPECT_TRUE(p.NotationIsLegal()) << s;
            p.MakeMoveNotation();
        }
        return MakeStringFromChessBoard(*p.GetBoard()).str();
    };
    // Four plies at most: 3.d3 of the first game and 3.Bb5 of the second stay out; the
    // variation 1.d4 is not read.
    EXPECT_EQ(tree.rows.count(keyAfter({"Nf3", "Nf6", "Ng1", "Ng8", "d3"})), 0u);
    EXPECT_EQ(tree.rows.count(keyAfter({"e4", "e5", "Nf3", "Nc6", "Bb5"})), 0u);
    EXPECT_EQ(tree.rows.count(keyAfter({"d4"})), 0u);
    // The fourth game also passes through 1.e4 e5 before its illegal move, yet Black has no win
    // here: a skipped game leaves no trace, not even for its legal part.
    EXPECT_EQ(tree.rows.at(keyAfter({"e4", "e5"})), (Counts{0, 0, 1, 2001}));
    // Start: 1.Nf3 and 1.e4 as candidates, and the move 2...Ng8 leading back into it.
    EXPECT_EQ(tree.texts.at(start).first.size(), 2u * 3 + 1);
    EXPECT_EQ(tree.texts.at(start).second.size(), 14u);
    // The unfinished game's 1.e4 c5 would have been a ninth row.
    EXPECT_EQ(tree.rows.size(), 8u);   // start, three plies of each game, 2...Nc6
    fs::remove(pgn);
    fs::remove(out);
}

// Builds the tree twice from the same games, once in a single table and once with a limit low
// enough to force many run files, and expects the same rows and move texts from both.
TEST(ReferenceTree, RunFilesMergeToTheSameTreeAsOneTable)
{
    const std::string pgn = ORVANTA_DATA_DIR "/pgn-small/pgn-extract-fischer.pgn";
    const fs::path one = Scratch("one.TKT"), many = Scratch("many.TKT");
    TReferenceTreeMaker whole(one.string());
    ASSERT_TRUE(whole.AddFile(pgn)) << pgn;
    whole.Write();
    // The small third argument, 50, makes the maker spill to run files over and over. The first
    // maker keeps its default and is expected to write none.
    TReferenceTreeMaker runs(many.string(), TReferenceTreeMaker::kDefaultPlyLimit, 50);
    ASSERT_TRUE(runs.AddFile(pgn));
    runs.Write();
    EXPECT_EQ(whole.Figures().Runs, 0);
    EXPECT_GT(runs.Figures().Runs, 10);
    const TreeOf a = ReadTree(one), b = ReadTree(many);
    EXPECT_EQ(a.rows, b.rows);
    EXPECT_EQ(a.texts, b.texts);
    EXPECT_EQ(whole.Figures().Positions, static_cast<std::int64_t>(a.rows.size()));
    // The run files are numbered from 0 beside the output, and none may be left once Write has
    // merged them.
    for (std::int64_t r = 0; r < runs.Figures().Runs; ++r)
        EXPECT_FALSE(fs::exists(many.string() + ".run" + std::to_string(r)));
    // Every decoded candidate is a legal move of its position.
    ScopedScriptedDialogs dialogs;
    TTreeBook01 tree;
    tree.OpenDatabase(many.string());
    // The keys come from the single-table tree and the answers from the merged one, which the
    // comparison of rows above allows.
    for (const auto& [key, counts] : a.rows) {
        const ChessBoardType board = MakeChessBoardFromString(key);
        TTalliskTreeCandidateArray c;
        TTalliskTreeUnCandidateArray u;
        std::int32_t nc, nu;
        std::int64_t w, bl, d;
        std::uint16_t y;
        tree.FillInEverything(board, c, nc, u, nu, w, bl, d, y);
        TChessParser parser;
        for (int i = 1; i <= nc; ++i) {
            // Sets the board of this row before asking for the notation, which depends on the
            // position.
            parser.SetBoard(board);
            ASSERT_FALSE(parser.NotationFor(c[i].Move).str().empty());
        }
    }
    fs::remove(one);
    fs::remove(many);
}

} // namespace
