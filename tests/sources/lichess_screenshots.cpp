// Pictures of the Lichess setup dialog, the preparation dialog and the two loading windows
// after a failed download, shown as real windows in a scratch home folder (run under an X
// server, e.g. xvfb-run -a):
//   lichess_screenshots <folder>
// writes lichess-setup.png, lichess-loading.png, online-opponent.png and
// online-opponent-loading.png there.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "Globals.h"
#include "LichessDownloads.h"
#include "MainWindow.h"
#include "ModalRunner.h"
#include "ScratchProgramRun.h"
#include "UserDialogs.h"
#include "ZarthFunctionDialogs.h"

namespace fs = std::filesystem;

namespace {

// Shows the window and waits up to 5 seconds for it to be exposed, then 200 ms more so that
// pending painting is done before the grab. A time-out only prints a warning and the picture is
// still taken; the result is false only when the image file could not be written.
bool Save(QWidget& window, const fs::path& file)
{
    window.show();
    window.raise();
    if (!QTest::qWaitForWindowExposed(&window, 5000))
        std::fprintf(stderr, "waited in vain: the picture may show an earlier state\n");
    QTest::qWait(200);
    return window.grab().save(QString::fromStdString(file.string()));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: lichess_screenshots <folder>\n");
        return 2;
    }
    const fs::path out = argv[1];
    const TScratchHome scratchHome("lichessshots");
    // The last argument, 1, replaces a value already in the environment, so an address set by the
    // caller does not win.
    setenv("ORVANTA_LICHESS_SERVER", "http://127.0.0.1:9", 1);   // nothing listens there
    InstallLichessDownloads();

    QApplication app(argc, argv);
    ScriptedDialogs dialogs;
    UserDialogs* previous = SetUserDialogs(&dialogs);
    // Results are gathered with &=, which does not short-circuit, so one failed picture does not
    // keep the later ones from being tried. It still turns the exit code to 1.
    bool saved = true;
    {
        TORVMainForm mainWindow;
        TLichessDownloads& downloads = *LichessDownloadsOf(mainWindow);
        gPreferences.LichessHandle = "MagnusFan";
        TConfigureLichessDialog& setup = *downloads.ConfigureLichessDialog;
        // The runner stands in for the dialog's modal loop: the picture is taken while Execute
        // waits for an answer, and Rejected then ends it like a cancel.
        SetModalRunner([&](QDialog&) {
            saved &= Save(setup, out / "lichess-setup.png");
            return int(QDialog::Rejected);
        });
        setup.Execute();
        SetModalRunner(nullptr);
        downloads.LoadLastLichessGame();
        // qWaitFor keeps the event loop running, which the timer needs for its ticks; the timer
        // going inactive marks the end of the attempt.
        if (!QTest::qWaitFor([&] { return !downloads.LoadLastLichessGameTaskTimer->isActive(); }, 20000))
            std::fprintf(stderr, "waited in vain: the picture may show an earlier state\n");
        saved &= Save(*downloads.LoadingLichessLastGameDialog, out / "lichess-loading.png");
        downloads.LoadingLichessLastGameDialog->hide();

        // The preparation, with two repertoires chosen and its download refused.
        const fs::path books = fs::path(gPreferences.BookFolder);
        fs::create_directories(books);
        // Opening the stream is what creates each file, and the temporary closes it at the end of
        // the statement.
        for (const char* name : {"My White Repertoire.4MD", "My Black Repertoire.4MD"})
            std::ofstream(books / name) << "";
        gPreferences.ZarthHandle = "RivalPlayer";
        gPreferences.ZarthPlayingWhite = true;
        gPreferences.ZarthGameMaximum = 200;
        gPreferences.ZarthIncludeCorrespondenceGames = false;
        gPreferences.ZarthWhiteRepertoire = (books / "My White Repertoire.4MD").string();
        gPreferences.ZarthBlackRepertoire = (books / "My Black Repertoire.4MD").string();
        TPreZarthFunctionLichessDialog& prepare = *downloads.PreZarthFunctionLichessDialog;
        // This runner stays in force during ZarthFunction as well, so it compares addresses: only
        // the preparation dialog is pictured, and any other dialog is just cancelled.
        SetModalRunner([&](QDialog& dialog) {
            if (&dialog == &prepare)
                saved &= Save(prepare, out / "online-opponent.png");
            return int(QDialog::Rejected);
        });
        prepare.Execute();
        downloads.ZarthFunctionLichessTimer->setInterval(50);
        downloads.ZarthFunction();
        if (!QTest::qWaitFor([&] { return !downloads.ZarthFunctionBusy(); }, 30000))
            std::fprintf(stderr, "waited in vain: the picture may show an earlier state\n");
        SetModalRunner(nullptr);
        saved &= Save(*downloads.ZarthFunctionLoadingLichessDialog, out / "online-opponent-loading.png");
        mainWindow.close();
    }
    SetUserDialogs(previous);
    return saved ? 0 : 1;
}
