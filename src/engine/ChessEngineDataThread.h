#pragma once
// The polling thread: every 200 ms it lets gChessEngineController read and parse what
// the engine has written. It starts when it is made; FinishUp ends it after the current
// pass, and the destructor waits for that (it is joined, never killed).

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class TChessEngineDataThread {
public:
    TChessEngineDataThread();
    TChessEngineDataThread(const TChessEngineDataThread&) = delete;
    TChessEngineDataThread& operator=(const TChessEngineDataThread&) = delete;
    ~TChessEngineDataThread();

    void FinishUp();
    // Waits until the thread body has ended; call FinishUp first.
    void WaitFor();

private:
    void Execute();

    std::mutex fCriticalSection;   // held around each pass; no other thread takes it
    std::atomic<bool> fDone{false};
    std::mutex fSleepMutex;
    std::condition_variable fWake;
    std::thread fThread;
};
