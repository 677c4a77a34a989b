// The check of the watched files: a new user's row through the menus, checked against
// pgn-extract; and a table of interruptions after which no game is lost.

#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "ApplicationMenu.h"
#include "Book45.h"
#include "EbookWindow.h"
#include "EbookWindowRegistry.h"
#include "SourcesTestSupport.h"
#include "WatchPGNFileEditFileDialog.h"

namespace sourcestest {
namespace {

constexpr const char* kPlayer = "Timman Jan H (NED)";

using WatchedCheck = SourcesTest;

// Runs the whole path once: the menu opens the row list, a scripted answer fills in the row
// dialog, and the second menu command checks the row. All the player's games must move to the
// archive, while the ebook import takes just the ones he played as White.
TEST_F(WatchedCheck, ANewUserWatchesAPlayersWhiteGamesThroughTheMenus)
{
    const std::vector<std::string> games = GamesOf(kPlayer);
    ASSERT_GT(games.size(), 300u) << "pgn-medium is missing in " ORVANTA_DATA_DIR;
    // The check empties the watched file, so an identical copy is kept for pgn-extract to count
    // afterwards.
    const fs::path watched = fRoot / "server log.pgn", copy = fRoot / "copy.pgn", target = fRoot / "archive.pgn";
    const fs::path book = fRoot / "books" / "Timman as White.4MD";
    WriteText(watched, Joined(games));
    WriteText(copy, Joined(games));
    const std::vector<std::string> old = SplitGames(ReadText(ORVANTA_DATA_DIR "/pgn-small/pgn-extract-fischer.pgn"));
    WriteText(target, Joined(old, 0, 3));

    form->ApplicationMenu()->RunMainCommand(TMainCommand::kSetWatchedGameFiles);
    TWatchPGNFilesWindow& window = *sources->WatchPGNFilesWindow();
    EXPECT_TRUE(window.isVisible());
    TWatchPGNFileEditFileDialog& editor = *sources->WatchPGNFileEditFileDialog();
    fPicks = {{"WatchPGNDialog", watched.string()}, {"MoveToPGNDialog", target.string()},
              {"AddToBookDialog", book.string()}};
    fAnswers["WatchPGNFileEditFileDialog"] = [&](QDialog& d) {
        // Starting from Rejected means the returned result shows what the click on ButtonOK did;
        // if it did not accept the dialog, the answer is a cancel.
        d.setResult(QDialog::Rejected);
        editor.Button1->click();
        editor.Button2->click();
        editor.Button3->click();
        editor.PlayerNameEdit->setText(kPlayer);
        editor.RadioButtonOnlyWhiteGames->setChecked(true);
        editor.ButtonOK->click();
        return d.result();
    };
    window.Button1->click();
    ASSERT_EQ(window.GetNumberOfRows(), 1);
    EXPECT_EQ(window.PGNFileListBox->item(0)->text().toStdString(), watched.string());

    form->ApplicationMenu()->RunMainCommand(TMainCommand::kCheckWatchedGameFiles);
    EXPECT_EQ(Texts(), std::vector<std::string>{});
    ASSERT_EQ(gamesImported.size(), 1u);
    // The expected number comes from another program reading the copy, and the fixed 237 below
    // catches a change in the data that would shift both counts together.
    EXPECT_EQ(gamesImported[0], PgnExtractCount(copy, "White", kPlayer));
    EXPECT_EQ(gamesImported[0], 237);
    EXPECT_EQ(fs::file_size(watched), 0u);
    // Importing is filtered, moving is not: 237 games went to the ebook, but all of the more than
    // 300 follow the three old ones into the target.
    EXPECT_EQ(PgnExtractCount(target), static_cast<int>(3 + games.size()));
    const std::string archived = ReadText(target);
    EXPECT_EQ(archived.rfind(Joined(old, 0, 3), 0), 0u);
    EXPECT_TRUE(Contains(archived, Joined(games)));
    EXPECT_NE(form->EbookWindowRegistry()->GetEbookWindowByFileName(book.string()), nullptr);
    EXPECT_FALSE(form->AniIndicator->isVisible());
}

// The ebook a row names, open or not, receives the games (a ".pgn" name that no window has
// open becomes its ".4MD" ebook), and the watched file is emptied only once they are there.
TEST_F(WatchedCheck, TheGamesReachTheNamedEbookBeforeTheWatchedFileIsEmptied)
{
    std::vector<std::string> games = GamesOf(kPlayer);
    ASSERT_GT(games.size(), 10u);
    games.resize(10);
    struct Row {
        const char* named;
        bool open;
        const char* ebook;   // the file that receives the games
    };
    // The letter case of the ending is kept as named, as "rep.4md" and "rep.4Md" show. Only the
    // ".pgn" rows differ by whether a window is open: unopened the name gives "rep.4MD", opened it
    // stays "rep.pgn".
    const Row rows[] = {
        {"rep.4MD", false, "rep.4MD"}, {"rep.4MD", true, "rep.4MD"}, {"rep.4md", false, "rep.4md"},
        {"rep.4md", true, "rep.4md"},   {"rep.pgn", false, "rep.4MD"}, {"rep.pgn", true, "rep.pgn"},
        {"rep.4Md", false, "rep.4Md"},
    };
    // -1 marks that no row has run yet. The first row sets the count, and each later row must
    // reach the same one, since all import the same ten games.
    int positions = -1;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.named) + (row.open ? ", open" : ", not open"));
        const fs::path folder = fRoot / ("case " + std::to_string(&row - rows));
        const fs::path watched = folder / "log.pgn", target = folder / "kept.pgn", named = folder / "books" / row.named;
        fs::create_directories(named.parent_path());
        WriteText(watched, Joined(games));
        if (row.open) {
            ASSERT_NE(form->EbookWindowRegistry()->OpenEbookWindow(named.string(), true), nullptr);
        }
        TWatchPGNFileRecord watch;
        watch.SourceFile = Str255(watched.string());
        watch.TargetFile = Str255(target.string());
        watch.TargetBook = Str255(named.string());
        sources->WatchPGNFilesWindow()->AddARow(watch);
        bool wholeDuringImport = false;
        // The hook runs between import and move and compares the watched file with the full text.
        // The flag starts false, so a hook that is not called fails the test too.
        sources->fAfterRowImported = [&](const TWatchPGNFileRecord&) {
            wholeDuringImport = ReadText(watched) == Joined(games);
        };
        sources->CheckWatchedPGNFiles();
        // The hook holds references to locals of this turn of the loop and must not outlive them.
        sources->fAfterRowImported = nullptr;
        EXPECT_EQ(Texts(), std::vector<std::string>{});
        EXPECT_TRUE(wholeDuringImport);
        EXPECT_EQ(fs::file_size(watched), 0u);
        EXPECT_EQ(ReadText(target), Joined(games));
        form->EbookWindowRegistry()->CloseAllEbookWindows();
        std::vector<std::string> ebooks;
        for (const fs::directory_entry& e : fs::directory_iterator(folder / "books"))
            ebooks.push_back(e.path().filename().string());
        // Exactly one name is expected, so an extra ebook made under another ending fails as well.
        EXPECT_EQ(ebooks, std::vector<std::string>{row.ebook});
        TBook45 book;
        book.OpenDatabase((folder / "books" / row.ebook).string());
        if (positions < 0)
            positions = book.NumberOfPositions();
        EXPECT_EQ(book.NumberOfPositions(), positions);
        book.CloseDatabase();
        // The row list lives on across the loop; without this the next check would go through this
        // row as well.
        sources->WatchPGNFilesWindow()->PGNFileListBox->setCurrentRow(0);
        sources->WatchPGNFilesWindow()->ButtonDeleteRowClick();
    }
    EXPECT_GT(positions, 100);
}

