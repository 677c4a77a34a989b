// speed_select [FILE.pgn]: imports the PGN file (pgn-medium unless one is given) into a new
// ebook, then selects speed-learning positions from the start with both sides to move and
// every depth, through an offscreen ebook window. Prints positions considered, selected,
// seconds, positions per second and the peak memory of the selection after the import, and
// beside them the import's time, a plain sequential read of the position table and the
// same file's positions written as EPD by pgn-extract (-Wepd -s -o /dev/null), timed in the
// same run.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <QCoreApplication>
#include <QDialog>

#include "BenchWindow.h"
#include "BookTreeWalker.h"
#include "EbookCommands.h"
#include "EbookWindow.h"
#include "ModalRunner.h"
#include "WalkBench.h"

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    const std::string pgn = argc > 1 ? argv[1] : ORVANTA_DATA_DIR "/pgn-medium/gnuchess-book-medium.pgn";
    const std::string ebook = "speed_select.4MD";
    TBenchWindowEnvironment environment(argc, argv);
    std::string pgnExtract;
    TPGNImportRun imported;
    if (!PrepareWalkBench("speed_select", pgn, ebook, pgnExtract, imported))
        return 1;

    TProgramPreferencesRecord& p = gPreferences;
    p.SelectPositionsAppendOrErase = kErase;
    p.SelectPositionsStartFrom = kSelectPositionsFromStartingPosition;
    p.SelectPositionsSideToMove = kSelectBothWhiteAndBlackToMove;
    p.SelectPositionsSelectNamedPositions = false;
    p.SelectPositionsBeyondMove = 0;
    p.SelectPositionsUpToMove = 500;
    SetModalRunner([](QDialog&) { return int(QDialog::Accepted); });
    auto* window = new TEbookWindow;
    window->resize(1100, 760);
    window->show();
    if (!window->OpenDatabase(ebook, false)) {
        std::fprintf(stderr, "speed_select: cannot open %s\n", ebook.c_str());
        return 1;
    }
    QCoreApplication::processEvents();
    const double walkBase = ResetPeakMemory();
    const auto start = std::chrono::steady_clock::now();
    window->RunEbookCommand({TEbookCommand::kAskToSelectPositionsForSpeedLearning});
    const double seconds = SecondsSince(start);
    const double walkPeak = PeakMemorySinceResetMegabytes();
    const long long considered = window->fBBSolvedPositions;
    const long long selected = window->fBook->NumberOfSpeedLearningBoards();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetModalRunner(nullptr);
    const double peak = PeakRssMegabytes();

    const TPgnExtractEPDRun reference = TimePgnExtractEPD(pgnExtract, pgn, "speed_select.epd");
    const TSequentialRead scan = TimeSequentialRead(ebook);

    const double ours = seconds > 0 ? considered / seconds : 0.0;
    const double theirs = reference.PositionsPerSecond();
    std::printf("speed_select games=%lld considered=%lld selected=%lld seconds=%.2f positions_per_s=%.0f "
                "import_s=%.2f per_import=%.2f scan_s=%.2f per_scan=%.1f cap_mb=%zu walk_base_rss_mb=%.0f walk_peak_rss_mb=%.0f walk_held_peak_mb=%.0f "
                "peak_rss_mb=%.0f pgn_extract_positions=%lld pgn_extract_s=%.2f pgn_extract_positions_per_s=%.0f "
                "share_of_pgn_extract=%.2f\n",
                imported.Games, considered, selected, seconds, ours, imported.Seconds,
                imported.Seconds > 0 ? seconds / imported.Seconds : 0.0, scan.Seconds,
                scan.Seconds > 0 ? seconds / scan.Seconds : 0.0, WalkSettings().WalkMemoryCapMegabytes, walkBase, walkPeak, HeldPeakMegabytes(),
                peak, reference.Positions, reference.Seconds, theirs, theirs > 0 ? ours / theirs : 0.0);
    return 0;
}
