// The comparison ebook (candidates marked, and optionally added, from another ebook's
// moves) and the menu of the other open ebooks that hold the current position.

#include "EbookWindow.h"

#include <QAction>
#include <QCursor>
#include <QFont>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>

#include <cstring>
#include <filesystem>

#include "Book45.h"
#include "EbookWindowHost.h"
#include "Globals.h"
#include "Utils.h"

namespace {

// Holds a second ebook open beside the window's own and checks candidates against its moves, and
// also offers a menu of other open ebooks that contain the current position. CompareWithThisEbook
// replaces the comparison ebook and then rebuilds the candidates. AddComparisonCandidates and
// GetComparisonMarksForCandidate both read it through ComparisonPosition, which remembers the last
// board asked for, and StopComparisons discards that record together with the ebook. The menu
// works by index into fListOfOtherEbooksWithCurrentPosition, which is filled elsewhere in the
// window.
bool SameMove(const ChessMoveType& a, const ChessMoveType& b)
{
    return a.FromSquare == b.FromSquare && a.ToSquare == b.ToSquare && a.PromotionPiece == b.PromotionPiece;
}

// "/books/Black Repertoire.4MD" is listed as "Black Repertoire".
std::string ListedEbookName(const std::string& fileName)
{
    std::string name = std::filesystem::path(fileName).filename().string();
    // The search is case-sensitive and cuts at the first match, so "Black.4MD.old" also becomes
    // "Black", while a name ending in ".4md" stays whole.
    if (auto at = name.find(".4MD"); at != std::string::npos)
        name.erase(at);
    return name;
}

} // namespace

void TEbookWindow::ConnectComparisonControls()
{
    InterBookTranspositionSpeedButton->setText("M");
    QFont bold = InterBookTranspositionSpeedButton->font();
    bold.setBold(true);
    InterBookTranspositionSpeedButton->setFont(bold);
    // The window is the parent, so Qt deletes the menu along with it.
    InterbookTranspositionPopupMenu = new QMenu(this);
    InterbookTranspositionPopupMenu->setObjectName("InterbookTranspositionPopupMenu");
    connect(InterBookTranspositionSpeedButton, &QToolButton::clicked, this,
            [this] { RunGuarded([this] { InterBookTranspositionSpeedButtonClick(); }); });
}

void TEbookWindow::CompareWithThisEbook(const std::string& fileName)
{
    StopComparisons();
    // Held locally until it has opened, so fComparisonBook is either null or an ebook whose
    // OpenDatabase succeeded.
    auto book = std::make_unique<TBook45>();
    // The opponent's ebook is only read: no upgrade may rewrite it.
    book->SetAllowUpdates(false);
    // Both settings must be in place before OpenDatabase runs.
    book->SetOnlyForReference(true);
    try {
        book->OpenDatabase(fileName);
        fComparisonBook = std::move(book);
    } catch (...) {
        // Closed first, so that freeing it saves no preferences into the file.
        try {
            // A second failure while closing is swallowed so that the message below still appears.
            book->CloseDatabase();
        } catch (...) {
        }
        ShowModalMessage("CompareWithThisEbook() failed to create ebook.");
    }
    // Runs after a failed open as well, since the previous comparison ebook is gone by then;
    // AddComparisonCandidates then returns at once. Moves are added before the sort and the pane,
    // so that both include them.
    AddComparisonCandidates();
    GetInformationForCandidatesAndSort();
    FillCandidatePane();
}

void TEbookWindow::StopComparisons()
{
    // The remembered record came from the ebook being closed and must not answer for the next one.
    fComparisonPosition.reset();
    if (!fComparisonBook)
        return;
    // Moving it out first leaves fComparisonBook null even if CloseDatabase throws.
    std::unique_ptr<TBook45> book = std::move(fComparisonBook);
    book->CloseDatabase();
}

