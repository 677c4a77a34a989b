// Merging another ebook into this one: Add Ebook (every stored position in key order) and
// Import Ebook (the other ebook's tree walked from the start and its named positions).

#include "EbookWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "Book45.h"
#include "BookTreeWalker.h"
#include "DialogControls.h"
#include "Globals.h"
#include "MergeDialogs.h"
#include "MergeRules.h"
#include "ModalRunner.h"
#include "SqliteDb.h"
#include "Utils.h"

namespace {

const char* const kReadOnlyMessage = "This book was opened \"read only.\"";

// Compares resolved paths, so "a/../b" and "b", or a link and its target, count as one file. The
// error_code form reports a failure without throwing.
bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code error;
    const auto ca = std::filesystem::weakly_canonical(a, error);
    const auto cb = std::filesystem::weakly_canonical(b, error);
    return ca == cb;
}

// The result keeps its dot: "x.4md" gives ".4MD", a name without an extension gives an empty
// string. The unsigned char matters, since toupper() is undefined for negative values.
std::string UpperExtension(const std::string& fileName)
{
    std::string ext = std::filesystem::path(fileName).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return ext;
}

// The filter is filled by position, so green, yellow and red must stay in the order of its fields.
TColorFilter FilterFromPreferences()
{
    return {gPreferences.ImportBookIgnoreGreenColorCode, gPreferences.ImportBookIgnoreYellowColorCode,
            gPreferences.ImportBookIgnoreRedColorCode};
}

} // namespace

// Returns the chosen file, or an empty string when the user cancels. The dialog is built at the
// first call and then reused, with the window as its Qt parent to delete it.
std::string TEbookWindow::ChooseEbookToMerge()
{
    if (!fOpenImportEbookDialog) {
        fOpenImportEbookDialog = new QFileDialog(this);
        fOpenImportEbookDialog->setObjectName("OpenImportEbookDialog");
        fOpenImportEbookDialog->setFileMode(QFileDialog::ExistingFile);
        fOpenImportEbookDialog->setNameFilter("Orvanta Ebooks (*.4MD *.2MD *.4md *.2md)");
        fOpenImportEbookDialog->setOption(QFileDialog::DontUseNativeDialog, true);
    }
    // Set on each call, because the reused dialog would otherwise open in the folder it was left
    // in.
    fOpenImportEbookDialog->setDirectory(QString::fromStdString(gPreferences.BookFolder));
    if (RunModalDialog(*fOpenImportEbookDialog) != QDialog::Accepted ||
        fOpenImportEbookDialog->selectedFiles().isEmpty())
        return {};
    return fOpenImportEbookDialog->selectedFiles().first().toStdString();
}

void TEbookWindow::OpenImportBook(const std::string& fileName)
{
    fImportBook = std::make_unique<TBook45>();
    // Never written: no upgrade may stamp it.
    fImportBook->SetAllowUpdates(false);
    // These switches must be set before OpenDatabase(), as an upgrade would happen during the
    // opening.
    fImportBook->SetOnlyForReference(true);
    fImportBook->SetUpdateSilently(true);
    fImportBook->OpenDatabase(fileName);
    // Read in one transaction with a large page cache: one shared lock for the whole pass
    // instead of a lock, an unlock and a journal check for every record read.
    TSqliteDatabase& other = fImportBook->Connection();
    // SQLite takes a negative cache_size as kibibytes and a positive one as pages, hence the minus
    // sign.
    other.Exec("PRAGMA cache_size=-" + std::to_string(TGroupedWrites::kWalkPageCacheKibibytes));
    // This transaction stays open until CloseImportBook() commits it.
    other.Exec("BEGIN");
    // The record buffer outlives the merge and is reused by the next one.
    if (!fIBPositionInformation)
        fIBPositionInformation = std::make_unique<TPositionInformation>();
}

// Called from destructors, so it lets no exception out. Commit and close have separate try blocks:
// a failed commit must not keep the file open. A second call, or one after an opening that created
// no object, does nothing.
void TEbookWindow::CloseImportBook()
{
    if (!fImportBook)
        return;
    try {
        if (fImportBook->Connection().InTransaction())
            fImportBook->Connection().Exec("COMMIT");
    } catch (...) {
    }
    try {
        fImportBook->CloseDatabase();
    } catch (...) {
    }
    fImportBook.reset();
}

