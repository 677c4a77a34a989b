// game_search INDEX.TK4 FILE.pgn [REPEATS]: runs a table of game searches through the
// whole run (index pages, header reads, matching, list records; dialogs offscreen) on the
// index of a PGN file and prints per criterion the games listed and examined, p50 and p99
// of the search time, beside the same SELECT in the sqlite3 command-line tool on that index
// and pgn-extract selecting the same criteria from the file; then the totals (searches,
// searches_per_s, p50_ms, p99_ms, games_examined_per_s), searches of more than 1000 index
// rows on their own line, and the peak memory. Each criterion is run once untimed first.
// When INDEX.TK4 does not exist it is made first with the index maker.

#include <sys/resource.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "GameFilesForm.h"
#include "GameListForm.h"
#include "GameSearch.h"
#include "Globals.h"
#include "ModalRunner.h"
#include "MoveOrderDlg.h"
#include "PGNIndexMkr.h"
#include "RunProgram.h"
#include "SearchDriving.h"
#include "SearchForGamesDlg.h"
#include "UserDialogs.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

// Either set or line may be empty: tag criteria fill in dialog fields through set, move orders go
// in through line. extractCriteria has to ask for the same games in the language of pgn-extract,
// or the two times would not be comparable.
struct Criterion {
    const char* name;
    std::function<void(TSearchForGamesDialog&)> set;
    std::vector<std::string> line;   // a move order, SAN
    std::string extractCriteria;     // pgn-extract -t file, or -P -v line file when the line is set
};

// Picks a measured value by rounding to the nearest position, without interpolating. For 10 times,
// p 0.5 gives 0.5 * 9 + 0.5 = 5, the sixth smallest, and p 0.99 gives 9.41, cut to 9, the slowest.
double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

// Doubling a quote keeps it inside the SQL literal: O'Kelly becomes 'O''Kelly'.
std::string SqlText(const std::string& value)
{
    std::string out = "'";
    for (char c : value)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// The index's SELECT of a key range, all pages at once (the run takes it 1000 rows a page).
std::string RangeSelect(TGameSearcheKeyNumber key)
{
    // Both tables are indexed by the key number itself, so their order must follow the values of
    // TGameSearcheKeyNumber.
    static const char* keys[] = {"fwhiteplayer", "fblackplayer", "fecocode", "fdate", "fmoveorder"};
    static const char* orders[] = {"fwhiteplayer, fblackplayer", "fblackplayer, fwhiteplayer",
                                   "fecocode, fwhiteplayer, fblackplayer", "fdate, fwhiteplayer, fblackplayer",
                                   "fwhiteplayer, fblackplayer"};
    // The outer count reduces the output to one number, so printing the rows does not enter the
    // time. The bounds :lo and :hi are set by the .parameter lines that main sends first.
    return std::string("SELECT count(*) FROM (SELECT ffileposition FROM tgame WHERE ") + keys[key] + " >= :lo AND " +
           keys[key] + " <= :hi ORDER BY " + orders[key] + ", ffileposition);";
}

// Sums over one group of criteria. The single times are kept beside their sum because percentiles
// cannot be derived from a total.
struct Line {
    int searches = 0;
    double ms = 0;
    std::int64_t examined = 0;
    std::vector<double> times;
};

void PrintTotals(const char* which, const Line& l)
{
    // A group without searches has no time to divide by and no percentile to pick.
    if (l.searches == 0)
        return;
    // ms is a sum in milliseconds, hence the factor 1000: 20 searches in 500 ms are 40 per second.
    std::printf("%s searches=%d searches_per_s=%.1f p50_ms=%.2f p99_ms=%.2f games_examined_per_s=%.0f\n", which,
                l.searches, 1000.0 * l.searches / l.ms, Percentile(l.times, 0.5), Percentile(l.times, 0.99),
                1000.0 * static_cast<double>(l.examined) / l.ms);
}

} // namespace

