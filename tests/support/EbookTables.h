#pragma once
// The whole content of an SQLite file as text, for comparing two ebooks table by table:
// user_version, the schema (every sqlite_master entry), then every table's rows in the
// order of all their columns, each part after a line "== " and its query. The rowid is not
// part of it (rows are compared by content).

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Hands each line of that text to `line` (without its line end), in order.
inline void ForEachEbookTablesLine(const std::string& path, const std::function<void(std::string_view)>& line)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + path);
    }
    std::string row;
    auto query = [&](const std::string& sql, bool header) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in " + sql);
        if (header)
            line("== " + sql);
        while (sqlite3_step(st) == SQLITE_ROW) {
            row.clear();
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
            line(row);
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
}

inline std::string EbookTablesText(const std::string& path)
{
    std::string out;
    ForEachEbookTablesLine(path, [&](std::string_view line) {
        out += line;
        out += '\n';
    });
    return out;
}

// The same text in short for files too large to hold it twice: for each part (the lines
// from one "== " header to the next, by header) its number of lines and two 64-bit hashes.
struct TTablesDigestPart {
    std::uint64_t Lines = 0;
    std::uint64_t Fnv = 0xcbf29ce484222325ull;
    std::uint64_t Mix = 0;
    bool operator==(const TTablesDigestPart&) const = default;
};
inline std::map<std::string, TTablesDigestPart> EbookTablesDigest(const std::string& path)
{
    std::map<std::string, TTablesDigestPart> parts;
    TTablesDigestPart* part = nullptr;
    ForEachEbookTablesLine(path, [&](std::string_view line) {
        if (line.substr(0, 3) == "== ") {
            part = &parts[std::string(line)];
            return;
        }
        ++part->Lines;
        for (unsigned char c : line) {
            part->Fnv = (part->Fnv ^ c) * 0x100000001b3ull;
            part->Mix = (part->Mix + c + 1) * 0x9E3779B97F4A7C15ull;
        }
        part->Fnv = (part->Fnv ^ '\n') * 0x100000001b3ull;
        part->Mix ^= part->Mix >> 29;
    });
    return parts;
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
