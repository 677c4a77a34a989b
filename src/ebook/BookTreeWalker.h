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
// - TGroupedWrites: the writes of a walk grouped in transactions, committed every few
//   thousand writes, on demand (before a message box, at Stop) and when the walk ends,
//   also by an error, so work done before a failure stays. Meanwhile the connection's page
//   cache is larger (a fixed size, so memory does not grow with the ebook).
//
// Use (one walk):
//     TTreeWalkRules rules; rules.Load = ...; rules.Visit = ...;
//     TBookTreeWalker walker(fBBNodeArray, fBBDepth, *fParser, *fPositionInformation, rules);
//     walker.Start(startBoard);
//     while (!walker.Finished() && !stop) walker.Step();

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GTypes.h"
#include "PositionInformation.h"
#include "SqliteDb.h"

class TBook45;
class TChessParser;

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
    std::int32_t& fDepth;
    TChessParser& fParser;
    TPositionInformation& fRecord;
    TTreeWalkRules fRules;
    std::uint64_t fSteps = 0;
};

// Writes of one walk in transactions of groupSize writes. The destructor commits what is
// open (work done before an error stays); a failed commit there is swallowed, since an
// error is already on its way. It also gives the connection a page cache of
// kWalkPageCacheKibibytes for its lifetime and then puts the connection's own size back.
class TGroupedWrites {
public:
    static constexpr int kWalkPageCacheKibibytes = 65536;

    explicit TGroupedWrites(TSqliteDatabase& db, int groupSize = 50000);
    ~TGroupedWrites();
    TGroupedWrites(const TGroupedWrites&) = delete;
    TGroupedWrites& operator=(const TGroupedWrites&) = delete;

    // Runs the writes of one unit (a record and its tag) inside the open group.
    void Write(const std::function<void()>& writes);
    // Commits the open group, if any.
    void Commit();

private:
    TSqliteDatabase& fDb;
    int fGroupSize;
    int fInGroup = 0;
    std::unique_ptr<TSqliteTransaction> fTransaction;
    std::string fCacheSize;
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
