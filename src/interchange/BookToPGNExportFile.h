#pragma once
// The text file both PGN exporters write: opened for erase or append, one line at a time,
// each ended by a line feed. A failed write raises EFileProblem.
// Positions are tagged in batches of one transaction while an export runs.

#include <array>
#include <cstdint>
#include <unordered_set>
#include <vector>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "GTypes.h"
#include "ShortString.h"

class TBook45;
class TSqliteTransaction;

class TBookToPGNExportFile {
public:
    TBookToPGNExportFile() = default;
    ~TBookToPGNExportFile();
    TBookToPGNExportFile(const TBookToPGNExportFile&) = delete;
    TBookToPGNExportFile& operator=(const TBookToPGNExportFile&) = delete;

    // kErase creates the file empty; kAppend appends, or creates it when it cannot.
    bool Open(const std::string& fileName, TAppendOrErase mode);
    bool IsOpen() const { return fFile != nullptr; }
    void WriteLine(std::string_view line);
    // Flushes and closes; raises EFileProblem when the data did not reach the file.
    void Close();

private:
    std::FILE* fFile = nullptr;
    std::string fFileName;
};

// The walk's visited marks (the ebook's position tags). Held in memory during the walk and
// written to the tags table in key order when the batch commits (at the end, or after a
// failure), so the table ends as tagging each position at once leaves it. With marks in the
// file each mark goes through the store at once, in one write transaction committed every
// so many steps. The connection's page cache is larger meanwhile.
class TBookToPGNTagBatch {
public:
    TBookToPGNTagBatch(TBook45& book, bool marksInMemory = true);
    ~TBookToPGNTagBatch();
    bool Exists(const ChessBoardType& board);
    void Add(const ChessBoardType& board, std::int32_t tag);
    void Commit();

private:
    using TKey = std::array<char, 70>;
    struct TKeyHash {
        std::size_t operator()(const TKey& key) const
        {
            return std::hash<std::string_view>{}(std::string_view(key.data(), key.size()));
        }
    };
    void Step();
    TBook45& fBook;
    bool fMarksInMemory;
    std::unordered_set<TKey, TKeyHash> fMarked;
    std::vector<std::pair<ShortString<70>, std::int32_t>> fPending;
    std::unique_ptr<TSqliteTransaction> fTransaction;
    int fSteps = 0;
    std::string fCacheSize;   // the connection's own setting, put back at the end
};

// The text cut to at most count characters (UTF-8, never inside a character).
std::string CutToCharacters(std::string_view text, std::size_t count);
