/*
 * Tests the game list, the criteria dialog and whole search runs on small PGN texts built here,
 * with questions and messages answered by a script. A flow test writes and indexes its files,
 * fills in the dialog, clicks OK, runs SearchForGames and then reads the list, the results labels
 * and the messages shown. The list window, the dialogs and the search object used by those tests
 * are shared by the process, so a test has to clear or restore what it changes. TakeShown empties
 * the script's record, and a call before a run drops the messages of the preparation.
 */
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QThread>
#include <QTimer>

#include <set>

#include "GameFilesForm.h"
#include "GameIndexValues.h"
#include "GameListForm.h"
#include "GameSearch.h"
#include "ModalRunner.h"
#include "MoveOrderDlg.h"
#include "GamesTestSupport.h"
#include "Globals.h"
#include "PGNReader.h"
#include "SearchForGamesDlg.h"
#include "Utils.h"

using namespace gamestest;

namespace {

// Fills in a whole header, so that a test names just the player, result and date it checks; the
// ECO code "C20" is read back from the grid.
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

// Gives a test a game list of its own, separate from the shared window that the searches fill.
class GameList : public IndexTest {
protected:
    void SetUp() override
    {
        IndexTest::SetUp();
        gPreferences.TemporaryFolder = fRoot.string() + "/";
        // The list keeps its work file in the temporary folder, so the preference has to be set
        // before the list is made.
        fList = std::make_unique<TGameListWindow>();
    }
    void TearDown() override
    {
        // The list goes first, while what the base fixture set up is still there.
        fList.reset();
        IndexTest::TearDown();
    }
    std::unique_ptr<TGameListWindow> fList;
};

TEST_F(GameList, RecordsHoldTheGamesAndTheCountsFollowThem)
{
    EXPECT_EQ(fList->GamesInListLabel->text(), "0");
    EXPECT_EQ(fList->StatisticsLabel->text(), "");
    // The offset needs more than 32 bits, so a record that kept only the lower half would fail the
    // check of bytes 8 to 15.
    fList->AddThisGame(0x100000001LL, 2, Header("Adams", "1-0"));
    const std::string bytes = ReadText(fList->WorkFileName());
    ASSERT_EQ(bytes.size(), kGameListRecordSize);
    // Numbers are stored with the low byte first: file number 2 is 02 00 00 00. The length is
    // passed to std::string because the literal contains zero bytes, where it would otherwise end.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x02\0\0\0", 4));
    EXPECT_EQ(bytes.substr(8, 8), std::string("\x01\0\0\0\x01\0\0\0", 8));
    // Text is stored as a length byte followed by the characters. The literal is in two parts
    // because "\x05Adams" would read the A, d and a as more hex digits.
    EXPECT_EQ(bytes.substr(47, 6), std::string("\x05" "Adams"));
    // Of the date 19900115 the record keeps the year alone, hence a length of 4.
    EXPECT_EQ(bytes.substr(109, 5), std::string("\x04" "1990"));
    EXPECT_EQ(bytes.substr(120, 4), std::string("\x03" "1-0"));

    fList->AddThisGame(10, 0, Header("b", "1/2-1/2", "????????"));
    fList->AddThisGame(20, 0, Header("c", "0-1"));
    EXPECT_EQ(fList->StatisticsLabel->text(), "1-1-1");
    fList->AddThisGame(30, 1, Header("d", "*"));
    // The first number counts White's wins. A fourth number, for games with "*", appears once
    // there is such a game; the line above still has three.
    EXPECT_EQ(fList->StatisticsLabel->text(), "1-1-1-1");
    EXPECT_EQ(fList->GameListGridGetValue(4, 0), "1990");
    EXPECT_EQ(fList->GameListGridGetValue(4, 1), "????");
    EXPECT_EQ(fList->GameListGridGetValue(1, 0), "Adams");
    EXPECT_EQ(fList->GameListGridGetValue(0, 0), "C20");
    // A row past the end gives an empty text.
    EXPECT_EQ(fList->GameListGridGetValue(1, 9), "");

    // Removing game file 0 drops its games and moves file 2 to 1.
    fList->GameFileRemoved(0);
    EXPECT_EQ(fList->GetTotalGames(), 2);
    EXPECT_EQ(fList->StatisticsLabel->text(), "1-0-0-1");
    fList->GameListGrid->selectRow(0);
    EXPECT_EQ(fList->GetSelectedFileNumber(), 1);
    EXPECT_EQ(fList->GetSelectedGameRef(), 0x100000001LL);
    // Two rows are left and the first is selected, so the first step reaches the last row and the
    // second must stay there.
    fList->ScrollDownOneGame();
    fList->ScrollDownOneGame();   // not past the last row
    EXPECT_EQ(fList->GetSelectedGameRef(), 30);
    EXPECT_EQ(fList->GetSelectedFileNumber(), 0);

    fList->ClearTheGrid();
    EXPECT_EQ(fList->GamesInListLabel->text(), "0");
    // A cleared list shows zeros, unlike a new one, whose label is empty until the first game
    // arrives.
    EXPECT_EQ(fList->StatisticsLabel->text(), "0-0-0");
    // With no row selected the call returns -1 and also shows a message, which the next line takes
    // away before the button shows its own.
    EXPECT_EQ(fList->GetSelectedFileNumber(), -1);
    EXPECT_EQ(fDialogs->TakeShown().at(0).text, "No game is selected.");
    fList->ButtonLoadGameClick();
    EXPECT_EQ(fDialogs->TakeShown().at(0).text, "No game is highlighted.");
}

TEST_F(GameList, TakesFiveThousandGames)
{
    // 4,999 games leave room for exactly one more, so the answer is checked on both sides of the
    // limit.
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
    // An empty name is what a cancelled save dialog gives; the last row depends on it.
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
    // The reset removes the wrong input of the row before, so that a row can produce one message
    // and no more.
    for (const auto& row : rows) {
        dialog.ResetButtonClick();
        row.set(dialog);
        EXPECT_FALSE(dialog.OkButtonClick()) << row.name;
        const auto shown = fDialogs->TakeShown();
        ASSERT_EQ(shown.size(), 1u) << row.name;
        EXPECT_EQ(shown[0].text, row.message) << row.name;
    }

    dialog.ResetButtonClick();
    // Trailing spaces are dropped and letters become capitals. With no ending name typed, the 7
    // characters of "O'KELLY" are filled up to 30 with Z, so the range takes in the names that
    // begin with it.
    dialog.StartingWhitePlayerEdit->setText("o'kelly  ");
    dialog.StartingECOEdit->setText("B2");
    dialog.StartingDateEdit->setText("1990");
    // An ending name of spaces counts as not given and sets no bound.
    dialog.EndingBlackPlayerEdit->setText("  ");
    ASSERT_TRUE(dialog.OkButtonClick());
    EXPECT_EQ(dialog.GetStartingWhitePlayerName(), "O'KELLY");
    EXPECT_EQ(dialog.GetEndingWhitePlayerName(), "O'KELLY" + std::string(23, 'Z'));
    EXPECT_EQ(dialog.GetEndingBlackPlayerName(), "");
    // The ending code is filled up to three characters in the same way: B20 to B29 lie between
    // "B2" and "B2Z", since digits sort before letters.
    EXPECT_EQ(dialog.GetEndingECOCode(), "B2Z");
    EXPECT_EQ(dialog.GetStartingDate(), "19900101");
    EXPECT_EQ(dialog.GetEndingDate(), "1990????");
}

// The preferences could not keep an output name with a line break: OK refuses it with that
// message alone and the dialog stays open.
TEST_F(IndexTest, AnOutputNameWithALineBreakIsRefusedAtOK)
{
    TSearchForGamesDialog dialog;
    // The value from before the click; a refused name must leave it as it was.
    const std::string kept = gPreferences.PGNExportFileName;
    dialog.fRunSaveDialog = [this](const std::string&) { return (fRoot / "found\n.pgn").string(); };
    dialog.PGNFileRadioButton->setChecked(true);
    dialog.OkBtn->click();
    const auto shown = fDialogs->TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, kLineBreakRefused);
    // A QDialog that has not been accepted reports Rejected, so this shows that the click did not
    // close it as a success.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(gPreferences.PGNExportFileName, kept);
}

