// The game search on a real collection (pgn-medium, indexed by the index maker) checked
// against pgn-extract: its tag criteria (-t), its variation matching (-v -P) and its
// reading of the PGN file the search writes, game by game.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableView>

#include <set>

#include "ExtractSelection.h"
#include "GameFilesForm.h"
#include "GameIndexValues.h"
#include "GameListForm.h"
#include "GameSearch.h"
#include "GamesTestSupport.h"
#include "Globals.h"
#include "ModalRunner.h"
#include "MoveOrderDlg.h"
#include "SearchForGamesDlg.h"

using namespace gamestest;

namespace {

// The tests search one indexed copy of the collection, made by whichever test runs first and kept
// until the suite ends. What a search lists is compared with what File() selects from the same
// copy, both as offsets of games in that file.
class SearchRealData : public IndexTest {
public:
    // The process id in the name keeps two runs at the same time out of each other's copy and
    // index.
    static fs::path Folder() { return fs::temp_directory_path() / ("orvanta-search-" + std::to_string(::getpid())); }
    static void TearDownTestSuite() { fs::remove_all(Folder()); }

    void SetUp() override
    {
        IndexTest::SetUp();
        gPreferences.TemporaryFolder = fRoot.string() + "/";
        const fs::path source = DataDir() / "pgn-medium" / "gnuchess-book-medium.pgn";
        ASSERT_TRUE(fs::exists(source)) << "missing data folder " << source.parent_path();
        fPGN = Folder() / "medium.pgn";
        // The index file marks the work as done. Where it is missing, the copy is made again over
        // any left from before and then indexed; later tests skip both steps.
        if (!fs::exists(Folder() / "medium.TK4")) {
            fs::create_directories(Folder());
            fs::copy_file(source, fPGN, fs::copy_options::overwrite_existing);
            TPGNIndexMaker maker;
            ASSERT_TRUE(maker.Convert(fPGN.string()));
        }
        // File() lives as long as the process, so the collection is loaded for the first test and
        // found filled by the next ones.
        if (File().fGames.empty()) {
            ASSERT_TRUE(File().Load(fPGN));
        }
        // The windows outlive a test, so a file still on the list would be searched as well.
        GameFilesWindow().ClearTheList();
        GameFilesWindow().AddFile(fPGN.string());
        GameListWindow().ClearTheGrid();
    }
    void TearDown() override
    {
        GameFilesWindow().ClearTheList();
        GameListWindow().ClearTheGrid();
        IndexTest::TearDown();
    }

    // The file's games and pgn-extract's selections from it (read once per process).
    static ExtractSelection& File() { static ExtractSelection e; return e; }
    Offsets SelectedByTags(const std::string& criteria) { return File().SelectedByTags(fRoot, criteria); }
    Offsets SelectedByLine(const std::string& line) { return File().SelectedByLine(fRoot, line); }
    static Offsets Where(const std::function<bool(const std::string&)>& take) { return File().Where(take); }

