/*
 * Imports an EPD file one line at a time on the GUI thread. Import prepares the dialog, the file
 * and the log, then calls ImportEPDLine until it returns false, processing events between lines so
 * that the window repaints and Stop works. For each record the board is built and looked up in the
 * ebook, the stored information is filled in, the evaluation is read, oriented and applied, and
 * the result is written back. True from ImportEPDLine means go on to the next line, even if this
 * one was skipped; false ends the import at the end of the file, on an unreadable position or when
 * the user aborts.
 */
#include "EPDImporter.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <system_error>

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

#include "Book45.h"
#include "EPDFileReading.h"
#include "EPDImportDialogs.h"
#include "ModalRunner.h"
#include "EPDOperations.h"
#include "Globals.h"
#include "UserFolders.h"
#include "Utils.h"

namespace {

const char* const kProblemInterpretingFile = "There is a problem interpreting the EPD file.";
const char* const kPositionsNotInBook = "This EPD file contains positions that are not in this book.";

} // namespace

std::string EPDErrorLogFileName() { return ProgramOwnTemporaryFile("EPDERROR.LOG"); }

namespace {

// The log is opened without following a symbolic link, so a link planted under its name
// cannot turn the write elsewhere.
void WriteToErrorLog(const std::string& fileName, const std::string& text, bool append)
{
    // O_TRUNC starts the log anew and O_APPEND adds to it. With O_NOFOLLOW a symbolic link under
    // that name makes the open fail, which is raised as EFileProblem. Mode 0600 limits a newly
    // made log to its owner.
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : O_TRUNC),
                          0600);
    if (fd < 0)
        throw EFileProblem("The error log could not be written: " + fileName);
    const char* p = text.data();
    std::size_t left = text.size();
    // write may take fewer bytes than asked, so the loop goes on from where it stopped until
    // nothing is left; an empty text skips it and leaves just the truncated file.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        // A signal interrupted the call before anything was written, so the same bytes are tried
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            throw EFileProblem("The error log could not be written: " + fileName);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close, so its result counts too.
    if (::close(fd) != 0)
        throw EFileProblem("The error log could not be written: " + fileName);
}

} // namespace

TEPDImporter::TEPDImporter(QWidget* theBookWindow) : fBookWindow(theBookWindow) {}

TEPDImporter::~TEPDImporter()
{
    fEPDFile.close();
}

bool TEPDImporter::Import(TBook45& aBook, const std::string& aEPDFileName, const std::string& anAnalysisTag,
                          bool AllowNewPositions)
{
    fAllowNewPositions = AllowNewPositions;
    theBook = &aBook;
    fAnalysisTag = anAnalysisTag;
    TEPDImportProgressDialog& progress = EPDImportProgressDialog();
    progress.ImportingFromLabel->setText(QString::fromStdString(aEPDFileName));
    progress.NumberProcessedLabel->setText(" ");
    progress.NumberOfErrorsLabel->setText(" ");
    QCoreApplication::processEvents();
    // Cleared after the events above are processed, so a Stop click still queued from earlier
    // cannot end this import at its first line.
    progress.fWantsToStop = false;

    // Raises on a missing or empty file before the log is emptied and the dialog shown, so the
    // previous log survives a failed start.
    FileSizeInBytes = OpenEPDFile(fEPDFile, aEPDFileName);
    BytesReadSoFar = 0;
    fLineNumber = 0;

    fErrorLog = EPDErrorLogFileName();
    // Writing empty text without append creates or empties the log, so it holds the records of
    // this import alone.
    WriteToErrorLog(fErrorLog, "", false);

    // Hides the dialog when Import is left, also by an exception from the log or the ebook.
    TEPDProgressShown shown(progress);
    while (ImportEPDLine()) {
        ShowImportProgress();
        QCoreApplication::processEvents();
        if (progress.fWantsToStop)
            break;
    }

    // The line that ends the loop by returning false skips the update inside it, so the final
    // counts are shown here.
    ShowImportProgress();
    QCoreApplication::processEvents();
    // The dialog is still visible during the pause, as shown is destroyed only on return.
    DelayMilliseconds(fClosingPauseMilliseconds);
    fEPDFile.close();
    return false;
}

