/*
 * Gathers positions from finished games in a hash table and writes them as database rows in key
 * order. If the table fills, its sorted content goes to a run file and the table starts empty
 * again. Write either sorts the table directly, when there are no runs, or spills the remainder
 * and merges the runs through a heap, combining nodes with equal keys. Both the runs and the merge
 * rely on the same string order. Games must be added before Write is called.
 */
#include "ReferenceTreeMaker.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <queue>

#include "Book45.h"
#include "GTypes.h"
#include "SqliteDb.h"
#include "TreeBook01.h"

namespace fs = std::filesystem;

namespace {

// Run files store a key without its length, so each key must have exactly this many characters.
constexpr std::size_t kKeyLength = 70;
constexpr std::size_t kUnCandidateWidth = 14;
// Caps each node's move lists. WriteText stores a list's length in 16 bits, so entries times width
// must stay within 65535; at width 14 that allows 4681 entries.
constexpr std::size_t kMaxEntries = kMaxTalliskTreeCandidates;

// The unique_ptr calls this only for a non-null pointer, so a failed fopen simply gives an empty
// TFile that can be tested.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using TFile = std::unique_ptr<std::FILE, FileCloser>;

void WriteOrFail(std::FILE* f, const void* data, std::size_t size)
{
    if (size && std::fwrite(data, 1, size, f) != size)
        throw EFileProblem("The run file of the game tree could not be written.");
}

// Writes the value's bytes as they lie in memory, so the reader must use the same type in the same
// place.
template <typename T> void WriteValue(std::FILE* f, T value) { WriteOrFail(f, &value, sizeof value); }

void WriteText(std::FILE* f, const std::string& text)
{
    WriteValue<std::uint16_t>(f, static_cast<std::uint16_t>(text.size()));
    WriteOrFail(f, text.data(), text.size());
}

// One sorted run file, read record by record.
class TRunReader {
public:
    // Loads the first record at once, so Key and Node can be used right after construction if
    // Valid is true. An empty run is simply not valid.
    TRunReader(const std::string& fileName, std::size_t order) : fFile(std::fopen(fileName.c_str(), "rb")), fOrder(order)
    {
        if (!fFile)
            throw EFileProblem("The run file of the game tree could not be read: " + fileName);
        std::setvbuf(fFile.get(), nullptr, _IOFBF, 1 << 20);
        Next();
    }
    bool Valid() const { return fValid; }
    const std::string& Key() const { return fKey; }
    const TReferenceTreeMaker::TNode& Node() const { return fNode; }
    std::size_t Order() const { return fOrder; }

    // Replaces the current key and node, so callers must copy what they still need first. Failing
    // to read a full key ends the run; running short after the key raises an error.
    void Next()
    {
        fKey.resize(kKeyLength);
        fValid = std::fread(fKey.data(), 1, kKeyLength, fFile.get()) == kKeyLength;
        if (!fValid)
            return;
        // The fields must be read in the order SpillTable writes them. The && chain stops at the
        // first failed read.
        bool ok = Read(fNode.WhiteWins) && Read(fNode.BlackWins) && Read(fNode.Draws) && Read(fNode.LatestYear)
                  && ReadText(fNode.Candidates) && ReadText(fNode.UnCandidates);
        if (!ok)
            throw EFileProblem("A run file of the game tree ends inside a record.");
    }

private:
    template <typename T> bool Read(T& value) { return std::fread(&value, sizeof value, 1, fFile.get()) == 1; }
    bool ReadText(std::string& text)
    {
        std::uint16_t size = 0;
        if (!Read(size))
            return false;
        text.resize(size);
        return size == 0 || std::fread(text.data(), 1, size, fFile.get()) == size;
    }

