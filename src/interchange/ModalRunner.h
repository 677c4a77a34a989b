#pragma once
// Every modal dialog of the interchange jobs is shown through one runner, so tests can
// answer a dialog by its controls without waiting on a modal window.

#include <functional>

class QDialog;

using TModalRunner = std::function<int(QDialog&)>;

// Shows the dialog modally (QDialog::exec unless a runner is installed); returns its result.
int RunModalDialog(QDialog& dialog);
// Installs a runner (an empty one restores exec) and returns the previous one.
TModalRunner SetModalRunner(TModalRunner runner);