// True means that the merge is refused and the user has been told. Reading and writing the same
// file would have the walk feed on its own changes.
bool TEbookWindow::RefuseMerge(const std::string& fileName)
{
    if (SameFile(fileName, fFileName)) {
        ShowModalMessage("An ebook cannot be merged into itself.");
        return true;
    }
    return false;
}

void TEbookWindow::AskToAddBook()
{
    if (BookOpenedReadOnly()) {
        ShowModalMessage(kReadOnlyMessage);
        return;
    }
    const std::string fileName = ChooseEbookToMerge();
    if (fileName.empty() || RefuseMerge(fileName))
        return;
    UpdateTheBook();
    // The comparison is made in upper case, so ".4md" passes as well. The file dialog also offers
    // .2MD files, and for those the command ends here.
    if (UpperExtension(fileName) != ".4MD")
        return;
    RunWholeEbookCommand([&] { AddBook(fileName); });
}

void TEbookWindow::AddBook(const std::string& fileName)
{
    // Declared before the opening, so the other ebook is closed after a failed opening, an error
    // in the walk and a normal end alike.
    struct Closer {
        TEbookWindow* window;
        ~Closer() { window->CloseImportBook(); }
    } closer{this};
    OpenImportBook(fileName);
    const std::int64_t n = fImportBook->NumberOfPositions();
    ChessBoardType board{};
    if (!fImportBook->GetFirstBoard(board))
        InternalCheckFailure("AddBook() The ebook has no first position.");
    TAddBookProgressDialog& dialog = dialog_controls::Instance<TAddBookProgressDialog>();
    // count includes the positions that failed when the user chose to go on, so the bar keeps pace
    // with the walk; errors counts the failures.
    std::int64_t count = 0, errors = 0;
    auto walk = [&] {
        fWalkWrites->Attach(*fImportBook);
        fBook->ReadWholeTableForWalk();
        dialog.SetLabel("NumberOfPositionsLabel", " ");
        dialog.SetLabel("NumberOfErrorsLabel", " ");
        dialog.SetLabel("FileNameLabel", QString::fromStdString(fileName));
        dialog.layout()->activate();   // wide enough for the file name, set after the dialog is shown
        dialog.adjustSize();
        dialog.SetLabel("NumberOfPositionsLabel", "0");
        dialog.ProgressBar->setValue(0);
        QCoreApplication::processEvents();
        TProgressPace pace(13);
        bool more = true;
        while (more) {
            // The try block covers a single position, so a record that cannot be read costs only
            // itself if the user continues. Refusing leaves the loop without an exception, and the
            // closing figures are still shown.
            try {
                AddBookPosition(board);
            } catch (const std::exception& error) {
                ++errors;
                dialog.SetLabel("NumberOfErrorsLabel", QString::number(errors));
                WalkMessage(error.what());
                if (!AskOkAbort("There was an error reading a position. Do you want to continue?.\r"
                                "AddEbook() threw an exception."))
                    break;
            }
            ++count;
            const TProgressPace::TDue due = pace.After(count, static_cast<std::uint64_t>(count));
            if (due == TProgressPace::TDue::kLabelsAndMessages) {
                dialog.SetLabel("NumberOfPositionsLabel", QString::number(count));
                // Rounded to the nearest percent: 1 of 3 shows 33 and 2 of 3 shows 67. The test of
                // n prevents a division by zero.
                dialog.ProgressBar->setValue(n > 0 ? static_cast<int>(std::lround(count * 100.0 / n)) : 0);
            }
            if (due != TProgressPace::TDue::kNothing)
                QCoreApplication::processEvents();
            // The stop is asked first, which saves a needless read. GetBoardAfter() takes the
            // current board as the key and replaces it with the next one, so board must not be
            // changed elsewhere in the loop.
            more = !dialog.WantsToStop() && fImportBook->GetBoardAfter(board);
        }
    };
    // The last function repeats the figures at the end, because the pace may have skipped the
    // final positions.
    RunWithProgressDialog(dialog, 1500, walk, [&] {
        dialog.SetLabel("NumberOfPositionsLabel", QString::number(count));
        dialog.ProgressBar->setValue(n > 0 ? static_cast<int>(std::lround(count * 100.0 / n)) : 0);
    });
}

