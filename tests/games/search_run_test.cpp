// One game search at a time: every way into the search, and every change of the game files
// list, is refused while a run is active; the run's output then holds exactly the games it
// counted, and every listed game loads from its own file.

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>

#include <regex>
#include <set>

#include "GameSearch.h"
#include "GameWindowTestSupport.h"
#include "RunProgram.h"
#include "SearchForGamesDlg.h"

using namespace gamewindowtest;

namespace {

// Games whose White names begin with the prefix, so a listed game tells its file.
std::string GamesOf(const std::string& prefix, int count)
{
    std::string pgn;
    for (int i = 1; i <= count; ++i)
        pgn += "[Event \"E\"]\n[White \"" + prefix + std::to_string(i) + "\"]\n[Black \"B\"]\n[Result \"1-0\"]\n\n1.e4 e5 " +
               (i % 2 ? "2.Nf3 " : "2.d4 ") + "1-0\n\n";
    return pgn;
}

// The number of games pgn-extract reads in the file.
int PgnExtractGameCount(const fs::path& file)
{
    const std::string program = FindProgram({"/usr/games/pgn-extract", "pgn-extract"});
    EXPECT_FALSE(program.empty()) << "install the Debian package pgn-extract";
    const std::string report = RunProgram(program, {"-o", "/dev/null", file.string()}, "", true);
    std::smatch m;
    if (!std::regex_search(report, m, std::regex("games matched out of ([0-9]+)")))
        return -1;
    return std::stoi(m[1]);
}

class SearchRun : public GameWindowTest {
protected:
    void SetUp() override
    {
        GameWindowTest::SetUp();
        previousPause = TPGNIndexMaker::ClosingPauseMilliseconds();
        TPGNIndexMaker::ClosingPauseMilliseconds() = 0;
        answerModal = [](QDialog&) { return int(QDialog::Accepted); };
    }
    void TearDown() override
    {
        SearchForGamesDialog().ResetButtonClick();
        SearchForGamesDialog().fRunSaveDialog = RunQtSearchSaveDialog;
        TPGNIndexMaker::ClosingPauseMilliseconds() = previousPause;
        GameWindowTest::TearDown();
    }
    void IndexedGameFile(const std::string& name, const std::string& pgn)
    {
        const fs::path file = folder / name;
        WriteFile(file, pgn);
        TPGNIndexMaker maker;
        ASSERT_TRUE(maker.Convert(file.string()));
        GameFilesWindow().AddFile(file.string());
    }
    int previousPause = 0;
};

TEST_F(SearchRun, ASecondStartDuringARunIsRefusedAndTheOutputHoldsTheGamesCounted)
{
    IndexedGameFile("x.pgn", GamesOf("X", 30));
    IndexedGameFile("y.pgn", GamesOf("Y", 25));
    const fs::path output = folder / "found.pgn";
    TSearchForGamesDialog& dialog = SearchForGamesDialog();
    dialog.ResetButtonClick();
    dialog.BothRadioButton->setChecked(true);
    dialog.fRunSaveDialog = [&](const std::string&) { return output.string(); };
    ASSERT_TRUE(dialog.OkButtonClick());
    modalShown.clear();

    // While the run processes events, a timer tries every way in: the three entries of the
    // search and the game files window's buttons, the first row highlighted.
    int attempts = 0;
    bool filesWindowHeld = true;
    QTimer intruder;
    intruder.setInterval(0);
    QObject::connect(&intruder, &QTimer::timeout, [&] {
        if (!GameSearch().Running() || attempts == 5)
            return;
        ++attempts;
        TGameFilesWindow& files = GameFilesWindow();
        filesWindowHeld = filesWindowHeld && !files.RemoveFileButton->isEnabled() && !files.Button2->isEnabled() &&
                          !files.Button4->isEnabled() && !files.GameFilesListBox->isEnabled();
        files.GameFilesListBox->setCurrentRow(0);
        files.RemoveFileButton->click();
        files.Button4->click();
        GameSearch().AskToSearchForGames();
        GameSearch().AskToSearchForGamesWithMoveOrder(nullptr);
        GameSearch().SearchForGames(false, true);
    });
    intruder.start();
    GameSearch().SearchForGames(false, true);
    intruder.stop();

    EXPECT_EQ(attempts, 5) << "the timer ran during the search";
    EXPECT_TRUE(filesWindowHeld);
    EXPECT_FALSE(GameSearch().Running());
    EXPECT_TRUE(GameFilesWindow().RemoveFileButton->isEnabled()) << "the buttons come back after the run";
    EXPECT_EQ(GameFilesWindow().GetNumberOfFiles(), 2);
    EXPECT_EQ(modalShown, std::vector<std::string>{"SearchForGamesResultsDialog"}) << "one run, one result";
    EXPECT_TRUE(Shown().empty());

    const int added = SearchForGamesResultsDialog().GamesAddedLabel->text().toInt();
    EXPECT_EQ(added, 55);
    EXPECT_EQ(PgnExtractGameCount(output), added);
    EXPECT_EQ(SearchForGamesResultsDialog().TotalGamesInListLabel->text().toInt(), 55);

    TGameListWindow& list = GameListWindow();
    ASSERT_EQ(list.GetTotalGames(), 55);
    std::set<std::pair<int, std::int64_t>> listed;
    for (int row = 0; row < list.GetTotalGames(); ++row) {
        const std::string white = list.GameListGridGetValue(1, row).toStdString();
        LoadRow(row);
        EXPECT_TRUE(listed.insert({list.GetSelectedFileNumber(), list.GetSelectedGameRef()}).second) << "listed twice: " << white;
        EXPECT_EQ(window->fPGNHeader.WhitePlayerName, white) << "row " << row;
        const std::string file = GameFilesWindow().GetGameFileNameFromItem(list.GetSelectedFileNumber());
        EXPECT_EQ(fs::path(file).filename().string(), white[0] == 'X' ? "x.pgn" : "y.pgn") << white;
    }
    EXPECT_TRUE(Shown().empty());
}

} // namespace
