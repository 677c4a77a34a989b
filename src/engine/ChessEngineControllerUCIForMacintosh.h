#pragma once
// The controller the program uses: the engine runs as a child process whose standard
// input and output are pipes (standard error goes to /dev/null). The polling thread
// reads the output pipe; the GUI thread writes commands to the input pipe and starts
// and ends the process.

#include <condition_variable>
#include <string>
#include <sys/types.h>

#include "ChessEngineControllerUCI.h"

// The two ends of one pipe; -1 when closed.
struct TEnginePipe {
    int ReadEnd = -1;
    int WriteEnd = -1;
};

class TChessEngineControllerUCIForMacintosh : public TChessEngineControllerUCI {
public:
    TChessEngineControllerUCIForMacintosh();
    // Ends a running engine without sending "quit": its input is closed, then it is
    // signalled if it does not end by itself.
    ~TChessEngineControllerUCIForMacintosh() override;

    void SendCommand(const std::string& theCommandString) override;
    void CheckPipes() override;
    bool StartEngineViaPipes() override;
    void DisconnectViaPipes() override;

    std::int32_t GetNumberOfPipeChecks() const;

private:
    void ReleaseProcessAndPipes();

    pid_t Task = -1;
    TEnginePipe LPipeInput;
    TEnginePipe LPipeOutput;
    int LPipeError = -1;   // /dev/null, the engine's standard error
    bool fPipesConnected = false;

    // The polling thread's read of LPipeOutput runs outside fMutex; the pipes are closed
    // only when no read is under way.
    int fReadsInProgress = 0;
    std::condition_variable fNoReadInProgress;
};
