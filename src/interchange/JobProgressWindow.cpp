/*
 * Keeps a job's window open when a close is not confirmed, and ties the window to an active modal
 * dialog while it is shown.
 */
#include "JobProgressWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QWidget>
#include <QWindow>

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

void ShowJobProgressWindow(QWidget& window)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != &window) {
        // Asking for winId() creates the native window; until then windowHandle() may be null.
        window.winId();
        modal->winId();
        window.windowHandle()->setTransientParent(modal->windowHandle());
    }
    window.show();
}

void HideJobProgressWindow(QWidget& window)
{
    window.hide();
    // Without a native window there is no parent to clear.
    if (QWindow* handle = window.windowHandle())
        handle->setTransientParent(nullptr);
}
