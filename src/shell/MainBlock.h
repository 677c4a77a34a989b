#pragma once
// The program's main block, run once the application object exists: the splash screen,
// the main window and the event loop until the main window closes.

class QApplication;

// Returns the program's exit code: that of the event loop, or 1 when the start was aborted.
int RunMainBlock(QApplication& app);

// SIGTERM, SIGINT and SIGHUP close the main window once the event loop runs, so the
// session and the preferences are saved and the engine is stopped as on Quit.
void InstallQuitSignalHandlers();
