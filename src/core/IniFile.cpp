/*
 * Keeps a configuration text as sections of lines and edits it in place, leaving alone what it
 * does not change. Loading stores each raw line and, where it holds one, the key and value taken
 * from it. Reads look at the parsed parts while ToText joins the raw ones, so an edit has to keep
 * both in step. The typed reads all end in ReadValue and the typed writes in WriteString. Edits
 * stay in memory until UpdateFile is called.
 */
#include "IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "GTypes.h"
#include "Utils.h"

namespace {

// Folds ASCII a-z to upper case by subtracting 32, the distance from 'a' (97) to 'A' (65). Other
// bytes, such as those of accented letters in UTF-8, must match exactly.
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// Strips blanks and tabs from both ends. The result is a view into the caller's text and is valid
// only as long as that text is.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Each line break character becomes one blank, so "a\r\nb" turns into "a", two blanks and "b", and
// the length stays the same.
std::string OneLine(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c == '\n' || c == '\r')
            c = ' ';
    return out;
}

// The error number comes in as an argument, so it is fixed before the message is built and later
// library calls cannot change it.
[[noreturn]] void FailWrite(const std::string& fileName, const char* what, int error)
{
    throw EFileProblem("Could not write the file " + fileName + " (" + what + ": " + std::strerror(error) + ")");
}

} // namespace

// Leaves value untouched when it returns false. The sign is taken off before the base prefix, so
// "-$10" is -16, while "$-10" fails at the '-' digit.
bool ParseIniNumber(std::string_view text, std::int64_t& value)
{
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.starts_with("$")) {
        base = 16;
        text.remove_prefix(1);
    } else if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    // A lone sign or prefix, such as "-" or "0x", has no digits and is no number.
    if (text.empty())
        return false;
    std::uint64_t result = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        // Decimal digits may reach 9223372036854775808, one more than the largest positive value,
        // because "-9223372036854775808" is valid. The same digits without a minus sign are
        // refused after the loop.
        const std::uint64_t limit = base == 16 ? UINT64_MAX : static_cast<std::uint64_t>(INT64_MAX) + 1;
        // Tests before multiplying, so result itself cannot wrap. With base 16, a seventeenth
        // significant digit finds result above UINT64_MAX / 16 and is refused.
        if (result > (limit - static_cast<std::uint64_t>(digit)) / static_cast<std::uint64_t>(base))
            return false;   // does not fit 64 bits
        result = result * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    }
    if (base == 10 && !negative && result > static_cast<std::uint64_t>(INT64_MAX))
        return false;
    // Hexadecimal text gives the bit pattern, so "$FFFFFFFFFFFFFFFF" is -1.
    value = static_cast<std::int64_t>(negative ? (~result + 1) : result);
    return true;
}

bool FitsOnOneIniLine(std::string_view text) { return text.find_first_of("\r\n") == std::string_view::npos; }

// A missing file is not an error: the object stays empty but remembers the name, so a later
// UpdateFile creates the file.
TIniFile::TIniFile(std::string fileName) : fFileName(std::move(fileName))
{
    std::error_code ec;
    if (!std::filesystem::exists(fFileName, ec))
        return;
    std::ifstream in(fFileName, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in.good() && !in.eof())
        throw EFileProblem("Could not read the file " + fFileName);
    if (!in.is_open())
        throw EFileProblem("Could not open the file " + fFileName);
    LoadFromText(text.str());
}

