// The game search on a real collection (pgn-medium, indexed by the index maker) checked
// against pgn-extract: its tag criteria (-t), its variation matching (-v -P) and its
// reading of the PGN file the search writes. Games are compared, not counts: every game
// pgn-extract prints is found again in its print of the whole file, which is in file
// order, one game per offset.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableView>

#include <set>

#include "GameFilesForm.h"
#include "GameIndexValues.h"
#include "GameListForm.h"
#include "GameSearch.h"
#include "GamesTestSupport.h"
#include "Globals.h"
#include "ModalRunner.h"
#include "MoveOrderDlg.h"
#include "PGNReader.h"
#include "RunProgram.h"
#include "SearchForGamesDlg.h"

using namespace gamestest;

namespace {

using Offsets = std::set<std::int64_t>;

// The games of a PGN text, each from its first tag line up to the next one.
std::vector<std::string> SplitGames(const std::string& text)
{
    std::vector<std::string> games;
    bool previousWasTag = false;
    std::size_t start = std::string::npos;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        const bool tag = text[at] == '[';
        if (tag && !previousWasTag) {
            if (start != std::string::npos)
                games.push_back(text.substr(start, at - start));
            start = at;
        }
        previousWasTag = tag;
        at = end;
    }
    if (start != std::string::npos)
        games.push_back(text.substr(start));
    return games;
}

std::vector<std::int64_t> GameOffsets(const std::string& text)
{
    std::vector<std::int64_t> offsets;
    std::size_t at = 0;
    for (const std::string& game : SplitGames(text)) {
        at = text.find(game, at);
        offsets.push_back(static_cast<std::int64_t>(at));
        at += game.size();
    }
    return offsets;
}

std::string Tag(const std::string& game, const char* name)
{
    const std::string key = std::string("\n[") + name + " ";
    const std::size_t at = ("\n" + game).find(key);
    if (at == std::string::npos)
        return {};
    return TagValue(std::string_view(game).substr(at, game.find('\n', at) - at), 80);
}

class SearchRealData : public IndexTest {
public:
    static fs::path Folder() { return fs::temp_directory_path() / ("orvanta-search-" + std::to_string(::getpid())); }
    static void TearDownTestSuite() { fs::remove_all(Folder()); }

