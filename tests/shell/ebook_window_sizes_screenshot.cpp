// Pictures of an ebook window with a long line played and a full candidate list, at its
// default size and maximised (run under an X server, e.g. xvfb-run -a -s "-screen 0 1600x1000x24"):
//   ebook_window_sizes_screenshot <folder>
// writes ebook-window-default.png and ebook-window-maximised.png there.

#include <QApplication>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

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

const std::vector<std::string> kLine = {"e4", "e5", "Nf3", "Nc6", "Bb5", "a6", "Ba4", "Nf6", "O-O", "Be7",
                                        "Re1", "b5", "Bb3", "d6", "c3", "O-O", "h3", "Nb8", "d4", "Nbd7"};
const std::vector<std::string> kLastCandidates = {"Nbd2", "c4", "a4", "Bc2", "dxe5", "Nh2", "Be3", "a3", "Bg5"};


} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: ebook_window_sizes_screenshot <folder>\n");
        return 2;
    }
    const fs::path out = argv[1];
    const TScratchHome scratchHome("sizeshots");

    QApplication app(argc, argv);
    ScriptedDialogs dialogs;   // start-up messages of the scratch account are not shown
    UserDialogs* previous = SetUserDialogs(&dialogs);
    bool saved = false;
    {
        TORVMainForm mainWindow;
        const std::string file = gPreferences.BookFolder + "Ruy Lopez.4MD";
        WriteLineEbook(file, {kLine, kLastCandidates, {}, std::nullopt});
        QPointer<TEbookWindow> window = mainWindow.EbookWindowRegistry()->OpenEbookWindow(file, false);
        if (window) {
            if (!QTest::qWaitForWindowExposed(window, 5000))
                std::fprintf(stderr, "waited in vain: the picture may show an earlier state\n");
            // The delayed refresh fills the move list: run it now.
            if (window->DelayedRefreshTimer->isActive())
                window->DelayedRefresh();
            QCoreApplication::processEvents();
            saved = window->grab().save(QString::fromStdString((out / "ebook-window-default.png").string()));
            // Without a window manager (Xvfb) a maximised window is given the screen's size.
            window->showMaximized();
            if (QScreen* screen = window->screen())
                window->setGeometry(screen->availableGeometry());
            QTest::qWait(600);
            saved = window->grab().save(QString::fromStdString((out / "ebook-window-maximised.png").string())) && saved;
            window->close();
        }
        mainWindow.close();
    }
    SetUserDialogs(previous);
    return saved ? 0 : 1;
}
