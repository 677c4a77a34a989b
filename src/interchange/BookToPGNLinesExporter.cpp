/*
 * Walks an ebook depth first and writes the paths from the start position as separate PGN games.
 * ExportToPGN resets the state, opens the file and calls DoAVariation until the walk steps back
 * past column 1 or the user stops it. DoAVariation goes forward through ReadColumn,
 * FillInNotations and RecordMove, then leaves fColumn and fMarker at the candidate to try next.
 * The path lives in arrays indexed by fColumn, while one position record and one parser board are
 * reused for all columns. A line stays in the sheet until another move overwrites it or the walk
 * ends, and only then does FinishLine write it.
 */
#include "BookToPGNLinesExporter.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>

#include <algorithm>

#include "Book45.h"
#include "BookToPGNProgressDialog.h"
#include "Globals.h"
#include "Utils.h"

namespace {
constexpr std::size_t kLineLimit = 78;
constexpr std::uint64_t kDisplayIntervalMilliseconds = 100;   // a line holds at most this plus one character
constexpr const char* kEndMark = "********";
constexpr const char* kUnusedText = "        ";

bool OnlyBlanks(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }
} // namespace

TBookToPGNLinesExporter::TBookToPGNLinesExporter()
    : fParser(new TChessParser), fPositionRecord(new TPositionInformation), fStartingPosition(new TChessPosition)
{
    // PGN wants the English piece letters. The same notations are also fed back to this parser in
    // DoAVariation.
    fParser->SetPieceLetters('K', 'Q', 'R', 'B', 'N');
    fParser->SetIndicateCaptures(true);
    fParser->SetIndicateChecks(true);
}

TBookToPGNLinesExporter::~TBookToPGNLinesExporter()
{
    delete fStartingPosition;
    delete fPositionRecord;
    delete fParser;
}

bool TBookToPGNLinesExporter::ExportToPGN(TBook45& book, const std::string& fileName)
{
    TBookToPGNProgressDialog& dialog = BookToPGNProgressDialog();
    dialog.CommentMemo->clear();
    fBook = &book;
    fExportLineBuffer.clear();
    fComments.clear();
    dialog.fWantsToStop = false;
    fLastDisplayMilliseconds = 0;
    fRecordHolds = false;
    fNotationsHold = false;
    fColumn = 1;
    fLastColumn = 0;
    fMarker = 1;
    fVariationLineNumber = 1;
    for (int c = 1; c <= kColumns; ++c) {
        fSheet[c] = kUnusedText;
        // 255 is only a filler: ReadColumn and DoAVariation store real values in a column before
        // the walk reads them.
        fSheetNumberOfCandidates[c] = 255;
        fSheetProcessingCandidate[c] = 255;
    }

    if (!fPGNExportFile.Open(fileName, gPreferences.PGNExportAppendOrErase)) {
        ShowModalErrorMessage("TBookToPGNLinesExporter.ExportToPGN()\rThere was a problem opening the export file.");
        return false;
    }
    // Marks in memory leave the ebook file as it was. Marks in the file: the tags of an
    // earlier walk go only once the new export can be written.
    if (!fVisitedMarksInMemory)
        book.DeleteAllBoardTags();
    dialog.SetBusy(true);
    dialog.AniIndicator->setVisible(true);
    dialog.ProgressBar1->setRange(0, book.NumberOfPositions());
    dialog.ProgressBar1->setValue(0);
    dialog.show();

    TBookToPGNTagBatch batch(book, fVisitedMarksInMemory);
    fTagBatch = &batch;
    // Shared by the normal and the failing exit. The last progress report comes before hide(),
    // because UpdateProgress fills the memo only while the dialog is visible.
    auto closing = [&] {
        batch.Commit();
        dialog.ProgressBar1->setValue(
            static_cast<int>(std::min<std::int64_t>(fBoardsProcessedSoFar, dialog.ProgressBar1->maximum())));
        UpdateProgress(true);
        dialog.hide();
        dialog.SetBusy(false);
        dialog.AniIndicator->setVisible(false);
        fPGNExportFile.Close();
    };
    try {
        fBoardAtColumn[1] = *fStartingPosition->GetBoard();
        ReadColumn();
        FillInNotations();
        fBoardsProcessedSoFar = 0;
        for (;;) {
            const bool over = DoAVariation();
            // Counts calls of DoAVariation, not positions: one call may go down many moves or
            // merely step back. Hence the clamp to the bar's maximum.
            ++fBoardsProcessedSoFar;
            if (fBoardsProcessedSoFar % 13 == 0) {
                dialog.ProgressBar1->setValue(
                    static_cast<int>(std::min<std::int64_t>(fBoardsProcessedSoFar, dialog.ProgressBar1->maximum())));
                UpdateProgress();
            }
            QCoreApplication::processEvents();
            // Stop is noticed only between steps. The line still pending in the sheet is then not
            // written.
            if (over || dialog.fWantsToStop)
                break;
        }
    } catch (...) {
        fTagBatch = nullptr;
        // A second failure while closing is swallowed, so that the caller gets the original
        // exception.
        try {
            closing();
        } catch (...) {
        }
        throw;
    }
    fTagBatch = nullptr;
    closing();
    return true;
}

