#pragma once
// The whole content of an SQLite file as text, for comparing two ebooks table by table:
// user_version, the schema (every sqlite_master entry), then every table's rows in the
// order of all their columns. The rowid is not part of it (rows are compared by content).

#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <vector>

inline std::string EbookTablesText(const std::string& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + path);
    }
    std::string out;
    auto query = [&](const std::string& sql, bool header) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in " + sql);
        if (header)
            out += "== " + sql + "\n";
        std::vector<std::string> rows;
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const int type = sqlite3_column_type(st, c);
                // The storage class is part of the value (1 and '1' differ).
                row += type == SQLITE_NULL      ? "N:"
                       : type == SQLITE_INTEGER ? "I:"
                       : type == SQLITE_FLOAT   ? "F:"
                       : type == SQLITE_TEXT    ? "T:"
                                                : "B:";
                if (type != SQLITE_NULL)
                    row.append(reinterpret_cast<const char*>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c));
                row += '|';
            }
            out += row + "\n";
        }
        sqlite3_finalize(st);
    };
    query("PRAGMA user_version", true);
    query("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name", true);
    std::vector<std::pair<std::string, int>> tables;
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), 0);
        sqlite3_finalize(st);
    }
    for (auto& [name, columns] : tables) {
        // Names come from the file's own schema; quoted as identifiers.
        std::string quoted = "\"";
        for (char ch : name)
            quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        quoted += "\"";
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, ("SELECT * FROM " + quoted + " LIMIT 0").c_str(), -1, &st, nullptr);
        columns = sqlite3_column_count(st);
        sqlite3_finalize(st);
        std::string order;
        for (int c = 1; c <= columns; ++c)
            order += (c > 1 ? "," : "") + std::to_string(c);
        query("SELECT * FROM " + quoted + " ORDER BY " + order, true);
    }
    sqlite3_close(db);
    return out;
}

// The first line where two texts differ, for a readable failure.
inline std::string FirstDifference(const std::string& a, const std::string& b)
{
    std::size_t line = 1, start = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i]) {
            auto lineOf = [&](const std::string& s) { return s.substr(start, s.find('\n', start) - start); };
            return "line " + std::to_string(line) + ":\n  " + lineOf(a) + "\n  " + lineOf(b);
        }
        if (a[i] == '\n') {
            ++line;
            start = i + 1;
        }
    }
    return a.size() == b.size() ? "" : "one text ends at line " + std::to_string(line);
}
