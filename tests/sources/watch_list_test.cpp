// The list of watched files in "ORVwatchpgn.INI" and its window and row editor.

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "IniFile.h"
#include "SourcesTestSupport.h"
#include "WatchPGNFileEditFileDialog.h"
#include "WatchPGNList.h"

namespace sourcestest {
namespace {

using WatchList = SourcesTest;

// Worked out at each call, so it follows the current value of gProgramSettingsFolder.
fs::path ListFile() { return fs::path(gProgramSettingsFolder) / kWatchPGNListFileName; }

TEST_F(WatchList, ReadingStopsAtTheFirstGapAndEveryChangeIsWrittenAtOnce)
{
    // The list is read when a form starts, so the old form goes before the file is written and a
    // new one is built afterwards. Until sources is assigned again it belongs to the destroyed
    // form and must not be used.
    form.reset();
    // There is no SourceFile2, so reading ends after row 1 and three.pgn is not loaded, although
    // its key is in the file.
    WriteText(ListFile(), "[WatchedPGNFiles]\nSourceFile1=/games/one.pgn\nBookFile1=/books/w.4MD\nGamesToImport1=1\n"
                          "PlayerName1=Someone\nSourceFile3=/games/three.pgn\n");
    form = std::make_unique<TORVMainForm>();
    sources = OutsideGameSourcesOf(*form);
    // Reading the messages also empties the collection; otherwise they would turn up in the exact
    // comparison near the end of this test.
    Texts();   // the start's messages about the reference files
    TWatchPGNFilesWindow& window = *sources->WatchPGNFilesWindow();
    ASSERT_EQ(window.GetNumberOfRows(), 1);
    TWatchPGNFileRecord row;
    // GetInfo counts rows from 1, while the list box counts from 0. With one row loaded, row 2
    // throws.
    window.GetInfo(row, 1);
    EXPECT_EQ(row.SourceFile.str(), "/games/one.pgn");
    EXPECT_EQ(row.TargetBook.str(), "/books/w.4MD");
    EXPECT_EQ(row.GamesToImport, kImportWhiteGamesOnly);
    EXPECT_EQ(row.PlayerName.str(), "Someone");
    EXPECT_EQ(window.PGNFileListBox->currentRow(), 0);
    EXPECT_THROW(window.GetInfo(row, 2), std::exception);

    // Only the source name changes; the book, colour and player read from row 1 are carried into
    // both new rows. The list is then one, two, four.
    for (const char* name : {"/games/two.pgn", "/games/four.pgn"}) {
        row.SourceFile = Str255(name);
        window.AddARow(row);
    }
    // Removing the middle of three rows: rows 1 and 2 in the file, without a restart.
    window.PGNFileListBox->setCurrentRow(1);
    window.ButtonDeleteRowClick();
    // The file is read again while the window is still open, which shows that the deletion itself
    // wrote it.
    std::vector<TWatchPGNFileRecord> saved = LoadWatchPGNList(ListFile().string());
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].SourceFile.str(), "/games/one.pgn");
    EXPECT_EQ(saved[1].SourceFile.str(), "/games/four.pgn");
    EXPECT_FALSE(TIniFile(ListFile().string()).ValueExists(kWatchPGNListSection, "SourceFile3"));
    EXPECT_EQ(window.PGNFileListBox->currentRow(), 1);   // the row now at the removed place
    window.ButtonDeleteRowClick();
    EXPECT_EQ(window.PGNFileListBox->currentRow(), 0);   // the last row was removed: the new last
    window.ButtonDeleteRowClick();
    EXPECT_EQ(window.PGNFileListBox->currentRow(), -1);
    // The list is empty and nothing is highlighted, so this click must give a message and remove
    // nothing.
    window.ButtonDeleteRowClick();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"No file is highlighted."}));
    EXPECT_TRUE(LoadWatchPGNList(ListFile().string()).empty());
}

