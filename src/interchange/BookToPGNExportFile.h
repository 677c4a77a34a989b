#pragma once
// The text file both PGN exporters write: opened for erase or append, one line at a time,
// each ended by a line feed. A failed write raises EFileProblem.
// Positions are tagged in batches of one transaction while an export runs.

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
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

// The walk's visited marks. Held in memory (the program's way), they never reach the file:
// an export leaves the ebook's bytes as they were, read-only or not. With marks in the file
// (the ebook's position tags, kept for the tests that stop a walk from the tag writer) each
// mark goes through the store at once, in one write transaction committed every so many
// steps. The connection's page cache is larger meanwhile.
class TBookToPGNTagBatch {
public:
    TBookToPGNTagBatch(TBook45& book, bool marksInMemory = true);
    ~TBookToPGNTagBatch();
    // With marks in memory, `rate` (when given) receives the rate the position was marked with.
    bool Exists(const ChessBoardType& board, std::optional<InformantRateType>* rate = nullptr);
    void Add(const ChessBoardType& board, std::int32_t tag, InformantRateType rate = kNoRate);
    void Commit();

private:
    using TKey = std::array<char, 70>;
    struct TKeyHash {
        std::size_t operator()(const TKey& key) const
        {
            return std::hash<std::string_view>{}(std::string_view(key.data(), key.size()));
        }
    };
    static TKey Key(const ChessBoardType& board);
    void Step();
    TBook45& fBook;
    bool fMarksInMemory;
    std::unordered_map<TKey, InformantRateType, TKeyHash> fMarked;
    std::unique_ptr<TSqliteTransaction> fTransaction;
    int fSteps = 0;
    std::string fCacheSize;   // the connection's own setting, put back at the end
};

// The text cut to at most count characters (UTF-8, never inside a character).
std::string CutToCharacters(std::string_view text, std::size_t count);