// Replaces whatever was loaded before. The lines keep their order and their text, but not their
// line end characters, which ToText writes as line feeds.
void TIniFile::LoadFromText(std::string_view text)
{
    fSections.clear();
    // The UTF-8 byte order mark is cut off so that it does not become part of the first header or
    // key; the flag lets ToText put it back.
    fHasBom = text.starts_with("\xEF\xBB\xBF");
    if (fHasBom)
        text.remove_prefix(3);
    // Points into fSections, where a push_back may move the elements, so it is set again after
    // each one.
    Section* current = nullptr;
    while (!text.empty()) {
        // A line ends at a line feed, at carriage returns followed by one (however many: a
        // rewrite that kept all but one would lose one more each time) or at a lone carriage
        // return (files written with CR line ends).
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view raw = text.substr(0, end);
        // Without a line break the rest of the text is the last line, and the loop ends after it.
        std::size_t next = text.size();
        if (end != std::string_view::npos) {
            next = end + 1;
            if (text[end] == '\r') {
                // For "a\r\r\nb" the line feed is found after both returns and the next line
                // starts at "b". For "a\r\rb" no line feed follows, so only one return is consumed
                // and a blank line stays between the two.
                const std::size_t afterReturns = text.find_first_not_of('\r', end);
                if (afterReturns != std::string_view::npos && text[afterReturns] == '\n')
                    next = afterReturns + 1;
            }
        }
        text.remove_prefix(next);
        std::string_view trimmed = Trim(raw);
        // The name between the brackets is not trimmed, so "[ A ]" is the section " A ". Blanks
        // outside the brackets are ignored for the match but kept in Raw.
        if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
            fSections.push_back({std::string(trimmed.substr(1, trimmed.size() - 2)), true, {}});
            current = &fSections.back();
            current->Lines.push_back({std::string(raw), {}, {}});
            continue;
        }
        // Text before the first header goes into a section without a header. FindSection skips it,
        // so its keys survive a rewrite but cannot be read or changed by name.
        if (!current) {
            fSections.push_back({{}, false, {}});
            current = &fSections.back();
        }
        Line line{std::string(raw), {}, {}};
        std::size_t eq = raw.find('=');
        // Comment lines keep an empty Key even when they contain "=", and so does a line that
        // starts with "=". Lookups pass over such lines.
        if (eq != std::string_view::npos && !trimmed.starts_with(';') && !trimmed.starts_with('#')) {
            line.Key = std::string(Trim(raw.substr(0, eq)));
            // Only the first "=" splits the line, and the value keeps its blanks: "a = b=c" has
            // key "a" and value " b=c".
            line.Value = std::string(raw.substr(eq + 1));
        }
        current->Lines.push_back(std::move(line));
    }
}

// Ends each line with a line feed, including a last line that had none when loaded.
std::string TIniFile::ToText() const
{
    std::string out;
    if (fHasBom)
        out = "\xEF\xBB\xBF";
    for (const auto& section : fSections)
        for (const auto& line : section.Lines) {
            out += line.Raw;
            out += '\n';
        }
    return out;
}

// The first section with a matching header wins; a later one of the same name is still listed by
// ReadSections, but its keys are not found. The pointer is valid until fSections changes size.
TIniFile::Section* TIniFile::FindSection(std::string_view name)
{
    for (auto& s : fSections)
        if (s.HasHeader && SameName(s.Name, name))
            return &s;
    return nullptr;
}

const TIniFile::Section* TIniFile::FindSection(std::string_view name) const
{
    return const_cast<TIniFile*>(this)->FindSection(name);
}

// With a repeated key the first line counts. The test for an empty Key keeps headers, comments and
// blank lines from matching an empty search name.
TIniFile::Line* TIniFile::FindLine(Section& section, std::string_view key)
{
    for (auto& line : section.Lines)
        if (!line.Key.empty() && SameName(line.Key, key))
            return &line;
    return nullptr;
}

const TIniFile::Line* TIniFile::FindLine(const Section& section, std::string_view key)
{
    return FindLine(const_cast<Section&>(section), key);
}