// A hand-edited row naming a file longer than a row can hold is left out whole rather than
// cut into another file's name, said once, and kept in the file as it was at every save.
TEST_F(WatchList, RowsNamingFilesTooLongForARowAreLeftOutSaidOnceAndKeptInTheFile)
{
    form.reset();
    // The lengths are 7 + 300 + 4 = 311 characters here and 7 + 250 + 4 = 261 for the book, both
    // above the limit of 255.
    const std::string longSource = "/games/" + std::string(300, 's') + ".pgn";
    const std::string longBook = "/books/" + std::string(250, 'b') + ".4MD";
    // Row 2 has a source that is too long, row 3 a good source but a book that is too long. Good
    // rows stand on both sides, so row 4 shows that a row left out does not count as a gap that
    // ends the reading.
    WriteText(ListFile(), "[WatchedPGNFiles]\nSourceFile1=/games/one.pgn\nBookFile1=/books/w.4MD\n"
                          "SourceFile2=" + longSource + "\nBookFile2=/books/w.4MD\nGamesToImport2=1\n"
                          "PlayerName2=Someone\nSourceFile3=/games/three.pgn\nBookFile3=" + longBook + "\n"
                          "SourceFile4=/games/four.pgn\nBookFile4=/books/b.4MD\n");
    form = std::make_unique<TORVMainForm>();
    sources = OutsideGameSourcesOf(*form);
    const std::string said = "A file name of a watched file can have at most 255 characters. These rows of " +
                             ListFile().string() + " stay in the file as they are, but their files are not watched:\r" +
                             longSource + "\r" + longBook;
    const std::vector<std::string> shown = Texts();
    // Other messages may appear at the start, so this one is counted instead of comparing the
    // whole list.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), said), 1) << ::testing::PrintToString(shown);
    TWatchPGNFilesWindow& window = *sources->WatchPGNFilesWindow();
    ASSERT_EQ(window.GetNumberOfRows(), 2);
    TWatchPGNFileRecord row;
    // Row 2 of the window is row 4 of the file: the window numbers just the rows it accepted.
    window.GetInfo(row, 2);
    EXPECT_EQ(row.SourceFile.str(), "/games/four.pgn");
    EXPECT_EQ(row.TargetBook.str(), "/books/b.4MD");

    // A change rewrites the list: the rows left out follow the others, with their own keys.
    window.PGNFileListBox->setCurrentRow(0);
    // Deleting one.pgn leaves four.pgn as row 1, and the two rows left out move from numbers 2 and
    // 3 in the old file to 2 and 3 after it.
    window.ButtonDeleteRowClick();
    const TIniFile saved(ListFile().string());
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"SourceFile1", "/games/four.pgn"}, {"SourceFile2", longSource},      {"BookFile2", "/books/w.4MD"},
        {"GamesToImport2", "1"},            {"PlayerName2", "Someone"},       {"SourceFile3", "/games/three.pgn"},
        {"BookFile3", longBook},
    };
    for (const auto& [key, value] : keys)
        EXPECT_EQ(saved.ReadString(kWatchPGNListSection, key, ""), value) << key;
    // Row 3 had no target key, and saving must not add an empty one. SourceFile4 must go, since
    // three rows remain in all.
    EXPECT_FALSE(saved.ValueExists(kWatchPGNListSection, "TargetFile3"));
    EXPECT_FALSE(saved.ValueExists(kWatchPGNListSection, "SourceFile4"));
    std::vector<std::string> tooLong;
    // The second argument collects the names that were too long, in file order, while the result
    // holds the one usable row.
    EXPECT_EQ(LoadWatchPGNList(ListFile().string(), &tooLong).size(), 1u);
    EXPECT_EQ(tooLong, (std::vector<std::string>{longSource, longBook}));
    // Neither the save nor the second load repeats the message given at the start.
    EXPECT_TRUE(Texts().empty());
}

