// A picture of an ebook window analysing with stockfish beside the "Export EPD" dialog
// (run under an X server, e.g. xvfb-run -a -s "-screen 0 1800x900x24"):
//   epd_export_screenshot <picture.png>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Book45.h"
#include "DialogControls.h"
#include "EPDExportDialogs.h"
#include "EbookWindow.h"
#include "EbookWindowRegistry.h"
#include "Globals.h"
#include "MainWindow.h"
#include "ScratchProgramRun.h"
#include "UserDialogs.h"

namespace {

const std::vector<std::string> kLine = {"e4", "c5", "Nf3", "d6", "d4", "cxd4", "Nxd4", "Nf6", "Nc3", "a6"};


} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: epd_export_screenshot <picture.png>\n");
        return 2;
    }
    const std::string picture = argv[1];
    // Declared ahead of the application and the main window, so the scratch home is there before
    // either starts and is destroyed after both.
    const TScratchHome scratchHome("epdshot");
    QApplication app(argc, argv);
    ScriptedDialogs dialogs;   // start-up messages of the scratch account are not shown
    UserDialogs* previous = SetUserDialogs(&dialogs);
    bool saved = false;
    {
        // The inner block destroys the main window while the scripted dialogs are still installed,
        // so messages from its shut-down go to them too.
        TORVMainForm mainWindow;
        // Set only now because making the main window loads gPreferences; it has to be in place
        // before the start button is clicked below.
        gPreferences.ChessEngineUCIFileName = "/usr/games/stockfish";
        const std::string file = gPreferences.BookFolder + "Najdorf.4MD";
        WriteLineEbook(file, {kLine, {}, {}, std::nullopt});
        QPointer<TEbookWindow> window = mainWindow.EbookWindowRegistry()->OpenEbookWindow(file, false);
        if (window) {
            window->resize(1100, 760);
            if (!QTest::qWaitForWindowExposed(window, 5000))
                std::fprintf(stderr, "waited in vain: the picture may show an earlier state\n");
            window->StartEngineButton->click();
            // A few seconds of analysis, so the panel shows a deep line.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
            // QTest::qWait runs the event loop in slices of 100 ms, so the windows keep working
            // and repainting; a plain sleep would freeze them for the whole time.
            while (std::chrono::steady_clock::now() < until)
                QTest::qWait(100);
            TPreBatchEPDExportDialog& exportDialog = dialog_controls::Instance<TPreBatchEPDExportDialog>();
            exportDialog.EPDFileNameLabel->setText(QString::fromStdString(gPreferences.EPDFileName));
            exportDialog.StartingPositionRadioButton->setChecked(true);
            exportDialog.AppendRadioButton->setChecked(true);
            exportDialog.ExportOnlyLeafNodesCheckBox->setChecked(true);
            // show() returns at once, where exec() would hold this function until the dialog
            // closed and no picture could be taken.
            exportDialog.show();
            if (!QTest::qWaitForWindowExposed(&exportDialog, 5000))
                std::fprintf(stderr, "waited in vain: the picture may show an earlier state\n");
            QTest::qWait(300);
            const QImage left = window->grab().toImage();
            const QImage right = exportDialog.grab().toImage();
            // Both pictures stand side by side with a 24 pixel gap: if the window kept its width
            // of 1100, the dialog starts at x = 1124. The height is that of the taller one.
            QImage both(left.width() + 24 + right.width(), std::max(left.height(), right.height()),
                        QImage::Format_RGB32);
            // A new QImage holds uninitialised pixels, so the gap and the space below the shorter
            // picture need a colour.
            both.fill(QColor(236, 236, 236));
            QPainter painter(&both);
            painter.drawImage(0, 0, left);
            painter.drawImage(left.width() + 24, 0, right);
            painter.end();
            saved = both.save(QString::fromStdString(picture));
            exportDialog.hide();
            window->StopEngineButton->click();
            window->close();
        }
        mainWindow.close();
    }
    SetUserDialogs(previous);
    return saved ? 0 : 1;
}
