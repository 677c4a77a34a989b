/*
 * Runs SQL on one SQLite connection through prepared statements that are cached by their text, and
 * turns SQLite's error codes into EDatabaseProblem. A caller prepares a statement, binds values,
 * steps through the rows, reads columns and resets it, so the next user of the same text finds it
 * idle. The database object also keeps two counters that move on opening, closing and rollbacks,
 * so that cached data can be recognised as out of date. The transaction object begins a
 * transaction only when none is running.
 */
#include "SqliteDb.h"

#include <sqlite3.h>

#include <cstring>

#include "Utils.h"

namespace {

[[noreturn]] void Raise(sqlite3* db, const std::string& what)
{
    std::string msg = what;
    if (db) {
        msg += ": ";
        msg += sqlite3_errmsg(db);
    }
    throw EDatabaseProblem(msg);
}

} // namespace

TSqliteStatement::TSqliteStatement(sqlite3* db, std::string_view sql)
    : fDb(db)
{
    if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &fStmt, nullptr)
        != SQLITE_OK)
        Raise(db, "SQLite could not prepare \"" + std::string(sql) + "\"");
}

TSqliteStatement::~TSqliteStatement() { sqlite3_finalize(fStmt); }

// Looks a name up starting behind the previous hit, so names asked for in the same order every
// time match at the first comparison. With three names and next at 3, the first one tried is (3 +
// 0) % 3 = 0. An empty cache skips the loop, and with it the modulo by zero.
const TSqliteStatement::TNameIndex* TSqliteStatement::CachedIndex(const std::vector<TNameIndex>& cache,
                                                                   std::size_t& next, const char* name) const
{
    const std::size_t n = cache.size();
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = (next + k) % n;
        if (std::strcmp(cache[i].name.c_str(), name) == 0) {
            next = i + 1;
            return &cache[i];
        }
    }
    return nullptr;
}

int TSqliteStatement::ParameterIndex(const char* name) const
{
    // Parameters come from the SQL text, which a new preparation keeps.
    if (const TNameIndex* cached = CachedIndex(fParameters, fNextParameter, name))
        return cached->index;
    // SQLite numbers parameters from 1, so 0 means the name is unknown. The name includes its
    // prefix, as in ":fname".
    int i = sqlite3_bind_parameter_index(fStmt, name);
    if (i == 0)
        InternalCheckFailure(std::string("SQL statement has no parameter ") + name);
    fParameters.push_back(TNameIndex{name, i});
    return i;
}

TSqliteStatement& TSqliteStatement::Bind(const char* name, std::int64_t value)
{
    if (sqlite3_bind_int64(fStmt, ParameterIndex(name), value) != SQLITE_OK)
        Raise(fDb, "SQLite could not bind a parameter");
    return *this;
}

TSqliteStatement& TSqliteStatement::Bind(const char* name, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so the caller's buffer may go away
    // after this call.
    if (sqlite3_bind_text(fStmt, ParameterIndex(name), text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT)
        != SQLITE_OK)
        Raise(fDb, "SQLite could not bind a parameter");
    return *this;
}

// Binds without a copy: SQLite keeps only the pointer, so the text must stay alive and unchanged
// until the parameter is bound again or Reset clears it.
TSqliteStatement& TSqliteStatement::BindKept(const char* name, std::string_view text)
{
    if (sqlite3_bind_text(fStmt, ParameterIndex(name), text.data(), static_cast<int>(text.size()), SQLITE_STATIC)
        != SQLITE_OK)
        Raise(fDb, "SQLite could not bind a parameter");
    return *this;
}

TSqliteStatement& TSqliteStatement::BindAt(int number, std::int64_t value)
{
    if (sqlite3_bind_int64(fStmt, number, value) != SQLITE_OK)
        Raise(fDb, "SQLite could not bind a parameter");
    return *this;
}

TSqliteStatement& TSqliteStatement::BindKeptAt(int number, std::string_view text)
{
    if (sqlite3_bind_text(fStmt, number, text.data(), static_cast<int>(text.size()), SQLITE_STATIC) != SQLITE_OK)
        Raise(fDb, "SQLite could not bind a parameter");
    return *this;
}

TSqliteStatement& TSqliteStatement::BindNull(const char* name)
{
    sqlite3_bind_null(fStmt, ParameterIndex(name));
    return *this;
}

