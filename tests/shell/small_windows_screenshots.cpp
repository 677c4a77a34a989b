// Pictures of the shell's small windows, shown as real windows in a scratch home folder
// (run under an X server, e.g. xvfb-run -a):
//   small_windows_screenshots <folder> <sample-data-folder>
// writes update-available.png, about.png, welcome.png, install-samples.png and
// debug-information.png there.

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "Globals.h"
#include "InstallSampleEbooksDialog.h"
#include "MainWindow.h"
#include "ModalRunner.h"
#include "SmallWindows.h"
#include "ScratchProgramRun.h"
#include "UserDialogs.h"

namespace fs = std::filesystem;

namespace {

bool Save(QWidget& window, const fs::path& file)
{
    window.show();
    window.raise();
    window.activateWindow();
    if (!QTest::qWaitForWindowExposed(&window, 5000))
        std::fprintf(stderr, "waited in vain: the picture may show an earlier state\n");
    QTest::qWait(200);
    const bool saved = window.grab().save(QString::fromStdString(file.string()));
    window.hide();
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: small_windows_screenshots <folder> <sample-data-folder>\n");
        return 2;
    }
    const fs::path out = argv[1];
    const TScratchHome scratchHome("smallshots");
    setenv("ORVANTA_RESOURCES_FOLDER", fs::path(argv[2]).parent_path().c_str(), 1);

    QApplication app(argc, argv);
    ScriptedDialogs dialogs;
    UserDialogs* previous = SetUserDialogs(&dialogs);
    bool saved = true;
    {
        TORVMainForm mainWindow;
        mainWindow.show();
        saved &= Save(*mainWindow.UpdateAvailableDialog(), out / "update-available.png");
        TAboutOrvantaDialog about(&mainWindow);
        saved &= Save(about, out / "about.png");
        saved &= Save(*mainWindow.WelcomeDialog(), out / "welcome.png");
        // The installer as Execute fills it; the shot is taken in place of the modal loop.
        TInstallSampleEbooksDialog& installer = *mainWindow.InstallSampleEbooksDialog();
        SetModalRunner([&](QDialog&) {
            saved &= Save(installer, out / "install-samples.png");
            return int(QDialog::Rejected);
        });
        installer.Execute(gPreferences.BookFolder);
        SetModalRunner(nullptr);
        TDebugInformationDialog debug(&mainWindow);
        debug.GetFilesButton->click();
        saved &= Save(debug, out / "debug-information.png");
        mainWindow.close();
    }
    SetUserDialogs(previous);
    return saved ? 0 : 1;
}
