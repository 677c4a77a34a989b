#pragma once
// Standard places of the user's account and of the running program.

#include <string>

// The user's documents folder without a trailing "/": XDG_DOCUMENTS_DIR from the
// environment or from the XDG user-dirs file, else $HOME/Documents. Created when missing.
std::string GetUserDocumentsDir();
// The folder of the running program file, without a trailing "/".
std::string GetProgramFolder();
// Full path of an executable found on PATH or in /usr/games; empty when none.
std::string FindExecutableOnPath(const std::string& name);
// The UCI engine used when the preferences name none: Debian's stockfish.
std::string FindDefaultUCIEngine();
// A file of that name in the program's temporary folder (the system's temporary folder
// while none is set or it does not exist).
std::string ProgramTemporaryFile(const std::string& name);
// A file in the program's own temporary folder only, never in the shared one: the folder is
// made when missing, readable by the user alone (0700). EFileProblem when no folder is set
// or it cannot be made.
std::string ProgramOwnTemporaryFile(const std::string& name);
