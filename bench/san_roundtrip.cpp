// san_roundtrip FILE.pgn: reads every move of a PGN file (main line and variations) as the
// importer does (SetNotation, NotationIsLegal), writes it back (NotationFor) and plays it,
// and prints one line of key=value results.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ChessPosition.h"
#include "MoveTextReplay.h"
#include "Parser.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: san_roundtrip FILE.pgn\n");
        return 2;
    }
    // The clock starts before the file is read, so the rates include reading and splitting the
    // text as well as the moves.
    const auto start = std::chrono::steady_clock::now();
    const std::string text = ReadWholeFile(argv[1]);
    // Empty text alone does not tell an empty file from one that cannot be opened, so a second
    // open decides; an empty file goes on to the results line.
    if (text.empty() && !std::ifstream(argv[1])) {
        std::fprintf(stderr, "san_roundtrip: cannot open %s\n", argv[1]);
        return 2;
    }
    MoveTextReader reader(text);
    MoveTextGame game;
    TChessParser parser;
    TChessPosition position;
    std::uint64_t games = 0, moves = 0, refused = 0, written = 0;
    while (reader.NextGame(game)) {
        ++games;
        ChessBoardType board = TChessPosition::InitialBoard();
        // Without a FEN tag the game keeps the initial board. An unreadable FEN adds one to
        // refused and skips the whole game, which still counts in games.
        if (const std::string_view fen = game.Tag("FEN"); !fen.empty() && !position.MakeBoardFromEPD(board, fen)) {
            ++refused;
            continue;
        }
        // The replay works on the same parser as this loop. Each token it hands out is answered by
        // one Refuse or one Play before the next is asked for.
        MoveTextReplay replay(parser, board, game.tokens);
        while (const MoveTextToken* next = replay.Next()) {
            const MoveTextToken& t = *next;
            parser.SetNotation(t.text);
            if (!parser.NotationIsLegal()) {
                ++refused;
                replay.Refuse();
                continue;
            }
            // Must come before Play, since SAN depends on the position the move is made from.
            written += parser.NotationFor(parser.GetChessMove()).size();
            replay.Play();
            ++moves;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("san_roundtrip file=%s games=%llu moves=%llu refused=%llu seconds=%.3f moves_per_s=%.0f "
                "games_per_s=%.0f peak_rss_mb=%.1f\n",
                argv[1], static_cast<unsigned long long>(games), static_cast<unsigned long long>(moves),
                static_cast<unsigned long long>(refused), seconds, seconds > 0 ? moves / seconds : 0.0,
                seconds > 0 ? games / seconds : 0.0, usage.ru_maxrss / 1024.0);
    // Refused moves do not affect the exit code: 40 moves played with 0 characters written gives
    // 1, no moves at all gives 0.
    return written > 0 || moves == 0 ? 0 : 1;
}
