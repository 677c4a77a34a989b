#pragma once
// The walks of the ebook window's whole-ebook commands, free of widgets so tests drive
// them directly:
// - TBookTreeWalker: a depth-first, post-order walk of an ebook's tree on the window's
//   explicit stack (501 entries, depths 0..500). Each command passes its rules: how a
//   position is read, what "already finished" means (usually a position tag), what happens
//   to a position that repeats one on the stack and at depth 500, and the visit once all
//   its candidates have been followed.
// - ScanBookInKeyOrder: every stored position in key order, read, edited by a callback
//   and stored when the callback says so.
// - TGroupedWrites: one walk's session with its ebook. Within the walk memory cap (a
//   setting) the ebook's rows are held in memory while the walk runs (read from SQLite at
//   most once, the changed ones written once, in key order, when the session commits or
//   the memory is full), the walk's visited marks are held in memory (the tags table is left
//   as it was), and reads and writes run in one transaction, committed on demand (before a
//   message box, at Stop) and when the walk ends, also by an error, so work done before a
//   failure stays. With a cap of 0 (the reference path) rows are read and written through
//   SQLite as the walk goes, the marks are the ebook's position tags, and the writes are
//   committed every few thousand. The connection's page cache is a fixed size meanwhile.
//
// Use (one walk):
//     TTreeWalkRules rules; rules.Load = ...; rules.Visit = ...;
//     TBookTreeWalker walker(fBBNodeArray, fBBDepth, *fParser, *fPositionInformation, rules);
//     walker.Start(startBoard);
//     while (!walker.Finished() && !stop) walker.Step();

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GTypes.h"
#include "PositionInformation.h"
#include "SqliteDb.h"
#include "WalkMarks.h"
#include "WalkRowCache.h"

class TBook45;
class TChessParser;

// Settings of the whole-ebook walks (not preferences-file keys: no Part names one).
struct TWalkSettings {
    // What a walk may take in all: the rows it holds, its visited marks, SQLite's page
    // cache of each ebook it reads, and a margin for the rest. 256 MB: the 1.3 million
    // positions of pgn-medium take about 105 MB (both ebooks of a merge of its halves about
    // 160 MB), so ebooks of that size are read whole in one pass; larger ones are read in
    // batches. 0: the reference path, rows read and written one by one
    // through SQLite, the marks in the ebook's tags.
    std::size_t WalkMemoryCapMegabytes = 256;
    // Tests: the held rows' and marks' share in bytes, in place of what the cap leaves them
    // (0: from the cap).
    std::size_t HeldRowsBytes = 0;
    // A walk's progress dialog is repainted and window messages processed (Stop read) at
    // most this often (see TProgressPace); 0 at every count the command names.
    int ProgressPaceMilliseconds = 40;
};
// The settings every walk of this program takes; tests and benchmarks change them.
TWalkSettings& WalkSettings();

// What the walks with held rows took since tests or benchmarks last reset it: the most
// memory held at once by one walk, and the times a walk's memory was full (rows written
// and given up, a pass stopped before the table's end: the walk read in batches).
struct TWalkUse {
    std::size_t PeakBytes = 0;
    std::uint64_t TimesFull = 0;
};
TWalkUse& WalkUse();

inline constexpr int kWalkMaximumDepth = kMaxPlies;

struct TTreeWalkRules {
    // The routine named by the walk's internal checks, e.g. "BatchBackSolveDoANode()".
    std::string RoutineName = "TBookTreeWalker.Step()";
    // Reads the position of board into the walk's record (whose Board is already set) and
    // gives its number of candidates to follow.
    std::function<int(const ChessBoardType& board)> Load;
    // True when the position was finished earlier (a tag): it is left at once. Unset: no test.
    std::function<bool(const ChessBoardType& board)> IsFinished;
    // The top position equals one lower on the stack. It is left (popped) after this is
    // called; unset: left without anything else. The test is made only when
    // CheckRepetitions is on.
    bool CheckRepetitions = true;
    std::function<void(int depth)> OnRepetition;
    // At the deepest entry: with DepthLimitIsRepetition OnDepthLimit is called and the
    // position is then left as a repetition; otherwise its candidates count as followed
    // and it is visited.
    bool DepthLimitIsRepetition = false;
    std::function<void(int depth)> OnDepthLimit;
    // A child was just pushed and read; False leaves it at once (not visited).
    std::function<bool(int depth)> OnEnter;
    // All candidates followed (post-order): the position's own work. It is popped after.
    std::function<void(int depth)> Visit;
    // A candidate that is not a legal move here: the walk ends after this is called.
    std::function<void(int depth)> OnIllegalMove;
    // After a repetition or a visit the new top is read again; its candidate count must
    // not have changed (internal check).
    bool CheckCountOnReturn = true;
};

class TBookTreeWalker {
public:
    TBookTreeWalker(BatchBackSolveNodeArrayType& stack, std::int32_t& depth, TChessParser& parser,
                    TPositionInformation& record, TTreeWalkRules rules);