// Two rows for one watched file (White and Black ebooks, as the wizard makes them).
struct Interruption {
    const char* name;
    // Runs after both rows are in the list and before the first check; null means that the case
    // lies in the file's content alone.
    std::function<void(SourcesTest&, const fs::path& watched, const fs::path& target, const fs::path& black)> before;
    std::string message;   // shown by the interrupted check ("" none)
    bool partialGame = false;
};

class NothingLost : public SourcesTest, public ::testing::WithParamInterface<int> {};

const std::vector<Interruption>& Interruptions()
{
    static const std::vector<Interruption> cases = {
        {"black ebook read-only",
         [](SourcesTest& t, const fs::path&, const fs::path&, const fs::path& black) {
             // Only the black row's ebook refuses games. The white one can still take its share,
             // yet the watched file must stay whole.
             TEbookWindow* w = t.form->EbookWindowRegistry()->OpenEbookWindow(black.string(), true);
             ASSERT_NE(w, nullptr);
             w->SetReadOnly(true);
         },
         "This book was opened \"read only\" and cannot be updated by importing PGN games."},
        {"options dialog cancelled",
         [](SourcesTest& t, const fs::path&, const fs::path&, const fs::path&) {
             t.fAnswers["PrePGNImportDialog"] = [](QDialog&) { return int(QDialog::Rejected); };
         },
         ""},
        {"game appended between import and move",
         [](SourcesTest& t, const fs::path& watched, const fs::path&, const fs::path&) {
             // The hook plays another program writing to the log in mid-check. It clears itself,
             // so one game is added although the check has two rows.
             t.sources->fAfterRowImported = [&t, watched](const TWatchPGNFileRecord&) {
                 std::ofstream(watched, std::ios::app) << "[Event \"late\"]\n[White \"x\"]\n[Black \"y\"]\n"
                                                          "[Result \"1-0\"]\n\n1. e4 e5 1-0\n\n";
                 t.sources->fAfterRowImported = nullptr;
             };
         },
         "changed"},
        {"file ending inside a game", nullptr, "changed", true},
        {"target is a folder",
         [](SourcesTest&, const fs::path&, const fs::path& target, const fs::path&) { fs::create_directories(target); },
         "could not be opened"},
    };
    return cases;
}

