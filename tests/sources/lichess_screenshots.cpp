// Pictures of the Lichess setup dialog and of the loading window after a failed download,
// shown as real windows in a scratch home folder (run under an X server, e.g. xvfb-run -a):
//   lichess_screenshots <folder>
// writes lichess-setup.png and lichess-loading.png there.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "Globals.h"
#include "LichessDownloads.h"
#include "MainWindow.h"
#include "ModalRunner.h"
#include "ScratchProgramRun.h"
#include "UserDialogs.h"

namespace fs = std::filesystem;

namespace {

bool Save(QWidget& window, const fs::path& file)
{
    window.show();
    window.raise();
    QTest::qWaitForWindowExposed(&window, 5000);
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
    setenv("ORVANTA_UPDATE_SERVER", "", 1);
    setenv("ORVANTA_LICHESS_SERVER", "http://127.0.0.1:9", 1);   // nothing listens there
    InstallLichessDownloads();

    QApplication app(argc, argv);
    ScriptedDialogs dialogs;
    UserDialogs* previous = SetUserDialogs(&dialogs);
    bool saved = true;
    {
        TORVMainForm mainWindow;
        TLichessDownloads& downloads = *LichessDownloadsOf(mainWindow);
        gPreferences.LichessHandle = "MagnusFan";
        TConfigureLichessDialog& setup = *downloads.ConfigureLichessDialog;
        SetModalRunner([&](QDialog&) {
            saved &= Save(setup, out / "lichess-setup.png");
            return int(QDialog::Rejected);
        });
        setup.Execute();
        SetModalRunner(nullptr);
        downloads.LoadLastLichessGame();
        QTest::qWaitFor([&] { return !downloads.LoadLastLichessGameTaskTimer->isActive(); }, 20000);
        saved &= Save(*downloads.LoadingLichessLastGameDialog, out / "lichess-loading.png");
        mainWindow.close();
    }
    SetUserDialogs(previous);
    return saved ? 0 : 1;
}