    TFile fFile;
    std::size_t fOrder;
    bool fValid = false;
    std::string fKey;
    TReferenceTreeMaker::TNode fNode;
};

// Both nodes must belong to the same position. Results add up and the later year wins: 3 and 2
// white wins with years 1998 and 2004 give 5 and 2004. The entries of into stay in front, so the
// earlier run has to be passed as into.
void CombineNodes(TReferenceTreeMaker::TNode& into, const TReferenceTreeMaker::TNode& from)
{
    into.WhiteWins += from.WhiteWins;
    into.BlackWins += from.BlackWins;
    into.Draws += from.Draws;
    into.LatestYear = std::max(into.LatestYear, from.LatestYear);
    MergeTreeEntries(into.Candidates, from.Candidates, kTalliskTreeCandidateEntryLength, kMaxEntries);
    MergeTreeEntries(into.UnCandidates, from.UnCandidates, kUnCandidateWidth, kMaxEntries);
}

// Puts a separator between entries but none at the ends: "abcdef" with width 3 becomes "abc~def".
// Empty input gives empty text.
std::string Joined(const std::string& entries, std::size_t width)
{
    std::string text;
    text.reserve(entries.size() + entries.size() / width);
    for (std::size_t i = 0; i < entries.size(); i += width) {
        if (i)
            text += '~';
        text.append(entries, i, width);
    }
    return text;
}

// Writes rows in key order into a new tree file.
class TTreeWriter {
public:
    explicit TTreeWriter(const std::string& fileName)
    {
        fDb.Open(fileName, true);
        // Only the making of the file goes without a journal; a failed run leaves no tree.
        fDb.Exec("PRAGMA journal_mode=OFF");
        fDb.Exec("PRAGMA synchronous=OFF");
        fDb.Exec(kTalliskTreeCreateStatement);
        fDb.SetUserVersion(kTalliskTreeDataVersion);
        fTransaction.emplace(fDb);
    }
    void Add(const std::string& key, const TReferenceTreeMaker::TNode& node)
    {
        fDb.Prepare("INSERT INTO tMainPosition VALUES (:fboard, :fwhite_wins, :fblack_wins, :fdraws, :flatest_year, "
                    ":fcandidate_moves, :funcandidate_moves)")
            .Bind(":fboard", key)
            .Bind(":fwhite_wins", node.WhiteWins)
            .Bind(":fblack_wins", node.BlackWins)
            .Bind(":fdraws", node.Draws)
            .Bind(":flatest_year", static_cast<std::int64_t>(node.LatestYear))
            .Bind(":fcandidate_moves", Joined(node.Candidates, kTalliskTreeCandidateEntryLength))
            .Bind(":funcandidate_moves", Joined(node.UnCandidates, kUnCandidateWidth))
            .Execute();
        ++fRows;
    }
    // The transaction object is destroyed before the database closes, so it does not outlive its
    // connection.
    std::int64_t Finish()
    {
        fTransaction->Commit();
        fTransaction.reset();
        fDb.Close();
        return fRows;
    }

private:
    TSqliteDatabase fDb;
    std::optional<TSqliteTransaction> fTransaction;
    std::int64_t fRows = 0;
};

} // namespace

// Compares whole entries at multiples of width, so a match across two entries does not count. With
// width 3, merging "BBBCCC" into "AAABBB" gives "AAABBBCCC". An incomplete tail of text is
// ignored, and new entries are dropped once the limit is reached.
void MergeTreeEntries(std::string& entries, std::string_view text, std::size_t width, std::size_t limit)
{
    for (std::size_t i = 0; i + width <= text.size() && entries.size() / width < limit; i += width) {
        const std::string_view entry = text.substr(i, width);
        bool found = false;
        for (std::size_t j = 0; j + width <= entries.size() && !found; j += width)
            found = std::string_view(entries).substr(j, width) == entry;
        if (!found)
            entries.append(entry);
    }
}

// A negative ply limit becomes 0, which records start positions only, and the table size is at
// least 1. The table is checked only after a whole game, so it can pass its limit; at 30 plies a
// game adds at most 31 positions, which the 64 spare places cover.
TReferenceTreeMaker::TReferenceTreeMaker(const std::string& outFileName, int plyLimit, std::size_t tablePositions)
    : fOutFileName(outFileName), fPlyLimit(std::max(plyLimit, 0)), fTablePositions(std::max<std::size_t>(tablePositions, 1))
{
    fTable.reserve(fTablePositions + 64);
}

