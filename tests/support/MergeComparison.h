#pragma once
// Compares an ebook made by merging the halves of a PGN file with the ebook of the whole
// file: the positions (through SQLite with both files attached) and, per position, the
// candidate moves in order. What merging makes differ by its rules is counted by kind.

#include <sqlite3.h>

#include <string>
#include <vector>

#include "Book45.h"
#include "SqliteDb.h"

struct TMergeComparison {
    long long Positions = 0;          // of the whole file's ebook
    long long OnlyInWhole = 0;        // positions the merged ebook lacks
    long long OnlyInMerged = 0;       // positions the merged ebook has in excess
    long long CandidateOrder = 0;     // positions whose candidate moves differ or stand in another order
    // Differences the merge rules allow, counted, not compared:
    long long MovesLeadingIn = 0;     // positions whose moves leading in differ
    long long VariationCounts = 0;    // positions whose variation counts differ
    long long Glyphs = 0;             // candidates with another annotation glyph
    long long Marks = 0;              // candidates with other colour marks
    long long Comments = 0;           // positions whose comment lines differ
};

inline long long CountOnlyInFirst(const std::string& first, const std::string& second)
{
    sqlite3* db = nullptr;
    long long count = -1;
    if (sqlite3_open_v2(first.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* attach = nullptr;
        sqlite3_prepare_v2(db, "ATTACH DATABASE ?1 AS other", -1, &attach, nullptr);
        sqlite3_bind_text(attach, 1, second.c_str(), -1, SQLITE_TRANSIENT);
        const bool attached = sqlite3_step(attach) == SQLITE_DONE;
        sqlite3_finalize(attach);
        sqlite3_stmt* st = nullptr;
        if (attached && sqlite3_prepare_v2(db,
                                           "SELECT count(*) FROM main.tMainPosition WHERE fboard NOT IN "
                                           "(SELECT fboard FROM other.tMainPosition)",
                                           -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            count = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return count;
}

inline std::string UnCandidateText(const TPositionInformation& info)
{
    return MakeUnCandidateMovesString(info.UnCandidateArray, info.NumberOfUnCandidates);
}

inline TMergeComparison CompareMergedWithWhole(const std::string& whole, const std::string& merged)
{
    TMergeComparison c;
    c.OnlyInWhole = CountOnlyInFirst(whole, merged);
    c.OnlyInMerged = CountOnlyInFirst(merged, whole);
    TBook45 w, m;
    w.SetAllowUpdates(false);
    m.SetAllowUpdates(false);
    w.OpenDatabase(whole);
    m.OpenDatabase(merged);
    // One read transaction each: no lock and journal check per record.
    w.Connection().Exec("BEGIN");
    m.Connection().Exec("BEGIN");
    ChessBoardType board{};
    for (bool more = w.GetFirstBoard(board); more; more = w.GetBoardAfter(board)) {
        ++c.Positions;
        if (!m.BoardExists(board))
            continue;
        TPositionInformation a, b;
        std::vector<std::string> aComments, bComments;
        a.Board = b.Board = board;
        w.FillInEverything(a, &aComments);
        m.FillInEverything(b, &bComments);
        bool sameMoves = a.NumberOfCandidates == b.NumberOfCandidates;
        for (int i = 1; sameMoves && i <= a.NumberOfCandidates; ++i) {
            const ChessMoveType& x = a.CandidateArray[i].Move;
            const ChessMoveType& y = b.CandidateArray[i].Move;
            sameMoves = x.FromSquare == y.FromSquare && x.ToSquare == y.ToSquare && x.PromotionPiece == y.PromotionPiece;
        }
        if (!sameMoves) {
            ++c.CandidateOrder;
        } else {
            for (int i = 1; i <= a.NumberOfCandidates; ++i) {
                const TCandidateRecord& x = a.CandidateArray[i];
                const TCandidateRecord& y = b.CandidateArray[i];
                c.Glyphs += x.Move.Diacritic != y.Move.Diacritic ? 1 : 0;
                c.Marks += x.GreenHighlight != y.GreenHighlight || x.YellowHighlight != y.YellowHighlight ||
                                   x.RedHighlight != y.RedHighlight
                               ? 1
                               : 0;
            }
        }
        c.MovesLeadingIn += UnCandidateText(a) != UnCandidateText(b) ? 1 : 0;
        c.VariationCounts += a.TotalVariationsInTree != b.TotalVariationsInTree ? 1 : 0;
        c.Comments += aComments != bComments ? 1 : 0;
    }
    w.Connection().Exec("COMMIT");
    m.Connection().Exec("COMMIT");
    w.CloseDatabase();
    m.CloseDatabase();
    return c;
}