TEST_F(WatchList, TheRowEditorRefusesIncompleteRowsAndFollowsThePlayerName)
{
    TWatchPGNFileEditFileDialog& editor = *sources->WatchPGNFileEditFileDialog();
    const fs::path watched = fRoot / "watched.pgn";
    // The padding brings the folder to 152 characters when the root has fewer than 140: a root of
    // 40 gets 110 letters, plus two slashes. The long part is thus spread over folder and file
    // name, as file systems commonly limit a single name to 255. The min keeps the unsigned
    // subtraction from wrapping for longer roots.
    WriteText(watched, "");
    // Names of 255 characters fit a row; one more would be cut into another file's name.
    const std::string folder = (fRoot / std::string(150 - std::min<std::size_t>(140, fRoot.string().size()), 'd')).string() + "/";
    fs::create_directories(folder);
    // Pads with n until the whole path has exactly the given length: with a folder of 152, 256
    // needs 100 letters before a 4-character extension. The length must be at least folder plus
    // extension, or the subtraction wraps.
    auto named = [&](std::size_t length, const std::string& extension) {
        return folder + std::string(length - folder.size() - extension.size(), 'n') + extension;
    };
    const std::string longWatched = named(256, ".pgn"), fullWatched = named(255, ".pgn");
    // Both watched files exist, so the missing-file check cannot be what refuses them.
    WriteText(longWatched, "");
    WriteText(fullWatched, "");
    const std::string tooLong = "A file name of a watched file can have at most 255 characters:\r";
    // An empty message means that the editor must accept the case.
    struct Case {
        const char* name;
        std::string watch, target, book;
        std::string message;
    };
    // The same-file case spells the path with an extra "." folder, so comparing the plain text
    // would miss it. The complete case has no target, which is allowed.
    const std::vector<Case> cases = {
        {"no watched file", "", "", "/b.4MD", "The PGN file to watch has not been selected."},
        {"no ebook", watched.string(), "", "", "The ebook has not been selected."},
        {"watched file missing", (fRoot / "none.pgn").string(), "", "/b.4MD", "The PGN file to watch does not exist."},
        {"same file", watched.string(), (fRoot / "." / "watched.pgn").string(), "/b.4MD",
         "The watched file cannot be the same file the games are moved to."},
        {"complete", watched.string(), "", "/b.4MD", ""},
        {"watched file name too long", longWatched, "", "/b.4MD", tooLong + longWatched},
        {"target name too long", watched.string(), named(256, ".PGN"), "/b.4MD", tooLong + named(256, ".PGN")},
        {"ebook name too long", watched.string(), "", named(256, ".4MD"), tooLong + named(256, ".4MD")},
        {"names of 255 characters", fullWatched, named(255, ".PGN"), named(255, ".4MD"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs in place of the user while Execute has the dialog open: it sets the three names,
        // presses OK and hands back the result OK left behind.
        fAnswers["WatchPGNFileEditFileDialog"] = [&](QDialog& d) {
            editor.fWatchThisPGNFile = c.watch;
            editor.fMoveGamesToThisPGNFile = c.target;
            editor.fImportGamesIntoThisBook = c.book;
            editor.ButtonOK->click();
            return d.result();
        };
        TWatchPGNFileRecord row;
        // The editor is reused, and an accepted case leaves Accepted in it. Without this reset, a
        // refused OK in the next case could return that old result.
        editor.setResult(QDialog::Rejected);
        EXPECT_EQ(editor.Execute(row), c.message.empty());
        EXPECT_EQ(Texts(), c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
        if (c.message.empty()) {
            EXPECT_EQ(row.TargetBook.str(), c.book);
        }
    }

    // A chosen name with a line break is refused at once: the lists could not keep it.
    const std::string refused = kLineBreakRefused;
    for (const char* name : {"a\nb.pgn", "a\rb.pgn"}) {
        SCOPED_TRACE(name);
        // One pick for each of the three file choosers, each holding the line break under test.
        fPicks = {{"WatchPGNDialog", (fRoot / name).string()}, {"MoveToPGNDialog", (fRoot / name).string()},
                  {"AddToBookDialog", (fRoot / name).string()}};
        fAnswers["WatchPGNFileEditFileDialog"] = [&](QDialog&) {
            editor.Button1->click();
            editor.Button2->click();   // no question about leaving the name blank
            editor.Button3->click();
            // The three names must still be those Execute took from the row below, as a refused
            // pick changes nothing.
            EXPECT_EQ(editor.fWatchThisPGNFile, watched.string());
            EXPECT_EQ(editor.fMoveGamesToThisPGNFile, "");
            EXPECT_EQ(editor.fImportGamesIntoThisBook, "/b.4MD");
            return int(QDialog::Rejected);
        };
        TWatchPGNFileRecord row;
        row.SourceFile = Str255(watched.string());
        row.TargetBook = Str255("/b.4MD");
        EXPECT_FALSE(editor.Execute(row));
        // One refusal for each of the three buttons, with no other message between them.
        EXPECT_EQ(Texts(), (std::vector<std::string>{refused, refused, refused}));
    }

    // The player name switches the three choices on; clearing it goes back to all games.
    TWatchPGNFileRecord row;
    row.SourceFile = Str255(watched.string());
    row.TargetBook = Str255("/b.4MD");
    // The row has no player name, so the colour choices start disabled. Clearing the name drops
    // the black choice, and typing it again enables the choices without bringing the old one back,
    // so black is chosen anew before accepting.
    fAnswers["WatchPGNFileEditFileDialog"] = [&](QDialog&) {
        EXPECT_FALSE(editor.RadioButtonOnlyWhiteGames->isEnabled());
        editor.PlayerNameEdit->setText("Timman Jan H (NED)");
        EXPECT_TRUE(editor.RadioButtonOnlyWhiteGames->isEnabled());
        editor.RadioButtonOnlyBlackGames->setChecked(true);
        editor.PlayerNameEdit->clear();
        EXPECT_TRUE(editor.RadioButtonAllGames->isChecked());
        EXPECT_FALSE(editor.RadioButtonOnlyBlackGames->isEnabled());
        editor.PlayerNameEdit->setText("Timman Jan H (NED)");
        editor.RadioButtonOnlyBlackGames->setChecked(true);
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(editor.Execute(row));
    EXPECT_EQ(row.GamesToImport, kImportBlackGamesOnly);
    EXPECT_EQ(row.PlayerName.str(), "Timman Jan H (NED)");
}

} // namespace
} // namespace sourcestest
