/*
 * Turns the generic tree walk into a backsolve by handing the walker a set of callbacks. Positions
 * are read into a shared record; once a position's candidates have been followed, their stored
 * values are copied into its record, combined into its own values and written together with its
 * visited mark. Start has to come before Step, since it reads the first record. Walker and
 * callbacks share the record, parser and node stack, so a helper that borrows them in mid-walk
 * must put them back.
 */
#include "BatchBacksolver.h"

#include <fstream>

#include "Book45.h"
#include "ChessPosition.h"
#include "Parser.h"
#include "Utils.h"

// The walker's callbacks capture this object, so it must stay at its address. Options, Writes and
// Message are looked up when a callback runs and may be set after construction.
TBatchBacksolver::TBatchBacksolver(TBook45& book, TChessParser& parser, TPositionInformation& record,
                                   std::vector<std::string>& comments, BatchBackSolveNodeArrayType& stack,
                                   std::int32_t& depth, TBacksolveCounters counters, TGroupedWrites& writes)
    : fBook(book), fParser(parser), fRecord(record), fComments(comments), fStack(stack), fCounters(counters),
      fWrites(writes), fChildBoards(kWalkMaximumDepth + 1), fWalker(stack, depth, parser, record, Rules())
{
}

int TBatchBacksolver::ReadPosition(const ChessBoardType& board)
{
    // The store leaves these as they were for a board it does not hold; a missing position
    // must not inherit the previous record's values.
    fRecord.Board = board;
    fRecord.StaticInformantRate = kNoRate;
    fRecord.BacksolvedInformantRate = kNoRate;
    fRecord.Certainty = 0;
    fRecord.OpeningCode.clear();
    fBook.FillInEverything(fRecord, &fComments);
    return fRecord.NumberOfCandidates;
}

void TBatchBacksolver::StoreRecord() { fBook.UpdateEverything(fRecord, &fComments); }

TTreeWalkRules TBatchBacksolver::Rules()
{
    TTreeWalkRules rules;
    rules.RoutineName = "BatchBackSolveDoANode()";
    rules.Load = [this](const ChessBoardType& board) { return ReadPosition(board); };
    rules.IsFinished = [this](const ChessBoardType& board) { return fWrites.Marks().Exists(board); };
    // A position met again on the line that leads to it is stored as a loop whatever the
    // options say; it stays untagged, so its earlier occurrence is solved later.
    rules.OnRepetition = [this](int) {
        fRecord.BacksolvedInformantRate = kLoop;
        if (fRecord.NumericAssessment == kNoNumericAssessment)
            fRecord.NumericAssessment = 0;
        fWrites.Write([this] { StoreRecord(); });
    };
    rules.OnEnter = [this](int depth) {
        // The walker has already raised the parent's count to the candidate being followed, so
        // that count serves as the slot: entering the third candidate of the entry at depth 4
        // calls this with depth 5 and fills fChildBoards[4][3].
        fChildBoards[depth - 1][fStack[depth - 1].NumberOfCandidatesResearched] = fStack[depth].Board;
        return true;
    };
    rules.DepthLimitIsRepetition = true;
    // Runs before OnRepetition stores fRecord, so WriteDump has to leave the deepest position's
    // record in place.
    rules.OnDepthLimit = [this](int depth) { WriteDump(depth); };
    rules.Visit = [this](int depth) {
        SolveAPosition();
        const ChessBoardType board = fStack[depth].Board;
        fRecord.Board = board;
        // Record and mark go in as one unit: on the reference path the group commit comes only
        // after both, so a committed mark has its record with it.
        fWrites.Write([&] {
            StoreRecord();
            fWrites.Marks().Add(board);
        });
        ++fCounters.Solved;
    };
    rules.OnIllegalMove = [this](int) {
        if (Message)
            Message("Programmer message: GBSIFC Has Illegal Move");
    };
    return rules;
}

void TBatchBacksolver::Start(const ChessBoardType& start)
{
    // From the starting position the walk reaches most of the ebook: read it in one pass.
    if (BoardsAreEqual(start, TChessPosition::InitialBoard()))
        fBook.ReadWholeTableForWalk();
    fWalker.Start(start);
}

