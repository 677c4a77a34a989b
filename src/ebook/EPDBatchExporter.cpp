#include "EPDBatchExporter.h"

#include "Book45.h"
#include "ChessPosition.h"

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
    return depth >= 2 * options.BeyondMoveNumber;
}

TEPDBatchExporter::TEPDBatchExporter(TBook45& book, TChessParser& parser, TPositionInformation& record,
                                     BatchBackSolveNodeArrayType& stack, std::int32_t& depth,
                                     std::int64_t& processed, TGroupedWrites* writes, std::FILE* out,
                                     TEPDExportOptions options)
    : fBook(book), fRecord(record), fStack(stack), fProcessed(processed), fWrites(writes), fOut(out),
      fOptions(options), fWalker(stack, depth, parser, record, Rules())
{
}

std::string TEPDBatchExporter::Key(const ChessBoardType& board)
{
    return std::string(MakeStringFromChessBoard(board).view());
}

void TEPDBatchExporter::Start(const ChessBoardType& start)
{
    // Each walk starts with nothing finished, so a walk from a named position writes again
    // what an earlier walk of the same run wrote.
    if (fWrites) {
        fWrites->Commit();
        fBook.DeleteAllBoardTags();
    } else {
        fFinished.clear();
    }
    fWalker.Start(start);
}

TTreeWalkRules TEPDBatchExporter::Rules()
{
    TTreeWalkRules rules;
    rules.RoutineName = "BatchEPDExportDoANode()";
    rules.Load = [this](const ChessBoardType& board) {
        fRecord.Board = board;
        fBook.FillInEverything(fRecord);
        return static_cast<int>(fRecord.NumberOfCandidates);
    };
    rules.IsFinished = [this](const ChessBoardType& board) {
        return fWrites ? fBook.BoardTagExists(board) : fFinished.count(Key(board)) > 0;
    };
    rules.Visit = [this](int depth) {
        const ChessBoardType& board = fStack[depth].Board;
        if (EPDExportTakesPosition(fRecord.NumberOfCandidates, fRecord.NumericAssessment, depth, fOptions)) {
            TChessPosition position;
            position.SetBoard(board);
            const std::string line = EPDExportLine(position.GetEPDString().str(), fRecord.StaticInformantRate,
                                                   fRecord.NumericAssessment, fOptions.Debug);
            if (std::fwrite(line.data(), 1, line.size(), fOut) != line.size())
                fWriteFailed = true;
        }
        if (fWrites)
            fWrites->Write([&] { fBook.AddBoardTag(board, 1); });
        else
            fFinished.insert(Key(board));
        ++fProcessed;
    };
    rules.OnIllegalMove = [this](int) {
        if (Message)
            Message("GBSIFC Has an illegal move.");
    };
    return rules;
}
