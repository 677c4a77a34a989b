// The ebook file commands of the window: Rename, Copy, Delete and About This Ebook, with
// their name dialogs answered through the modal runner.

#include "MovePathTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>

#include <deque>
#include <functional>

#include "AboutThisEbookDialog.h"
#include "EbookFileNameDialogs.h"
#include "ScriptedModals.h"
#include "PGNImporterThreaded.h"

using namespace movepathtest;
namespace fs = std::filesystem;

namespace {

// Checks the name the dialog offers, types another and releases Return in the edit.
std::function<void(QDialog&)> Answer(const char* caption, std::string offered, std::string typed, bool ok = true)
{
    // Copies its arguments, because the lambda runs only later, when the command under test opens
    // its dialog. The cast is unchecked, so an Answer() may only meet a TEbookFileNameDialog. The
    // offered name is compared before the new one is typed over it.
    return [=](QDialog& d) {
        auto& dialog = static_cast<TEbookFileNameDialog&>(d);
        EXPECT_EQ(dialog.windowTitle().toStdString(), caption);
        EXPECT_EQ(dialog.GetFileName(), offered);
        dialog.FileNameEdit->setText(QString::fromStdString(typed));
        // Gives the last check its meaning: a dialog that was never shown would also count as not
        // visible, whether or not Return or Cancel closed it.
        dialog.show();
        if (ok)
            QTest::keyRelease(dialog.FileNameEdit, Qt::Key_Return);
        else
            dialog.findChild<QPushButton*>("CancelButton")->click();
        EXPECT_FALSE(dialog.isVisible());
    };
}

// Reads the file through the separate sqlite3 program, so a test sees what has reached the disk
// and not what the window still holds in memory. The output is trimmed, which also drops line
// breaks at the end of a stored comment. If the program doesn't run, the test fails but goes on
// with an empty result.
std::string Sqlite(const std::string& file, const std::string& sql)
{
    QProcess sqlite;
    sqlite.start("sqlite3", {QString::fromStdString(file), QString::fromStdString(sql)});
    EXPECT_TRUE(sqlite.waitForFinished(60000)) << "sqlite3 (Debian package sqlite3) did not run";
    return sqlite.readAllStandardOutput().trimmed().toStdString();
}

struct FileCommandsTest : EbookWindowTest {
    // Compared word for word with the messages shown, so a change to the window's wording has to
    // be made here too.
    const char* const kExists = "The file already exists and cannot be copied over.";
    const char* const kCharacters = "The file name cannot contain certain characters including /\\*?:";
};

// Cancel must leave everything as it was. After that one command asks five times: a refused name
// brings the dialog back offering what was typed last, so the offered text of each Answer()
// repeats the typed text of the one before.
TEST_F(FileCommandsTest, RenameChecksTheNameUntilOneIsFree)
{
    Open("Openings.4MD", true);
    {
        ScriptedModals modals;
        modals.Then(Answer("Rename Ebook", "Openings", "Other", false));
        window->AskToRenameEbook();
    }
    EXPECT_TRUE(ShownTexts().empty());
    EXPECT_EQ(window->GetFileName(), File("Openings.4MD"));

    {
        ScriptedModals modals;
        modals.Then(Answer("Rename Ebook", "Openings", "Openings"));   // unchanged: the file exists
        modals.Then(Answer("Rename Ebook", "Openings", "New:Name"));
        modals.Then(Answer("Rename Ebook", "New:Name", "../x"));
        modals.Then(Answer("Rename Ebook", "../x", "   "));
        // The offer is empty here because the three blanks typed before were already trimmed away.
        modals.Then(Answer("Rename Ebook", "", "Rep2   "));   // blanks removed before the checks
        window->RunEbookCommand({TEbookCommand::kAskToRenameEbook});
    }
    // Four messages for five answers, in order: Openings exists, New:Name and ../x hold forbidden
    // characters, and the blanks leave no name. Rep2 is accepted without a message.
    EXPECT_EQ(ShownTexts(), (std::vector<std::string>{kExists, kCharacters, kCharacters, "The file name cannot be blank."}));
    EXPECT_EQ(window->GetFileName(), File("Rep2.4MD"));
    EXPECT_EQ(window->fBook->GetFileName(), File("Rep2.4MD"));
    EXPECT_EQ(window->windowTitle(), "Rep2");
    EXPECT_TRUE(fs::exists(File("Rep2.4MD")));
    EXPECT_FALSE(fs::exists(File("Openings.4MD")));
    // Had ../x been taken as a path, the file would have landed one folder up.
    EXPECT_FALSE(fs::exists(folder.parent_path() / "x.4MD"));
    // The window goes on writing to the renamed file.
    window->CommentEditor->setPlainText("after the rename");
    window->UpdateTheBook();
    // The query needs no WHERE clause: no move has been played, so the starting position is the
    // only one stored.
    EXPECT_EQ(Sqlite(File("Rep2.4MD"), "SELECT fcomments FROM tMainPosition"), "after the rename");
}

TEST_F(FileCommandsTest, RenameRefusedByTheStoreKeepsTheOldFile)
{
    // With its extension the name comes to 304 characters, while common Linux file systems stop at
    // 255 bytes. It is neither blank nor taken and has no forbidden character, so only the rename
    // itself can fail.
    Open("Openings.4MD", true);
    // A name that passes the window's checks but that the store cannot use (too long for the file system).
    const std::string tooLong(300, 'n');
    ScriptedModals modals;
    modals.Then(Answer("Rename Ebook", "Openings", tooLong));
    window->AskToRenameEbook();
    std::vector<std::string> texts = ShownTexts();
    ASSERT_FALSE(texts.empty());
    // Only the last text is compared, which leaves room for other messages before it.
    EXPECT_EQ(texts.back(), "RenameFile() failed.");
    EXPECT_EQ(window->GetFileName(), File("Openings.4MD"));
    EXPECT_EQ(window->windowTitle(), "Openings");
    // A failed rename must leave the ebook open under its old name, or the window would have
    // nothing to write to.
    EXPECT_TRUE(window->fBook->IsOpen());
    EXPECT_TRUE(fs::exists(File("Openings.4MD")));
}

TEST_F(FileCommandsTest, CopyHoldsTheLastEditAndTheWindowStaysOnTheOriginal)
{
    Open("Openings.4MD", true);
    DragLine("e2e4 e7e5");
    window->CommentEditor->setPlainText("typed just before");
    // The comment is still waiting in the window at this point. It can reach the copy only if the
    // command stores the position shown before it copies the file.
    ASSERT_TRUE(window->fBookNeedsUpdated);
    {
        ScriptedModals modals;
        // The ebook's own name is refused like any other existing file, and the dialog then comes
        // back offering it.
        modals.Then(Answer("Copy Ebook", "Openings - copy", "Openings"));
        modals.Then(Answer("Copy Ebook", "Openings", "Openings - copy  "));
        window->RunEbookCommand({TEbookCommand::kAskToCopyEbook});
    }
    EXPECT_EQ(ShownTexts(), (std::vector<std::string>{kExists, "The ebook was copied."}));
    const std::string copy = File("Openings - copy.4MD");
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_EQ(Sqlite(copy, "PRAGMA integrity_check"), "ok");
    const std::string count = "SELECT count(*) FROM tMainPosition";
    // Two moves give three positions: the start, the one after e4 and the one after e5.
    EXPECT_EQ(Sqlite(copy, count), "3");
    EXPECT_EQ(Sqlite(copy, count), Sqlite(File("Openings.4MD"), count));
    // The comment is stored with a line break at its end. The \n becomes a real line break inside
    // the SQL text, since SQLite knows no backslash escapes.
    EXPECT_EQ(Sqlite(copy, "SELECT count(*) FROM tMainPosition WHERE fcomments = 'typed just before\n'"), "1");
    EXPECT_EQ(window->GetFileName(), File("Openings.4MD"));
    EXPECT_EQ(window->fBook->GetFileName(), File("Openings.4MD"));
    EXPECT_TRUE(window->fBook->IsOpen());

    // Cancel copies nothing.
    ScriptedModals modals;
    modals.Then(Answer("Copy Ebook", "Openings - copy", "Third", false));
    window->AskToCopyEbook();
    EXPECT_FALSE(fs::exists(File("Third.4MD")));
}

TEST_F(FileCommandsTest, DeleteLeavesNoFileAndTheWindowCloses)
{
    Open("Openings.4MD", true);
    DragLine("e2e4");
    window->CommentEditor->setPlainText("not kept");
    dialogs->QueueAnswer(false);
    window->AskToDeleteEbook();
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{
                                "Deleting an ebook is permanent.\rAre you sure you want to delete this ebook? Openings.4MD"});
    EXPECT_TRUE(fs::exists(File("Openings.4MD")));
    EXPECT_TRUE(window->isVisible());

