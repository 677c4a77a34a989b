/*
 * Carries out on the ebook the operations read from a PGN file, and hands chunks of them from one
 * thread to another. Begin sets up the page cache and either the row cache or a plain transaction,
 * Apply then takes one operation at a time, and Finish or Abandon takes down what Begin set up.
 * Positions are read and written through fRows, which points at the row cache while there is one
 * and at the ebook's own rows otherwise. The steps share a single position record, so each one
 * reads, changes and stores it before the next begins.
 */
#include "PGNImportApplier.h"

#include <utility>

#include "ChessPosition.h"
#include "PGNImporterThreaded.h"
#include "Utils.h"

bool TImportOpQueue::Push(TImportOpChunk& chunk)
{
    std::unique_lock lock(fMutex);
    // The reader sleeps here while four chunks wait. Closing is part of the condition, so a reader
    // blocked on a full queue wakes up when the applier gives up.
    fChanged.wait(lock, [this] { return fClosed || fWaiting.size() < kWaitingChunks; });
    if (fClosed)
        return false;
    fWaiting.push_back(std::move(chunk));
    // The chunk handed back is one the applier has emptied, with its room kept.
    if (!fSpare.empty()) {
        chunk = std::move(fSpare.back());
        fSpare.pop_back();
    } else {
        chunk = TImportOpChunk();
    }
    chunk.Clear();
    fChanged.notify_all();
    return true;
}

bool TImportOpQueue::Pop(TImportOpChunk& chunk)
{
    std::unique_lock lock(fMutex);
    // Chunks still waiting when the queue is closed are handed out first; only a closed and empty
    // queue ends the loop of the caller. Push, by contrast, refuses at once after a close.
    fChanged.wait(lock, [this] { return fClosed || !fWaiting.empty(); });
    if (fWaiting.empty())
        return false;
    chunk.Clear();
    // The emptied chunk goes back to the reader through the spares, so its vectors need not grow
    // again. At most four are kept.
    if (fSpare.size() < kWaitingChunks)
        fSpare.push_back(std::move(chunk));
    chunk = std::move(fWaiting.front());
    fWaiting.pop_front();
    fChanged.notify_all();
    return true;
}

void TImportOpQueue::Close()
{
    std::lock_guard lock(fMutex);
    fClosed = true;
    fChanged.notify_all();
}

bool TImportOpQueue::Closed() const
{
    std::lock_guard lock(fMutex);
    return fClosed;
}

// A larger page cache of the ebook's connection while an import runs (a fixed size, so
// memory does not grow with the file); the connection's own size comes back afterwards.
class TPGNImportApplier::TPageCache {
public:
    // SQLite reads a negative cache_size as kibibytes and a positive one as pages, hence the
    // factor 1024 here and the minus sign below.
    static constexpr int kKibibytes = static_cast<int>(TPGNImporterThreaded::kPageCacheMegabytes * 1024);
    explicit TPageCache(TSqliteDatabase& db) : fDb(db), fPrevious(db.QueryText("PRAGMA cache_size"))
    {
        fDb.Exec("PRAGMA cache_size=-" + std::to_string(kKibibytes));
    }
    ~TPageCache()
    {
        // An exception must not leave a destructor, and both the conversion and the statement can
        // throw. The sign of the old value survives the round trip, so a size in kibibytes stays
        // one.
        try {
            // A number read back from SQLite itself, so the text is safe to reuse.
            fDb.Exec("PRAGMA cache_size=" + std::to_string(std::stoll(fPrevious)));
        } catch (const std::exception&) {
        }
    }

private:
    TSqliteDatabase& fDb;
    std::string fPrevious;
};

namespace {

// Pads to four digits: 7 becomes 0007, while 12345 stays as it is.
std::string ZeroPadded(std::int32_t n)
{
    std::string digits = std::to_string(n);
    if (digits.size() < 4)
        digits.insert(0, 4 - digits.size(), '0');
    return digits;
}

} // namespace

TPGNImportApplier::TPGNImportApplier(TBook45* book, TPGNImportHost* host, const TPGNImportSettings& settings,
                                     TNoveltyColorMarks marks, std::size_t rowCacheBytes,
                                     std::size_t expectedPositions, std::atomic<bool>* commentFailureShown)
    : theBook(book),
      fHost(host),
      fNoveltyColorMarks(marks),
      fRowCacheBytes(rowCacheBytes),
      fExpectedPositions(expectedPositions),
      fCommentFailureShown(commentFailureShown),
      fSuppressDuplicateCommentLines(settings.ImportSuppressDuplicateCommentLines),
      fNamingInstruction(settings.FENImportNamingInstruction),
      fSequentialName(settings.FENImportStartingSequentialName),
      fSequentialNumber(settings.FENImportStartingSequentialNumber),
      fDoNotOverwriteExistingNames(settings.FENImportDoNotOverwriteExistingNames),
      fBookRows(*book),
      fRows(&fBookRows),
      fGamesOfBatch(TPGNImporterThreaded::kGamesPerTransaction)
{
    fBookmarkBoard = TChessPosition::InitialBoard();
}

