#pragma once
// Replacing the program's two reference books (the game tree gTalliskTreeBook and the
// Codexa ebook gCodexaBook) by a file the user chose. GUI thread only: readers take the
// globals at each use and never keep them across event processing or hand them to a
// thread, so a swap here can never leave a reader with a freed book.

#include <string>

// Opens `fileName` as a game tree in a new object; when it opens, the new tree becomes
// gTalliskTreeBook and the old one is freed, with nothing in between. When it does not
// open, the old tree is freed as well, gTalliskTreeBook is none, and the failure is
// raised to the caller (which then shows its own message).
void ReplaceTalliskTreeBook(const std::string& fileName);
// The same for gCodexaBook; the ebook is opened with data-version upgrades allowed.
void ReplaceCodexaBook(const std::string& fileName);