// Clears away the runs when Write was not reached or failed. The error code form of remove does
// not throw if a file is already gone.
TReferenceTreeMaker::~TReferenceTreeMaker()
{
    std::error_code ec;
    for (std::int64_t run = 0; run < fFigures.Runs; ++run)
        fs::remove(RunFileName(run), ec);
}

std::string TReferenceTreeMaker::RunFileName(std::int64_t run) const
{
    return fOutFileName + ".run" + std::to_string(run);
}

// May be called for several files, whose games all add to the same table and figures.
bool TReferenceTreeMaker::AddFile(const std::string& pgnFileName)
{
    TMainLineGameReader reader(fPlyLimit);
    if (!reader.Open(pgnFileName))
        return false;
    TMainLineGame game;
    while (reader.Next(game))
        AddGame(game);
    return true;
}

void TReferenceTreeMaker::AddGame(const TMainLineGame& game)
{
    if (!game.Readable || !game.Tag("FEN").empty()) {
        ++fFigures.Skipped;
        return;
    }
    const std::string result = game.Tag("Result");
    const bool whiteWon = result == "1-0", blackWon = result == "0-1", drawn = result == "1/2-1/2";
    if (!whiteWon && !blackWon && !drawn) {
        ++fFigures.Unfinished;
        return;
    }
    ++fFigures.Games;
    // A missing year is 0 and so loses to any real year in the max below.
    const std::uint16_t year = static_cast<std::uint16_t>(PGNDateYear(game.Tag("Date")));
    const std::size_t plies = std::min(game.Plies.size(), static_cast<std::size_t>(fPlyLimit));
    fGameKeys.clear();

    // Visits the position after `ply` plies; a position met twice in one game counts once.
    auto visit = [&](const ChessBoardType& board) -> TNode& {
        std::string key = MakeStringFromChessBoard(board).str();
        // Creates an empty node the first time a position is met.
        TNode& node = fTable[key];
        // If a game won by White reaches a position three times, WhiteWins still grows by 1, but
        // the moves played from each occurrence are merged.
        if (std::find(fGameKeys.begin(), fGameKeys.end(), key) == fGameKeys.end()) {
            node.WhiteWins += whiteWon;
            node.BlackWins += blackWon;
            node.Draws += drawn;
            node.LatestYear = std::max(node.LatestYear, year);
            fGameKeys.push_back(std::move(key));
        }
        return node;
    };

    std::string entry;
    // The pointer stays good while visit adds positions, because an unordered_map does not move
    // its elements when it rehashes.
    TNode* node = &visit(game.Start);
    for (std::size_t i = 0; i < plies; ++i) {
        const TMainLinePly& ply = game.Plies[i];
        entry.clear();
        AppendTalliskTreeCandidateEntry(entry, ply.Move);
        MergeTreeEntries(node->Candidates, entry, kTalliskTreeCandidateEntryLength, kMaxEntries);
        // The board after a ply is the next ply's Before, or Final after the last one. With a
        // limit of 30 and a 40-ply game, the last step takes Plies[30].Before, not Final.
        const ChessBoardType& after = i + 1 < game.Plies.size() ? game.Plies[i + 1].Before : game.Final;
        node = &visit(after);
        entry.clear();
        AppendUnCandidateEntry(entry, ply.LeadingIn);
        MergeTreeEntries(node->UnCandidates, entry, kUnCandidateWidth, kMaxEntries);
    }
    // Spilling waits for the end of the game because it empties the table, which would leave node
    // dangling.
    if (fTable.size() >= fTablePositions)
        SpillTable();
}