    // A QPointer turns null when its object is destroyed, which the plain window pointer can't
    // show.
    QPointer<TEbookWindow> deleted = window;
    dialogs->QueueAnswer(true);
    window->RunEbookCommand({TEbookCommand::kAskToDeleteEbook});
    // No event loop runs in the test, so the deferred deletion of the window has to be delivered
    // by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(deleted.isNull());
    window = nullptr;
    ShownTexts();
    EXPECT_FALSE(fs::exists(File("Openings.4MD")));
    EXPECT_FALSE(fs::exists(File("Openings.4MD-journal")));
    // An empty folder also rules out that closing the window wrote the pending comment to a new
    // file.
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(FileCommandsTest, AboutShowsTheFactsAndOffersTheReset)
{
    const std::string ebook = File("Fischer.4MD");
    {
        TBook45 book;
        ASSERT_TRUE(book.CreateDatabase(ebook));
        book.OpenDatabase(ebook);
        TPGNImporterThreaded importer;
        importer.SetStartingValues(&book, std::string(ORVANTA_DATA_DIR) + "/pgn-small/pgn-extract-fischer.pgn",
                                   TNoveltyColorMarks{}, false, kImportWhiteAndBlackGames, Str80(""));
        importer.Execute();
        ASSERT_GT(importer.GetNumberOfGamesImported(), 0) << "data set pgn-small missing in " ORVANTA_DATA_DIR;
        // Gives the ebook its single named position, the "1" expected in the dialog.
        book.UpdateBoardName(TChessPosition::InitialBoard(), "Start");
        // Has to come before SaveEbookPreferences(), so that the flag is stored in the file and
        // the window later opens the ebook read-only.
        book.SetReadOnly(true);
        book.SaveEbookPreferences();
        book.CloseDatabase();
    }
    const int positions = std::stoi(Sqlite(ebook, "SELECT count(*) FROM tMainPosition"));
    // Above 1000 the count is sure to hold a thousands separator, as in 1,234, which the comma
    // check in the dialog relies on.
    ASSERT_GT(positions, 1000);
    Open("Fischer.4MD", false);
    dialogs->Clear();
    // Makes a script that checks the labels and then leaves by OK or by the reset button. The
    // inner lambda copies what it needs because it runs after this call has returned.
    auto facts = [&](bool reset) {
        return [=](QDialog& d) {
            auto& about = static_cast<TAboutThisEbookDialog&>(d);
            EXPECT_EQ(about.windowTitle(), "About This Book");
            EXPECT_EQ(about.BookNameLabel->text().toStdString(), ebook);
            EXPECT_EQ(about.NumberOfPositionsLabel->text().toStdString(),
                      InsertThousandsSeparators(std::to_string(positions)));
            EXPECT_NE(about.NumberOfPositionsLabel->text().indexOf(','), -1);
            EXPECT_EQ(about.NumberOfNamesLabel->text(), "1");
            EXPECT_EQ(about.PositionsTrainedLabel->text(), "0");
            EXPECT_EQ(about.ReadOnlyLabel->text(), "YES");
            EXPECT_EQ(about.DataVersionLabel->text(), "106");
            (reset ? about.Button2 : about.OKButton)->click();
        };
    };
    const std::string question = "Are you sure you want to reset this ebook's settings\rto their original settings?";
    ScriptedModals modals;
    modals.Then(facts(false));
    window->RunEbookCommand({TEbookCommand::kShowAboutEbookWindow});
    EXPECT_TRUE(ShownTexts().empty());

    modals.Then(facts(true));
    dialogs->QueueAnswer(false);
    window->ShowAboutEbookWindow();
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{question});
    EXPECT_TRUE(window->BookOpenedReadOnly());

    // The script expects YES for read-only once more, which also shows that the declined reset
    // changed nothing.
    modals.Then(facts(true));
    dialogs->QueueAnswer(true);
    window->ShowAboutEbookWindow();
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{question});
    // Compared with a freshly made record and not with a fixed value, so the test follows the
    // default if that changes.
    EXPECT_EQ(window->fBook->GetEbookPreferences().ReadOnly, TEbookPreferencesRecord{}.ReadOnly);
}

} // namespace
