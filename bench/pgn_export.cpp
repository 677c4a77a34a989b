// pgn_export [FILE.pgn] [EBOOK.4MD]: imports a PGN file (pgn-medium unless given) into a new
// ebook, then writes the ebook with the tree exporter (one game with variations) and the
// one-game-per-line exporter, and prints the import time beside each export's time,
// positions per second, games written, file size and peak memory. The same PGN rewritten
// by pgn-extract is timed as the reference when that tool is installed.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>

#include "Book45.h"
#include "BookToPGNExporter.h"
#include "BookToPGNLinesExporter.h"
#include "Globals.h"
#include "PGNImporterThreaded.h"

namespace {

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds pgn-extract takes to read the file and write it again; negative when it is missing.
double ExtractSeconds(const std::string& pgn, const std::string& out)
{
    const char* program = "/usr/games/pgn-extract";
    if (access(program, X_OK) != 0)
        return -1;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stderr);
        execl(program, program, "-s", ("-o" + out).c_str(), pgn.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Since(start) : -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const std::string pgn = argc > 1 && *argv[1] ? argv[1] : ORVANTA_DATA_DIR "/pgn-medium/gnuchess-book-medium.pgn";
    const std::string ebook = argc > 2 ? argv[2] : "pgn_export.4MD";
    const std::string folder = std::filesystem::absolute(ebook).parent_path().string();
    const std::string treeFile = folder + "/pgn_export_tree.pgn";
    const std::string linesFile = folder + "/pgn_export_lines.pgn";
    std::filesystem::remove(ebook);

    TBook45 book;
    book.CreateDatabase(ebook);
    book.OpenDatabase(ebook);
    TPGNImporterThreaded importer;
    importer.SetStartingValues(&book, pgn, TNoveltyColorMarks{}, false, kImportWhiteAndBlackGames, Str80());
    auto start = std::chrono::steady_clock::now();
    importer.Execute();
    const double importSeconds = Since(start);
    if (importer.Failed()) {
        std::fprintf(stderr, "pgn_export: the import failed\n");
        return 1;
    }
    const int positions = book.NumberOfPositions();

    gPreferences.PGNExportAppendOrErase = kErase;
    gPreferences.PGNExportGameResult = kGameResultUnknown;
    TBookToPGNExporter tree;
    tree.SetClosingPauseMilliseconds(0);
    start = std::chrono::steady_clock::now();
    const bool treeOk = tree.ExportToPGN(book, TChessPosition::InitialBoard(), treeFile);
    const double treeSeconds = Since(start);

    TBookToPGNLinesExporter lines;
    start = std::chrono::steady_clock::now();
    const bool linesOk = lines.ExportToPGN(book, linesFile);
    const double linesSeconds = Since(start);
    if (!treeOk || !linesOk) {
        std::fprintf(stderr, "pgn_export: an export failed\n");
        return 1;
    }
    const double extractSeconds = ExtractSeconds(pgn, folder + "/pgn_export_extract.pgn");

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("pgn_export positions=%d import_seconds=%.2f tree_seconds=%.2f tree_positions_per_s=%.0f "
                "tree_positions=%lld tree_reads=%lld tree_games=1 tree_bytes=%lld lines_seconds=%.2f lines_positions_per_s=%.0f "
                "lines_games=%d lines_bytes=%lld pgn_extract_rewrite_seconds=%.2f peak_rss_mb=%.0f\n",
                positions, importSeconds, treeSeconds, treeSeconds > 0 ? tree.BoardsProcessed() / treeSeconds : 0.0,
                static_cast<long long>(tree.BoardsProcessed()), static_cast<long long>(tree.PositionReads()),
                static_cast<long long>(std::filesystem::file_size(treeFile)), linesSeconds,
                linesSeconds > 0 ? positions / linesSeconds : 0.0, lines.GamesWritten(),
                static_cast<long long>(std::filesystem::file_size(linesFile)), extractSeconds,
                usage.ru_maxrss / 1024.0);
    return 0;
}
