#include "ModalRunner.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>

namespace {
TModalRunner& Runner()
{
    static TModalRunner runner;
    return runner;
}
}  // namespace

int RunModalDialog(QDialog& dialog)
{
    if (Runner())
        return Runner()(dialog);
    // A dialog made without a parent leaves no window active when it closes (the X server
    // gives the keyboard to nobody without a window manager), so the window's shortcuts
    // would stop working: the window that was active before gets the keyboard back.
    const QPointer<QWidget> active = QApplication::activeWindow();
    const int result = dialog.exec();
    if (active && active != &dialog && active->isVisible()) {
        active->raise();
        active->activateWindow();
    }
    return result;
}

TModalRunner SetModalRunner(TModalRunner runner)
{
    TModalRunner previous = std::move(Runner());
    Runner() = std::move(runner);
    return previous;
}
