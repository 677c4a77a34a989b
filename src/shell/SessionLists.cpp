/*
 * Saves and restores two lists in INI files: open ebooks, numbered from 1, and game files,
 * numbered from 0. Both writers erase their section before writing, so a shorter list leaves no
 * old keys behind, and finish with UpdateFile. The readers differ on gaps: the ebook reader skips
 * an unusable number and goes on, while the game-file reader stops at the first empty name.
 */
#include "SessionLists.h"

#include <filesystem>

#include "Globals.h"
#include "IniFile.h"

namespace fs = std::filesystem;

namespace {

bool IsExistingFile(const std::string& fileName)
{
    // With an error code, a path that cannot be examined counts as not existing instead of
    // throwing, so one bad entry does not end the reading.
    std::error_code ec;
    return !fileName.empty() && fs::exists(fileName, ec) && !fs::is_directory(fileName, ec);
}

} // namespace

std::string SessionListPath(const std::string& listFileName)
{
    if (gProgramSettingsFolder.empty())
        return {};
    return gProgramSettingsFolder + listFileName;
}

std::vector<TOpenEbookListEntry> ReadOpenEbookList(const std::string& iniFileName)
{
    const TIniFile ini(iniFileName);
    std::vector<TOpenEbookListEntry> entries;
    for (int n = 1; n <= kMaxReopenedEbooks; ++n) {
        const std::string key = "Book" + std::to_string(n);
        std::string fileName = ini.ReadString(kOpenBooksSection, key, "");
        // With Book1 missing and Book2 present, Book2 becomes the first entry, so a position in
        // the result is not the key's number.
        if (!IsExistingFile(fileName))
            continue;
        entries.push_back({std::move(fileName), ini.ReadBool(kOpenBooksSection, key + "ReadOnly", false)});
    }
    return entries;
}

void WriteOpenEbookList(const std::string& iniFileName, const std::vector<TOpenEbookListEntry>& entries)
{
    TIniFile ini(iniFileName);
    ini.EraseSection(kOpenBooksSection);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string key = "Book" + std::to_string(i + 1);
        ini.WriteString(kOpenBooksSection, key, entries[i].FileName);
        ini.WriteBool(kOpenBooksSection, key + "ReadOnly", entries[i].ReadOnly);
    }
    ini.UpdateFile();
}

std::vector<TGameFileListEntry> ReadGameFileList(const std::string& iniFileName)
{
    const TIniFile ini(iniFileName);
    std::vector<TGameFileListEntry> entries;
    for (int i = 0;; ++i) {
        const std::string number = std::to_string(i);
        std::string fileName = ini.ReadString(kGameFilesSection, "PGNFile" + number, "");
        // Existence is not checked here, so a game file that has gone stays in the list with its
        // flag.
        if (fileName.empty())
            break;
        entries.push_back({std::move(fileName), ini.ReadBool(kGameFilesSection, "PGNFileChecked" + number, false)});
    }
    return entries;
}

void WriteGameFileList(const std::string& iniFileName, const std::vector<TGameFileListEntry>& entries)
{
    TIniFile ini(iniFileName);
    ini.EraseSection(kGameFilesSection);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string number = std::to_string(i);
        ini.WriteString(kGameFilesSection, "PGNFile" + number, entries[i].FileName);
        ini.WriteBool(kGameFilesSection, "PGNFileChecked" + number, entries[i].Checked);
    }
    ini.UpdateFile();
}