TPGNImportApplier::~TPGNImportApplier() = default;

void TPGNImportApplier::NamingSettingsInto(TPGNImportSettings& settings) const
{
    settings.FENImportNamingInstruction = fNamingInstruction;
    settings.FENImportStartingSequentialName = fSequentialName;
    settings.FENImportStartingSequentialNumber = fSequentialNumber;
    settings.FENImportDoNotOverwriteExistingNames = fDoNotOverwriteExistingNames;
}

void TPGNImportApplier::Begin()
{
    // The page cache is enlarged before any batch starts and outlives them all; Finish and Abandon
    // release it last.
    fPageCache = std::make_unique<TPageCache>(theBook->Connection());
    if (fRowCacheBytes > 0) {
        fCache = std::make_unique<TImportRowCache>(*theBook, fRowCacheBytes, fExpectedPositions);
        fCache->Begin();
        fRows = fCache.get();
    } else {
        fBatch.emplace(theBook->Connection());
    }
}

TBook45& TPGNImportApplier::Book() { return fCache ? fCache->Book() : *theBook; }

void TPGNImportApplier::CommitBatch()
{
    // The remembered lines last for one batch, which bounds their memory. The next comment on a
    // position reads its stored lines again.
    fCommentLinesHeld.clear();
    if (fCache) {
        fCache->EndBatch();
    } else {
        fBatch->Commit();
        fBatch.emplace(theBook->Connection());
    }
}

void TPGNImportApplier::Finish()
{
    fCommentLinesHeld.clear();
    if (fCache) {
        fCache->Finish();
        // The counts are copied before the row cache is destroyed, and fRows is then pointed back
        // at the plain rows, since it would otherwise dangle.
        fCounts = fCache->Counts();
        fCache.reset();
    } else {
        fBatch->Commit();
        fBatch.reset();
    }
    fRows = &fBookRows;
    fPageCache.reset();
}

void TPGNImportApplier::Abandon() noexcept
{
    // Keep what was merged before the failure.
    if (fCache) {
        fCache->Abandon();
        fCounts = fCache->Counts();
        fCache.reset();
    } else if (fBatch) {
        // This runs after a failure and is noexcept, so a commit that fails as well is swallowed.
        // With neither a row cache nor a batch there is nothing to commit.
        try {
            fBatch->Commit();
        } catch (const std::exception&) {
        }
    }
    fBatch.reset();
    fRows = &fBookRows;
    fPageCache.reset();
}

void TPGNImportApplier::Apply(const TImportOp& op, const std::vector<std::string>& texts)
{
    switch (op.Kind) {
    case TImportOpKind::kGameStart:
        fGameStartingBoard = op.Board;
        fFoundNoveltyForThisGame = false;
        // The bookmark follows each new game until the first novelty of the import; from then on
        // only StoreMove changes it.
        if (!fFoundNoveltyInThisImport)
            fBookmarkBoard = fGameStartingBoard;
        break;
    case TImportOpKind::kMove:
        StoreMove(op);
        break;
    case TImportOpKind::kStorePosition:
        fRows->UpdateAllButComments(ReadPosition(op.Board));
        break;
    case TImportOpKind::kGlyph:
        SetGlyph(op);
        break;
    case TImportOpKind::kAssessment:
        SetAssessment(op.Board, static_cast<InformantRateType>(op.Number));
        break;
    case TImportOpKind::kComment:
        // Copies the operation's own slice of the chunk's texts: FirstText 5 with TextCount 2
        // takes texts 5 and 6.
        fLines.assign(texts.begin() + op.FirstText, texts.begin() + op.FirstText + op.TextCount);
        if (!op.Guarded) {
            AddCommentLines(op.Board, fLines);
            break;
        }
        try {
            AddCommentLines(op.Board, fLines);
        } catch (const std::exception& e) {
            // The exchange lets only the first failure show its messages. The import then goes on
            // with the next operation, whereas a failure in an unguarded comment leaves Apply.
            if (!fCommentFailureShown->exchange(true)) {
                fHost->ShowMessage(e.what());
                fHost->ShowMessage("There was a problem interpreting a comment in the PGN file.  Move this "
                                   "window and note the game information.");
            }
        }
        break;
    case TImportOpKind::kEndOfGame:
        // A game cut short is not counted, but its last position still gets the assessment.
        if (!op.Guarded)
            ++fGamesEnded;
        EndOfGame(op.Board, static_cast<InformantRateType>(op.Number));
        break;
    case TImportOpKind::kNameStart:
        NameStartingPosition(op.Board, texts[op.FirstText], texts[op.FirstText + 1], texts[op.FirstText + 2]);
        break;
    case TImportOpKind::kNamingSettings:
        fNamingInstruction = op.Number;
        fSequentialName = texts[op.FirstText];
        fSequentialNumber = op.Ply;
        fDoNotOverwriteExistingNames = op.Guarded;
        break;
    case TImportOpKind::kGameDone:
        if (++fGamesInBatch < TPGNImporterThreaded::kGamesPerTransaction)
            break;
        // With N games per transaction, the batches grow to N, 2N, 4N and so on. A row cache that
        // is half full ends a batch early, though not before N games; if that happens at 1.5N, the
        // next target is 3N.
        if (fGamesInBatch >= fGamesOfBatch || (fCache && fCache->HalfFull())) {
            CommitBatch();
            fGamesOfBatch = 2 * fGamesInBatch;
            fGamesInBatch = 0;
        }
        break;
    }
}

