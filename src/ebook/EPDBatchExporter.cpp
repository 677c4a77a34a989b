/*
 * Walks the tree below a start position and writes the positions that pass the filters as text
 * lines. Start forgets earlier results and seeds the walker; Step is then called until Finished,
 * with Pause whenever the walk must let go of its transaction. The walker works through the
 * callbacks built in Rules, which share the record, the node stack and the finished marks with
 * this object. Where positions are remembered is settled once, in the constructor.
 */
#include "EPDBatchExporter.h"

#include "Book45.h"
#include "ChessPosition.h"
#include "Utils.h"

// With debug on, a rate outside kWhiteWins to kBlackWins or an absent assessment is written as a
// question mark. A position without a valid rate but with assessment 35 ends in "brc ?; ce 35; ".
std::string EPDExportLine(const std::string& epd, InformantRateType staticRate, std::int32_t numericAssessment,
                          bool debug)
{
    std::string line = epd;
    if (line.empty() || line.back() != ' ')
        line += ' ';
    if (debug) {
        const int rate = static_cast<int>(staticRate);
        line += "brc ";
        line += rate >= kWhiteWins && rate <= kBlackWins ? std::to_string(rate) : std::string("?");
        line += "; ce ";
        line += numericAssessment == kNoNumericAssessment ? std::string("?") : std::to_string(numericAssessment);
        line += "; ";
    }
    return line + "\n";
}

bool EPDExportTakesPosition(int candidates, std::int32_t numericAssessment, int depth,
                            const TEPDExportOptions& options)
{
    if (options.OnlyLeafNodes && candidates > 0)
        return false;
    if (options.SkipNumericAssessments && numericAssessment != kNoNumericAssessment)
        return false;
    // Two plies make a move, so a limit of 10 lets through depth 20 and deeper, and 0 lets through
    // every depth.
    return depth >= 2 * options.BeyondMoveNumber;
}

TEPDBatchExporter::TEPDBatchExporter(TBook45& book, TChessParser& parser, TPositionInformation& record,
                                     BatchBackSolveNodeArrayType& stack, std::int32_t& depth,
                                     std::int64_t& processed, TGroupedWrites& session, bool readOnly,
                                     std::FILE* out, TEPDExportOptions options)
    : fBook(book), fRecord(record), fStack(stack), fProcessed(processed),
      fMarks(session.Marks().InMemory() ? &session.Marks() : nullptr),
      fWrites(fMarks || readOnly ? nullptr : &session), fOut(out), fOptions(options),
      fWalker(stack, depth, parser, record, Rules())
{
}

namespace {

// Number of tags gathered before they are written together. A walk over 45000 positions flushes
// twice on the way and leaves 5000 for Pause.
constexpr std::size_t kTagBatch = 20000;

} // namespace

TEPDBatchExporter::~TEPDBatchExporter()
{
    // An exception leaving a destructor would end the program, so a failed last commit is dropped
    // here. Callers who need to know of it call Pause themselves first.
    try {
        Pause();
    } catch (...) {
    }
}

// The list is emptied only after the write returns, so tags survive a write that throws and go out
// with the next flush.
void TEPDBatchExporter::FlushTags()
{
    if (fPendingTags.empty() || !fWrites)
        return;
    fWrites->Write([&] { fBook.AddBoardTags(fPendingTags, 1); });
    fPendingTags.clear();
}

void TEPDBatchExporter::Pause()
{
    FlushTags();
    if (fWrites)
        fWrites->Commit();   // joined the walk's own transaction, committed below
    if (fReading) {
        // Moved out of the member first, so fReading is already empty if Commit throws, and the
        // next Step opens a fresh transaction.
        std::unique_ptr<TSqliteTransaction> reading = std::move(fReading);
        reading->Commit();
    }
}

void TEPDBatchExporter::Start(const ChessBoardType& start)
{
    // Each walk starts with nothing finished, so a walk from a named position writes again
    // what an earlier walk of the same run wrote.
    Pause();
    fFinished.clear();
    if (fMarks)
        fMarks->Clear();
    else if (fWrites)
        fBook.DeleteAllBoardTags();
    // From the starting position the walk reaches most of the ebook: read it in one pass.
    if (BoardsAreEqual(start, TChessPosition::InitialBoard()))
        fBook.ReadWholeTableForWalk();
    fWalker.Start(start);
}

// Reopens the transaction after a Pause, so a walk can simply be continued. The step that finishes
// the walk also closes it.
void TEPDBatchExporter::Step()
{
    // One transaction over the walk spares a file lock for every read and lets the store
    // serve the repeated reads of a position from its row cache; a read-only walk writes
    // nothing in it.
    if (!fReading)
        fReading = std::make_unique<TSqliteTransaction>(fBook.Connection());
    fWalker.Step();
    if (fWalker.Finished())
        Pause();
}

TTreeWalkRules TEPDBatchExporter::Rules()
{
    TTreeWalkRules rules;
    rules.RoutineName = "BatchEPDExportDoANode()";
    // Fills the shared record that Visit reads later, so the record must hold the visited position
    // when Visit runs.
    rules.Load = [this](const ChessBoardType& board) {
        fRecord.Board = board;
        fBook.FillInEverything(fRecord);
        return static_cast<int>(fRecord.NumberOfCandidates);
    };
    rules.IsFinished = [this](const ChessBoardType& board) {
        if (fMarks)
            return fMarks->Exists(board);
        return fFinished.count(std::string(MakeStringFromChessBoard(board).view())) > 0;
    };
    rules.Visit = [this](int depth) {
        const ChessBoardType& board = fStack[depth].Board;
        if (EPDExportTakesPosition(fRecord.NumberOfCandidates, fRecord.NumericAssessment, depth, fOptions)) {
            TChessPosition position;
            position.SetBoard(board);
            const std::string line = EPDExportLine(position.GetEPDString().str(), fRecord.StaticInformantRate,
                                                   fRecord.NumericAssessment, fOptions.Debug);
            // A short write sets a flag that stays set; the walk goes on, and the caller asks
            // WriteFailed.
            if (std::fwrite(line.data(), 1, line.size(), fOut) != line.size())
                fWriteFailed = true;
        }
        if (fMarks) {
            fMarks->Add(board);
        } else {
            fFinished.insert(std::string(MakeStringFromChessBoard(board).view()));
        }
        if (fWrites) {
            fPendingTags.push_back(board);
            if (fPendingTags.size() >= kTagBatch)
                FlushTags();
        }
        ++fProcessed;
    };
    // Commits first, so no transaction stays open while the message waits for the user.
    rules.OnIllegalMove = [this](int) {
        Pause();
        if (Message)
            Message("GBSIFC Has an illegal move.");
    };
    return rules;
}