    void SetUp() override
    {
        IndexTest::SetUp();
        gPreferences.TemporaryFolder = fRoot.string() + "/";
        fExtract = FindProgram({"/usr/games/pgn-extract", "pgn-extract"});
        ASSERT_FALSE(fExtract.empty()) << "pgn-extract is missing (Debian package pgn-extract)";
        const fs::path source = DataDir() / "pgn-medium" / "gnuchess-book-medium.pgn";
        ASSERT_TRUE(fs::exists(source)) << "missing data folder " << source.parent_path();
        fPGN = Folder() / "medium.pgn";
        if (!fs::exists(Folder() / "medium.TK4")) {
            fs::create_directories(Folder());
            fs::copy_file(source, fPGN, fs::copy_options::overwrite_existing);
            TPGNIndexMaker maker;
            ASSERT_TRUE(maker.Convert(fPGN.string()));
        }
        if (Source().empty()) {
            Source() = ReadText(fPGN);
            SourceGames() = SplitGames(Source());
            SourceOffsets() = GameOffsets(Source());
            Printed() = SplitGames(Extract({}));
        }
        ASSERT_EQ(Printed().size(), SourceOffsets().size());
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

    static std::string& Source() { static std::string s; return s; }
    static std::vector<std::string>& SourceGames() { static std::vector<std::string> g; return g; }
    static std::vector<std::int64_t>& SourceOffsets() { static std::vector<std::int64_t> o; return o; }
    // pgn-extract's print of every game of the file, in file order.
    static std::vector<std::string>& Printed() { static std::vector<std::string> p; return p; }

    std::string Extract(std::vector<std::string> args, const fs::path& file = {})
    {
        std::vector<std::string> all = {"-s", "-Wlalg", "-w100000", "--nocomments", "--novars", "--nonags",
                                        "--keepbroken"};
        all.insert(all.end(), args.begin(), args.end());
        all.push_back(file.empty() ? fPGN.string() : file.string());
        return RunProgram(fExtract, all, "");
    }
    // The offsets of the games pgn-extract selects with these arguments.
    Offsets Selected(const std::vector<std::string>& args)
    {
        Offsets offsets;
        std::size_t j = 0;
        for (const std::string& game : SplitGames(Extract(args))) {
            while (j < Printed().size() && Printed()[j] != game)
                ++j;
            if (j == Printed().size()) {
                ADD_FAILURE() << "a game pgn-extract selects is not in its print of the file:\n" << game;
                break;
            }
            offsets.insert(SourceOffsets()[j++]);
        }
        return offsets;
    }
    Offsets SelectedByTags(const std::string& criteria)
    {
        const fs::path file = fRoot / "criteria.txt";
        WriteText(file, criteria);
        return Selected({"-t" + file.string()});
    }
    Offsets SelectedByLine(const std::string& line)
    {
        const fs::path file = fRoot / "line.txt";
        WriteText(file, line + "\n");
        return Selected({"-P", "-v" + file.string()});
    }
    // Every game of the file for which take(game text) holds.
    static Offsets Where(const std::function<bool(const std::string&)>& take)
    {
        Offsets offsets;
        for (std::size_t i = 0; i < SourceGames().size(); ++i)
            if (take(SourceGames()[i]))
                offsets.insert(SourceOffsets()[i]);
        return offsets;
    }

    // The listed games' offsets in list order.
    static std::vector<std::int64_t> Listed()
    {
        std::vector<std::int64_t> offsets;
        TGameListWindow& list = GameListWindow();
        for (int row = 0; row < list.GetTotalGames(); ++row) {
            list.GameListGrid->selectRow(row);
            offsets.push_back(list.GetSelectedGameRef());
        }
        return offsets;
    }
    Offsets Search(const std::function<void(TSearchForGamesDialog&)>& set)
    {
        TSearchForGamesDialog& dialog = SearchForGamesDialog();
        dialog.ResetButtonClick();
        set(dialog);
        EXPECT_TRUE(dialog.OkButtonClick());
        GameListWindow().ClearTheGrid();
        GameSearch().SearchForGames(false, false);
        const auto listed = Listed();
        return {listed.begin(), listed.end()};
    }
    std::string fExtract;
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
    const std::string notWonOrDrawn = "Result \"*\"\n";   // "*" passes whatever the boxes say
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
                 const std::string b = IndexPlayerName(Tag(g, "Black"));
                 return b >= "KA" && b <= "KB";
             });
         }},
        {"ECO from", [](auto& d) { d.StartingECOEdit->setText("B2"); },
         [](auto& t) { return t.SelectedByTags("ECO \"B2\"\n"); }},
        {"ECO range",
         [](auto& d) {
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
                 return w >= "A" && w <= "B" + std::string(29, 'Z') && Tag(g, "ECO").starts_with("E6");
             });
         }},
    };
    for (const auto& row : rows) {
        const Offsets expected = row.expected(*this);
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
    EXPECT_FALSE(Where([&](const std::string& g) {
                     return Tag(g, "Date") == "1995.??.??" && Tag(g, "Result") == "0-1";
                 }).empty());
    for (std::size_t i = 0; i < SourceGames().size(); ++i) {
        const std::string date = Tag(SourceGames()[i], "Date");
        const std::string result = Tag(SourceGames()[i], "Result");
        if (date.starts_with("1995") && result == "0-1")
            EXPECT_TRUE(years.contains(SourceOffsets()[i])) << date;
        if (date.starts_with("????"))
            EXPECT_FALSE(years.contains(SourceOffsets()[i])) << date;
    }
}

TEST_F(SearchRealData, MoveOrdersFindTheGamesPgnExtractsVariationMatchingFinds)
{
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
        const Offsets found = Search([&](TSearchForGamesDialog& d) { SetMoveOrder(d, Words(row.line)); });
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
    SetMoveOrder(dialog, {"e4", "c5"});
    dialog.BothRadioButton->setChecked(true);
    ASSERT_TRUE(dialog.OkButtonClick());
    GameSearch().SearchForGames(false, true);
    dialog.fRunSaveDialog = RunQtSearchSaveDialog;

    const std::vector<std::int64_t> listed = Listed();
    ASSERT_GT(listed.size(), 1000u);
    TSearchForGamesResultsDialog& results = SearchForGamesResultsDialog();
    EXPECT_EQ(results.GamesAddedLabel->text().toStdString(), std::to_string(listed.size()));
    EXPECT_EQ(results.TotalGamesInListLabel->text().toStdString(), std::to_string(listed.size()));
    EXPECT_EQ(results.PGNFileNameLabel->text().toStdString(), out.string());

    std::string expected;
    std::vector<std::string> expectedPrints;
    for (const std::int64_t offset : listed) {
        const auto i = static_cast<std::size_t>(
            std::find(SourceOffsets().begin(), SourceOffsets().end(), offset) - SourceOffsets().begin());
        ASSERT_LT(i, SourceGames().size());
        expected += SourceGames()[i];
        expectedPrints.push_back(Printed()[i]);
    }
    EXPECT_TRUE(ReadText(out) == expected) << "the output is not the listed games' source text";
    const std::vector<std::string> readBack = SplitGames(Extract({}, out));
    EXPECT_EQ(readBack.size(), listed.size());
    EXPECT_TRUE(readBack == expectedPrints) << "pgn-extract reads other games back";
}

} // namespace
