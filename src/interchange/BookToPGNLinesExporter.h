#pragma once
// Writes every line of an ebook, from the initial position to the end of the line, as a
// PGN game of its own: no variations, comments or NAGs, one fixed header. A line ends at a
// position without candidates, at a position reached before (marked with the ebook's
// position tags, numbered by the line that reached it first) or after 499 moves. The
// current line is kept as a sheet of 500 columns; column c holds the position before
// move c and the text of move c.
//
// Runs on the GUI thread with the shared TBookToPGNProgressDialog shown modeless; window
// messages are processed after every step, and the dialog's Stop ends the walk.

#include <cstdint>
#include <string>
#include <vector>

#include "BookToPGNExportFile.h"
#include "ChessPosition.h"
#include "GTypes.h"
#include "Parser.h"
#include "PositionInformation.h"

class TBook45;
class TBookToPGNTagBatch;

class TBookToPGNLinesExporter {
public:
    TBookToPGNLinesExporter();
    virtual ~TBookToPGNLinesExporter();
    TBookToPGNLinesExporter(const TBookToPGNLinesExporter&) = delete;
    TBookToPGNLinesExporter& operator=(const TBookToPGNLinesExporter&) = delete;

    // False only when the file cannot be opened; an illegal stored move is shown and that
    // candidate skipped, Stop keeps the games written so far.
    virtual bool ExportToPGN(TBook45& book, const std::string& fileName);

    std::int32_t GamesWritten() const { return fVariationLineNumber - 1; }
    // The walk's visited marks in memory, written to the tags table at the end (the default),
    // or each through the store at once.
    void SetVisitedMarksInMemory(bool value) { fVisitedMarksInMemory = value; }

private:
    static constexpr int kColumns = kMaxPlies;
    using SheetText = ShortString<12>;

    // One step of the walk; true when the export is over.
    bool DoAVariation();
    void FillInNotations();
    void RecordMove();
    void FinishLine();
    void WriteGame();
    void WriteHeader();
    void AddToLine(const std::string& token);
    void UpdateProgress(bool final = false);
    void ReadColumn();

    std::string fExportLineBuffer;
    TBookToPGNExportFile fPGNExportFile;
    std::int64_t fBoardsProcessedSoFar = 0;
    TBook45* fBook = nullptr;
    TChessParser* fParser;
    TPositionInformation* fPositionRecord;
    TChessPosition* fStartingPosition;
    TIndexedArray<std::uint8_t, 1, kColumns> fSheetNumberOfCandidates;
    TIndexedArray<std::uint8_t, 1, kColumns> fSheetProcessingCandidate;
    TIndexedArray<SheetText, 1, kColumns> fSheet;
    std::int32_t fColumn = 1;
    std::int32_t fLastColumn = 0;
    std::int32_t fVariationLineNumber = 1;
    TIndexedArray<ChessBoardType, 1, kColumns> fBoardAtColumn;
    std::int32_t fMarker = 1;

    std::vector<std::string> fComments;
    TBookToPGNTagBatch* fTagBatch = nullptr;
    std::uint64_t fLastDisplayMilliseconds = 0;
    bool fRecordHolds = false;     // fPositionRecord holds the last position read
    bool fNotationsHold = false;   // its notations are those of the parser's board
    bool fVisitedMarksInMemory = true;
};
