// pgn_import FILE.pgn [EBOOK.4MD]: imports a PGN file into a new ebook without the dialog
// and prints games, positions, seconds, games per second and peak memory. Then it times
// SQLite's own floor for the same rows: every position row the import produced written in
// key order into an empty copy of the schema, in one transaction, with a plain prepared
// INSERT (with the import's page cache and with SQLite's default one). The rows are
// streamed from the import's ebook; the time of reading them alone is measured first and
// taken off.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Book45.h"
#include "EbookFromPGN.h"
#include "SqliteDb.h"
#include <sqlite3.h>

namespace {

constexpr const char* kColumns =
    "fboard, fstatic_informant_rate, fbacksolved_informant_rate, ftotal_variations_in_tree, fnumeric_assessment, "
    "fcertainty, fopening_code, fcomments, fscript_commands, fcandidate_moves, funcandidate_moves";
constexpr int kColumnCount = 11;

// Seconds to read every position row in key order, and with target set, to insert each into it.
double CopyRows(TSqliteDatabase& source, TSqliteDatabase* target)
{
    const auto start = std::chrono::steady_clock::now();
    TSqliteStatement& read = source.Prepare(std::string("SELECT ") + kColumns + " FROM tMainPosition ORDER BY fboard");
    TSqliteStatement* insert = nullptr;
    if (target) {
        target->Exec("BEGIN");
        insert = &target->Prepare(std::string("INSERT INTO tMainPosition (") + kColumns +
                                  ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    }
    while (read.Step()) {
        if (!insert)
            continue;
        sqlite3_stmt* in = insert->Handle();
        sqlite3_stmt* out = read.Handle();
        for (int c = 0; c < kColumnCount; ++c)
            sqlite3_bind_value(in, c + 1, sqlite3_column_value(out, c));
        insert->Execute();
    }
    read.Reset();
    if (target)
        target->Exec("COMMIT");
    return SecondsSince(start);
}

double FloorSeconds(TSqliteDatabase& source, const std::string& path, long long cacheKibibytes, double readSeconds)
{
    std::filesystem::remove(path);
    {
        TBook45 schema;
        schema.CreateDatabase(path);
    }
    TSqliteDatabase target;
    target.Open(path, false);
    if (cacheKibibytes > 0)
        target.Exec("PRAGMA cache_size=-" + std::to_string(cacheKibibytes));
    const double seconds = CopyRows(source, &target) - readSeconds;
    target.Close();
    std::filesystem::remove(path);
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: pgn_import FILE.pgn [EBOOK.4MD]\n");
        return 2;
    }
    const std::string pgn = argv[1];
    const std::string ebook = argc > 2 ? argv[2] : "pgn_import.4MD";
    TBook45 book;
    const TPGNImportRun imported = ImportPGNIntoNewEbook(book, pgn, ebook);
    if (!imported.Ok) {
        std::fprintf(stderr, "pgn_import: the import failed\n");
        return 1;
    }
    const double seconds = imported.Seconds;
    const long long games = imported.Games;
    const int positions = book.NumberOfPositions();
    const double peakRss = PeakRssMegabytes();
    book.CloseDatabase();

    TSqliteDatabase source;
    source.Open(ebook, false, true);
    source.Exec("PRAGMA cache_size=-" + std::to_string(TPGNImporterThreaded::kPageCacheMegabytes * 1024));
    const double readSeconds = CopyRows(source, nullptr);
    const std::string floorFile = ebook + ".floor.4MD";
    const double floorSeconds =
        FloorSeconds(source, floorFile, TPGNImporterThreaded::kPageCacheMegabytes * 1024, readSeconds);
    const double floorDefaultSeconds = FloorSeconds(source, floorFile, 0, readSeconds);

    std::printf("pgn_import games=%lld positions=%d seconds=%.2f games_per_s=%.0f peak_rss_mb=%.0f "
                "memory_cap_mb=%zu floor_seconds=%.2f floor_default_cache_seconds=%.2f import_per_floor=%.2f "
                "floor_read_seconds=%.2f flushes=%lld rows_written=%lld rows_read_back=%lld room_made=%lld "
                "writer_waits=%lld record_kept=%d row_cache_peak_mb=%.0f row_cache_slabs_mb=%.0f lookups_of_absent_rows=%lld\n",
                games, positions, seconds, seconds > 0 ? games / seconds : 0.0, peakRss,
                TPGNImportSettings{}.ImportMemoryCapMegabytes, floorSeconds, floorDefaultSeconds,
                floorSeconds > 0 ? seconds / floorSeconds : 0.0, readSeconds,
                static_cast<long long>(imported.RowCache.Flushes), static_cast<long long>(imported.RowCache.RowsWritten),
                static_cast<long long>(imported.RowCache.RowsReadFromFile),
                static_cast<long long>(imported.RowCache.RoomMade),
                static_cast<long long>(imported.RowCache.WaitsForWriter), imported.RowCache.RecordForgotten ? 0 : 1,
                imported.RowCache.MostBytes / 1048576.0, imported.RowCache.MostSlabBytes / 1048576.0,
                static_cast<long long>(imported.RowCache.LookupsOfAbsentRows));
    return 0;
}
