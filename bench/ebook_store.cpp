// Writes every position of a PGN file's main lines, with the moves played from it as
// candidates and the moves leading into it, through TBook45::UpdateEverything in batches of
// one transaction each, then reads every position back with FillInEverything. Beside it, as
// the reference, the same rows written by plain prepared INSERTs of the sqlite3 C API.
//
// ebook_store [pgn file] [output ebook]

#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "Book45.h"
#include "MoveTextReplay.h"
#include "Parser.h"
#include "Utils.h"

namespace {

// Collector first replays the games into one Row per distinct normalized position, all held in
// memory, so that parsing stays out of the timings. main then fills a TPositionInformation from
// each row, writes it through the book, reads it back and counts the rows that differ.
// PlainInserts takes the same rows, prepares their column texts beforehand and times only the SQL.
// Both writers commit after this many rows, which keeps their rates comparable.
constexpr int kBatch = 10000;

// One position with its moves. The three flags are the normalization of this row's own board, and
// both move lists are kept in that board's orientation, not in the normalized one, because Fill
// passes them on together with the board.
struct Row {
    ChessBoardType board;   // as first reached in a game
    bool colours, leftRight, topBottom;
    std::vector<ChessMoveType> candidates;
    std::vector<TUnMove> unmoves;
};

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// rows and index grow together: index maps the text of a normalized board to its place in rows.
// Rows are only appended, never removed or reordered, so a stored place stays valid.
class Collector {
public:
    std::vector<Row> rows;
    long games = 0;
    long moves = 0;

    // Replays one main line from the initial board, recording each move as a candidate of the
    // position before it and as an un-move of the position after it. An illegal move ends the
    // line, but the moves before it stay and the game still counts.
    void Game(const MoveTextGame& game)
    {
        parser.SetBoard(TChessPosition::InitialBoard());
        ChessBoardType before = *parser.GetBoard();
        // Gives the starting position a row even when the game has no legal move.
        Reach(before);
        for (const std::string_view token : MainLineMoves(game)) {
            Str255 text(token);
            CleanUpNotation(text, 'K', 'Q', 'R', 'B', 'N');
            parser.SetNotation(text.view());
            if (!parser.NotationIsLegal())
                break;
            // Taken before the move is made, because it belongs to the board held in before.
            ChessMoveType move = parser.GetChessMove();
            parser.MakeMoveNotation();
            ++moves;
            const ChessBoardType after = *parser.GetBoard();
            // This reference is good only until Reach(after) below, which may append to rows and
            // move its storage. All work on from has to be finished before that call.
            Row& from = rows[Reach(before)];
            ChessMoveType m = Into(from, move, before);
            // Repeats are dropped, and so are further moves once kMaxCandidates is reached. The
            // order is that of first appearance, so the first candidate is the move met first.
            if (from.candidates.size() < kMaxCandidates && !Contains(from.candidates, m))
                from.candidates.push_back(m);
            Row& to = rows[Reach(after)];
            TUnMove u = IntoUn(to, UnMoveFor(before, move), after);
            if (to.unmoves.size() < kMaxCandidates && !Contains(to.unmoves, u))
                to.unmoves.push_back(u);
            before = after;
        }
        ++games;
    }

private:
    // Returns the row of a board, adding one if its normalized form is new. Boards that normalize
    // alike share a row, which keeps the orientation of the board that came first.
    std::size_t Reach(const ChessBoardType& board)
    {
        bool c, lr, tb;
        position.SetBoard(board);
        position.GetNormalization(c, lr, tb);
        ChessBoardType normal = *position.GetNormalizedBoard();
        std::string key = MakeStringFromChessBoard(normal).str();
        // The place is reserved before the row exists: with 5 rows a new key gets 5, and the
        // push_back below creates rows[5]. For a known key nothing is inserted and the old place
        // is returned.
        auto [it, added] = index.try_emplace(std::move(key), rows.size());
        if (added)
            rows.push_back(Row{board, c, lr, tb, {}, {}});
        return it->second;
    }
    // A move seen from board into the orientation of the row's own board.
    ChessMoveType Into(const Row& row, const ChessMoveType& move, const ChessBoardType& board)
    {
        // The first pass turns the move into the normalized orientation with this board's flags,
        // the second turns it into the row's with the row's flags. This relies on each flip
        // undoing itself: equal flags cancel out, while lr true here and leftRight false in the
        // row leaves one flip.
        bool c, lr, tb;
        position.SetBoard(board);
        position.GetNormalization(c, lr, tb);
        return NormalizeCandidateMove(NormalizeCandidateMove(move, c, lr, tb), row.colours, row.leftRight,
                                      row.topBottom);
    }
    // The same two passes as in Into, for a move that leads into the position.
    TUnMove IntoUn(const Row& row, const TUnMove& move, const ChessBoardType& board)
    {
        bool c, lr, tb;
        position.SetBoard(board);
        position.GetNormalization(c, lr, tb);
        return NormalizeUnCandidateMove(NormalizeUnCandidateMove(move, c, lr, tb), row.colours, row.leftRight,
                                        row.topBottom);
    }
    static bool Contains(const std::vector<ChessMoveType>& list, const ChessMoveType& m)
    {
        for (const auto& x : list)
            if (MovesAreEqual(x, m))
                return true;
        return false;
    }
    static bool Contains(const std::vector<TUnMove>& list, const TUnMove& u)
    {
        // Two un-moves count as the same only if all their bytes agree.
        for (const auto& x : list)
            if (std::memcmp(&x, &u, sizeof u) == 0)
                return true;
        return false;
    }

