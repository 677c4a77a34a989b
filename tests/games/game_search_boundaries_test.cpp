// The game search reads each game where the index maker found it: a header ends at its
// empty line, a copied game ends where the index's next game begins, a name decodes as the
// index decoded it, and an index is used only for the file it was made for.

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include "GameFilesForm.h"
#include "GameIndex01.h"
#include "GameListForm.h"
#include "GameSearch.h"
#include "GamesTestSupport.h"
#include "Globals.h"
#include "SearchForGamesDlg.h"

using namespace gamestest;

namespace {

class SearchBoundaries : public IndexTest {
protected:
    void SetUp() override
    {
        IndexTest::SetUp();
        fKeptTemporaryFolder = gPreferences.TemporaryFolder;
        fKeptExportFileName = gPreferences.PGNExportFileName;
        gPreferences.TemporaryFolder = fRoot.string() + "/";
        GameFilesWindow().ClearTheList();
        GameListWindow().ClearTheGrid();
        GameListWindow().hide();
        fOutput = fRoot / "found.pgn";
        SearchForGamesDialog().fRunSaveDialog = [this](const std::string&) { return fOutput.string(); };
    }
    void TearDown() override
    {
        TSearchForGamesDialog& dialog = SearchForGamesDialog();
        dialog.fRunSaveDialog = RunQtSearchSaveDialog;
        dialog.ResetButtonClick();
        GameFilesWindow().ClearTheList();
        GameListWindow().ClearTheGrid();
        GameListWindow().hide();
        gPreferences.TemporaryFolder = fKeptTemporaryFolder;
        gPreferences.PGNExportFileName = fKeptExportFileName;
        IndexTest::TearDown();
    }

    // A fixture copied into the scratch folder, indexed and listed.
    fs::path ListedFile(const std::string& fixture, const std::string& as = {})
    {
        const fs::path pgn = CopyFixture(fixture, as);
        TPGNIndexMaker maker;
        EXPECT_TRUE(maker.Convert(pgn.string()));
        GameFilesWindow().AddFile(pgn.string());
        return pgn;
    }

    // Runs the search for a White name range to the given output; the listed White names.
    std::vector<std::string> SearchWhite(const QString& from, QRadioButton* TSearchForGamesDialog::*output)
    {
        TSearchForGamesDialog& dialog = SearchForGamesDialog();
        dialog.ResetButtonClick();
        dialog.StartingWhitePlayerEdit->setText(from);
        (dialog.*output)->setChecked(true);
        EXPECT_TRUE(dialog.OkButtonClick());
        GameListWindow().ClearTheGrid();
        GameSearch().SearchForGames(false, true);
        std::vector<std::string> names;
        for (int row = 0; row < GameListWindow().GetTotalGames(); ++row)
            names.push_back(GameListWindow().GameListGridGetValue(1, row).toStdString());
        return names;
    }

    static std::string GamesAdded() { return SearchForGamesResultsDialog().GamesAddedLabel->text().toStdString(); }

    fs::path fOutput;

private:
    std::string fKeptTemporaryFolder, fKeptExportFileName;
};

// The text of a file from the line that begins with `from` up to the one that begins with
// `to` (to the end when `to` is empty).
std::string Between(const std::string& text, const std::string& from, const std::string& to)
{
    const std::size_t a = text.find(from);
    const std::size_t b = to.empty() ? text.size() : text.find(to);
    EXPECT_NE(a, std::string::npos) << from;
    EXPECT_NE(b, std::string::npos) << to;
    return text.substr(a, b - a);
}

TEST_F(SearchBoundaries, TheOutputHoldsOnlyTheGamesFound)
{
    // Game 1 has no Event tag, game 2 begins with another tag, game 4 ends the file.
    const fs::path pgn = ListedFile("no-event-first.pgn");
    const std::string text = ReadText(pgn);
    EXPECT_EQ(SearchWhite("alpha", &TSearchForGamesDialog::BothRadioButton),
              (std::vector<std::string>{"Alpha", "Alpha"}));
    EXPECT_EQ(GamesAdded(), "2");
    EXPECT_EQ(ReadText(fOutput), Between(text, "[White \"Alpha\"]", "[Site \"Elsewhere\"]") +
                                     Between(text, "[Event \"Third\"]", "[White \"Zeta\"]"));
    EXPECT_EQ(PgnExtractGameCount(fOutput), 2);

    // The last game of a file without a final line end, written twice: the second copy
    // begins on a line of its own.
    fs::remove(fOutput);
    std::string cut = text;
    cut.pop_back();
    WriteText(fRoot / "cut.pgn", cut);
    GameFilesWindow().ClearTheList();
    TPGNIndexMaker maker;
    ASSERT_TRUE(maker.Convert((fRoot / "cut.pgn").string()));
    GameFilesWindow().AddFile((fRoot / "cut.pgn").string());
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(SearchWhite("zeta", &TSearchForGamesDialog::PGNFileRadioButton), std::vector<std::string>{});
        EXPECT_EQ(GamesAdded(), "1");
    }
    const std::string zeta = Between(cut, "[White \"Zeta\"]", "");
    EXPECT_EQ(ReadText(fOutput), zeta + "\n" + zeta + "\n");
    EXPECT_EQ(PgnExtractGameCount(fOutput), 2);
}

