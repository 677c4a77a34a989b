// walk_identity FILE.pgn [FOLDER]: the whole-ebook walks of the identity test on a large
// file. The file's first half is imported into A (with what gives every walk work), its
// second half into B; then backsolve, the three clears, the speed-learning selection, the
// EPD export, Add Ebook and Import Ebook of B run one after the other on a copy of A in an
// offscreen window, once on the reference path (rows read and written one by one through
// SQLite, the marks in the tags table) and once with the rows held in memory. After each
// walk both copies are compared table by table (digests of every table's rows, the schema
// and user_version; the tags table aside, which the held path must leave as it was) and
// the EPD files byte for byte. Prints one line: each walk's result and both paths' seconds.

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
#include "WalkSequence.h"

namespace fs = std::filesystem;

namespace {

// A file's size and a hash of its bytes.
std::pair<std::uintmax_t, std::uint64_t> FileDigest(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::uintmax_t size = 0;
    std::uint64_t hash = 0xcbf29ce484222325ull;
    char buffer[1 << 16];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i)
            hash = (hash ^ static_cast<unsigned char>(buffer[i])) * 0x100000001b3ull;
        size += static_cast<std::uintmax_t>(in.gcount());
    }
    return {size, hash};
}

struct TWalkResult {
    std::map<std::string, TTablesDigestPart> Tables;
    std::vector<std::map<std::string, std::string>> Results;
    std::pair<std::uintmax_t, std::uint64_t> Epd;
    double Seconds = 0;
};

// The walks one after the other on a copy of a, on one path.
std::vector<TWalkResult> Runs(const fs::path& a, const fs::path& copy, const std::string& epd, bool reference,
                              TWalkScript& script, ScriptedDialogs& dialogs)
{
    WalkSettings().WalkMemoryCapMegabytes = reference ? 0 : TWalkSettings{}.WalkMemoryCapMegabytes;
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
        const auto start = std::chrono::steady_clock::now();
        window->RunEbookCommand({walk.Command});
        TWalkResult result;
        result.Seconds = SecondsSince(start);
        result.Results = script.Results;
        result.Tables = EbookTablesDigest(copy.string());
        result.Epd = FileDigest(epd);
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
        std::fprintf(stderr, "usage: walk_identity FILE.pgn [FOLDER]\n");
        return 2;
    }
    const std::string pgn = argv[1];
    const fs::path folder = fs::absolute(argc > 2 ? argv[2] : "walk_identity");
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
        Runs(a, folder / "reference.4MD", (folder / "reference.epd").string(), true, script, *environment.Dialogs());
    const std::vector<TWalkResult> held =
        Runs(a, folder / "held.4MD", (folder / "held.epd").string(), false, script, *environment.Dialogs());
    SetModalRunner(previous);

    const std::vector<TWalkStep> walks = WholeEbookWalks();
    int same = 0;
    std::printf("walk_identity games=%d", games);
    for (std::size_t i = 0; i < walks.size(); ++i) {
        std::map<std::string, TTablesDigestPart> referenceTables = reference[i].Tables, heldTables = held[i].Tables;
        const bool tagsKept = heldTables[kTagsTablePart] == before.at(kTagsTablePart);
        referenceTables.erase(kTagsTablePart);
        heldTables.erase(kTagsTablePart);
        const bool identical = referenceTables == heldTables && tagsKept && reference[i].Epd == held[i].Epd &&
                               reference[i].Results == held[i].Results;
        same += identical ? 1 : 0;
        std::printf(" %s=%s reference_s=%.2f held_s=%.2f", walks[i].Name, identical ? "same" : "DIFFERENT",
                    reference[i].Seconds, held[i].Seconds);
        if (!identical)
            for (const auto& [part, digest] : referenceTables)
                if (!(heldTables[part] == digest))
                    std::fprintf(stderr, "walk_identity: after %s the part differs: %s\n", walks[i].Name, part.c_str());
    }
    std::printf(" walks=%zu identical=%d\n", walks.size(), same);
    return same == static_cast<int>(walks.size()) ? 0 : 1;
}
