#pragma once
// An INI file kept in memory: sections and keys stay in file order, values stay as
// written, unknown sections and keys survive a rewrite, a new key goes to the end of
// its section, Booleans are "1" and "0". The file is always written whole, through a
// temporary file that replaces it only once it is complete on disk.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Decimal with an optional sign, or hexadecimal after "$" or "0x"; blanks around are
// allowed. False for any other text.
bool ParseIniNumber(std::string_view text, std::int64_t& value);
// True when the text can be an INI value as it stands: a carriage return or line feed
// would end its line, and a write turns them into blanks.
bool FitsOnOneIniLine(std::string_view text);

class TIniFile {
public:
    TIniFile() = default;
    // Loads the file when it exists; EFileProblem when it exists but cannot be read.
    explicit TIniFile(std::string fileName);
    virtual ~TIniFile() = default;

    const std::string& FileName() const { return fFileName; }
    void LoadFromText(std::string_view text);
    std::string ToText() const;

    // Section and key names are matched without regard to ASCII case.
    std::vector<std::string> ReadSections() const;
    std::vector<std::string> ReadSection(std::string_view section) const;
    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    std::optional<std::string> ReadValue(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback) const;
    std::int64_t ReadInt64(std::string_view section, std::string_view key, std::int64_t fallback) const;
    std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t fallback) const;
    // Any number but 0 is true; a text that is no number gives the fallback.
    bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;

    // Line breaks in a value would start a new line of the file; they become blanks.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, std::int64_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    void DeleteKey(std::string_view section, std::string_view key);
    void EraseSection(std::string_view section);

    // Writes the whole file; EFileProblem on failure, with the previous file untouched.
    void UpdateFile() const;

protected:
    // Writes the text to the open temporary file; throws on failure.
    virtual void WriteContents(int fd, std::string_view text) const;

private:
    struct Line {
        std::string Raw;       // the line as read, or as last written
        std::string Key;       // empty for lines that hold no key
        std::string Value;
    };
    struct Section {
        std::string Name;
        bool HasHeader = true;  // false for the lines before the first section
        std::vector<Line> Lines;
    };

    Section* FindSection(std::string_view name);
    const Section* FindSection(std::string_view name) const;
    static Line* FindLine(Section& section, std::string_view key);
    static const Line* FindLine(const Section& section, std::string_view key);

    std::string fFileName;
    std::vector<Section> fSections;
    bool fHasBom = false;
};
