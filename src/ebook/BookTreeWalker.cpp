/*
 * Drives walks over an ebook and holds the session they write through. The walker keeps the line
 * from the start position on the caller's stack, and a step leaves the top entry, pushes its next
 * candidate or visits it; one record serves all levels, so it is read again after a pop. The
 * session groups writes into transactions and, with a memory cap set, holds rows and marks in
 * memory. The key-order scan writes through the same kind of session without a stack, and a pacing
 * helper decides when progress is due.
 */
#include "BookTreeWalker.h"

#include <algorithm>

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
    fHashes[0] = BoardHash(start);
    LoadTop();
}

// Load's count is narrowed to eight bits, so it must lie within 0 to 255. The followed count is
// left alone, which lets a parent resume at its next candidate.
void TBookTreeWalker::LoadTop()
{
    BatchBackSolveNodeRecord& top = fStack[fDepth];
    fRecord.Board = top.Board;
    top.NumberOfCandidates = static_cast<std::uint8_t>(fRules.Load(top.Board));
}

// Leaving entry 0 makes the depth -1, which is what Finished tests; nothing is read then.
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
    const std::uint64_t hash = fHashes[fDepth];
    for (int d = fDepth - 1; d >= 0; --d)
        if (fHashes[d] == hash && BoardsAreEqual(board, fStack[d].Board))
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
    // Candidates are taken from the shared record, so a callback that left another position in it
    // would make the walk play moves from the wrong board.
    if (!BoardsAreEqual(fRecord.Board, top.Board))
        InternalCheckFailure(fRules.RoutineName + " Boards did not match up at fBBDepth=" + std::to_string(fDepth));

    if (fRules.IsFinished && fRules.IsFinished(top.Board)) {
        Pop(false);
        return;
    }
    // Tested before any candidate is followed, otherwise a cycle would run to the depth limit.
    // With A, B, A on the stack, the entry at depth 2 is compared with B, then matches A at depth
    // 0.
    if (fRules.CheckRepetitions && fDepth > 0 && RepeatsLowerEntry()) {
        if (fRules.OnRepetition)
            fRules.OnRepetition(fDepth);
        Pop(true);
        return;
    }
    // Pushing from the last stack entry would write past the arrays, so without
    // DepthLimitIsRepetition it goes straight to its visit.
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
        // Raised before the push, so the entry goes on with the next candidate after the child is
        // popped. Candidates are numbered from 1.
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
        fHashes[fDepth] = BoardHash(fStack[fDepth].Board);
        LoadTop();
        if (fRules.OnEnter && !fRules.OnEnter(fDepth))
            Pop(false);
        return;
    }
    if (fRules.Visit)
        fRules.Visit(fDepth);
    Pop(true);
}

TWalkSettings& WalkSettings()
{
    static TWalkSettings settings;
    return settings;
}

TWalkUse& WalkUse()
{
    static TWalkUse use;
    return use;
}

TGroupedWrites::TGroupedWrites(TBook45& book, int groupSize)
    : fBook(book), fDb(book.Connection()), fGroupSize(groupSize < 1 ? 1 : groupSize)
{
    const std::size_t capMegabytes = WalkSettings().WalkMemoryCapMegabytes;
    fHoldsRows = capMegabytes > 0;
    // A session that fails to start (a locked ebook) leaves no held rows bound to its memory.
    try {
        if (!fHoldsRows) {
            // Tree walks read in tree order, not key order: a larger cache saves most file reads.
            SetPageCache(fBook, kWalkPageCacheKibibytes);
            fMarks = std::make_unique<TWalkMarks>(fBook, nullptr);
            return;
        }
        SetPageCache(fBook, kHeldRowsPageCacheKibibytes);
        const std::size_t reserved = kMemoryMarginMegabytes + kHeldRowsPageCacheKibibytes / 1024;
        // The shift turns megabytes into bytes and applies only to the cap's branch; HeldRowsBytes
        // is in bytes already. With the default cap of 256, 48 + 16 = 64 is reserved and 192 MB
        // remain; a cap of 64 or less leaves 1 MB.
        fMemory.Cap = WalkSettings().HeldRowsBytes ? WalkSettings().HeldRowsBytes
                                                   : (capMegabytes > reserved ? capMegabytes - reserved : 1) << 20;
        fMarks = std::make_unique<TWalkMarks>(fBook, &fMemory);
        fBook.BeginWalkCache(fMemory);
        Begin();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the clean-up is
        // called here.
        End();
        throw;
    }
}

TGroupedWrites::~TGroupedWrites() { End(); }

// The commit comes first because it flushes rows that the later steps give up. Separate catches
// keep one failure from skipping the steps after it.
void TGroupedWrites::End() noexcept
{
    try {
        CommitOpen();
    } catch (...) {
    }
    fTransaction.reset();
    for (TBook45* book : fAttached)
        try {
            book->EndWalkCache();
        } catch (...) {
        }
    try {
        if (fHoldsRows)
            fBook.EndWalkCache();
    } catch (...) {
    }
    fMarks.reset();
    if (fHoldsRows) {
        WalkUse().PeakBytes = std::max(WalkUse().PeakBytes, fMemory.Peak);
        WalkUse().TimesFull += fMemory.TimesFull;
    }
    for (auto& [book, size] : fPageCaches)
        try {
            // A number read back from SQLite itself; anything else is not put into SQL.
            if (book->IsOpen() && !size.empty() && size.find_first_not_of("-0123456789") == std::string::npos)
                book->Connection().Exec("PRAGMA cache_size=" + size);
        } catch (...) {
        }
}