    // Entry 0 := the start board with nothing followed, its record read.
    void Start(const ChessBoardType& start);
    // One step on the top entry.
    void Step();
    bool Finished() const { return fDepth < 0; }
    // Ends the walk (depth -1).
    void Abandon() { fDepth = -1; }
    std::int32_t Depth() const { return fDepth; }
    std::uint64_t Steps() const { return fSteps; }

private:
    void LoadTop();
    void Pop(bool checkCount);
    bool RepeatsLowerEntry() const;

    BatchBackSolveNodeArrayType& fStack;
    // A hash of each entry's board: the repetition test compares boards only where they match.
    std::array<std::uint64_t, kWalkMaximumDepth + 1> fHashes{};
    std::int32_t& fDepth;
    TChessParser& fParser;
    TPositionInformation& fRecord;
    TTreeWalkRules fRules;
    std::uint64_t fSteps = 0;
};

// One walk's session with its ebook (see the head of this file), with the settings of
// WalkSettings() when it starts. On the reference path the writes are committed in groups
// of groupSize. The destructor commits what is open (work done before an error stays); a
// failed commit there is swallowed, since an error is already on its way. Page caches are
// put back to the connections' own sizes at the end.
class TGroupedWrites {
public:
    // SQLite's page cache of a walk on the reference path, where every read goes to the file.
    static constexpr int kWalkPageCacheKibibytes = 65536;
    // With the rows in memory the file is read in one pass and written in key order.
    static constexpr int kHeldRowsPageCacheKibibytes = 16384;
    static constexpr std::size_t kMemoryMarginMegabytes = 48;

    explicit TGroupedWrites(TBook45& book, int groupSize = 50000);
    ~TGroupedWrites();
    TGroupedWrites(const TGroupedWrites&) = delete;
    TGroupedWrites& operator=(const TGroupedWrites&) = delete;

    // Runs the writes of one unit (a record and its tag) inside the open group.
    void Write(const std::function<void()>& writes);
    // Writes what is held and commits; the walk goes on in a new transaction.
    void Commit();

    // The walk's visited marks (held in memory, or the ebook's tags on the reference path).
    TWalkMarks& Marks() { return *fMarks; }
    // Marks held in memory name boards by the rows of this ebook from now on (a merge marks
    // the other ebook's boards); the marks start empty. The tags stay this session's ebook's.
    void MarkBoardsOf(TBook45& rows);
    // Another ebook the walk reads (a merge's other ebook, open in a read transaction of its
    // own): its rows are held within the same memory while the session lasts.
    void Attach(TBook45& other);

private:
    void SetPageCache(TBook45& book, int kibibytes);
    void Begin();
    // Commits what is open, gives the held rows up and puts the page caches back.
    void End() noexcept;
    void CommitOpen();

    TBook45& fBook;
    TSqliteDatabase& fDb;
    int fGroupSize;
    int fInGroup = 0;
    bool fHoldsRows = false;
    TWalkMemory fMemory;
    std::unique_ptr<TWalkMarks> fMarks;
    std::unique_ptr<TSqliteTransaction> fTransaction;
    // The connections whose page cache this session set, with their own sizes.
    std::vector<std::pair<TBook45*, std::string>> fPageCaches;
    std::vector<TBook45*> fAttached;
};

// When a walk's progress dialog is brought up to date. Its labels follow the count the
// command names (every 13th position, say) and messages are also processed every 256
// steps, so Stop answers during a long stretch without a new count; but the dialog is
// repainted and messages processed at most every WalkSettings().ProgressPaceMilliseconds:
// with its rows in memory a walk does tens of thousands of positions a second, and
// repainting at every 13th took a third of its time.
class TProgressPace {
public:
    enum class TDue { kNothing, kMessages, kLabelsAndMessages };
    explicit TProgressPace(int interval);
    // After a step: count is what the labels show, steps the steps taken.
    TDue After(std::int64_t count, std::uint64_t steps);

private:
    int fInterval;
    int fPaceMilliseconds;
    std::int64_t fLastShown = -1;
    std::chrono::steady_clock::time_point fLastPaint;
    bool fPainted = false;
};

// What the key-order scan's edit says about the position it was given.
enum class TScanEdit { kKeep, kStore };

struct TKeyOrderScan {
    // Edits the record just read; kStore writes it back (with its comments).
    std::function<TScanEdit(TPositionInformation& record)> Edit;
    // Called before each position is read; True ends the scan before that read.
    std::function<bool()> StopBefore;
    // Called after every position with the count processed so far.
    std::function<void(std::int64_t processed)> Progress;
};

// Reads every stored position in key order into record (comments into comments), edits
// and stores it as the scan says; gives the number of positions processed.
std::int64_t ScanBookInKeyOrder(TBook45& book, TPositionInformation& record, std::vector<std::string>& comments,
                                TGroupedWrites& writes, const TKeyOrderScan& scan);