// Reads the position from both ebooks, merges the other record into this one's and stores the
// result. It uses the window's own record and comment lines as working space, which is why
// AskToAddBook() stores pending edits beforehand.
void TEbookWindow::AddBookPosition(const ChessBoardType& board)
{
    TPositionInformation& mine = *fPositionInformation;
    TPositionInformation& other = *fIBPositionInformation;
    std::vector<std::string> otherComments;
    other.Board = board;
    fImportBook->FillInEverything(other, &otherComments);
    if (fBook->BoardExists(board)) {
        mine.Board = board;
        fBook->FillInEverything(mine, &fHiddenCommentLines);
    } else {
        // An empty record lets the same merge serve a position this ebook lacks. The comment lines
        // must be cleared too, or those of the previous position would be merged into this one.
        MakeEmptyPosition(mine, board);
        fHiddenCommentLines.clear();
    }
    MergeForAdd(mine, fHiddenCommentLines, other, otherComments);
    fWalkWrites->Write([&] { fBook->UpdateEverything(mine, &fHiddenCommentLines); });
}

void TEbookWindow::AskToImportBook()
{
    if (BookOpenedReadOnly()) {
        ShowModalMessage(kReadOnlyMessage);
        return;
    }
    const std::string fileName = ChooseEbookToMerge();
    if (fileName.empty() || RefuseMerge(fileName))
        return;
    if (!dialog_controls::Instance<TPreImportBookDialog>().Execute(fileName))
        return;
    UpdateTheBook();
    RunWholeEbookCommand([&] {
        struct Closer {
            TEbookWindow* window;
            ~Closer() { window->CloseImportBook(); }
        } closer{this};
        fImportBookNumberOfErrors = 0;
        OpenImportBook(fileName);
        // Version 102 and older need the user's consent, 103 does not. A refusal returns from the
        // lambda, where closer still closes the file just opened.
        if (fImportBook->GetDataVersion() <= 102 &&
            !AskYesNo("This ebook is in a format that is too old to work properly. Importing it may cause "
                      "errors.\rAre you sure you want to import it?"))
            return;
        // The tree is merged first and the names follow in a pass of their own, both while the
        // other ebook is open.
        ImportBook(fileName);
        if (gPreferences.ImportBookAddNamedPositions)
            ImportBookNamedPositions(fileName);
    });
}

// Reads into the shared fIBPositionInformation, overwriting what it held; RememberImportRecord()
// must save it if the walk needs it again. Without a comments argument the lines go to
// fImportComments.
int TEbookWindow::ReadImportPosition(const ChessBoardType& board, std::vector<std::string>* comments)
{
    TPositionInformation& other = *fIBPositionInformation;
    other.Board = board;
    fImportBook->FillInEverything(other, comments ? comments : &fImportComments);
    // The filter can change the number of candidates, so the count is returned after it has run.
    ApplyColorFilter(other, FilterFromPreferences());
    return other.NumberOfCandidates;
}

// Keeps the filtered record for its depth, so that a parent need not be read and filtered again
// for each of its candidates. Depths 0 to kMaxPlies are valid, hence kMaxPlies + 1 entries,
// allocated at the first use.
void TEbookWindow::RememberImportRecord(int depth, const std::vector<std::string>& comments)
{
    if (fImportRecords.size() < static_cast<std::size_t>(kMaxPlies + 1))
        fImportRecords.resize(kMaxPlies + 1);
    fImportRecords[depth].Record = *fIBPositionInformation;
    fImportRecords[depth].Comments = comments;
}

