// Fills a game index with one row per game of a PGN file (headers and the move code of the
// first 15 plies), then runs a table of key searches over it.
// Usage: game_index [pgn file] [index file]

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "ChessPosition.h"
#include "GameIndex01.h"
#include "MoveTextReplay.h"
#include "Parser.h"
#include "UserDialogs.h"

namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time during a run cannot distort a figure.
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Cuts before it converts. The limit counts bytes, and a shorter text is returned at its own
// length, without padding.
std::string Upper(std::string_view s, std::size_t max)
{
    std::string out(s.substr(0, std::min(s.size(), max)));
    // toupper takes only unsigned char values or EOF. A byte above 127 may be negative as a plain
    // char, hence the inner cast.
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The move code of a line: per ply the from and to square + 48, a promotion as "/" and the
// piece + 48; padded with blanks or cut to the index's 30 characters.
std::string MoveCode(const std::vector<ChessMoveType>& plies)
{
    // A ply from square 12 to square 28 becomes "<L" (12 + 48 = 60, 28 + 48 = 76).
    std::string code;
    for (const ChessMoveType& m : plies) {
        code += static_cast<char>(m.FromSquare + 48);
        code += static_cast<char>(m.ToSquare + 48);
        // Piece 0 means no promotion. A promoting ply takes four characters instead of two, so
        // later plies in the same code shift by two.
        if (m.PromotionPiece != 0) {
            code += '/';
            code += static_cast<char>(m.PromotionPiece + 48);
        }
    }
    // Fifteen plies without a promotion fill the 30 characters exactly. With one promotion they
    // make 32, and the last two are dropped. A game without readable moves becomes 30 blanks.
    code.resize(kGameIndexMoveOrderLength, ' ');
    return code;
}

// Per game its tags, then the first 15 plies of its main line played.
std::vector<TDatabaseGameInformation> ScanGames(const std::string& text)
{
    std::vector<TDatabaseGameInformation> games;
    TChessParser parser;
    MoveTextReader reader(text);
    MoveTextGame game;
    std::vector<ChessMoveType> line;
    while (reader.NextGame(game)) {
        // The row is added before anything is read from the game, so a game with missing tags or
        // an illegal first move still gets one. The reference stays valid because the vector does
        // not grow again within this pass.
        TDatabaseGameInformation& g = games.emplace_back();
        g.FilePosition = static_cast<std::int64_t>(game.offset);
        g.WhitePlayerName = Upper(game.Tag("White"), 30);
        g.BlackPlayerName = Upper(game.Tag("Black"), 30);
        g.ECOCode = std::string(game.Tag("ECO").substr(0, 3));
        std::string d;
        for (char c : game.Tag("Date"))
            if (c != '.')
                d += c;
        g.Date = d.substr(0, 8);
        const std::string_view r = game.Tag("Result");
        // Anything but the three finished results, "*" included, becomes "U".
        g.Result = r == "1-0" ? "W" : r == "0-1" ? "B" : r == "1/2-1/2" ? "D" : "U";
        line.clear();
        // One parser serves all games, so the board has to be set back here or the moves would be
        // read in the final position of the game before.
        parser.SetBoard(TChessPosition::InitialBoard());
        for (const std::string_view move : MainLineMoves(game)) {
            // Tested before the move is parsed, so a 16th ply is neither checked nor played.
            if (line.size() >= 15)
                break;
            // A notation has a meaning only in the current position: it is set, tested and taken
            // as a move first, and only then played to give the position for the next ply.
            parser.SetNotation(move);
            if (!parser.NotationIsLegal())
                break;   // keep what was read
            line.push_back(parser.GetChessMove());
            parser.MakeMoveNotation();
        }
        g.MoveOrder = MoveCode(line);
    }
    return games;
}

// One range search as handed to GetGamesByKey. Equal bounds ask for a single value.
struct Search {
    TGameSearcheKeyNumber key;
    std::string from, to;
};

} // namespace

