// Speed learning: selecting positions of the ebook's tree into its speed-learning table,
// and starting the playback of that table.

#include "EbookWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>

#include <cmath>

#include "Book45.h"
#include "BookTreeWalker.h"
#include "DialogControls.h"
#include "Globals.h"
#include "ModalRunner.h"
#include "SpeedLearningDialogs.h"
#include "SpeedLearningRules.h"
#include "Utils.h"

namespace {

// Selection is a series of tree walks: one from the current or the starting position, then, if the
// preferences ask for it, more from the named positions. They share one set of visited marks, so a
// position reached by several routes is handled once. Each walk gives a TBookTreeWalker its rules
// for loading, skipping and visiting a node, and steps it until it finishes or the user stops it.
// Playback does not depend on a walk: it opens the dialog on whatever the table holds.
const char* const kReadOnlyMessage = "This book was opened \"read only.\"";

TSelectPositionsProgressDialog& ProgressDialog()
{
    return dialog_controls::Instance<TSelectPositionsProgressDialog>();
}

} // namespace

void TEbookWindow::AskToSelectPositionsForSpeedLearning()
{
    // Refused first, so nothing is deleted or asked on a read-only ebook.
    if (BookOpenedReadOnly()) {
        ShowModalMessage(kReadOnlyMessage);
        return;
    }
    // The walks load other positions into fPositionInformation, so the current record must reach
    // the ebook before they overwrite it.
    UpdateTheBook();
    if (!dialog_controls::Instance<TPreBatchSelectPositionsDialog>().Execute())
        return;
    RunWholeEbookCommand([this] {
        // Copied before the walks, because the walker works on this same parser and would move its
        // board.
        const ChessBoardType remembered = *fParser->GetBoard();
        if (gPreferences.SelectPositionsAppendOrErase == kErase)
            fBook->DeleteAllSpeedLearningBoards();
        TSelectPositionsProgressDialog& dialog = ProgressDialog();
        auto walks = [&] {
            // One set of visited marks for every walk of the run.
            fWalkWrites->Marks().Clear();
            // Reset once for the run and not in BatchSelectPositions, so the count adds up over
            // the named positions too.
            fBBSolvedPositions = 0;
            dialog.SetLabel("PhaseLabel", "Selecting...");
            if (!dialog.WantsToStop())
                BatchSelectPositions(gPreferences.SelectPositionsStartFrom == kSelectPositionsFromCurrentPosition
                                         ? remembered
                                         : fStartingChessBoard);
            if (gPreferences.SelectPositionsSelectNamedPositions)
                WalkNamedPositions(dialog, [this](const ChessBoardType& board) { BatchSelectPositions(board); });
        };
        RunWithProgressDialog(dialog, 0, walks);
        // A stopped run arrives here as well and shows the figures reached so far.
        TBatchSelectPositionsResultsDialog& results =
            dialog_controls::Instance<TBatchSelectPositionsResultsDialog>();
        results.SetLabel("PositionsConsideredLabel", Thousands(fBBSolvedPositions));
        results.SetLabel("PositionsAddedLabel", Thousands(fBook->NumberOfSpeedLearningBoards()));
        RunModalDialog(results);
    });
}

