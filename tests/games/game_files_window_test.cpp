/*
 * Exercises the window that lists PGN files and the functions that make and check their indexes.
 * Each test gets a window of its own, built after the base fixture has prepared the application
 * and a scratch folder. Usable indexes are either filled row by row through TGameIndex01 or made
 * by MakePGNIndex, and the row texts and check results are compared with them. The file picker is
 * replaced by a lambda and message boxes are scripted, so buttons can be clicked without a user.
 */
#include <QListWidget>
#include <QPushButton>

#include "GameFilesForm.h"
#include "GameIndex01.h"
#include "GamesTestSupport.h"
#include "Globals.h"

using namespace gamestest;

namespace {

class GameFiles : public IndexTest {
protected:
    void SetUp() override
    {
        // The base goes first: it creates the application object, without which no widget can be
        // constructed.
        IndexTest::SetUp();
        fWindow = std::make_unique<TGameFilesWindow>();
    }
    void TearDown() override
    {
        // The window is destroyed while the scratch folder, the preferences and the scripted
        // dialogs are still in place.
        fWindow.reset();
        IndexTest::TearDown();
    }

    // An empty PGN file with an index of `games` rows beside it.
    fs::path IndexedFile(const std::string& name, int games)
    {
        const fs::path pgn = fRoot / name;
        // The PGN holds no games, so a count shown in the list can only come from the index.
        WriteText(pgn, "");
        const std::string index = IndexFileNameFor(pgn.string());
        TGameIndex01 store;
        store.CreateDatabase(index, 0);
        store.OpenDatabase(index, false, false);
        // One transaction spans all the inserts; with 12,345 rows, a separate SQLite commit for
        // each would be slow.
        TSqliteTransaction batch(store.Database());
        for (int i = 0; i < games; ++i)
            store.AddGame({i, std::string(30, '0'), "?", "?", "*", "???", "????????"});
        batch.Commit();
        return pgn;
    }

    std::vector<std::string> Shown()
    {
        std::vector<std::string> texts;
        for (int row = 0; row < fWindow->GameFilesListBox->count(); ++row)
            texts.push_back(fWindow->GameFilesListBox->item(row)->text().toStdString());
        return texts;
    }

    std::unique_ptr<TGameFilesWindow> fWindow;
};

TEST_F(GameFiles, RowsShowTheIndexCountAndGiveBackTheNameAdded)
{
    const fs::path big = IndexedFile("Games.pgn", 12345);
    const fs::path paren = IndexedFile("Club (2019).pgn", 3);
    const fs::path bare = fRoot / "none.pgn";
    WriteText(bare, "");
    const fs::path tkm = fRoot / "Coll.TKM";
    WriteText(tkm, "");
    // Coll.TKM gets a copy of the three-row index beside it, yet its row is expected to show no
    // count.
    fs::copy_file(IndexFileNameFor(paren.string()), IndexFileNameFor(tkm.string()));

    for (const fs::path& file : {big, paren, bare, tkm})
        EXPECT_TRUE(fWindow->AddFile(file.string()));
    // The count is grouped by thousands, so 12345 reads "(12,345)"; a file without an index shows
    // its bare path.
    EXPECT_EQ(Shown(), (std::vector<std::string>{big.string() + " (12,345)", paren.string() + " (3)", bare.string(),
                                                 tkm.string()}));
    EXPECT_EQ(fWindow->GetNumberOfFiles(), 4);
    // The row reads "Club (2019).pgn (3)": cutting the text at its first parenthesis would lose
    // part of the name.
    EXPECT_EQ(fWindow->GetGameFileNameFromItem(1), paren.string());
    for (int row = 0; row < 4; ++row)
        EXPECT_TRUE(fWindow->GetChecked(row));
    fWindow->SetChecked(2, false);
    EXPECT_FALSE(fWindow->GetChecked(2));
    // Four rows make 0 to 3 the valid range, so 4 and -1 are the nearest values outside it.
    EXPECT_THROW(fWindow->GetGameFileNameFromItem(4), EInternalCheck);
    EXPECT_THROW(fWindow->GetChecked(-1), EInternalCheck);
}

TEST_F(GameFiles, DuplicatesAreTheSameFileByItsExactPath)
{
    const std::string a = (fRoot / "a.pgn").string();
    EXPECT_TRUE(fWindow->AddFile(a));
    EXPECT_FALSE(fWindow->AddFile(a));
    // Paths are compared after "." and ".." are resolved. Neither "sub" nor a.pgn exists on disk,
    // so the comparison cannot depend on finding them there.
    EXPECT_FALSE(fWindow->AddFile((fRoot / "." / "a.pgn").string()));
    EXPECT_FALSE(fWindow->AddFile((fRoot / "sub" / ".." / "a.pgn").string()));
    // Case counts: A.PGN is a second file, which brings the total to two.
    EXPECT_TRUE(fWindow->AddFile((fRoot / "A.PGN").string()));
    EXPECT_EQ(fWindow->GetNumberOfFiles(), 2);
    fWindow->ClearTheList();
    EXPECT_EQ(fWindow->GetNumberOfFiles(), 0);
}

TEST_F(GameFiles, AddFileTakesThePickersChoiceAndRemembersItsFolder)
{
    std::string askedIn;
    gPreferences.PGNFolder = "/start/";
    const std::string chosen = (fRoot / "picked.pgn").string();
    fWindow->fRunFilePicker = [&](const std::string& folder) {
        askedIn = folder;
        return chosen;
    };
    fWindow->Button2->click();
    EXPECT_EQ(askedIn, "/start/");
    // The folder is kept with its trailing slash, the same form in which it was handed to the
    // picker.
    EXPECT_EQ(gPreferences.PGNFolder, fRoot.string() + "/");
    EXPECT_EQ(Shown(), std::vector<std::string>{chosen});

    fWindow->fRunFilePicker = [](const std::string&) { return std::string(); };   // Cancel
    fWindow->Button2->click();
    // An empty choice adds no row and leaves the remembered folder as the first choice set it.
    EXPECT_EQ(fWindow->GetNumberOfFiles(), 1);
    EXPECT_EQ(gPreferences.PGNFolder, fRoot.string() + "/");
}

// The game-file list and the preferences could not keep a name with a line break: refused
// when it is chosen.
TEST_F(GameFiles, AddFileRefusesANameWithALineBreak)
{
    gPreferences.PGNFolder = "/start/";
    for (const char* name : {"a\nb.pgn", "a\rb.pgn"}) {
        SCOPED_TRACE(name);
        const fs::path chosen = fRoot / name;
        // The file really exists, so its name is the only ground for the refusal.
        WriteText(chosen, "");
        fWindow->fRunFilePicker = [&](const std::string&) { return chosen.string(); };
        fWindow->Button2->click();
        const auto shown = fDialogs->TakeShown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, kLineBreakRefused);
        EXPECT_EQ(fWindow->GetNumberOfFiles(), 0);
        // A refused choice must not move the remembered folder either.
        EXPECT_EQ(gPreferences.PGNFolder, "/start/");
    }
}

