#pragma once
// Makes a reference game tree (".TKT") from PGN games: every position of every finished
// game's main line up to a ply limit, with the games' results, the latest year, the moves
// played from it and the moves that led into it, keyed as the tree store reads them.
//
// Memory stays flat: positions are gathered in a table of bounded size; a full table is
// written, sorted, to a run file beside the output, and the runs are merged into the tree
// at the end, in key order, so the database is written sequentially.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "MainLineGames.h"

struct TReferenceTreeFigures {
    std::int64_t Games = 0;        // games counted into the tree
    std::int64_t Skipped = 0;      // games with a [FEN] tag or a move that could not be read
    std::int64_t Unfinished = 0;   // games without a result ("*" or none): not counted
    std::int64_t Positions = 0;    // rows of the tree
    std::int64_t Runs = 0;         // run files written on the way
};

class TReferenceTreeMaker {
public:
    static constexpr int kDefaultPlyLimit = 30;

    explicit TReferenceTreeMaker(const std::string& outFileName, int plyLimit = kDefaultPlyLimit,
                                 std::size_t tablePositions = 300000);
    ~TReferenceTreeMaker();
    TReferenceTreeMaker(const TReferenceTreeMaker&) = delete;
    TReferenceTreeMaker& operator=(const TReferenceTreeMaker&) = delete;

    // Reads every game of a PGN file; false when the file cannot be opened.
    bool AddFile(const std::string& pgnFileName);
    void AddGame(const TMainLineGame& game);
    // Writes the tree (through a temporary file, so a failure leaves no partial tree).
    void Write();
    const TReferenceTreeFigures& Figures() const { return fFigures; }

    struct TNode {
        std::int64_t WhiteWins = 0, BlackWins = 0, Draws = 0;
        std::uint16_t LatestYear = 0;
        std::string Candidates;     // three-character entries, no separators
        std::string UnCandidates;   // 14-character entries, no separators
    };

private:
    void SpillTable();
    std::string RunFileName(std::int64_t run) const;

    std::string fOutFileName;
    int fPlyLimit;
    std::size_t fTablePositions;
    std::unordered_map<std::string, TNode> fTable;
    std::vector<std::string> fGameKeys;
    TReferenceTreeFigures fFigures;
};

// Adds the entries of text (each width characters) that entries lacks, up to limit entries.
void MergeTreeEntries(std::string& entries, std::string_view text, std::size_t width, std::size_t limit);
