#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>

#include <set>

#include "GameFilesForm.h"
#include "GameIndexValues.h"
#include "GameListForm.h"
#include "GameSearch.h"
#include "GamesTestSupport.h"
#include "Globals.h"
#include "PGNReader.h"
#include "SearchForGamesDlg.h"
#include "Utils.h"

using namespace gamestest;

namespace {

TTKHeader Header(const char* white, const char* result, const char* date = "19900115")
{
    TTKHeader h;
    h.WhitePlayerName = white;
    h.BlackPlayerName = "B";
    h.Site = "Site";
    h.Result = result;
    h.Date = date;
    h.ECOCode = "C20";
    return h;
}

class GameList : public IndexTest {
protected:
    void SetUp() override
    {
        IndexTest::SetUp();
        gPreferences.TemporaryFolder = fRoot.string() + "/";
        fList = std::make_unique<TGameListWindow>();
    }
    void TearDown() override
    {
        fList.reset();
        IndexTest::TearDown();
    }
    std::unique_ptr<TGameListWindow> fList;
};

TEST_F(GameList, RecordsHoldTheGamesAndTheCountsFollowThem)
{
    EXPECT_EQ(fList->GamesInListLabel->text(), "0");
    EXPECT_EQ(fList->StatisticsLabel->text(), "");
    fList->AddThisGame(0x100000001LL, 2, Header("Adams", "1-0"));
    const std::string bytes = ReadText(fList->WorkFileName());
    ASSERT_EQ(bytes.size(), kGameListRecordSize);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x02\0\0\0", 4));
    EXPECT_EQ(bytes.substr(8, 8), std::string("\x01\0\0\0\x01\0\0\0", 8));
    EXPECT_EQ(bytes.substr(47, 6), std::string("\x05" "Adams"));
    EXPECT_EQ(bytes.substr(109, 5), std::string("\x04" "1990"));
    EXPECT_EQ(bytes.substr(120, 4), std::string("\x03" "1-0"));

    fList->AddThisGame(10, 0, Header("b", "1/2-1/2", "????????"));
    fList->AddThisGame(20, 0, Header("c", "0-1"));
    EXPECT_EQ(fList->StatisticsLabel->text(), "1-1-1");
    fList->AddThisGame(30, 1, Header("d", "*"));
    EXPECT_EQ(fList->StatisticsLabel->text(), "1-1-1-1");
    EXPECT_EQ(fList->GameListGridGetValue(4, 0), "1990");
    EXPECT_EQ(fList->GameListGridGetValue(4, 1), "????");
    EXPECT_EQ(fList->GameListGridGetValue(1, 0), "Adams");
    EXPECT_EQ(fList->GameListGridGetValue(0, 0), "C20");
    EXPECT_EQ(fList->GameListGridGetValue(1, 9), "");

    // Removing game file 0 drops its games and moves file 2 to 1.
    fList->GameFileRemoved(0);
    EXPECT_EQ(fList->GetTotalGames(), 2);
    EXPECT_EQ(fList->StatisticsLabel->text(), "1-0-0-1");
    fList->GameListGrid->selectRow(0);
    EXPECT_EQ(fList->GetSelectedFileNumber(), 1);
    EXPECT_EQ(fList->GetSelectedGameRef(), 0x100000001LL);
    fList->ScrollDownOneGame();
    fList->ScrollDownOneGame();   // not past the last row
    EXPECT_EQ(fList->GetSelectedGameRef(), 30);
    EXPECT_EQ(fList->GetSelectedFileNumber(), 0);

    fList->ClearTheGrid();
    EXPECT_EQ(fList->GamesInListLabel->text(), "0");
    EXPECT_EQ(fList->StatisticsLabel->text(), "0-0-0");
    EXPECT_EQ(fList->GetSelectedFileNumber(), -1);
    EXPECT_EQ(fDialogs->TakeShown().at(0).text, "No game is selected.");
    fList->ButtonLoadGameClick();
    EXPECT_EQ(fDialogs->TakeShown().at(0).text, "No game is highlighted.");
}

TEST_F(GameList, TakesFiveThousandGames)
{
    for (int i = 0; i < 4999; ++i)
        fList->AddThisGame(i, 0, Header("x", "1-0"));
    EXPECT_TRUE(fList->CanTakeMoreGames());
    fList->AddThisGame(4999, 0, Header("x", "1-0"));
    EXPECT_FALSE(fList->CanTakeMoreGames());
    EXPECT_EQ(fList->GamesInListLabel->text(), "5,000");
    EXPECT_EQ(fList->StatisticsLabel->text(), "5,000-0-0");
}

TEST_F(IndexTest, TheCriteriaAreCheckedBeforeTheDialogCloses)
{
    TSearchForGamesDialog dialog;
    dialog.fRunSaveDialog = [](const std::string&) { return std::string(); };
    const struct {
        const char* name;
        std::function<void(TSearchForGamesDialog&)> set;
        std::string message;
    } rows[] = {
        {"three-digit year", [](auto& d) { d.StartingDateEdit->setText("199"); }, "The starting year must be four digits."},
        {"letters in the year", [](auto& d) { d.StartingDateEdit->setText("19x5"); }, "The starting year must be four digits."},
        {"years reversed",
         [](auto& d) {
             d.StartingDateEdit->setText("1995");
             d.EndingDateEdit->setText("1990");
         },
         "The starting year is greater than the ending year."},
        {"white names reversed",
         [](auto& d) {
             d.StartingWhitePlayerEdit->setText("Smith");
             d.EndingWhitePlayerEdit->setText("Adams");
         },
         "The starting white player name is greater than the ending name."},
        {"black names reversed",
         [](auto& d) {
             d.StartingBlackPlayerEdit->setText("Smith");
             d.EndingBlackPlayerEdit->setText("Adams");
         },
         "The starting black player name is greater than the ending name."},
        {"no output file", [](auto& d) { d.PGNFileRadioButton->setChecked(true); }, "You must choose a name for the PGN file."},
    };
    for (const auto& row : rows) {
        dialog.ResetButtonClick();
        row.set(dialog);
        EXPECT_FALSE(dialog.OkButtonClick()) << row.name;
        const auto shown = fDialogs->TakeShown();
        ASSERT_EQ(shown.size(), 1u) << row.name;
        EXPECT_EQ(shown[0].text, row.message) << row.name;
    }

    dialog.ResetButtonClick();
    dialog.StartingWhitePlayerEdit->setText("o'kelly  ");
    dialog.StartingECOEdit->setText("B2");
    dialog.StartingDateEdit->setText("1990");
    dialog.EndingBlackPlayerEdit->setText("  ");
    ASSERT_TRUE(dialog.OkButtonClick());
    EXPECT_EQ(dialog.GetStartingWhitePlayerName(), "O'KELLY");
    EXPECT_EQ(dialog.GetEndingWhitePlayerName(), "O'KELLY" + std::string(23, 'Z'));
    EXPECT_EQ(dialog.GetEndingBlackPlayerName(), "");
    EXPECT_EQ(dialog.GetEndingECOCode(), "B2Z");
    EXPECT_EQ(dialog.GetStartingDate(), "19900101");
    EXPECT_EQ(dialog.GetEndingDate(), "1990????");
}

struct ExtractGame {
    std::string White, Black, Date, Result, ECO;
};

// The games of a file in file order with the tags the search compares, read by the test
// itself (tag lines of each game's header).
std::vector<ExtractGame> ExtractGames(const fs::path& pgn)
{
    std::vector<ExtractGame> games;
    std::istringstream in(ReadText(pgn));
    std::string line;
    bool inTags = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.starts_with("[")) {
            if (!inTags)
                games.push_back({"?", "?", "????.??.??", "*", ""});
            inTags = true;
            const std::string value = TagValue(line, 80);
            if (line.starts_with("[White "))
                games.back().White = value;
            else if (line.starts_with("[Black "))
                games.back().Black = value;
            else if (line.starts_with("[Date "))
                games.back().Date = value;
            else if (line.starts_with("[Result "))
                games.back().Result = value;
            else if (line.starts_with("[ECO "))
                games.back().ECO = value;
        } else {
            inTags = false;
        }
    }
    return games;
}

