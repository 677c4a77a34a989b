// Whole-ebook edits in key order: clearing colour codes, numeric assessments and rate
// symbols, and naming the leaf positions.

#include "EbookWindow.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>

#include <cmath>

#include "Book45.h"
#include "BacksolveRules.h"
#include "BookTreeWalker.h"
#include "ClearAndLeafDialogs.h"
#include "DialogControls.h"
#include "Globals.h"
#include "ModalRunner.h"
#include "Utils.h"
#include "WholeBookEdits.h"

namespace {

// Lets the user clear colour codes, numeric assessments or rate symbols throughout the ebook, or
// name its leaf positions. An Ask method gets the user's agreement, calls UpdateTheBook and hands
// the work to RunWholeEbookCommand. The three clears share ClearWalk and differ in their dialog,
// refresh interval and per-record edit, while FindLeafNodes sets up its own scan because it also
// stops at a maximum and writes names instead of records. Both kinds of scan work through
// fPositionInformation and fWalkWrites, and fBBSolvedPositions carries the count from the progress
// callback to the closing display.
const char* const kReadOnlyMessage = "This book was opened \"read only.\"";

QString PerSecondOneDecimal(std::int64_t count, std::int64_t elapsed)
{
    // The elapsed time is in milliseconds, and the added 1 avoids a division by zero in the first
    // one: 500 positions after 1999 ms give 500 * 1000 / 2000 = "250.0".
    return QString::number(count * 1000.0 / (elapsed + 1), 'f', 1);
}

int Percent(std::int64_t count, std::int64_t total)
{
    // An empty ebook gives 0 instead of a division by zero. Otherwise the result is rounded to the
    // nearest whole number, so 2 of 3 gives 67.
    return total > 0 ? static_cast<int>(std::lround(count * 100.0 / total)) : 0;
}

// Progress of a key-order scan: the count kept in `processed`, the dialog refreshed and
// messages processed every `interval` positions; a Stop seen there commits what is written.
std::function<void(std::int64_t)> ScanProgress(TWalkProgressDialog& dialog, const QElapsedTimer& clock,
                                               std::int64_t total, int interval, std::int64_t& processed,
                                               TGroupedWrites& writes)
{
    // The dialog, clock, count and writes are held by reference and must outlive the returned
    // function, while total and interval are copied.
    return [&dialog, &clock, total, interval, &processed, &writes](std::int64_t count) {
        // Stored ahead of the interval test, so the closing display can show the last count
        // reported and not just the last multiple of the interval.
        processed = count;
        if (count % interval != 0)
            return;
        dialog.SetLabel("NumberProcessedLabel", Thousands(count));
        dialog.SetLabel("SpeedLabel", PerSecondOneDecimal(count, clock.elapsed()));
        dialog.ProgressBar->setValue(Percent(count, total));
        // Gives a click on Stop the chance to arrive, which is why WantsToStop is asked straight
        // afterwards.
        QCoreApplication::processEvents();
        if (dialog.WantsToStop())
            writes.Commit();
    };
}

} // namespace

void TEbookWindow::ClearWalk(TWalkProgressDialog& dialog, int interval,
                             const std::function<bool(TPositionInformation&)>& edit)
{
    if (BookOpenedReadOnly()) {
        ShowModalMessage(kReadOnlyMessage);
        return;
    }
    const std::int64_t n = fBook->NumberOfPositions();
    // Starts from zero so that a walk stopped before its first progress call does not show the
    // count of an earlier command.
    fBBSolvedPositions = 0;
    auto walk = [&] {
        dialog.SetLabel("TotalNumberLabel", Thousands(n));
        dialog.SetLabel("NumberProcessedLabel", " ");
        dialog.SetLabel("SpeedLabel", " ");
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        TKeyOrderScan scan;
        // The edit answers whether it changed the record: true asks the scan to store it, false to
        // leave it as it is.
        scan.Edit = [&](TPositionInformation& record) { return edit(record) ? TScanEdit::kStore : TScanEdit::kKeep; };
        scan.StopBefore = [&] { return dialog.WantsToStop(); };
        scan.Progress = ScanProgress(dialog, clock, n, interval, fBBSolvedPositions, *fWalkWrites);
        ScanBookInKeyOrder(*fBook, *fPositionInformation, fHiddenCommentLines, *fWalkWrites, scan);
    };
    // The last callback brings the display up to date, because the scan refreshes it at multiples
    // of the interval only. With 100 positions and an interval of 13 the last refresh is at 91,
    // and this one shows 100.
    RunWithProgressDialog(dialog, 2000, walk, [&] {
        dialog.SetLabel("NumberProcessedLabel", Thousands(fBBSolvedPositions));
        dialog.ProgressBar->setValue(Percent(fBBSolvedPositions, n));
    });
}

void TEbookWindow::AskToClearColorCodes()
{
    TPreClearColorCodesDialog& ask = dialog_controls::Instance<TPreClearColorCodesDialog>();
    if (!ask.Execute())
        return;
    // Comes after the user has agreed, so that cancelling changes nothing, and before the scan,
    // which is given the window's own fPositionInformation to work with.
    UpdateTheBook();
    // The check boxes are read when the command runs, through a reference to the dialog, so the
    // dialog must still exist then.
    RunWholeEbookCommand([&] {
        ClearColorCodes(ask.ClearGreenCheckBox->isChecked(), ask.ClearYellowCheckBox->isChecked(),
                        ask.ClearRedCheckBox->isChecked(), ask.MarkGreenCheckBox->isChecked(),
                        ask.MarkYellowCheckBox->isChecked(), ask.MarkRedCheckBox->isChecked());
    });
}

