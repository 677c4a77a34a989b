/*
 * Keeps a SQLite index of the games in a PGN file and answers range searches over player names,
 * opening codes, dates and move orders with file positions. CreateDatabase builds the tables and
 * closes the file again, so OpenDatabase has to run before games are added or searched. Searches
 * either fill a capped result array in one go or hand out pages through a caller-held cursor. The
 * paged form shares one open statement among cursors, identified by a running number, and a cursor
 * that has lost it goes on from its last row. The functions at the end decide whether an index
 * fits its PGN file by comparing the stored size with the actual one.
 */
#include "GameIndex01.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "Utils.h"

namespace {

namespace fs = std::filesystem;

// Run in this order, since the indexes need tgame to exist. SQLite does not enforce the CHAR
// lengths; AddGame itself checks the move order's length. The primary key's type is not exactly
// INTEGER, so ffileposition is a column of its own and not an alias of rowid.
constexpr const char* kCreateStatements[] = {
    "CREATE TABLE tgame (ffileposition UNSIGNED INTEGER PRIMARY KEY, fmoveorder CHAR(30), fwhiteplayer TEXT, "
    "fblackplayer TEXT, fresult CHAR(1), fdate CHAR(7), fecocode CHAR(3))",
    "CREATE TABLE tpgnfileinformation (ffilename TEXT, ffilesize INT)",
    "CREATE INDEX igamebywhiteplayer ON tgame (fwhiteplayer)",
    "CREATE INDEX igamebyblackplayer ON tgame (fblackplayer)",
    "CREATE INDEX igamebymoveorder ON tgame (fmoveorder)",
    "CREATE INDEX igamebydate ON tgame (fdate)",
    "CREATE INDEX igamebyecocode ON tgame (fecocode)",
    "PRAGMA user_version=104;",
};

// Both statements take the same two bounds, so GetGamesByKey can bind either one alike.
struct KeyQuery {
    const char* select;
    // Asks whether a further match lies beyond the cap of the select.
    const char* beyondCap;
};

// Indexed by TGameSearcheKeyNumber, so the entries must stay in the enum's order. The 1000 in each
// text must equal kGameIndexQueryLimit, because a count of exactly that many triggers the second
// statement. That one needs no ORDER BY: it only asks whether a 1001st match exists.
const KeyQuery kKeyQueries[] = {
    {"SELECT ffileposition, fwhiteplayer FROM tgame WHERE fwhiteplayer >= :xstartingvalue AND fwhiteplayer <= "
     ":xendingvalue ORDER BY fwhiteplayer, fblackplayer LIMIT 1000",
     "SELECT 1 FROM tgame WHERE fwhiteplayer >= :xstartingvalue AND fwhiteplayer <= :xendingvalue LIMIT 1 OFFSET 1000"},
    {"SELECT ffileposition, fblackplayer FROM tgame WHERE fblackplayer >= :xstartingvalue AND fblackplayer <= "
     ":xendingvalue ORDER BY fblackplayer, fwhiteplayer LIMIT 1000",
     "SELECT 1 FROM tgame WHERE fblackplayer >= :xstartingvalue AND fblackplayer <= :xendingvalue LIMIT 1 OFFSET 1000"},
    {"SELECT ffileposition, fecocode FROM tgame WHERE fecocode >= :xstartingvalue AND fecocode <= :xendingvalue "
     "ORDER BY fecocode, fwhiteplayer, fblackplayer LIMIT 1000",
     "SELECT 1 FROM tgame WHERE fecocode >= :xstartingvalue AND fecocode <= :xendingvalue LIMIT 1 OFFSET 1000"},
    {"SELECT ffileposition, fdate FROM tgame WHERE fdate >= :xstartingvalue AND fdate <= :xendingvalue ORDER BY "
     "fdate, fwhiteplayer, fblackplayer LIMIT 1000",
     "SELECT 1 FROM tgame WHERE fdate >= :xstartingvalue AND fdate <= :xendingvalue LIMIT 1 OFFSET 1000"},
    {"SELECT ffileposition, fmoveorder FROM tgame WHERE fmoveorder >= :xstartingvalue AND fmoveorder <= "
     ":xendingvalue ORDER BY fwhiteplayer, fblackplayer LIMIT 1000",
     "SELECT 1 FROM tgame WHERE fmoveorder >= :xstartingvalue AND fmoveorder <= :xendingvalue LIMIT 1 OFFSET 1000"},
};

std::string UpperCase(std::string text)
{
    // toupper is undefined for negative values other than EOF, which a plain char above 127 can
    // be; hence the cast to unsigned char.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The final extension of the name, upper-cased (".TK4"); empty when it has none.
std::string FinalExtension(const std::string& name) { return UpperCase(fs::path(name).extension().string()); }

} // namespace

TGameIndex01::~TGameIndex01() { CloseDatabase(); }

bool TGameIndex01::CreateDatabase(const std::string& fileName, std::int64_t pgnFileSize)
{
    fFileName = fileName;
    fFileSize = pgnFileSize;

    std::error_code ec;
    fs::path expanded = fs::absolute(fileName, ec);
    if (ec || FinalExtension(expanded.string()) != ".TK4")
        InternalCheckFailure("TGameIndex01.CreateDatabase() expected a file extension.");

    const std::string undeletable = "A database already exists that cannot be deleted. \r" + fileName;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // existing and is removed before the new file is made.
    if (fs::exists(fs::symlink_status(fileName, ec))) {
        fs::remove(fileName, ec);
        if (ec) {
            ShowModalErrorMessage(undeletable);
            throw EFileProblem(undeletable + "\r" + ec.message());
        }
        // Looks again after the removal, so that the tables are not created in a file that is
        // still there.
        if (fs::exists(fs::symlink_status(fileName, ec)))
            InternalCheckFailure(undeletable);
    }

    CloseDatabase();
    fSQLite3Connection.Open(fileName, true);
    try {
        for (const char* sql : kCreateStatements)
            fSQLite3Connection.Exec(sql);
        fSQLite3Connection
            .Prepare("INSERT INTO tpgnfileinformation (ffilename, ffilesize) VALUES (:ffilename, :ffilesize)")
            .Bind(":ffilename", fFileName)
            .Bind(":ffilesize", fFileSize)
            .Execute();
    } catch (...) {
        // The connection is closed before the error goes on, so the object does not keep a
        // half-built index open.
        fSQLite3Connection.Close();
        throw;
    }
    fSQLite3Connection.Close();
    return true;
}

void TGameIndex01::OpenDatabase(const std::string& fileName, bool readOnly, bool safety)
{
    std::error_code ec;
    if (!fs::exists(fileName, ec))
        InternalCheckFailure("OpenDatabase() - Database file does not exist.  Folder or file name may have illegal "
                             "characters.\r"
                             + fileName);
    fFileName = fileName;
    fReadOnly = readOnly;
    if (safety)
        InternalCheckFailure("Code for safety mode with SQLite not tested.");

    CloseDatabase();
    fSQLite3Connection.Open(fileName, false);

    try {
        // All rows are stepped through, not just the first, because the count matters: exactly one
        // row is valid, and none or several are errors. The statement is reset before those checks
        // can leave the block.
        TSqliteStatement& q = fSQLite3Connection.Prepare("SELECT * FROM tpgnfileinformation");
        int rows = 0;
        std::int64_t size = 0;
        while (q.Step()) {
            if (++rows == 1)
                size = q.Int("ffilesize");
        }
        q.Reset();
        if (rows > 1)
            InternalCheckFailure("OpenDatabase() has an invalid RecordCount of " + std::to_string(rows));
        if (rows == 0)
            throw EDatabaseProblem("PGN index file information was not found.");
        fFileSize = size;
    } catch (const std::exception& e) {
        // After a failed open the object holds no connection, name or size, so a size from an
        // earlier index cannot be matched against a game file.
        ShowStoreError(e.what());
        CloseDatabase();
        fFileName.clear();
        fFileSize = 0;
        throw;
    }

    // Both settings last only as long as the connection, so each open makes them again. Without
    // syncing, SQLite does not wait for the disk: writes are faster, but a power failure can
    // damage the index. A negative cache size counts KiB, so 65536 KiB gives 64 MiB.
    fSQLite3Connection.Exec("PRAGMA synchronous=OFF");
    // Room for a large index in the page cache: rows go into five secondary indexes in no
    // particular order, and searches read many of them.
    fSQLite3Connection.Exec("PRAGMA cache_size=-65536");
}

// May be called when nothing is open. The statement pointer is dropped before its connection
// closes, and the number 0 sends cursors that still carry an older number to a fresh select.
// fRangeReadsStarted keeps counting, so a number from the closed database is not given out again.
void TGameIndex01::CloseDatabase()
{
    fOpenRangeRead = nullptr;
    fOpenRangeReadNumber = 0;
    if (fSQLite3Connection.IsOpen())
        fSQLite3Connection.Close();
}

void TGameIndex01::AddGame(const TDatabaseGameInformation& game)
{
    if (fReadOnly)
        InternalCheckFailure("UpdateGame() GameIndex was opened \"Read Only\"");
    // Checked first so that a repeated position is skipped quietly and does not break the primary
    // key.
    if (GameExists(game.FilePosition))
        return;
    TSqliteStatement& q = fSQLite3Connection.Prepare(
        "INSERT INTO tgame (ffileposition, fmoveorder, fwhiteplayer, fblackplayer, fresult, fdate, fecocode) VALUES "
        "(:ffileposition, :fmoveorder, :fwhiteplayer, :fblackplayer, :fresult, :fdate, :fecocode)");
    q.Bind(":ffileposition", game.FilePosition);
    if (game.MoveOrder.size() != kGameIndexMoveOrderLength)
        InternalCheckFailure("AddGame() The length of theGameInformation.MoveOrder is wrong.");
    q.Bind(":fmoveorder", game.MoveOrder)
        .Bind(":fwhiteplayer", game.WhitePlayerName)
        .Bind(":fblackplayer", game.BlackPlayerName)
        .Bind(":fresult", game.Result)
        .Bind(":fdate", game.Date)
        .Bind(":fecocode", game.ECOCode)
        .Execute();
}

bool TGameIndex01::GameExists(std::int64_t filePosition)
{
    return WithErrorGuard([&] {
        TSqliteStatement& q = fSQLite3Connection.Prepare("SELECT rowid FROM tgame WHERE ffileposition = :ffileposition");
        q.Bind(":ffileposition", filePosition);
        const int rows = q.CountRows();
        // The primary key allows one row per position, so a higher count points to a damaged
        // index.
        CheckZeroOrOneRow(rows, "GameExists()");
        return rows > 0;
    });
}

std::int64_t TGameIndex01::NumberOfGames()
{
    return WithErrorGuard([&] {
        return SingleCountResult(fSQLite3Connection.Prepare("SELECT COUNT(*) AS fcount_result FROM tgame"),
                                 "NumberOfGames()");
    });
}

std::int64_t TGameIndex01::NextFilePosition(std::int64_t filePosition)
{
    return WithErrorGuard([&] {
        TSqliteStatement& q =
            fSQLite3Connection.Prepare("SELECT MIN(ffileposition) AS fnext FROM tgame WHERE ffileposition > :ffileposition");
        q.Bind(":ffileposition", filePosition);
        std::int64_t next = -1;
        // MIN over no rows still yields one row, holding NULL, so the null test is what detects
        // the end. With games at 0, 850 and 1700, asking for 850 gives 1700 and asking for 1700
        // gives -1. The position passed in need not be that of a game.
        if (q.Step() && !q.IsNull("fnext"))
            next = q.Int("fnext");
        q.Reset();
        return next;
    });
}

// Bounds are compared as whole text, so a prefix search needs a wider ending value: from "B2" to
// "B2" misses "B20", while "B2" to "B29" finds it. The results are emptied before the key is
// checked, so a rejected key does not leave the previous search's results behind.
void TGameIndex01::GetGamesByKey(TGameSearcheKeyNumber key, const std::string& startingValue,
                                 const std::string& endingValue)
{
    fQueryResultsFilePositionsCount = 0;
    fQueryResultsTruncated = false;
    if (key > kGameSearchByMoveOrder)
        InternalCheckFailure("GetGamesByKey() has an invalid key number of " + std::to_string(key));
    const KeyQuery& query = kKeyQueries[key];
    WithErrorGuard([&] {
        TSqliteStatement& q = fSQLite3Connection.Prepare(query.select);
        q.Bind(":xstartingvalue", startingValue).Bind(":xendingvalue", endingValue);
        try {
            while (q.Step()) {
                if (fQueryResultsFilePositionsCount >= kMaxQueryResultsFilePositions)
                    InternalCheckFailure(
                        "GetGamesStartingWithWhitePlayer() fQueryResultsFilePositionsCount too big.");
                // The count is raised before it is used as an index, so the first game lands in
                // element 1 and element 0 stays unused.
                fQueryResultsFilePositions[static_cast<std::size_t>(++fQueryResultsFilePositionsCount)] =
                    q.IntAt(0);
            }
        } catch (...) {
            q.Reset();
            throw;
        }
        q.Reset();
        // A count below the limit proves that nothing was cut off, so the second query is spared.
        // At exactly 1000 rows it decides: with 1000 matches it finds no row, with 1001 it finds
        // one.
        if (fQueryResultsFilePositionsCount == kGameIndexQueryLimit) {
            TSqliteStatement& more = fSQLite3Connection.Prepare(query.beyondCap);
            more.Bind(":xstartingvalue", startingValue).Bind(":xendingvalue", endingValue);
            fQueryResultsTruncated = more.Step();
            more.Reset();
        }
    });
}

namespace {

// Key column and sort columns of each key; the file position ends every sort.
struct PageQuery {
    const char* keyColumn;
    // At most three names, because TPageCursor has three Sort fields to hold their values.
    std::vector<const char*> sortColumns;
};

// In the enum's order, like kKeyQueries. The move order entry ranges over one column but sorts by
// the players, so its rows do not come in key order.
const PageQuery kPageQueries[] = {
    {"fwhiteplayer", {"fwhiteplayer", "fblackplayer"}},
    {"fblackplayer", {"fblackplayer", "fwhiteplayer"}},
    {"fecocode", {"fecocode", "fwhiteplayer", "fblackplayer"}},
    {"fdate", {"fdate", "fwhiteplayer", "fblackplayer"}},
    {"fmoveorder", {"fwhiteplayer", "fblackplayer"}},
};

// The statement text of a range read (all its rows) or of a page after a cursor: only
// column names from the table above enter it.
std::string PageSql(const PageQuery& q, bool afterCursor)
{
    // Each list ends in a comma, ready for the file position. For the white player key the cursor
    // condition becomes "(fwhiteplayer, fblackplayer, ffileposition) > (:xsort1, :xsort2,
    // :xposition)".
    std::string columns, cursor;
    for (std::size_t i = 0; i < q.sortColumns.size(); ++i) {
        columns += std::string(q.sortColumns[i]) + ", ";
        cursor += ":xsort" + std::to_string(i + 1) + ", ";
    }
    // GetGamesByKeyPage reads by column number: the position is column 0 and the sort columns
    // follow from 1.
    std::string sql = "SELECT ffileposition, " + columns + "ffileposition AS fpos FROM tgame WHERE " + q.keyColumn +
                      " >= :xstartingvalue AND " + q.keyColumn + " <= :xendingvalue";
    // Row values compare from left to right, and the unique file position settles ties, so games
    // with equal names are neither repeated nor skipped between pages.
    if (afterCursor)
        sql += " AND (" + columns + "ffileposition) > (" + cursor + ":xposition)";
    sql += " ORDER BY " + columns + "ffileposition";
    // The range read has no limit because later pages go on stepping through it; a page selected
    // after a cursor stands alone.
    return afterCursor ? sql + " LIMIT 1000" : sql;
}

} // namespace

void TGameIndex01::GetGamesByKeyPage(TGameSearcheKeyNumber key, const std::string& startingValue,
                                     const std::string& endingValue, TPageCursor& cursor,
                                     std::vector<std::int64_t>& positions)
{
    positions.clear();
    if (key > kGameSearchByMoveOrder)
        InternalCheckFailure("GetGamesByKeyPage() has an invalid key number of " + std::to_string(key));
    const PageQuery& query = kPageQueries[key];
    if (cursor.AtEnd)
        return;
    WithErrorGuard([&] {
        TSqliteStatement* q = nullptr;
        if (!cursor.Started) {
            // A new range takes over the single open read. The cursor that owned it will find a
            // different number and continue by selecting after its last row.
            if (fOpenRangeRead)
                fOpenRangeRead->Reset();
            q = &fSQLite3Connection.Prepare(PageSql(query, false));
            q->Bind(":xstartingvalue", startingValue).Bind(":xendingvalue", endingValue);
            fOpenRangeRead = q;
            // Numbers start at 1, which leaves 0 free to mean no open read.
            fOpenRangeReadNumber = cursor.Read = ++fRangeReadsStarted;
        } else if (cursor.Read != 0 && cursor.Read == fOpenRangeReadNumber) {
            // The bounds were bound when the read began and are not looked at again, so the caller
            // must pass the same key and values for every page of a cursor.
            q = fOpenRangeRead;
        } else {
            q = &fSQLite3Connection.Prepare(PageSql(query, true));
            q->Bind(":xstartingvalue", startingValue).Bind(":xendingvalue", endingValue);
            const std::string* sorts[] = {&cursor.Sort1, &cursor.Sort2, &cursor.Sort3};
            for (std::size_t i = 0; i < query.sortColumns.size(); ++i)
                q->Bind((":xsort" + std::to_string(i + 1)).c_str(), *sorts[i]);
            q->Bind(":xposition", cursor.FilePosition);
            // From here on this cursor selects each of its pages anew and leaves the open read to
            // its owner.
            cursor.Read = 0;
        }
        const bool reading = cursor.Read != 0;
        auto endRead = [&] {
            q->Reset();
            if (reading) {
                fOpenRangeRead = nullptr;
                fOpenRangeReadNumber = cursor.Read = 0;
            }
        };
        try {
            bool more = true;
            // The size is tested before Step, so a full page leaves the statement on its last row:
            // the cursor values are read from that row, and the next page starts with the one
            // after it. A range of 2500 rows gives 1000, 1000 and 500; one of 2000 gives two full
            // pages and then an empty one that sets AtEnd.
            while (positions.size() < static_cast<std::size_t>(kGameIndexQueryLimit) && (more = q->Step()))
                positions.push_back(q->IntAt(0));
            // Set only after the rows are read, so a first page that throws starts the range from
            // the beginning when asked for again.
            cursor.Started = true;
            if (!more) {
                cursor.AtEnd = true;
            } else {
                // The page's last row, where a page selected after the cursor begins.
                cursor.Sort1 = q->TextAt(1);
                cursor.Sort2 = q->TextAt(2);
                cursor.Sort3 = query.sortColumns.size() > 2 ? q->TextAt(3) : std::string();
                cursor.FilePosition = q->IntAt(0);
            }
            // A full page of the open read stays open for the next; anything else is done.
            if (!reading || !more)
                endRead();
        } catch (...) {
            endRead();
            throw;
        }
    });
}

bool IndexBelongsToGameFile(const TGameIndex01& index, const std::string& gameFileName)
{
    // With an error code file_size does not throw; a file whose size cannot be read simply does
    // not match.
    std::error_code ec;
    const auto size = fs::file_size(gameFileName, ec);
    return !ec && index.fFileSize == static_cast<std::int64_t>(size);
}

bool PGNIndexFileIsOkay(const std::string& pgnFileName)
{
    try {
        if (FinalExtension(pgnFileName) != ".PGN") {
            ShowModalMessage("The PGN file does not have a .PGN extension." + pgnFileName);
            return false;
        }
        std::error_code ec;
        if (!fs::exists(pgnFileName, ec)) {
            ShowModalMessage("The PGN file does not exist in PGNIndexFileIsOkay()" + pgnFileName);
            return false;
        }
        {
            // Only tests that the file can be opened for reading; the stream closes at the end of
            // this block.
            std::ifstream pgn(pgnFileName, std::ios::binary);
            if (!pgn.is_open()) {
                ShowModalMessage("The PGN file could not be opened." + pgnFileName);
                return false;
            }
        }
        // The extension check above guarantees that the last four characters are ".PGN" in some
        // case, so "Games.pgn" gives "Games.TK4".
        const std::string indexName = pgnFileName.substr(0, pgnFileName.size() - 4) + ".TK4";
        if (!fs::exists(indexName, ec))
            return false;
        try {
            TGameIndex01 index;
            index.OpenDatabase(indexName, false, false);
            // The comparison happens while the index is open; its destructor then closes it.
            return IndexBelongsToGameFile(index, pgnFileName);
        } catch (...) {
            ShowModalErrorMessage("There was a problem with the PGN index file.\r" + indexName);
            return false;
        }
    } catch (...) {
        return false;
    }
}
