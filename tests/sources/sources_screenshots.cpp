// Pictures of the watched-files window with rows, its row editor and the ICC wizard's
// target-ebook dialog, in a scratch home folder (run under an X server):
//   sources_screenshots DOCS_FOLDER

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QRadioButton>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "Globals.h"
#include "ICCWizardDialogs.h"
#include "MainWindow.h"
#include "OutsideGameSources.h"
#include "UserDialogs.h"
#include "WatchPGNFileEditFileDialog.h"
#include "ScratchProgramRun.h"
#include "WatchPGNFilesWindow.h"

namespace fs = std::filesystem;

namespace {
// Shows the widget, runs the event loop for 300 ms so that layout and painting can finish, then
// grabs it into an image whose format follows the file's suffix. A failed save is reported and
// returned, not thrown, and the target folder is not created here. The widget stays visible, so
// the caller hides it.
bool Save(QWidget& w, const fs::path& file)
{
    w.show();
    w.raise();
    QTest::qWait(300);
    const bool ok = w.grab().save(QString::fromStdString(file.string()));
    std::printf("%s %s\n", ok ? "saved" : "FAILED", file.c_str());
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: sources_screenshots DOCS_FOLDER\n");
        return 2;
    }
    const fs::path docs = argv[1];
    // Built before the application and the form, and as a local destroyed after both.
    const TScratchHome scratchHome("sources_shots");
    const fs::path& home = scratchHome.Path();
    QApplication app(argc, argv);
    ScriptedDialogs dialogs;
    // The former handler is kept because dialogs is a local: it has to be put back before dialogs
    // goes out of scope.
    UserDialogs* previous = SetUserDialogs(&dialogs);
    InstallOutsideGameSources();
    bool ok = true;
    {
        // The form lives in an inner block, so it is destroyed while the scripted dialogs are
        // still installed.
        TORVMainForm form;
        TOutsideGameSources& sources = *OutsideGameSourcesOf(form);
        TWatchPGNFilesWindow& window = *sources.WatchPGNFilesWindow();
        const std::string folder = (home / "Chess Database").string() + "/";
        // Two files times two colours give four rows, white before black for each file. The names
        // are just text for the picture; the files are not created here.
        for (const char* file : {"DatabaseMan 2026-12.pgn", "DatabaseMan 2027-01.pgn"})
            for (bool white : {true, false}) {
                TWatchPGNFileRecord row;
                row.SourceFile = Str255(folder + file);
                row.TargetFile = Str255(gPreferences.PGNFolder + "My ICC Games.PGN");
                row.TargetBook = Str255(gPreferences.BookFolder + (white ? "My White Repertoire.4MD" : "My Black Repertoire.4MD"));
                row.GamesToImport = white ? kImportWhiteGamesOnly : kImportBlackGamesOnly;
                row.PlayerName = Str80("DatabaseMan");
                window.AddARow(row);
            }
        // List box rows count from 0, so this highlights the second row: the 2026-12 file with the
        // black games.
        window.PGNFileListBox->setCurrentRow(1);
        // With &= the call on the right runs even after an earlier failure, so one bad picture
        // does not stop the others, yet still makes the exit code 1.
        ok &= Save(window, docs / "watched-files-window.png");
        window.hide();

        TWatchPGNFileEditFileDialog& editor = *sources.WatchPGNFileEditFileDialog();
        // The widgets are filled directly instead of through Execute, so Save can show the editor
        // without waiting for an answer.
        editor.WatchThisPGNFileLabel->setText(QString::fromStdString(folder + "DatabaseMan 2026-12.pgn"));
        editor.MoveGamesToThisPGNFileLabel->setText(QString::fromStdString(gPreferences.PGNFolder + "My ICC Games.PGN"));
        editor.ImportGamesIntoThisBookLabel->setText(
            QString::fromStdString(gPreferences.BookFolder + "My White Repertoire.4MD"));
        // The name goes in before the colour choice, because the choices are disabled while the
        // name is empty.
        editor.PlayerNameEdit->setText("DatabaseMan");
        editor.RadioButtonOnlyWhiteGames->setChecked(true);
        ok &= Save(editor, docs / "watched-file-editor.png");
        editor.hide();

        TICCWizardAskForTargetEbookDialog& ebook = *sources.ICCWizardAskForTargetEbookDialog;
        ebook.SetExplanation("The moves of the games will be imported into an ebook that you choose. It is usually "
                             "an ebook containing your repertoire. Here you choose the ebook that will get the moves "
                             "from the games where you played White.");
        ebook.SetFileName(gPreferences.BookFolder + "My White Repertoire.4MD");
        ebook.SetRequestText("Choose an ebook that will get the moves from your games as WHITE.");
        // The height is taken from the size hint after the texts are set, since they determine the
        // room needed.
        ebook.resize(520, ebook.sizeHint().height());
        ok &= Save(ebook, docs / "icc-wizard-ebook.png");
        ebook.hide();
    }
    SetUserDialogs(previous);
    return ok ? 0 : 1;
}
