// perft FEN DEPTH: counts the leaf nodes of the legal move tree through the parser's own
// move generation and play, and prints one line of key=value results.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ChessPosition.h"
#include "Parser.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: perft FEN DEPTH\n");
        return 2;
    }
    const std::string fen = argv[1];
    const int depth = std::atoi(argv[2]);
    TChessPosition position;
    ChessBoardType board;
    if (!position.MakeBoardFromEPD(board, fen)) {
        std::fprintf(stderr, "perft: cannot read the position \"%s\"\n", fen.c_str());
        return 2;
    }
    TChessParser parser;
    parser.SetBoard(board);
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t nodes = parser.Perft(depth);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("perft fen=\"%s\" depth=%d nodes=%llu seconds=%.3f nodes_per_s=%.0f\n", fen.c_str(), depth,
                static_cast<unsigned long long>(nodes), seconds, seconds > 0 ? nodes / seconds : 0.0);
    return 0;
}
