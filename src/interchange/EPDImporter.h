#pragma once
// The EPD import: reads an analysed EPD file into an ebook. For every position the ebook
// holds, the "ce" evaluation becomes its numeric assessment and a comment line with the
// variation and the evaluation goes on top of its comments. Positions the ebook does not
// hold are reported and logged to "EPDERROR.LOG", or added when new positions are
// allowed. Runs on the GUI thread behind its modeless progress dialog.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "ChessPosition.h"
#include "PositionInformation.h"

class QWidget;
class TBook45;

// The error log's path: "EPDERROR.LOG" in the program's temporary folder (the system's
// temporary folder while none is set).
std::string EPDErrorLogFileName();

class TEPDImporter {
public:
    explicit TEPDImporter(QWidget* theBookWindow = nullptr);
    ~TEPDImporter();
    TEPDImporter(const TEPDImporter&) = delete;
    TEPDImporter& operator=(const TEPDImporter&) = delete;

    // Imports the file; the result is always false. A missing, unreadable or empty file
    // raises EFileProblem before anything is imported.
    bool Import(TBook45& aBook, const std::string& aEPDFileName, const std::string& anAnalysisTag,
                bool AllowNewPositions);

    std::int64_t GetPositionsProcessed() const { return fPositionsProcessed; }
    std::int64_t GetErrorsFound() const { return fErrorsFound; }
    // The pause at the end of an import, which lets the user read the final counts.
    void SetClosingPauseMilliseconds(std::uint64_t milliseconds) { fClosingPauseMilliseconds = milliseconds; }

private:
    bool ImportEPDLine();
    void ShowImportProgress();
    void AppendToErrorLog(const std::string& text);
    // Shows the error dialog and takes over its "do not show again" choice; true for Ignore.
    bool AskToIgnore();

    std::ifstream fEPDFile;
    std::int64_t fPositionsProcessed = 0;
    std::int64_t fErrorsFound = 0;
    std::string Buffer;
    TChessPosition fPosition;
    TBook45* theBook = nullptr;
    std::int64_t BytesReadSoFar = 0;
    std::int64_t FileSizeInBytes = 0;
    std::int64_t fLineNumber = 0;
    QWidget* fBookWindow = nullptr;
    std::vector<std::string> fPositionComment;   // the comment of the current position, line by line
    std::string fAnalysisTag;
    bool fShowErrorMessage = true;
    std::string fErrorLog;
    TPositionInformation fPositionInformation;
    bool fAllowNewPositions = false;
    std::uint64_t fClosingPauseMilliseconds = 2000;
};
