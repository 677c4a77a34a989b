// Starts the main window in a scratch home folder, opens an ebook whose bookmark holds a
// short line, and saves a picture of the whole screen with both windows (run under an
// X server, e.g. xvfb-run -s "-screen 0 1700x720x24"):
//   ebook_windows_screenshot <screen.png>

#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "ModalRunner.h"
#include "Book45.h"
#include "EbookWindow.h"
#include "EbookWindowRegistry.h"
#include "Globals.h"
#include "MainWindow.h"
#include "Parser.h"
#include "ScratchProgramRun.h"
#include "UserDialogs.h"

namespace fs = std::filesystem;

namespace {


} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: ebook_windows_screenshot <screen.png>\n");
        return 2;
    }
    const TScratchHome scratchHome("screenshot");

    // The start-up's welcome and sample dialogs close.
    SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });

    QApplication app(argc, argv);
    // Start-up messages of the scratch account (no reference books) are not shown.
    ScriptedDialogs dialogs;
    UserDialogs* previous = SetUserDialogs(&dialogs);
    int result = 1;
    {
        TORVMainForm mainWindow;
        mainWindow.move(20, 40);
        mainWindow.show();
        const std::string file = gPreferences.BookFolder + "Open Games.4MD";
        WriteLineEbook(file, {{"e4", "e5", "Nf3", "Nc6", "Bb5"},
                              {},
                              {"The Ruy Lopez.", "White develops with a threat on the knight."},
                              std::array<int, 10>{680, 40, 1000, 660, 440, 300, 110, 150, 220, 110}});
        QPointer<TEbookWindow> window = mainWindow.EbookWindowRegistry()->OpenEbookWindow(file, false);
        if (window) {
            window->FormActivate();
            QTimer::singleShot(800, &app, [&] {
                QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
                result = shot.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
                app.quit();
            });
            app.exec();
            if (window)
                window->close();
        }
    }
    SetUserDialogs(previous);
    return result;
}