void TEbookWindow::BatchSelectPositions(const ChessBoardType& start)
{
    TSelectPositionsProgressDialog& dialog = ProgressDialog();
    const std::int64_t total = StartWalkProgress(dialog, "There are no positions in this ebook.");
    auto showEnd = [&] { ShowWalkEnd(dialog, total); };
    if (total == 1) {
        activateWindow();
        dialog.hide();
        showEnd();
        return;
    }

    const TSelectionCriteria criteria{gPreferences.SelectPositionsSideToMove, gPreferences.SelectPositionsIgnoreLeafNodes,
                                      gPreferences.SelectPositionsBeyondMove, gPreferences.SelectPositionsUpToMove};
    TTreeWalkRules rules;
    rules.RoutineName = "BatchSelectPositionsDoANode()";
    // Visit reads the record that this fills, so a node has to be loaded before it is visited.
    rules.Load = [this](const ChessBoardType& board) {
        fPositionInformation->Board = board;
        fBook->FillInEverything(*fPositionInformation, &fHiddenCommentLines);
        return static_cast<int>(fPositionInformation->NumberOfCandidates);
    };
    rules.IsFinished = [this](const ChessBoardType& board) { return fWalkWrites->Marks().Exists(board); };
    rules.Visit = [&](int depth) {
        const TPositionInformation& record = *fPositionInformation;
        const ChessBoardType board = fBBNodeArray[depth].Board;
        const bool selected = SelectsPosition(record.NumberOfCandidates, board.WhiteOnMove, depth, criteria);
        // CandidateArray counts from 1. A position without candidates is stored with an all-zero
        // move.
        const ChessMoveType move =
            record.NumberOfCandidates > 0 ? record.CandidateArray[1].Move : ChessMoveType{0, 0, 0, 0};
        // The selection and its visited mark go into the same write, so they are handed over
        // together.
        fWalkWrites->Write([&] {
            if (selected)
                fBook->AddSpeedLearningBoard(board, move);
            fWalkWrites->Marks().Add(board);
        });
        // Counts positions considered, whether selected or not.
        ++fBBSolvedPositions;
    };
    rules.OnIllegalMove = [this](int) { WalkMessage("BatchSelectPositionsDoANode() has an illegal move."); };

    TBookTreeWalker walker(fBBNodeArray, fBBDepth, *fParser, *fPositionInformation, std::move(rules));
    fSelectionWalker = &walker;
    // The walker is local, so the member must not outlive it. Being declared later, detach is
    // destroyed first and clears the pointer on every exit, including an exception.
    struct Detach {
        TBookTreeWalker*& walker;
        ~Detach() { walker = nullptr; }
    } detach{fSelectionWalker};
    // Reading the whole table ahead is kept for the walk from the starting position; a walk from
    // elsewhere may need only a small part of it.
    if (BoardsAreEqual(start, fStartingChessBoard))
        fBook->ReadWholeTableForWalk();
    walker.Start(start);
    QElapsedTimer clock;
    clock.start();
    TProgressPace pace(13);
    while (!walker.Finished() && !dialog.WantsToStop()) {
        BatchSelectPositionsDoANode();
        const TProgressPace::TDue due = pace.After(fBBSolvedPositions, walker.Steps());
        if (due == TProgressPace::TDue::kLabelsAndMessages) {
            // Steps per second; the added millisecond prevents a division by zero at the start.
            // 500 steps in 999 ms give 500 * 1000 / 1000 = 500.
            ShowWalkProgress(dialog, total, static_cast<std::int64_t>(walker.Steps() * 1000 / (clock.elapsed() + 1)));
            QCoreApplication::processEvents();
            // The stop request can arrive during processEvents, so it is tested again here and the
            // pending writes are committed before the loop ends.
            if (dialog.WantsToStop())
                fWalkWrites->Commit();
        } else if (due == TProgressPace::TDue::kMessages) {
            QCoreApplication::processEvents();
        }
    }
    showEnd();
}

void TEbookWindow::BatchSelectPositionsDoANode()
{
    // A step is valid only while BatchSelectPositions is on the stack with its walker attached.
    if (!fSelectionWalker)
        InternalCheckFailure("BatchSelectPositionsDoANode() No selection is running.");
    fSelectionWalker->Step();
}

void TEbookWindow::StartSpeedLearning()
{
    TSpeedLearningDialog& dialog = dialog_controls::Instance<TSpeedLearningDialog>();
    dialog.SetBook(fBook.get());
    dialog.TotalPositionsLabel->setText(Thousands(fBook->NumberOfSpeedLearningBoards()));
    dialog.Execute();
}