class SearchRealData : public IndexTest {
protected:
    void SetUp() override
    {
        IndexTest::SetUp();
        gPreferences.TemporaryFolder = fRoot.string() + "/";
        fPGN = fRoot / "medium.pgn";
        fs::copy_file(DataDir() / "pgn-medium" / "gnuchess-book-medium.pgn", fPGN);
        TPGNIndexMaker maker;
        ASSERT_TRUE(maker.Convert(fPGN.string()));
        const std::string text = ReadText(fPGN);
        bool previousWasTag = false;
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            const bool tag = text[at] == '[';
            if (tag && !previousWasTag)
                fOffsets.push_back(static_cast<std::int64_t>(at));
            previousWasTag = tag;
            at = end + 1;
        }
        fGames = ExtractGames(fPGN);
        ASSERT_EQ(fGames.size(), fOffsets.size());
        GameFilesWindow().ClearTheList();
        GameFilesWindow().AddFile(fPGN.string());
    }
    void TearDown() override
    {
        GameFilesWindow().ClearTheList();
        GameListWindow().ClearTheGrid();
        IndexTest::TearDown();
    }
    std::set<std::int64_t> Search(const std::function<void(TSearchForGamesDialog&)>& set)
    {
        TSearchForGamesDialog& dialog = SearchForGamesDialog();
        dialog.ResetButtonClick();
        set(dialog);
        EXPECT_TRUE(dialog.OkButtonClick());
        GameListWindow().ClearTheGrid();
        GameSearch().SearchForGames(false, false);
        std::set<std::int64_t> found;
        TGameListWindow& list = GameListWindow();
        for (int row = 0; row < list.GetTotalGames(); ++row) {
            list.GameListGrid->selectRow(row);
            found.insert(list.GetSelectedGameRef());
        }
        return found;
    }
    std::set<std::int64_t> Expected(const std::function<bool(const ExtractGame&)>& take)
    {
        std::set<std::int64_t> offsets;
        for (std::size_t i = 0; i < fGames.size(); ++i)
            if (take(fGames[i]))
                offsets.insert(fOffsets[i]);
        return offsets;
    }
    fs::path fPGN;
    std::vector<std::int64_t> fOffsets;
    std::vector<ExtractGame> fGames;
};

