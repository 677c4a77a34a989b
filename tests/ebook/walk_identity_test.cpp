// Every whole-ebook walk with its rows held in memory (whole, and in batches under a memory
// far smaller than the ebook) leaves the same ebook as the reference path, which reads and
// writes each row through SQLite as it goes and keeps its marks in the tags table: every
// table's rows, the schema and user_version, byte for byte, the tags table aside, which the
// held path leaves as it was. The messages, the results dialogs and the EPD file are the
// same too; in batches the walks stay within their memory and do fill it. Run on every file
// of the small and malformed data sets imported into an ebook, the walks one after the
// other in one window per path.

#include "MovePathTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "BookTreeWalker.h"
#include "EbookFromPGN.h"
#include "DataSets.h"
#include "EbookTables.h"
#include "WalkSequence.h"

using namespace movepathtest;

namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The tables text split into the tags table's part and everything else.
struct TTablesText {
    std::string Tags;
    std::string Rest;
};

TTablesText SplitTags(const std::string& text)
{
    const std::size_t start = text.find(kTagsTablePart);
    if (start == std::string::npos)
        return {"", text};
    std::size_t end = text.find("\n== ", start);
    end = end == std::string::npos ? text.size() : end + 1;
    return {text.substr(start, end - start), text.substr(0, start) + text.substr(end)};
}

enum class TPath { kReference, kHeld, kBatches };
// The memory of the batches path: far less than the larger files' ebooks take held whole.
constexpr std::size_t kBatchBytes = 48 * 1024;
const char* PathName(TPath path)
{
    return path == TPath::kReference ? "reference" : path == TPath::kHeld ? "held" : "batches";
}

// What one walk left and showed.
struct TWalkRun {
    TTablesText Tables;
    std::vector<std::string> Shown;
    std::vector<std::map<std::string, std::string>> Results;
    std::string Epd;
    TWalkUse Use;
};

struct WalkIdentity : EbookWindowTest, ::testing::WithParamInterface<std::string> {
    TModalRunner previous;
    TWalkSettings savedSettings;
    TWalkScript script;

    void SetUp() override
    {
        EbookWindowTest::SetUp();
        // In memory where there is room: the walks commit at the end of every walk (hundreds of
        // named positions in some files), and the disk's syncs would take most of the time.
        if (fs::is_directory("/dev/shm")) {
            fs::remove_all(folder);
            folder = fs::path("/dev/shm") / folder.filename();
            fs::remove_all(folder);
            fs::create_directories(folder);
        }
        savedSettings = WalkSettings();
        SetPausesBeforeHiding(false);
        gPreferences.WantsRealTimeBackSolving = false;
        gPreferences.TemporaryFolder = folder.string();
        previous = ScriptWalkDialogs(script);
    }
    void TearDown() override
    {
        SetModalRunner(previous);
        WalkSettings() = savedSettings;
        EbookWindowTest::TearDown();
    }

    // Runs the walks one after the other on a copy of base, in one window, on one path; what
    // each left and showed.
    std::vector<TWalkRun> Runs(const std::string& base, TPath path)
    {
        WalkSettings() = savedSettings;
        if (path == TPath::kReference)
            WalkSettings().WalkMemoryCapMegabytes = 0;
        if (path == TPath::kBatches)
            WalkSettings().HeldRowsBytes = kBatchBytes;
        const std::string name = std::string(PathName(path)) + ".4MD";
        fs::remove(File(name));
        fs::copy_file(base, File(name));
        gPreferences.EPDFileName = File(std::string(PathName(path)) + ".epd");
        fs::remove(gPreferences.EPDFileName);
        Open(name, false);
        std::vector<TWalkRun> runs;
        for (const TWalkStep& walk : WholeEbookWalks()) {
            script.Ticks.clear();
            script.Results.clear();
            dialogs->Clear();
            walk.Prepare(script, *dialogs);
            WalkUse() = {};
            window->RunEbookCommand({walk.Command});
            TWalkRun run;
            run.Use = WalkUse();
            run.Shown = ShownTexts();
            run.Results = script.Results;
            run.Tables = SplitTags(EbookTablesText(File(name)));
            run.Epd = ReadBytes(gPreferences.EPDFileName);
            runs.push_back(std::move(run));
        }
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window = nullptr;
        return runs;
    }
};

TEST_P(WalkIdentity, HeldRowsWriteWhatTheReferenceWrites)
{
    const std::string base = File("base.4MD");
    int positions = 0;
    {
        TBook45 book;
        ASSERT_TRUE(ImportPGNIntoNewEbook(book, GetParam(), base).Ok) << GetParam();
        AddWalkWork(book);
        positions = book.NumberOfPositions();
    }
    script.OtherEbook = File("other.4MD");
    ASSERT_TRUE(ImportPGNIntoNewEbook(ORVANTA_DATA_DIR "/pgn-small/pgn-extract-fischer.pgn", script.OtherEbook).Ok);
    const std::string baseTags = SplitTags(EbookTablesText(base)).Tags;
    ASSERT_NE(baseTags.find("left by an earlier walk"), std::string::npos);

    const std::vector<TWalkStep> walks = WholeEbookWalks();
    const std::vector<TWalkRun> reference = Runs(base, TPath::kReference);
    // The keys alone (34 bytes each) of an ebook this large do not fit the batches' memory.
    const bool largerThanBatches = static_cast<std::size_t>(positions) * sizeof(TWalkRowCache::TKey) > kBatchBytes;
    for (TPath path : {TPath::kHeld, TPath::kBatches}) {
        const std::vector<TWalkRun> runs = Runs(base, path);
        for (std::size_t i = 0; i < runs.size(); ++i) {
            SCOPED_TRACE(std::string(PathName(path)) + ", after " + walks[i].Name);
            if (path == TPath::kBatches) {
                // Read in batches within the memory: every key-order clear over an ebook
                // larger than it, and both merges (the other ebook is larger).
                const std::string name = walks[i].Name;
                if (name.rfind("add_", 0) == 0 || name.rfind("import_", 0) == 0 ||
                    (name.rfind("clear_", 0) == 0 && largerThanBatches)) {
                    EXPECT_GT(runs[i].Use.TimesFull, 0u);
                }
                EXPECT_LE(runs[i].Use.PeakBytes, 2 * kBatchBytes);
            }
            EXPECT_TRUE(runs[i].Tables.Rest == reference[i].Tables.Rest)
                << FirstDifference(reference[i].Tables.Rest, runs[i].Tables.Rest);
            EXPECT_EQ(runs[i].Tables.Tags, baseTags) << "the tags table is left as it was";
            EXPECT_EQ(runs[i].Shown, reference[i].Shown);
            EXPECT_EQ(runs[i].Results, reference[i].Results);
            EXPECT_TRUE(runs[i].Epd == reference[i].Epd) << FirstDifference(reference[i].Epd, runs[i].Epd);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RealData, WalkIdentity, ::testing::ValuesIn(SmallAndMalformedPgnFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return DataFileTestName(info.param); });

} // namespace
