#pragma once
// The shared parts of the benchmarks that walk an imported ebook (in an offscreen window,
// or the bare walkers) beside pgn-extract writing the same file's positions as EPD and a
// plain sequential read of the position table: the set-up, the timed references, and the
// peak memory of the walk itself.

#include <malloc.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "BookTreeWalker.h"
#include "EbookFromPGN.h"
#include "Globals.h"
#include "RunProgram.h"
#include "WalkProgressDialog.h"

// Finds pgn-extract and imports the PGN file into a new ebook, the walks set for timing
// (no closing pauses, no real-time backsolving). False, with the reason on stderr, when
// pgn-extract is missing or the import fails.
inline bool PrepareWalkBench(const char* name, const std::string& pgn, const std::string& ebook,
                             std::string& pgnExtract, TPGNImportRun& imported)
{
    pgnExtract = FindProgram({"pgn-extract", "/usr/games/pgn-extract"});
    if (pgnExtract.empty()) {
        std::fprintf(stderr, "%s: pgn-extract is missing (Debian package pgn-extract)\n", name);
        return false;
    }
    SetPausesBeforeHiding(false);
    gPreferences.WantsRealTimeBackSolving = false;
    imported = ImportPGNIntoNewEbook(pgn, ebook);
    if (!imported.Ok) {
        std::fprintf(stderr, "%s: the import of %s failed\n", name, pgn.c_str());
        return false;
    }
    return true;
}

struct TPgnExtractEPDRun {
    long long Positions = 0;
    double Seconds = 0;
    double PositionsPerSecond() const { return Seconds > 0 ? Positions / Seconds : 0.0; }
};

// pgn-extract writing the file's positions as EPD (-Wepd -s -o /dev/null), timed; its
// positions counted from a second, untimed run into scratchFile.
inline TPgnExtractEPDRun TimePgnExtractEPD(const std::string& pgnExtract, const std::string& pgn,
                                           const std::string& scratchFile)
{
    TPgnExtractEPDRun run;
    const auto start = std::chrono::steady_clock::now();
    RunProgram(pgnExtract, {"-Wepd", "-s", "-o", "/dev/null", pgn}, "");
    run.Seconds = SecondsSince(start);
    RunProgram(pgnExtract, {"-Wepd", "-s", "-o", scratchFile, pgn}, "");
    {
        std::ifstream in(scratchFile);
        for (std::string line; std::getline(in, line);)
            run.Positions += line.empty() ? 0 : 1;
    }
    std::filesystem::remove(scratchFile);
    return run;
}

// A file's size, line count and a hash of its bytes: output files compared without
// holding them (a large EPD file would count in the walk's memory).
struct TFileDigest {
    std::uintmax_t Size = 0;
    long long Lines = 0;
    std::uint64_t Hash = 0xcbf29ce484222325ull;
    bool operator==(const TFileDigest&) const = default;
};
inline TFileDigest DigestOfFile(const std::string& file)
{
    TFileDigest digest;
    std::ifstream in(file, std::ios::binary);
    char buffer[1 << 16];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            digest.Hash = (digest.Hash ^ static_cast<unsigned char>(buffer[i])) * 0x100000001b3ull;
            digest.Lines += buffer[i] == '\n';
        }
        digest.Size += static_cast<std::uintmax_t>(in.gcount());
    }
    return digest;
}

// The plain sequential read the walks are measured beside: every row of the position table
// in key order through SQLite, each column's bytes touched, nothing else done.
struct TSequentialRead {
    long long Rows = 0;
    double Seconds = 0;
};
inline TSequentialRead TimeSequentialRead(const std::string& ebook)
{
    TSequentialRead read;
    sqlite3* db = nullptr;
    sqlite3_open_v2(ebook.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM tMainPosition ORDER BY fboard", -1, &st, nullptr);
    const auto start = std::chrono::steady_clock::now();
    std::size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++read.Rows;
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, c));
    }
    read.Seconds = SecondsSince(start);
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (read.Rows > 0 && bytes == 0)
        std::fprintf(stderr, "the sequential read of %s found no bytes\n", ebook.c_str());
    return read;
}

// The resident memory now, and its peak from a reset on (the kernel's high-water mark):
// what a walk takes beside what the import before it left (the reset also forgets what
// earlier walks held). The heap pages the import freed
// are given back first, so they do not count as the walk's.
inline double MemoryStatusMegabytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(std::string(field).size())) / 1024.0;
    return 0;
}
inline double ResetPeakMemory()
{
    WalkUse() = {};
    malloc_trim(0);
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.close();
    return MemoryStatusMegabytes("VmRSS:");
}
inline double PeakMemorySinceResetMegabytes() { return MemoryStatusMegabytes("VmHWM:"); }
// The most the walks since the reset held in rows and marks, as they count it against the cap.
inline double HeldPeakMegabytes() { return static_cast<double>(WalkUse().PeakBytes) / (1 << 20); }
