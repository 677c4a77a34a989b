// The import job under the offscreen platform: progress, figures, Stop, Escape and close, the
// naming question, and the options dialog for pasted PGN.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <algorithm>
#include <fstream>
#include <iterator>

#include "BookToPGNProgressDialog.h"
#include "EPDAnalyzeDialogs.h"
#include "EPDImportDialogs.h"
#include "FENNamingInstructionsDialog.h"
#include "Globals.h"
#include "ProgressWindowChecks.h"
#include "ModalRunner.h"
#include "PGNImportProgressThreadedDialog.h"
#include "PrePGNClipboardImportDialog.h"
#include "SqliteDb.h"
#include "Utils.h"
#include "test_support.h"

namespace {

const std::string kFischer = ORVANTA_DATA_DIR "/pgn-small/pgn-extract-fischer.pgn";
const std::string kMedium = ORVANTA_DATA_DIR "/pgn-medium/gnuchess-book-medium.pgn";
const std::string kMateInTwo = ORVANTA_DATA_DIR "/pgn-small/pychess-mate-in-2-fen.pgn";

// Installs a modal runner for one test and restores the previous one.
class ScopedModalRunner {
public:
    explicit ScopedModalRunner(TModalRunner runner) : fPrevious(SetModalRunner(std::move(runner))) {}
    ~ScopedModalRunner() { SetModalRunner(std::move(fPrevious)); }

private:
    TModalRunner fPrevious;
};

class ImportDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApplication();
        fSaved = gPreferences;
        gPreferences.ImportNumberOfPlies = 500;
        gPreferences.ImportPutGameHeaderInLastPositionComment = false;
        gPreferences.ImportSuppressDuplicateCommentLines = true;
    }
    void TearDown() override { gPreferences = fSaved; }

    void Start(TPGNImportProgressThreadedDialog& dialog, const std::string& file)
    {
        dialog.SetValues(book.get(), nullptr, nullptr, file, TNoveltyColorMarks{false, true, false}, false,
                         kImportWhiteAndBlackGames, Str80());
    }

    ScratchBook book;
    ScopedScriptedDialogs messages;

private:
    TProgramPreferencesRecord fSaved;
};

TEST_F(ImportDialog, ShowsProgressAndFigures)
{
    TPGNImportProgressThreadedDialog dialog;
    Start(dialog, kFischer);
    EXPECT_EQ(dialog.ImportingFromLabel->text().toStdString(), kFischer);
    dialog.Execute();
    EXPECT_TRUE(dialog.FinishedProperly());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.GetNumberOfGamesImported(), 34);
    EXPECT_EQ(dialog.ProgressBar->value(), 100);
    EXPECT_EQ(dialog.Label3->text(), "Games Imported:");
    EXPECT_EQ(dialog.Label2->text(), "Lines Read:");
    EXPECT_EQ(dialog.GamesImportedLabel->text(), "34");
    EXPECT_EQ(dialog.windowTitle(), "Importing PGN");

    // Without GetNumberOfLinesRead the next import may not be prepared.
    EXPECT_THROW(Start(dialog, kFischer), EInternalCheck);
    const std::int64_t lines = dialog.GetNumberOfLinesRead();
    // The counter starts at 1 and counts every line feed of this file (it has no comments).
    std::ifstream in(kFischer, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(lines, 1 + std::count(text.begin(), text.end(), '\n'));
    EXPECT_EQ(dialog.LinesReadLabel->text().toStdString(), InsertThousandsSeparators(std::to_string(lines)));
    EXPECT_NO_THROW(Start(dialog, kFischer));
    EXPECT_EQ(dialog.GamesImportedLabel->text(), "34");   // the labels keep the last figures
    EXPECT_THROW(dialog.DoneStopButtonClick(), EInternalCheck);
}

// Runs `step` once the import has reported at least `games` games (the labels keep the
// figures of the import before until the first report).
void AtGames(TPGNImportProgressThreadedDialog& dialog, std::int64_t games, std::function<void()> step)
{
    auto* timer = new QTimer(&dialog);
    QObject::connect(timer, &QTimer::timeout, &dialog, [&dialog, timer, games, step] {
        if (dialog.GetNumberOfGamesImported() < games)
            return;
        timer->stop();
        timer->deleteLater();
        step();
    });
    timer->start(2);
}

TEST_F(ImportDialog, StopEndsTheImportMidFile)
{
    TPGNImportProgressThreadedDialog dialog;
    Start(dialog, kMedium);
    AtGames(dialog, 20, [&] { dialog.DoneStopButton->click(); });
    dialog.Execute();
    EXPECT_FALSE(dialog.FinishedProperly());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_GE(dialog.GetNumberOfGamesImported(), 20);
    EXPECT_LT(dialog.GetNumberOfGamesImported(), 20678);
    EXPECT_LT(dialog.ProgressBar->value(), 100);
    // A Stop after the end reaches nothing.
    EXPECT_NO_THROW(dialog.DoneStopButtonClick());
    dialog.GetNumberOfLinesRead();
    EXPECT_GT(book->NumberOfPositions(), 0);
}

