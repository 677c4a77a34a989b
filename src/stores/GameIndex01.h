#pragma once
// The game index (".TK4") beside a game file: one row per game, keyed by where the game
// starts in the game file, with the header values the game search ranges over and the move
// code of its first plies, plus one row naming the file the index was made for.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "SqliteDb.h"

struct TDatabaseGameInformation {
    std::int64_t FilePosition = 0;
    std::string MoveOrder;   // exactly 30 characters
    std::string WhitePlayerName;
    std::string BlackPlayerName;
    std::string Result;
    std::string ECOCode;
    std::string Date;
};

enum TGameSearcheKeyNumber : std::uint8_t {
    kGameSearchByWhitePlayer = 0,
    kGameSearchByBlackPlayer = 1,
    kGameSearchByECOCode = 2,
    kGameSearchByDate = 3,
    kGameSearchByMoveOrder = 4,
};

inline constexpr int kGameIndexMoveOrderLength = 30;
inline constexpr int kMaxQueryResultsFilePositions = 5000;
// Every range query delivers at most this many games.
inline constexpr int kGameIndexQueryLimit = 1000;

class TGameIndex01 {
public:
    TGameIndex01() = default;
    virtual ~TGameIndex01();
    TGameIndex01(const TGameIndex01&) = delete;
    TGameIndex01& operator=(const TGameIndex01&) = delete;

    // Makes a new, empty index (an old file of that name is deleted first) and leaves it
    // closed. The name must end in ".TK4" (any case).
    bool CreateDatabase(const std::string& fileName, std::int64_t pgnFileSize);
    // Opens an existing index and reads its file-information row. The read-only flag only
    // guards AddGame; the safety mode is not supported.
    void OpenDatabase(const std::string& fileName, bool readOnly, bool safety);
    void CloseDatabase();
    bool IsOpen() const { return fSQLite3Connection.IsOpen(); }

    // Adds the game unless a row for its FilePosition exists (the first row wins).
    void AddGame(const TDatabaseGameInformation& game);
    bool GameExists(std::int64_t filePosition);
    std::int64_t NumberOfGames();
    // Where the next game after the one at filePosition begins; -1 when none follows.
    std::int64_t NextFilePosition(std::int64_t filePosition);
    // The file positions of the games whose key lies between the two values (inclusive,
    // compared as text) into fQueryResultsFilePositions[1..fQueryResultsFilePositionsCount];
    // fQueryResultsTruncated tells that more games matched than one query delivers.
    void GetGamesByKey(TGameSearcheKeyNumber key, const std::string& startingValue, const std::string& endingValue);

    // One page of the games whose key lies between the two values, in the key's order (then
    // the players' names and the file position): up to 1000 file positions after the row
    // the cursor names. A new cursor starts at the first row; each call moves it past the
    // page it gives. An empty page: the range is exhausted.
    // The range is read by one statement that the pages continue, so a range that must be
    // sorted is sorted once, not once per page; when another range's read has taken its
    // place, the next page is selected after the cursor's last row instead (same rows).
    struct TPageCursor {
        bool Started = false;
        std::string Sort1, Sort2, Sort3;
        std::int64_t FilePosition = 0;
        std::uint64_t Read = 0;   // the open read this cursor continues, 0 for none
        bool AtEnd = false;       // the last page reached the end of the range
    };
    void GetGamesByKeyPage(TGameSearcheKeyNumber key, const std::string& startingValue,
                           const std::string& endingValue, TPageCursor& cursor, std::vector<std::int64_t>& positions);

    // The connection, for callers that group a run of AddGame calls in one transaction.
    TSqliteDatabase& Database() { return fSQLite3Connection; }

    bool fReadOnly = false;
    std::string fFileName;
    std::int64_t fFileSize = 0;

    std::array<std::int64_t, kMaxQueryResultsFilePositions + 1> fQueryResultsFilePositions{};   // 1-based
    std::int32_t fQueryResultsFilePositionsCount = 0;
    bool fQueryResultsTruncated = false;

private:
    TSqliteDatabase fSQLite3Connection;
    // The range read the last new cursor started, left open between its pages.
    TSqliteStatement* fOpenRangeRead = nullptr;
    std::uint64_t fOpenRangeReadNumber = 0;
    std::uint64_t fRangeReadsStarted = 0;
};

// True when the open index was made for this game file: its information row holds the
// file's size. "Games.pgn" and "Games.PGN" share the name "Games.TK4"; an index made for
// the other one, or before the file grew, is none of this file's.
bool IndexBelongsToGameFile(const TGameIndex01& index, const std::string& gameFileName);

// True when the PGN file and its index (the same name with ".TK4" in place of the final
// ".PGN") both exist and open, and the index belongs to the file. Never raises: failures
// are shown and answer false; a missing index, or one of another file, answers false
// silently.
bool PGNIndexFileIsOkay(const std::string& pgnFileName);