// Games with the White names "Player01" ... and the given moves, one result each in turn.
std::string Games(int count, const std::string& moves = "1.e4 e5")
{
    static const char* results[] = {"1-0", "0-1", "1/2-1/2"};
    std::string pgn;
    for (int i = 1; i <= count; ++i) {
        // The leading zero makes the names sort in number order up to 99: "Player02" comes before
        // "Player10".
        const std::string white = std::string("Player") + (i < 10 ? "0" : "") + std::to_string(i);
        // Game 1 takes results[1], which is "0-1", game 2 the draw and game 3 "1-0", then the
        // cycle starts again.
        const char* result = results[i % 3];
        pgn += "[Event \"Test\"]\n[Site \"Here\"]\n[Date \"2001.02.03\"]\n[Round \"1\"]\n[White \"" + white +
               "\"]\n[Black \"Other\"]\n[Result \"" + result + "\"]\n[ECO \"C20\"]\n\n" + moves + " " + result + "\n\n";
    }
    return pgn;
}

// The run driven end to end: game files of the test, questions and messages scripted,
// the results dialog answered by the modal runner.
class SearchFlow : public IndexTest {
protected:
    void SetUp() override
    {
        IndexTest::SetUp();
        gPreferences.TemporaryFolder = fRoot.string() + "/";
        GameFilesWindow().ClearTheList();
        GameListWindow().ClearTheGrid();
        GameListWindow().hide();
        TSearchForGamesDialog& dialog = SearchForGamesDialog();
        dialog.ResetButtonClick();
        // OK on the empty dialog leaves a run without criteria, so a test that sets none finds the
        // games of its files whatever they are.
        ASSERT_TRUE(dialog.OkButtonClick());
    }
    void TearDown() override
    {
        GameFilesWindow().ClearTheList();
        GameListWindow().ClearTheGrid();
        IndexTest::TearDown();
    }
    // Writes a PGN file, indexes it if asked and puts it on the list of files to search. Without
    // the index the search has to ask whether to create one.
    fs::path GameFile(const std::string& name, const std::string& pgn, bool indexed)
    {
        const fs::path file = fRoot / name;
        WriteText(file, pgn);
        if (indexed) {
            TPGNIndexMaker maker;
            EXPECT_TRUE(maker.Convert(file.string()));
        }
        GameFilesWindow().AddFile(file.string());
        return file;
    }
    static std::string ResultsMessage() { return SearchForGamesResultsDialog().ResultsMessageLabel->text().toStdString(); }
};