// Escape leaves the import running; closing the window asks, No goes on, Yes stops.
TEST_F(ImportDialog, EscapeDoesNotStopAndClosingAsks)
{
    TPGNImportProgressThreadedDialog dialog;
    Start(dialog, kMedium);
    std::int64_t atEscape = 0, atNo = 0;
    bool visibleAfterEscape = false, visibleAfterNo = false;
    AtGames(dialog, 20, [&] {
        atEscape = dialog.GetNumberOfGamesImported();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        visibleAfterEscape = dialog.isVisible();
        AtGames(dialog, atEscape + 50, [&] {
            messages->QueueAnswer(false);
            dialog.close();
            visibleAfterNo = dialog.isVisible();
            atNo = dialog.GetNumberOfGamesImported();
            AtGames(dialog, atNo + 50, [&] {
                messages->QueueAnswer(true);
                dialog.close();
            });
        });
    });
    dialog.Execute();
    EXPECT_TRUE(visibleAfterEscape);
    EXPECT_TRUE(visibleAfterNo);
    EXPECT_GE(atNo, atEscape + 50);
    EXPECT_GE(dialog.GetNumberOfGamesImported(), atNo + 50);
    EXPECT_LT(dialog.GetNumberOfGamesImported(), 20678);
    EXPECT_FALSE(dialog.FinishedProperly());
    EXPECT_FALSE(dialog.isVisible());
    std::vector<std::string> asked;
    for (const auto& shown : messages->TakeShown())
        asked.push_back(shown.text);
    EXPECT_EQ(asked, (std::vector<std::string>{"Stop the import?", "Stop the import?"}));
    dialog.GetNumberOfLinesRead();
}

// The modeless progress windows of the other jobs: Escape neither hides nor stops, closing
// asks with the job's word, No goes on, Yes sets the stop request (the job then hides it).
TEST_F(ImportDialog, ModelessProgressWindowsTakeEscapeAndCloseAlike)
{
    TBookToPGNProgressDialog exportDialog;
    TEPDAnalyzeProgressDialog analyzeDialog;
    TEPDImportProgressDialog importDialog;
    ExpectEscapeIgnoredAndClosingAsks(exportDialog, exportDialog.fWantsToStop, "Stop the export?", *messages);
    ExpectEscapeIgnoredAndClosingAsks(analyzeDialog, analyzeDialog.fWantsToStop, "Stop the analysis?", *messages);
    ExpectEscapeIgnoredAndClosingAsks(importDialog, importDialog.fWantsToStop, "Stop the import?", *messages);
}

TEST_F(ImportDialog, NamingQuestionComesOnceAndCancelStops)
{
    int questions = 0;
    ScopedModalRunner runner([&](QDialog& d) {
        ++questions;
        auto* naming = dynamic_cast<TFENNamingInstructionsDialog*>(&d);
        EXPECT_NE(naming, nullptr);
        return static_cast<int>(QDialog::Rejected);
    });
    TPGNImportProgressThreadedDialog dialog;
    Start(dialog, kMateInTwo);
    dialog.Execute();
    EXPECT_EQ(questions, 1);
    EXPECT_FALSE(dialog.FinishedProperly());
    EXPECT_EQ(dialog.GetNumberOfGamesImported(), 0);
}

