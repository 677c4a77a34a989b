#pragma once
// The shared parts of the benchmarks that walk an imported ebook in an offscreen window
// beside pgn-extract writing the same file's positions as EPD: the set-up and the timed
// reference.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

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
