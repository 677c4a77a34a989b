/*
 * Reads and writes the numbered rows of watched PGN files, and moves the games of one watched file
 * into a permanent target file. LoadWatchPGNList and SaveWatchPGNList share one test of name
 * length, so the rows that loading leaves out are the ones that saving carries over. For a move,
 * the caller first takes a snapshot with NoteWatchedFile, then imports the games, then hands the
 * snapshot to MoveWatchedGames, which refuses when the file no longer matches it. Failures of a
 * move come back as message text, and an empty string means success.
 */
#include "WatchPGNList.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "IniFile.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kNameLimit = "A file name of a watched file can have at most 255 characters";
// The complete set of keys of one row. SaveWatchPGNList copies left-out rows through this list, so
// a key added to the row format must be added here too or those rows lose it on the next save.
constexpr const char* kRowKeys[] = {"SourceFile", "TargetFile", "BookFile", "GamesToImport", "PlayerName"};

// The first name of row `number` that a row cannot hold whole; "" when all fit.
std::string NameTooLongInRow(const TIniFile& ini, const std::string& number)
{
    for (const char* key : {"SourceFile", "TargetFile", "BookFile"}) {
        std::string name = ini.ReadString(kWatchPGNListSection, key + number, "");
        if (!FitsInAWatchedRow(name))
            return name;
    }
    return "";
}

} // namespace

// The size is counted in bytes, not characters: 255 bytes fit and 256 do not, and a name with
// accented letters in UTF-8 reaches the limit with fewer characters.
bool FitsInAWatchedRow(std::string_view fileName) { return fileName.size() <= Str255::capacity(); }

std::string WatchedNameTooLongMessage(const std::string& fileName) { return kNameLimit + (":\r" + fileName); }

std::string WatchedRowsLeftOutMessage(const std::string& iniFileName, const std::vector<std::string>& tooLong)
{
    std::string text = kNameLimit + (". These rows of " + iniFileName) +
                       " stay in the file as they are, but their files are not watched:";
    for (const std::string& name : tooLong)
        text += "\r" + name;
    return text;
}

// Walks the numbers from 1 and stops at the first without a SourceFile. If row 2 of 3 has a name
// that is too long, rows 1 and 3 are returned and the name from row 2 goes to tooLong, so an index
// into the result need not match the number in the file.
std::vector<TWatchPGNFileRecord> LoadWatchPGNList(const std::string& iniFileName, std::vector<std::string>* tooLong)
{
    std::vector<TWatchPGNFileRecord> rows;
    const TIniFile ini(iniFileName);
    for (int n = 1;; ++n) {
        const std::string number = std::to_string(n);
        const std::string source = ini.ReadString(kWatchPGNListSection, "SourceFile" + number, "");
        if (source.empty())
            break;
        if (std::string name = NameTooLongInRow(ini, number); !name.empty()) {
            if (tooLong)
                tooLong->push_back(std::move(name));
            // Skips this row only; a break here would also lose the valid rows after it.
            continue;
        }
        TWatchPGNFileRecord row;
        row.SourceFile = Str255(source);
        row.TargetFile = Str255(ini.ReadString(kWatchPGNListSection, "TargetFile" + number, ""));
        row.TargetBook = Str255(ini.ReadString(kWatchPGNListSection, "BookFile" + number, ""));
        // Only the low byte counts, so a stored 256 reads as 0. A byte above kImportBlackGamesOnly
        // falls back to the games of both colours instead of becoming an enum value without a
        // name.
        const int kind = ini.ReadInteger(kWatchPGNListSection, "GamesToImport" + number, 0) & 0xFF;
        row.GamesToImport = kind <= kImportBlackGamesOnly ? static_cast<TWatchPGNGamesToImport>(kind)
                                                          : kImportWhiteAndBlackGames;
        row.PlayerName = Str80(ini.ReadString(kWatchPGNListSection, "PlayerName" + number, ""));
        rows.push_back(row);
    }
    return rows;
}

