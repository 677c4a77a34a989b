#pragma once
// The batch backsolve walk without a window: the tree below a start position walked
// post-order on the node stack, each position solved from its children once they are
// solved, stored and marked visited (the session's marks); a position met again on its own
// line, or at depth 500, is stored as a loop. The ebook window runs it with its progress
// dialog; the benchmark runs it bare.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BacksolveRules.h"
#include "BookTreeWalker.h"
#include "GTypes.h"
#include "PositionInformation.h"

class TBook45;
class TChessParser;

struct TBacksolveCounters {
    std::int64_t& Solved;
    std::int64_t& LeavesWithBlankRates;
    std::int64_t& LeavesWithBlankAssessments;
};

class TBatchBacksolver {
public:
    TBatchBacksolver(TBook45& book, TChessParser& parser, TPositionInformation& record,
                     std::vector<std::string>& comments, BatchBackSolveNodeArrayType& stack, std::int32_t& depth,
                     TBacksolveCounters counters, TGroupedWrites& writes);

    TBacksolveOptions Options;
    TBacksolveWrites Writes;
    // Shows a message (the open writes are committed first by the caller's function).
    std::function<void(const std::string&)> Message;
    // Where the depth-limit dump goes.
    std::string DumpFileName = "BackSolve Dump.TXT";

    // Reads a position into the record (comments into the comment lines); a position
    // missing from the ebook reads as an empty record: no rate, no assessment, certainty 0,
    // no opening code.
    int ReadPosition(const ChessBoardType& board);
    void Start(const ChessBoardType& start);
    void Step() { fWalker.Step(); }
    bool Finished() const { return fWalker.Finished(); }
    std::uint64_t Steps() const { return fWalker.Steps(); }

    // The top position's values from its children, into the record.
    void SolveAPosition();
    // Candidate i of the record from the stored record of the position it leads to.
    void GetInformationForCandidate(int i);
    // The same from the board the candidate leads to.
    void GetInformationForCandidate(int i, const ChessBoardType& child);
    // The line of moves on the stack's first levels, one pair of moves a line.
    void WriteDump(int levels);

private:
    TTreeWalkRules Rules();
    void StoreRecord();

    TBook45& fBook;
    TChessParser& fParser;
    TPositionInformation& fRecord;
    std::vector<std::string>& fComments;
    BatchBackSolveNodeArrayType& fStack;
    TBacksolveCounters fCounters;
    TGroupedWrites& fWrites;
    bool fDumpFailureReported = false;
    // The board each candidate of a stack entry led to when the walk entered it: solving the
    // entry reads its children's values from these boards instead of playing every move again.
    std::vector<std::array<ChessBoardType, kMaxCandidates + 1>> fChildBoards;
    TBookTreeWalker fWalker;
};
