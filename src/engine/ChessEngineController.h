#pragma once
// The engine controller family: one controller talks to one chess engine at a time and
// serves one client window. This base holds the state shared by the GUI thread and the
// polling thread, the client hand-over, the read access and the conversation log.
//
// Every field below the mutex is shared between the two threads and is read or written
// only while fMutex is held; getters return copies. Nothing holds fMutex while it sleeps,
// waits for the engine's output or writes to the engine.

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "ChessEngineClient.h"
#include "DiagramTypes.h"
#include "Parser.h"
#include "ShortString.h"

class TChessEngineController {
public:
    TChessEngineController();
    TChessEngineController(const TChessEngineController&) = delete;
    TChessEngineController& operator=(const TChessEngineController&) = delete;
    virtual ~TChessEngineController();

    virtual void SendCommand(const std::string& theCommandString) = 0;
    virtual bool Connected() const;
    virtual void Connect(const std::string& theEngineFileName) = 0;
    virtual void Disconnect(bool AbortConnection) = 0;
    virtual std::string GetEngineFileName() const;
    virtual std::string EngineTimeStamp() const;
    virtual void SendEPDPositionToEngine(const std::string& theEPDString, std::int32_t theNumberOfPliesPlayed,
                                         bool theWhiteOnMove, bool IgnoreIfAlreadyAnalyzingThisPosition) = 0;
    virtual void StopAnalyzing() = 0;
    virtual void ProcessCommands() = 0;
    virtual void CheckPipes() = 0;
    virtual std::int32_t GetNumberOfOverdrives() const;

    std::int64_t GetScore() const;
    std::string GetPrincipleVariation() const;
    std::string GetSecondaryVariation() const;
    std::int64_t GetNodeCount() const;
    std::int64_t GetDepth() const;
    std::string GetBestLine() const;
    std::string GetHintMove() const;
    // The EPD text of the position the values above belong to: the one sent last, kept
    // when the analysis is stopped; empty when the values were reset.
    std::string GetAnalysedEPDPosition() const;
    std::string GetEngineNickname() const;
    void SetEngineNickname(const std::string& theNickname);
    std::string GetCopyright() const;
    bool EngineIsAnalyzing() const;
    void SetPieceLetters(char theKingLetter, char theQueenLetter, char theRookLetter, char theBishopLetter,
                         char theKnightLetter);

    // GUI thread only.
    void StartTalkingWithThisWindow(TChessEngineClient* theForm);

    void SetLogFileName(const std::string& theLogFileName);
    void WriteToLog(bool ToEngine, const std::string& theString);

    // "[" + tick count in seconds with three decimals, zero-padded to 12 characters + "]".
    static std::string FormatEngineTimeStamp(std::uint32_t ticks);

protected:
    friend class TChessEngineClient;
    void ForgetClientWindow(TChessEngineClient* theForm);
    // Callers hold fMutex.
    void WriteToLogLocked(bool ToEngine, const std::string& theString);
    void CloseLogLocked();

    TChessEngineClient* fCurrentClientWindow = nullptr;   // GUI thread only

    mutable std::mutex fMutex;
    std::int32_t fNumberOfOverdrives = 0;
    std::string fEngineNickName = "???";
    std::string fCopyrightInformation = "???";
    bool fEngineIsAnalyzing = false;
    bool fProcessingCommands = false;
    bool fConnected = false;
    std::string fEngineFileName;
    std::int64_t fEngineScore = -32768;
    std::string fEnginePrincipleVariation;
    std::string fEngineSecondaryVariation;
    std::int64_t fEngineNodeCount = 0;
    std::int64_t fEngineDepth = 0;
    std::string fEPDPosition;   // cleared when the analysis stops, so the position can be sent again
    std::string fAnalysedEPDPosition;
    std::int32_t fNumberOfPliesPlayed = 0;
    bool fWhiteOnMove = true;
    std::string fBestLine;
    ShortString<10> fHintMove;
    char fKingLetter = 'K', fQueenLetter = 'Q', fRookLetter = 'R', fBishopLetter = 'B', fKnightLetter = 'N';
    TChessParser fParser;
    ChessBoardType fBoard{};
    std::FILE* fLogFile = nullptr;
    std::string fLogFileName;
    bool fLogFileIsOpen = false;
};

// The log name the preferences ask for: "UCI engine log file.TXT" in the temporary
// folder (the system's temporary folder when none is given), or none when logging is off.
std::string EngineLogFileName(bool LogChessEngine, const std::string& temporaryFolder = {});