TEST_F(SearchFlow, NoGameFilesOffersToSelectThem)
{
    int shown = 0;
    // The search object outlives the test, so its function is kept here and put back before the
    // final checks.
    const auto previous = GameSearch().fShowGameFilesWindow;
    GameSearch().fShowGameFilesWindow = [&] { ++shown; };
    for (const TYesNoResult answer : {TYesNoResult::kNo, TYesNoResult::kYes}) {
        fDialogs->QueueAnswer(answer);
        GameSearch().AskToSearchForGames();
        const auto asked = fDialogs->TakeShown();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].text, "No game files are selected.  Select them now?");
    }
    GameSearch().fShowGameFilesWindow = previous;
    // Both answers were given, but just the Yes may open the window.
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(fModalShown.empty());   // the criteria dialog did not open
}

TEST_F(SearchFlow, EachFileProblemSkipsTheFileOrEndsTheSearch)
{
    // The first file varies; the second (indexed, 3 games) shows whether the search went on.
    const struct {
        const char* name;
        bool exists, indexed;
        std::vector<TYesNoResult> answers;
        std::vector<std::string> shown;   // "%" stands for the first file's name
        // The files have 2 and 3 games: 5 means that both were searched, 3 that the first was
        // skipped, and 0 that the search ended before it reached the second.
        int listed;
        std::string results;
    } rows[] = {
        {"not indexed, Yes", true, false, {TYesNoResult::kYes}, {"% is not indexed. Create indexes now?"}, 5, ""},
        {"not indexed, No", true, false, {TYesNoResult::kNo},
         {"% is not indexed. Create indexes now?", "This file was skipped: \r%"}, 3, ""},
        {"not indexed, closed", true, false, {TYesNoResult::kCancel}, {"% is not indexed. Create indexes now?"}, 0,
         "The search was interrupted."},
        {"missing", false, false, {}, {"This PGN file does not exist.\r%"}, 3, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        GameFilesWindow().ClearTheList();
        GameListWindow().ClearTheGrid();
        GameListWindow().hide();
        // The row's position names a folder of its own, so an index made for one row cannot be
        // found by the next.
        const std::string folder = std::string("row") + std::to_string(&row - rows);
        const fs::path first = GameFile(folder + "/first.pgn", Games(2), row.indexed);
        GameFile(folder + "/second.pgn", Games(3), true);
        // The file is deleted after it was put on the list, as when a listed file disappears
        // before the search.
        if (!row.exists)
            fs::remove(first);
        fDialogs->TakeShown();
        for (const TYesNoResult a : row.answers)
            fDialogs->QueueAnswer(a);
        GameSearch().SearchForGames(false, true);
        std::vector<std::string> shown;
        for (const auto& s : fDialogs->TakeShown())
            shown.push_back(s.text);
        std::vector<std::string> expected;
        for (std::string text : row.shown) {
            // An expected text must contain "%": without it find returns npos and replace throws.
            text.replace(text.find('%'), 1, first.string());
            expected.push_back(text);
        }
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(GameListWindow().GetTotalGames(), row.listed);
        EXPECT_EQ(ResultsMessage(), row.results);
        EXPECT_TRUE(GameListWindow().isVisible()) << "a run that did not fail shows the list";
    }
}

TEST_F(SearchFlow, StopInterruptsTheSearch)
{
    GameFile("many.pgn", Games(20), true);
    // The timer cannot fire before events are handled, which first happens inside the search, so
    // the click reaches a run in progress.
    QTimer::singleShot(0, [] { SearchProgressDialog().ButtonStop->click(); });
    GameSearch().SearchForGames(false, true);
    EXPECT_EQ(ResultsMessage(), "The search was interrupted.");
    // How far the run gets before it sees the click is not fixed, so the check is only that it
    // fell short of the 20 games.
    EXPECT_LT(GameListWindow().GetTotalGames(), 20);
    EXPECT_TRUE(GameListWindow().isVisible());
    EXPECT_TRUE(GameListWindow().MoreGamesButton->isHidden());
    EXPECT_FALSE(SearchProgressDialog().isVisible());
}

TEST_F(SearchFlow, TheListClearsOnYesAndFillsUpOnNo)
{
    GameFile("twenty.pgn", Games(20), true);
    // These rows stand for an earlier search; the name "Kept" tells them from the games found now.
    for (int i = 0; i < 3; ++i)
        GameListWindow().AddThisGame(i, 7, Header("Kept", "1-0"));
    fDialogs->QueueAnswer(TYesNoResult::kYes);
    GameSearch().SearchForGames(false, true);
    EXPECT_EQ(fDialogs->TakeShown().at(0).text, "Clear the list first?");
    // The count is 20 and not 23, so the three old rows went before the search filled the list.
    EXPECT_EQ(GameListWindow().GetTotalGames(), 20);

    GameListWindow().ClearTheGrid();
    // 4,990 rows leave room for 10 of the 20 games, so the run has to stop in the middle of the
    // file.
    for (int i = 0; i < 4990; ++i)
        GameListWindow().AddThisGame(i, 7, Header("Kept", "1-0"));
    fDialogs->QueueAnswer(TYesNoResult::kNo);
    GameSearch().SearchForGames(false, true);
    EXPECT_EQ(GameListWindow().GetTotalGames(), 5000);
    // The label gives the 10 games this run put in, not the 5,000 rows the list now has.
    EXPECT_EQ(SearchForGamesResultsDialog().TotalGamesInListLabel->text(), "10");
    EXPECT_EQ(ResultsMessage(), "The List Is Full.");
    EXPECT_EQ(GameListWindow().GameListGridGetValue(1, 4989), "Kept");
    // Rows count from 0, so the kept ones end at 4989. Without criteria the run follows the White
    // names, and the ten that fit are Player01 to Player10.
    EXPECT_EQ(GameListWindow().GameListGridGetValue(1, 4990), "Player01");
    EXPECT_EQ(GameListWindow().GameListGridGetValue(1, 4999), "Player10");
}

TEST_F(SearchFlow, APromotionWithinFifteenPliesIsFoundByItsLine)
{
    const std::string start = "1.a4 b5 2.axb5 a6 3.bxa6 Bb7 4.axb7 Nc6 5.bxa8=";
    // One game promotes to a knight and two to a queen. If the search ignored the piece, both
    // lines would find three games.
    GameFile("promotions.pgn", Games(1, start + "N") + Games(2, start + "Q"), true);
    for (const char* piece : {"N", "Q"}) {
        TSearchForGamesDialog& dialog = SearchForGamesDialog();
        dialog.ResetButtonClick();
        // The promotion is ply 9 of the line, inside the 15 plies that a move order search
        // compares.
        ASSERT_TRUE(SetMoveOrder(dialog, {"a4", "b5", "axb5", "a6", "bxa6", "Bb7", "axb7", "Nc6", std::string("bxa8=") + piece}));
        ASSERT_TRUE(dialog.OkButtonClick());
        GameListWindow().ClearTheGrid();
        GameSearch().SearchForGames(false, false);
        EXPECT_EQ(GameListWindow().GetTotalGames(), piece[0] == 'N' ? 1 : 2) << piece;
    }
    SearchForGamesDialog().ResetButtonClick();
}

TEST_F(SearchFlow, TheDrivingKeyIsTheFirstCriterionGiven)
{
    // The rows show the order of preference: move order, White, Black, ECO code, date. A later
    // criterion does not take the lead from an earlier one, and with none given the White names
    // are used.
    const struct {
        const char* name;
        std::function<void(TSearchForGamesDialog&)> set;
        TGameSearcheKeyNumber key;
    } rows[] = {
        {"nothing", [](auto&) {}, kGameSearchByWhitePlayer},
        {"a year", [](auto& d) { d.StartingDateEdit->setText("1990"); }, kGameSearchByDate},
        {"an ECO upper bound and a year",
         [](auto& d) {
             // An upper bound alone is enough to make its field count as given.
             d.EndingECOEdit->setText("C99");
             d.StartingDateEdit->setText("1990");
         },
         kGameSearchByECOCode},
        {"a Black upper bound and an ECO",
         [](auto& d) {
             d.EndingBlackPlayerEdit->setText("Z");
             d.StartingECOEdit->setText("C");
         },
         kGameSearchByBlackPlayer},
        {"White and Black",
         [](auto& d) {
             d.StartingWhitePlayerEdit->setText("A");
             d.StartingBlackPlayerEdit->setText("B");
         },
         kGameSearchByWhitePlayer},
        {"White and a move order",
         [](auto& d) {
             d.StartingWhitePlayerEdit->setText("A");
             EXPECT_TRUE(SetMoveOrder(d, {"e4"}));
         },
         kGameSearchByMoveOrder},
        {"a move order unticked",
         [](auto& d) {
             EXPECT_TRUE(SetMoveOrder(d, {"e4"}));
             // The moves are still entered, but an unticked box takes them out of the search and
             // the year leads instead.
             d.MoveOrderCheckBox->setChecked(false);
             d.StartingDateEdit->setText("1990");
         },
         kGameSearchByDate},
        {"the empty move order",
         [](auto& d) {
             // A move order without moves does not count as a criterion either.
             EXPECT_TRUE(SetMoveOrder(d, {}));
             d.StartingDateEdit->setText("1990");
         },
         kGameSearchByDate},
    };
    for (const auto& row : rows) {
        TSearchForGamesDialog& dialog = SearchForGamesDialog();
        dialog.ResetButtonClick();
        row.set(dialog);
        ASSERT_TRUE(dialog.OkButtonClick()) << row.name;
        GameSearch().SearchForGames(false, false);
        // No game file is listed in this test; the key is settled by the criteria alone.
        EXPECT_EQ(GameSearch().fGameSearchControlKey, row.key) << row.name;
    }
    SearchForGamesDialog().ResetButtonClick();
}

TEST_F(SearchFlow, AQuoteInANameIsPartOfTheName)
{
    std::string pgn = Games(3);
    // Both O'Kelly names lie between "O'KELLY" and its Z-filled end. "OKELLY" does not: its K
    // sorts after the quote mark, which puts it above the whole range.
    pgn += "[White \"O'Kelly, Alberic\"]\n[Black \"X\"]\n[Result \"1-0\"]\n\n1.e4 e5 1-0\n\n";
    pgn += "[White \"O'Kelly de Galway\"]\n[Black \"Y\"]\n[Result \"0-1\"]\n\n1.d4 d5 0-1\n\n";
    pgn += "[White \"Okelly\"]\n[Black \"Z\"]\n[Result \"*\"]\n\n1.c4 *\n\n";
    GameFile("quotes.pgn", pgn, true);
    TSearchForGamesDialog& dialog = SearchForGamesDialog();
    dialog.ResetButtonClick();
    dialog.StartingWhitePlayerEdit->setText("o'kelly");
    ASSERT_TRUE(dialog.OkButtonClick());
    fDialogs->TakeShown();
    GameSearch().SearchForGames(false, true);
    EXPECT_TRUE(fDialogs->TakeShown().empty());
    ASSERT_EQ(GameListWindow().GetTotalGames(), 2);
    // Collected in a set because the order of the two rows is not what is tested.
    const std::set<QString> names = {GameListWindow().GameListGridGetValue(1, 0), GameListWindow().GameListGridGetValue(1, 1)};
    EXPECT_EQ(names, (std::set<QString>{"O'Kelly, Alberic", "O'Kelly de Galway"}));
    dialog.ResetButtonClick();
}

// Files of this process open on the path (its descriptors in /proc/self/fd).
int OpenDescriptorsOn(const fs::path& file)
{
    int count = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec))
        if (fs::read_symlink(entry.path(), ec) == file)
            ++count;
    return count;
}