// Sets up an offscreen application and a private folder where the game file and its index lie side
// by side, then takes each criterion through the same steps: fill in the dialog, accept it, search
// once untimed, search repeatedly with the clock running, and time the two outside programs. The
// dialog, the search and the game list are shared objects that keep their state from one criterion
// to the next, so they are reset or cleared before use.
int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: game_search INDEX.TK4 FILE.pgn [REPEATS]\n");
        return 2;
    }
    // Qt reads the platform when the application object is built, so this has to come first. A
    // value already in the environment is kept.
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ScopedScriptedDialogs dialogs;
    // The pause would otherwise count in the time printed for making the index.
    TPGNIndexMaker::ClosingPauseMilliseconds() = 0;
    // Answers a modal dialog as accepted at once, since nobody is there to press a button.
    SetModalRunner([](QDialog&) { return int(QDialog::Accepted); });
    // Both paths become link targets below, and a relative target would be resolved from the
    // folder of the link instead of the working folder.
    const fs::path index = fs::absolute(argv[1]);
    const fs::path pgn = fs::absolute(argv[2]);
    // Text that is not a number gives 0 from atoi and is raised to 1, so at least one time is
    // measured for each criterion.
    const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 10;

    // The run finds the index beside the game file: both linked into one folder.
    const fs::path folder = fs::temp_directory_path() / ("orvanta-game-search-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    gPreferences.TemporaryFolder = folder.string() + "/";
    const fs::path link = folder / "games.pgn";
    fs::create_symlink(pgn, link);
    if (!fs::exists(index)) {
        const auto start = Clock::now();
        TPGNIndexMaker maker;
        if (!maker.Convert(link.string())) {
            std::fprintf(stderr, "game_search: the index was not made\n");
            return 1;
        }
        // Copied, not renamed, because the temporary folder may be on another file system. The
        // original is then removed to free its name for the link made below.
        fs::copy_file(folder / "games.TK4", index);
        fs::remove(folder / "games.TK4");
        std::printf("index=%s made_s=%.1f\n", index.c_str(), Ms(start) / 1000);
    }
    fs::create_symlink(index, folder / "games.TK4");
    GameFilesWindow().AddFile(link.string());

    // An empty result means the program was not found, and its reference is then skipped.
    const std::string extract = FindProgram({"/usr/games/pgn-extract", "pgn-extract"});
    const std::string sqlite = FindProgram({"sqlite3"});
    // Each row gives the same question twice, for the dialog and for pgn-extract. The rows range
    // from narrow to broad, so that both groups of totals can be filled.
    const std::vector<Criterion> table = {
        {"white_small", [](auto& d) { d.StartingWhitePlayerEdit->setText("Ivanchuk"); }, {}, "White \"Ivanchuk\"\n"},
        {"eco_exact",
         [](auto& d) {
             // Both ends are set to get a single code. eco_from below sets only the start.
             d.StartingECOEdit->setText("A00");
             d.EndingECOEdit->setText("A00");
         },
         {}, "ECO \"A00\"\n"},
        {"black_years",
         [](auto& d) {
             d.StartingBlackPlayerEdit->setText("Anand");
             d.StartingDateEdit->setText("1990");
             d.EndingDateEdit->setText("1995");
         },
         {}, "Black \"Anand\"\nDate >= \"1990\"\nDate <= \"1995\"\n"},
        {"order_rare", {}, {"b4"}, "1.b4\n"},
        {"white_from", [](auto& d) { d.StartingWhitePlayerEdit->setText("Kasparov"); }, {}, "White \"Kasparov\"\n"},
        {"black_from", [](auto& d) { d.StartingBlackPlayerEdit->setText("Karpov"); }, {}, "Black \"Karpov\"\n"},
        {"eco_from", [](auto& d) { d.StartingECOEdit->setText("E9"); }, {}, "ECO \"E9\"\n"},
        {"eco_range",
         [](auto& d) {
             // The range becomes four ECO lines for pgn-extract, one for each leading pair from C6
             // to C9.
             d.StartingECOEdit->setText("C60");
             d.EndingECOEdit->setText("C99");
         },
         {}, "ECO \"C6\"\nECO \"C7\"\nECO \"C8\"\nECO \"C9\"\n"},
        {"year_one_result",
         [](auto& d) {
             // Only the start year is typed here, while the pgn-extract criteria name 1995 as both
             // first and last year. Clearing two result boxes leaves Black wins and unfinished
             // games, hence "0-1" and "*".
             d.StartingDateEdit->setText("1995");
             d.WhiteWinsCheckBox->setChecked(false);
             d.DrawCheckBox->setChecked(false);
         },
         {}, "Date >= \"1995\"\nDate <= \"1995\"\nResult \"0-1\"\nResult \"*\"\n"},
        {"white_years_result",
         [](auto& d) {
             d.StartingWhitePlayerEdit->setText("Kasparov");
             d.StartingDateEdit->setText("1985");
             d.EndingDateEdit->setText("1995");
             d.BlackWinsCheckBox->setChecked(false);
             d.DrawCheckBox->setChecked(false);
         },
         {}, "White \"Kasparov\"\nDate >= \"1985\"\nDate <= \"1995\"\nResult \"1-0\"\nResult \"*\"\n"},
        {"order_kings_indian", {}, {"d4", "Nf6", "c4", "g6", "Nc3", "Bg7", "e4", "d6"}, "1.d4 Nf6 2.c4 g6 3.Nc3 Bg7 4.e4 d6\n"},
        {"order_najdorf", {}, {"e4", "c5", "Nf3", "d6", "d4", "cxd4", "Nxd4", "Nf6", "Nc3", "a6"},
         "1.e4 c5 2.Nf3 d6 3.d4 cxd4 4.Nxd4 Nf6 5.Nc3 a6\n"},
        {"order_french", {}, {"e4", "e6"}, "1.e4 e6\n"},
    };

    TSearchForGamesDialog& dialog = SearchForGamesDialog();
    TGameSearch& search = GameSearch();
    Line small, large;
    for (const Criterion& c : table) {
        // Clears what the criterion before left in the fields, which would otherwise narrow this
        // one.
        dialog.ResetButtonClick();
        // Move-order rows have no function here, and calling an empty std::function throws.
        if (c.set)
            c.set(dialog);
        if (!c.line.empty() && !SetMoveOrder(dialog, c.line)) {
            std::fprintf(stderr, "game_search: the line of %s is illegal\n", c.name);
            return 1;
        }
        // SearchForGames takes no criteria as arguments, so the dialog has to accept them before
        // the first search.
        if (!dialog.OkButtonClick()) {
            std::fprintf(stderr, "game_search: the criteria of %s were refused\n", c.name);
            return 1;
        }
        std::vector<double> times;
        std::int64_t examined = 0, listed = 0;
        GameListWindow().ClearTheGrid();
        search.SearchForGames(false, false);   // not timed: brings the pages and games into the cache
        for (int r = 0; r < repeats; ++r) {
            // Cleared outside the timed part and before every repeat, so the list is not carried
            // over from one repeat to the next.
            GameListWindow().ClearTheGrid();
            const auto start = Clock::now();
            search.SearchForGames(false, false);
            times.push_back(Ms(start));
            // Overwritten on each repeat: the printed counts are those of the last search, not
            // sums.
            examined = search.fGamesExamined;
            listed = GameListWindow().GetTotalGames();
        }
        // Exactly 1000 examined games still count as small. The whole criterion goes to one group,
        // with all its repeats.
        Line& line = examined > 1000 ? large : small;
        for (double t : times) {
            ++line.searches;
            line.ms += t;
            line.examined += examined;
            line.times.push_back(t);
        }

        // The references: the same key range in sqlite3, the same criteria in pgn-extract.
        double sqliteMs = -1, extractMs = -1;
        if (!sqlite.empty() && listed > 0) {
            // The bounds and the key come from the search that has just run, so sqlite3 reads the
            // range this program chose. ".parameter init" creates the table that holds the two
            // values.
            const std::string input = ".parameter init\n.parameter set :lo " + SqlText(search.fLastGameSearchKeyStartingValue) +
                                      "\n.parameter set :hi " + SqlText(search.fLastGameSearchKeyEndingValue) + "\n" +
                                      RangeSelect(search.fGameSearchControlKey) + "\n";
            const auto start = Clock::now();
            // The time includes starting the process and opening the database, as it does for
            // pgn-extract below.
            RunProgram(sqlite, {index.string()}, input);
            sqliteMs = Ms(start);
        }
        if (!extract.empty()) {
            const fs::path criteria = folder / "criteria.txt";
            // The unnamed stream is destroyed at the end of this statement, which writes and
            // closes the file before pgn-extract opens it.
            std::ofstream(criteria) << c.extractCriteria;
            // Silent, with the selected games discarded, so the time is mainly reading and
            // matching.
            std::vector<std::string> args = {"-s", "-o/dev/null"};
            if (c.line.empty())
                args.push_back("-t" + criteria.string());
            else {
                // -P turns off the matching of transposed move orders, so the line has to be
                // played in the order given.
                args.push_back("-P");
                args.push_back("-v" + criteria.string());
            }
            args.push_back(pgn.string());
            const auto start = Clock::now();
            RunProgram(extract, args, "");
            extractMs = Ms(start);
        }
        // The last figure is the pgn-extract time over this value: 800 ms against 4 ms prints
        // 1/200.
        const double p99 = Percentile(times, 0.99);
        std::printf("criterion=%s listed=%lld examined=%lld p50_ms=%.2f p99_ms=%.2f sqlite3_ms=%.1f "
                    "pgn_extract_ms=%.0f p99_vs_pgn_extract=1/%.0f\n",
                    c.name, static_cast<long long>(listed), static_cast<long long>(examined), Percentile(times, 0.5),
                    p99, sqliteMs, extractMs, p99 > 0 ? extractMs / p99 : 0.0);
    }
    PrintTotals("rows<=1000", small);
    PrintTotals("rows>1000", large);
    rusage usage{};
    // Counts this process alone, without the sqlite3 and pgn-extract runs. Linux reports the peak
    // in KiB, so dividing by 1024 gives MiB.
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak_rss_mb=%.0f\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    std::error_code ec;
    // Removes the links themselves and not their targets, so the PGN file and the index stay. With
    // the error code a failed removal does not throw.
    fs::remove_all(folder, ec);
    return 0;
}
