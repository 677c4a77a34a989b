#pragma once
// Writes the part of an ebook reachable from a start position as one PGN game: the first
// candidate of each position is the main line, the others are variations, comments become
// PGN comments, glyphs and assessments become NAGs. Positions already written are marked
// with the ebook's position tags, so a continuation reached by several move orders is
// written once. The walk is depth first over an explicit stack of 501 nodes.
//
// Runs on the GUI thread with the shared TBookToPGNProgressDialog shown modeless; window
// messages are processed while it runs, and the dialog's Stop ends the walk.

#include <cstdint>
#include <string>
#include <vector>

#include "BookToPGNExportFile.h"
#include "GTypes.h"
#include "Parser.h"
#include "PositionInformation.h"

class TBook45;
class TBookToPGNTagBatch;

struct PGNExportNodeRecord {
    ChessBoardType Board{};
    std::uint8_t NumberOfCandidates = 0;
    // 0 before the first visit; then the next candidate to write as a variation, where 1
    // means the variations are done and the main line follows.
    std::uint8_t NumberOfCandidatesResearched = 0;
    bool StartedVariation = false;
    // Exported before (on the path above or marked): the walk passes it by.
    bool Visited = false;
    // The position's rate, written after the move that reaches it.
    InformantRateType Rate = kNoRate;
};
using PGNExportNodeArrayType = TIndexedArray<PGNExportNodeRecord, 0, kMaxPlies>;

class TBookToPGNExporter {
public:
    TBookToPGNExporter();
    virtual ~TBookToPGNExporter();
    TBookToPGNExporter(const TBookToPGNExporter&) = delete;
    TBookToPGNExporter& operator=(const TBookToPGNExporter&) = delete;

    // False when the file cannot be opened or the start position cannot be read; true
    // otherwise (also after Stop or an illegal stored move, which is shown and skipped).
    virtual bool ExportToPGN(TBook45& book, const ChessBoardType& startBoard, const std::string& fileName);

    // The pause with the final count shown before the dialog is hidden (2000 ms).
    void SetClosingPauseMilliseconds(std::uint64_t milliseconds) { fClosingPauseMilliseconds = milliseconds; }
    std::int64_t BoardsProcessed() const { return fBoardsProcessedSoFar; }
    // Positions read from the ebook by the last export.
    std::int64_t PositionReads() const { return fPositionReads; }
    // The walk's visited marks in memory, written to the tags table at the end (the default),
    // or each through the store at once.
    void SetVisitedMarksInMemory(bool value) { fVisitedMarksInMemory = value; }

private:
    void WriteHeader(const ChessBoardType& startBoard);
    // One step of the walk; true when the walk is over.
    bool DoANode();
    // A variation's closing parenthesis joins the line without a blank; comment words never do.
    void AddToLine(const std::string& token, bool closesVariation = false);
    void AddMoveToLine(const Str255& moveText, DiacriticType diacritic, bool opensVariation);
    void AddRateToLine(InformantRateType rate);
    void AddCommentToLine();
    void UpdateProgress(bool final = false);
    void FlushLine();

    void ReadPosition(const ChessBoardType& board, bool withComments);
    void Tag(const ChessBoardType& board);
    // Whether the position was exported before, and then its rate.
    bool Visited(const ChessBoardType& board, InformantRateType& rate);
    // Plays the move from the node's board and pushes the child (read with its comments
    // unless it was exported before); false, after the message, when the move is refused.
    bool PlayAndPush(const Str255& moveText, int messageCase);
    void Push(std::uint8_t numberOfCandidates, bool visited, InformantRateType rate);
    void CheckInvariants() const;

    std::string fExportLineBuffer;
    TBookToPGNExportFile fPGNExportFile;
    std::int64_t fBoardsProcessedSoFar = 0;
    std::int64_t fPositionReads = 0;
    TBook45* fBook = nullptr;
    TChessParser* fParser;
    TPositionInformation* fPositionRecord;
    std::int32_t fDepth = 0;
    PGNExportNodeArrayType fNodeArray;

    std::vector<std::string> fComments;   // the comments of the last position read with them
    TBookToPGNTagBatch* fTagBatch = nullptr;
    bool fBlackStarts = false;
    bool fRecordHolds = false;          // fPositionRecord holds the last position read
    bool fRecordHasComments = false;    // ... and fComments its comments
    std::uint64_t fLastDisplayMilliseconds = 0;
    // Nodes of the stack this export has tagged: their tag need not be looked up again.
    TIndexedArray<bool, 0, kMaxPlies> fNodeTagged;
    // The candidates' moves of each node of the stack with variations, kept from its first
    // visit, so that returning to the node for its next variation reads nothing.
    TIndexedArray<std::vector<ChessMoveType>, 0, kMaxPlies> fNodeMoves;
    std::uint64_t fClosingPauseMilliseconds = 2000;
    bool fVisitedMarksInMemory = true;
};

// The result's token: "1-0", "0-1", "1/2-1/2" or "*".
const char* PGNResultToken(GameResultType result);
// The header's date from the three stored parts ("????.??.??" for empty parts).
std::string PGNExportDate(std::string_view year, std::string_view month, std::string_view day);
