/*
 * Keeps the engine's latest results for readers, passes the engine from one client window to
 * another and writes the engine log. The getters copy a value out under fMutex, so what they
 * return stays valid after the lock is gone. Functions whose names end in Locked expect the caller
 * to hold that mutex already. The link to the client is kept on both sides, in
 * fCurrentClientWindow and the client's fHeldBy, and is changed without the mutex; both ends have
 * to change together.
 */
#include "ChessEngineController.h"

#include <ctime>
#include <filesystem>

#include "Utils.h"

// Without this the controller would keep a pointer to a destroyed window. The derived part is
// already gone here, so ForgetClientWindow may compare the pointer but must not call the client's
// virtual method.
TChessEngineClient::~TChessEngineClient()
{
    if (fHeldBy)
        fHeldBy->ForgetClientWindow(this);
}

TChessEngineController::TChessEngineController()
{
    fParser.SetPieceLetters('K', 'Q', 'R', 'B', 'N');
}

TChessEngineController::~TChessEngineController()
{
    // A window that outlives the controller must not call back into it from its own destructor.
    if (fCurrentClientWindow)
        fCurrentClientWindow->fHeldBy = nullptr;
    std::lock_guard lock(fMutex);
    CloseLogLocked();
}

bool TChessEngineController::Connected() const
{
    std::lock_guard lock(fMutex);
    return fConnected;
}

std::string TChessEngineController::GetEngineFileName() const
{
    std::lock_guard lock(fMutex);
    return fEngineFileName;
}

std::int32_t TChessEngineController::GetNumberOfOverdrives() const
{
    std::lock_guard lock(fMutex);
    return fNumberOfOverdrives;
}

// Each getter locks for itself, so a score and a depth read one after the other can come from
// different updates.
std::int64_t TChessEngineController::GetScore() const
{
    std::lock_guard lock(fMutex);
    return fEngineScore;
}

std::string TChessEngineController::GetPrincipleVariation() const
{
    std::lock_guard lock(fMutex);
    return fEnginePrincipleVariation;
}

std::string TChessEngineController::GetSecondaryVariation() const
{
    std::lock_guard lock(fMutex);
    return fEngineSecondaryVariation;
}

std::int64_t TChessEngineController::GetNodeCount() const
{
    std::lock_guard lock(fMutex);
    return fEngineNodeCount;
}

std::int64_t TChessEngineController::GetDepth() const
{
    std::lock_guard lock(fMutex);
    return fEngineDepth;
}

std::string TChessEngineController::GetBestLine() const
{
    std::lock_guard lock(fMutex);
    return fBestLine;
}

std::string TChessEngineController::GetHintMove() const
{
    std::lock_guard lock(fMutex);
    return fHintMove.str();
}

std::string TChessEngineController::GetAnalysedEPDPosition() const
{
    std::lock_guard lock(fMutex);
    return fAnalysedEPDPosition;
}

std::string TChessEngineController::GetEngineNickname() const
{
    std::lock_guard lock(fMutex);
    return fEngineNickName;
}

void TChessEngineController::SetEngineNickname(const std::string& theNickname)
{
    std::lock_guard lock(fMutex);
    fEngineNickName = theNickname;
}

std::string TChessEngineController::GetCopyright() const
{
    std::lock_guard lock(fMutex);
    return fCopyrightInformation;
}

bool TChessEngineController::EngineIsAnalyzing() const
{
    std::lock_guard lock(fMutex);
    return fEngineIsAnalyzing;
}

// The parser keeps the English letters: it reads back its own output, and the lines are
// translated once, after conversion, so letter sets that reuse K, Q, R, B or N for
// another piece come out right.
void TChessEngineController::SetPieceLetters(char theKingLetter, char theQueenLetter, char theRookLetter,
                                             char theBishopLetter, char theKnightLetter)
{
    // All five letters change under one lock, so code that reads them under fMutex cannot meet a
    // mixture of two sets.
    std::lock_guard lock(fMutex);
    fKingLetter = theKingLetter;
    fQueenLetter = theQueenLetter;
    fRookLetter = theRookLetter;
    fBishopLetter = theBishopLetter;
    fKnightLetter = theKnightLetter;
}

// The old link is cut on both sides before the previous window is told, so anything it calls back
// finds itself no longer the holder. Passing the current client again stops nothing; passing null
// releases the engine and still stops the previous window.
void TChessEngineController::StartTalkingWithThisWindow(TChessEngineClient* theForm)
{
    TChessEngineClient* previous = fCurrentClientWindow;
    if (previous && previous != theForm) {
        previous->fHeldBy = nullptr;
        fCurrentClientWindow = nullptr;
        previous->StopChessEngineConversation();
    }
    fCurrentClientWindow = theForm;
    if (theForm)
        theForm->fHeldBy = this;
}