const TPositionInformation* TEbookWindow::ComparisonPosition(const ChessBoardType& board)
{
    if (!fComparisonBook)
        return nullptr;
    // Compares the raw bytes of the boards. A mismatch costs no more than another read.
    if (!fComparisonPosition || std::memcmp(&fComparisonPosition->Board, &board, sizeof board) != 0) {
        auto record = std::make_unique<TPositionInformation>();
        record->Board = board;
        // A board that is absent is remembered too, so asking again for the same board does not
        // search the ebook again.
        fComparisonPositionFound = fComparisonBook->BoardExists(board);
        if (fComparisonPositionFound)
            fComparisonBook->FillInEverything(*record);
        fComparisonPosition = std::move(record);
    }
    // Null means either no comparison ebook or a board it does not hold. The pointer is good until
    // a call with another board or StopComparisons replaces the record.
    return fComparisonPositionFound ? fComparisonPosition.get() : nullptr;
}

void TEbookWindow::AddComparisonCandidates()
{
    if (!fComparisonBook || !gPreferences.ZarthAddNewMovesToRepertoire)
        return;
    const ChessBoardType board = *fParser->GetBoard();
    const TPositionInformation* theirs = ComparisonPosition(board);
    if (!theirs)
        return;
    // A copy: AddCandidate may read other boards of the comparison ebook.
    const TPositionInformation opponent = *theirs;
    TPositionInformation& info = *fPositionInformation;
    for (int i = 1; i <= opponent.NumberOfCandidates; ++i) {
        const ChessMoveType& move = opponent.CandidateArray[i].Move;
        bool known = false;
        // Candidates are numbered from 1, and the count is read afresh for each move, so
        // candidates added in earlier rounds are compared as well.
        for (int k = 1; k <= info.NumberOfCandidates && !known; ++k)
            known = SameMove(info.CandidateArray[k].Move, move);
        if (known)
            continue;
        // Puts the parser back on this position in each round, so the notation does not depend on
        // what the previous round did to it.
        fParser->SetBoard(board);
        const Str255 notation = fParser->NotationFor(move);
        AddCandidate(move, notation);
        fBookNeedsUpdated = true;
    }
}

void TEbookWindow::GetComparisonMarksForCandidate(const ChessBoardType& board, TCandidateRecord& candidate)
{
    // Cleared before the lookup, so marks from an earlier comparison do not survive when there is
    // no ebook or no such position.
    candidate.InComparisonEbook = false;
    candidate.InComparisonEbookFirstCandidate = false;
    const TPositionInformation* theirs = ComparisonPosition(board);
    if (!theirs)
        return;
    for (int i = 1; i <= theirs->NumberOfCandidates; ++i) {
        if (SameMove(theirs->CandidateArray[i].Move, candidate.Move)) {
            candidate.InComparisonEbook = true;
            // If the other ebook lists e4 and then d4, e4 gets both marks and d4 just the first.
            if (i == 1)
                candidate.InComparisonEbookFirstCandidate = true;
        }
    }
}

void TEbookWindow::InterBookTranspositionSpeedButtonClick()
{
    const std::vector<std::string>& list = *fListOfOtherEbooksWithCurrentPosition;
    if (list.empty())
        return;
    InterbookTranspositionPopupMenu->clear();
    for (std::size_t i = 0; i < list.size(); ++i) {
        QAction* entry = InterbookTranspositionPopupMenu->addAction(QString::fromStdString(ListedEbookName(list[i])));
        entry->setData(static_cast<int>(i));
        // The index is captured by value because the entry is chosen after this loop has ended.
        connect(entry, &QAction::triggered, this,
                [this, i] { RunGuarded([&] { InterbookTranspositionPopupMenuClick(static_cast<int>(i)); }); });
    }
    InterbookTranspositionPopupMenu->popup(QCursor::pos());
}

void TEbookWindow::InterbookTranspositionPopupMenuClick(int index)
{
    const std::vector<std::string>& list = *fListOfOtherEbooksWithCurrentPosition;
    // popup() returns without waiting for a choice, so the list may have been refilled since the
    // menu was built, and the index is checked against its present size.
    if (index < 0 || index >= static_cast<int>(list.size()))
        return;
    if (TEbookWindowHost* host = MainFormEbookWindowHost())
        host->BringEbookWindowForward(list[static_cast<std::size_t>(index)]);
}
