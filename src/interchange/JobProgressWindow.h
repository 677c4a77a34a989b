#pragma once
// How a long job's progress window takes Escape and its close button: Escape does nothing
// (an accidental key press never ends a three-minute job), and closing the window asks
// "Stop the <job>?" with No as the default. Only the Stop button, or Yes there, stops it.

#include <functional>
#include <string>

class QCloseEvent;
class QWidget;

// "Stop the import?" for the job word "import".
std::string StopJobQuestion(const std::string& job);

// The window's close event while the job runs: the window stays, and `stop` runs when the
// user answers Yes. Returns True when the event was taken (the job was running).
bool TakeCloseOfRunningJob(QCloseEvent* event, bool jobRunning, const std::string& job,
                           const std::function<void()>& stop);

// Shows the job's modeless progress window. While a modal dialog is up (the job started from
// it), the window belongs to that dialog, so the dialog's modality does not block its Stop.
void ShowJobProgressWindow(QWidget& window);
// Hides it and lets go of the dialog it belonged to.
void HideJobProgressWindow(QWidget& window);
