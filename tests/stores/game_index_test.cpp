/*
 * Tests the SQLite index that maps the games of a PGN file to their file positions. The fixture
 * gives each test an empty folder, scripted dialogs and a closed TGameIndex01; a test creates the
 * index file, opens it in a separate step, adds games and searches them by key. Several tests also
 * open the file through TSqliteDatabase, either to check what was really stored or to damage it
 * before the index reads it. Failures are checked on two channels, the exception and the dialogs
 * shown, because some are only thrown and others are shown as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "GameIndex01.h"
#include "SqliteDb.h"
#include "UserDialogs.h"

namespace {

namespace fs = std::filesystem;

// The failing path follows directly after the carriage return, so tests append the file name to
// this text.
const std::string kMissingIndex =
    "OpenDatabase() - Database file does not exist.  Folder or file name may have illegal characters.\r";

// A move order of exactly the length that AddGame demands. As it repeats one letter, codes sort by
// that letter.
std::string Code(char c) { return std::string(kGameIndexMoveOrderLength, c); }

TDatabaseGameInformation Game(std::int64_t offset, std::string white, std::string black, std::string moves = Code('A'),
                              std::string eco = "B10", std::string date = "19570000")
{
    // The values follow the member order of TDatabaseGameInformation, in which the move order
    // comes before the players, unlike in the parameter list above.
    return {offset, std::move(moves), std::move(white), std::move(black), "W", std::move(eco), std::move(date)};
}

// Returns "no failure" when nothing is thrown, so a missing exception shows up as a readable
// mismatch of texts.
std::string MessageOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no failure";
}

// The order of the members matters: name is built from dir, and dialogs is declared before index,
// so it outlives the index on destruction.
struct GameIndex : ::testing::Test {
    // The process number keeps test processes that run at the same time out of each other's
    // folder.
    fs::path dir = fs::temp_directory_path() / ("orv_index_" + std::to_string(::getpid()));
    std::string name = (dir / "games.TK4").string();
    ScopedScriptedDialogs dialogs;
    TGameIndex01 index;

    void SetUp() override
    {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        // The index lets go of its file before the folder is removed.
        index.CloseDatabase();
        fs::remove_all(dir);
    }
    void CreateAndOpen(const std::vector<TDatabaseGameInformation>& games = {})
    {
        // Creating does not open the index, hence the second call. A failed ASSERT leaves only
        // this helper, not the test that called it.
        ASSERT_TRUE(index.CreateDatabase(name, 1234));
        index.OpenDatabase(name, false, false);
        for (const auto& g : games)
            index.AddGame(g);
    }
    std::vector<std::int64_t> Search(TGameSearcheKeyNumber key, const std::string& from, const std::string& to)
    {
        index.GetGamesByKey(key, from, to);
        // Results begin at element 1, and their number is held in the separate count, not taken
        // from the size of the vector. Element 0 is skipped.
        return {index.fQueryResultsFilePositions.begin() + 1,
                index.fQueryResultsFilePositions.begin() + 1 + index.fQueryResultsFilePositionsCount};
    }
    void Touch(const fs::path& p, const std::string& text = "x")
    {
        // Opening the stream empties an existing file first, so Touch also serves to replace
        // contents and change the size.
        std::ofstream(p) << text;
    }
};

TEST_F(GameIndex, CreatedFileHasTheSchemaAndOneInformationRow)
{
    // Does not fit in 32 bits, so a size narrowed anywhere between creating, storing and opening
    // would be noticed.
    const std::int64_t bigSize = 5'000'000'000LL;
    ASSERT_TRUE(index.CreateDatabase(name, bigSize));
    EXPECT_FALSE(index.IsOpen());

    TSqliteDatabase raw;
    raw.Open(name, false, true);
    EXPECT_EQ(raw.UserVersion(), 104);
    // The name filter leaves out SQLite's own internal objects. What remains is two tables and one
    // index for each of the five search keys.
    auto& objects = raw.Prepare("SELECT name FROM sqlite_master WHERE type IN ('table', 'index') AND name NOT LIKE 'sqlite%' ORDER BY name");
    std::vector<std::string> names;
    while (objects.Step())
        names.push_back(objects.TextAt(0));
    objects.Reset();
    EXPECT_EQ(names, (std::vector<std::string>{"igamebyblackplayer", "igamebydate", "igamebyecocode", "igamebymoveorder",
                                               "igamebywhiteplayer", "tgame", "tpgnfileinformation"}));
    auto& info = raw.Prepare("SELECT * FROM tpgnfileinformation");
    ASSERT_TRUE(info.Step());
    EXPECT_EQ(info.Text("ffilename"), name);
    EXPECT_EQ(info.Int("ffilesize"), bigSize);
    EXPECT_FALSE(info.Step());
    info.Reset();
    raw.Close();

    index.OpenDatabase(name, true, false);
    // The recorded size is read back when the index is opened, and PGNIndexFileIsOkay depends on
    // it to notice a changed file.
    EXPECT_EQ(index.fFileSize, bigSize);
    EXPECT_EQ(index.NumberOfGames(), 0);
}

TEST_F(GameIndex, CreateWantsTheFinalExtensionAndDeletesNothingElse)
{
    struct Case {
        const char* file;
        bool accepted;
    };
    // Only the last extension of the file name counts, in any mix of case. A .TK4 earlier in the
    // name, or in the name of the folder, is not enough.
    const Case cases[] = {
        {"a.TK4", true}, {"b.tk4", true}, {"c.Tk4", true},
        {"d.TK4.bak", false}, {"e.TK4x", false}, {"f", false}, {"g.pgn", false}, {"dir.TK4/h.pgn", false},
    };
    fs::create_directories(dir / "dir.TK4");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path p = dir / c.file;
        // The text tells a replaced file from an untouched one: a refused name must be turned down
        // before anything is deleted.
        Touch(p, "keep me");
        if (c.accepted) {
            EXPECT_TRUE(index.CreateDatabase(p.string(), 1));
            TGameIndex01 check;
            check.OpenDatabase(p.string(), true, false);   // the old file was replaced by an index
            EXPECT_EQ(check.NumberOfGames(), 0);
        } else {
            EXPECT_EQ(MessageOf([&] { index.CreateDatabase(p.string(), 1); }),
                      "TGameIndex01.CreateDatabase() expected a file extension.");
            std::ifstream in(p);
            std::string kept;
            std::getline(in, kept);
            EXPECT_EQ(kept, "keep me");
        }
    }
    EXPECT_TRUE(dialogs->AllShown().empty());
}

TEST_F(GameIndex, AnUndeletableOldFileIsReportedAndPassedOn)
{
    // A folder with something in it cannot be removed like a file.
    fs::create_directories(dir / "games.TK4");
    Touch(dir / "games.TK4" / "inside");
    // Unlike a wrong extension, which is only thrown, this failure is also shown in a dialog,
    // once, with the path at its end.
    EXPECT_THROW(index.CreateDatabase(name, 1), EFileProblem);
    ASSERT_EQ(dialogs->Count(), 1u);
    EXPECT_EQ(dialogs->AllShown()[0].text, "A database already exists that cannot be deleted. \r" + name);
    EXPECT_TRUE(fs::exists(dir / "games.TK4" / "inside"));
}

TEST_F(GameIndex, OpenRefusesMissingFilesSafetyModeAndIndexesWithoutTheirInformationRow)
{
    EXPECT_EQ(MessageOf([&] { index.OpenDatabase(name, true, false); }), kMissingIndex + name);
    ASSERT_TRUE(index.CreateDatabase(name, 1));
    // The file exists by now, so the refusal comes from the third argument alone.
    EXPECT_EQ(MessageOf([&] { index.OpenDatabase(name, true, true); }), "Code for safety mode with SQLite not tested.");
    EXPECT_TRUE(dialogs->AllShown().empty());

    struct Case {
        const char* name;
        const char* change;
        const char* message;
    };
    const Case cases[] = {
        {"no row", "DELETE FROM tpgnfileinformation", "PGN index file information was not found."},
        {"two rows", "INSERT INTO tpgnfileinformation VALUES ('x', 2)", "OpenDatabase() has an invalid RecordCount of 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes a fresh index each time, which also removes the damage done by the previous case.
        ASSERT_TRUE(index.CreateDatabase(name, 77));
        {
            TSqliteDatabase raw;
            raw.Open(name, false);
            raw.Exec(c.change);
        }
        EXPECT_EQ(MessageOf([&] { index.OpenDatabase(name, true, false); }), c.message);
        auto shown = dialogs->TakeShown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.message);
        // A failed opening must not leave half a state behind: neither the file name nor the
        // recorded 77 may remain.
        EXPECT_TRUE(index.fFileName.empty());
        EXPECT_EQ(index.fFileSize, 0);
        EXPECT_FALSE(index.IsOpen());
    }

    // Not an index at all: the database's own error is shown and raised.
    Touch(name, std::string(4096, 'z'));
    EXPECT_THROW(index.OpenDatabase(name, true, false), EDatabaseProblem);
    EXPECT_EQ(dialogs->TakeShown().size(), 1u);
    EXPECT_FALSE(index.IsOpen());
}

TEST_F(GameIndex, AddGameKeepsTheFirstRowAndStoresTextsAsGiven)
{
    CreateAndOpen();
    const std::int64_t far = 6'000'000'000LL;   // beyond 32 bits: a file over 4 GB
    index.AddGame(Game(far, "FISCHER  ", "tal, mikhail n. with a name longer than thirty", Code('B'), "B1", "1957.??.??"));
    // The file position identifies a game. A second game at the same position is dropped without
    // an error and the first row stays as it was.
    index.AddGame(Game(far, "SECOND", "ROW", Code('C')));
    EXPECT_EQ(index.NumberOfGames(), 1);
    EXPECT_TRUE(index.GameExists(far));
    // 6,000,000,000 less 2^32 is 1,705,032,704, the value the position would have if it were cut
    // to 32 bits.
    EXPECT_FALSE(index.GameExists(far - (1LL << 32)));
    // The trailing blanks are part of the stored name, and the bounds have to carry them too for
    // an exact match.
    EXPECT_EQ(Search(kGameSearchByWhitePlayer, "FISCHER  ", "FISCHER  "), std::vector<std::int64_t>{far});
    EXPECT_TRUE(Search(kGameSearchByWhitePlayer, "SECOND", "SECOND").empty());
    EXPECT_EQ(Search(kGameSearchByDate, "1957.??.??", "1957.??.??").size(), 1u);
    EXPECT_EQ(Search(kGameSearchByECOCode, "B1", "B1").size(), 1u);

    TSqliteDatabase raw;
    raw.Open(name, false, true);
    auto& row = raw.Prepare("SELECT * FROM tgame");
    ASSERT_TRUE(row.Step());
    EXPECT_EQ(row.Int("ffileposition"), far);
    EXPECT_EQ(row.Text("fwhiteplayer"), "FISCHER  ");
    EXPECT_EQ(row.Text("fblackplayer"), "tal, mikhail n. with a name longer than thirty");
    EXPECT_EQ(row.Text("fmoveorder"), Code('B'));
    EXPECT_EQ(row.Text("fresult"), "W");
    EXPECT_EQ(row.Text("fdate"), "1957.??.??");
    row.Reset();
    EXPECT_TRUE(dialogs->AllShown().empty());
}

TEST_F(GameIndex, NextFilePositionIsWhereTheFollowingGameBegins)
{
    CreateAndOpen();
    // Rows added in any order; the next game is found by its position in the file.
    for (const std::int64_t at : {700LL, 0LL, 6'000'000'000LL, 250LL})
        index.AddGame(Game(at, "W", "B", Code('B')));
    // The answer is the smallest stored position above the given one, which need not itself be
    // stored: 100 gives 250 and -5 gives 0. After the last game the answer is -1.
    const std::pair<std::int64_t, std::int64_t> rows[] = {
        {0, 250}, {250, 700}, {100, 250}, {700, 6'000'000'000LL}, {6'000'000'000LL, -1}, {-5, 0},
    };
    for (const auto& [at, next] : rows)
        EXPECT_EQ(index.NextFilePosition(at), next) << at;
}

TEST_F(GameIndex, AddGameRefusesWrongMoveCodesAndReadOnlyIndexes)
{
    CreateAndOpen();
    // The length must match exactly: a code that is empty, one of 29 characters and one of 31 are
    // all refused, not padded or cut.
    for (int length : {0, 29, 31}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(MessageOf([&] { index.AddGame(Game(length, "W", "B", std::string(static_cast<std::size_t>(length), 'A'))); }),
                  "AddGame() The length of theGameInformation.MoveOrder is wrong.");
    }
    EXPECT_EQ(index.NumberOfGames(), 0);
    index.CloseDatabase();

    index.OpenDatabase(name, true, false);
    // The game itself is valid, so only the read-only guard can stop it. Its message speaks of
    // UpdateGame() although AddGame was called.
    EXPECT_EQ(MessageOf([&] { index.AddGame(Game(1, "W", "B")); }), "UpdateGame() GameIndex was opened \"Read Only\"");
    EXPECT_EQ(index.NumberOfGames(), 0);
}

TEST_F(GameIndex, KeySearchesUseInclusiveTextBoundsAndTheirOrder)
{
    // The two games of ANAND, 20 and 40, were added in the opposite order to their opponents'
    // names. BOTVINNIK sorts before CARLSEN, so a search by White must give 40 before 20.
    CreateAndOpen({
        Game(10, "CARLSEN", "ANAND", Code('B'), "C45", "20140000"),
        Game(20, "ANAND", "CARLSEN", Code('A'), "D37", "20130000"),
        Game(30, "BOTVINNIK", "TAL", Code('C'), "B10", "19600000"),
        Game(40, "ANAND", "BOTVINNIK", Code('B'), "C45", "19990000"),
        Game(50, "ANANDX", "ZUKERTORT", Code('D'), "A00", "18860000"),
    });
    struct Case {
        const char* name;
        TGameSearcheKeyNumber key;
        std::string from, to;
        std::vector<std::int64_t> expected;
    };
    // Bounds compare as plain text. "ANAND\x7f" takes in ANANDX because X is below 0x7f, while "C"
    // as upper bound leaves out CARLSEN, which is longer and so sorts after it. The move order
    // search filters by code but sorts by the players: codes A to C give 40, 20, 30, 10.
    const std::vector<Case> cases = {
        {"white, exact", kGameSearchByWhitePlayer, "ANAND", "ANAND", {40, 20}},
        {"white, both bounds inclusive", kGameSearchByWhitePlayer, "ANAND", "CARLSEN", {40, 20, 50, 30, 10}},
        {"white, prefix range", kGameSearchByWhitePlayer, "ANAND", "ANAND\x7f", {40, 20, 50}},
        {"white, start above end", kGameSearchByWhitePlayer, "CARLSEN", "ANAND", {}},
        {"black ordered by black, then white", kGameSearchByBlackPlayer, "A", "C", {10, 40}},
        {"black, upper bound inclusive", kGameSearchByBlackPlayer, "BOTVINNIK", "CARLSEN", {40, 20}},
        {"opening code, then white", kGameSearchByECOCode, "C45", "D37", {40, 10, 20}},
        {"date, then white", kGameSearchByDate, "19000000", "19991231", {30, 40}},
        {"move order ordered by white, then black", kGameSearchByMoveOrder, Code('A'), Code('C'), {40, 20, 30, 10}},
        {"move order, no match", kGameSearchByMoveOrder, Code('E'), Code('F'), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A stale count from an earlier search must not survive, least of all when nothing
        // matches.
        index.fQueryResultsFilePositionsCount = 99;   // every search starts from an empty result
        EXPECT_EQ(Search(c.key, c.from, c.to), c.expected);
        EXPECT_FALSE(index.fQueryResultsTruncated);
    }
    EXPECT_TRUE(dialogs->AllShown().empty());
}

TEST_F(GameIndex, SearchesStopAtOneThousandGamesAndSaySo)
{
    CreateAndOpen();
    {
        // One transaction for all 1001 inserts, since SQLite would otherwise commit each of them
        // on its own.
        TSqliteTransaction batch(index.Database());
        for (int i = 0; i < 1001; ++i)
            index.AddGame(Game(i, "P" + std::to_string(100000 + i), "X", Code('A')));
        batch.Commit();
    }
    // Players P100000 .. P101000; ordered by White, so the last one is cut.
    auto all = Search(kGameSearchByMoveOrder, Code('A'), Code('A'));
    // The player numbers all have six digits, so text order equals number order and the positions
    // come out as 0 to 999. Game 1000 is the one left out.
    ASSERT_EQ(all.size(), 1000u);
    EXPECT_TRUE(index.fQueryResultsTruncated);
    EXPECT_EQ(all.front(), 0);
    EXPECT_EQ(all.back(), 999);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));

    // Exactly 1000 matches are complete.
    EXPECT_EQ(Search(kGameSearchByWhitePlayer, "P100001", "P101000").size(), 1000u);
    // The flag means that at least one more match exists, not that the limit of 1000 was reached.
    EXPECT_FALSE(index.fQueryResultsTruncated);
    EXPECT_EQ(Search(kGameSearchByWhitePlayer, "P", "Q").size(), 1000u);
    EXPECT_TRUE(index.fQueryResultsTruncated);
    EXPECT_TRUE(Search(kGameSearchByWhitePlayer, "Q", "R").empty());
    // The flag is set anew by each search: an empty result clears the true left by the one before.
    EXPECT_FALSE(index.fQueryResultsTruncated);
}

// Every page of a range comes from one read of it; when another range's read takes its
// place the pages go on after the cursor's last row. Both give the range's rows in the
// order of the key, the names and the file position, as one SELECT of them all does.
TEST_F(GameIndex, PagesGiveTheWholeRangeInItsOrderWhetherTheirReadStaysOpenOrNot)
{
    CreateAndOpen();
    {
        TSqliteTransaction batch(index.Database());
        // 7919 and 100003 have no common factor, so all 2600 positions differ and no game is
        // dropped as a repeat. They also jump about: i = 12 gives 95028 and i = 13 gives 2944.
        for (int i = 0; i < 2600; ++i) {
            const std::string moves = Code(static_cast<char>('A' + i % 3));
            // Few distinct names, codes and dates: long runs of equal sort values, in an
            // order of file positions that is not the order of the rows.
            index.AddGame({static_cast<std::int64_t>(i) * 7919 % 100003, moves, "P" + std::to_string(i % 37),
                           "Q" + std::to_string(i % 11), "W", "A" + std::to_string(10 + i % 50),
                           "19" + std::to_string(10 + i % 90) + "????"});
        }
        batch.Commit();
    }
    struct Range {
        TGameSearcheKeyNumber key;
        std::string from, to;
        const char* where;
        const char* order;
    };
    // The bounds are text here as well: "P1" to "P4" takes in P1, P10 to P19, P2, P20 to P29, P3,
    // P30 to P36 and P4, but not P0 or P5 to P9. The byte 0xFF sorts above all the ASCII texts
    // used, so "" to "\xFF" covers everything.
    const Range ranges[] = {
        {kGameSearchByWhitePlayer, "P1", "P4", "fwhiteplayer", "fwhiteplayer, fblackplayer"},
        {kGameSearchByBlackPlayer, "", "\xFF", "fblackplayer", "fblackplayer, fwhiteplayer"},
        {kGameSearchByECOCode, "A1", "A5", "fecocode", "fecocode, fwhiteplayer, fblackplayer"},
        {kGameSearchByDate, "1930", "1999????", "fdate", "fdate, fwhiteplayer, fblackplayer"},
        {kGameSearchByMoveOrder, Code('A'), Code('C'), "fmoveorder", "fwhiteplayer, fblackplayer"},
    };
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.where);
        std::vector<std::int64_t> expected;
        // The yardstick for the pages. The file position comes last in the sort and settles ties
        // between games with equal names, without which the order would not be fixed.
        TSqliteStatement& all = index.Database().Prepare(std::string("SELECT ffileposition FROM tgame WHERE ") +
                                                         r.where + " >= :lo AND " + r.where + " <= :hi ORDER BY " +
                                                         r.order + ", ffileposition");
        all.Bind(":lo", r.from).Bind(":hi", r.to);
        while (all.Step())
            expected.push_back(all.IntAt(0));
        all.Reset();
        ASSERT_GT(expected.size(), 2000u);   // three pages at least

        // Pages of one cursor, and of a cursor whose read another range interrupts after
        // every page (the other range of the same key and of the next key, in turn).
        for (bool interrupted : {false, true}) {
            // A new cursor starts at the beginning of the range; passing the same one again asks
            // for the page that follows. An empty page marks the end.
            TGameIndex01::TPageCursor cursor;
            std::vector<std::int64_t> page, found;
            for (int n = 0;; ++n) {
                index.GetGamesByKeyPage(r.key, r.from, r.to, cursor, page);
                if (page.empty())
                    break;
                EXPECT_LE(page.size(), 1000u);
                found.insert(found.end(), page.begin(), page.end());
                if (interrupted) {
                    TGameIndex01::TPageCursor other;
                    std::vector<std::int64_t> otherPage;
                    // Even pages are followed by a read of the next key, with the last key
                    // wrapping round to the first, and odd pages by a read of the same key over a
                    // wider range.
                    const auto otherKey = n % 2 ? r.key : static_cast<TGameSearcheKeyNumber>((r.key + 1) % 5);
                    index.GetGamesByKeyPage(otherKey, "", "\xFF", other, otherPage);
                    // Makes sure that the interrupting read really took place; an empty one would
                    // prove nothing.
                    EXPECT_FALSE(otherPage.empty());
                }
            }
            // Comparing the whole list catches rows lost, repeated or out of order where two pages
            // meet.
            EXPECT_EQ(found, expected) << (interrupted ? "interrupted" : "one read");
        }
    }
}

TEST_F(GameIndex, PGNIndexFileIsOkayFindsTheIndexBesideTheGames)
{
    fs::create_directories(dir / "x.pgn.d");
    Touch(dir / "games.pgn");
    Touch(dir / "noindex.PGN");
    Touch(dir / "x.pgn.d" / "games.txt");
    // With this file present, code that cut the path at the first .pgn would turn
    // x.pgn.d/games.txt into x.TK4 and find something there.
    Touch(dir / "x.TK4");
    Touch(dir / "broken.pgn");
    // The size of 1 matches the single byte that Touch wrote to the PGN file. The same holds for
    // broken.pgn, so its case fails because of the missing row and not because of the size.
    ASSERT_TRUE(index.CreateDatabase((dir / "games.TK4").string(), 1));
    ASSERT_TRUE(index.CreateDatabase((dir / "broken.TK4").string(), 1));
    {
        TSqliteDatabase raw;
        raw.Open((dir / "broken.TK4").string(), false);
        raw.Exec("DELETE FROM tpgnfileinformation");
    }
    using K = ScriptedDialogs::Kind;
    struct Case {
        const char* name;
        std::string file;
        bool ok;
        std::vector<std::pair<K, std::string>> shown;
    };
    const std::string p = dir.string() + "/";
    // The extension is checked first: games.txt does not exist here, yet the message is about its
    // extension. A missing index gives false without a word, while a damaged one shows two errors,
    // that of the opening and then one naming the .TK4 file.
    const std::vector<Case> cases = {
        {"index beside it", p + "games.pgn", true, {}},
        {"no .PGN extension", p + "games.txt", false, {{K::kMessage, "The PGN file does not have a .PGN extension." + p + "games.txt"}}},
        {"folder named .pgn", p + "x.pgn.d/games.txt", false,
         {{K::kMessage, "The PGN file does not have a .PGN extension." + p + "x.pgn.d/games.txt"}}},
        {"missing PGN file", p + "missing.pgn", false, {{K::kMessage, "The PGN file does not exist in PGNIndexFileIsOkay()" + p + "missing.pgn"}}},
        {"no index", p + "noindex.PGN", false, {}},
        {"index without its information row", p + "broken.pgn", false,
         {{K::kError, "PGN index file information was not found."},
          {K::kError, "There was a problem with the PGN index file.\r" + p + "broken.TK4"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PGNIndexFileIsOkay(c.file), c.ok);
        std::vector<std::pair<K, std::string>> shown;
        // The dialogs are taken after each case, so each list holds only what that case showed, in
        // order.
        for (const auto& s : dialogs->TakeShown())
            shown.emplace_back(s.kind, s.text);
        EXPECT_EQ(shown, c.shown);
    }
    // The index holds the size of the file it was made for: once the file has grown it is
    // not indexed, silently, and the search offers to index it again.
    Touch(dir / "games.pgn", std::string(100000, ' '));
    // The file now has 100000 bytes while the index still records 1.
    EXPECT_FALSE(PGNIndexFileIsOkay(p + "games.pgn"));
    EXPECT_TRUE(dialogs->TakeShown().empty());
}

} // namespace
