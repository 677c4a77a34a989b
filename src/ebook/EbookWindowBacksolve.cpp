// Backsolving: the batch walk from the start, the current and the named positions, and
// the real-time recomputation of the current position.

#include "EbookWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>

#include <cmath>
#include <fstream>

#include "BacksolveDialogs.h"
#include "BacksolveRules.h"
#include "Book45.h"
#include "BookTreeWalker.h"
#include "DialogControls.h"
#include "Globals.h"
#include "ModalRunner.h"
#include "UserFolders.h"
#include "Utils.h"

namespace {

const char* const kReadOnlyMessage = "This book was opened \"read only.\"";

TBacksolveOptions OptionsFromPreferences()
{
    return {gPreferences.BacksolveIgnoreUnassessedLeafNodes, gPreferences.FavorUnclearOverEquality};
}

TBacksolveWrites WritesFromPreferences()
{
    return {gPreferences.WantsNumericAssessmentsBackSolved, gPreferences.WantsInformantRatesBackSolved,
            gPreferences.WantsAccumulationsBackSolved};
}

TBatchBacksolveDialog& ProgressDialog() { return dialog_controls::Instance<TBatchBacksolveDialog>(); }

} // namespace

void TEbookWindow::WalkMessage(const std::string& text)
{
    if (fWalkWrites)
        fWalkWrites->Commit();
    ShowModalMessage(text);
}

void TEbookWindow::AskToBatchBacksolve()
{
    if (BookOpenedReadOnly()) {
        ShowModalMessage(kReadOnlyMessage);
        return;
    }
    if (gPreferences.WantsRealTimeBackSolving)
        ShowModalMessage("The program preferences show Backsolving is set to \"Always Solve.\"\r"
                         "Backsolving overwrites numeric assessments based on the assessement\r"
                         "of the leaf node of each branch.");
    UpdateTheBook();
    if (!dialog_controls::Instance<TPreBatchBacksolveDialog>().Execute())
        return;
    RunWholeEbookCommand([this] {
        const ChessBoardType saved = *fParser->GetBoard();
        fBook->DeleteAllBoardTags();
        fBackSolveDumpReported = false;
        TBatchBacksolveDialog& dialog = ProgressDialog();
        auto resetCounters = [this] {
            fBBSolvedPositions = 0;
            fBBLeafPositionsWithBlankRates = 0;
            fBBLeafPositionsWithBlankNumericAssessments = 0;
        };
        auto phases = [&] {
            if (gPreferences.StartSolvingFrom == kStartBackSolveFromStartingPosition && !dialog.WantsToStop()) {
                resetCounters();
                dialog.SetLabel("PhaseLabel", "BackSolving From Starting Position...");
                BatchBackSolve(fStartingChessBoard);
                ShowBacksolveResults("Backsolved from the Starting Position");
            }
            if (gPreferences.StartSolvingFrom == kStartBackSolveFromCurrentPosition && !dialog.WantsToStop()) {
                resetCounters();
                dialog.SetLabel("PhaseLabel", "BackSolving From Current Position...");
                BatchBackSolve(saved);
                ShowBacksolveResults("Backsolved from the Current Position");
            }
            if (gPreferences.BacksolveNamedPositions && !dialog.WantsToStop() && fBook->NumberOfBoardNames() > 0) {
                resetCounters();
                dialog.SetLabel("PhaseLabel", "BackSolving the Named Positions...");
                BoardNameType name;
                ChessBoardType board{};
                while (!dialog.WantsToStop() && fBook->GetBoardNameAfter(name)) {
                    if (!fBook->GetBoardForThisName(name, board))
                        continue;
                    dialog.SetLabel("NamedBoardLabel", QString::fromStdString(name.str()));
                    BatchBackSolve(board);
                }
                ShowBacksolveResults("Backsolved the Named Positions");
            }
        };
        RunWithProgressDialog(dialog, 0, phases);
    });
}