TEST_F(GameFiles, RemoveFileNeedsAHighlightedRowAndReportsTheRowRemoved)
{
    std::vector<int> removed;
    fWindow->fGameFilesListChanged = [&](int row) { removed.push_back(row); };
    fWindow->RemoveFileButton->click();
    EXPECT_EQ(fDialogs->TakeShown().at(0).text, "No file is highlighted.");

    for (const char* name : {"a.pgn", "b.pgn", "c.pgn"})
        fWindow->AddFile((fRoot / name).string());
    // Adding rows highlights none of them, so the button still refuses with three files listed.
    fWindow->RemoveFileButton->click();
    EXPECT_EQ(fDialogs->TakeShown().at(0).text, "No file is highlighted.");
    fWindow->GameFilesListBox->setCurrentRow(1);
    fWindow->RemoveFileButton->click();
    // The callback receives the row number the file had before removal: b.pgn was row 1, and c.pgn
    // then moves up from 2 to 1.
    EXPECT_EQ(removed, std::vector<int>{1});
    EXPECT_EQ(fWindow->GetGameFileNameFromItem(1), (fRoot / "c.pgn").string());
    EXPECT_EQ(fDialogs->Count(), 0u);
}

TEST_F(GameFiles, SearchButtonWorksOnlyWithASearch)
{
    // The button stays disabled until a search handler is set.
    EXPECT_FALSE(fWindow->Button4->isEnabled());
    int asked = 0;
    fWindow->SetSearchHandler([&] { ++asked; });
    EXPECT_TRUE(fWindow->Button4->isEnabled());
    fWindow->Button4->click();
    EXPECT_EQ(asked, 1);
}

TEST_F(GameFiles, IndexCheckAnswersByWhatLiesBesideTheFile)
{
    const fs::path good = IndexedFile("good.pgn", 2);
    const fs::path none = fRoot / "none.pgn";
    WriteText(none, "");
    const fs::path garbage = fRoot / "garbage.pgn";
    WriteText(garbage, "");
    WriteText(fRoot / "garbage.TK4", "this is no database, just text that is long enough to fill a header");
    const fs::path text = fRoot / "notes.txt";
    WriteText(text, "");
    // The message is the last one shown for the file; an empty string means that no box appeared.
    // A file with no index at all thus fails silently, while an unreadable index is reported.
    const struct {
        fs::path file;
        bool okay;
        std::string message;
    } rows[] = {
        {good, true, ""},
        {none, false, ""},
        {garbage, false, "There was a problem with the PGN index file.\r" + (fRoot / "garbage.TK4").string()},
        {text, false, "The PGN file does not have a .PGN extension." + text.string()},
        {fRoot / "missing.pgn", false,
         "The PGN file does not exist in PGNIndexFileIsOkay()" + (fRoot / "missing.pgn").string()},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(PGNIndexFileIsOkay(row.file.string()), row.okay) << row.file;
        const auto shown = fDialogs->TakeShown();
        // The store may report its own failure first.
        EXPECT_EQ(shown.empty() ? std::string() : shown.back().text, row.message) << row.file;
    }
}

TEST_F(GameFiles, MakePGNIndexIndexesTheFile)
{
    const fs::path pgn = CopyFixture("basic.pgn");
    MakePGNIndex(pgn.string());
    EXPECT_TRUE(PGNIndexFileIsOkay(pgn.string()));
    // The rows are read with plain SQL instead of through the window, which checks what was
    // actually stored.
    EXPECT_EQ(ReadIndexRows(fs::path(pgn).replace_extension(".TK4")).size(), 2u);
    // A missing file throws here, whereas PGNIndexFileIsOkay answers false with a message.
    EXPECT_THROW(MakePGNIndex((fRoot / "missing.pgn").string()), EInternalCheck);
}

} // namespace
