// Imports of the real data sets, checked against counts made independently of the reader:
// pgn-medium by replaying its games with the parser, the malformed files against the
// positions pgn-extract reaches.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "ChessPosition.h"
#include "PGNImporterThreaded.h"
#include "RunProgram.h"
#include "Utils.h"
#include "test_support.h"

namespace {

class QuietHost : public TPGNImportHost {
public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

struct Outcome {
    std::int64_t games = 0;
    bool failed = false;
    std::vector<std::string> messages;
    std::int64_t cutOrSkipped = 0;
    std::int64_t lineOfFirstCutOrSkipped = 0;
};

Outcome Import(TBook45& book, const std::string& path)
{
    TPGNImporterThreaded importer;
    QuietHost host;
    TPGNImportSettings settings;
    settings.FENImportNamingInstruction = 1;
    importer.SetStartingValues(&book, path, TNoveltyColorMarks{}, false, kImportWhiteAndBlackGames, Str80());
    importer.SetSettings(settings);
    importer.SetHost(&host);
    importer.Execute();
    return {importer.GetNumberOfGamesImported(), importer.Failed(), host.messages,
            importer.GetNumberOfGamesCutOrSkipped(), importer.GetLineOfFirstGameCutOrSkipped()};
}

std::string BoardBytes(const ChessBoardType& board)
{
    return std::string(reinterpret_cast<const char*>(&board), sizeof board);
}

// Movetext of this file has no comments, variations or NAGs: every token that does not begin
// with a digit or "*" is a move.
TEST(RealData, MediumPositionsEqualDistinctPositionsReplayed)
{
    const std::string path = ORVANTA_DATA_DIR "/pgn-medium/gnuchess-book-medium.pgn";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::unordered_set<std::string> seen;
    TChessParser parser;
    TChessPosition position;
    int plies = 0;
    long illegal = 0;
    auto reach = [&] {
        position.SetBoard(*parser.GetBoard());
        seen.insert(BoardBytes(*position.GetNormalizedBoard()));
    };
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("[")) {
            // Every game of this file begins with its Event tag.
            if (line.starts_with("[Event ")) {
                parser.SetBoard(TChessPosition::InitialBoard());
                plies = 0;
                reach();
            }
            continue;
        }
        for (char& c : line)
            if (c == '.')
                c = ' ';
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            if ((word[0] >= '0' && word[0] <= '9') || word[0] == '*' || plies >= kMaxPlies)
                continue;
            Str255 text(word);
            CleanUpNotation(text, 'K', 'Q', 'R', 'B', 'N');
            parser.SetNotation(text.view());
            if (!parser.NotationIsLegal()) {
                ++illegal;
                continue;
            }
            parser.MakeMoveNotation();
            ++plies;
            reach();
        }
    }
    EXPECT_EQ(illegal, 0);

    ScratchBook book;
    const Outcome outcome = Import(*book, path);
    EXPECT_FALSE(outcome.failed);
    EXPECT_EQ(outcome.games, 20678);
    EXPECT_EQ(static_cast<std::size_t>(book->NumberOfPositions()), seen.size());
}

// pgn-extract's EPD gives an en-passant square after every double step; the parser keeps it
// only when an enemy pawn stands beside the pawn.
ChessBoardType BoardOfExtractEPD(const std::string& epd)
{
    ChessBoardType board{};
    TChessPosition position;
    EXPECT_TRUE(position.MakeBoardFromEPD(board, epd)) << epd;
    const int pawn = board.EnPassantSquare;
    if (pawn != 0) {
        const PieceType mover = TChessPosition::PieceAt(board, pawn);
        const PieceType enemy = mover == kWhitePawn ? kBlackPawn : kWhitePawn;
        bool beside = false;
        for (int side : {pawn - 1, pawn + 1})
            if (!SquareIsOffBoard(side) && side / 10 == pawn / 10 && TChessPosition::PieceAt(board, side) == enemy)
                beside = true;
        if (!beside)
            board.EnPassantSquare = 0;
    }
    return board;
}

struct MalformedCase {
    const char* file;
    std::int64_t games;          // whole games imported
    std::int64_t cutOrSkipped;   // games cut at a move that cannot be read, or skipped
    std::int64_t lineOfFirstCutOrSkipped;
};

class Malformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(Malformed, ImportsWhatItCanRead)
{
    const std::string path = std::string(ORVANTA_DATA_DIR "/malformed/") + GetParam().file;
    ScratchBook book;
    const Outcome outcome = Import(*book, path);
    EXPECT_FALSE(outcome.failed);
    EXPECT_EQ(outcome.games, GetParam().games);
    EXPECT_EQ(outcome.cutOrSkipped, GetParam().cutOrSkipped);
    EXPECT_EQ(outcome.lineOfFirstCutOrSkipped, GetParam().lineOfFirstCutOrSkipped);

    const std::string epdPath = book.Folder().File("extract.epd");
    const std::string extract = FindProgram({"/usr/games/pgn-extract", "pgn-extract"});
    ASSERT_FALSE(extract.empty()) << "pgn-extract is missing (Debian package pgn-extract; scripts/test installs it)";
    RunProgram(extract, {"-s", "-w10000", "-Wepd", "-o", epdPath, path}, "");
    ASSERT_TRUE(std::filesystem::exists(epdPath)) << "pgn-extract wrote no EPD file for " << path;
    std::ifstream epd(epdPath);
    std::string line;
    int missing = 0, total = 0;
    while (std::getline(epd, line)) {
        std::istringstream fields(line);
        std::string a, b, c, d;
        if (!(fields >> a >> b >> c >> d))
            continue;
        ++total;
        if (!book->BoardExists(BoardOfExtractEPD(a + " " + b + " " + c + " " + d)))
            ++missing;
    }
    EXPECT_GT(total, 0);
    // Every position pgn-extract reaches is in the ebook, whatever the line ends.
    EXPECT_EQ(missing, 0);
}

INSTANTIATE_TEST_SUITE_P(
    RealData, Malformed,
    // In binary-junk.pgn a NUL splits game 3's "6.d", junk, NUL, junk, "4": the game is cut
    // there, as pgn-extract cuts it.
    ::testing::Values(MalformedCase{"bad-move.pgn", 2, 2, 24}, MalformedCase{"binary-junk.pgn", 2, 1, 44},
                      MalformedCase{"cp437-names-original.pgn", 6, 0, 0}, MalformedCase{"latin1-names.pgn", 6, 0, 0},
                      MalformedCase{"missing-result.pgn", 3, 0, 0}, MalformedCase{"mixed-line-endings.pgn", 4, 0, 0},
                      MalformedCase{"scid-latin1-game.pgn", 1, 0, 0}, MalformedCase{"truncated-game.pgn", 3, 0, 0},
                      MalformedCase{"truncated-in-tags.pgn", 1, 1, 15}, MalformedCase{"unknown-tag-syntax.pgn", 2, 0, 0},
                      MalformedCase{"very-long-comment.pgn", 2, 0, 0}, MalformedCase{"very-long-line.pgn", 2, 0, 0}),
    [](const auto& info) {
        std::string name = info.param.file;
        name = name.substr(0, name.find('.'));
        std::erase(name, '-');
        return name;
    });

}  // namespace