void TEbookWindow::ShowBacksolveResults(const char* phase)
{
    if (fWalkWrites)
        fWalkWrites->Commit();
    TBatchBacksolveResultsDialog& results = dialog_controls::Instance<TBatchBacksolveResultsDialog>();
    results.SetLabel("PhaseLabel", phase);
    results.SetLabel("TotalNumberLabel", Thousands(fBook->NumberOfPositions()));
    results.SetLabel("NumberProcessedLabel", Thousands(fBBSolvedPositions));
    results.SetLabel("NumberLeafNodesWithBlankRatesLabel", Thousands(fBBLeafPositionsWithBlankRates));
    results.SetLabel("NumberLeafNodesWithNoAssessmentsLabel", Thousands(fBBLeafPositionsWithBlankNumericAssessments));
    RunModalDialog(results);
}

void TEbookWindow::BatchBackSolve(const ChessBoardType& start)
{
    TBatchBacksolveDialog& dialog = ProgressDialog();
    const std::int64_t n = fBook->NumberOfPositions();
    if (n < 1)
        InternalCheckFailure("BatchBackSolve() There are no positions in this ebook.");
    dialog.SetLabel("TotalNumberLabel", Thousands(n));
    for (const char* label : {"DepthLabel", "NumberProcessedLabel", "SpeedLabel"})
        dialog.SetLabel(label, " ");
    QCoreApplication::processEvents();
    if (n <= 1) {
        dialog.hide();
        return;
    }

    TTreeWalkRules rules;
    rules.RoutineName = "BatchBackSolveDoANode()";
    rules.Load = [this](const ChessBoardType& board) { return ReadWalkPosition(board); };
    rules.IsFinished = [this](const ChessBoardType& board) { return fBook->BoardTagExists(board); };
    // A position met again on the line that leads to it is stored as a loop whatever the
    // options say; it stays untagged, so its earlier occurrence is solved later.
    rules.OnRepetition = [this](int) {
        TPositionInformation& record = *fPositionInformation;
        record.BacksolvedInformantRate = kLoop;
        if (record.NumericAssessment == kNoNumericAssessment)
            record.NumericAssessment = 0;
        fWalkWrites->Write([this] { StoreWalkPosition(); });
    };
    rules.DepthLimitIsRepetition = true;
    rules.OnDepthLimit = [this](int depth) { WriteBackSolveDump(depth); };
    rules.Visit = [this](int depth) {
        BatchBacksolveSolveAPosition();
        const ChessBoardType board = fBBNodeArray[depth].Board;
        fPositionInformation->Board = board;
        fWalkWrites->Write([&] {
            StoreWalkPosition();
            fBook->AddBoardTag(board, 1);
        });
        ++fBBSolvedPositions;
    };
    rules.OnIllegalMove = [this](int) { WalkMessage("Programmer message: GBSIFC Has Illegal Move"); };

    TBookTreeWalker walker(fBBNodeArray, fBBDepth, *fParser, *fPositionInformation, std::move(rules));
    walker.Start(start);
    QElapsedTimer clock;
    clock.start();
    auto refresh = [&](bool withSpeed) {
        dialog.SetLabel("DepthLabel", QString::number(fBBDepth));
        dialog.SetLabel("NumberProcessedLabel", Thousands(fBBSolvedPositions));
        dialog.SetLabel("NumberLeafNodesWithBlankRatesLabel", Thousands(fBBLeafPositionsWithBlankRates));
        dialog.SetLabel("NumberLeafNodesWithNoAssessmentsLabel", Thousands(fBBLeafPositionsWithBlankNumericAssessments));
        if (withSpeed)
            dialog.SetLabel("SpeedLabel", QString::number(std::llround(walker.Steps() * 1000.0 /
                                                                         (clock.elapsed() + 1))));
        dialog.ProgressBar->setValue(static_cast<int>(std::lround(fBBSolvedPositions * 100.0 / n)));
        QCoreApplication::processEvents();
    };
    // The display follows every 13th solved position; messages are also processed every
    // 256 steps, so Stop answers while a long line is entered.
    std::int64_t lastShown = -1;
    while (!dialog.WantsToStop() && !walker.Finished()) {
        walker.Step();
        if (fBBSolvedPositions % 13 == 0 && fBBSolvedPositions != lastShown) {
            lastShown = fBBSolvedPositions;
            refresh(true);
        } else if (walker.Steps() % 256 == 0) {
            QCoreApplication::processEvents();
        }
    }
    fWalkWrites->Commit();
    refresh(false);
}

