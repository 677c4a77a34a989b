#pragma once
// Thin layer over the sqlite3 C API shared by the three stores: one connection, statements
// prepared once and kept, named parameters only, a scoped transaction, and the checks every
// store operation shares (0-or-1 rows, read-only writers, the error guard).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "GTypes.h"

struct sqlite3;
struct sqlite3_stmt;

class TSqliteStatement {
public:
    TSqliteStatement(sqlite3* db, std::string_view sql);
    ~TSqliteStatement();
    TSqliteStatement(const TSqliteStatement&) = delete;
    TSqliteStatement& operator=(const TSqliteStatement&) = delete;

    // Named parameters (":fboard"); a name the statement lacks is an internal-check failure.
    TSqliteStatement& Bind(const char* name, std::int64_t value);
    TSqliteStatement& Bind(const char* name, int value) { return Bind(name, static_cast<std::int64_t>(value)); }
    TSqliteStatement& Bind(const char* name, std::string_view text);
    TSqliteStatement& Bind(const char* name, const char* text) { return Bind(name, std::string_view(text)); }
    TSqliteStatement& Bind(const char* name, const std::string& text) { return Bind(name, std::string_view(text)); }
    TSqliteStatement& BindNull(const char* name);
    // Binds text without copying it: the caller keeps it unchanged until the statement is reset.
    TSqliteStatement& BindKept(const char* name, std::string_view text);
    // By a parameter's number (ParameterNumber), for statements bound again and again.
    int ParameterNumber(const char* name) const { return ParameterIndex(name); }
    TSqliteStatement& BindAt(int number, std::int64_t value);
    TSqliteStatement& BindKeptAt(int number, std::string_view text);

    // Advances to the next row; false when there is none. Errors raise EDatabaseProblem.
    bool Step();
    // Runs a statement that returns no rows, then resets it.
    void Execute();
    // Resets the statement and clears its bindings, ready for the next use.
    void Reset();

    int ColumnIndex(const char* name) const;
    bool IsNull(const char* name) const;
    std::int64_t Int(const char* name) const;
    std::string Text(const char* name) const;
    std::string_view TextView(const char* name) const;   // valid until the next Step/Reset
    std::int64_t IntAt(int column) const;
    std::string TextAt(int column) const;
    int ColumnCount() const;

    // Counts the rows of the statement (the statement is reset afterwards).
    int CountRows();

    sqlite3_stmt* Handle() const { return fStmt; }

private:
    // Names looked up once per statement and kept: the text the caller passed and its index.
    struct TNameIndex {
        std::string name;
        int index;
    };
    int ParameterIndex(const char* name) const;
    const TNameIndex* CachedIndex(const std::vector<TNameIndex>& cache, std::size_t& next, const char* name) const;
    sqlite3* fDb;
    sqlite3_stmt* fStmt = nullptr;
    mutable std::vector<TNameIndex> fParameters;
    mutable std::vector<TNameIndex> fColumns;
    // Names mostly come in the same order on every use: the entry after the last one found.
    mutable std::size_t fNextParameter = 0;
    mutable std::size_t fNextColumn = 0;
    // SQLite prepares a statement again after a schema change; the column cache is then renewed.
    mutable int fColumnsPreparedAs = -1;
};

class TSqliteDatabase {
public:
    TSqliteDatabase() = default;
    ~TSqliteDatabase();
    TSqliteDatabase(const TSqliteDatabase&) = delete;
    TSqliteDatabase& operator=(const TSqliteDatabase&) = delete;

    // Opens (and with create, makes) the file; readOnly opens without write access.
    void Open(const std::string& path, bool create, bool readOnly = false);
    void Close();
    bool IsOpen() const { return fDb != nullptr; }
    const std::string& Path() const { return fPath; }

    // Runs literal SQL without parameters (schema statements, pragmas).
    void Exec(std::string_view sql);
    // The statement for this SQL text, prepared on first use and kept; reset and unbound.
    TSqliteStatement& Prepare(std::string_view sql);
    // First column of the first row of a parameterless query, as text ("" when no row).
    std::string QueryText(std::string_view sql);

    int UserVersion();
    void SetUserVersion(int version);
    bool TableExists(std::string_view name);
    std::int64_t LastInsertRowId() const;
    int Changes() const;
    bool InTransaction() const;

    sqlite3* Handle() const { return fDb; }

    // Changes whenever this connection may have changed any row: a row written, literal SQL
    // run, a rollback, the connection opened or closed. Equal stamps mean nothing changed.
    struct TChangeStamp {
        std::uint64_t epoch = 0;
        std::int64_t changes = -1;
        bool operator==(const TChangeStamp&) const = default;
    };
    TChangeStamp ChangeStamp() const;
    // Changes on every BEGIN of an outermost TSqliteTransaction.
    std::uint64_t TransactionNumber() const { return fTransactions; }
    // Changes on every rollback and whenever the connection is opened or closed: work done
    // inside a transaction is known to have stayed only while it stays the same.
    std::uint64_t RollbackNumber() const { return fRollbacks; }
    // SQLite's "data_version": differs between two reads when another connection committed.
    std::int64_t DataVersion();

private:
    friend class TSqliteTransaction;
    struct TTextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    static void CountRollback(void* db);
    sqlite3* fDb = nullptr;
    std::string fPath;
    std::uint64_t fEpoch = 0;
    std::uint64_t fTransactions = 0;
    std::uint64_t fRollbacks = 0;
    std::unordered_map<std::string, std::unique_ptr<TSqliteStatement>, TTextHash, std::equal_to<>> fStatements;
};

// BEGIN on construction, COMMIT by Commit(), ROLLBACK when left without it. Nested scopes
// join the outer transaction, so batch writers can wrap many store operations in one.
class TSqliteTransaction {
public:
    explicit TSqliteTransaction(TSqliteDatabase& db);
    ~TSqliteTransaction();
    TSqliteTransaction(const TSqliteTransaction&) = delete;
    TSqliteTransaction& operator=(const TSqliteTransaction&) = delete;
    void Commit();

private:
    TSqliteDatabase& fDb;
    bool fOwner = false;
    bool fDone = false;
};

// Library name and version, for the driver query.
std::string SqliteLibraryName();

// The 0-or-1 row check of single-row queries.
void CheckZeroOrOneRow(int rows, const char* routine);

// Steps a "COUNT(*) AS fcount_result" query to its end and gives the count; anything but
// exactly one row fails the check named after routine.
std::int64_t SingleCountResult(TSqliteStatement& q, const char* routine);

void ShowStoreError(const std::string& text);

// Runs fn; any exception is shown in a message box with its text and raised again.
template <typename Fn>
auto WithErrorGuard(Fn&& fn) -> decltype(fn())
{
    try {
        return fn();
    } catch (const std::exception& e) {
        ShowStoreError(e.what());
        throw;
    }
}

// The read-only guard of the writers: "<Routine>() Ebook was opened "Read Only"".
void CheckNotReadOnly(bool readOnly, const char* routine);
