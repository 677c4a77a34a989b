// The ICC set-up wizard and its start-up offer, in a home folder of the test's own.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "Book45.h"

#include "EbookWindow.h"
#include "EbookWindowRegistry.h"
#include "GameFilesForm.h"
#include "ICCWizardDialogs.h"
#include "SourcesTestSupport.h"

namespace sourcestest {
namespace {

// The games' tags spell the name with blanks, which the handle dialog refuses. The test that
// imports these games therefore puts kHandle in its place.
constexpr const char* kPlayer = "Timman Jan H (NED)";
constexpr const char* kHandle = "TimmanJH";   // stands for the player in the log's tags

// The wizard runs with no user. fAnswers holds, by dialog name, a function that acts in the dialog
// and gives its result, fPicks holds the file chosen in a file dialog, and QueueAnswer lines up
// replies to the yes-or-no questions in the order they are asked. Texts gives the messages shown
// since its last call.
class ICCWizard : public SourcesTest {
protected:
    // The wizard looks for log files here. SetUp does not create it, so each test puts in what it
    // needs.
    fs::path Folder() const { return fHome / "Chess Database"; }

    void SetUp() override
    {
        SourcesTest::SetUp();
        // Removal acts on the selected row, and the rows below move up, so row 0 is selected again
        // each time. Tests can then count the game files from zero.
        while (GameFilesWindow().GetNumberOfFiles() > 0) {
            GameFilesWindow().GameFilesListBox->setCurrentRow(0);
            GameFilesWindow().RemoveFileButtonClick();
        }
        // The slash at the end is needed because file names are simply appended to these
        // preferences.
        gPreferences.PGNFolder = (fRoot / "pgn").string() + "/";
        gPreferences.BookFolder = (fRoot / "books").string() + "/";
        fAnswers["ICCWizardAskForICCHandleDialog"] = [this](QDialog& d) {
            auto& h = *sources->ICCWizardAskForICCHandleDialog;
            // The result is set to Rejected before the click, so Accepted can come only from the
            // dialog taking the handle. A refused handle thus ends the dialog as cancelled.
            d.setResult(QDialog::Rejected);
            h.ICCHandleEdit->setText(handle);
            h.OKButtonClick();
            return d.result();
        };
    }
    // Makes a log count as already watched. The ebook name is a filler that no test looks at.
    void Watch(const std::string& name)
    {
        TWatchPGNFileRecord row;
        row.SourceFile = Str255((Folder() / name).string());
        row.TargetBook = Str255("/b.4MD");
        sources->WatchPGNFilesWindow()->AddARow(row);
    }
    std::vector<TWatchPGNFileRecord> Rows() const { return sources->WatchPGNFilesWindow()->Rows(); }

    // Read when the dialog opens, so a test can change it at any time before it runs the wizard.
    QString handle = "DatabaseMan";
};

TEST_F(ICCWizard, OnlyNewLowerCasePgnFilesAreAskedAboutAndEachGivesTwoRows)
{
    WriteText(Folder() / "a.pgn", "");
    WriteText(Folder() / "b.PGN", "");
    WriteText(Folder() / "c.pgn", "");
    // Of the three logs, c.pgn is already watched and b.PGN has its extension in capitals, which
    // leaves a.pgn as the one to ask about.
    Watch("c.pgn");
    std::vector<std::string> asked;
    fAnswers["ICCWizardAskFileDialog"] = [&](QDialog&) {
        asked.push_back(sources->ICCWizardAskFileDialog->PGNFileNameLabel->text().toStdString());
        return int(QDialog::Accepted);
    };
    // The replies are used in this order: first the check of the watched files, then the Games
    // menu. Swapping them would answer the wrong question as soon as they differ.
    dialogs->QueueAnswer(false);   // no check now
    dialogs->QueueAnswer(false);   // not into the Games menu
    sources->RunICCWizard();
    EXPECT_EQ(asked, std::vector<std::string>{"a.pgn"});
    const std::vector<TWatchPGNFileRecord> rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    // Row 0 is the one added for c.pgn. The new rows follow it, White before Black, and differ
    // only in the ebook and the games to import.
    for (int i : {1, 2}) {
        EXPECT_EQ(rows[i].SourceFile.str(), (Folder() / "a.pgn").string());
        EXPECT_EQ(rows[i].TargetFile.str(), gPreferences.PGNFolder + "My ICC Games.PGN");
        EXPECT_EQ(rows[i].PlayerName.str(), "DatabaseMan");
    }
    EXPECT_EQ(rows[1].TargetBook.str(), gPreferences.BookFolder + "My White Repertoire.4MD");
    EXPECT_EQ(rows[1].GamesToImport, kImportWhiteGamesOnly);
    EXPECT_EQ(rows[2].TargetBook.str(), gPreferences.BookFolder + "My Black Repertoire.4MD");
    EXPECT_EQ(rows[2].GamesToImport, kImportBlackGamesOnly);
    // Reaching its end turns the start-up offer off. A wizard cancelled on the way leaves it on,
    // as the test with three files shows.
    EXPECT_FALSE(gPreferences.ShowICCMessageDuringStartup);
    const std::vector<std::string> shown = Texts();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "Everything is set up.  \rDo you want to check the watched PGN files now?");
    EXPECT_EQ(shown.back(), "The ICC Wizard is done.");

