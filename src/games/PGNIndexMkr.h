#pragma once
// The PGN index maker: reads a PGN file from its first byte to its last and writes the
// game index (".TK4") beside it, one row per game with its offset, players, opening
// code, date, result and the move code of its first 15 plies. It runs on the GUI thread
// with a modeless progress dialog (Stop ends the scan after the current game) and ends
// with the results dialog.
//
// The index is written under a temporary name and renamed into place when the whole
// file has been read: a stopped or failed scan leaves no index behind.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "DiagramTypes.h"
#include "GameIndex01.h"
#include "PGNReader.h"

class TChessParser;
class TPGNIndexMakerProgressDialog;

// The index of a game file: its final ".PGN" or ".TKM" (any case) becomes ".TK4". Empty
// when the name has neither extension.
std::string IndexFileNameFor(const std::string& gameFileName);
// True when the name's final extension is ".PGN" (any case).
bool HasPGNExtension(const std::string& fileName);

class TPGNIndexMaker {
public:
    static constexpr int kMaxTagLength = 80;
    static constexpr int kMaxStoredPlies = 500;
    static constexpr int kMaxVariationDepth = 12;
    static constexpr int kGamesPerTransaction = 10000;

    TPGNIndexMaker();
    virtual ~TPGNIndexMaker();
    TPGNIndexMaker(const TPGNIndexMaker&) = delete;
    TPGNIndexMaker& operator=(const TPGNIndexMaker&) = delete;

    // Indexes the whole file. True when the index was written; false after a failure
    // (shown) or Stop.
    virtual bool Convert(const std::string& pgnFileName);

    // Milliseconds the progress dialog stays up at the end (0 in tests).
    static int& ClosingPauseMilliseconds();
    // Lines counted by the reader so far.
    std::int64_t CurrentTextFileLine() const { return fReader.CurrentTextFileLine; }

    std::int64_t GamesImported = 0;
    std::int64_t PliesImported = 0;
    std::int64_t MaximumPlies = 999;
    std::int64_t FileSizeInBytes = 1;
    double fLastLinesPerSecond = 0;
    std::string fTK4FileName;
    bool fStopped = false;

protected:
    virtual void ProcessAsHeaderText(const std::string& line);
    virtual void ProcessAsMove();
    virtual void EndOfGame();
    virtual void StartVariation();
    virtual void EndVariation();
    virtual void ParseHeader();
    virtual void ParseMoves();
    void HandleGlyph() {}
    void UpdateTheScreenCounters();

private:
    struct BoardStackEntry {
        ChessBoardType CurrentBoard;
        ChessBoardType LastBoard;
    };

    bool Scan();
    void ResetTags();
    void ProcessEventsWhenDue();
    bool StopRequested() const;

    TPGNReader fReader;
    std::unique_ptr<TGameIndex01> fGameIndex;
    std::unique_ptr<TChessParser> fParser;
    TPGNIndexMakerProgressDialog* fDialog = nullptr;
    std::string MoveSnippet;
    ChessBoardType StartingBoard{};
    ChessBoardType fLastBoard{};
    std::array<ChessMoveType, kMaxStoredPlies + 1> GameMoves{};   // plies 1..500
    std::array<BoardStackEntry, kMaxVariationDepth + 1> BoardStack{};   // depths 1..12
    int VariationDepth = 0;
    bool fMoveCodeFromStart = true;   // false for a game set up from a FEN tag
    std::string fPGNWhitePlayerName, fPGNBlackPlayerName, fPGNDate, fPGNResult, fPGNECOCode, fPGNFEN;
    std::int64_t fGameStartsAtByte = 0;
    std::uint64_t fStartingTickCount = 0;
    std::uint64_t fLastEventsTick = 0;
    std::uint64_t fLastCountersTick = 0;
    std::int64_t fRowsInTransaction = 0;
};
