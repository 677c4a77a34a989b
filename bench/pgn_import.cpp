// pgn_import FILE.pgn [EBOOK.4MD]: imports a PGN file into a new ebook without the dialog
// and prints games, positions, seconds, games per second and peak memory.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Book45.h"
#include "PGNImporterThreaded.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: pgn_import FILE.pgn [EBOOK.4MD]\n");
        return 2;
    }
    const std::string pgn = argv[1];
    const std::string ebook = argc > 2 ? argv[2] : "pgn_import.4MD";
    TBook45 book;
    book.CreateDatabase(ebook);
    book.OpenDatabase(ebook);

    TPGNImporterThreaded importer;
    importer.SetStartingValues(&book, pgn, TNoveltyColorMarks{false, true, false}, false, kImportWhiteAndBlackGames,
                               Str80());
    const auto start = std::chrono::steady_clock::now();
    importer.Execute();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (importer.Failed()) {
        std::fprintf(stderr, "pgn_import: the import failed\n");
        return 1;
    }
    const long long games = importer.GetNumberOfGamesImported();
    const int positions = book.NumberOfPositions();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("pgn_import games=%lld positions=%d seconds=%.2f games_per_s=%.0f peak_rss_mb=%.0f\n", games,
                positions, seconds, seconds > 0 ? games / seconds : 0.0, usage.ru_maxrss / 1024.0);
    return 0;
}
