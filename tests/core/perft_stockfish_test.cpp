// Legal moves and perft counts against Debian's stockfish ("go perft N") and against the
// published counts of the perft suite.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Parser.h"
#include "RunProgram.h"
#include "TestBoards.h"
#include "Utils.h"

namespace {

// counts is indexed by depth minus one, so counts[3] holds the depth 4 figure. line is the 1-based
// line in the suite file and later names the test case.
struct PerftCase {
    int line = 0;
    std::string fen;
    std::vector<std::uint64_t> counts;   // published counts for depth 1, 2, ...
};

// Each suite line is a FEN followed by fields such as ";D1 20 ;D2 400". A file that cannot be
// opened gives an empty vector, because the first getline fails.
std::vector<PerftCase> ReadSuite()
{
    std::vector<PerftCase> cases;
    std::ifstream in(ORVANTA_DATA_DIR "/epd/perft.epd");
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        // Counted before the blank-line check, so the number still matches the file when blank
        // lines are skipped.
        ++n;
        if (line.empty())
            continue;
        PerftCase c;
        c.line = n;
        std::size_t semi = line.find(';');
        // Without a semicolon this takes the whole line and counts stays empty, which the size
        // check in the test then rejects.
        c.fen = line.substr(0, semi);
        while (semi != std::string::npos) {
            std::size_t next = line.find(';', semi + 1);
            std::istringstream field(line.substr(semi + 1, next == std::string::npos ? std::string::npos : next - semi - 1));
            std::string depth;
            std::uint64_t count = 0;
            // The depth label is read only to step over it. A count's depth comes from its
            // position, so the fields must run from depth 1 upwards without gaps.
            field >> depth >> count;
            c.counts.push_back(count);
            semi = next;
        }
        cases.push_back(c);
    }
    return cases;
}

// Depth 5 is checked where it stays quick; the deeper trees are left to the benchmark.
constexpr std::uint64_t kDepthFiveLimit = 20'000'000;

// Gives the lowercase form that stockfish prints, such as e2e4 or b7b8q, so the text can serve as
// a key shared by both divide maps.
std::string CoordinateText(const ChessMoveType& m)
{
    std::string t = SquareName(m.FromSquare) + SquareName(m.ToSquare);
    switch (m.PromotionPiece) {
    case kWhiteQueen: case kBlackQueen: t += 'q'; break;
    case kWhiteRook: case kBlackRook: t += 'r'; break;
    case kWhiteBishop: case kBlackBishop: t += 'b'; break;
    case kWhiteKnight: case kBlackKnight: t += 'n'; break;
    default: break;
    }
    return t;
}

struct StockfishPerft {
    std::map<std::string, std::uint64_t> divide;
    std::uint64_t nodes = 0;
};

// One stockfish run over several depths of one position.
std::vector<StockfishPerft> AskStockfish(const std::string& program, const std::string& fen,
                                         const std::vector<int>& depths)
{
    std::string input = "uci\n";
    // The depths are queued in one input, and the results are later matched to them by position.
    for (int d : depths)
        input += "position fen " + fen + "\ngo perft " + std::to_string(d) + "\n";
    input += "quit\n";
    std::istringstream out(RunProgram(program, {}, input));
    std::vector<StockfishPerft> results;
    StockfishPerft current;
    std::string line;
    while (std::getline(out, line)) {
        // The total closes one depth's output: the entry is stored and a fresh one started, so
        // divide lines never mix between depths. 15 is the length of "Nodes searched:", and stoull
        // skips the space after it.
        if (line.rfind("Nodes searched:", 0) == 0) {
            current.nodes = std::stoull(line.substr(15));
            results.push_back(current);
            current = StockfishPerft();
            continue;
        }
        std::size_t colon = line.find(": ");
        // A move is four characters, or five with a promotion, so the colon sits at 4 in "e2e4:
        // 20" and at 5 in "b7b8q: 1". A line without a colon gives npos and fails the upper bound.
        if (colon >= 4 && colon <= 5 && IsCoordinateNotation(line))
            current.divide[line.substr(0, colon)] = std::stoull(line.substr(colon + 2));
    }
    return results;
}

class PerftSuite : public testing::TestWithParam<PerftCase> {};

