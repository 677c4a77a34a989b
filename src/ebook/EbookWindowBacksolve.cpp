// Backsolving: the batch walk from the start, the current and the named positions, and
// the real-time recomputation of the current position.

#include "EbookWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>

#include <cmath>

#include "BacksolveDialogs.h"
#include "BacksolveRules.h"
#include "Book45.h"
#include "BatchBacksolver.h"
#include "BookTreeWalker.h"
#include "DialogControls.h"
#include "Globals.h"
#include "ModalRunner.h"
#include "UserFolders.h"
#include "Utils.h"

namespace {

const char* const kReadOnlyMessage = "This book was opened \"read only.\"";

// Both the batch walk and the real-time recomputation take their options here, so the two solve by
// the same rules. The preferences are read again at each call, and a running walk keeps the copy
// it was given.
TBacksolveOptions OptionsFromPreferences()
{
    return {gPreferences.BacksolveIgnoreUnassessedLeafNodes, gPreferences.FavorUnclearOverEquality};
}

// Says which results may be stored, apart from how they are computed: numeric assessments,
// informant rates and accumulations are switched separately.
TBacksolveWrites WritesFromPreferences()
{
    return {gPreferences.WantsNumericAssessmentsBackSolved, gPreferences.WantsInformantRatesBackSolved,
            gPreferences.WantsAccumulationsBackSolved};
}

// The phases, the walk and the results all get the progress dialog here, so showing, hiding and
// testing for Stop act on the same one.
TBatchBacksolveDialog& ProgressDialog() { return dialog_controls::Instance<TBatchBacksolveDialog>(); }

} // namespace

