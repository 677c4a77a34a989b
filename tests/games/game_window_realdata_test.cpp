// The game window on the real data: games of pgn-medium loaded as the game list lists them,
// compared with pgn-extract's reading of the same games; a study game of pgn-small with its
// variation and comments.

#include <QPlainTextEdit>

#include <algorithm>

#include "GameWindowTestSupport.h"
#include "RunProgram.h"

using namespace gamewindowtest;

namespace {

// A square is ten times the rank plus the file, both counted from 0. For 14 the file is 4, "e",
// and the rank 1, "2", which gives "e2".
std::string SquareName(int square)
{
    return std::string(1, static_cast<char>('a' + square % 10)) + static_cast<char>('1' + square / 10);
}

// The game's main line as pgn-extract's long algebraic moves ("e2e4", "e7e8q").
std::string LongAlgebraic(const GameRecordType& game)
{
    std::string text;
    // Moves is indexed by ply from 1. A game without moves gives an empty text, as PgnExtractGame
    // does for it.
    for (int ply = 1; ply <= game.NumberOfMoves; ++ply) {
        const ChessMoveType& m = game.Moves[ply];
        text += (ply > 1 ? " " : "") + SquareName(m.FromSquare) + SquareName(m.ToSquare);
        if (m.PromotionPiece != 0) {
            // Codes above 6 are the other colour's pieces, so 5 and 11 both give "q". The clamp
            // keeps the index inside the string for any other value.
            const int piece = m.PromotionPiece > 6 ? m.PromotionPiece - 6 : m.PromotionPiece;
            text += " pnbrqk"[std::clamp(piece, 0, 6)];
        }
    }
    return text;
}

// The names stay empty when their tags are missing; moves has the same form as the result of
// LongAlgebraic, so the two can be compared as text.
struct Extracted {
    std::string white, black, moves;
};

// Game `number` (1-based) of the file as pgn-extract reads it.
Extracted PgnExtractGame(const fs::path& file, int number)
{
    const std::string program = FindProgram({"/usr/games/pgn-extract", "pgn-extract"});
    EXPECT_FALSE(program.empty()) << "install the Debian package pgn-extract";
    const std::string out = RunProgram(program, {"-s", "-Wlalg", "-V", "-C", "-N", "--nomovenumbers", "-w10000",
                                                 "--selectonly", std::to_string(number), file.string()},
                                       "");
    Extracted e;
    std::istringstream lines(out);
    std::string line, moves;
    // Returns the tag's value, or "\x01" when the line holds another tag, so that an empty value
    // stays distinct. For [White "Karpov"] the length is 16, the start takes 8 and the closing
    // quote and bracket 2, leaving the 6 letters of the name.
    auto tag = [](const std::string& l, const char* name) {
        const std::string start = std::string("[") + name + " \"";
        return l.rfind(start, 0) == 0 ? l.substr(start.size(), l.size() - start.size() - 2) : std::string("\x01");
    };
    while (std::getline(lines, line)) {
        if (line.empty())
            continue;
        if (line[0] == '[') {
            if (const std::string w = tag(line, "White"); w != "\x01")
                e.white = w;
            if (const std::string b = tag(line, "Black"); b != "\x01")
                e.black = b;
            continue;
        }
        // Should the moves still be spread over several lines, they are joined with one blank, as
        // LongAlgebraic separates them.
        moves += (moves.empty() ? "" : " ") + line;
    }
    // Check signs are not part of the moves; the result token ends the move text.
    moves.erase(std::remove_if(moves.begin(), moves.end(), [](char c) { return c == '+' || c == '#'; }), moves.end());
    // "e2e4 e7e5 1-0" becomes "e2e4 e7e5". With no blank there is just the result, and the moves
    // are empty.
    const auto last = moves.rfind(' ');
    e.moves = last == std::string::npos ? "" : moves.substr(0, last);
    return e;
}

using GameWindowRealData = GameWindowTest;

TEST_F(GameWindowRealData, MediumGamesAreLoadedAsPgnExtractReadsThem)
{
    const fs::path medium = fs::path(ORVANTA_DATA_DIR) / "pgn-medium" / "gnuchess-book-medium.pgn";
    ASSERT_TRUE(fs::exists(medium)) << "the data folder pgn-medium is missing: " << medium;
    ListGames(medium);
    const int games = static_cast<int>(GameListWindow().GetTotalGames());
    ASSERT_GT(games, 20000);
    // The first two games, one from the middle and the last, so that a slip in finding a game's
    // place in the file shows up at either end. The numbers count from 1 as pgn-extract does, the
    // rows from 0.
    for (int number : {1, 2, 4321, games}) {
        // Adds the game number to the message of any failure in this round.
        SCOPED_TRACE(number);
        LoadRow(number - 1);
        const Extracted e = PgnExtractGame(medium, number);
        const std::string header = window->HeaderMemo->toPlainText().toStdString();
        // A missing or unknown name is not compared, as the header need not have a line for it.
        if (!e.white.empty() && e.white != "?") {
            EXPECT_NE(header.find("W: " + e.white + "\n"), std::string::npos) << header;
        }
        if (!e.black.empty() && e.black != "?") {
            EXPECT_NE(header.find("B: " + e.black + "\n"), std::string::npos) << header;
        }
        EXPECT_EQ(LongAlgebraic(window->fGame), e.moves);
        // The window plays the whole main line.
        window->ForwardToEndOfGame();
        EXPECT_EQ(window->fNumberOfPliesPlayed, window->fGame.NumberOfMoves);
    }
    EXPECT_TRUE(Shown().empty());
}

TEST_F(GameWindowRealData, StudyGameBringsItsVariationAsACandidate)
{
    const fs::path studies = fs::path(ORVANTA_DATA_DIR) / "pgn-small" / "pychess-lichess-studies-annotated.pgn";
    ASSERT_TRUE(fs::exists(studies)) << "the data folder pgn-small is missing: " << studies;
    ListGames(studies);
    LoadRow(0);
    EXPECT_FALSE(window->fPastBoards[0].WhiteOnMove) << "the study starts from its FEN, Black to move";
    EXPECT_EQ(window->fGame.NumberOfMoves, 5);
    std::vector<std::string> candidates;
    for (int i = 1; i <= window->fPositionInformation.NumberOfCandidates; ++i)
        candidates.push_back(window->fPositionInformation.CandidateArray[i].Notation.str());
    // The order matters: the main line's move comes first, followed by the one from the variation.
    EXPECT_EQ(candidates, (std::vector<std::string>{"Rc7", "Rb8"}));
    // No candidate was chosen, so this plays the one selected after loading, which has to be the
    // main line's Rc7.
    window->PlaySelectedCandidateAndRefresh();
    EXPECT_EQ(window->fPastNotations[1].str(), "Rc7");
    EXPECT_NE(window->CommentEditor->toPlainText().indexOf("Good!"), -1);
    EXPECT_TRUE(Shown().empty());
}

} // namespace
