// The PGN export option dialogs and the progress dialog, driven by their controls.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>
#include <functional>

#include "BookToPGNProgressDialog.h"
#include "Globals.h"
#include "ModalRunner.h"
#include "PreExportToPGNDialogs.h"
#include "TestFiles.h"
#include "test_support.h"

namespace {

// Answers every modal dialog with the given function for the lifetime of the guard.
class ScopedRunner {
public:
    // The call that installs the new runner also hands back the old one, so guards in nested
    // scopes unwind in the right order.
    explicit ScopedRunner(std::function<int(QDialog&)> runner) : fPrevious(SetModalRunner(std::move(runner))) {}
    ~ScopedRunner() { SetModalRunner(fPrevious); }

private:
    TModalRunner fPrevious;
};

// Loads known values that all differ from what the shared check later types into the controls,
// apart from the file name, which no control edits there. A field that was not written back
// therefore shows up as a mismatch.
void SetPreferences()
{
    TProgramPreferencesRecord& p = gPreferences;
    p.PGNExportFileName = "/home/user/pgn/Repertoire.PGN";
    p.PGNExportAppendOrErase = kErase;
    p.PGNExportExportComments = true;
    p.PGNExportEvent = "Club";
    p.PGNExportSite = "Town";
    p.PGNExportDateYear = "2024";
    p.PGNExportDateMonth = "5";
    p.PGNExportDateDay = "17";
    p.PGNExportRound = "3";
    p.PGNExportWhite = "White, A";
    p.PGNExportBlack = "Black, B";
    p.PGNExportGameResult = static_cast<GameResultType>(9);   // outside the four results
    p.PGNExportECO = "C60";
}

// A template because the two dialogs are reached through controls of the same names rather than a
// common type. Expected is the value Execute must return for the given button; everything else
// must come out the same for both buttons.
template <class Dialog>
void ExpectShownAndWrittenBackOnEitherButton(Dialog& dialog, const char* button, bool expected)
{
    // Loaded afresh on every call, because the previous call ended with its edits in the
    // preferences.
    SetPreferences();
    // Stands in for the modal loop inside Execute: the checks see what Execute put in the
    // controls, and the edits after them are what it has to write back.
    ScopedRunner runner([&](QDialog& d) {
        EXPECT_EQ(&d, &dialog);
        EXPECT_TRUE(dialog.RadioButtonErase->isChecked());
        EXPECT_FALSE(dialog.RadioButtonAppend->isChecked());
        EXPECT_TRUE(dialog.CheckBoxExportComments->isChecked());
        EXPECT_EQ(dialog.EventEdit->text(), "Club");
        EXPECT_EQ(dialog.DateMonthEdit->text(), "5");
        // The stored value 9 matches no result, so the box has to fall back to its Unknown entry.
        EXPECT_EQ(dialog.ResultComboBox->currentText(), "Unknown");
        EXPECT_EQ(dialog.ECOEdit->text(), "C60");
        dialog.RadioButtonAppend->setChecked(true);
        dialog.CheckBoxExportComments->setChecked(false);
        dialog.EventEdit->setText("Open");
        dialog.SiteEdit->setText("City");
        // These four texts are one character too long and must lose their end: "20256" comes back
        // as "2025", "123" as "12", "045" as "04" and "10b" as "10". They are cut as text, not
        // read as numbers, or "045" would lose its zero instead.
        dialog.DateYearEdit->setText("20256");
        dialog.DateMonthEdit->setText("123");
        dialog.DateDayEdit->setText("045");
        dialog.RoundEdit->setText("10b");
        dialog.WhiteEdit->setText(" W ");
        dialog.BlackEdit->setText("");
        dialog.ResultComboBox->setCurrentIndex(2);
        dialog.ECOEdit->setText("?");
        // Looked up by object name, so both dialogs must name their buttons exactly as the test
        // passes them. The template keyword is required because the type of dialog depends on the
        // template parameter.
        dialog.template findChild<QPushButton*>(button)->click();
        return dialog.result();
    });
    // The button decides only this return value; the edits are expected in the preferences after
    // Cancel too.
    EXPECT_EQ(dialog.Execute(), expected);
    const TProgramPreferencesRecord& p = gPreferences;
    EXPECT_EQ(p.PGNExportAppendOrErase, kAppend);
    EXPECT_FALSE(p.PGNExportExportComments);
    EXPECT_EQ(p.PGNExportEvent, "Open");
    EXPECT_EQ(p.PGNExportSite, "City");
    EXPECT_EQ(p.PGNExportDateYear.str(), "2025");
    EXPECT_EQ(p.PGNExportDateMonth.str(), "12");
    EXPECT_EQ(p.PGNExportDateDay.str(), "04");
    EXPECT_EQ(p.PGNExportRound.str(), "10");
    EXPECT_EQ(p.PGNExportWhite, " W ");
    EXPECT_EQ(p.PGNExportBlack, "");
    EXPECT_EQ(p.PGNExportGameResult, kDraw);
    EXPECT_EQ(p.PGNExportECO, "?");
    EXPECT_EQ(p.PGNExportFileName, "/home/user/pgn/Repertoire.PGN");
}

TEST(PreExportDialogs, ControlsShowThePreferencesAndGoBackWhicheverButtonCloses)
{
    // Comes before the first dialog is asked for, since Qt aborts when a widget is built without
    // an application object.
    TestApplication();
    for (const char* button : {"OKButton", "CancelButton"}) {
        // Both passes fail at the same places in the helper, so the trace tells which button was
        // being tried.
        SCOPED_TRACE(button);
        // Converted to a string because comparing two character pointers would compare addresses.
        const bool ok = std::string(button) == "OKButton";
        ExpectShownAndWrittenBackOnEitherButton(PreExportToPGNDialog(), button, ok);
        ExpectShownAndWrittenBackOnEitherButton(PreExportLineToPGNDialog(), button, ok);
    }
}

TEST(PreExportDialogs, UnknownResultIsStoredBackAsUnknown)
{
    TestApplication();
    SetPreferences();
    // Closes the dialog without touching a control, so the 9 goes into the result box and must
    // come out as kGameResultUnknown, even on a rejected dialog.
    ScopedRunner runner([](QDialog&) { return int(QDialog::Rejected); });
    PreExportToPGNDialog().Execute();
    EXPECT_EQ(gPreferences.PGNExportGameResult, kGameResultUnknown);
}

TEST(PreExportDialogs, ChosenFileStaysAfterCancelAndTheLabelsFollowIt)
{
    TestApplication();
    SetPreferences();
    ScratchFolder folder;
    std::filesystem::create_directories(folder.File("pgn"));
    std::filesystem::create_directories(folder.File("chosen"));
    const std::string first = folder.File("pgn") + "/Repertoire.PGN";
    const std::string chosen = folder.File("chosen") + "/Lines.PGN";
    gPreferences.PGNExportFileName = first;
    TPreExportToPGNDialog& tree = PreExportToPGNDialog();
    TPreExportLineToPGNDialog& line = PreExportLineToPGNDialog();
    line.CommentMemo->setPlainText("This is just to choose the PGN file and set Append/Erase.");
    std::string saveDialogFolder;
    // This runner is entered again while it is running: the click on the change button opens a
    // file dialog, which arrives here as a nested call. That is why the file dialog is tested for
    // first.
    ScopedRunner runner([&](QDialog& d) {
        if (auto* files = qobject_cast<QFileDialog*>(&d)) {
            // Read before selectFile, because selecting an absolute path can move the dialog to
            // that path's folder.
            saveDialogFolder = files->directory().absolutePath().toStdString();
            files->selectFile(QString::fromStdString(chosen));
            return int(QDialog::Accepted);
        }
        if (&d == &tree) {
            EXPECT_EQ(tree.PGNFileNameLabel->text().toStdString(), "Repertoire.PGN");
            // The tree dialog splits the path over two labels, and the folder part keeps its
            // closing slash.
            EXPECT_EQ(tree.PGNFilePathLabel->text().toStdString(), folder.File("pgn") + "/");
            tree.ChangePGNFileButton->click();
            EXPECT_EQ(tree.PGNFileNameLabel->text().toStdString(), "Lines.PGN");
            EXPECT_EQ(tree.PGNFilePathLabel->text().toStdString(), folder.File("chosen") + "/");
        } else {
            // The line dialog shows the whole path in one label, already the file chosen in the
            // tree dialog, since both read the same preference.
            EXPECT_EQ(line.PGNFileNameLabel->text().toStdString(), chosen);
            // Puts the old name back while the dialog is open, so the final check can pass only if
            // this dialog's own button stores the chosen file.
            gPreferences.PGNExportFileName = first;
            line.ChangePGNFileButton->click();
            EXPECT_EQ(line.PGNFileNameLabel->text().toStdString(), chosen);
        }
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(tree.Execute());
    EXPECT_EQ(saveDialogFolder, folder.File("pgn"));
    EXPECT_EQ(gPreferences.PGNExportFileName, chosen);
    EXPECT_FALSE(line.Execute());
    EXPECT_EQ(gPreferences.PGNExportFileName, chosen);
    EXPECT_EQ(line.CommentMemo->toPlainText(), "This is just to choose the PGN file and set Append/Erase.");
}

// The preferences could not keep a chosen name with a line break: refused when it is chosen,
// and the dialog keeps the file it showed.
TEST(PreExportDialogs, AChosenNameWithALineBreakIsRefused)
{
    TestApplication();
    SetPreferences();
    ScopedScriptedDialogs dialogs;
    ScratchFolder folder;
    const std::string first = folder.File("Repertoire.PGN"), chosen = folder.WriteFile("Two\nLines.PGN", "");
    gPreferences.PGNExportFileName = first;
    TPreExportToPGNDialog& tree = PreExportToPGNDialog();
    ScopedRunner runner([&](QDialog& d) {
        if (auto* files = qobject_cast<QFileDialog*>(&d)) {
            files->selectFile(QString::fromStdString(chosen));
            return int(QDialog::Accepted);
        }
        tree.ChangePGNFileButton->click();
        EXPECT_EQ(tree.PGNFileNameLabel->text().toStdString(), "Repertoire.PGN");
        return int(QDialog::Rejected);
    });
    tree.Execute();
    EXPECT_EQ(gPreferences.PGNExportFileName, first);
    const auto shown = dialogs->TakeShown();
    // An assertion that ends the test, so the next line cannot index an empty list.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, testfiles::kLineBreakRefused);
}

TEST(PreExportDialogs, EmptyFileNameLeavesTheLabelsEmpty)
{
    TestApplication();
    SetPreferences();
    gPreferences.PGNExportFileName.clear();
    // One runner serves both dialogs and tells them apart by type, as only the tree dialog has a
    // separate path label.
    ScopedRunner runner([](QDialog& d) {
        if (auto* tree = qobject_cast<TPreExportToPGNDialog*>(&d)) {
            EXPECT_TRUE(tree->PGNFileNameLabel->text().isEmpty());
            EXPECT_TRUE(tree->PGNFilePathLabel->text().isEmpty());
        } else if (auto* line = qobject_cast<TPreExportLineToPGNDialog*>(&d)) {
            EXPECT_TRUE(line->PGNFileNameLabel->text().isEmpty());
        }
        return int(QDialog::Rejected);
    });
    PreExportToPGNDialog().Execute();
    PreExportLineToPGNDialog().Execute();
    EXPECT_TRUE(gPreferences.PGNExportFileName.empty());
}

TEST(BookToPGNProgress, StopSetsTheRequestAndActivationClearsIt)
{
    TestApplication();
    TBookToPGNProgressDialog& dialog = BookToPGNProgressDialog();
    EXPECT_EQ(dialog.windowTitle(), "Export Ebook to PGN");
    EXPECT_EQ(dialog.LabelSignNumberOfPositions->text(), "Positions:");
    dialog.ButtonStop->click();
    EXPECT_TRUE(dialog.fWantsToStop);
    // Called directly, without showing the dialog. The request stays set until activation, so a
    // stop from one run does not carry into the next.
    dialog.FormActivate();
    EXPECT_FALSE(dialog.fWantsToStop);
}

} // namespace