void SaveWatchPGNList(const std::string& iniFileName, const std::vector<TWatchPGNFileRecord>& rows)
{
    TIniFile ini(iniFileName);
    // The rows the list leaves out keep their keys and values, so no save loses them.
    std::vector<std::vector<std::pair<std::string, std::string>>> leftOut;
    // Collects the left-out rows before EraseSection removes them. The walk ends at the same first
    // empty SourceFile as the one in LoadWatchPGNList.
    for (int n = 1;; ++n) {
        const std::string number = std::to_string(n);
        if (ini.ReadString(kWatchPGNListSection, "SourceFile" + number, "").empty())
            break;
        if (NameTooLongInRow(ini, number).empty())
            continue;
        auto& values = leftOut.emplace_back();
        // ReadValue tells a missing key from an empty one, so a key the row never had is not
        // written back as an empty value.
        for (const char* key : kRowKeys)
            if (std::optional<std::string> value = ini.ReadValue(kWatchPGNListSection, key + number))
                values.emplace_back(key, std::move(*value));
    }
    // Without the erase, a list shortened from three rows to one would leave the old rows 2 and 3
    // in the file, and the next load would bring them back.
    ini.EraseSection(kWatchPGNListSection);
    int n = 0;
    for (const TWatchPGNFileRecord& row : rows) {
        // The number is raised only after this test. A row written with an empty SourceFile would
        // end the next load early and hide the rows behind it.
        if (row.SourceFile.str().empty())
            continue;
        const std::string number = std::to_string(++n);
        ini.WriteString(kWatchPGNListSection, "SourceFile" + number, row.SourceFile.view());
        ini.WriteString(kWatchPGNListSection, "TargetFile" + number, row.TargetFile.view());
        ini.WriteString(kWatchPGNListSection, "BookFile" + number, row.TargetBook.view());
        ini.WriteInteger(kWatchPGNListSection, "GamesToImport" + number, static_cast<int>(row.GamesToImport));
        ini.WriteString(kWatchPGNListSection, "PlayerName" + number, row.PlayerName.view());
    }
    // Left-out rows continue the numbering: with two rows written above, a left-out row that used
    // to be number 1 becomes number 3.
    for (const auto& values : leftOut) {
        const std::string number = std::to_string(++n);
        for (const auto& [key, value] : values)
            ini.WriteString(kWatchPGNListSection, key + number, value);
    }
    ini.UpdateFile();
}

bool SameFileName(const std::string& a, const std::string& b)
{
    // An empty name matches nothing, not even another empty name, so two rows without a target do
    // not count as sharing one.
    if (a.empty() || b.empty())
        return false;
    std::error_code ea, eb;
    const fs::path pa = fs::weakly_canonical(a, ea), pb = fs::weakly_canonical(b, eb);
    // A path that cannot be resolved is compared as it was given, so an error on one side does not
    // stop the comparison.
    return (ea ? fs::path(a) : pa) == (eb ? fs::path(b) : pb);
}

// Anything but a regular file, a folder for example, gives the default state with Exists false.
TWatchedFileState NoteWatchedFile(const std::string& fileName)
{
    TWatchedFileState state;
    std::error_code ec;
    if (!fs::is_regular_file(fileName, ec))
        return state;
    state.Size = fs::file_size(fileName, ec);
    state.Modified = fs::last_write_time(fileName, ec);
    state.Exists = !ec;
    return state;
}