// Sorts pointers to the rows rather than copying them, so the table must stay unchanged until the
// last row is written.
void TReferenceTreeMaker::SpillTable()
{
    std::vector<const std::pair<const std::string, TNode>*> rows;
    rows.reserve(fTable.size());
    for (const auto& row : fTable)
        rows.push_back(&row);
    std::sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->first < b->first; });
    const std::string name = RunFileName(fFigures.Runs);
    TFile f(std::fopen(name.c_str(), "wb"));
    if (!f)
        throw EFileProblem("The run file of the game tree could not be made: " + name);
    // Counted as soon as the file exists, so the destructor also removes a run whose writing
    // fails.
    ++fFigures.Runs;
    std::setvbuf(f.get(), nullptr, _IOFBF, 1 << 20);
    for (const auto* row : rows) {
        const TNode& n = row->second;
        WriteOrFail(f.get(), row->first.data(), kKeyLength);
        WriteValue(f.get(), n.WhiteWins);
        WriteValue(f.get(), n.BlackWins);
        WriteValue(f.get(), n.Draws);
        WriteValue(f.get(), n.LatestYear);
        WriteText(f.get(), n.Candidates);
        WriteText(f.get(), n.UnCandidates);
    }
    // Flushing here brings out write errors still held in the buffer, since closing the file does
    // not report them. The table is emptied only after this succeeds.
    if (std::fflush(f.get()) != 0)
        throw EFileProblem("The run file of the game tree could not be written: " + name);
    fTable.clear();
}

void TReferenceTreeMaker::Write()
{
    const std::string partial = fOutFileName + ".part";
    std::error_code ec;
    fs::remove(partial, ec);
    {
        TTreeWriter writer(partial);
        // When everything fitted in the table, no run file is needed and the sorted rows go
        // straight to the tree.
        if (fFigures.Runs == 0) {
            std::vector<const std::pair<const std::string, TNode>*> rows;
            rows.reserve(fTable.size());
            for (const auto& row : fTable)
                rows.push_back(&row);
            std::sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->first < b->first; });
            for (const auto* row : rows)
                writer.Add(row->first, row->second);
        } else {
            // The remainder becomes the last run, so the merge has only one kind of source.
            if (!fTable.empty())
                SpillTable();
            std::vector<std::unique_ptr<TRunReader>> runs;
            for (std::int64_t run = 0; run < fFigures.Runs; ++run)
                runs.push_back(std::make_unique<TRunReader>(RunFileName(run), static_cast<std::size_t>(run)));
            // Smallest key first; for equal keys the earlier run first, so entries keep the
            // order in which the games met them.
            auto later = [](const TRunReader* a, const TRunReader* b) {
                // A priority_queue keeps its greatest element on top, so the comparison is
                // reversed to bring up the smallest key.
                int c = a->Key().compare(b->Key());
                return c != 0 ? c > 0 : a->Order() > b->Order();
            };
            std::priority_queue<TRunReader*, std::vector<TRunReader*>, decltype(later)> heap(later);
            for (auto& run : runs)
                if (run->Valid())
                    heap.push(run.get());
            std::string key;
            TNode merged;
            while (!heap.empty()) {
                TRunReader* top = heap.top();
                // A reader leaves the heap before Next changes its key, as the heap's order would
                // break otherwise. Key and node are copied first because Next overwrites them.
                heap.pop();
                key = top->Key();
                merged = top->Node();
                top->Next();
                if (top->Valid())
                    heap.push(top);
                // If runs 0 and 2 hold the same key, run 0 comes up first and run 2 is combined
                // into its copy. A run holds a key only once, so a reader pushed back here brings
                // a larger key.
                while (!heap.empty() && heap.top()->Key() == key) {
                    TRunReader* same = heap.top();
                    heap.pop();
                    CombineNodes(merged, same->Node());
                    same->Next();
                    if (same->Valid())
                        heap.push(same);
                }
                writer.Add(key, merged);
            }
        }
        fFigures.Positions = writer.Finish();
    }
    // The readers and the writer ended with the block above, so the run files are closed before
    // they are removed.
    fTable.clear();
    for (std::int64_t run = 0; run < fFigures.Runs; ++run)
        fs::remove(RunFileName(run), ec);
    // The finished tree takes its final name last, so a failure before this leaves an existing
    // tree untouched.
    fs::rename(partial, fOutFileName);
}