void TEbookWindow::AskToClearNumericAssessments()
{
    if (!dialog_controls::Instance<TPreClearAssessmentsDialog>().Execute())
        return;
    UpdateTheBook();
    RunWholeEbookCommand([this] { ClearNumericAssessments(); });
}

void TEbookWindow::AskToClearRateSymbols()
{
    if (!AskYesNo("This will delete all Informant rate symbols.\rAre you sure you want to do this?"))
        return;
    UpdateTheBook();
    RunWholeEbookCommand([this] { ClearRateSymbols(); });
}

void TEbookWindow::ClearColorCodes(bool clearGreen, bool clearYellow, bool clearRed, bool markGreen,
                                   bool markYellow, bool markRed)
{
    // The values are matched to the fields by position. All six are bool, so a swapped pair would
    // compile and clear or mark the wrong colour.
    const TColorCodeChoice choice{clearGreen, clearYellow, clearRed, markGreen, markYellow, markRed};
    ClearWalk(dialog_controls::Instance<TClearColorCodesProgressDialog>(), 13,
              [&](TPositionInformation& record) { return EditColorCodes(record, choice); });
}

void TEbookWindow::ClearNumericAssessments()
{
    ClearWalk(dialog_controls::Instance<TClearAssessmentsDialog>(), 13, EditClearNumericAssessment);
}

void TEbookWindow::ClearRateSymbols()
{
    ClearWalk(dialog_controls::Instance<TClearRateSymbolsProgressDialog>(), 10, EditClearRateSymbol);
}

void TEbookWindow::AskToFindLeafNodes()
{
    if (!dialog_controls::Instance<TPreFindLeafNodesDialog>().Execute())
        return;
    UpdateTheBook();
    RunWholeEbookCommand([this] { FindLeafNodes(); });
}

void TEbookWindow::FindLeafNodes()
{
    if (BookOpenedReadOnly()) {
        ShowModalMessage(kReadOnlyMessage);
        return;
    }
    // A reference to the global preferences, not a copy: the sequential number advanced during the
    // scan stays advanced, and the next run continues from it.
    TProgramPreferencesRecord& p = gPreferences;
    TFindLeafNodesDialog& dialog = dialog_controls::Instance<TFindLeafNodesDialog>();
    const std::int64_t n = fBook->NumberOfPositions();
    std::int64_t found = 0;
    std::string firstName;
    fBBSolvedPositions = 0;
    auto walk = [&] {
        dialog.SetLabel("TotalNumberLabel", Thousands(n));
        dialog.SetLabel("NumberProcessedLabel", " ");
        dialog.SetLabel("SpeedLabel", " ");
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        TKeyOrderScan scan;
        // The maximum counts positions named, not positions visited. A maximum of 0 or less is met
        // from the outset.
        scan.StopBefore = [&] { return dialog.WantsToStop() || found >= p.LeafNodeFinderMaximumPositions; };
        scan.Edit = [&](TPositionInformation& record) {
            if (!IsLeafToName(record, p.LeafNodeFinderOnlyWithoutAssessment, p.LeafNodeFinderOnlyWithoutInformantRate))
                return TScanEdit::kKeep;
            ++found;
            dialog.SetLabel("TotalFoundLabel", QString::number(found));
            std::string name =
                FormLeafNodeName(p.LeafNodeFinderStartingSequentialName, p.LeafNodeFinderStartingSequentialNumber);
            // Skips numbers whose names are already in the ebook. If the counter is at 7 and the
            // names for 7 and 8 exist, the loop raises it to 9, that name is used, and the
            // increment further down leaves 10 for the next leaf.
            if (p.LeafNodeFinderDoNotOverwriteExistingNames)
                while (fBook->BoardNameExists(BoardNameType(name)))
                    name = FormLeafNodeName(p.LeafNodeFinderStartingSequentialName,
                                            ++p.LeafNodeFinderStartingSequentialNumber);
            fWalkWrites->Write([&] { fBook->UpdateBoardName(record.Board, BoardNameType(name)); });
            // Kept for the results dialog, and still empty there if no leaf was found.
            if (firstName.empty())
                firstName = name;
            ++p.LeafNodeFinderStartingSequentialNumber;
            // The name has been written separately through UpdateBoardName and the record itself
            // is unchanged, so there is nothing for the scan to store.
            return TScanEdit::kKeep;
        };
        scan.Progress = ScanProgress(dialog, clock, n, 13, fBBSolvedPositions, *fWalkWrites);
        ScanBookInKeyOrder(*fBook, *fPositionInformation, fHiddenCommentLines, *fWalkWrites, scan);
    };
    RunWithProgressDialog(dialog, 0, walk, [&] {
        dialog.SetLabel("NumberProcessedLabel", Thousands(fBBSolvedPositions));
        dialog.ProgressBar->setValue(Percent(fBBSolvedPositions, n));
        // Lets the final count be painted before the results dialog takes over.
        QCoreApplication::processEvents();
        TFindLeafNodesResultsDialog& results = dialog_controls::Instance<TFindLeafNodesResultsDialog>();
        results.SetLabel("PositionsFoundLabel", QString::number(found));
        results.SetLabel("StartingBoardNameLabel", QString::fromStdString(firstName));
        RunModalDialog(results);
    });
}