// Puts the saved record back into fIBPositionInformation, which the reading of a child has
// overwritten. The depth must have been filled by RememberImportRecord() in this walk; there is no
// check.
int TEbookWindow::RecallImportRecord(int depth, std::vector<std::string>* comments)
{
    *fIBPositionInformation = fImportRecords[depth].Record;
    if (comments)
        *comments = fImportRecords[depth].Comments;
    return fIBPositionInformation->NumberOfCandidates;
}

// Walks the other ebook's tree from the starting board and then, if the preference asks for it,
// from named boards not reached yet. The marks are shared by these walks, so a board entered in
// one is not entered again in a later one.
void TEbookWindow::ImportBook(const std::string& fileName)
{
    TImportBookDialog& dialog = dialog_controls::Instance<TImportBookDialog>();
    const std::int64_t n = fImportBook->NumberOfPositions();
    QElapsedTimer clock;
    clock.start();
    auto refresh = [&] {
        dialog.SetLabel("DepthLabel", QString::number(fIBDepth));
        dialog.SetLabel("NumberProcessedLabel", Thousands(fIBVisitedPositions));
        dialog.SetLabel("NumberOfErrorsLabel", Thousands(fImportBookNumberOfErrors));
        // The added 1 avoids a division by zero at the start: 3000 positions after 1499 ms give
        // 3000000 / 1500 = 2000 a second.
        dialog.SetLabel("SpeedLabel",
                        Thousands(std::llround(fIBVisitedPositions * 1000.0 / (clock.elapsed() + 1))));
        // Held at 100 because the count can pass n: an unreadable board is counted at each
        // meeting.
        dialog.ProgressBar->setValue(n > 0 ? static_cast<int>(std::min<std::int64_t>(100, fIBVisitedPositions * 100 / n))
                                           : 0);
    };
    auto walkFrom = [&](const ChessBoardType& start) {
        fIBDepth = 0;
        // The start becomes entry 0 of the stack with no candidates followed yet. Its record must
        // be remembered before the first step, which recalls it. If it cannot be read, this walk
        // is skipped and the import goes on.
        fBBNodeArray[0] = BatchBackSolveNodeRecord{start, 0, 0};
        try {
            fBBNodeArray[0].NumberOfCandidates = static_cast<std::uint8_t>(ReadImportPosition(start, nullptr));
            RememberImportRecord(0, fImportComments);
        } catch (const std::exception& error) {
            WalkMessage(error.what());
            return;
        }
        TProgressPace pace(13);
        std::uint64_t steps = 0;
        // A false result means that the start itself has been merged or that an illegal move has
        // ended the walk.
        while (!dialog.WantsToStop() && ImportBookDoANode()) {
            const TProgressPace::TDue due = pace.After(fIBVisitedPositions, ++steps);
            if (due == TProgressPace::TDue::kNothing)
                continue;
            if (due == TProgressPace::TDue::kLabelsAndMessages)
                refresh();
            QCoreApplication::processEvents();
            // Commits the writes made so far as soon as a stop is noticed.
            if (dialog.WantsToStop())
                fWalkWrites->Commit();
        }
    };
    auto walk = [&] {
        // Marks left by an earlier walk would make boards look visited and cut off their branches.
        fWalkWrites->Marks().Clear();
        fWalkWrites->Attach(*fImportBook);
        // Every board the walk marks is one of the other ebook's positions.
        fWalkWrites->MarkBoardsOf(*fImportBook);
        fBook->ReadWholeTableForWalk();
        dialog.SetLabel("TotalNumberLabel", Thousands(n));
        for (const char* label : {"DepthLabel", "NumberProcessedLabel", "SpeedLabel", "NamedBoardLabel"})
            dialog.SetLabel(label, " ");
        dialog.SetLabel("ImportBookFileNameLabel", QString::fromStdString(fileName));
        dialog.layout()->activate();   // wide enough for the file name, set after the dialog is shown
        dialog.adjustSize();
        QCoreApplication::processEvents();
        dialog.SetLabel("PhaseLabel", "Importing a Book");
        // Begins at 1 for the starting board, since the steps count only the children they enter.
        // The mark on the next line is needed as well: ImportBookDoANode() checks the mark of a
        // parent when it returns to it.
        fIBVisitedPositions = 1;
        fWalkWrites->Write([&] { fWalkWrites->Marks().Add(fStartingChessBoard); });
        walkFrom(fStartingChessBoard);
        refresh();
        if (dialog.WantsToStop())
            return;
        PauseBeforeHiding(2000);
        if (!gPreferences.ImportBookAddNamedPositions)
            return;
        BoardNameType name;
        ChessBoardType board{};
        // GetBoardNameAfter() has already moved name on, so skipping a name with no board or with
        // a visited board cannot repeat it.
        while (!dialog.WantsToStop() && fImportBook->GetBoardNameAfter(name)) {
            if (!fImportBook->GetBoardForThisName(name, board))
                continue;
            dialog.SetLabel("NamedBoardLabel", QString::fromStdString(name.str()));
            QCoreApplication::processEvents();
            if (fWalkWrites->Marks().Exists(board))
                continue;
            // Marked and counted before the walk, just as the starting board was.
            fWalkWrites->Write([&] { fWalkWrites->Marks().Add(board); });
            ++fIBVisitedPositions;
            walkFrom(board);
        }
    };
    RunWithProgressDialog(dialog, 2000, walk, refresh);
}