// Shows a message in the middle of a walk. The pending writes are committed first, because a modal
// message can stay open for as long as the user leaves it; outside a walk there may be no
// fWalkWrites to commit.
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
    // This only informs: the command goes on to the options dialog once the message is closed.
    if (gPreferences.WantsRealTimeBackSolving)
        ShowModalMessage("The program preferences show Backsolving is set to \"Always Solve.\"\r"
                         "Backsolving overwrites numeric assessments based on the assessement\r"
                         "of the leaf node of each branch.");
    // Runs before the options dialog, so it takes effect even when the user then cancels the
    // backsolve.
    UpdateTheBook();
    if (!dialog_controls::Instance<TPreBatchBacksolveDialog>().Execute())
        return;
    RunWholeEbookCommand([this] {
        // A copy, not the parser's pointer: the solver works with the same parser, and the
        // current-position phase needs the board as it was when the command began.
        const ChessBoardType saved = *fParser->GetBoard();
        TBatchBacksolveDialog& dialog = ProgressDialog();
        // Each phase starts with its counters at 0 and the progress dialog shown (the
        // results of the phase before hid it).
        auto resetCounters = [this, &dialog] {
            fBBSolvedPositions = 0;
            fBBLeafPositionsWithBlankRates = 0;
            fBBLeafPositionsWithBlankNumericAssessments = 0;
            if (!dialog.isVisible()) {
                dialog.show();
                QCoreApplication::processEvents();
            }
        };
        auto phases = [&] {
            // One set of visited marks for every phase.
            fWalkWrites->Marks().Clear();
            // StartSolvingFrom holds one value, so at most one of the two starting phases runs;
            // the named positions can follow either. Stop is tested before each phase, so it skips
            // the phases still to come, while the interrupted one still shows its results.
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
                // The walk runs once for each named position, but the counters were reset only
                // before the first, so the results that follow are for the phase as a whole.
                WalkNamedPositions(dialog, [this](const ChessBoardType& board) { BatchBackSolve(board); });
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
    // The results come up once the progress dialog is out of the way, not behind it.
    ProgressDialog().hide();
    RunModalDialog(results);
}

// Walks from one start until the solver finishes or the user stops. It must run inside the
// whole-ebook command, since it uses fWalkWrites without testing it. A book with a single position
// returns early, leaving the counters as they were.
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

    TBatchBacksolver solver(*fBook, *fParser, *fPositionInformation, fHiddenCommentLines, fBBNodeArray, fBBDepth,
                            {fBBSolvedPositions, fBBLeafPositionsWithBlankRates,
                             fBBLeafPositionsWithBlankNumericAssessments},
                            *fWalkWrites);
    solver.Options = OptionsFromPreferences();
    solver.Writes = WritesFromPreferences();
    solver.Message = [this](const std::string& text) { WalkMessage(text); };
    solver.DumpFileName = ProgramTemporaryFile("BackSolve Dump.TXT");
    // Publishes the local solver so that the window's step methods below can reach it while this
    // function runs.
    fBacksolver = &solver;
    // Clears the pointer on every way out, exceptions included. Being declared after the solver,
    // it is destroyed first, so fBacksolver never points to a dead object.
    struct Detach {
        TBatchBacksolver*& solver;
        ~Detach() { solver = nullptr; }
    } detach{fBacksolver};

    solver.Start(start);
    QElapsedTimer clock;
    clock.start();
    auto refresh = [&](bool withSpeed) {
        dialog.SetLabel("DepthLabel", QString::number(fBBDepth));
        dialog.SetLabel("NumberProcessedLabel", Thousands(fBBSolvedPositions));
        dialog.SetLabel("NumberLeafNodesWithBlankRatesLabel", Thousands(fBBLeafPositionsWithBlankRates));
        dialog.SetLabel("NumberLeafNodesWithNoAssessmentsLabel", Thousands(fBBLeafPositionsWithBlankNumericAssessments));
        // Steps per second from elapsed milliseconds: 5000 steps after 1999 ms give 5000 * 1000 /
        // 2000 = 2500. The added 1 keeps the first refresh from dividing by zero.
        if (withSpeed)
            dialog.SetLabel("SpeedLabel",
                            QString::number(std::llround(solver.Steps() * 1000.0 / (clock.elapsed() + 1))));
        // Percentage of the whole book, not of the positions reachable from the start: 250 solved
        // out of 1000 shows 25, and a walk that reaches only part of the book ends below 100.
        dialog.ProgressBar->setValue(static_cast<int>(std::lround(fBBSolvedPositions * 100.0 / n)));
        QCoreApplication::processEvents();
    };
    // The display follows every 13th solved position; messages are also processed every
    // 256 steps, so Stop answers while a long line is entered.
    TProgressPace pace(13);
    while (!dialog.WantsToStop() && !solver.Finished()) {
        BatchBackSolveDoANode();
        const TProgressPace::TDue due = pace.After(fBBSolvedPositions, solver.Steps());
        if (due == TProgressPace::TDue::kLabelsAndMessages)
            refresh(true);
        else if (due == TProgressPace::TDue::kMessages)
            QCoreApplication::processEvents();
    }
    // Also reached after Stop, so the positions solved until then are kept. The last refresh
    // leaves the speed label at its previous value.
    fWalkWrites->Commit();
    refresh(false);
}

// Advances the running walk by one step. Like the three methods after it, it only forwards to the
// solver and is valid only while BatchBackSolve is running.
void TEbookWindow::BatchBackSolveDoANode()
{
    if (!fBacksolver)
        InternalCheckFailure("BatchBackSolveDoANode() No backsolve is running.");
    fBacksolver->Step();
}

void TEbookWindow::BatchBacksolveSolveAPosition()
{
    if (!fBacksolver)
        InternalCheckFailure("BatchBacksolveSolveAPosition() No backsolve is running.");
    fBacksolver->SolveAPosition();
}

void TEbookWindow::BackSolveGetInformationForCandidate(int i)
{
    if (!fBacksolver)
        InternalCheckFailure("BackSolveGetInformationForCandidate() No backsolve is running.");
    fBacksolver->GetInformationForCandidate(i);
}

// The dump's file name is the one BatchBackSolve gave the solver.
void TEbookWindow::WriteBackSolveDump(int levels)
{
    if (!fBacksolver)
        InternalCheckFailure("WriteBackSolveDump() No backsolve is running.");
    fBacksolver->WriteDump(levels);
}

// Recomputes the loaded record alone, without walking the book, and does nothing during training.
// It changes the record in memory and leaves the display to the caller: AddCandidate and
// DeleteCandidate show the rate and assessment again afterwards.
void TEbookWindow::RealTimeBacksolveCurrentPosition()
{
    if (!gPreferences.WantsRealTimeBackSolving || fTraining)
        return;
    TPositionInformation& record = *fPositionInformation;
    const TBacksolvedValues values = SolvePositionValues(record, fParser->WhiteOnMove(), OptionsFromPreferences());
    TBacksolveWrites writes = WritesFromPreferences();
    // The book is marked for updating only when the call reports true, so a recomputation does not
    // by itself force a store.
    if (ApplyBacksolvedValues(record, values, writes))
        fBookNeedsUpdated = true;
}
