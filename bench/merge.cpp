// merge FILE.pgn [FOLDER]: cuts the PGN file into halves A (first games) and B, imports A,
// B and the whole file W into new ebooks, then times three ways of bringing B into a copy
// of A: Add Ebook and Import Ebook (through an offscreen ebook window) and, as the
// reference, importing B's PGN. Both merged ebooks are compared with W (positions, candidate
// moves in order, and the differences the merge rules allow, by kind). Beside them a plain
// sequential read of both ebooks' position tables and the merges' peak memory after the
// imports. Prints one line.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>

#include "BenchWindow.h"
#include "BookTreeWalker.h"
#include "EbookCommands.h"
#include "EbookFromPGN.h"
#include "EbookWindow.h"
#include "MergeComparison.h"
#include "ModalRunner.h"
#include "WalkBench.h"
#include "WalkProgressDialog.h"

namespace fs = std::filesystem;

namespace {

// Opens a copy of A in an ebook window, merges B into it with the command; seconds.
double MergeIntoCopy(const fs::path& a, const fs::path& copy, TEbookCommand command)
{
    fs::remove(copy);
    fs::copy_file(a, copy);
    auto* window = new TEbookWindow;
    window->resize(1100, 760);
    window->show();
    if (!window->OpenDatabase(copy.string(), false)) {
        std::fprintf(stderr, "merge: cannot open %s\n", copy.c_str());
        std::exit(1);
    }
    QCoreApplication::processEvents();
    const auto start = std::chrono::steady_clock::now();
    window->RunEbookCommand({command});
    const double seconds = SecondsSince(start);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return seconds;
}

void PrintDifferences(const char* prefix, const TMergeComparison& c)
{
    std::printf(" %s_only_in_whole=%lld %s_only_in_merged=%lld %s_candidate_order=%lld %s_moves_leading_in=%lld "
                "%s_variation_counts=%lld %s_glyphs=%lld %s_marks=%lld %s_comments=%lld",
                prefix, c.OnlyInWhole, prefix, c.OnlyInMerged, prefix, c.CandidateOrder, prefix, c.MovesLeadingIn,
                prefix, c.VariationCounts, prefix, c.Glyphs, prefix, c.Marks, prefix, c.Comments);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: merge FILE.pgn [FOLDER]\n");
        return 2;
    }
    const std::string pgn = argv[1];
    // Absolute: the file picker resolves a relative name against its own folder.
    const fs::path folder = fs::absolute(argc > 2 ? argv[2] : "merge_bench");
    fs::create_directories(folder);
    TBenchWindowEnvironment environment(argc, argv);
    SetPausesBeforeHiding(false);
    gPreferences.WantsRealTimeBackSolving = false;

    const int games = CountPGNGames(pgn);
    SplitPGNGames(pgn, games / 2, (folder / "A.pgn").string(), (folder / "B.pgn").string());
    for (const char* name : {"A", "B", "W"}) {
        const std::string source = name[0] == 'W' ? pgn : (folder / (std::string(name) + ".pgn")).string();
        if (!ImportPGNIntoNewEbook(source, (folder / (std::string(name) + ".4MD")).string()).Ok) {
            std::fprintf(stderr, "merge: the import of %s failed\n", source.c_str());
            return 1;
        }
    }
    const double peakAfterImports = PeakRssMegabytes();

    // The reference: B's games imported into a copy of A.
    const fs::path reference = folder / "A+B.pgn.4MD";
    fs::remove(reference);
    fs::copy_file(folder / "A.4MD", reference);
    TPGNImportRun second;
    {
        TBook45 book;
        book.OpenDatabase(reference.string());
        second = ImportPGNInto(book, (folder / "B.pgn").string());
        book.CloseDatabase();
    }

    const std::string b = (folder / "B.4MD").string();
    SetModalRunner([&b](QDialog& dialog) {
        if (auto* picker = qobject_cast<QFileDialog*>(&dialog))
            picker->selectFile(QString::fromStdString(b));
        return int(QDialog::Accepted);
    });
    const double walkBase = ResetPeakMemory();
    const double addSeconds = MergeIntoCopy(folder / "A.4MD", folder / "A+B.4MD", TEbookCommand::kAskToAddBook);
    const double importSeconds =
        MergeIntoCopy(folder / "A.4MD", folder / "A<B.4MD", TEbookCommand::kAskToImportBook);
    const double walkPeak = PeakMemorySinceResetMegabytes();
    SetModalRunner(nullptr);
    const double scanSeconds =
        TimeSequentialRead((folder / "A.4MD").string()).Seconds + TimeSequentialRead(b).Seconds;

    const std::string whole = (folder / "W.4MD").string();
    const TMergeComparison added = CompareMergedWithWhole(whole, (folder / "A+B.4MD").string());
    const TMergeComparison imported = CompareMergedWithWhole(whole, (folder / "A<B.4MD").string());
    std::printf("merge games=%d positions=%lld add_s=%.2f import_ebook_s=%.2f import_second_half_s=%.2f "
                "add_ratio=%.2f import_ratio=%.2f scan_s=%.2f add_per_scan=%.1f import_per_scan=%.1f",
                games, added.Positions, addSeconds, importSeconds, second.Seconds,
                second.Seconds > 0 ? addSeconds / second.Seconds : 0.0,
                second.Seconds > 0 ? importSeconds / second.Seconds : 0.0, scanSeconds,
                scanSeconds > 0 ? addSeconds / scanSeconds : 0.0, scanSeconds > 0 ? importSeconds / scanSeconds : 0.0);
    PrintDifferences("add", added);
    PrintDifferences("import", imported);
    std::printf(" cap_mb=%zu walk_base_rss_mb=%.0f walk_peak_rss_mb=%.0f walk_held_peak_mb=%.0f peak_rss_after_imports_mb=%.0f peak_rss_mb=%.0f\n",
                WalkSettings().WalkMemoryCapMegabytes, walkBase, walkPeak, HeldPeakMegabytes(), peakAfterImports, PeakRssMegabytes());
    return 0;
}