void TChessEngineController::ForgetClientWindow(TChessEngineClient* theForm)
{
    // A window that is not the current client changes nothing, so the present holder keeps the
    // engine.
    if (fCurrentClientWindow == theForm)
        fCurrentClientWindow = nullptr;
}

// Gives seconds with three decimals at a fixed width. 42 is padded to 0042 so that a digit stands
// before the point, becomes 0.042 and then [00000000.042]. The largest value, 4294967295, gives
// [04294967.295], so the log's columns stay aligned.
std::string TChessEngineController::FormatEngineTimeStamp(std::uint32_t ticks)
{
    std::string digits = std::to_string(ticks);
    if (digits.size() < 4)
        digits.insert(0, 4 - digits.size(), '0');
    digits.insert(digits.size() - 3, 1, '.');
    if (digits.size() < 12)
        digits.insert(0, 12 - digits.size(), '0');
    return "[" + digits + "]";
}

std::string TChessEngineController::EngineTimeStamp() const
{
    // The monotonic clock counts from system start; the log shows its low 32 bits.
    return FormatEngineTimeStamp(static_cast<std::uint32_t>(TickCountMilliseconds()));
}

// Needs fMutex held. It may be called with no log open, and leaves the pointer and the flag
// agreeing.
void TChessEngineController::CloseLogLocked()
{
    if (fLogFile)
        std::fclose(fLogFile);
    fLogFile = nullptr;
    fLogFileIsOpen = false;
}

void TChessEngineController::SetLogFileName(const std::string& theLogFileName)
{
    bool failed = false;
    {
        std::lock_guard lock(fMutex);
        fLogFileName = theLogFileName;
        // The old log is closed first, even when the name is the same. An empty name ends here
        // with logging off and no error; any other name empties an existing file, since "wb"
        // truncates.
        CloseLogLocked();
        if (!theLogFileName.empty()) {
            fLogFile = std::fopen(theLogFileName.c_str(), "wb");
            failed = fLogFile == nullptr;
            if (fLogFile) {
                char stamp[128] = {};
                std::time_t now = std::time(nullptr);
                std::tm local{};
                localtime_r(&now, &local);
                std::strftime(stamp, sizeof stamp, "%x %X", &local);
                std::string first = std::string("====") + stamp + "====\n";
                // The log counts as open only once its heading has been written and flushed; if
                // that fails, the file is closed and later log lines are skipped.
                failed = std::fwrite(first.data(), 1, first.size(), fLogFile) != first.size()
                         || std::fflush(fLogFile) != 0;
                if (failed)
                    CloseLogLocked();
                else
                    fLogFileIsOpen = true;
            }
        }
    }
    // The message waits until the block above has released fMutex; otherwise the getters and log
    // writes would be held up while it is shown.
    if (failed)
        ShowModalErrorMessage("TChessEngineController.SetLogFileName() failed.");
}

void TChessEngineController::WriteToLog(bool ToEngine, const std::string& theString)
{
    std::lock_guard lock(fMutex);
    WriteToLogLocked(ToEngine, theString);
}

void TChessEngineController::WriteToLogLocked(bool ToEngine, const std::string& theString)
{
    if (!fLogFileIsOpen || !fLogFile)
        return;
    // A "uci" sent to the engine at tick 42 is logged as "<-- [00000000.042] uci"; text from the
    // engine gets "-->".
    std::string line = (ToEngine ? "<-- " : "--> ") + EngineTimeStamp() + " " + theString + "\n";
    std::fwrite(line.data(), 1, line.size(), fLogFile);
    // Flushing after each line keeps the log readable up to the last exchange if the program ends
    // abruptly.
    std::fflush(fLogFile);
}

// With logging off the result is empty, which SetLogFileName takes as no log. An empty folder
// argument means the system's temporary folder, or /tmp when that cannot be found.
std::string EngineLogFileName(bool LogChessEngine, const std::string& temporaryFolder)
{
    if (!LogChessEngine)
        return {};
    std::filesystem::path folder = temporaryFolder;
    if (folder.empty()) {
        std::error_code error;
        folder = std::filesystem::temp_directory_path(error);
        if (error)
            folder = "/tmp";
    }
    return (folder / "UCI engine log file.TXT").string();
}
