// backsolve FILE.pgn [EBOOK.4MD]: imports a PGN file into a new ebook (timed), backsolves
// it from the starting position, clears its rate symbols, and times a plain SQLite scan of
// the position table as the reference; prints one line of figures.

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BatchBacksolver.h"
#include "Book45.h"
#include "BookTreeWalker.h"
#include "EbookFromPGN.h"
#include "Parser.h"
#include "WholeBookEdits.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: backsolve FILE.pgn [EBOOK.4MD]\n");
        return 2;
    }
    const std::string pgn = argv[1];
    const std::string ebook = argc > 2 ? argv[2] : "backsolve.4MD";
    TBook45 book;
    const TPGNImportRun imported = ImportPGNIntoNewEbook(book, pgn, ebook);
    const double importSeconds = imported.Seconds;
    if (!imported.Ok) {
        std::fprintf(stderr, "backsolve: the import failed\n");
        return 1;
    }
    const int positions = book.NumberOfPositions();

    TChessParser parser;
    TPositionInformation record;
    std::vector<std::string> comments;
    BatchBackSolveNodeArrayType stack;
    std::int32_t depth = -1;
    std::int64_t solved = 0, blankRates = 0, blankAssessments = 0;
    auto start = std::chrono::steady_clock::now();
    {
        TGroupedWrites writes(book);
        writes.Marks().Clear();
        TBatchBacksolver solver(book, parser, record, comments, stack, depth, {solved, blankRates, blankAssessments},
                                writes);
        solver.Message = [](const std::string& text) { std::fprintf(stderr, "backsolve: %s\n", text.c_str()); };
        solver.Start(*parser.GetBoard());
        while (!solver.Finished())
            solver.Step();
        writes.Commit();
    }
    const double backsolveSeconds = SecondsSince(start);

    start = std::chrono::steady_clock::now();
    {
        TGroupedWrites writes(book);
        ScanBookInKeyOrder(book, record, comments, writes, TKeyOrderScan{[](TPositionInformation& r) {
                               return EditClearRateSymbol(r) ? TScanEdit::kStore : TScanEdit::kKeep;
                           }, {}, {}});
        writes.Commit();
    }
    const double clearSeconds = SecondsSince(start);
    book.CloseDatabase();

    sqlite3* db = nullptr;
    sqlite3_open_v2(ebook.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM tMainPosition ORDER BY fboard", -1, &st, nullptr);
    start = std::chrono::steady_clock::now();
    long long rows = 0;
    std::size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, c));
    }
    const double scanSeconds = SecondsSince(start);
    sqlite3_finalize(st);
    sqlite3_close(db);

    std::printf("backsolve positions=%d solved=%lld import_s=%.2f backsolve_s=%.2f positions_per_s=%.0f clear_s=%.2f "
                "scan_rows_per_s=%.0f peak_rss_mb=%.0f\n",
                positions, static_cast<long long>(solved), importSeconds, backsolveSeconds,
                backsolveSeconds > 0 ? solved / backsolveSeconds : 0.0, clearSeconds,
                scanSeconds > 0 ? rows / scanSeconds : 0.0, PeakRssMegabytes());
    return bytes == 0 && rows > 0 ? 1 : 0;
}