void TBatchBacksolver::SolveAPosition()
{
    // Solved by the walk once every candidate has been entered: each led to the board kept
    // then (the same move played from the same board), and was legal.
    const int depth = fWalker.Depth();
    // The bounds are tested first because depth is -1 once the walk has ended and must not index
    // the stack. When the record is not the fully followed top entry, the moves are played again
    // through the parser instead.
    const bool entered = depth >= 0 && depth <= kWalkMaximumDepth &&
                         fStack[depth].NumberOfCandidatesResearched == fRecord.NumberOfCandidates &&
                         BoardsAreEqual(fStack[depth].Board, fRecord.Board);
    for (int i = 1; i <= fRecord.NumberOfCandidates; ++i)
        if (entered)
            GetInformationForCandidate(i, fChildBoards[depth][i]);
        else
            GetInformationForCandidate(i);
    // The parser may still stand on another board here, which would give the wrong side to move.
    fParser.SetBoard(fRecord.Board);
    const TBacksolvedValues values = SolvePositionValues(fRecord, fParser.WhiteOnMove(), Options);
    if (values.LeafWithBlankRate)
        ++fCounters.LeavesWithBlankRates;
    if (values.LeafWithBlankAssessment)
        ++fCounters.LeavesWithBlankAssessments;
    ApplyBacksolvedValues(fRecord, values, Writes);
}

void TBatchBacksolver::GetInformationForCandidate(int i)
{
    TCandidateRecord& candidate = fRecord.CandidateArray[i];
    fParser.SetBoard(fRecord.Board);
    candidate.Notation = fParser.NotationFor(candidate.Move);
    fParser.SetNotation(candidate.Notation.view());
    if (candidate.Notation.str().empty() || !fParser.NotationIsLegal()) {
        if (Message)
            Message("Programmer Message: GBSIFC Has Illegal Move (2)");
        return;
    }
    fParser.MakeMoveNotation();
    GetInformationForCandidate(i, *fParser.GetBoard());
}

void TBatchBacksolver::GetInformationForCandidate(int i, const ChessBoardType& child)
{
    TCandidateRecord& candidate = fRecord.CandidateArray[i];
    InformantRateType rate = kNoRate;
    std::uint16_t total = 0;
    std::int16_t assessment = kNoNumericAssessment;
    if (fBook.GetBacksolveInformationForThisBoard(child, rate, total, assessment)) {
        candidate.Rate = rate;
        candidate.TotalPositions = total;
        candidate.NumericAssessment = assessment;
    } else {
        // A child the ebook does not hold counts as one position with blank values, replacing
        // whatever the candidate carried before.
        candidate.Rate = kNoRate;
        candidate.TotalPositions = 1;
        candidate.NumericAssessment = kNoNumericAssessment;
    }
}

void TBatchBacksolver::WriteDump(int levels)
{
    // The parser and the record belong to the walk; both are put back as they were.
    const ChessBoardType board = *fParser.GetBoard();
    TPositionInformation saved = fRecord;
    std::vector<std::string> savedComments = fComments;
    std::string text;
    for (int level = 0; level < levels; ++level) {
        const BatchBackSolveNodeRecord& entry = fStack[level];
        ReadPosition(entry.Board);
        fParser.SetBoard(entry.Board);
        // For an entry below the top this is the candidate being followed, thus the move that
        // leads to the next level.
        const int k = entry.NumberOfCandidatesResearched;
        const std::string move = k >= 1 && k <= fRecord.NumberOfCandidates
                                     ? fParser.NotationFor(fRecord.CandidateArray[k].Move).str()
                                     : std::string();
        // Even levels open a numbered line: levels 0 and 1 share the line "1.", level 2 starts
        // "2.". Numbers count from the walk's start.
        if (level % 2 == 0)
            text += std::to_string(level / 2 + 1) + ". " + move + " ";
        else
            text += move + "\n";
    }
    fRecord = std::move(saved);
    fComments = std::move(savedComments);
    fParser.SetBoard(board);
    std::ofstream out(DumpFileName, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so the test below also catches a failure of the last write.
    out.close();
    if (!out && !fDumpFailureReported) {
        fDumpFailureReported = true;
        if (Message)
            Message("There was a problem writing the file " + DumpFileName);
    }
}