TEST_F(SearchFlow, AFailedStepClosesTheGameFileAndTheIndexAndShowsNoList)
{
    const fs::path pgn = GameFile("games.pgn", Games(5), true);
    // A game list whose work file could not be made: listing the first game found fails.
    delete ExistingGameListWindow();
    gPreferences.TemporaryFolder = (fRoot / "missing").string() + "/";
    GameListWindow().hide();
    fDialogs->TakeShown();
    GameSearch().SearchForGames(false, true);
    EXPECT_EQ(fDialogs->TakeShown().at(0).text, "There was a problem creating the $SEARCH$.$$$ temporary file.");
    EXPECT_FALSE(GameListWindow().isVisible());
    // The failure comes while a game is being listed, when both files are in use, so these checks
    // show that the way out closes them.
    EXPECT_EQ(OpenDescriptorsOn(pgn), 0);
    EXPECT_EQ(OpenDescriptorsOn(fs::path(pgn).replace_extension(".TK4")), 0);

    // The next run, with a list that works, reads the file again.
    delete ExistingGameListWindow();
    gPreferences.TemporaryFolder = fRoot.string() + "/";
    GameListWindow().hide();
    GameSearch().SearchForGames(false, true);
    EXPECT_TRUE(fDialogs->TakeShown().empty());
    EXPECT_EQ(GameListWindow().GetTotalGames(), 5);
}

