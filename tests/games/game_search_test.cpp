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

} // namespace
