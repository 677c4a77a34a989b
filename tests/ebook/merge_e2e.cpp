// End-to-end run of merging ebooks through the application menu: File > New Ebook, then
// File > Import Ebook... with the picker and the options dialog answered by script and the
// progress dialog's Stop pressed while the walk runs (what was merged stays), then File >
// Add Ebook... of the same ebook to the end, which leaves every position of it in the new one.
//   merge_e2e [picture folder]
// With a folder (run it under xvfb-run) it saves import-book-options.png and
// import-book-progress.png there.

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "2DPieceLibraryPNG.h"
#include "Book45.h"
#include "DialogControls.h"
#include "EbookFromPGN.h"
#include "EndToEndSupport.h"
#include "Globals.h"
#include "MergeDialogs.h"
#include "ModalRunner.h"
#include "UserDialogs.h"
#include "WalkProgressDialog.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

std::string gPictures;

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc > 1)
        gPictures = argv[1];
    const std::string pgn = ORVANTA_DATA_DIR "/pgn-small/pgn-extract-fischer.pgn";
    if (!fs::exists(pgn)) {
        std::printf("FAIL needs %s (the shared data folder)\n", pgn.c_str());
        return 1;
    }
    const fs::path home = MakeHome("merge");

    QApplication app(argc, argv);
    ScopedScriptedDialogs dialogs;
    SetModalRunner(RunScripted);
    {
        TORVMainForm mainWindow;
        ShowMainWindow(mainWindow);
        SetPausesBeforeHiding(false);
        const std::string other = (home / "Fischer.4MD").string();
        Check(ImportPGNIntoNewEbook(pgn, other).Ok, "the other ebook made from " + pgn);
        int otherPositions = 0;
        {
            TBook45 book;
            book.OpenDatabase(other);
            otherPositions = book.NumberOfPositions();
        }
        TEbookWindow* window = Pick(mainWindow, "MacMenuFileNewEbook", gPreferences.BookFolder + "Merged");
        if (!window)
            return 1;

        // Import Ebook, stopped once the progress dialog has counted some positions.
        gScripts.push_back(PickFile(other));
        gScripts.push_back([](QDialog& d) {
            auto& options = static_cast<TPreImportBookDialog&>(d);
            options.ImportNamedPositionsCheckBox->setChecked(false);
            options.MaximumPlyDepthSpinEdit->setValue(40);
            options.IgnoreRedCheckBox->setChecked(true);
            SavePicture(gPictures, d, "import-book-options.png");
            d.findChild<QPushButton*>("OKButton")->click();
        });
        auto& progress = dialog_controls::Instance<TImportBookDialog>();
        QTimer stopper;
        stopper.setInterval(0);
        bool stopped = false;
        QObject::connect(&stopper, &QTimer::timeout, [&] {
            const QString processed = progress.Label("NumberProcessedLabel")->text().trimmed();
            if (!progress.isVisible() || processed.isEmpty() || processed.toInt() < 100)
                return;
            stopper.stop();
            SavePicture(gPictures, progress, "import-book-progress.png");
            progress.DoneStopButton->click();
            stopped = true;
        });
        stopper.start();
        Choose(mainWindow, "MacMenuFileImportEbook");
        stopper.stop();
        Check(stopped, "Stop pressed while the import walk ran");
        Check(gPreferences.ImportBookMaximumPlyDepth == 40 && gPreferences.ImportBookIgnoreRedColorCode &&
                  !gPreferences.ImportBookAddNamedPositions,
              "the import options are stored");
        const int afterStop = window->fBook->NumberOfPositions();
        Check(afterStop > 1 && afterStop < otherPositions,
              "what was merged before Stop stays: " + std::to_string(afterStop) + " of " +
                  std::to_string(otherPositions) + " positions");
        Check(!progress.isVisible() && !window->WholeEbookCommandRunning(), "the progress dialog is hidden");

        // Add Ebook brings every position of the other ebook.
        gScripts.push_back(PickFile(other));
        Choose(mainWindow, "MacMenuFileAddEbook");
        int missing = 0;
        {
            TBook45 book;
            book.SetAllowUpdates(false);
            book.OpenDatabase(other);
            ChessBoardType board{};
            for (bool more = book.GetFirstBoard(board); more; more = book.GetBoardAfter(board))
                missing += window->fBook->BoardExists(board) ? 0 : 1;
        }
        Check(missing == 0 && window->fBook->NumberOfPositions() == otherPositions,
              "after Add Ebook every position of the other ebook is here: " +
                  std::to_string(window->fBook->NumberOfPositions()));
        Check(!dialog_controls::Instance<TAddBookProgressDialog>().isVisible(), "the Add progress dialog is hidden");
        mainWindow.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return EndRun(home);
}