TEST_F(SearchFlow, APGNFileOnlyRunShowsTheListAndItsSaveDialogAsksNothingOfAFileThatExists)
{
    GameFile("games.pgn", Games(4), true);
    const fs::path output = fRoot / "found.pgn";
    TSearchForGamesDialog& dialog = SearchForGamesDialog();
    dialog.PGNFileRadioButton->setChecked(true);
    const auto previous = dialog.fRunSaveDialog;
    dialog.fRunSaveDialog = [&](const std::string&) { return output.string(); };
    ASSERT_TRUE(dialog.OkButtonClick());
    // The name was already taken during OK, so the shared dialog can have its own function back
    // before the run.
    dialog.fRunSaveDialog = previous;
    GameSearch().SearchForGames(false, true);
    EXPECT_EQ(SearchForGamesResultsDialog().GamesAddedLabel->text(), "4");
    // The games went to the file, yet the list window is shown as after other runs that succeed.
    EXPECT_TRUE(GameListWindow().isVisible());
    dialog.ResetButtonClick();

    // The save dialog is built but not run, so its settings can be read without a user.
    const std::unique_ptr<QFileDialog> save = NewSearchSaveDialog(fRoot.string());
    EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_TRUE(save->testOption(QFileDialog::DontConfirmOverwrite)) << "the search appends to the file";
}

