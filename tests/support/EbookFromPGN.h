#pragma once
// PGN files into ebooks for the benchmarks and the real-data tests: the import without its
// dialog, games split off a PGN file, elapsed seconds and peak memory.

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Book45.h"
#include "PGNImporterThreaded.h"

inline double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double PeakRssMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

struct TPGNImportRun {
    bool Ok = false;
    double Seconds = 0;
    long long Games = 0;
    TImportRowCache::TCounts RowCache;
};

// Imports the PGN file into an open ebook as the Import Games command does (novelties yellow).
inline TPGNImportRun ImportPGNInto(TBook45& book, const std::string& pgn)
{
    TPGNImporterThreaded importer;
    importer.SetStartingValues(&book, pgn, TNoveltyColorMarks{false, true, false}, false, kImportWhiteAndBlackGames,
                               Str80());
    const auto start = std::chrono::steady_clock::now();
    importer.Execute();
    return {!importer.Failed(), SecondsSince(start), static_cast<long long>(importer.GetNumberOfGamesImported()),
            importer.RowCacheCounts()};
}

// A new ebook at ebook (an old file there is removed), opened, with the PGN file imported.
inline TPGNImportRun ImportPGNIntoNewEbook(TBook45& book, const std::string& pgn, const std::string& ebook)
{
    std::filesystem::remove(ebook);
    if (!book.CreateDatabase(ebook))
        return {};
    book.OpenDatabase(ebook);
    return ImportPGNInto(book, pgn);
}

inline TPGNImportRun ImportPGNIntoNewEbook(const std::string& pgn, const std::string& ebook)
{
    TBook45 book;
    const TPGNImportRun run = ImportPGNIntoNewEbook(book, pgn, ebook);
    book.CloseDatabase();
    return run;
}

// Writes the first `first` games of the PGN file to firstHalf and the rest to secondHalf; a
// game starts at its "[Event " line. Returns the number of games.
inline int SplitPGNGames(const std::string& pgn, int first, const std::string& firstHalf,
                         const std::string& secondHalf)
{
    std::ifstream in(pgn, std::ios::binary);
    std::ofstream a(firstHalf, std::ios::binary), b(secondHalf, std::ios::binary);
    std::string line;
    int games = 0;
    while (std::getline(in, line)) {
        if (line.rfind("[Event ", 0) == 0)
            ++games;
        (games <= first ? a : b) << line << '\n';
    }
    return games;
}

inline int CountPGNGames(const std::string& pgn)
{
    std::ifstream in(pgn, std::ios::binary);
    std::string line;
    int games = 0;
    while (std::getline(in, line))
        games += line.rfind("[Event ", 0) == 0 ? 1 : 0;
    return games;
}