bool TSqliteStatement::Step()
{
    int rc = sqlite3_step(fStmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The message is copied before the reset, since later calls on the connection may replace it.
    std::string msg = sqlite3_errmsg(fDb);
    sqlite3_reset(fStmt);
    throw EDatabaseProblem("SQLite error: " + msg);
}

void TSqliteStatement::Execute()
{
    try {
        while (Step()) {
        }
    } catch (...) {
        Reset();
        throw;
    }
    Reset();
}

void TSqliteStatement::Reset()
{
    // sqlite3_reset alone keeps the bound values; clearing them as well drops the pointers
    // BindKept left behind.
    sqlite3_reset(fStmt);
    sqlite3_clear_bindings(fStmt);
}

int TSqliteStatement::ColumnIndex(const char* name) const
{
    // SQLite prepares a statement again by itself when the schema has changed, and the columns of
    // a "SELECT *" may then have moved. A changed count therefore empties the cached column
    // numbers.
    const int prepared = sqlite3_stmt_status(fStmt, SQLITE_STMTSTATUS_REPREPARE, 0);
    if (prepared != fColumnsPreparedAs) {
        fColumns.clear();
        fNextColumn = 0;
        fColumnsPreparedAs = prepared;
    }
    if (const TNameIndex* cached = CachedIndex(fColumns, fNextColumn, name))
        return cached->index;
    int n = sqlite3_column_count(fStmt);
    for (int i = 0; i < n; ++i)
        if (sqlite3_stricmp(sqlite3_column_name(fStmt, i), name) == 0) {
            fColumns.push_back(TNameIndex{name, i});
            return i;
        }
    InternalCheckFailure(std::string("SQL result has no column ") + name);
}

bool TSqliteStatement::IsNull(const char* name) const
{
    return sqlite3_column_type(fStmt, ColumnIndex(name)) == SQLITE_NULL;
}

std::int64_t TSqliteStatement::Int(const char* name) const { return IntAt(ColumnIndex(name)); }

std::string TSqliteStatement::Text(const char* name) const { return TextAt(ColumnIndex(name)); }

// The view points into SQLite's own memory and ends with the next Step or Reset; Text returns a
// copy that lasts. NULL gives an empty view, so only IsNull tells it from empty text.
std::string_view TSqliteStatement::TextView(const char* name) const
{
    int c = ColumnIndex(name);
    const unsigned char* t = sqlite3_column_text(fStmt, c);
    // The length is asked for after the text, because fetching the text may convert the value and
    // change its size.
    int n = sqlite3_column_bytes(fStmt, c);
    return t ? std::string_view(reinterpret_cast<const char*>(t), static_cast<std::size_t>(n)) : std::string_view();
}

std::int64_t TSqliteStatement::IntAt(int column) const { return sqlite3_column_int64(fStmt, column); }

std::string TSqliteStatement::TextAt(int column) const
{
    const unsigned char* t = sqlite3_column_text(fStmt, column);
    int n = sqlite3_column_bytes(fStmt, column);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(n)) : std::string();
}

int TSqliteStatement::ColumnCount() const { return sqlite3_column_count(fStmt); }

int TSqliteStatement::CountRows()
{
    int n = 0;
    try {
        while (Step())
            ++n;
    } catch (...) {
        Reset();
        throw;
    }
    // Only the position is reset: the bindings stay, so the counted query can be stepped again for
    // its rows.
    sqlite3_reset(fStmt);
    return n;
}

TSqliteDatabase::~TSqliteDatabase() { Close(); }

void TSqliteDatabase::Open(const std::string& path, bool create, bool readOnly)
{
    Close();
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (create && !readOnly)
        flags |= SQLITE_OPEN_CREATE;
    // SQLite then does no locking for this connection, so two threads must not use it at the same
    // time.
    flags |= SQLITE_OPEN_NOMUTEX;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
        // A failed open usually still yields a handle, which has to be closed; closing a null one
        // does nothing.
        sqlite3_close(db);
        throw EDatabaseProblem("SQLite could not open " + path + ": " + msg);
    }
    sqlite3_busy_timeout(db, 2000);
    // The hook keeps this object's address, so the object must not move while the connection is
    // open.
    sqlite3_rollback_hook(db, &TSqliteDatabase::CountRollback, this);
    fDb = db;
    fPath = path;
    ++fEpoch;
    ++fRollbacks;
}

void TSqliteDatabase::CountRollback(void* db)
{
    auto* self = static_cast<TSqliteDatabase*>(db);
    ++self->fEpoch;
    ++self->fRollbacks;
}

// The leading "0" turns an empty result into 0 where stoll would throw; "7" becomes "07", still 7.
std::int64_t TSqliteDatabase::DataVersion() { return std::stoll("0" + QueryText("PRAGMA data_version")); }

