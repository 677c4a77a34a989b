// backsolve FILE.pgn [EBOOK.4MD]: imports a PGN file into a new ebook (timed), backsolves
// it from the starting position and runs the three clears (colour codes: yellow cleared,
// green marked; assessments; rate symbols) through the bare walkers, with the walks'
// memory cap of the program, each timed, beside a plain sequential read of the position
// table; prints one line of figures, with the peak memory of the walks after the import.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "BatchBacksolver.h"
#include "Book45.h"
#include "BookTreeWalker.h"
#include "EbookFromPGN.h"
#include "Parser.h"
#include "WalkBench.h"
#include "WholeBookEdits.h"

// The order of the phases matters: import, reset of the memory peak, backsolve, three clears,
// reading of the peak, then closing the book so that the sequential read can use a connection of
// its own. The backsolver and the clears work on the same open book and reuse record and comments,
// so they must run one after another. Figures go to stdout and errors to stderr; a missing
// argument returns 2, a failed import 1.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: backsolve FILE.pgn [EBOOK.4MD]\n");
        return 2;
    }
    const std::string pgn = argv[1];
    const std::string ebook = argc > 2 ? argv[2] : "backsolve.4MD";
    TBook45 book;
    const TPGNImportRun imported = ImportPGNIntoNewEbook(book, pgn, ebook);
    const double importSeconds = imported.Seconds;
    if (!imported.Ok) {
        std::fprintf(stderr, "backsolve: the import failed\n");
        return 1;
    }
    const int positions = book.NumberOfPositions();
    // Reset after the import so that its peak does not count; the value kept is the resident
    // memory the walks start from.
    const double walkBase = ResetPeakMemory();

    TChessParser parser;
    TPositionInformation record;
    std::vector<std::string> comments;
    BatchBackSolveNodeArrayType stack;
    std::int32_t depth = -1;
    std::int64_t solved = 0, blankRates = 0, blankAssessments = 0;
    auto start = std::chrono::steady_clock::now();
    {
        // The block destroys solver and then writes before the clock is read, so their destruction
        // counts in the backsolve time. solver is given writes, so it has to be declared after it.
        TGroupedWrites writes(book);
        writes.Marks().Clear();
        TBatchBacksolver solver(book, parser, record, comments, stack, depth, {solved, blankRates, blankAssessments},
                                writes);
        solver.Message = [](const std::string& text) { std::fprintf(stderr, "backsolve: %s\n", text.c_str()); };
        solver.Start(*parser.GetBoard());
        while (!solver.Finished())
            solver.Step();
        writes.Commit();
    }
    const double backsolveSeconds = SecondsSince(start);

    // Runs one clear over the whole book with its own grouped writes and commit. A record is
    // stored again when edit returns true and left alone otherwise. The seconds are computed
    // before writes is destroyed, so only the scan and the commit are timed.
    auto clear = [&](const std::function<bool(TPositionInformation&)>& edit) {
        const auto begun = std::chrono::steady_clock::now();
        TGroupedWrites writes(book);
        ScanBookInKeyOrder(book, record, comments, writes, TKeyOrderScan{[&](TPositionInformation& r) {
                               return edit(r) ? TScanEdit::kStore : TScanEdit::kKeep;
                           }, {}, {}});
        writes.Commit();
        return SecondsSince(begun);
    };
    // The flags are positional: a new field order in TColorCodeChoice would silently select other
    // edits.
    const TColorCodeChoice colours{false, true, false, true, false, false};
    const double clearColourSeconds = clear([&](TPositionInformation& r) { return EditColorCodes(r, colours); });
    const double clearAssessmentsSeconds = clear(EditClearNumericAssessment);
    const double clearRatesSeconds = clear(EditClearRateSymbol);
    // Read before the sequential scan, whose memory would otherwise count in the walks' peak.
    const double walkPeak = PeakMemorySinceResetMegabytes();
    book.CloseDatabase();

    const TSequentialRead scan = TimeSequentialRead(ebook);
    // A zero divisor gives 0 instead of inf or nan in the printed line. With a 10 s import and a
    // 25 s backsolve, backsolve_per_import prints 2.50.
    auto per = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("backsolve positions=%d solved=%lld import_s=%.2f backsolve_s=%.2f positions_per_s=%.0f "
                "clear_colour_codes_s=%.2f clear_assessments_s=%.2f clear_s=%.2f scan_s=%.2f scan_rows_per_s=%.0f "
                "backsolve_per_import=%.2f clears_per_import=%.2f/%.2f/%.2f backsolve_per_scan=%.1f "
                "clears_per_scan=%.1f/%.1f/%.1f cap_mb=%zu walk_base_rss_mb=%.0f walk_peak_rss_mb=%.0f walk_held_peak_mb=%.0f peak_rss_mb=%.0f\n",
                positions, static_cast<long long>(solved), importSeconds, backsolveSeconds,
                per(static_cast<double>(solved), backsolveSeconds), clearColourSeconds, clearAssessmentsSeconds,
                clearRatesSeconds, scan.Seconds, per(static_cast<double>(scan.Rows), scan.Seconds),
                per(backsolveSeconds, importSeconds), per(clearColourSeconds, importSeconds),
                per(clearAssessmentsSeconds, importSeconds), per(clearRatesSeconds, importSeconds),
                per(backsolveSeconds, scan.Seconds), per(clearColourSeconds, scan.Seconds),
                per(clearAssessmentsSeconds, scan.Seconds), per(clearRatesSeconds, scan.Seconds),
                WalkSettings().WalkMemoryCapMegabytes, walkBase, walkPeak, HeldPeakMegabytes(), PeakRssMegabytes());
    return 0;
}
