#pragma once
// The batch EPD export without a window: the tree below a start position walked post-order
// on the node stack, each position written as one EPD line once its candidates have been
// followed, when the export's filters let it through. Finished positions are the session's
// visited marks, held in memory, so the ebook is never written. On the session's reference
// path they are kept in memory and, on a writable ebook, also marked with the ebook's
// position tags (written in batches); a read-only ebook gives the same output. The reads
// and tag writes of a walk run in one transaction, ended at every pause. The ebook window
// runs it with its progress dialog.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "Book45.h"
#include "BookTreeWalker.h"
#include "GTypes.h"
#include "PositionInformation.h"

class TChessParser;
class TSqliteTransaction;

struct TEPDExportOptions {
    bool OnlyLeafNodes = false;
    bool SkipNumericAssessments = false;
    std::int32_t BeyondMoveNumber = 0;
    // Appends the static ("brc") and numeric ("ce") assessments to each line.
    bool Debug = false;
};

// One exported line: the four EPD fields, one blank (unless the text ends in one), the
// debug operations when asked, and the line end.
std::string EPDExportLine(const std::string& epd, InformantRateType staticRate, std::int32_t numericAssessment,
                          bool debug);

// True when a visited position is written: depth counts plies from the walk's start.
bool EPDExportTakesPosition(int candidates, std::int32_t numericAssessment, int depth,
                            const TEPDExportOptions& options);

class TEPDBatchExporter {
public:
    // readOnly: on the reference path no tag is written (finished positions in memory).
    TEPDBatchExporter(TBook45& book, TChessParser& parser, TPositionInformation& record,
                      BatchBackSolveNodeArrayType& stack, std::int32_t& depth, std::int64_t& processed,
                      TGroupedWrites& session, bool readOnly, std::FILE* out, TEPDExportOptions options);
    ~TEPDBatchExporter();

    // Shows a message (an illegal candidate); the caller commits open writes first.
    std::function<void(const std::string&)> Message;

    // Forgets every finished position (the ebook's tags, or the in-memory set) and puts
    // the start on the stack.
    void Start(const ChessBoardType& start);
    void Step();
    bool Finished() const { return fWalker.Finished(); }
    // Writes the tags not yet written and ends the read transaction (before a message
    // box, at Stop and at the end of a walk).
    void Pause();
    std::uint64_t Steps() const { return fWalker.Steps(); }
    // A line could not be written in full.
    bool WriteFailed() const { return fWriteFailed; }

private:
    TTreeWalkRules Rules();
    void FlushTags();

    TBook45& fBook;
    TPositionInformation& fRecord;
    BatchBackSolveNodeArrayType& fStack;
    std::int64_t& fProcessed;   // positions visited, written or not
    TWalkMarks* fMarks;        // the session's marks held in memory, or nullptr
    TGroupedWrites* fWrites;   // the tags' transaction groups on the reference path, or nullptr
    std::FILE* fOut;
    TEPDExportOptions fOptions;
    std::unordered_set<std::string> fFinished;
    std::vector<ChessBoardType> fPendingTags;
    std::unique_ptr<TSqliteTransaction> fReading;
    bool fWriteFailed = false;
    TBookTreeWalker fWalker;
};