TEST_F(SearchBoundaries, AGameOfTagsOnlyKeepsItsOwnHeader)
{
    ListedFile("tags-only.pgn");
    EXPECT_EQ(SearchWhite("lonely", &TSearchForGamesDialog::ListRadioButton), std::vector<std::string>{"Lonely"});
    EXPECT_EQ(GameListWindow().GameListGridGetValue(2, 0), "");
    EXPECT_EQ(SearchWhite("other", &TSearchForGamesDialog::ListRadioButton), std::vector<std::string>{"Other"});
    EXPECT_EQ(GameListWindow().GameListGridGetValue(2, 0), "Someone");
}

TEST_F(SearchBoundaries, AMixedEncodingNameIsFoundByTheNameTheListShows)
{
    // White: UTF-8 "Özil Abc...z" and, beyond its first 30 bytes, one Windows-1252 "Ö".
    const fs::path pgn = ListedFile("mixed-encoding.pgn");
    const std::string shown = "\xC3\x96zil Abcdefghijklmnopqrstuvwx";   // its first 30 bytes
    const std::vector<IndexRow> rows = ReadIndexRows(fs::path(pgn).replace_extension(".TK4"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].WhitePlayerName, "\xC3\x96ZIL ABCDEFGHIJKLMNOPQRSTUVWX");

    EXPECT_EQ(SearchWhite("\xC3\xB6zil", &TSearchForGamesDialog::ListRadioButton),
              (std::vector<std::string>{shown, "\xC3\x96zil Other"}));
    EXPECT_EQ(SearchWhite(QString::fromStdString(shown), &TSearchForGamesDialog::ListRadioButton),
              std::vector<std::string>{shown});
}

TEST_F(SearchBoundaries, EachOfTwoFilesThatShareAnIndexNameIsSearchedThroughItsOwnIndex)
{
    // "x.pgn" (2 games) is indexed; "x.PGN" (3 games) finds that index under its name.
    const fs::path lower = ListedFile("same-name/x.pgn", "x.pgn");
    const fs::path upper = CopyFixture("same-name/x.PGN", "x.PGN");
    GameFilesWindow().AddFile(upper.string());
    EXPECT_EQ(GameFilesWindow().GameFilesListBox->item(0)->text().toStdString(), lower.string() + " (2)");
    EXPECT_EQ(GameFilesWindow().GameFilesListBox->item(1)->text().toStdString(), upper.string());
    EXPECT_TRUE(PGNIndexFileIsOkay(lower.string()));
    EXPECT_FALSE(PGNIndexFileIsOkay(upper.string()));
    EXPECT_TRUE(fDialogs->TakeShown().empty()) << "another file's index counts as none, silently";

    fDialogs->QueueAnswer(TYesNoResult::kYes);
    const std::vector<std::string> names = SearchWhite("", &TSearchForGamesDialog::BothRadioButton);
    const auto shown = fDialogs->TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, upper.string() + " is not indexed. Create indexes now?");
    EXPECT_EQ(names, (std::vector<std::string>{"Lower One", "Lower Two", "Upper One", "Upper Three", "Upper Two"}));
    EXPECT_EQ(GamesAdded(), "5");
    EXPECT_EQ(PgnExtractGameCount(fOutput), 5);
    // Every listed game is the game of its own file at its offset.
    for (int row = 0; row < GameListWindow().GetTotalGames(); ++row) {
        GameListWindow().GameListGrid->selectRow(row);
        const std::string text = ReadText(GameListWindow().GetSelectedFileNumber() == 0 ? lower : upper);
        const auto at = static_cast<std::size_t>(GameListWindow().GetSelectedGameRef());
        ASSERT_LT(at, text.size());
        const std::string game = text.substr(at, text.find("\n\n[", at) - at);
        EXPECT_TRUE(game.starts_with("[")) << game;
        EXPECT_NE(game.find("[White \"" + names[static_cast<std::size_t>(row)] + "\"]"), std::string::npos) << game;
    }
    // The index beside them is now that of "x.PGN": "x.pgn" would be indexed again.
    EXPECT_FALSE(PGNIndexFileIsOkay(lower.string()));
    EXPECT_TRUE(PGNIndexFileIsOkay(upper.string()));
}

} // namespace
