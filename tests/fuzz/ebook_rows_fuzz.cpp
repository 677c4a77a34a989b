// Damaged ebook rows read back and walked. Each input line is one row: its first byte picks
// the table, the rest holds the columns separated by tabs, bound as text. The ebook is then
// opened and every walk is taken to its end; a damaged row may be reported (an exception),
// but a walk that goes on, a crash or a hang is a finding. A walk continues past a reported
// row as a caller that skips damaged rows would.
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Book45.h"
#include "FuzzSupport.h"
#include "PositionInformation.h"

namespace {

// Stores each input line as a row in a copy of a freshly created ebook, then reads that copy
// through TBook45. The template is made once per process and copied over the scratch file on every
// run, so rows of one input do not reach the next. The count from WriteRows becomes the limit of
// every Walk, while the board, name and move variables carry the cursor between steps. Split
// serves both lines and columns and keeps empty parts: "a\t\tb" gives "a", "" and "b", and empty
// text gives one empty part.
std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t p = text.find(separator, start);
        parts.push_back(text.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
        if (p == std::string_view::npos)
            return parts;
        start = p + 1;
    }
}

struct Table {
    char selector;
    const char* sql;
    int columns;
};

// The column count of an entry must match the placeholders in its SQL, since it bounds the
// parameter indexes that get bound. A line whose first byte matches no selector is dropped.
constexpr Table kTables[] = {
    {'M', "INSERT OR REPLACE INTO tMainPosition VALUES (?,?,?,?,?,?,?,?,?,?,?)", 11},
    {'N', "INSERT OR REPLACE INTO tBoardName VALUES (?,?)", 2},
    {'S', "INSERT OR REPLACE INTO tSpeedLearning VALUES (?,?)", 2},
    {'T', "INSERT OR REPLACE INTO tBoardTag VALUES (?,?)", 2},
    {'R', "INSERT OR REPLACE INTO tTraining VALUES (?,?)", 2},
    {'B', "INSERT OR REPLACE INTO tBookmarkPosition VALUES (?)", 1},
    {'P', "INSERT OR REPLACE INTO tBookmarkPastMoves VALUES (?,?,?,?,?)", 5},
};

int WriteRows(const std::string& path, std::string_view text)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        fuzz::Fail("the scratch ebook cannot be opened");
    int rows = 0;
    // One transaction around all rows spares SQLite a commit for each insert.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (std::string_view line : Split(text, '\n')) {
        if (line.empty())
            continue;
        for (const Table& t : kTables) {
            if (t.selector != line[0])
                continue;
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, t.sql, -1, &st, nullptr);
            std::vector<std::string_view> values = Split(line.substr(1), '\t');
            // Surplus columns are ignored and missing ones stay unbound, which SQLite stores as
            // NULL: "Nabc" binds "abc" and leaves the second column NULL. SQLITE_STATIC makes no
            // copy, so the input bytes must outlive the statement, which is finalized below.
            for (int i = 0; i < t.columns && i < static_cast<int>(values.size()); ++i)
                sqlite3_bind_text(st, i + 1, values[static_cast<std::size_t>(i)].data(),
                                  static_cast<int>(values[static_cast<std::size_t>(i)].size()), SQLITE_STATIC);
            // A row refused by the table is not counted. A row that replaces an earlier one counts
            // again, which only loosens the limit of the walks.
            if (sqlite3_step(st) == SQLITE_DONE)
                ++rows;
            sqlite3_finalize(st);
        }
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rows;
}

// Runs step until it returns false. With limit 2 and no exception, two steps may find a row and
// the third must return false; a fourth is a finding. Each exception allows one more step, and the
// third exception ends the walk quietly, so a step that keeps throwing at the same row cannot loop
// forever.
template <typename Step>
void Walk(int limit, const char* what, Step step)
{
    int failures = 0;
    for (int steps = 0;; ++steps) {
        if (steps > limit + failures)
            fuzz::Fail(std::string("the walk over ") + what + " does not end");
        try {
            if (!step())
                return;
        } catch (const std::exception&) {
            if (++failures > limit)
                return;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InstallQuietDialogs();
    // The book is local to the lambda, so it is destroyed before the template is first copied.
    static const std::string templatePath = [] {
        const std::string path = fuzz::ScratchFile("template.4MD");
        TBook45 book;
        book.CreateDatabase(path);
        return path;
    }();
    static const std::string path = fuzz::ScratchFile("rows.4MD");
    std::filesystem::copy_file(templatePath, path, std::filesystem::copy_options::overwrite_existing);
    const int rows = WriteRows(path, fuzz::Text(data, size));

    TBook45 book;
    // Rows may be damaged enough that the ebook does not open; that counts as a report, not a
    // finding.
    try {
        book.OpenDatabase(path);
    } catch (const std::exception&) {
        return 0;
    }
    TPositionInformation info;
    std::vector<std::string> comments;

    ChessBoardType board{};
    bool first = true;
    Walk(rows, "positions", [&] {
        const bool found = first ? book.GetFirstBoard(board) : book.GetBoardAfter(board);
        // Reached only when the call above returned. After an exception the flag stays true, and
        // the next step asks for the first board again.
        first = false;
        if (!found)
            return false;
        // Failures in reading a position's details are caught here, so they do not use up the
        // failures Walk allows, and the walk goes on from the same board.
        try {
            info.Clear();
            info.Board = board;
            book.FillInEverything(info, &comments);
            (void)book.GetTagForBoard(board);
            (void)book.GetNumberOfTrainingSuccessesForBoard(board);
            BoardNameType name;
            (void)book.GetNameForThisBoard(board, name);
        } catch (const std::exception&) {
        }
        return true;
    });

    BoardNameType name;
    Walk(rows, "names", [&] {
        if (!book.GetBoardNameAfter(name))
            return false;
        ChessBoardType named{};
        try {
            (void)book.GetBoardForThisName(name, named);
        } catch (const std::exception&) {
        }
        return true;
    });
    // Bytes of 0xFF sort after any ordinary text in byte order, so the backward walk starts behind
    // the last name.
    name = BoardNameType(std::string(40, '\xff'));
    Walk(rows, "names backwards", [&] { return book.GetBoardNameBefore(name); });

    ChessMoveType move{};
    first = true;
    Walk(rows, "speed learning", [&] {
        const bool found = first ? book.GetFirstSpeedLearningBoard(board, move)
                                 : book.GetSpeedLearningBoardAfter(board, move);
        first = false;
        return found;
    });

    try {
        // The fixed cap of 500 plies ends this loop by itself, so it needs no Walk.
        if (book.ReadBookmarkPosition(board))
            for (int ply = 1; ply <= 500 && book.ReadBookmarkPastMove(ply, move); ++ply) {
            }
    } catch (const std::exception&) {
    }
    try {
        (void)book.NumberOfPositions();
        (void)book.GetEbookPreferences();
    } catch (const std::exception&) {
    }
    return 0;
}
