#pragma once
// Reads the games of a PGN file one by one through the program's PGN reader and parser and
// plays each game's main line (variations and comments passed over), as the PGN import
// reads its moves. Used by the programs that make the reference files from real games.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "DiagramTypes.h"
#include "PGNReader.h"
#include "Parser.h"

struct TMainLinePly {
    ChessBoardType Before;
    ChessMoveType Move;
    TUnMove LeadingIn;   // the move as it leads into the next position
};

struct TMainLineGame {
    std::vector<std::string> TagLines;   // as in the file, without their line ends
    ChessBoardType Start{};
    ChessBoardType Final{};
    std::vector<TMainLinePly> Plies;
    // False when the [FEN] tag or a main-line move could not be read; the game is then
    // incomplete and should be passed over.
    bool Readable = true;

    // The value of a tag ("" when the game has none), as UTF-8.
    std::string Tag(std::string_view name) const;
};

class TMainLineGameReader {
public:
    // Plies played from each game's start; moves beyond them are not read.
    explicit TMainLineGameReader(int plyLimit = 500) : fPlyLimit(plyLimit) {}
    bool Open(const std::string& fileName) { return fReader.Open(fileName); }
    void OpenText(std::string text) { fReader.OpenText(std::move(text)); }
    // The next game; false at the end of the file.
    bool Next(TMainLineGame& game);
    std::int64_t BytesReadSoFar() const { return fReader.BytesReadSoFar(); }

private:
    void ReadMoves(TMainLineGame& game);

    int fPlyLimit;
    TPGNReader fReader;
    TChessParser fParser;
    std::string fSnippet;
    std::string fLine;
};

// The year of a PGN date ("1995.03.12" -> 1995); 0 when it has none.
int PGNDateYear(std::string_view date);