TSqliteDatabase::TChangeStamp TSqliteDatabase::ChangeStamp() const
{
    return TChangeStamp{fEpoch, fDb ? static_cast<std::int64_t>(sqlite3_total_changes64(fDb)) : -1};
}

void TSqliteDatabase::Close()
{
    // Statements go first, since sqlite3_close refuses a connection that still has some.
    // References obtained from Prepare end here.
    fStatements.clear();
    if (fDb) {
        sqlite3_close(fDb);
        fDb = nullptr;
    }
    fPath.clear();
    ++fEpoch;
    ++fRollbacks;
}

void TSqliteDatabase::Exec(std::string_view sql)
{
    if (!fDb)
        throw EDatabaseProblem("The database is not open.");
    // Counted before running, because a script that fails halfway may already have changed
    // something.
    ++fEpoch;
    char* err = nullptr;
    std::string text(sql);
    if (sqlite3_exec(fDb, text.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "unknown error";
        sqlite3_free(err);
        throw EDatabaseProblem("SQLite error: " + msg);
    }
}

// The same text gives the same statement object, so preparing it again while its rows are being
// read ends that read.
TSqliteStatement& TSqliteDatabase::Prepare(std::string_view sql)
{
    if (!fDb)
        throw EDatabaseProblem("The database is not open.");
    auto it = fStatements.find(sql);
    if (it == fStatements.end())
        it = fStatements.emplace(std::string(sql), std::make_unique<TSqliteStatement>(fDb, sql)).first;
    else
        it->second->Reset();
    return *it->second;
}

std::string TSqliteDatabase::QueryText(std::string_view sql)
{
    TSqliteStatement& st = Prepare(sql);
    std::string out;
    if (st.Step())
        out = st.TextAt(0);
    st.Reset();
    return out;
}

int TSqliteDatabase::UserVersion()
{
    return static_cast<int>(std::stol("0" + QueryText("PRAGMA user_version")));
}

void TSqliteDatabase::SetUserVersion(int version)
{
    Exec("PRAGMA user_version=" + std::to_string(version) + ";");
}

bool TSqliteDatabase::TableExists(std::string_view name)
{
    TSqliteStatement& st =
        Prepare("SELECT count(*) AS fcount_result FROM sqlite_master WHERE type='table' AND name=:fname");
    st.Bind(":fname", name);
    return SingleCountResult(st, "TableExists()") > 0;
}

std::int64_t TSqliteDatabase::LastInsertRowId() const { return sqlite3_last_insert_rowid(fDb); }

int TSqliteDatabase::Changes() const { return sqlite3_changes(fDb); }

bool TSqliteDatabase::InTransaction() const { return fDb && sqlite3_get_autocommit(fDb) == 0; }

// Inside a running transaction this object owns nothing: its Commit and destructor send no SQL,
// and the outer owner decides.
TSqliteTransaction::TSqliteTransaction(TSqliteDatabase& db)
    : fDb(db)
{
    if (!db.InTransaction()) {
        db.Exec("BEGIN");
        ++db.fTransactions;
        fOwner = true;
    }
}

TSqliteTransaction::~TSqliteTransaction()
{
    if (fOwner && !fDone && fDb.IsOpen()) {
        // SQLite may already have rolled back by itself, which makes this ROLLBACK fail; an
        // exception leaving a destructor would end the program.
        try {
            fDb.Exec("ROLLBACK");
        } catch (...) {
        }
    }
}

void TSqliteTransaction::Commit()
{
    if (fOwner && !fDone)
        fDb.Exec("COMMIT");
    // Not reached when COMMIT throws, so the destructor still rolls back.
    fDone = true;
}

std::string SqliteLibraryName() { return std::string("SQLite ") + sqlite3_libversion(); }

void CheckZeroOrOneRow(int rows, const char* routine)
{
    if (rows > 1)
        InternalCheckFailure(std::string(routine) + " has an invalid RecordCount of " + std::to_string(rows));
}

std::int64_t SingleCountResult(TSqliteStatement& q, const char* routine)
{
    int rows = 0;
    std::int64_t count = 0;
    while (q.Step()) {
        ++rows;
        count = q.Int("fcount_result");
    }
    // Reset before the check, so a wrong row count does not leave the statement active.
    q.Reset();
    if (rows != 1)
        InternalCheckFailure(std::string(routine) + " has an invalid RecordCount of " + std::to_string(rows));
    return count;
}

void ShowStoreError(const std::string& text) { ShowModalErrorMessage(text); }

void CheckNotReadOnly(bool readOnly, const char* routine)
{
    if (readOnly)
        InternalCheckFailure(std::string(routine) + "() Ebook was opened \"Read Only\"");
}
