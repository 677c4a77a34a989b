// epd_export [FILE.pgn] [OUT.epd]: imports the PGN file (pgn-medium unless one is given)
// into a new ebook and exports every position of its tree as EPD through an offscreen
// ebook window, once with the ebook writable (finished positions tagged in the ebook) and
// once read-only. Prints positions written, seconds and positions per second for both,
// whether both files are the same, the peak memory of the exports after the import, and
// beside them the import's time, a plain sequential read of the position table and
// pgn-extract's EPD of the same file (-Wepd -s -o /dev/null), timed in the same run.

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
    const std::string out = argc > 2 ? argv[2] : "epd_export.epd";
    const std::string ebook = "epd_export.4MD";
    TBenchWindowEnvironment environment(argc, argv);
    std::string pgnExtract;
    TPGNImportRun imported;
    if (!PrepareWalkBench("epd_export", pgn, ebook, pgnExtract, imported))
        return 1;

    TProgramPreferencesRecord& p = gPreferences;
    p.EPDFileName = fs::absolute(out).string();
    p.EPDBatchExportAppendOrErase = kErase;
    p.EPDBatchExportStartExportFrom = kStartEPDExportFromStartingPosition;
    p.EPDBatchExportExportOnlyLeafNodes = false;
    p.EPDBatchExportExportNamedPositions = false;
    p.EPDBatchExportDoNotExportPositionsWithNumericAssessments = false;
    p.EPDBatchExportBeyondMoveNumber = 0;
    SetModalRunner([](QDialog&) { return int(QDialog::Accepted); });
    auto* window = new TEbookWindow;
    window->resize(1100, 760);
    window->show();
    if (!window->OpenDatabase(ebook, false)) {
        std::fprintf(stderr, "epd_export: cannot open %s\n", ebook.c_str());
        return 1;
    }
    QCoreApplication::processEvents();
    const double walkBase = ResetPeakMemory();
    auto exportOnce = [&] {
        const auto start = std::chrono::steady_clock::now();
        window->RunEbookCommand({TEbookCommand::kAskToBatchEPDExport});
        return SecondsSince(start);
    };
    const double writableSeconds = exportOnce();
    const TFileDigest writable = DigestOfFile(out);
    window->SetReadOnly(true);
    const double readOnlySeconds = exportOnce();
    const bool same = DigestOfFile(out) == writable;
    window->SetReadOnly(false);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetModalRunner(nullptr);
    const double walkPeak = PeakMemorySinceResetMegabytes();
    const double peak = PeakRssMegabytes();
    const long long written = writable.Lines;

    const TPgnExtractEPDRun reference = TimePgnExtractEPD(pgnExtract, pgn, out + ".reference");
    const TSequentialRead scan = TimeSequentialRead(ebook);

    auto rate = [](long long count, double seconds) { return seconds > 0 ? count / seconds : 0.0; };
    const double theirs = reference.PositionsPerSecond();
    auto per = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("epd_export games=%lld written=%lld writable_s=%.2f writable_positions_per_s=%.0f read_only_s=%.2f "
                "read_only_positions_per_s=%.0f same_output=%d import_s=%.2f per_import=%.2f/%.2f scan_s=%.2f "
                "per_scan=%.1f/%.1f cap_mb=%zu walk_base_rss_mb=%.0f walk_peak_rss_mb=%.0f walk_held_peak_mb=%.0f peak_rss_mb=%.0f pgn_extract_positions=%lld "
                "pgn_extract_s=%.2f pgn_extract_positions_per_s=%.0f writable_share=%.2f read_only_share=%.2f\n",
                imported.Games, written, writableSeconds, rate(written, writableSeconds), readOnlySeconds,
                rate(written, readOnlySeconds), same ? 1 : 0, imported.Seconds, per(writableSeconds, imported.Seconds),
                per(readOnlySeconds, imported.Seconds), scan.Seconds, per(writableSeconds, scan.Seconds),
                per(readOnlySeconds, scan.Seconds), WalkSettings().WalkMemoryCapMegabytes, walkBase, walkPeak, HeldPeakMegabytes(), peak,
                reference.Positions, reference.Seconds, theirs, theirs > 0 ? rate(written, writableSeconds) / theirs : 0.0,
                theirs > 0 ? rate(written, readOnlySeconds) / theirs : 0.0);
    return same ? 0 : 1;
}
