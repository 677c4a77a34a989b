// Every move of the real PGN files reads as legal, is written back as its cleaned SAN and
// plays; the few moves that cannot be played are the ones the fixture lists and the ones
// pgn-extract rejects.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "MoveTextReplay.h"
#include "Parser.h"
#include "RunProgram.h"
#include "TestBoards.h"
#include "Utils.h"

namespace fs = std::filesystem;

namespace {

// Returns paths relative to the data folder, such as "pgn-small/x.pgn". They are sorted because
// directory iteration has no fixed order.
std::vector<std::string> PgnFiles()
{
    // A missing data folder leaves the suite without cases, which gtest reports as a failure.
    std::vector<std::string> files;
    for (const char* dir : {"pgn-small", "pgn-medium"}) {
        std::error_code ec;
        // The error_code overloads report a missing or unreadable folder through ec instead of
        // throwing, and the loop then simply ends.
        for (fs::directory_iterator it(fs::path(ORVANTA_DATA_DIR) / dir, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".pgn")
                files.push_back(std::string(dir) + "/" + it->path().filename().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// --- An independent SAN writer: the rules of standard notation over the legal move list ---

bool AttackedBy(const TChessParser& p, int q, bool white)
{
    // Squares are numbered rank * 10 + file, so a1 is 0 and e4 is 34. Offsets may leave the board;
    // 255 then matches no piece and also stops the sliding loop at the edge.
    auto at = [&](int s) { return SquareIsOffBoard(s) ? PieceType{255} : p.PieceOnSquare(s); };
    // Black piece codes lie 6 above the white ones, so one set of comparisons serves both colours.
    const int base = white ? 0 : 6;
    for (int d : {1, -1, 10, -10, 9, -9, 11, -11}) {
        const bool straight = d == 1 || d == -1 || d == 10 || d == -10;
        int s = q + d;
        // A king attacks only the adjacent square, so it is tested before the slide begins.
        if (at(s) == base + kWhiteKing)
            return true;
        // Walks to the first occupied square or the edge. If the neighbour is already occupied,
        // the loop does not run and that piece is the one examined.
        while (at(s) == kEmpty)
            s += d;
        const PieceType x = at(s);
        if (x == base + kWhiteQueen || x == base + (straight ? kWhiteRook : kWhiteBishop))
            return true;
    }
    for (int d : {21, 19, 12, 8, -21, -19, -12, -8})
        if (at(q + d) == base + kWhiteKnight)
            return true;
    // White pawns capture towards higher squares, so an attacker stands below its target: for e4
    // (34) that is d3 (23) or f3 (25). For black the signs turn round.
    const int pawnFrom = white ? -1 : 1;
    return at(q + pawnFrom * 9) == base + kWhitePawn || at(q + pawnFrom * 11) == base + kWhitePawn;
}

bool SideToMoveInCheck(const TChessParser& p)
{
    const PieceType king = p.WhiteOnMove() ? kWhiteKing : kBlackKing;
    // Files run from 0 to 7 within each block of ten, so numbers such as 8 and 9 are skipped as
    // off the board. Without a king on the board the answer is false.
    for (int s = 0; s <= 77; ++s)
        if (!SquareIsOffBoard(s) && p.PieceOnSquare(s) == king)
            return AttackedBy(p, s, !p.WhiteOnMove());
    return false;
}

// p must be the position before the move, since the moving piece, captures and rival pieces are
// all read from it. The move itself is played only on a copy at the end.
std::string ExpectedSan(const TChessParser& p, const ChessMoveType& m)
{
    static const char letters[] = " PNBRQK";
    const PieceType piece = p.PieceOnSquare(m.FromSquare);
    // Folds both colours onto 1 to 6, the index into letters: a black knight has code 8, and (8 -
    // 1) % 6 + 1 gives 2, which is N.
    const int kind = (piece - 1) % 6 + 1;
    const int df = m.ToSquare - m.FromSquare;
    std::string s;
    // An ordinary king step never changes the square number by 2, so this difference identifies
    // castling; the higher file is the king's side.
    if (kind == 6 && (df == 2 || df == -2)) {
        s = df == 2 ? "O-O" : "O-O-O";
    } else {
        // In en passant the target square is empty, so a pawn's change of file has to count as a
        // capture too.
        const bool capture = p.PieceOnSquare(m.ToSquare) != kEmpty || (kind == 1 && m.FromSquare % 10 != m.ToSquare % 10);
        const std::string from = SquareName(m.FromSquare);
        if (kind == 1) {
            if (capture)
                s = std::string(1, from[0]) + "x";
            s += SquareName(m.ToSquare);
            if (m.PromotionPiece)
                s += std::string("=") + letters[(m.PromotionPiece - 1) % 6 + 1];
        } else {
            s = letters[kind];
            ChessMoveType moves[256];
            const int n = TChessParser(p).GenerateLegalMoves(moves);
            bool others = false, sameFile = false, sameRank = false;
            for (int i = 0; i < n; ++i) {
                // Only another piece of the same type and colour that can legally reach the same
                // square matters. A pinned piece is not in the legal list and so forces no
                // disambiguation.
                if (moves[i].ToSquare != m.ToSquare || moves[i].FromSquare == m.FromSquare
                    || p.PieceOnSquare(moves[i].FromSquare) != piece)
                    continue;
                others = true;
                sameFile |= moves[i].FromSquare % 10 == m.FromSquare % 10;
                sameRank |= moves[i].FromSquare / 10 == m.FromSquare / 10;
            }
            // The file is preferred, then the rank, then both. Knights on b1 and f3 give Nbd2;
            // rooks on a1 and a5 share the file, so the rank is used, as in R1a3.
            if (others && !sameFile)
                s += from[0];
            else if (others && !sameRank)
                s += from[1];
            else if (others)
                s += from;
            if (capture)
                s += 'x';
            s += SquareName(m.ToSquare);
        }
    }
    TChessParser child(p);
    child.PlayMove(m);
    // After PlayMove the opponent is to move, so this asks whether the move gave check. Mate also
    // gets '+', in line with CleanedToken.
    if (SideToMoveInCheck(child))
        s += '+';
    return s;
}

// The token as this program writes it: annotation glyphs gone, mate sign as check sign.
std::string CleanedToken(std::string_view token)
{
    std::string t(token);
    // Glyphs are removed from the end until none is left, so "Nf3!?" becomes "Nf3". A mate such as
    // "Qh7#" then becomes "Qh7+".
    while (!t.empty() && (t.back() == '!' || t.back() == '?'))
        t.pop_back();
    std::replace(t.begin(), t.end(), '#', '+');
    return t;
}

// A move that cannot be played: file, game (counted from 1), line, token.
using Refusal = std::tuple<std::string, int, int, std::string>;

// Fields are separated by '|': file, game, line, token and at least one more, which is not used.
// Lines starting with '#' are comments.
std::set<Refusal> FixtureRefusals(const std::string& file)
{
    std::set<Refusal> out;
    std::ifstream in(ORVANTA_FIXTURES_DIR "/pgn-refused-moves.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> f;
        std::istringstream s(line);
        std::string part;
        while (std::getline(s, part, '|'))
            f.push_back(part);
        // The size test comes first so that f[0] to f[3] exist. A line ending right after the
        // fourth separator yields only four fields and is passed over.
        if (f.size() >= 5 && f[0] == file)
            out.emplace(f[0], std::stoi(f[1]), std::stoi(f[2]), f[3]);
    }
    return out;
}

// Games in which pgn-extract failed to make a move, counted from 1.
std::set<int> PgnExtractFailedGames(const std::string& program, const fs::path& path,
                                    const std::vector<std::size_t>& gameLines)
{
    // The games themselves go to /dev/null, since only the messages are examined.
    const std::string report = RunProgram(program, {"-s", "-o", "/dev/null", path.string()}, "", true);
    std::set<int> games;
    std::istringstream in(report);
    std::string line;
    std::size_t lastLine = 0;
    while (std::getline(in, line)) {
        const std::size_t at = line.find("Line number: ");
        // Remembers the latest reported position, because the failure message is matched on a line
        // of its own. 13 is the length of "Line number: ".
        if (line.rfind("File ", 0) == 0 && at != std::string::npos)
            lastLine = std::stoul(line.substr(at + 13));
        if (line.rfind("Failed to make move", 0) == 0) {
            auto it = std::upper_bound(gameLines.begin(), gameLines.end(), lastLine);
            games.insert(static_cast<int>(it - gameLines.begin()));
        }
    }
    return games;
}

class PgnFile : public testing::TestWithParam<std::string> {};

// Each token is read, written back and played by one parser that the replay moves along. The
// refusals gathered on the way are compared with the fixture by exact move, then with pgn-extract
// by game.
TEST_P(PgnFile, EveryMoveReadsWritesAndPlays)
{
    const std::string name = GetParam();
    const fs::path path = fs::path(ORVANTA_DATA_DIR) / name;
    // The fixture lists bare file names, so the folder part is dropped here.
    const std::string file = path.filename().string();
    const std::string text = ReadWholeFile(path.string());
    ASSERT_FALSE(text.empty());

    MoveTextReader reader(text);
    MoveTextGame game;
    TChessParser parser;
    std::set<Refusal> refused;
    std::vector<std::size_t> gameLines;
    std::size_t moves = 0, differing = 0;
    std::vector<std::string> samples;
    int index = 0;
    while (reader.NextGame(game)) {
        ++index;
        // Pushed once for each game in reading order, so entry k is the first line of game k + 1,
        // as PgnExtractFailedGames expects.
        gameLines.push_back(game.line);
        ChessBoardType start = TChessPosition::InitialBoard();
        // A game without a FEN tag keeps the initial board; otherwise start is overwritten before
        // the replay is built from it.
        if (const std::string_view fen = game.Tag("FEN"); !fen.empty()) {
            TChessPosition position;
            ASSERT_TRUE(position.MakeBoardFromEPD(start, fen)) << file << " game " << index << ": " << fen;
        }
        MoveTextReplay replay(parser, start, game.tokens);
        while (const MoveTextToken* next = replay.Next()) {
            const MoveTextToken& t = *next;
            // The parser must stand before this move here. That is why Play comes only at the end
            // of the loop, after all the notation checks.
            parser.SetNotation(t.text);
            if (!parser.NotationIsLegal()) {
                refused.emplace(file, index, static_cast<int>(t.line), std::string(t.text));
                replay.Refuse();   // the rest of this line cannot be followed
                continue;
            }
            ++moves;
            const ChessMoveType move = parser.GetChessMove();
            const std::string written = parser.NotationFor(move).str();
            const std::string original = CleanedToken(t.text);
            if (written != original) {
                // The file's own text differs (a missing check sign, a needless
                // disambiguation, ...): then ours must be the correct text.
                ++differing;
                const std::string correct = ExpectedSan(parser, move);
                ASSERT_EQ(written, correct) << file << " game " << index << " line " << t.line << ": " << t.text;
                if (samples.size() < 5)
                    samples.push_back(std::string(t.text) + " -> " + written);
                // Asking again must give the same text, so writing a move may not disturb what the
                // next call returns.
                ASSERT_EQ(parser.NotationFor(move).str(), written);
            } else if (moves % 7 == 0) {
                // Where the texts agree, every seventh accepted move is still held against the
                // independent writer. This would show an error shared by the file and our own
                // output.
                EXPECT_EQ(written, ExpectedSan(parser, move)) << file << " game " << index << ": " << t.text;
                ASSERT_EQ(parser.NotationFor(move).str(), written);
            }
            replay.Play();
        }
    }
    // A file from which no move was read would otherwise get through the loop without checking
    // anything.
    EXPECT_GT(moves, 0u);
    std::string note = std::to_string(index) + " games, " + std::to_string(moves) + " moves, "
                       + std::to_string(differing) + " written differently from the file";
    for (const std::string& s : samples)
        note += "; " + s;
    RecordProperty("summary", note);
    std::cout << "[ " << file << " ] " << note << "\n";

    // The sets must be equal, so a new refusal fails and so does a listed move that has become
    // playable.
    EXPECT_EQ(refused, FixtureRefusals(file)) << "refused moves differ from tests/fixtures/pgn-refused-moves.txt";

    const std::string pgnExtract = FindProgram({"/usr/games/pgn-extract", "pgn-extract"});
    if (pgnExtract.empty())
        FAIL() << "pgn-extract is not installed (Debian package pgn-extract; scripts/test installs it)";
    // Several refusals in one game, for example in different variations, collapse into one number,
    // as only games are compared with pgn-extract.
    std::set<int> ourGames;
    for (const Refusal& r : refused)
        ourGames.insert(std::get<1>(r));
    EXPECT_EQ(ourGames, PgnExtractFailedGames(pgnExtract, path, gameLines));
}

// Test names may hold only letters, digits and underscores, so "pgn-small/a.pgn" becomes
// "pgn_small_a_pgn". The cast is needed because isalnum is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Data, PgnFile, testing::ValuesIn(PgnFiles()), [](const testing::TestParamInfo<std::string>& i) {
    std::string n = i.param;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return n;
});

// The tokenizer itself on the constructs the files use.
TEST(MoveTextTokens, SplitsGamesAndSkipsAnnotations)
{
    // The line breaks matter: the expected line numbers below count them, blank lines and the
    // escape line included.
    const std::string text =
        "[Event \"A\"]\n[White \"\"Quoted\"\"]\n\n1.e4 {comment (not a variation)} e5 $1 2. Nf3!? ; rest\n"
        "2... Nc6 (2... d6 3. d4 (3. Bc4)) 3.Bb5 a6 1-0\n"
        "% escape line\n[Event \"B\"]\n[FEN \"8/8/8/8/8/8/8/K6k w - - 0 1\"]\n\n1. Kb2 *\n"
        "[Event \"C\"]\n1. d4 d5\n[Event \"D\"]\n1. c4 1/2-1/2\n";
    MoveTextReader reader(text);
    MoveTextGame g;
    ASSERT_TRUE(reader.NextGame(g));
    EXPECT_EQ(g.Tag("Event"), "A");
    EXPECT_EQ(g.Tag("White"), "\"Quoted\"");
    EXPECT_EQ(g.result, "1-0");
    std::vector<std::string> tokens;
    // Flattens the tokens to plain strings, with brackets for the variation marks, so that nesting
    // and order can be compared in one go.
    for (const auto& t : g.tokens)
        tokens.push_back(t.kind == MoveTextToken::kMove ? std::string(t.text)
                                                        : t.kind == MoveTextToken::kVariationStart ? "(" : ")");
    // Move numbers, comments, "$1" and the result leave no token, and the bracket inside the
    // comment opens no variation. "Nf3!?" keeps its glyphs, which is why CleanedToken has to
    // remove them.
    const std::vector<std::string> expected = {"e4", "e5", "Nf3!?", "Nc6", "(", "d6", "d4", "(", "Bc4", ")", ")", "Bb5", "a6"};
    EXPECT_EQ(tokens, expected);
    EXPECT_EQ(g.tokens.back().line, 5u);
    ASSERT_TRUE(reader.NextGame(g));
    EXPECT_EQ(g.Tag("FEN"), "8/8/8/8/8/8/8/K6k w - - 0 1");
    ASSERT_EQ(g.tokens.size(), 1u);
    // A game's line is that of its first tag, here after the escape line, and not that of its
    // first move.
    EXPECT_EQ(g.line, 7u);
    ASSERT_TRUE(reader.NextGame(g));   // ends at the next game's tags, without a result
    EXPECT_EQ(g.Tag("Event"), "C");
    EXPECT_EQ(g.tokens.size(), 2u);
    EXPECT_TRUE(g.result.empty());
    ASSERT_TRUE(reader.NextGame(g));
    EXPECT_EQ(g.result, "1/2-1/2");
    // With the text used up NextGame returns false, which is what ends the loop over a real file.
    EXPECT_FALSE(reader.NextGame(g));
}

} // namespace