// Scans the games once, then writes the same rows to the same output path four times: single
// inserts, grouped inserts, the plain sqlite3 reference, and an untimed refill for the searches.
// The index has to be closed between these stages, because each begins by creating the database
// anew. The timers start after creating and opening, so the fill rates cover the inserts and
// commits alone.
int main(int argc, char** argv)
{
    // The data folder is joined to the path by literal concatenation, so the macro has to expand
    // to a string literal.
    const std::string pgn = argc > 1 ? argv[1] : ORVANTA_DATA_DIR "/pgn-large/gnuchess-book-1.02-shared.pgn";
    const std::string out = argc > 2 ? argv[2] : "game_index_bench.TK4";
    ScopedScriptedDialogs dialogs;

    // Binary mode keeps the bytes as they are in the file, so offsets into the text are also
    // offsets into the file.
    std::ifstream in(pgn, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", pgn.c_str());
        return 1;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();

    auto t0 = Clock::now();
    const std::vector<TDatabaseGameInformation> games = ScanGames(text);
    const double scanSeconds = Seconds(t0);

    // As the index maker writes: one insert per game, each its own write.
    TGameIndex01 index;
    index.CreateDatabase(out, static_cast<std::int64_t>(text.size()));
    index.OpenDatabase(out, false, false);
    t0 = Clock::now();
    for (const TDatabaseGameInformation& g : games)
        index.AddGame(g);
    const double fillSeconds = Seconds(t0);
    index.CloseDatabase();

    // The same rows with the inserts grouped in transactions of 10,000.
    index.CreateDatabase(out, static_cast<std::int64_t>(text.size()));
    index.OpenDatabase(out, false, false);
    t0 = Clock::now();
    // The outer loop has no step of its own, since the inner one advances i. With 25,000 games the
    // batches hold 10,000, 10,000 and 5,000 rows, and with no games no transaction is opened.
    for (std::size_t i = 0; i < games.size();) {
        TSqliteTransaction batch(index.Database());
        for (std::size_t n = 0; n < 10000 && i < games.size(); ++n, ++i)
            index.AddGame(games[i]);
        batch.Commit();
    }
    const double batchSeconds = Seconds(t0);
    // Read while the database is still open, and printed beside the number of scanned games so the
    // two can be compared.
    const std::int64_t rows = index.NumberOfGames();
    index.CloseDatabase();

    // Reference: the same rows as plain prepared inserts through the sqlite3 C API, in one
    // transaction, on the same schema and settings.
    index.CreateDatabase(out, static_cast<std::int64_t>(text.size()));
    sqlite3* raw = nullptr;
    sqlite3_open(out.c_str(), &raw);
    // Both settings belong to the connection, not to the file, so this second connection needs
    // them itself. They come before BEGIN because synchronous cannot be changed inside a
    // transaction. A negative cache size counts KiB, here 64 MiB.
    sqlite3_exec(raw, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    sqlite3_exec(raw, "PRAGMA cache_size=-65536", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    // No columns are named, so the seven values go in by position, and the bind numbers below must
    // follow the column order of the table.
    sqlite3_prepare_v2(raw, "INSERT INTO tgame VALUES (?, ?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
    t0 = Clock::now();
    sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
    for (const TDatabaseGameInformation& g : games) {
        sqlite3_bind_int64(insert, 1, g.FilePosition);
        // SQLITE_STATIC makes sqlite3 read the string in place without a copy. That holds here
        // because games is constant and outlives the statement.
        sqlite3_bind_text(insert, 2, g.MoveOrder.data(), static_cast<int>(g.MoveOrder.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, g.WhitePlayerName.data(), static_cast<int>(g.WhitePlayerName.size()),
                          SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, g.BlackPlayerName.data(), static_cast<int>(g.BlackPlayerName.size()),
                          SQLITE_STATIC);
        sqlite3_bind_text(insert, 5, g.Result.data(), static_cast<int>(g.Result.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 6, g.Date.data(), static_cast<int>(g.Date.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 7, g.ECOCode.data(), static_cast<int>(g.ECOCode.size()), SQLITE_STATIC);
        // The reset has to follow each step before new values can be bound. Old bindings survive
        // it, but all seven are replaced for the next row.
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    const double plainSeconds = Seconds(t0);
    // The statement goes first: sqlite3_close refuses to close a connection that still has one.
    sqlite3_finalize(insert);
    sqlite3_close(raw);

    // The store's file again for the searches.
    index.CreateDatabase(out, static_cast<std::int64_t>(text.size()));
    index.OpenDatabase(out, false, false);
    for (std::size_t i = 0; i < games.size();) {
        TSqliteTransaction batch(index.Database());
        for (std::size_t n = 0; n < 10000 && i < games.size(); ++n, ++i)
            index.AddGame(games[i]);
        batch.Commit();
    }
    index.CloseDatabase();

    // Searches as the game search builds them, with values taken from random games: a White
    // name up to the same name padded with "Z", an exact Black name, an opening code, a year,
    // and a move-order prefix of two to eight plies padded with "}".
    struct Kind {
        const char* name;
        TGameSearcheKeyNumber key;
        std::vector<double> latencies;
    };
    // The order matters: each search carries its position in this list, 0 to 4, as its kind.
    std::vector<Kind> kinds = {{"white", kGameSearchByWhitePlayer, {}}, {"black", kGameSearchByBlackPlayer, {}},
                               {"eco", kGameSearchByECOCode, {}},       {"date", kGameSearchByDate, {}},
                               {"moves", kGameSearchByMoveOrder, {}}};
    // A fixed seed, so repeated runs of one build on one file draw the same searches in the same
    // order.
    std::mt19937 rng(42);
    std::uniform_int_distribution<std::size_t> pick(0, games.size() - 1);
    std::uniform_int_distribution<std::size_t> prefixPlies(2, 8);
    std::vector<std::pair<std::size_t, Search>> searches;
    for (int i = 0; i < 400; ++i) {
        const TDatabaseGameInformation& g = games[pick(rng)];
        std::string white = g.WhitePlayerName;
        // Names were cut to 30 characters already, so this only pads: "SMITH" gets the upper bound
        // "SMITH" plus 25 times "Z", which takes in longer names with that beginning.
        white.resize(30, 'Z');
        const std::string year = g.Date.substr(0, 4);
        // Two characters a ply, so 4 to 16 characters. A promotion within them makes the prefix
        // cover fewer plies.
        const std::string prefix = g.MoveOrder.substr(0, 2 * prefixPlies(rng));
        searches.push_back({0, {kGameSearchByWhitePlayer, g.WhitePlayerName, white}});
        searches.push_back({1, {kGameSearchByBlackPlayer, g.BlackPlayerName, g.BlackPlayerName}});
        searches.push_back({2, {kGameSearchByECOCode, g.ECOCode, g.ECOCode}});
        searches.push_back({3, {kGameSearchByDate, year + "0101", year + "????"}});
        searches.push_back({4, {kGameSearchByMoveOrder, prefix, prefix + std::string(30 - prefix.size(), '}')}});
    }
    // Without this the five searches drawn from one game would run one after another.
    std::shuffle(searches.begin(), searches.end(), rng);

    index.OpenDatabase(out, true, false);
    std::vector<double> latencies;
    std::int64_t found = 0;
    int truncated = 0;
    t0 = Clock::now();
    for (const auto& [kind, s] : searches) {
        // Each search has its own timer, while the outer one also covers the bookkeeping between
        // searches.
        auto s0 = Clock::now();
        index.GetGamesByKey(s.key, s.from, s.to);
        const double took = Seconds(s0);
        latencies.push_back(took);
        kinds[kind].latencies.push_back(took);
        found += index.fQueryResultsFilePositionsCount;
        truncated += index.fQueryResultsTruncated;
    }
    const double searchSeconds = Seconds(t0);
    index.CloseDatabase();
    // Takes a copy, since sorting must not disturb the caller's list. Of 2000 latencies the 99th
    // percentile is element 1980, of the 400 of one kind element 396. The result is in
    // milliseconds.
    auto percentile = [](std::vector<double> v, int pct) {
        std::sort(v.begin(), v.end());
        return v[v.size() * static_cast<std::size_t>(pct) / 100] * 1000;
    };
    auto p99 = [&](const std::vector<double>& v) { return percentile(v, 99); };

    std::printf("game_index games=%lld rows=%lld scan_seconds=%.2f rows_per_s=%.0f batched_rows_per_s=%.0f "
                "plain_sqlite_rows_per_s=%.0f "
                "searches=%zu searches_per_s=%.0f p50_search_ms=%.3f p99_search_ms=%.3f",
                static_cast<long long>(games.size()), static_cast<long long>(rows), scanSeconds,
                static_cast<double>(games.size()) / fillSeconds, static_cast<double>(games.size()) / batchSeconds,
                static_cast<double>(games.size()) / plainSeconds, searches.size(), static_cast<double>(searches.size()) / searchSeconds, percentile(latencies, 50),
                p99(latencies));
    for (const Kind& k : kinds)
        std::printf(" p99_%s_ms=%.3f", k.name, p99(k.latencies));
    // The size is taken after the index is closed and counted in units of 1024 * 1024 bytes.
    std::printf(" found=%lld truncated=%d file_size_mb=%.1f\n", static_cast<long long>(found), truncated,
                static_cast<double>(std::filesystem::file_size(out)) / (1024.0 * 1024.0));
    return 0;
}
