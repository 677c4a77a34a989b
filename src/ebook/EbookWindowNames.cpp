// Named positions: jumping to the next or previous name, the list of names, and naming
// the current position. Names are written to the ebook at once.

#include "EbookWindow.h"

#include <QLabel>

#include "Book45.h"
#include "DialogControls.h"
#include "EditPositionNameDialog.h"
#include "Globals.h"
#include "JumpToNameDialog.h"
#include "SqliteDb.h"
#include "Utils.h"

namespace {

// Looks up, steps through and edits names that the book ties to boards. The jumps share
// fLastBoardNameJumpedTo as their place in the list of names, update the book for the position
// being left, and then hand the board found to JumpToBoard. Naming works on the parser's current
// board instead and writes inside a transaction.
constexpr std::size_t kMaximumNameLength = 41;

} // namespace

// Gives an empty string when the board the line started from has no name.
std::string TEbookWindow::StartBoardName()
{
    BoardNameType name;
    if (!fBook->GetNameForThisBoard(fPastBoards[0], name))
        return {};
    return name.str();
}

void TEbookWindow::JumpToAdjacentBoardName(bool next)
{
    if (fBook->NumberOfBoardNames() == 0) {
        ShowModalMessage("There are no named boards in this book.");
        return;
    }
    // Before the first jump, stepping begins at the name of the line's start board.
    if (fLastBoardNameJumpedTo.empty())
        fLastBoardNameJumpedTo = StartBoardName();
    BoardNameType name = fLastBoardNameJumpedTo;
    // The lookup replaces name with its neighbour. At the end of the list the remembered name
    // stays as it was, so stepping the other way still works from there.
    if (!(next ? fBook->GetBoardNameAfter(name) : fBook->GetBoardNameBefore(name))) {
        ShowModalMessage("There are no more named boards.");
        return;
    }
    // Remembered before the board is fetched, so after a failed fetch the next step moves on past
    // this name.
    fLastBoardNameJumpedTo = name;
    ChessBoardType board{};
    if (!fBook->GetBoardForThisName(name, board)) {
        ShowModalMessage("There was a problem jumping to the board.");
        return;
    }
    UpdateTheBook();
    JumpToBoard(board);
    if (!next || !fTraining)
        return;
    // The user goes on training with the side to move.
    const TTrainingComputerPlays plays = fParser->WhiteOnMove() ? 1 : 0;
    switch (gPreferences.TrainingMode) {
    case kRandom: gPreferences.TrainingRandomComputerPlays = plays; break;
    case kRandomCoverage: gPreferences.TrainingRandomCoverageComputerPlays = plays; break;
    case kSequentialCoverage: gPreferences.TrainingSequentialCoverageComputerPlays = plays; break;
    default: InternalCheckFailure("JumpToNextBoardName() has a bad training mode.");
    }
}

void TEbookWindow::JumpToNextBoardName() { JumpToAdjacentBoardName(true); }

void TEbookWindow::JumpToPreviousBoardName() { JumpToAdjacentBoardName(false); }

void TEbookWindow::AskToJumpToPosition()
{
    // The name offered in the dialog is the last one jumped to, else that of the start board, else
    // the text of the label.
    if (fLastBoardNameJumpedTo.empty())
        fLastBoardNameJumpedTo = StartBoardName();
    if (fLastBoardNameJumpedTo.empty())
        fLastBoardNameJumpedTo = BoardNameLabel->text().toStdString();
    TJumpToNameDialog& dialog = dialog_controls::Instance<TJumpToNameDialog>();
    if (!dialog.Execute(fBook.get(), fLastBoardNameJumpedTo.str()))
        return;
    const std::string chosen = dialog.GetBoardName();
    ChessBoardType board{};
    if (!fBook->GetBoardForThisName(chosen, board)) {
        ShowModalMessage("There was a problem jumping to the position.");
        return;
    }
    UpdateTheBook();
    JumpToBoard(board);
    // Set after a successful jump, so next and previous continue from the chosen name.
    fLastBoardNameJumpedTo = chosen;
}

void TEbookWindow::AskToEditPositionName()
{
    if (BookOpenedReadOnly()) {
        ShowModalMessage("This book was opened \"read only.\"");
        return;
    }
    // The position on the parser, which may lie well along the line, not the start board.
    const ChessBoardType board = *fParser->GetBoard();
    BoardNameType stored;
    const std::string oldName = fBook->GetNameForThisBoard(board, stored) ? stored.str() : std::string();
    TEditPositionNameDialog& dialog = dialog_controls::Instance<TEditPositionNameDialog>();
    if (!dialog.Execute(fBook.get(), oldName))
        return;
    std::string newName = dialog.GetBoardName();
    // CheckNewBoardName returns the message to show; an empty one means that the name can be used.
    if (const std::string problem = CheckNewBoardName(newName, oldName); !problem.empty()) {
        ShowModalMessage(problem);
        return;
    }
    if (newName.size() > kMaximumNameLength) {
        ShowModalMessage("Position names can only be up to " + std::to_string(kMaximumNameLength) + " letters long.");
        // Shortened before the test for an existing name, so that test sees the name that will be
        // stored.
        newName = BoardNameType(newName).str();
    }
    if (fBook->BoardNameExists(newName) &&
        AskYesNoResult("Another board already has this name.\rDo you want to overwrite it?") != TYesNoResult::kYes)
        return;
    // Removing the old name and writing the new one are committed together, so a rename is not
    // left half done.
    TSqliteTransaction transaction(fBook->Connection());
    if (!oldName.empty())
        fBook->DeleteBoardName(oldName);
    fBook->UpdateBoardName(board, newName);
    transaction.Commit();
    // Changed after the commit, so the label shows a name that has been stored.
    BoardNameLabel->setText(QString::fromStdString(newName));
}
