#pragma once
// The two session lists of the settings folder: the ebooks that were open at the last
// shut-down ("ORVebooks2.INI") and the game files of the game-files list ("ORVgames.INI").
// Both are written whole at shut-down and read back at the next start-up.

#include <string>
#include <vector>

inline constexpr const char* kOpenEbookListFileName = "ORVebooks2.INI";
inline constexpr const char* kGameFileListFileName = "ORVgames.INI";
inline constexpr const char* kOpenBooksSection = "OpenBooks";
inline constexpr const char* kGameFilesSection = "GameFiles";
// Start-up reopens Book1 to Book9 only; shut-down writes every open ebook.
inline constexpr int kMaxReopenedEbooks = 9;

struct TOpenEbookListEntry {
    std::string FileName;
    bool ReadOnly = false;
};

struct TGameFileListEntry {
    std::string FileName;
    bool Checked = false;
};

// The list's full name in the settings folder; empty while there is no settings folder
// (a list is never read from or written to the working folder).
std::string SessionListPath(const std::string& listFileName);

// Book1 to Book9 of section "OpenBooks" that name an existing file, in key order, each
// with its "Book<n>ReadOnly" flag (false when missing). Missing keys and files that no
// longer exist are skipped without a message. EFileProblem when the list cannot be read.
std::vector<TOpenEbookListEntry> ReadOpenEbookList(const std::string& iniFileName);
// Erases "OpenBooks" and writes "Book<n>" and "Book<n>ReadOnly" for every entry, n from 1.
// EFileProblem when the file cannot be written.
void WriteOpenEbookList(const std::string& iniFileName, const std::vector<TOpenEbookListEntry>& entries);

// "PGNFile<i>" and "PGNFileChecked<i>" of section "GameFiles" for i = 0, 1, ... up to the
// first missing or empty name. EFileProblem when the list cannot be read.
std::vector<TGameFileListEntry> ReadGameFileList(const std::string& iniFileName);
// Erases "GameFiles" and writes one key pair per entry, i from 0. EFileProblem when the
// file cannot be written.
void WriteGameFileList(const std::string& iniFileName, const std::vector<TGameFileListEntry>& entries);
