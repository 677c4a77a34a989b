// The frame shared by the ebook window's whole-ebook commands.

#include "EbookWindow.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>

#include "Book45.h"
#include "BookTreeWalker.h"
#include "GTypes.h"
#include "Utils.h"
#include "WalkProgressDialog.h"

// The body can pump the event loop, as RunWithProgressDialog does, so a second command may arrive
// while one is running; the flag makes that call return without doing anything. The four timers
// stay stopped during the body so they can't act on the ebook or the board in the middle of a
// walk.
void TEbookWindow::RunWholeEbookCommand(const std::function<void()>& body)
{
    if (fWholeEbookCommandRunning)
        return;
    fWholeEbookCommandRunning = true;
    std::vector<QTimer*> paused;
    // Only timers that were active are remembered, so the restart in finish doesn't wake one that
    // was idle before the command.
    for (QTimer* timer : {DelayedRefreshTimer, ChessEngineRefreshTimer, PlayAMoveTimer, TrainingTimer})
        if (timer && timer->isActive()) {
            timer->stop();
            paused.push_back(timer);
        }
    // A copy, not a reference: finish puts this board back whatever the body did to the parser's
    // board.
    const ChessBoardType saved = *fParser->GetBoard();
    auto finish = [&] {
        fWholeEbookCommandRunning = false;
        fParser->SetBoard(saved);
        for (QTimer* timer : paused)
            timer->start();
        // The flag, board and timers are restored even when the book is no longer open, but there
        // is then no position to read again.
        if (!fBookIsOpen)
            return;
        // The walk's records are not the current position's; the current one was stored
        // before the walk, so nothing of it is pending.
        fBookNeedsUpdated = false;
        GetPositionInformation();
        RefreshDisplays();
    };
    try {
        body();
    } catch (...) {
        // An error during the clean-up is swallowed here so that the rethrow below passes on the
        // body's own exception.
        try {
            finish();
        } catch (...) {
        }
        throw;
    }
    finish();
}

void TEbookWindow::RunWithProgressDialog(TWalkProgressDialog& dialog, int pauseMilliseconds,
                                         const std::function<void()>& walk, const std::function<void()>& closing)
{
    // fWalkWrites points at this local object, so finish must clear it before the function
    // returns.
    TGroupedWrites writes(*fBook);
    fWalkWrites = &writes;
    dialog.show();
    FormDeactivate();
    QCoreApplication::processEvents();
    auto finish = [&] {
        fWalkWrites = nullptr;
        // A failed last write still ends the walk's display before it is reported.
        std::exception_ptr failed;
        try {
            writes.Commit();
        } catch (...) {
            failed = std::current_exception();
        }
        // The closing step runs after the commit, and the events are then processed so that its
        // last labels are painted before the pause.
        if (closing)
            closing();
        QCoreApplication::processEvents();
        PauseBeforeHiding(pauseMilliseconds);
        activateWindow();
        dialog.hide();
        if (failed)
            std::rethrow_exception(failed);
    };
    // When the walk throws, finish still commits and hides the dialog. A second failure in there
    // is dropped in favour of the walk's exception.
    try {
        walk();
    } catch (...) {
        try {
            finish();
        } catch (...) {
            fWalkWrites = nullptr;
        }
        throw;
    }
    finish();
}

// The name is both the cursor and the result: it starts blank and each call moves it to the
// following name. A stop request is looked at between names, and a name without a board is passed
// over without touching the label.
void TEbookWindow::WalkNamedPositions(TWalkProgressDialog& dialog,
                                      const std::function<void(const ChessBoardType&)>& walk)
{
    BoardNameType name;
    ChessBoardType board{};
    while (!dialog.WantsToStop() && fBook->GetBoardNameAfter(name)) {
        if (!fBook->GetBoardForThisName(name, board))
            continue;
        dialog.SetLabel("NamedBoardLabel", QString::fromStdString(name.str()));
        walk(board);
    }
}

// The returned total is the divisor in ShowWalkEnd, which is why a total of zero or less is
// reported before any progress is shown.
std::int64_t TEbookWindow::StartWalkProgress(TWalkProgressDialog& dialog, const char* emptyMessage)
{
    const std::int64_t total = fBook->NumberOfPositions();
    if (total <= 0)
        InternalCheckFailure(emptyMessage);
    dialog.SetLabel("TotalNumberLabel", Thousands(total));
    for (const char* label : {"DepthLabel", "NumberProcessedLabel", "SpeedLabel"})
        dialog.SetLabel(label, " ");
    QCoreApplication::processEvents();
    return total;
}

void TEbookWindow::ShowWalkProgress(TWalkProgressDialog& dialog, std::int64_t total, std::int64_t speed)
{
    dialog.SetLabel("SpeedLabel", QString::number(speed));
    // The solved count can pass the total, so the remainder is held at zero: 250 solved of 200
    // gives 0, not -50.
    dialog.SetLabel("TimeLabel", QString::fromStdString(
                                     TimeRemainingString(speed, std::max<std::int64_t>(0, total - fBBSolvedPositions))));
    ShowWalkEnd(dialog, total);
}

void TEbookWindow::ShowWalkEnd(TWalkProgressDialog& dialog, std::int64_t total)
{
    dialog.SetLabel("DepthLabel", QString::number(fBBDepth));
    dialog.SetLabel("NumberProcessedLabel", Thousands(fBBSolvedPositions));
    // Multiplying before dividing keeps the integer percentage: 50 of 200 gives 5000 / 200 = 25,
    // whereas 50 / 200 would be 0. 250 of 200 gives 125 and is capped at 100.
    dialog.ProgressBar->setValue(static_cast<int>(std::min<std::int64_t>(100, fBBSolvedPositions * 100 / total)));
}