void TEPDImporter::ShowImportProgress()
{
    TEPDImportProgressDialog& progress = EPDImportProgressDialog();
    progress.NumberProcessedLabel->setText(QString::number(fPositionsProcessed));
    progress.NumberOfErrorsLabel->setText(QString::number(fErrorsFound));
    progress.ProgressBar->setValue(EPDProgressPercent(BytesReadSoFar, FileSizeInBytes));
}

void TEPDImporter::AppendToErrorLog(const std::string& text) { WriteToErrorLog(fErrorLog, text + "\n", true); }

// The choice is taken over for either button. It silences later messages about missing positions
// and about unreadable evaluations alike.
bool TEPDImporter::AskToIgnore()
{
    TEPDImportErrorDialog& dialog = EPDImportErrorDialog();
    const int result = RunModalDialog(dialog);
    fShowErrorMessage = dialog.GetShowErrorMessageAgain();
    return result == kEPDImportIgnore;
}

bool TEPDImporter::ImportEPDLine()
{
    std::string line;
    if (!ReadEPDLine(fEPDFile, line, BytesReadSoFar, FileSizeInBytes))
        return false;
    ++fLineNumber;
    // A position that cannot be read (or is no position) is named by its line.
    auto problemOnThisLine = [&] {
        // The line is cut to at most 100, so an overlong one does not swamp the message.
        ShowModalMessage(std::string(kProblemInterpretingFile) + "\rLine " + std::to_string(fLineNumber) + ": " +
                         line.substr(0, Utf8CutLength(line, 100)));
        return false;
    };

    // Skipped after the line number was raised, so the numbers in messages match the file.
    if (EPDLineIsBlank(line))
        return true;
    TEPDRecord record = SplitEPDRecord(line);
    // Kept for the rest of this line: the log entry, the evaluation and the comment line are all
    // taken from it.
    Buffer = record.Operations;
    if (record.PositionText.empty()) {
        // Text without the blanks that end the position fields is not a record.
        return problemOnThisLine();
    }

    // Each line starts from a clean record, so nothing of an earlier line carries over.
    fPositionInformation = TPositionInformation();
    fPositionComment.clear();
    if (!fPosition.MakeBoardFromEPD(fPositionInformation.Board, record.PositionText))
        return problemOnThisLine();

    if (!theBook->BoardExists(fPositionInformation.Board)) {
        // The ebook keeps an en-passant square only where a pawn can take; try without it.
        if (!DropEPDEnPassantSquare(record.PositionText) && !fAllowNewPositions && fShowErrorMessage)
            ShowModalMessage(kPositionsNotInBook);
        // DropEPDEnPassantSquare may have changed the text in place, so the board is built again
        // from what it now holds.
        if (!fPosition.MakeBoardFromEPD(fPositionInformation.Board, record.PositionText))
            return problemOnThisLine();
    }

    // Looks up the rebuilt board. The miss is counted and logged even when messages are off, and
    // the record is then skipped without a question.
    if (!fAllowNewPositions && !theBook->BoardExists(fPositionInformation.Board)) {
        ++fErrorsFound;
        AppendToErrorLog(Buffer);
        if (fShowErrorMessage)
            return AskToIgnore();
        return true;
    }

    // Must run before the evaluation is applied, because ApplyEPDEvaluation checks the assessment
    // already there and puts its line above the existing comments.
    theBook->FillInEverything(fPositionInformation, &fPositionComment);

    TEPDEvaluation evaluation = ReadEPDEvaluation(Buffer);
    // Ignore does not skip the record: it goes on with the leading digits, or with no value, and
    // still gets its comment line.
    if (!evaluation.Valid && fShowErrorMessage) {
        RunModalDialog(EPDImportProblemDialog());
        if (!AskToIgnore())
            return false;
    }

    // Changes text and value together, so the comment line and the assessment built from them
    // below agree in sign.
    OrientEPDEvaluation(evaluation, fPositionInformation.Board.WhiteOnMove, gPreferences.EPDPositiveCEFavorsWhite);
    ApplyEPDEvaluation(fPositionInformation, fPositionComment,
                       MakeEPDCommentLine(Buffer, evaluation.Text, fAnalysisTag), evaluation.Value,
                       gPreferences.EPDReplaceExistingNumericAssessments);
    theBook->UpdateEverything(fPositionInformation, &fPositionComment);
    // Counts stored records only; skipped ones never get here.
    ++fPositionsProcessed;
    return true;
}