void TGroupedWrites::SetPageCache(TBook45& book, int kibibytes)
{
    // The old size is read before it is replaced. SQLite takes a negative cache_size as kibibytes
    // and a positive one as pages, so the saved text may carry a sign.
    fPageCaches.emplace_back(&book, book.Connection().QueryText("PRAGMA cache_size"));
    book.Connection().Exec("PRAGMA cache_size=-" + std::to_string(kibibytes));
}

void TGroupedWrites::Begin()
{
    // Held rows are trusted only inside a transaction (the file's lock keeps other
    // connections out); a deferred BEGIN takes no lock until the walk reads.
    if (!fTransaction && fDb.IsOpen() && !fDb.InTransaction())
        fTransaction = std::make_unique<TSqliteTransaction>(fDb);
}

void TGroupedWrites::Attach(TBook45& other)
{
    if (!fHoldsRows)
        return;
    SetPageCache(other, kHeldRowsPageCacheKibibytes);
    // The other ebook's page cache comes out of the rows' share.
    const std::size_t pageCache = std::size_t{kHeldRowsPageCacheKibibytes} << 10;
    // From the default 192 MB the 16 MB page cache is subtracted, leaving 176 MB; a share of 32 MB
    // or less is halved instead, so the unsigned subtraction cannot wrap.
    if (!WalkSettings().HeldRowsBytes)
        fMemory.Cap = fMemory.Cap > 2 * pageCache ? fMemory.Cap - pageCache : fMemory.Cap / 2;
    other.BeginWalkCache(fMemory);
    other.ReadWholeTableForWalk();
    fAttached.push_back(&other);
}

void TGroupedWrites::MarkBoardsOf(TBook45& rows)
{
    if (fHoldsRows)
        fMarks = std::make_unique<TWalkMarks>(rows, &fMemory);
}

void TGroupedWrites::Write(const std::function<void()>& writes)
{
    if (!fTransaction)
        fTransaction = std::make_unique<TSqliteTransaction>(fDb);
    // If this throws, the transaction stays open with what was written so far, and End still tries
    // to commit it.
    writes();
    // Held rows are written when the session commits or the memory is full.
    if (!fHoldsRows && ++fInGroup >= fGroupSize)
        Commit();
}

void TGroupedWrites::CommitOpen()
{
    fInGroup = 0;
    if (!fTransaction)
        return;
    // The rows written before a failed write stay: the transaction is committed all the same.
    std::exception_ptr failed;
    if (fHoldsRows)
        try {
            fBook.FlushRowCache();
        } catch (...) {
            failed = std::current_exception();
        }
    // The transaction object goes whatever the commit does; a failed commit leaves
    // SQLite to end the transaction.
    std::unique_ptr<TSqliteTransaction> open = std::move(fTransaction);
    // A commit error is thrown from here and takes precedence over a flush error kept above.
    open->Commit();
    if (failed)
        std::rethrow_exception(failed);
}

void TGroupedWrites::Commit()
{
    CommitOpen();
    if (fHoldsRows)
        Begin();
}

TProgressPace::TProgressPace(int interval)
    : fInterval(interval < 1 ? 1 : interval), fPaceMilliseconds(WalkSettings().ProgressPaceMilliseconds)
{
}

TProgressPace::TDue TProgressPace::After(std::int64_t count, std::uint64_t steps)
{
    // Steps can pass without a new count; fLastShown keeps the same labels from coming due twice.
    // It starts at -1, so a count of 0 is due.
    const bool labels = count % fInterval == 0 && count != fLastShown;
    if (!labels && steps % 256 != 0)
        return TDue::kNothing;
    const auto now = std::chrono::steady_clock::now();
    // A count that falls inside the pace is not recorded as shown: with interval 13 and 40 ms,
    // labels for 26 reached 5 ms after those for 13 are skipped unless the count is still 26 when
    // the pace has passed.
    if (fPaceMilliseconds > 0 && fPainted && now - fLastPaint < std::chrono::milliseconds(fPaceMilliseconds))
        return TDue::kNothing;
    fPainted = true;
    fLastPaint = now;
    if (!labels)
        return TDue::kMessages;
    fLastShown = count;
    return TDue::kLabelsAndMessages;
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
        // Without an Edit nothing is stored, but the position still counts as processed.
        if (scan.Edit && scan.Edit(record) == TScanEdit::kStore)
            writes.Write([&] { book.UpdateEverything(record, &comments); });
        ++processed;
        more = book.GetBoardAfter(board);
        if (scan.Progress)
            scan.Progress(processed);
    }
    return processed;
}