    // Runs one search and returns the offsets of the games it listed. The reset comes first so
    // that no criterion of an earlier search stays set, and OK must accept the fields before the
    // run. The order of the list is lost in the result, so it compares directly with the expected
    // offsets.
    Offsets Search(const std::function<void(TSearchForGamesDialog&)>& set)
    {
        TSearchForGamesDialog& dialog = SearchForGamesDialog();
        dialog.ResetButtonClick();
        set(dialog);
        EXPECT_TRUE(dialog.OkButtonClick());
        GameListWindow().ClearTheGrid();
        GameSearch().SearchForGames(false, false);
        const auto listed = ListedGameOffsets();
        return {listed.begin(), listed.end()};
    }
    fs::path fPGN;
};

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

TEST_F(SearchRealData, CriteriaFindTheGamesPgnExtractSelects)
{
    // Joined to the criteria of the rows that untick result boxes. Two Result lines are
    // alternatives to pgn-extract, so "0-1" and "*" together select games with either result.
    const std::string notWonOrDrawn = "Result \"*\"\n";   // "*" passes whatever the boxes say
    // A row states one criterion twice: set fills in the dialog, and expected gets the same games
    // without the search.
    const struct {
        const char* name;
        std::function<void(TSearchForGamesDialog&)> set;
        std::function<Offsets(SearchRealData&)> expected;
    } rows[] = {
        {"White from", [](auto& d) { d.StartingWhitePlayerEdit->setText("Kasparov"); },
         [](auto& t) { return t.SelectedByTags("White \"Kasparov\"\n"); }},
        {"Black range",   // names ranges: pgn-extract's print of the file, filtered here
         [](auto& d) {
             d.StartingBlackPlayerEdit->setText("Ka");
             d.EndingBlackPlayerEdit->setText("Kb");
         },
         [](auto&) {
             return Where([](const std::string& g) {
                 // The tag is brought to the form the index compares, which is why the bounds
                 // below are in capitals.
                 const std::string b = IndexPlayerName(Tag(g, "Black"));
                 return b >= "KA" && b <= "KB";
             });
         }},
        {"ECO from", [](auto& d) { d.StartingECOEdit->setText("B2"); },
         [](auto& t) { return t.SelectedByTags("ECO \"B2\"\n"); }},
        {"ECO range",
         [](auto& d) {
             // The codes C60 to C99 are those that begin with C6, C7, C8 or C9, so four prefixes
             // describe the same range to pgn-extract.
             d.StartingECOEdit->setText("C60");
             d.EndingECOEdit->setText("C99");
         },
         [](auto& t) { return t.SelectedByTags("ECO \"C6\"\nECO \"C7\"\nECO \"C8\"\nECO \"C9\"\n"); }},
        {"years with one result box",
         [](auto& d) {
             d.StartingDateEdit->setText("1990");
             d.EndingDateEdit->setText("1995");
             d.WhiteWinsCheckBox->setChecked(false);
             d.DrawCheckBox->setChecked(false);
         },
         [&](auto& t) { return t.SelectedByTags("Date >= \"1990\"\nDate <= \"1995\"\nResult \"0-1\"\n" + notWonOrDrawn); }},
        {"White, years and a result",
         [](auto& d) {
             d.StartingWhitePlayerEdit->setText("Kasparov");
             d.StartingDateEdit->setText("1985");
             d.EndingDateEdit->setText("1995");
             d.BlackWinsCheckBox->setChecked(false);
             d.DrawCheckBox->setChecked(false);
         },
         [&](auto& t) {
             return t.SelectedByTags("White \"Kasparov\"\nDate >= \"1985\"\nDate <= \"1995\"\nResult \"1-0\"\n" +
                                     notWonOrDrawn);
         }},
        {"White range and ECO",   // a typed ending name is padded with "Z" too
         [](auto& d) {
             d.StartingWhitePlayerEdit->setText("A");
             d.EndingWhitePlayerEdit->setText("B");
             d.StartingECOEdit->setText("E6");
         },
         [](auto&) {
             return Where([](const std::string& g) {
                 const std::string w = IndexPlayerName(Tag(g, "White"));
                 // The padded bound is 30 characters long. "BYRNE" sorts after a bare "B" but
                 // before "BZZZ...", so names that begin with B are inside the range.
                 return w >= "A" && w <= "B" + std::string(29, 'Z') && Tag(g, "ECO").starts_with("E6");
             });
         }},
    };
    for (const auto& row : rows) {
        const Offsets expected = row.expected(*this);
        // An empty selection would match a search that finds nothing, and the game list stops at
        // 5,000 games, so a row must lie between the two to prove anything.
        ASSERT_FALSE(expected.empty()) << row.name;
        ASSERT_LT(expected.size(), 5000u) << row.name;
        EXPECT_EQ(Search(row.set), expected) << row.name;
    }
    // The year range keeps games of 1995 with unknown month and day, drops unknown years.
    const Offsets years = Search([](auto& d) {
        d.StartingDateEdit->setText("1995");
        d.WhiteWinsCheckBox->setChecked(false);
        d.DrawCheckBox->setChecked(false);
    });
    // Makes sure the collection has a game of this kind; without one the loop below would not test
    // the unknown month and day.
    EXPECT_FALSE(Where([&](const std::string& g) {
                     return Tag(g, "Date") == "1995.??.??" && Tag(g, "Result") == "0-1";
                 }).empty());
    for (std::size_t i = 0; i < File().fGames.size(); ++i) {
        const std::string date = Tag(File().fGames[i], "Date");
        const std::string result = Tag(File().fGames[i], "Result");
        // The result is tested too because the White and draw boxes are unticked: a 1995 game with
        // another result need not be listed.
        if (date.starts_with("1995") && result == "0-1") {
            EXPECT_TRUE(years.contains(File().fOffsets[i])) << date;
        }
        if (date.starts_with("????")) {
            EXPECT_FALSE(years.contains(File().fOffsets[i])) << date;
        }
    }
}

TEST_F(SearchRealData, MoveOrdersFindTheGamesPgnExtractsVariationMatchingFinds)
{
    // The last row types 17 plies. Its Be7 and Qd2 play no part, so games that agree up to 8.f3
    // are expected whatever follows.
    const struct {
        const char* line;
        const char* extractLine;   // the first 15 plies of a longer line
    } rows[] = {
        {"e4 c5", "1.e4 c5"},
        {"d4 Nf6 c4 g6", "1.d4 Nf6 2.c4 g6"},
        {"e4 c5 Nf3 d6 d4 cxd4 Nxd4 Nf6 Nc3 a6 Be3 e5 Nb3 Be6 f3 Be7 Qd2",
         "1.e4 c5 2.Nf3 d6 3.d4 cxd4 4.Nxd4 Nf6 5.Nc3 a6 6.Be3 e5 7.Nb3 Be6 8.f3"},
    };
    for (const auto& row : rows) {
        const Offsets expected = SelectedByLine(row.extractLine);
        ASSERT_FALSE(expected.empty()) << row.line;
        const Offsets found = Search([&](TSearchForGamesDialog& d) { EXPECT_TRUE(SetMoveOrder(d, Words(row.line))); });
        EXPECT_EQ(found, expected) << row.line;
    }
    EXPECT_GT(SelectedByLine("1.e4 c5").size(), 1000u);   // more than one page of the index
}

TEST_F(SearchRealData, GamesWrittenToAPGNFileAreTheSourceGamesByteForByte)
{
    TSearchForGamesDialog& dialog = SearchForGamesDialog();
    const fs::path out = fRoot / "found.pgn";
    dialog.fRunSaveDialog = [&](const std::string&) { return out.string(); };
    dialog.ResetButtonClick();
    ASSERT_TRUE(SetMoveOrder(dialog, {"e4", "c5"}));
    dialog.BothRadioButton->setChecked(true);
    ASSERT_TRUE(dialog.OkButtonClick());
    GameSearch().SearchForGames(false, true);
    dialog.fRunSaveDialog = RunQtSearchSaveDialog;

    const std::vector<std::int64_t> listed = ListedGameOffsets();
    ASSERT_GT(listed.size(), 1000u);
    TSearchForGamesResultsDialog& results = SearchForGamesResultsDialog();
    // These labels show the plain number, without the thousands separator that the list's own
    // count has.
    EXPECT_EQ(results.GamesAddedLabel->text().toStdString(), std::to_string(listed.size()));
    EXPECT_EQ(results.TotalGamesInListLabel->text().toStdString(), std::to_string(listed.size()));
    EXPECT_EQ(results.PGNFileNameLabel->text().toStdString(), out.string());

    std::string expected;
    std::vector<std::string> expectedPrints;
    // The expected text is built in list order, because the written file must hold the games in
    // that order too.
    for (const std::int64_t offset : listed) {
        const std::size_t i = File().GameAt(offset);
        ASSERT_LT(i, File().fGames.size());
        expected += File().fGames[i];
        expectedPrints.push_back(File().fPrinted[i]);
    }
    // The texts are compared inside EXPECT_TRUE so that a failure prints the short message and not
    // two whole PGN files.
    EXPECT_TRUE(ReadText(out) == expected) << "the output is not the listed games' source text";
    // pgn-extract's print of the written file must equal its print of the same games in the
    // source, which shows that the file also parses into the same separate games.
    const std::vector<std::string> readBack = SplitGames(File().Run({}, out));
    EXPECT_EQ(readBack.size(), listed.size());
    EXPECT_TRUE(readBack == expectedPrints) << "pgn-extract reads other games back";
}

} // namespace
