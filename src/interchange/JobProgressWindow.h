#pragma once
// How a long job's progress window takes Escape and its close button: Escape does nothing
// (an accidental key press never ends a three-minute job), and closing the window asks
// "Stop the <job>?" with No as the default. Only the Stop button, or Yes there, stops it.

#include <functional>
#include <string>

class QCloseEvent;

// "Stop the import?" for the job word "import".
std::string StopJobQuestion(const std::string& job);

// The window's close event while the job runs: the window stays, and `stop` runs when the
// user answers Yes. Returns True when the event was taken (the job was running).
bool TakeCloseOfRunningJob(QCloseEvent* event, bool jobRunning, const std::string& job,
                           const std::function<void()>& stop);