std::string Year(const ExtractGame& g) { return g.Date.substr(0, 4); }
std::string Dateless(const std::string& date)
{
    std::string d = date;
    d.erase(std::remove(d.begin(), d.end(), '.'), d.end());
    return d;
}

TEST_F(SearchRealData, CriteriaFindTheGamesAnIndependentReadingSelects)
{
    const struct {
        const char* name;
        std::function<void(TSearchForGamesDialog&)> set;
        std::function<bool(const ExtractGame&)> take;
    } rows[] = {
        {"White from", [](auto& d) { d.StartingWhitePlayerEdit->setText("Kasparov"); },
         [](const ExtractGame& g) { return IndexPlayerName(g.White).starts_with("KASPAROV"); }},
        {"Black range",
         [](auto& d) {
             d.StartingBlackPlayerEdit->setText("Ka");
             d.EndingBlackPlayerEdit->setText("Kb");
         },
         [](const ExtractGame& g) {
             const std::string b = IndexPlayerName(g.Black);
             return b >= "KA" && b <= "KB";
         }},
        {"ECO from", [](auto& d) { d.StartingECOEdit->setText("B2"); },
         [](const ExtractGame& g) { return g.ECO.substr(0, 3) >= "B2" && g.ECO.substr(0, 3) <= "B2Z"; }},
        {"years with a result",
         [](auto& d) {
             d.StartingDateEdit->setText("1990");
             d.EndingDateEdit->setText("1991");
             d.BlackWinsCheckBox->setChecked(false);
             d.DrawCheckBox->setChecked(false);
         },
         [](const ExtractGame& g) {
             const std::string date = Dateless(g.Date);
             const bool other = g.Result != "1-0" && g.Result != "0-1" && g.Result != "1/2-1/2";
             return date >= "19900101" && date <= "1991????" && (g.Result == "1-0" || other);
         }},
        {"White and ECO",
         [](auto& d) {
             d.StartingWhitePlayerEdit->setText("A");
             d.StartingECOEdit->setText("C60");
             d.EndingECOEdit->setText("C99");
         },
         [](const ExtractGame& g) {
             const std::string eco = g.ECO.substr(0, 3);
             return IndexPlayerName(g.White).starts_with("A") && eco >= "C60" && eco <= "C99";
         }},
    };
    for (const auto& row : rows) {
        const auto expected = Expected(row.take);
        ASSERT_LT(expected.size(), 5000u) << row.name;
        EXPECT_EQ(Search(row.set), expected) << row.name;
    }
}

} // namespace