// One step of a depth-first walk that keeps its own stack in fBBNodeArray. A step either enters
// the next candidate of the top entry or, when none is left, merges that entry and removes it, so
// a position is merged after its children. True means there is more to do.
bool TEbookWindow::ImportBookDoANode()
{
    if (fIBDepth < 0)
        InternalCheckFailure("ImportBookDoANode() fIBDepth is below 0");
    BatchBackSolveNodeRecord& top = fBBNodeArray[fIBDepth];
    if (top.NumberOfCandidatesResearched > top.NumberOfCandidates)
        InternalCheckFailure("ImportBookDoANode() more candidates entered than there are");
    // The record as read when the entry was pushed (an unreadable one was never pushed).
    const int count = RecallImportRecord(fIBDepth);
    // Candidates are numbered from 1. With a count of 2, two steps take k = 1 and k = 2 and the
    // third falls through to the merge. The counter is raised before the child is tried, so a
    // child that is skipped is not tried again.
    if (top.NumberOfCandidatesResearched < count) {
        top.NumberOfCandidates = static_cast<std::uint8_t>(count);
        const int k = ++top.NumberOfCandidatesResearched;
        // The parser still stands on the board of the last step, so it is set back before the move
        // is made.
        fParser->SetBoard(top.Board);
        TCandidateRecord& candidate = fIBPositionInformation->CandidateArray[k];
        // The notation is worked out from the stored move on this board, not taken from the
        // record.
        candidate.Notation = fParser->NotationFor(candidate.Move);
        fParser->SetNotation(candidate.Notation.view());
        if (candidate.Notation.str().empty() || !fParser->NotationIsLegal()) {
            WalkMessage("ImportBookDoANode() Illegal move found");
            return false;
        }
        fParser->MakeMoveNotation();
        const ChessBoardType child = *fParser->GetBoard();
        ++fIBDepth;
        fBBNodeArray[fIBDepth] = BatchBackSolveNodeRecord{child, 0, 0};
        // Brings the preference into the range 1 to kMaxPlies: 0 becomes 1 and a larger value
        // becomes kMaxPlies. The upper bound keeps the depth inside the arrays.
        const int limit = std::min(kMaxPlies, std::max(1, gPreferences.ImportBookMaximumPlyDepth));
        std::vector<std::string> childComments;
        try {
            fBBNodeArray[fIBDepth].NumberOfCandidates =
                static_cast<std::uint8_t>(ReadImportPosition(child, &childComments));
            RememberImportRecord(fIBDepth, childComments);
        } catch (const std::exception&) {
            // The unreadable child is taken off the stack again and the walk continues with the
            // parent's next candidate.
            ++fImportBookNumberOfErrors;
            fWalkWrites->Write([&] { fWalkWrites->Marks().Add(child); });
            ++fIBVisitedPositions;
            --fIBDepth;
            return true;
        }
        const bool tagged = fWalkWrites->Marks().Exists(child);
        // The child is not followed if it was visited before or lies at the limit. With a limit of
        // 3, boards at depths 0 to 2 are walked and those at depth 3 are at most stored.
        if (tagged || fIBDepth >= limit) {
            // At the limit a board new to this ebook is stored without candidates, and one already
            // present is left alone. It is not marked, so a shorter path found later can still
            // walk it in full.
            if (!tagged && !fBook->BoardExists(child)) {
                TPositionInformation& other = *fIBPositionInformation;
                other.NumberOfCandidates = 0;
                fWalkWrites->Write([&] { fBook->UpdateEverything(other, &childComments); });
            }
            --fIBDepth;
            return fIBDepth >= 0;
        }
        // Marked on entry, not after the merge: a line that comes back to one of its own positions
        // would otherwise be followed round until the limit.
        fWalkWrites->Write([&] { fWalkWrites->Marks().Add(child); });
        if (fWalkWrites->Marks().Tag(child) != 1)
            InternalCheckFailure("Board tag problem");
        ++fIBVisitedPositions;
        return true;
    }
    // The merge needs fIBDepth to point at this entry still, so the depth is lowered afterwards.
    // Removing the start brings it to -1, and the false result ends the walk.
    ImportBookMergePosition();
    --fIBDepth;
    if (fIBDepth >= 0 && fWalkWrites->Marks().Tag(fBBNodeArray[fIBDepth].Board) != 1)
        InternalCheckFailure("Board tag has unexpected value.");
    return fIBDepth >= 0;
}