// The reference returned is to the shared record, so the next read overwrites it.
TPositionInformation& TPGNImportApplier::ReadPosition(const ChessBoardType& board)
{
    // Back to what a new record holds in every field a missing row leaves alone, without
    // building the large candidate arrays again.
    TPositionInformation& info = fPositionRecord;
    info.Clear();
    info.Certainty = 0;
    info.Board = board;
    fRows->FillInAllButComments(info);
    return info;
}

void TPGNImportApplier::AddCommentLines(const ChessBoardType& board, const std::vector<std::string>& lines)
{
    const bool suppress = fSuppressDuplicateCommentLines;
    fKeyPosition.SetBoard(board);
    // The normalised board is the key, so boards that normalise alike share one set of lines. The
    // first comment on a position in a batch reads the stored lines into the set; later ones try
    // to append without reading.
    auto [held, first] = fCommentLinesHeld.try_emplace(MakeStringFromChessBoard(*fKeyPosition.GetNormalizedBoard()).str());
    if (!first) {
        fFreshCommentLines.clear();
        // Inserting while testing also drops a line repeated within the same comment.
        for (const std::string& line : lines)
            if (!suppress || held->second.insert(line).second)
                fFreshCommentLines.push_back(line);
        if (fRows->AppendCommentLines(board, fFreshCommentLines))
            return;
    }
    TPositionInformation& info = fPositionRecord;
    info.Clear();
    info.Certainty = 0;
    info.Board = board;
    fRows->FillInEverything(info);
    if (first && suppress)
        held->second.insert(info.fComments.begin(), info.fComments.end());
    // When the append was declined, the fresh lines are already in the set. Testing them again
    // would drop them all, so the test is made only on the first visit.
    for (const std::string& line : first ? lines : fFreshCommentLines)
        if (!suppress || !first || held->second.insert(line).second)
            info.fComments.push_back(line);
    fRows->UpdateEverything(info);
}

bool TPGNImportApplier::AddCandidateUnlessPresent(const TImportOp& op)
{
    const ChessMoveType& move = op.Move;
    // An empty answer means the row cache did not settle the question, and the position is read in
    // full below.
    if (fCache)
        if (const std::optional<bool> added = fCache->AddCandidateUnlessPresent(op.Key, move, fNoveltyColorMarks))
            return *added;
    TPositionInformation& info = ReadPosition(op.Board);
    if (CandidatesHoldMove(move, info.NumberOfCandidates, info.CandidateArray))
        return false;
    if (info.NumberOfCandidates < kMaxCandidates) {
        // Candidates are numbered from 1, so with two held the new one goes into slot 3 and the
        // count rises afterwards.
        TCandidateRecord& c = info.CandidateArray[info.NumberOfCandidates + 1];
        c = TCandidateRecord();
        c.Move = move;
        c.Move.Diacritic = kDiacriticNone;
        c.GreenHighlight = fNoveltyColorMarks.Green;
        c.YellowHighlight = fNoveltyColorMarks.Yellow;
        c.RedHighlight = fNoveltyColorMarks.Red;
        ++info.NumberOfCandidates;
        fRows->UpdateAllButComments(info);
    }
    // A full list also gives true although nothing was written, so such a move can still count as
    // the novelty.
    return true;
}

