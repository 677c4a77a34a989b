#pragma once
// The text file both PGN exporters write: opened for erase or append, one line at a time,
// each ended by a line feed. A failed write raises EFileProblem.
// Positions are tagged in batches of one transaction while an export runs.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "GTypes.h"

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

// Keeps one write transaction open on the ebook and commits it every so many steps and at
// the end, so tagging a large ebook is not one transaction per position; the connection's
// page cache is larger meanwhile.
class TBookToPGNTagBatch {
public:
    explicit TBookToPGNTagBatch(TBook45& book);
    ~TBookToPGNTagBatch();
    void Step();
    void Commit();

private:
    TBook45& fBook;
    std::unique_ptr<TSqliteTransaction> fTransaction;
    int fSteps = 0;
    std::string fCacheSize;   // the connection's own setting, put back at the end
};

// The text cut to at most count characters (UTF-8, never inside a character).
std::string CutToCharacters(std::string_view text, std::size_t count);
