#include "JobProgressWindow.h"

#include <QCloseEvent>

#include "Utils.h"

std::string StopJobQuestion(const std::string& job) { return "Stop the " + job + "?"; }

bool TakeCloseOfRunningJob(QCloseEvent* event, bool jobRunning, const std::string& job,
                           const std::function<void()>& stop)
{
    if (!jobRunning)
        return false;
    event->ignore();
    if (AskYesNo(StopJobQuestion(job)))
        stop();
    return true;
}
