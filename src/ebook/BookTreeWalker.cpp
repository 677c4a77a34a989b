#include "BookTreeWalker.h"

#include "Book45.h"
#include "Parser.h"
#include "Utils.h"

TBookTreeWalker::TBookTreeWalker(BatchBackSolveNodeArrayType& stack, std::int32_t& depth, TChessParser& parser,
                                 TPositionInformation& record, TTreeWalkRules rules)
    : fStack(stack), fDepth(depth), fParser(parser), fRecord(record), fRules(std::move(rules))
{
    if (!fRules.Load)
        InternalCheckFailure("TBookTreeWalker has no reader.");
}

void TBookTreeWalker::Start(const ChessBoardType& start)
{
    fSteps = 0;
    fDepth = 0;
    fStack[0] = BatchBackSolveNodeRecord{start, 0, 0};
    LoadTop();
}

void TBookTreeWalker::LoadTop()
{
    BatchBackSolveNodeRecord& top = fStack[fDepth];
    fRecord.Board = top.Board;
    top.NumberOfCandidates = static_cast<std::uint8_t>(fRules.Load(top.Board));
}

void TBookTreeWalker::Pop(bool checkCount)
{
    --fDepth;
    if (fDepth < 0)
        return;
    const std::uint8_t before = fStack[fDepth].NumberOfCandidates;
    LoadTop();
    if (checkCount && fRules.CheckCountOnReturn && fStack[fDepth].NumberOfCandidates != before)
        InternalCheckFailure(fRules.RoutineName + " The number of candidates changed at depth " +
                             std::to_string(fDepth));
}

bool TBookTreeWalker::RepeatsLowerEntry() const
{
    const ChessBoardType& board = fStack[fDepth].Board;
    for (int d = fDepth - 1; d >= 0; --d)
        if (BoardsAreEqual(board, fStack[d].Board))
            return true;
    return false;
}

void TBookTreeWalker::Step()
{
    if (fDepth < 0)
        InternalCheckFailure(fRules.RoutineName + " fBBDepth is below 0");
    ++fSteps;
    BatchBackSolveNodeRecord& top = fStack[fDepth];
    if (top.NumberOfCandidatesResearched > top.NumberOfCandidates)
        InternalCheckFailure(fRules.RoutineName + " more candidates researched than there are at fBBDepth=" +
                             std::to_string(fDepth));
    if (!BoardsAreEqual(fRecord.Board, top.Board))
        InternalCheckFailure(fRules.RoutineName + " Boards did not match up at fBBDepth=" + std::to_string(fDepth));

    if (fRules.IsFinished && fRules.IsFinished(top.Board)) {
        Pop(false);
        return;
    }
    if (fRules.CheckRepetitions && fDepth > 0 && RepeatsLowerEntry()) {
        if (fRules.OnRepetition)
            fRules.OnRepetition(fDepth);
        Pop(true);
        return;
    }
    const bool atLimit = fDepth >= kWalkMaximumDepth;
    if (atLimit && fRules.DepthLimitIsRepetition) {
        if (fRules.OnDepthLimit)
            fRules.OnDepthLimit(fDepth);
        if (fRules.OnRepetition)
            fRules.OnRepetition(fDepth);
        Pop(true);
        return;
    }
    if (!atLimit && top.NumberOfCandidatesResearched < top.NumberOfCandidates) {
        const int k = ++top.NumberOfCandidatesResearched;
        fParser.SetBoard(top.Board);
        TCandidateRecord& candidate = fRecord.CandidateArray[k];
        candidate.Notation = fParser.NotationFor(candidate.Move);
        fParser.SetNotation(candidate.Notation.view());
        if (candidate.Notation.str().empty() || !fParser.NotationIsLegal()) {
            if (fRules.OnIllegalMove)
                fRules.OnIllegalMove(fDepth);
            fDepth = -1;
            return;
        }
        fParser.MakeMoveNotation();
        ++fDepth;
        fStack[fDepth] = BatchBackSolveNodeRecord{*fParser.GetBoard(), 0, 0};
        LoadTop();
        if (fRules.OnEnter && !fRules.OnEnter(fDepth))
            Pop(false);
        return;
    }
    if (fRules.Visit)
        fRules.Visit(fDepth);
    Pop(true);
}

TGroupedWrites::TGroupedWrites(TSqliteDatabase& db, int groupSize) : fDb(db), fGroupSize(groupSize < 1 ? 1 : groupSize)
{
    // Tree walks read in tree order, not key order: a larger cache saves most file reads.
    fCacheSize = fDb.QueryText("PRAGMA cache_size");
    fDb.Exec("PRAGMA cache_size=-" + std::to_string(kWalkPageCacheKibibytes));
}

TGroupedWrites::~TGroupedWrites()
{
    try {
        Commit();
    } catch (...) {
    }
    try {
        // A number read back from SQLite itself; anything else is not put into SQL.
        if (!fCacheSize.empty() && fCacheSize.find_first_not_of("-0123456789") == std::string::npos)
            fDb.Exec("PRAGMA cache_size=" + fCacheSize);
    } catch (...) {
    }
}

void TGroupedWrites::Write(const std::function<void()>& writes)
{
    if (!fTransaction)
        fTransaction = std::make_unique<TSqliteTransaction>(fDb);
    writes();
    if (++fInGroup >= fGroupSize)
        Commit();
}

void TGroupedWrites::Commit()
{
    if (!fTransaction)
        return;
    fInGroup = 0;
    // The transaction object goes whatever the commit does; a failed commit leaves
    // SQLite to end the transaction.
    std::unique_ptr<TSqliteTransaction> open = std::move(fTransaction);
    open->Commit();
}

std::int64_t ScanBookInKeyOrder(TBook45& book, TPositionInformation& record, std::vector<std::string>& comments,
                                TGroupedWrites& writes, const TKeyOrderScan& scan)
{
    std::int64_t processed = 0;
    ChessBoardType board{};
    bool more = book.GetFirstBoard(board);
    while (more) {
        if (scan.StopBefore && scan.StopBefore())
            break;
        record.Board = board;
        book.FillInEverything(record, &comments);
        if (scan.Edit && scan.Edit(record) == TScanEdit::kStore)
            writes.Write([&] { book.UpdateEverything(record, &comments); });
        ++processed;
        more = book.GetBoardAfter(board);
        if (scan.Progress)
            scan.Progress(processed);
    }
    return processed;
}