namespace {

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

std::string ChangedMessage(const std::string& watched)
{
    return "The watched PGN file " + Quoted(watched) + " changed while it was checked.\r\rNo games were moved from this file.";
}

// True when the text is empty or its last token ends a game.
bool EndsAfterAWholeGame(std::string_view text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    if (text.empty())
        return true;
    for (std::string_view marker : {"1-0", "0-1", "1/2-1/2", "*"})
        if (text.ends_with(marker)) {
            // The marker must stand alone. "Qh7# 1-0" ends a game, while "11-0" does not, because
            // a digit precedes the marker; a closing bracket of a comment or variation may touch
            // it.
            const std::size_t before = text.size() - marker.size();
            if (before == 0 || text[before - 1] == ' ' || text[before - 1] == '\n' || text[before - 1] == '\r'
                || text[before - 1] == '\t' || text[before - 1] == ')' || text[before - 1] == '}')
                return true;
        }
    return false;
}

// Reads from the descriptor's current position to the end. After a failure the text holds the part
// read so far, so the caller must test the result before using it.
bool ReadAll(int fd, std::string& text)
{
    text.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

bool WriteAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        // A write may take only part of the text, hence the loop; a result of 0 counts as failure,
        // since repeating it might never end.
        if (n <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Closes its descriptor on each return path of MoveWatchedGames. Closing the watched file also
// drops its flock, so the early returns need no unlock. A copy would close the same descriptor
// twice.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

// The order protects the games: lock, read, append, sync, and only then empty the watched file.
// Until that last step they still exist in the watched file, and each failure after the append
// begins cuts the target back to its old length.
std::string MoveWatchedGames(const std::string& watchedFile, const std::string& targetFile,
                             const TWatchedFileState& noted)
{
    const TWatchedFileState now = NoteWatchedFile(watchedFile);
    if (!now.Exists)
        return "This file does not exist. " + watchedFile;
    if (!noted.Exists || now.Size != noted.Size || now.Modified != noted.Modified)
        return ChangedMessage(watchedFile);

    const std::string targetMessage = "The target PGN file " + Quoted(targetFile) +
                                      " could not be opened.  It may be in use by another program. \r\r"
                                      "No games were moved to this file.";
    std::error_code ec;
    if (fs::is_directory(targetFile, ec))
        return targetMessage;
    // A bare file name has no parent folder to create. An error here is not reported at once; it
    // shows when the open below fails.
    if (const fs::path folder = fs::path(targetFile).parent_path(); !folder.empty())
        fs::create_directories(folder, ec);
    Fd target;
    target.fd = ::open(targetFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (target.fd < 0)
        return targetMessage;
    Fd watched;
    // Opened for writing as well as reading, because ftruncate empties the file through this same
    // descriptor.
    watched.fd = ::open(watchedFile.c_str(), O_RDWR | O_CLOEXEC);
    if (watched.fd < 0)
        return "The watched PGN file " + Quoted(watchedFile) +
               " could not be opened.  It may be in use by another program. \r\rNo games were moved from this file.";
    // Writers that take the lock wait until the file is emptied.
    if (::flock(watched.fd, LOCK_EX) != 0)
        return ChangedMessage(watchedFile);

    std::string bytes;
    struct stat before {};
    // Repeats the size test under the lock, since a writer may have added games between the first
    // test and the lock. Text that stops in the middle of a game is refused as well.
    if (::fstat(watched.fd, &before) != 0 || static_cast<std::uintmax_t>(before.st_size) != noted.Size
        || !ReadAll(watched.fd, bytes) || bytes.size() != noted.Size || !EndsAfterAWholeGame(bytes))
        return ChangedMessage(watchedFile);
    if (bytes.empty()) {
        ::flock(watched.fd, LOCK_UN);
        return "";
    }
    // Keeps the next append from starting on the last line of this one. From here bytes can be one
    // longer than the watched file, so the later test compares the two fstat sizes instead.
    if (bytes.back() != '\n')
        bytes += '\n';

    struct stat targetState {};
    if (::fstat(target.fd, &targetState) != 0)
        return targetMessage;
    const off_t oldLength = targetState.st_size;
    const std::string writeMessage = "The target PGN file " + Quoted(targetFile) +
                                     " could not be written.  It may be in use by another program. \r\r"
                                     "No games were moved to this file.";
    // The sync must succeed before the watched file is emptied, or a crash could lose the games
    // from both files.
    if (!WriteAll(target.fd, bytes) || ::fsync(target.fd) != 0) {
        if (::ftruncate(target.fd, oldLength) == 0)
            ::fsync(target.fd);
        return writeMessage;
    }
    struct stat after {};
    // flock binds only programs that also take it, so another writer may still have added games
    // during the append. Emptying the file now would delete them.
    if (::fstat(watched.fd, &after) != 0 || after.st_size != before.st_size) {
        if (::ftruncate(target.fd, oldLength) == 0)
            ::fsync(target.fd);
        return ChangedMessage(watchedFile);
    }
    if (::ftruncate(watched.fd, 0) != 0) {
        if (::ftruncate(target.fd, oldLength) == 0)
            ::fsync(target.fd);
        return "The watched PGN file " + Quoted(watchedFile) +
               " could not be emptied.\r\rNo games were moved from this file.";
    }
    ::fsync(watched.fd);
    ::flock(watched.fd, LOCK_UN);
    return "";
}