    TChessParser parser;
    TChessPosition position;
    std::unordered_map<std::string, std::size_t> index;
};

// Callers reuse one info for many rows, so only the slots up to the two counts belong to the
// current row; later slots may still hold moves of an earlier one. Both arrays are filled from 1,
// hence the shift by one.
void Fill(TPositionInformation& info, const Row& row)
{
    info.Board = row.board;
    info.NumberOfCandidates = static_cast<std::uint8_t>(row.candidates.size());
    for (std::size_t i = 0; i < row.candidates.size(); ++i) {
        TCandidateRecord& c = info.CandidateArray[static_cast<int>(i) + 1];
        c.Move = row.candidates[i];
        // Gives the records some highlights to store: the first candidate is green, and those at i
        // = 2, 5, 8 and so on are red.
        c.GreenHighlight = i == 0;
        c.RedHighlight = i % 3 == 2;
    }
    info.NumberOfUnCandidates = static_cast<std::uint8_t>(row.unmoves.size());
    for (std::size_t i = 0; i < row.unmoves.size(); ++i)
        info.UnCandidateArray[static_cast<int>(i) + 1] = row.unmoves[i];
    info.TotalVariationsInTree = static_cast<std::uint16_t>(row.candidates.size());
    info.NumericAssessment = kNoNumericAssessment;
}

// The same rows through plain prepared INSERTs; returns rows per second.
double PlainInserts(const std::string& path, const std::vector<Row>& rows)
{
    std::filesystem::remove(path);
    {
        // Lets TBook45 create the tables, so both writers fill the same schema. The block ends
        // this object before sqlite3 opens the file itself.
        TBook45 schema;
        schema.CreateDatabase(path);
    }
    // Column values made before the clock starts, so normalizing and formatting are not timed. The
    // strings also have to outlive the inserts, which bind them without a copy.
    struct Text {
        std::string key, candidates, unmoves;
        int total;
    };
    std::vector<Text> texts;
    texts.reserve(rows.size());
    TChessPosition position;
    TPositionInformation info;
    for (const Row& row : rows) {
        Fill(info, row);
        position.SetBoard(row.board);
        ChessBoardType normal = *position.GetNormalizedBoard();
        TCandidateArray c;
        TUnCandidateArray u;
        for (int i = 1; i <= info.NumberOfCandidates; ++i) {
            c[i] = info.CandidateArray[i];
            // The rows hold moves in their own board's orientation, while the key is the
            // normalized board, so the moves are normalized here to match it.
            c[i].Move = NormalizeCandidateMove(c[i].Move, row.colours, row.leftRight, row.topBottom);
        }
        for (int i = 1; i <= info.NumberOfUnCandidates; ++i)
            u[i] = NormalizeUnCandidateMove(info.UnCandidateArray[i], row.colours, row.leftRight, row.topBottom);
        texts.push_back({MakeStringFromChessBoard(normal).str(), MakeCandidateMovesString(c, info.NumberOfCandidates),
                         MakeUnCandidateMovesString(u, info.NumberOfUnCandidates), info.TotalVariationsInTree});
    }

    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO tMainPosition (fboard, fstatic_informant_rate, fbacksolved_informant_rate, "
                       "ftotal_variations_in_tree, fnumeric_assessment, fcertainty, fopening_code, fcomments, "
                       "fscript_commands, fcandidate_moves, funcandidate_moves) VALUES (?1, 9, 9, ?2, -32768, 0, '', "
                       "'', '', ?3, ?4)",
                       -1, &st, nullptr);
    auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // With 25,000 rows, BEGIN runs at i = 0, 10,000 and 20,000, and COMMIT at 9,999, 19,999
        // and 24,999; the second test at the COMMIT closes the short last batch.
        if (i % kBatch == 0)
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        const Text& t = texts[i];
        // SQLITE_STATIC makes SQLite read the string in place, so texts must not change while the
        // statement uses it.
        sqlite3_bind_text(st, 1, t.key.data(), static_cast<int>(t.key.size()), SQLITE_STATIC);
        sqlite3_bind_int(st, 2, t.total);
        sqlite3_bind_text(st, 3, t.candidates.data(), static_cast<int>(t.candidates.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 4, t.unmoves.data(), static_cast<int>(t.unmoves.size()), SQLITE_STATIC);
        if (sqlite3_step(st) != SQLITE_DONE)
            std::cerr << "plain insert failed: " << sqlite3_errmsg(db) << "\n";
        // SQLite refuses new bindings on a statement that has been stepped but not reset.
        sqlite3_reset(st);
        if (i % kBatch == kBatch - 1 || i + 1 == texts.size())
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    double seconds = Seconds(start);
    sqlite3_finalize(st);
    sqlite3_close(db);
    std::filesystem::remove(path);
    return static_cast<double>(texts.size()) / seconds;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string pgn = argc > 1 ? argv[1] : std::string(ORVANTA_DATA_DIR) + "/pgn-medium/gnuchess-book-medium.pgn";
    const std::string out = argc > 2 ? argv[2] : "ebook_store.4MD";

    Collector collector;
    {
        // The block frees the PGN text before the timed part; the rows keep no views into it.
        const std::string text = ReadWholeFile(pgn);
        // An empty text is an error only if the file cannot be opened either.
        if (text.empty() && !std::ifstream(pgn)) {
            std::cerr << "cannot read " << pgn << "\n";
            return 1;
        }
        MoveTextReader reader(text);
        MoveTextGame game;
        while (reader.NextGame(game))
            collector.Game(game);
    }
    const std::vector<Row>& rows = collector.rows;

    std::filesystem::remove(out);
    TBook45 book;
    book.CreateDatabase(out);
    book.OpenDatabase(out);
    TPositionInformation info;
    auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < rows.size(); i += kBatch) {
        TSqliteTransaction batch(book.Connection());
        for (std::size_t j = i; j < rows.size() && j < i + kBatch; ++j) {
            Fill(info, rows[j]);
            book.UpdateEverything(info);
        }
        batch.Commit();
    }
    const double writeSeconds = Seconds(start);

    long mismatches = 0;
    start = std::chrono::steady_clock::now();
    for (const Row& row : rows) {
        // Only the board is set; the rest is read from the book. Asking with the row's own board
        // matters, because the moves are compared in that orientation.
        info.Board = row.board;
        book.FillInEverything(info);
        // Compares both counts and the first candidate; the other moves are not compared one by
        // one.
        if (info.NumberOfCandidates != row.candidates.size() || info.NumberOfUnCandidates != row.unmoves.size()
            || (!row.candidates.empty() && !MovesAreEqual(info.CandidateArray[1].Move, row.candidates[0])))
            ++mismatches;
    }
    const double readSeconds = Seconds(start);
    const long stored = book.NumberOfPositions();
    book.CloseDatabase();
    const double fileMb = static_cast<double>(std::filesystem::file_size(out)) / (1024.0 * 1024.0);

    const double plainPerS = PlainInserts(out + ".plain", rows);
    const double writePerS = static_cast<double>(rows.size()) / writeSeconds;

    rusage usage{};
    // Called after PlainInserts, so the peak covers the whole process, collecting included. Linux
    // gives ru_maxrss in kilobytes, hence the division by 1024.
    getrusage(RUSAGE_SELF, &usage);
    std::printf("ebook_store games=%ld moves=%ld positions=%zu stored=%ld mismatches=%ld write_seconds=%.2f "
                "positions_written_per_s=%.0f read_seconds=%.2f positions_read_per_s=%.0f file_mb=%.1f "
                "peak_rss_mb=%.0f plain_insert_per_s=%.0f written_vs_plain=%.2f\n",
                collector.games, collector.moves, rows.size(), stored, mismatches, writeSeconds, writePerS,
                readSeconds, static_cast<double>(rows.size()) / readSeconds, fileMb,
                static_cast<double>(usage.ru_maxrss) / 1024.0, plainPerS, writePerS / plainPerS);
    // Fails as well when the book holds another number of positions than was collected.
    return mismatches == 0 && stored == static_cast<long>(rows.size()) ? 0 : 1;
}
