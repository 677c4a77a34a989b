#pragma once
// The list of watched PGN files as it is kept in "ORVwatchpgn.INI" (section
// "WatchedPGNFiles", rows numbered from 1 without gaps), and the move of a watched file's
// games into its permanent PGN file. No widgets.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "GTypes.h"

inline constexpr const char* kWatchPGNListFileName = "ORVwatchpgn.INI";
inline constexpr const char* kWatchPGNListSection = "WatchedPGNFiles";

// A row keeps file names of at most 255 bytes; a longer one would be cut into another
// file's name.
bool FitsInAWatchedRow(std::string_view fileName);
// The refusal of a file name too long for a row.
std::string WatchedNameTooLongMessage(const std::string& fileName);
// What the list says of the rows LoadWatchPGNList left out, naming their long names.
std::string WatchedRowsLeftOutMessage(const std::string& iniFileName, const std::vector<std::string>& tooLong);

// Reads the rows up to the first empty SourceFile key; a missing file gives no rows. A row
// that names a file too long for a row is left out whole (its long name goes to *tooLong),
// and SaveWatchPGNList keeps it in the file as it was written.
std::vector<TWatchPGNFileRecord> LoadWatchPGNList(const std::string& iniFileName,
                                                  std::vector<std::string>* tooLong = nullptr);
// Writes the rows with a SourceFile (others are dropped), renumbered from 1, followed by the
// rows of the file that LoadWatchPGNList leaves out; the file is replaced whole, so a failed
// write leaves the previous list.
void SaveWatchPGNList(const std::string& iniFileName, const std::vector<TWatchPGNFileRecord>& rows);

// The same file, by canonical path (the file need not exist).
bool SameFileName(const std::string& a, const std::string& b);

// A watched file as the check saw it before its games were imported.
struct TWatchedFileState {
    bool Exists = false;
    std::uintmax_t Size = 0;
    std::filesystem::file_time_type Modified{};
};
TWatchedFileState NoteWatchedFile(const std::string& fileName);

// Moves the watched file's games into the target and empties the watched file, but only
// when the file is as noted and ends after a whole game; returns "" when moved, otherwise
// the message that says why nothing moved. The watched file is locked (flock) while its
// bytes are appended to the target, synced and the watched file emptied; a failed append
// leaves the target at its old length.
std::string MoveWatchedGames(const std::string& watchedFile, const std::string& targetFile,
                             const TWatchedFileState& noted);