void TPGNImportApplier::StoreMove(const TImportOp& op)
{
    const ChessMoveType& move = op.Move;
    bool novelty = false;
    // The candidate call stands first because it has to run for variation moves and after the
    // novelty too; the other tests only decide about the novelty.
    if (AddCandidateUnlessPresent(op) && op.MainLine && !fFoundNoveltyForThisGame) {
        fFoundNoveltyForThisGame = true;
        novelty = true;
    }
    if (op.MainLine) {
        fPastMoves[op.Ply] = move;
        if (novelty) {
            // A novelty at ply 9 copies plies 1 to 9. A later game with a novelty replaces the
            // bookmark.
            fNumberOfPliesPlayedToNovelty = op.Ply;
            for (int i = 1; i <= op.Ply; ++i)
                fBookMarkMoves[i] = fPastMoves[i];
            // The moves belong to this game's start position.
            fBookmarkBoard = fGameStartingBoard;
            fFoundNoveltyInThisImport = true;
        }
    }
}

void TPGNImportApplier::SetGlyph(const TImportOp& op)
{
    TPositionInformation& info = ReadPosition(op.Board);
    const DiacriticType glyph = static_cast<DiacriticType>(op.Number);
    for (int i = 1; i <= info.NumberOfCandidates; ++i) {
        ChessMoveType& c = info.CandidateArray[i].Move;
        // The promotion piece is compared as well, since promotions to a queen and to a knight
        // share both squares.
        if (c.FromSquare == op.Move.FromSquare && c.ToSquare == op.Move.ToSquare &&
            c.PromotionPiece == op.Move.PromotionPiece)
            c.Diacritic = glyph;
    }
    fRows->UpdateAllButComments(info);
}

void TPGNImportApplier::SetAssessment(const ChessBoardType& board, InformantRateType rate)
{
    TPositionInformation& info = ReadPosition(board);
    info.StaticInformantRate = rate;
    // Without candidates there is nothing to backsolve from, so the position's own rate serves.
    // With candidates the backsolved rate is left alone.
    if (info.NumberOfCandidates == 0)
        info.BacksolvedInformantRate = rate;
    fRows->UpdateAllButComments(info);
}

void TPGNImportApplier::EndOfGame(const ChessBoardType& board, InformantRateType rate)
{
    TPositionInformation& info = ReadPosition(board);
    // The game's result only fills a gap; an assessment already stored wins.
    if (info.StaticInformantRate == kNoRate)
        info.StaticInformantRate = rate;
    fRows->UpdateAllButComments(info);
}

void TPGNImportApplier::NameStartingPosition(const ChessBoardType& board, const std::string& white,
                                             const std::string& black, const std::string& fen)
{
    constexpr std::size_t kNameLength = BoardNameType::capacity();
    const int mode = fNamingInstruction;
    auto sequentialName = [&] {
        const std::string number = ZeroPadded(fSequentialNumber);
        std::string stem = fSequentialName;
        // The stem is shortened, not the number: 0007 and its hyphen take five bytes of the name's
        // capacity.
        std::size_t room = kNameLength > number.size() + 1 ? kNameLength - (number.size() + 1) : 0;
        stem.resize(Utf8CutLength(stem, room));
        return stem + "-" + number;
    };
    std::string text;
    switch (mode) {
    case 2: text = sequentialName(); break;
    case 3: text = white; break;
    case 4: text = black; break;
    case 5: text = white + "-" + black; break;
    case 6: text = fen; break;
    // Any other instruction leaves the position unnamed.
    default: return;
    }
    BoardNameType name(text);
    TBook45& book = Book();
    if (fDoNotOverwriteExistingNames && !name.empty()) {
        if (mode == 2) {
            while (book.BoardNameExists(name)) {
                // The raised number stays in the field, so the next position starts from it and
                // NamingSettingsInto reports it. With stem Pos and number 7, a taken Pos-0007
                // leads to Pos-0008.
                ++fSequentialNumber;
                name = sequentialName();
            }
        } else {
            // A taken Smith becomes Smith(2), then Smith(3). Each try starts from the original
            // text, so suffixes do not pile up, and the stem gives way to keep the suffix whole.
            for (int k = 2; book.BoardNameExists(name); ++k) {
                const std::string suffix = "(" + std::to_string(k) + ")";
                std::string stem = text;
                stem.resize(Utf8CutLength(stem, kNameLength - suffix.size()));
                name = stem + suffix;
            }
        }
    }
    // An empty name, such as from a game without a White player, leaves the position's present
    // name untouched.
    if (!name.empty())
        book.UpdateBoardName(board, name);
}