std::vector<std::string> TIniFile::ReadSections() const
{
    std::vector<std::string> names;
    for (const auto& s : fSections)
        if (s.HasHeader)
            names.push_back(s.Name);
    return names;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const
{
    std::vector<std::string> keys;
    if (const Section* s = FindSection(section))
        for (const auto& line : s->Lines)
            if (!line.Key.empty())
                keys.push_back(line.Key);
    return keys;
}

bool TIniFile::SectionExists(std::string_view section) const { return FindSection(section) != nullptr; }

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const
{
    return ReadValue(section, key).has_value();
}

// An empty optional means that the section or key is absent; a key with nothing after "=" gives an
// empty string instead. The typed reads depend on this difference to choose the fallback.
std::optional<std::string> TIniFile::ReadValue(std::string_view section, std::string_view key) const
{
    const Section* s = FindSection(section);
    if (!s)
        return std::nullopt;
    const Line* line = FindLine(*s, key);
    if (!line)
        return std::nullopt;
    return line->Value;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view fallback) const
{
    auto v = ReadValue(section, key);
    return v ? *v : std::string(fallback);
}

std::int64_t TIniFile::ReadInt64(std::string_view section, std::string_view key, std::int64_t fallback) const
{
    auto v = ReadValue(section, key);
    std::int64_t n;
    // The order matters: n has no value until ParseIniNumber has succeeded, and it is read only
    // then.
    return v && ParseIniNumber(*v, n) ? n : fallback;
}

std::int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key, std::int32_t fallback) const
{
    // Keeps the low 32 bits, so "$FFFFFFFF" reads as -1.
    return static_cast<std::int32_t>(ReadInt64(section, key, fallback));
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const
{
    return ReadInt64(section, key, fallback ? 1 : 0) != 0;
}

// Updates the first line with this key, or adds the key, creating the section when needed.
// DeleteKey and EraseSection are the ways to take text out again.
void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    const std::string k = OneLine(Trim(key));
    const std::string v = OneLine(value);
    Section* s = FindSection(section);
    if (!s) {
        // A blank line before a new section when the file has content.
        if (!fSections.empty() && !fSections.back().Lines.empty() && !Trim(fSections.back().Lines.back().Raw).empty())
            fSections.back().Lines.push_back({});
        fSections.push_back({OneLine(section), true, {}});
        // Taken after both push_back calls, because growing fSections may move the sections.
        s = &fSections.back();
        s->Lines.push_back({"[" + s->Name + "]", {}, {}});
    }
    if (Line* line = FindLine(*s, k)) {
        // An equal value leaves Raw alone, so the spacing of the line survives. Blanks count: "a =
        // 1" holds " 1", and writing "1" turns the line into "a=1".
        if (line->Value != v) {
            line->Value = v;
            line->Raw = line->Key + "=" + v;
        }
        return;
    }
    // After the section's last key (or its header), so blank lines before the next section stay there.
    std::size_t at = 1;
    for (std::size_t i = 0; i < s->Lines.size(); ++i)
        if (!s->Lines[i].Key.empty())
            at = i + 1;
    s->Lines.insert(s->Lines.begin() + static_cast<std::ptrdiff_t>(at), Line{k + "=" + v, k, v});
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, std::int64_t value)
{
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

// Removes each line with this key, duplicates included, but only in the first section of that
// name.
void TIniFile::DeleteKey(std::string_view section, std::string_view key)
{
    Section* s = FindSection(section);
    if (!s)
        return;
    std::erase_if(s->Lines, [&](const Line& line) { return !line.Key.empty() && SameName(line.Key, key); });
}

// Removes all sections of that name together with their comments and blank lines.
void TIniFile::EraseSection(std::string_view section)
{
    std::erase_if(fSections, [&](const Section& s) { return s.HasHeader && SameName(s.Name, section); });
}

// A write may take only part of the text, so the loop goes on with the rest, and a call
// interrupted by a signal is repeated. The descriptor still belongs to the caller, which closes it
// on failure too.
void TIniFile::WriteContents(int fd, std::string_view text) const
{
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            FailWrite(fFileName, "write", errno);
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void TIniFile::UpdateFile() const
{
    namespace fs = std::filesystem;
    if (fFileName.empty())
        throw EFileProblem("Could not write an INI file without a name");
    const fs::path target(fFileName);
    // The temporary file lies beside the target, because rename cannot move a file to another file
    // system. mkstemp replaces the X characters inside this string, which is the name used from
    // then on.
    std::string temp = fFileName + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        FailWrite(fFileName, "create", errno);
    // The new file keeps the old one's permissions; a first file gets the usual ones.
    struct stat old {};
    mode_t mode;
    if (::stat(fFileName.c_str(), &old) == 0) {
        // Drops the file type bits and keeps the permission bits, with set-id and sticky. They
        // need an explicit fchmod because mkstemp creates the file for its owner alone.
        mode = old.st_mode & 07777;
    } else {
        mode = static_cast<mode_t>(NewFileMode());
    }
    // WriteContents is virtual and may throw anything, so the handler catches all exceptions,
    // closes and deletes the temporary file and passes the error on.
    try {
        WriteContents(fd, ToText());
        if (::fchmod(fd, mode) != 0)
            FailWrite(fFileName, "chmod", errno);
        // The data has to be on disk before the rename; otherwise a crash could leave the final
        // name on an incomplete file.
        if (::fsync(fd) != 0)
            FailWrite(fFileName, "sync", errno);
        if (::close(fd) != 0) {
            // Marks the descriptor as gone even though close failed, so the handler does not close
            // it a second time.
            fd = -1;
            FailWrite(fFileName, "close", errno);
        }
        fd = -1;
        if (::rename(temp.c_str(), fFileName.c_str()) != 0)
            FailWrite(fFileName, "rename", errno);
    } catch (...) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    // Make the rename itself durable.
    std::string dir = target.parent_path().empty() ? "." : target.parent_path().string();
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    // A directory that cannot be opened is no error here, since the new file is already in place.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}