// Answers each question after a pause, as a user reading it would.
class SlowToAnswer : public ScriptedDialogs {
public:
    TYesNoResult AskYesNoResult(const std::string& text) override
    {
        // The pause is longer than a second, so if it were counted the time shown could not be "0
        // seconds".
        QThread::msleep(1200);
        return ScriptedDialogs::AskYesNoResult(text);
    }
};

TEST_F(SearchFlow, TheTimeIsInSecondsAndLeavesOutTheQuestionsAndTheIndexResults)
{
    // The file has no index, so the run includes both waits: the question first, then the results
    // of the index maker.
    GameFile("unindexed.pgn", Games(3), false);
    SlowToAnswer slow;
    slow.QueueAnswer(TYesNoResult::kYes);
    UserDialogs* const previous = SetUserDialogs(&slow);
    // Accepts every modal dialog at once, except that the index maker's results wait 1.2 seconds
    // first.
    const TModalRunner previousRunner = SetModalRunner([](QDialog& dialog) {
        if (dialog.objectName() == "PGNIndexMakerResultsDialog")
            QThread::msleep(1200);
        return int(QDialog::Accepted);
    });
    GameSearch().SearchForGames(false, true);
    // Both are put back before the checks, because a failed ASSERT leaves the test at once and the
    // program would keep a pointer to the local object slow.
    SetModalRunner(previousRunner);
    SetUserDialogs(previous);
    ASSERT_EQ(slow.TakeShown().size(), 1u);
    EXPECT_EQ(GameListWindow().GetTotalGames(), 3);
    EXPECT_EQ(SearchForGamesResultsDialog().SearchTimeLabel->text().toStdString(), "0 seconds");
}

} // namespace
