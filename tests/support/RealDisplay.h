#pragma once
// Driving windows under a real display (xcb): mouse input delivered through the window
// system, so a window that a modal dialog blocks does not get it, and steps scripted to run
// inside the modal loops of real dialogs, each once its dialog is the active modal window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <deque>
#include <functional>
#include <string>

namespace realdisplay {

// The point of the widget in its top-level window's coordinates.
inline QPoint InWindow(QWidget* widget, QPoint local)
{
    QWidget* top = widget->window();
    return widget->mapTo(top, local);
}

inline QWindow* WindowOf(QWidget* widget)
{
    QWidget* top = widget->window();
    top->winId();
    return top->windowHandle();
}

inline void Press(QWidget* widget, QPoint at) { QTest::mousePress(WindowOf(widget), Qt::LeftButton, {}, InWindow(widget, at)); }
inline void MoveTo(QWidget* widget, QPoint at) { QTest::mouseMove(WindowOf(widget), InWindow(widget, at)); }
inline void Release(QWidget* widget, QPoint at)
{
    QTest::mouseRelease(WindowOf(widget), Qt::LeftButton, {}, InWindow(widget, at));
}
inline void Click(QWidget* widget, QPoint at) { QTest::mouseClick(WindowOf(widget), Qt::LeftButton, {}, InWindow(widget, at)); }
inline void Click(QWidget* widget) { Click(widget, widget->rect().center()); }

// Processes events until the condition holds; false after the time limit.
inline bool WaitFor(const std::function<bool()>& condition, int milliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QTest::qWait(5);
    }
    return true;
}

// Steps to run inside modal loops. Each step waits until a window of its name is the active
// modal window and exposed, then runs its body; its opener, when given, runs last and may
// open the next modal dialog (its loop runs the following steps). When a step does not come
// within the time limit, the test fails and every modal dialog is closed.
class TModalScript {
public:
    using TStep = std::function<void(QDialog&)>;

    TModalScript& Then(const QString& window, TStep body, TStep opener = {})
    {
        fSteps.push_back({window, std::move(body), std::move(opener)});
        return *this;
    }
    // Schedules the steps; the caller then opens the first dialog.
    void Start()
    {
        fWaited.start();
        Schedule();
    }
    bool Finished() const { return fSteps.empty() && !fRunning; }

private:
    struct Step {
        QString window;
        TStep body, opener;
    };
    // The polls end with the script.
    void Schedule() { QTimer::singleShot(10, &fContext, [this] { Poll(); }); }
    void Poll()
    {
        if (fSteps.empty())
            return;
        Schedule();   // before the step: an opener's modal loop goes on polling
        if (fRunning)
            return;
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        const bool ready = modal && modal->objectName() == fSteps.front().window && modal->windowHandle() &&
                           modal->windowHandle()->isExposed();
        // The dialog must have been the one on top for a while: a dialog that has just been
        // closed is still unwinding its loop above the one that shows again.
        if (!ready) {
            fSeen = nullptr;
        } else if (fSeen != modal) {
            fSeen = modal;
            fSeenFor.start();
        }
        if (!ready || fSeenFor.elapsed() < 50) {
            if (fWaited.elapsed() > 20000) {
                ADD_FAILURE() << "the window " << fSteps.front().window.toStdString() << " did not come; "
                              << (modal ? modal->objectName().toStdString() : std::string("no modal window"))
                              << " is shown";
                fSteps.clear();
                while (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                    open->done(QDialog::Rejected);
            }
            return;
        }
        fSeen = nullptr;
        Step step = std::move(fSteps.front());
        fSteps.pop_front();
        QPointer<QDialog> dialog = modal;
        fRunning = true;
        struct Running {
            bool& flag;
            ~Running() { flag = false; }
        } running{fRunning};
        if (step.body)
            step.body(*dialog);
        running.flag = false;
        fWaited.start();
        if (step.opener && dialog)
            step.opener(*dialog);
    }

    QObject fContext;
    std::deque<Step> fSteps;
    bool fRunning = false;
    QElapsedTimer fWaited;
    QPointer<QDialog> fSeen;
    QElapsedTimer fSeenFor;
};

} // namespace realdisplay
