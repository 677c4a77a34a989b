/*
 * Keeps one replaceable runner for modal dialogs; while it is empty, RunEPDModalDialog falls back
 * to QDialog::exec.
 */
#include "EPDModalRunner.h"

#include <QDialog>

namespace {
TEPDModalRunner& Runner()
{
    static TEPDModalRunner runner;
    return runner;
}
} // namespace

int RunEPDModalDialog(QDialog& dialog)
{
    if (Runner())
        return Runner()(dialog);
    return dialog.exec();
}

TEPDModalRunner SetEPDModalRunner(TEPDModalRunner runner)
{
    TEPDModalRunner previous = std::move(Runner());
    Runner() = std::move(runner);
    return previous;
}