void TEbookWindow::BatchBacksolveSolveAPosition()
{
    TPositionInformation& record = *fPositionInformation;
    for (int i = 1; i <= record.NumberOfCandidates; ++i)
        BackSolveGetInformationForCandidate(i);
    fParser->SetBoard(record.Board);
    const TBacksolvedValues values = SolvePositionValues(record, fParser->WhiteOnMove(), OptionsFromPreferences());
    if (values.LeafWithBlankRate)
        ++fBBLeafPositionsWithBlankRates;
    if (values.LeafWithBlankAssessment)
        ++fBBLeafPositionsWithBlankNumericAssessments;
    ApplyBacksolvedValues(record, values, WritesFromPreferences());
}

void TEbookWindow::BackSolveGetInformationForCandidate(int i)
{
    TPositionInformation& record = *fPositionInformation;
    TCandidateRecord& candidate = record.CandidateArray[i];
    fParser->SetBoard(record.Board);
    candidate.Notation = fParser->NotationFor(candidate.Move);
    fParser->SetNotation(candidate.Notation.view());
    if (candidate.Notation.str().empty() || !fParser->NotationIsLegal()) {
        WalkMessage("Programmer Message: GBSIFC Has Illegal Move (2)");
        return;
    }
    fParser->MakeMoveNotation();
    InformantRateType rate = kNoRate;
    std::uint16_t total = 0;
    std::int16_t assessment = kNoNumericAssessment;
    if (fBook->GetBacksolveInformationForThisBoard(*fParser->GetBoard(), rate, total, assessment)) {
        candidate.Rate = rate;
        candidate.TotalPositions = total;
        candidate.NumericAssessment = assessment;
    } else {
        candidate.Rate = kNoRate;
        candidate.TotalPositions = 1;
        candidate.NumericAssessment = kNoNumericAssessment;
    }
}

void TEbookWindow::WriteBackSolveDump(int levels)
{
    // The parser and the walk's record are the walk's; both are put back as they were.
    const ChessBoardType board = *fParser->GetBoard();
    TPositionInformation saved = *fPositionInformation;
    std::vector<std::string> savedComments = fHiddenCommentLines;
    std::string text;
    for (int level = 0; level < levels; ++level) {
        const BatchBackSolveNodeRecord& entry = fBBNodeArray[level];
        ReadWalkPosition(entry.Board);
        fParser->SetBoard(entry.Board);
        const int k = entry.NumberOfCandidatesResearched;
        const std::string move =
            k >= 1 && k <= fPositionInformation->NumberOfCandidates
                ? fParser->NotationFor(fPositionInformation->CandidateArray[k].Move).str()
                : std::string();
        if (level % 2 == 0)
            text += std::to_string(level / 2 + 1) + ". " + move + " ";
        else
            text += move + "\n";
    }
    *fPositionInformation = std::move(saved);
    fHiddenCommentLines = std::move(savedComments);
    fParser->SetBoard(board);
    const std::string fileName = ProgramTemporaryFile("BackSolve Dump.TXT");
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out && !fBackSolveDumpReported) {
        fBackSolveDumpReported = true;
        WalkMessage("There was a problem writing the file " + fileName);
    }
}

void TEbookWindow::RealTimeBacksolveCurrentPosition()
{
    if (!gPreferences.WantsRealTimeBackSolving || fTraining)
        return;
    TPositionInformation& record = *fPositionInformation;
    const TBacksolvedValues values = SolvePositionValues(record, fParser->WhiteOnMove(), OptionsFromPreferences());
    TBacksolveWrites writes = WritesFromPreferences();
    if (ApplyBacksolvedValues(record, values, writes))
        fBookNeedsUpdated = true;
}
