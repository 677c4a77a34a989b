#pragma once
// The UCI conversation: the start-up handshake, infinite analysis of a position, stop and
// quit, and the parser that turns the engine's output lines into the analysis values.
// Commands come from the GUI thread; the output is parsed on the polling thread.

#include <cstdint>
#include <string>

#include "ChessEngineController.h"

class TChessEngineControllerUCI : public TChessEngineController {
public:
    TChessEngineControllerUCI();

    void SendCommand(const std::string& theCommandString) override;
    void Connect(const std::string& theEngineFileName) override;
    void Disconnect(bool AbortConnection) override;
    void SendEPDPositionToEngine(const std::string& theEPDString, std::int32_t theNumberOfPliesPlayed,
                                 bool theWhiteOnMove, bool IgnoreIfAlreadyAnalyzingThisPosition) override;
    void StopAnalyzing() override;
    void ProcessCommands() override;

    virtual bool ConnectViaPipes();
    virtual void DisconnectViaPipes() = 0;
    virtual bool StartEngineViaPipes() = 0;

    void ResetEngineValues();
    void TranslatePieceLetters(std::string& text) const;
    bool UCIReady() const;

protected:
    // Callers hold fMutex.
    void ResetEngineValuesLocked();
    void ProcessEngineLine(const std::string& line);
    void ParsePrincipleVariation(const std::string& line);
    // Marks the running search, if any, as stopped: its "bestmove" is then awaited.
    void StopRunningSearchLocked();
    // Whether an analysis line belongs to a stopped search (one whose "bestmove" has not
    // come, and has not been awaited for longer than fStoppedSearchWaitMilliseconds).
    bool LineIsOfStoppedSearchLocked() const;

    std::string EngineOutputBuffer;   // bytes received and not yet split into lines
    bool fUCIInitialized = false;
    bool fUCIReady = false;
    bool fEngineSentSomething = false;
    std::int32_t fNumberOfPipeChecks = 0;

    // A stopped search may still send analysis lines up to its "bestmove"; they belong to
    // the position before. "stop" without a running search brings no "bestmove", so only
    // stops of a running search are counted.
    bool fSearchRunning = false;
    std::int32_t fStoppedSearchesAwaitingBestMove = 0;
    std::uint64_t fLastSearchStopTick = 0;
    // An engine that never answers "stop" with "bestmove" has its lines read again after this.
    std::uint64_t fStoppedSearchWaitMilliseconds = 2000;

private:
    template <class Flag>
    void WaitForEngine(std::uint64_t startTick, Flag flag);
};