// Reads the position of the current column (comments for the memo) and keeps its count.
void TBookToPGNLinesExporter::ReadColumn()
{
    // The record still holds the position when it was the last one read (a column just
    // reached is read again at the top of the next round).
    if (!fRecordHolds || !BoardsAreEqual(fPositionRecord->Board, fBoardAtColumn[fColumn])) {
        // Cleared first, so that a read that throws does not leave a half-filled record passing
        // for this position.
        fRecordHolds = false;
        fPositionRecord->Board = fBoardAtColumn[fColumn];
        fBook->FillInEverything(*fPositionRecord, &fComments);
        fRecordHolds = true;
        fNotationsHold = false;
    }
    // Kept per column because the loop test in DoAVariation needs the count after a step back,
    // when the record may hold a deeper position.
    fSheetNumberOfCandidates[fColumn] = fPositionRecord->NumberOfCandidates;
}

void TBookToPGNLinesExporter::FillInNotations()
{
    if (fNotationsHold && BoardsAreEqual(*fParser->GetBoard(), fBoardAtColumn[fColumn]))
        return;
    fNotationsHold = true;
    fParser->SetBoard(fBoardAtColumn[fColumn]);
    for (int i = 1; i <= fPositionRecord->NumberOfCandidates; ++i) {
        TCandidateRecord& candidate = fPositionRecord->CandidateArray[i];
        candidate.Notation = fParser->NotationFor(candidate.Move);
    }
}

bool TBookToPGNLinesExporter::DoAVariation()
{
    bool tagged = false;
    bool reachedTagged = false;
    // The last column can hold a position but no move, since the move's result would need one more
    // column.
    while (fColumn < kColumns && fMarker <= fSheetNumberOfCandidates[fColumn]) {
        ReadColumn();
        FillInNotations();
        const TCandidateRecord& candidate = fPositionRecord->CandidateArray[fMarker];
        fParser->SetNotation(candidate.Notation.view());
        if (!fParser->NotationIsLegal()) {
            // The candidate is left out, as if it were not stored; the walk goes on.
            ShowModalErrorMessage("TBookToPGNLinesExporter.DoAVariation()\rIllegal move found ("
                                  + std::string(candidate.Notation.view()) + ")");
            fSheetProcessingCandidate[fColumn] = static_cast<std::uint8_t>(fMarker);
            ++fMarker;
            continue;
        }
        // Must come before the tag is added: it may finish the previous line and raise
        // fVariationLineNumber, and the new tag has to carry the new line's number.
        RecordMove();
        fSheetProcessingCandidate[fColumn] = static_cast<std::uint8_t>(fMarker);
        fParser->MakeMoveNotation();
        // The parser's board has moved on, while the record may still hold the position before the
        // move. Without this, a return to that position would use the wrong board.
        fNotationsHold = false;

        ++fColumn;
        fBoardAtColumn[fColumn] = *fParser->GetBoard();
        // A position reached before ends the line here without its row being read again
        // (the record then still holds this line's last position).
        if (fTagBatch->Exists(fBoardAtColumn[fColumn])) {
            reachedTagged = true;
            break;
        }
        ReadColumn();
        fTagBatch->Add(fBoardAtColumn[fColumn], fVariationLineNumber);
        tagged = true;
        fMarker = 1;
        fSheetProcessingCandidate[fColumn] = 1;
        FillInNotations();
    }
    // After a transposition the walk returns to the parent for its next candidate. A call that
    // reached nothing new has exhausted its column and goes back one. Otherwise it stays on the
    // new last position, and the next call steps back from there.
    if (reachedTagged || !tagged)
        --fColumn;
    // Column 1 is exhausted. The last line is still pending in the sheet, as no further move will
    // push it out; an ebook without moves gives one game holding just "*".
    if (fColumn == 0) {
        FinishLine();
        return true;
    }
    // If candidate 2 of this column was just followed, the next call starts with 3; when only 2
    // are stored, its loop does not run and it steps back.
    fMarker = fSheetProcessingCandidate[fColumn] + 1;
    return false;
}