TEST_P(NothingLost, EveryGameIsInTheWatchedFileOrTheTargetAndMovesAtTheNextCleanCheck)
{
    const Interruption& c = Interruptions()[static_cast<std::size_t>(GetParam())];
    SCOPED_TRACE(c.name);
    std::vector<std::string> games = GamesOf(kPlayer);
    ASSERT_GT(games.size(), 40u);
    games.resize(40);
    const fs::path watched = fRoot / "log.pgn", target = fRoot / "kept.pgn";
    const fs::path white = fRoot / "White.4MD", black = fRoot / "Black.4MD";
    // The text stops after the move number "2.", and the " Nf3 *" appended later makes it a
    // complete game.
    const std::string partial = "[Event \"unfinished\"]\n[White \"a\"]\n[Black \"b\"]\n[Result \"*\"]\n\n1. d4 d5 2.";
    WriteText(watched, Joined(games) + (c.partialGame ? partial : ""));
    TWatchPGNFileRecord row;
    row.SourceFile = Str255(watched.string());
    row.TargetFile = Str255(target.string());
    row.PlayerName = Str80(kPlayer);
    row.TargetBook = Str255(white.string());
    row.GamesToImport = kImportWhiteGamesOnly;
    sources->WatchPGNFilesWindow()->AddARow(row);
    row.TargetBook = Str255(black.string());
    row.GamesToImport = kImportBlackGamesOnly;
    sources->WatchPGNFilesWindow()->AddARow(row);
    if (c.before)
        c.before(*this, watched, target, black);

    sources->CheckWatchedPGNFiles();
    const std::vector<std::string> shown = Texts();
    if (c.message.empty())
        EXPECT_TRUE(shown.empty());
    else
        EXPECT_TRUE(shown.size() == 1 && Contains(shown[0], c.message)) << (shown.empty() ? "" : shown[0]);
    // With an error code, asking about a target that does not exist or is a folder gives false and
    // no exception.
    std::error_code ec;
    const std::string left = ReadText(watched), moved = fs::is_regular_file(target, ec) ? ReadText(target) : "";
    for (const std::string& g : games)
        EXPECT_TRUE(Contains(left, g) || Contains(moved, g));
    // A prefix test, because two cases leave a late or partial game after the forty.
    EXPECT_EQ(left.rfind(Joined(games), 0), 0u);   // nothing moved: the watched file is whole

    // A clean check: the interruption removed, and a second check asked meanwhile refused.
    fAnswers.erase("PrePGNImportDialog");
    if (TEbookWindow* w = form->EbookWindowRegistry()->GetEbookWindowByFileName(black.string()))
        w->SetReadOnly(false);
    if (fs::is_directory(target, ec))
        fs::remove(target);
    if (c.partialGame)
        std::ofstream(watched, std::ios::app) << " Nf3 *\n";
    // Asks for a check from inside a running one. The hook clears itself after the first row, so
    // one refusal is expected and not two.
    sources->fAfterRowImported = [this](const TWatchPGNFileRecord&) {
        sources->CheckWatchedPGNFiles();
        sources->fAfterRowImported = nullptr;
    };
    sources->CheckWatchedPGNFiles();
    EXPECT_EQ(Texts(), std::vector<std::string>{"The watched PGN files are already being checked."});
    EXPECT_EQ(fs::file_size(watched), 0u);
    const std::string all = ReadText(target);
    // left was read after the first check, so it includes the late game; the target must equal it
    // byte for byte, plus the completed ending of the partial game.
    EXPECT_EQ(all, left + (c.partialGame ? " Nf3 *\n" : ""));
    EXPECT_EQ(PgnExtractCount(target), CountGames(all));
}

// The end of Range is exclusive: 0 to 4 cover the five cases, and a case added to Interruptions()
// needs a higher end here to run.
INSTANTIATE_TEST_SUITE_P(Cases, NothingLost, ::testing::Range(0, 5));

} // namespace
} // namespace sourcestest