// Merges the top entry, using the record saved when it was entered, since fIBPositionInformation
// now may hold a descendant's data.
void TEbookWindow::ImportBookMergePosition()
{
    const ChessBoardType board = fBBNodeArray[fIBDepth].Board;
    std::vector<std::string> otherComments;
    RecallImportRecord(fIBDepth, &otherComments);
    TPositionInformation& mine = *fPositionInformation;
    const bool stored = fBook->BoardExists(board);
    if (stored) {
        mine.Board = board;
        fBook->FillInEverything(mine, &fHiddenCommentLines);
    } else {
        MakeEmptyPosition(mine, board);
        fHiddenCommentLines.clear();
    }
    // The third argument tells the merge that the position is new here, a case it could not tell
    // from an empty stored record.
    MergeForImport(mine, fHiddenCommentLines, !stored, *fIBPositionInformation, otherComments);
    fWalkWrites->Write([&] { fBook->UpdateEverything(mine, &fHiddenCommentLines); });
}

void TEbookWindow::ImportBookNamedPositions(const std::string& fileName)
{
    const std::int64_t n = fImportBook->NumberOfBoardNames();
    // Returns before a dialog is shown, and also keeps the percentage below from dividing by zero.
    if (n == 0)
        return;
    TImportBookNamedPositionsDialog& dialog = dialog_controls::Instance<TImportBookNamedPositionsDialog>();
    std::int64_t count = 0;
    auto walk = [&] {
        dialog.SetLabel("TotalNumberLabel", Thousands(n));
        dialog.SetLabel("PhaseLabel", "Adding Named Positions");
        dialog.SetLabel("NumberProcessedLabel", " ");
        dialog.SetLabel("NamedBoardLabel", " ");
        dialog.SetLabel("ImportBookFileNameLabel", QString::fromStdString(fileName));
        dialog.layout()->activate();   // wide enough for the file name, set after the dialog is shown
        dialog.adjustSize();
        QCoreApplication::processEvents();
        BoardNameType name;
        ChessBoardType board{};
        while (!dialog.WantsToStop() && fImportBook->GetBoardNameAfter(name)) {
            if (fImportBook->GetBoardForThisName(name, board))
                fWalkWrites->Write([&] { fBook->UpdateBoardName(board, name); });
            // Names without a board are counted too, so a complete pass brings the bar to 100.
            ++count;
            dialog.SetLabel("NumberProcessedLabel", Thousands(count));
            dialog.ProgressBar->setValue(static_cast<int>(count * 100 / n));
            QCoreApplication::processEvents();
        }
    };
    RunWithProgressDialog(dialog, 2000, walk);
}
