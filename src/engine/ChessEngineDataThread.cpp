#include "ChessEngineDataThread.h"

#include <chrono>

#include "ChessEngineController.h"
#include "Globals.h"

namespace {
constexpr auto kPollingInterval = std::chrono::milliseconds(200);
}

// fDone starts false before the thread runs, so a FinishUp that comes before the first
// pass is not lost.
TChessEngineDataThread::TChessEngineDataThread() : fThread([this] { Execute(); }) {}

TChessEngineDataThread::~TChessEngineDataThread()
{
    FinishUp();
    WaitFor();
}

void TChessEngineDataThread::FinishUp()
{
    {
        std::lock_guard lock(fSleepMutex);
        fDone = true;
    }
    fWake.notify_all();
}

void TChessEngineDataThread::WaitFor()
{
    if (fThread.joinable())
        fThread.join();
}

void TChessEngineDataThread::Execute()
{
    do {
        {
            std::lock_guard pass(fCriticalSection);
            if (TChessEngineController* controller = gChessEngineController) {
                try {
                    controller->CheckPipes();
                } catch (...) {
                    // A failed read or parse is dropped; the next pass reads on.
                }
                ++gChessEngineCheckPipesCount;
            }
        }
        std::unique_lock lock(fSleepMutex);
        fWake.wait_for(lock, kPollingInterval, [this] { return fDone.load(); });
    } while (!fDone);
}
