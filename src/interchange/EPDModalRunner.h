#pragma once
// The modal dialogs of the EPD jobs are shown through one runner, so tests can answer
// them by their controls without waiting on a modal window.

#include <functional>

class QDialog;

using TEPDModalRunner = std::function<int(QDialog&)>;

// Shows the dialog modally (QDialog::exec unless a runner is installed); returns its result.
int RunEPDModalDialog(QDialog& dialog);
// Installs a runner (an empty one restores exec) and returns the previous one.
TEPDModalRunner SetEPDModalRunner(TEPDModalRunner runner);