TEST_P(PerftSuite, MatchesStockfishAndPublishedCounts)
{
    const PerftCase& c = GetParam();
    // counts[3] is read below without a further check, so a shorter case must stop here.
    ASSERT_GE(c.counts.size(), 4u);
    TChessParser parser;
    parser.SetBoard(BoardFromFen(c.fen));

    // Depth 4 must stay first, because theirs[0] is compared with our depth 4 divide.
    std::vector<int> depths = {4};
    for (int d = 1; d <= static_cast<int>(c.counts.size()); ++d) {
        // Depths 1 to 4 always run; deeper ones run only within the limit. From the usual start
        // position, depth 5 has 4,865,609 nodes and runs, while depth 6 has 119,060,324 and is
        // skipped.
        if (d <= 4 || c.counts[d - 1] <= kDepthFiveLimit) {
            EXPECT_EQ(parser.Perft(d), c.counts[d - 1]) << "depth " << d;
        }
        if (d == 5 && c.counts[d - 1] <= kDepthFiveLimit)
            depths.push_back(5);
    }

    // Our divide at depth 4: every legal move as coordinate text with its subtree count.
    std::map<std::string, std::uint64_t> ours;
    std::uint64_t total = 0;
    ChessMoveType moves[256];
    const int n = parser.GenerateLegalMoves(moves);
    for (int i = 0; i < n; ++i) {
        // Each move is played on a copy, so the parser stays at the root and the generated moves
        // remain valid for it. One move plus Perft(3) makes depth 4.
        TChessParser child = parser;
        child.PlayMove(moves[i]);
        const std::uint64_t count = child.Perft(3);
        ours[CoordinateText(moves[i])] = count;
        total += count;
    }
    EXPECT_EQ(total, c.counts[3]);

    const std::string stockfish = FindProgram({"/usr/games/stockfish", "stockfish"});
    if (stockfish.empty())
        FAIL() << "stockfish is not installed (Debian package stockfish; scripts/test installs it)";
    const std::vector<StockfishPerft> theirs = AskStockfish(stockfish, c.fen, depths);
    // The indexing below relies on one answer per requested depth.
    ASSERT_EQ(theirs.size(), depths.size()) << "stockfish gave no perft answer";
    // Comparing whole maps also shows a move that only one side generates, even where the totals
    // happen to agree.
    EXPECT_EQ(ours, theirs[0].divide);
    EXPECT_EQ(theirs[0].nodes, total);
    // Index 0 was compared above. If depth 5 was requested, depths[1] is 5 and is checked against
    // counts[4].
    for (std::size_t i = 1; i < depths.size(); ++i)
        EXPECT_EQ(theirs[i].nodes, c.counts[depths[i] - 1]) << "depth " << depths[i];
}

INSTANTIATE_TEST_SUITE_P(Epd, PerftSuite, testing::ValuesIn(ReadSuite()),
                         [](const testing::TestParamInfo<PerftCase>& i) { return "Line" + std::to_string(i.param.line); });

// Castling on both wings, en passant for either side and promotions with checks.
TEST(PerftOddPositions, MatchStockfish)
{
    const std::string stockfish = FindProgram({"/usr/games/stockfish", "stockfish"});
    if (stockfish.empty())
        FAIL() << "stockfish is not installed (Debian package stockfish; scripts/test installs it)";
    // These positions carry no published counts, so stockfish is the only reference here.
    const char* fens[] = {
        "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
        "4k3/8/8/8/8/8/8/4K2R w K - 0 1",
        "rnbqkbnr/pp1ppppp/8/2pP4/8/8/PPP1PPPP/RNBQKBNR w KQkq c6 0 1",
        "8/8/3k4/8/2pP4/8/8/4K2R b K d3 0 1",
        "4k3/1P6/8/8/8/8/6p1/4K2R w K - 0 1",
    };
    for (const char* fen : fens) {
        TChessParser parser;
        parser.SetBoard(BoardFromFen(fen));
        const std::vector<StockfishPerft> theirs = AskStockfish(stockfish, fen, {4});
        // A missing answer ends the whole test, whereas a wrong count below is recorded and the
        // next position still runs.
        ASSERT_EQ(theirs.size(), 1u) << fen;
        EXPECT_EQ(parser.Perft(4), theirs[0].nodes) << fen;
    }
}

} // namespace