void TBookToPGNLinesExporter::RecordMove()
{
    // Overwriting a used column means a new branch. With moves in columns 1 to 3, a new move in
    // column 2 first writes the three-move line, then replaces the second move and makes 2 the
    // last column.
    if (fColumn <= fLastColumn)
        FinishLine();
    const TCandidateRecord& candidate = fPositionRecord->CandidateArray[fMarker];
    Str255 glyph;
    DiacriticToString(candidate.Move, glyph);
    std::string text(candidate.Notation.view());
    text += glyph.view();
    fSheet[fColumn] = text;   // a sheet entry keeps its first 12 characters
    fLastColumn = fColumn;
}

void TBookToPGNLinesExporter::FinishLine()
{
    // Cuts off moves left over from an earlier, longer line, which would otherwise be written as
    // part of this one.
    if (fLastColumn < kColumns)
        fSheet[fLastColumn + 1] = kEndMark;
    WriteGame();
    ++fVariationLineNumber;
}

void TBookToPGNLinesExporter::WriteHeader()
{
    static const char* const kHeader[] = {
        "[Event \"?\"]", "[Site \"?\"]",  "[Date \"2000.??.??\"]", "[Round \"?\"]",
        "[White \"?\"]", "[Black \"?\"]", "[Result \"*\"]",
    };
    for (const char* line : kHeader)
        fPGNExportFile.WriteLine(line);
    fPGNExportFile.WriteLine("");
}

void TBookToPGNLinesExporter::WriteGame()
{
    WriteHeader();
    for (int c = 1; c <= kColumns && fSheet[c].view() != kEndMark; ++c) {
        std::string token;
        // Odd columns are White's moves: column 3 gives "2. " and column 4 no number. Number and
        // move form one token, so a line break cannot part them.
        if (c % 2 == 1) {
            token = std::to_string((c + 1) / 2);
            token += ". ";
        }
        const std::string_view text = fSheet[c].view();
        token += OnlyBlanks(text) ? std::string_view("...") : text;
        AddToLine(token);
    }
    // The game's closing token has to agree with the fixed Result tag in the header.
    AddToLine("*");
    fPGNExportFile.WriteLine(fExportLineBuffer);
    fPGNExportFile.WriteLine("");
    fExportLineBuffer.clear();
}

void TBookToPGNLinesExporter::AddToLine(const std::string& token)
{
    // The joining blank is not counted: 70 characters plus a token of 8 still fit and give 79.
    // Tokens are far shorter than the limit, so the buffer flushed here is never empty.
    if (fExportLineBuffer.size() + token.size() > kLineLimit) {
        fPGNExportFile.WriteLine(fExportLineBuffer);
        fExportLineBuffer.clear();
    }
    if (!fExportLineBuffer.empty())
        fExportLineBuffer += ' ';
    fExportLineBuffer += token;
}

void TBookToPGNLinesExporter::UpdateProgress(bool final)
{
    // The controls are refreshed a few times a second; laying out the comment text at every
    // report would cost more than the export.
    const std::uint64_t now = TickCountMilliseconds();
    // The final report skips the interval, or the last count could stay undisplayed.
    if (!final && now - fLastDisplayMilliseconds < kDisplayIntervalMilliseconds)
        return;
    fLastDisplayMilliseconds = now;
    TBookToPGNProgressDialog& dialog = BookToPGNProgressDialog();
    dialog.PositionsProcessedLabel->setText(
        QString::fromStdString(InsertThousandsSeparators(std::to_string(fBoardsProcessedSoFar))));
    if (dialog.isVisible())
        dialog.CommentMemo->setPlainText(QString::fromStdString(JoinLines(fComments)));
}