// A store failure that ends the import is told once: by the store when its guard showed it
// (a write the file refuses), else by the import with its line (the write lock held by
// another program, which the import asks for outside the store's guard).
TEST_F(ImportDialog, AFailureThatEndsTheImportIsToldOnce)
{
    struct Case {
        const char* name;
        const char* otherConnection;   // run on a second connection, kept open during the import
        const char* shownStart;        // how the one message begins
        const char* cause;             // what it says of the failure
    };
    const Case cases[] = {
        {"write refused",
         "CREATE TRIGGER refuse BEFORE INSERT ON tMainPosition BEGIN SELECT RAISE(ABORT, 'refused'); END", "",
         "refused"},
        {"locked by another program", "BEGIN IMMEDIATE", "The PGN import stopped on line 1: ", "locked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchBook ebook;
        TSqliteDatabase other;
        other.Open(ebook.Folder().File("test.4MD"), false);
        other.Exec(c.otherConnection);
        TPGNImportProgressThreadedDialog dialog;
        dialog.SetValues(ebook.get(), nullptr, nullptr, kFischer, TNoveltyColorMarks{false, true, false}, false,
                         kImportWhiteAndBlackGames, Str80());
        dialog.Execute();
        EXPECT_FALSE(dialog.FinishedProperly());
        dialog.GetNumberOfLinesRead();
        const auto shown = messages->TakeShown();
        std::string texts;
        for (const auto& one : shown)
            texts += "[" + one.text + "]";
        ASSERT_EQ(shown.size(), 1u) << texts;
        EXPECT_EQ(shown[0].text.rfind(c.shownStart, 0), 0u) << shown[0].text;
        EXPECT_NE(shown[0].text.find(c.cause), std::string::npos) << shown[0].text;
        if (other.InTransaction())
            other.Exec("ROLLBACK");
        other.Close();
        EXPECT_EQ(ebook->NumberOfPositions(), 0);
    }
}

TEST_F(ImportDialog, SequentialNamesAndTheNumberComesBack)
{
    gPreferences.FENImportNamingInstruction = 1;
    ScopedModalRunner runner([&](QDialog& d) {
        auto& naming = dynamic_cast<TFENNamingInstructionsDialog&>(d);
        EXPECT_FALSE(naming.WhitePlayerLabel->text().isEmpty());
        naming.RadioButtonCreateSequentialNames->click();
        naming.SequentialNameEditor->setText("Mate");
        naming.SequentialNumberSpinEdit->setValue(1);
        naming.DoNotOverwriteExistingNamesCheckBox->setChecked(true);
        return static_cast<int>(QDialog::Accepted);
    });
    TPGNImportProgressThreadedDialog dialog;
    Start(dialog, kMateInTwo);
    dialog.Execute();
    EXPECT_TRUE(dialog.FinishedProperly());
    EXPECT_EQ(dialog.GetNumberOfGamesImported(), 166);
    EXPECT_EQ(gPreferences.FENImportNamingInstruction, 2);
    EXPECT_EQ(gPreferences.FENImportStartingSequentialName, "Mate");
    // Each game after the first finds the last name taken and moves the number on.
    EXPECT_EQ(gPreferences.FENImportStartingSequentialNumber, 166);
    EXPECT_TRUE(book->BoardNameExists(BoardNameType("Mate-0166")));
}

TEST_F(ImportDialog, NamingPreview)
{
    struct Case {
        int mode;
        const char* click;      // radio button clicked in the dialog, or nullptr
        const char* preview;
        bool editorsEnabled;
        int storedMode;         // mode in the preferences after OK
    } cases[] = {
        {2, nullptr, "Puzzle-0007", true, 2},
        {2, "RadioButtonUseWhitePlayerNames", "Alpha", false, 3},
        {2, "RadioButtonUseBlackPlayerNames", "Beta", false, 4},
        {2, "RadioButtonUseWhiteAndBlackNames", "Alpha-Beta", false, 5},
        {2, "RadioButtonUseFENNotation", "8/8/8/8/8/8/8/K6k w - -", false, 6},
        {2, "RadioButtonDoNotNameThem", "", false, 1},
        {9, nullptr, "", false, 9},
    };
    for (const auto& c : cases) {
        gPreferences.FENImportNamingInstruction = c.mode;
        gPreferences.FENImportStartingSequentialName = "Puzzle";
        gPreferences.FENImportStartingSequentialNumber = 7;
        ScopedModalRunner runner([&](QDialog& d) {
            if (c.click)
                d.findChild<QRadioButton*>(c.click)->click();
            EXPECT_EQ(d.findChild<QLabel*>("PositionNameLabel")->text().toStdString(), c.preview) << c.mode;
            EXPECT_EQ(d.findChild<QLineEdit*>("SequentialNameEditor")->isEnabled(), c.editorsEnabled);
            EXPECT_EQ(d.findChild<QSpinBox*>("SequentialNumberSpinEdit")->isEnabled(), c.editorsEnabled);
            return static_cast<int>(QDialog::Accepted);
        });
        TFENNamingInstructionsDialog dialog;
        dialog.Setup("Alpha", "Beta", "8/8/8/8/8/8/8/K6k w - -");
        EXPECT_TRUE(dialog.Execute());
        EXPECT_EQ(gPreferences.FENImportNamingInstruction, c.storedMode) << (c.click ? c.click : "");
    }
}

TEST_F(ImportDialog, PastePGNOptions)
{
    struct Case {
        int answer;
        int storedPlies;
    } cases[] = {{QDialog::Accepted, 500}, {QDialog::Rejected, 999}};
    for (const auto& c : cases) {
        gPreferences.ImportNumberOfPlies = 999;
        gPreferences.NoveltyHighlightColors = TNoveltyColorMarks{false, true, false};
        ScopedModalRunner runner([&](QDialog& d) {
            EXPECT_EQ(d.findChild<QSpinBox*>("NumberOfPliesToImportSpinEdit")->value(), 500);
            EXPECT_TRUE(d.findChild<QCheckBox*>("YellowCheckBox")->isChecked());
            d.findChild<QCheckBox*>("RedCheckBox")->setChecked(true);
            return c.answer;
        });
        TPrePGNClipboardImportDialog dialog;
        EXPECT_EQ(dialog.Execute(), c.answer == QDialog::Accepted);
        EXPECT_EQ(gPreferences.ImportNumberOfPlies, c.storedPlies);
        EXPECT_EQ(gPreferences.NoveltyHighlightColors.Red, c.answer == QDialog::Accepted);
    }
}

}  // namespace
