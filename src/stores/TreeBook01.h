#pragma once
// Read access to a reference game tree (".TKT"): an SQLite file made by another program with
// one row per position of a game collection, keyed by the board as played (never
// normalised), holding the game results, the latest year, the moves played from the
// position and the moves that led into it. The store never writes a tree.

#include <cstdint>
#include <string>

#include "GTypes.h"
#include "SqliteDb.h"

inline constexpr int kMaxTalliskTreeCandidates = 150;

// The layout of a tree file, for the programs that make one.
inline constexpr const char* kTalliskTreeCreateStatement =
    "CREATE TABLE tMainPosition (fboard CHAR(70)   PRIMARY KEY,fwhite_wins INT, fblack_wins INT, fdraws INT, "
    "flatest_year INT, fcandidate_moves TEXT, funcandidate_moves TEXT)";
inline constexpr int kTalliskTreeDataVersion = 104;
inline constexpr std::size_t kTalliskTreeCandidateEntryLength = 3;
// Appends one three-character candidate entry (from, to, promotion piece; no separator).
void AppendTalliskTreeCandidateEntry(std::string& text, const ChessMoveType& move);

struct TTalliskTreeCandidate {
    ChessMoveType Move;
    Str255 Notation;
    std::int64_t WhiteWins = 0;
    std::int64_t BlackWins = 0;
    std::int64_t Draws = 0;
    std::uint16_t LatestYear = 0;
};

using TTalliskTreeCandidateArray = TIndexedArray<TTalliskTreeCandidate, 1, kMaxTalliskTreeCandidates>;
using TTalliskTreeUnCandidateArray = TIndexedArray<TUnMove, 1, kMaxTalliskTreeCandidates>;

class TTreeBook01 {
public:
    TTreeBook01() = default;
    ~TTreeBook01();
    TTreeBook01(const TTreeBook01&) = delete;
    TTreeBook01& operator=(const TTreeBook01&) = delete;

    // Opens the tree read-only. A missing file is an internal-check failure and leaves the
    // store as it was; other failures of opening raise without a message box.
    void OpenDatabase(const std::string& fileName);
    void CloseDatabase();
    bool IsOpen() const { return fSQLite3Connection.IsOpen(); }

    bool BoardExists(const ChessBoardType& board);
    // All four 0 when the tree does not hold the position.
    void GetTalliskResults(const ChessBoardType& board, std::int64_t& whiteWins, std::int64_t& blackWins,
                           std::int64_t& draws, std::uint16_t& latestYear);
    // Everything the tree holds for the position: up to 150 candidates (glyph "??", empty
    // notation, counts left to the caller) and up to 150 moves leading in. Counts 0 and
    // zero results when the position is not there; array entries beyond the counts are not
    // touched. Damaged texts stop the read with both counts still 0.
    void FillInEverything(const ChessBoardType& board, TTalliskTreeCandidateArray& candidates,
                          std::int32_t& candidateCount, TTalliskTreeUnCandidateArray& unCandidates,
                          std::int32_t& unCandidateCount, std::int64_t& whiteWins, std::int64_t& blackWins,
                          std::int64_t& draws, std::uint16_t& latestYear);

    const std::string& FileName() const { return fFileName; }
    const std::string& ExpandedFileName() const { return fExpandedFileName; }

private:
    std::string fFileName;
    std::string fExpandedFileName;
    TSqliteDatabase fSQLite3Connection;
};
