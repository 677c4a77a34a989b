#pragma once
// The EPD analysis run: gives every position of an EPD file in turn to the running engine,
// lets it search until one of the three minimums of the preferences is reached, and stores
// the result in the ebook as the EPD import stores an analysed record. The file itself is
// only read. Runs on the GUI thread, processing window messages while it waits; the
// engine's values are written meanwhile by the polling thread.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "ChessPosition.h"
#include "PositionInformation.h"

class TBook45;

class TEPDAnalyzer {
public:
    TEPDAnalyzer();
    ~TEPDAnalyzer();
    TEPDAnalyzer(const TEPDAnalyzer&) = delete;
    TEPDAnalyzer& operator=(const TEPDAnalyzer&) = delete;

    // Runs the analysis; the result is always false. aRichEdit is the ebook window's
    // hidden comment list, used to read and write comments. A missing, unreadable or empty
    // file raises EFileProblem before anything is analysed.
    bool Analyze(TBook45& aBook, std::vector<std::string>* aRichEdit, const std::string& aEPDFileName,
                 const std::string& anAnalysisTag);

    std::int64_t GetPositionsProcessed() const { return PositionsProcessed; }
    // The pause at the end of a run, which lets the user read the final counts.
    void SetClosingPauseMilliseconds(std::uint64_t milliseconds) { fClosingPauseMilliseconds = milliseconds; }

private:
    enum class TEngineOutcome { kAnalysed, kNotReported, kEndRun };

    bool AnalyzeEPDLine();
    TEngineOutcome AnalyzeWithEngine(std::string& line, const std::string& positionText);
    void ShowAnalysisProgress();

    std::ifstream fEPDFile;
    std::int64_t PositionsProcessed = 0;
    TChessPosition fPosition;
    TBook45* theBook = nullptr;
    std::vector<std::string>* thePositionComment = nullptr;
    std::int64_t BytesReadSoFar = 0;
    std::int64_t FileSizeInBytes = 0;
    std::string fAnalysisTag;
    TPositionInformation fPositionRecord;
    std::vector<std::string> fOwnComment;   // used when the caller passes no comment list
    std::uint64_t fClosingPauseMilliseconds = 2000;
};

// The four position fields of an EPD line joined by single blanks; false when the line
// does not hold them (the en-passant field must have one or two characters).
bool ReadEPDAnalysisPosition(const std::string& line, std::string& positionText);
