// walk_identity FILE.pgn [FOLDER [BATCHES_CAP_MB]]: the whole-ebook walks of the identity
// test on a large file. The file's first half is imported into A (with what gives every
// walk work), its second half into B; then backsolve, the three clears, the speed-learning
// selection, the EPD export, Add Ebook and Import Ebook of B run one after the other on a
// copy of A in an offscreen window, on the reference path (rows read and written one by one
// through SQLite, the marks in the tags table), with the rows held in memory under the
// program's cap, and under a cap smaller than the ebooks (96 MB unless given), so they are
// read in batches. After each walk the copies are compared with the reference table by
// table (digests of every table's rows, the schema and user_version; the tags table aside,
// which the held paths must leave as it was) and the EPD files byte for byte. Prints one
// line: each walk's result and every path's seconds, and how often the small cap was full.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "BenchWindow.h"
#include "BookTreeWalker.h"
#include "EbookFromPGN.h"
#include "EbookTables.h"
#include "EbookWindow.h"
#include "WalkBench.h"
#include "WalkSequence.h"

namespace fs = std::filesystem;

namespace {

struct TWalkResult {
    std::map<std::string, TTablesDigestPart> Tables;
    std::vector<std::map<std::string, std::string>> Results;
    TFileDigest Epd;
    double Seconds = 0;
    TWalkUse Use;
};

// The walks one after the other on a copy of a, under a memory cap (0: the reference path).
std::vector<TWalkResult> Runs(const fs::path& a, const fs::path& copy, const std::string& epd, std::size_t capMegabytes,
                              TWalkScript& script, ScriptedDialogs& dialogs)
{
    WalkSettings().WalkMemoryCapMegabytes = capMegabytes;
    fs::remove(copy);
    fs::copy_file(a, copy);
    gPreferences.EPDFileName = epd;
    fs::remove(epd);
    auto* window = new TEbookWindow;
    window->resize(1100, 760);
    window->show();
    if (!window->OpenDatabase(copy.string(), false)) {
        std::fprintf(stderr, "walk_identity: cannot open %s\n", copy.c_str());
        std::exit(1);
    }
    QCoreApplication::processEvents();
    std::vector<TWalkResult> results;
    for (const TWalkStep& walk : WholeEbookWalks()) {
        script.Ticks.clear();
        script.Results.clear();
        walk.Prepare(script, dialogs);
        WalkUse() = {};
        const auto start = std::chrono::steady_clock::now();
        window->RunEbookCommand({walk.Command});
        TWalkResult result;
        result.Seconds = SecondsSince(start);
        result.Use = WalkUse();
        result.Results = script.Results;
        result.Tables = EbookTablesDigest(copy.string());
        result.Epd = DigestOfFile(epd);
        results.push_back(std::move(result));
    }
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return results;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: walk_identity FILE.pgn [FOLDER [BATCHES_CAP_MB]]\n");
        return 2;
    }
    const std::string pgn = argv[1];
    const fs::path folder = fs::absolute(argc > 2 ? argv[2] : "walk_identity");
    const std::size_t batchesCap = argc > 3 ? std::stoul(argv[3]) : 96;
    fs::create_directories(folder);
    TBenchWindowEnvironment environment(argc, argv);
    SetPausesBeforeHiding(false);
    gPreferences.WantsRealTimeBackSolving = false;
    gPreferences.TemporaryFolder = folder.string();

    const int games = CountPGNGames(pgn);
    SplitPGNGames(pgn, games / 2, (folder / "A.pgn").string(), (folder / "B.pgn").string());
    const fs::path a = folder / "A.4MD";
    {
        TBook45 book;
        if (!ImportPGNIntoNewEbook(book, (folder / "A.pgn").string(), a.string()).Ok) {
            std::fprintf(stderr, "walk_identity: the import of the first half failed\n");
            return 1;
        }
        AddWalkWork(book);
    }
    TWalkScript script;
    script.OtherEbook = (folder / "B.4MD").string();
    if (!ImportPGNIntoNewEbook((folder / "B.pgn").string(), script.OtherEbook).Ok) {
        std::fprintf(stderr, "walk_identity: the import of the second half failed\n");
        return 1;
    }
    const std::map<std::string, TTablesDigestPart> before = EbookTablesDigest(a.string());
    const TModalRunner previous = ScriptWalkDialogs(script);
    const std::vector<TWalkResult> reference =
        Runs(a, folder / "reference.4MD", (folder / "reference.epd").string(), 0, script, *environment.Dialogs());
    const std::vector<TWalkResult> held = Runs(a, folder / "held.4MD", (folder / "held.epd").string(),
                                               TWalkSettings{}.WalkMemoryCapMegabytes, script, *environment.Dialogs());
    const std::vector<TWalkResult> batches = Runs(a, folder / "batches.4MD", (folder / "batches.epd").string(),
                                                  batchesCap, script, *environment.Dialogs());
    SetModalRunner(previous);

    // The same ebook and results as the reference after the walk, the tags left as they were.
    auto sameAsReference = [&](const char* walk, const TWalkResult& ours, const TWalkResult& theirs) {
        std::map<std::string, TTablesDigestPart> referenceTables = theirs.Tables, tables = ours.Tables;
        const bool tagsKept = tables[kTagsTablePart] == before.at(kTagsTablePart);
        referenceTables.erase(kTagsTablePart);
        tables.erase(kTagsTablePart);
        for (const auto& [part, digest] : referenceTables)
            if (!(tables[part] == digest))
                std::fprintf(stderr, "walk_identity: after %s the part differs: %s\n", walk, part.c_str());
        return referenceTables == tables && tagsKept && theirs.Epd == ours.Epd && theirs.Results == ours.Results;
    };
    const std::vector<TWalkStep> walks = WholeEbookWalks();
    int same = 0;
    std::size_t heldPeak = 0, batchesPeak = 0;
    std::printf("walk_identity games=%d batches_cap_mb=%zu", games, batchesCap);
    for (std::size_t i = 0; i < walks.size(); ++i) {
        const bool identical = sameAsReference(walks[i].Name, held[i], reference[i]) &&
                               sameAsReference(walks[i].Name, batches[i], reference[i]);
        same += identical ? 1 : 0;
        heldPeak = std::max(heldPeak, held[i].Use.PeakBytes);
        batchesPeak = std::max(batchesPeak, batches[i].Use.PeakBytes);
        std::printf(" %s=%s reference_s=%.2f held_s=%.2f batches_s=%.2f batches_full=%llu", walks[i].Name,
                    identical ? "same" : "DIFFERENT", reference[i].Seconds, held[i].Seconds, batches[i].Seconds,
                    static_cast<unsigned long long>(batches[i].Use.TimesFull));
    }
    std::printf(" walks=%zu identical=%d held_peak_mb=%.0f batches_peak_mb=%.0f\n", walks.size(), same,
                static_cast<double>(heldPeak) / (1 << 20), static_cast<double>(batchesPeak) / (1 << 20));
    return same == static_cast<int>(walks.size()) ? 0 : 1;
}