    // Everything watched now.
    sources->RunICCWizard();
    EXPECT_EQ(Texts(), std::vector<std::string>{"All the ICC PGN files are already set up in the Watch PGN function."});
}

TEST_F(ICCWizard, APermanentFileNamedWithoutExtensionGetsPGNAndJoinsTheGameFiles)
{
    WriteText(Folder() / "a.pgn", "");
    struct Row {
        const char* typed;
        const char* kept;
    };
    // The extension is added only when the name has none. In "icc.archive" the part after the dot
    // counts as one, and "games.pgn" keeps its small letters.
    const Row rows[] = {{"icc-archive", "icc-archive.PGN"}, {"icc.archive", "icc.archive"}, {"games.pgn", "games.pgn"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        fPicks["PGNSaveAsDialog"] = (fRoot / "pgn" / row.typed).string();
        fAnswers["ICCWizardAskForTargetPGNFileDialog"] = [this](QDialog& d) {
            auto& pgn = *sources->ICCWizardAskForTargetPGNFileDialog;
            d.setResult(QDialog::Rejected);
            pgn.ButtonChooseFile->click();
            pgn.OKButton->click();
            return d.result();
        };
        dialogs->QueueAnswer(false);   // no check now
        dialogs->QueueAnswer(true);    // into the Games menu
        // Rows from the previous case must go, or a.pgn would count as watched and the wizard
        // would end before it asks for a target.
        while (sources->WatchPGNFilesWindow()->GetNumberOfRows() > 0) {
            sources->WatchPGNFilesWindow()->PGNFileListBox->setCurrentRow(0);
            sources->WatchPGNFilesWindow()->ButtonDeleteRowClick();
        }
        sources->RunICCWizard();
        const std::string kept = (fRoot / "pgn" / row.kept).string();
        const std::vector<TWatchPGNFileRecord> watched = Rows();
        ASSERT_EQ(watched.size(), 2u);
        EXPECT_EQ(watched[0].TargetFile.str(), kept);
        // The label shows the file name alone, whereas the row holds the full path.
        EXPECT_EQ(sources->ICCWizardAskForTargetPGNFileDialog->PGNFileNameLabel->text().toStdString(), row.kept);
        // Game files from earlier cases stay in the list, so the name is searched for and the
        // number of files is not checked.
        bool listed = false;
        for (int i = 0; i < GameFilesWindow().GetNumberOfFiles(); ++i)
            listed = listed || GameFilesWindow().GetGameFileNameFromItem(i) == kept;
        EXPECT_TRUE(listed);
        Texts();
    }
}

// A row cannot keep a name over 255 characters: the step that takes one refuses it with the
// message. The target and ebook dialogs stay open for another choice; a log file named so
// is not watched.
TEST_F(ICCWizard, NamesTooLongForARowAreRefusedAtTheirStep)
{
    WriteText(Folder() / "a.pgn", "");
    // The name alone has 251 + 4 = 255 characters, which a file system can still hold. With the
    // folder in front the path is longer than a row can keep.
    const fs::path longLog = Folder() / (std::string(251, 'z') + ".pgn");
    WriteText(longLog, "");
    const std::string longPGN = (fRoot / "pgn" / (std::string(250, 'p') + ".PGN")).string();
    const std::string longEbook = (fRoot / "books" / (std::string(250, 'e') + ".4MD")).string();
    fPicks["PGNSaveAsDialog"] = longPGN;
    fPicks["EbookOpenDialog"] = longEbook;
    const std::string kept = gPreferences.PGNFolder + "kept.PGN";
    fAnswers["ICCWizardAskForTargetPGNFileDialog"] = [&](QDialog& d) {
        auto& pgn = *sources->ICCWizardAskForTargetPGNFileDialog;
        d.setResult(QDialog::Rejected);
        pgn.ButtonChooseFile->click();
        pgn.OKButton->click();
        // Still Rejected after the click on OK, so the dialog refused the long name and stayed
        // open. The second choice is then made in the same dialog.
        EXPECT_EQ(d.result(), QDialog::Rejected);
        pgn.SetFileName(kept);
        pgn.OKButton->click();
        return d.result();
    };
    int ebooks = 0;
    fAnswers["ICCWizardAskForTargetEbookDialog"] = [&](QDialog& d) {
        auto& ebook = *sources->ICCWizardAskForTargetEbookDialog;
        d.setResult(QDialog::Rejected);
        // The long name is tried in the first ebook dialog only. The name offered at the start is
        // put back afterwards, so that the rows can be compared with the default ebooks.
        if (++ebooks == 1) {
            const std::string offered = ebook.GetFileName();
            ebook.ButtonChooseExistingEbook->click();
            ebook.OKButton->click();
            EXPECT_EQ(d.result(), QDialog::Rejected);
            ebook.SetFileName(offered);
        }
        ebook.OKButton->click();
        return d.result();
    };
    dialogs->QueueAnswer(false);   // no check now
    dialogs->QueueAnswer(false);   // not into the Games menu
    sources->RunICCWizard();
    const std::vector<std::string> shown = Texts();
    // Each name must be refused exactly once: a second message would mean that it was tested again
    // at a later step.
    for (const std::string& name : {longPGN, longEbook, longLog.string()})
        EXPECT_EQ(std::count(shown.begin(), shown.end(),
                             "A file name of a watched file can have at most 255 characters:\r" + name),
                  1)
            << name;
    const std::vector<TWatchPGNFileRecord> rows = Rows();
    // Both rows belong to a.pgn, so the log with the long name left none.
    ASSERT_EQ(rows.size(), 2u);
    for (const TWatchPGNFileRecord& row : rows) {
        EXPECT_EQ(row.SourceFile.str(), (Folder() / "a.pgn").string());
        EXPECT_EQ(row.TargetFile.str(), kept);
    }
    EXPECT_EQ(rows[0].TargetBook.str(), gPreferences.BookFolder + "My White Repertoire.4MD");
    EXPECT_EQ(rows[1].TargetBook.str(), gPreferences.BookFolder + "My Black Repertoire.4MD");
}

TEST_F(ICCWizard, HandlesAreCheckedAsTyped)
{
    auto& dialog = *sources->ICCWizardAskForICCHandleDialog;
    const std::vector<std::pair<QString, std::string>> cases = {
        {"", "The ICC handle cannot be left blank."},
        {"ab", "The ICC handle must be an actual handle."},
        {"a b", "The ICC handle cannot contain blanks."},
        {"DatabaseMan", ""},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text.toStdString());
        // The same dialog serves all cases, so the result of the case before is cleared first.
        dialog.setResult(QDialog::Rejected);
        dialog.ICCHandleEdit->setText(text);
        dialog.OKButtonClick();
        EXPECT_EQ(dialog.result(), message.empty() ? QDialog::Accepted : QDialog::Rejected);
        // The whole list is compared, so a refused text brings one message and no more, and an
        // accepted one brings none.
        EXPECT_EQ(Texts(), message.empty() ? std::vector<std::string>{} : std::vector<std::string>{message});
    }
}

TEST_F(ICCWizard, ThreeNewFilesAreAnnouncedAndCancelAtTheSecondBlackEbookKeepsTheFirstRows)
{
    for (const char* name : {"1.pgn", "2.pgn", "3.pgn"})
        WriteText(Folder() / name, "");
    int blackAsked = 0;
    fAnswers["ICCWizardAskForTargetEbookDialog"] = [&](QDialog&) {
        const bool black = sources->ICCWizardAskForTargetEbookDialog->RequestLabel->text().contains("BLACK");
        // The counter rises only when the label asks for the black ebook, since && skips it
        // otherwise. Each file asks for White and then Black, so the second time is the black
        // ebook of 2.pgn.
        return int(black && ++blackAsked == 2 ? QDialog::Rejected : QDialog::Accepted);
    };
    sources->RunICCWizard();
    const std::vector<std::string> shown = Texts();
    // Just the announcement appears: the cancel ends the wizard before its closing questions,
    // which is why no answers are queued here.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("There were 3 different ICC PGN files found.\r", 0), 0u);
    const std::vector<TWatchPGNFileRecord> rows = Rows();
    // The white ebook of 2.pgn had already been accepted, yet it has no row, so a file's rows are
    // added as a pair or not at all. 3.pgn is not reached.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].SourceFile.str(), (Folder() / "1.pgn").string());
    EXPECT_TRUE(gPreferences.ShowICCMessageDuringStartup);   // the wizard did not get past its files
}

TEST_F(ICCWizard, TheWizardsCheckFillsEachEbookWithItsColourAndTheTargetWithEveryGameOnce)
{
    std::vector<std::string> games = GamesOf(kPlayer);
    ASSERT_GT(games.size(), 300u);
    // Replaces the name wherever it occurs in a game. The loop ends because the handle does not
    // contain the name it replaces.
    for (std::string& g : games)
        for (std::size_t at; (at = g.find(kPlayer)) != std::string::npos;)
            g.replace(at, std::string(kPlayer).size(), kHandle);
    // The check empties the log, so the expected counts are taken from a copy with the same games.
    const fs::path log = Folder() / "games.pgn", copy = fRoot / "copy.pgn";
    WriteText(log, Joined(games));
    WriteText(copy, Joined(games));
    handle = kHandle;
    dialogs->QueueAnswer(true);   // check now
    dialogs->QueueAnswer(true);   // add the target to the Games menu
    sources->RunICCWizard();
    const std::vector<std::string> shown = Texts();
    ASSERT_EQ(gamesImported.size(), 2u) << ::testing::PrintToString(shown);
    EXPECT_EQ(gamesImported[0], PgnExtractCount(copy, "White", kHandle));
    EXPECT_EQ(gamesImported[1], PgnExtractCount(copy, "Black", kHandle));
    // The two counts add up to all the games, so none was left out and none went into both ebooks.
    EXPECT_EQ(gamesImported[0] + gamesImported[1], static_cast<int>(games.size()));
    const fs::path target = gPreferences.PGNFolder + "My ICC Games.PGN";
    // Both rows name the same target, but each game must be in it once. Comparing inside
    // EXPECT_TRUE keeps hundreds of games out of the output when it fails.
    EXPECT_TRUE(ReadText(target) == Joined(games));
    EXPECT_EQ(PgnExtractCount(target), static_cast<int>(games.size()));
    EXPECT_EQ(fs::file_size(log), 0u);
    // The list was emptied in SetUp, so the one entry must be the target the wizard added.
    ASSERT_EQ(GameFilesWindow().GetNumberOfFiles(), 1);
    EXPECT_TRUE(SameFileName(GameFilesWindow().GetGameFileNameFromItem(0), target.string()));
    for (const char* ebook : {"My White Repertoire.4MD", "My Black Repertoire.4MD"}) {
        TEbookWindow* w = form->EbookWindowRegistry()->GetEbookWindowByFileName(gPreferences.BookFolder + ebook);
        ASSERT_NE(w, nullptr) << ebook;
        EXPECT_GT(w->fBook->NumberOfPositions(), 1000);
    }
}

TEST_F(ICCWizard, TheStartUpOfferLaterAndYesWithTheTick)
{
    // The folder exists but holds no logs, so accepting the offer below leads to the wizard's
    // message that nothing was found.
    fs::create_directories(Folder());
    gPreferences.ShowICCMessageDuringStartup = true;
    auto& offer = *sources->CheckICCLogFilesDuringStartupDialog;
    fAnswers["CheckICCLogFilesDuringStartupDialog"] = [&](QDialog&) {
        offer.CheckBoxDontShowMessageAgain->setChecked(true);
        // Declining with the tick turns the offer off without a word. Accepting with the tick,
        // further down, also brings the message on where to find the wizard later.
        return int(QDialog::Rejected);
    };
    form->fCheckICCLogFilesDuringStartup();
    EXPECT_FALSE(gPreferences.ShowICCMessageDuringStartup);
    EXPECT_EQ(Texts(), std::vector<std::string>{});
    form->fCheckICCLogFilesDuringStartup();   // off: not offered again
    // seen lists the dialogs that were opened. One entry after two calls shows that the second
    // call did not open the offer.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "CheckICCLogFilesDuringStartupDialog"), 1);

    // The first half turned the offer off, so it has to be switched on again before the other
    // answer can be tried.
    gPreferences.ShowICCMessageDuringStartup = true;
    fAnswers["CheckICCLogFilesDuringStartupDialog"] = [&](QDialog&) {
        offer.CheckBoxDontShowMessageAgain->setChecked(true);
        return int(QDialog::Accepted);
    };
    form->fCheckICCLogFilesDuringStartup();
    EXPECT_FALSE(gPreferences.ShowICCMessageDuringStartup);
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           "This message won't appear again. You can run the ICC Wizard at any time from the File menu.",
                           "There were no ICC PGN files in the default folder.\rEither no games have been played yet "
                           "or ICC needs to be configured to save games."}));
}

} // namespace
} // namespace sourcestest
