/*
 * Tests TIniFile as a text that is edited in place: lines it was not asked to change keep their
 * order and spelling, and a save replaces the file as a whole or not at all. Most work happens in
 * memory through LoadFromText and ToText; the tests of saving use a folder of their own, named
 * after the process id and removed at the end. A replacement for umask counts its calls.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GTypes.h"
#include "IniFile.h"
#include "Utils.h"

// Every call of umask in this program is counted: setting it while threads run would give a
// file another thread makes meanwhile the wrong permissions.
static std::atomic<int> gUmaskCalls{0};
// With C linkage and the library's signature, this definition takes the place of the C library's
// for calls linked into this program. It goes to the kernel directly, because calling umask by
// name would end up here again.
extern "C" mode_t umask(mode_t mask)
{
    ++gUmaskCalls;
    return static_cast<mode_t>(::syscall(SYS_umask, mask));
}

namespace fs = std::filesystem;

namespace {

struct NumberRow {
    const char* text;
    bool parses;
    std::int64_t value;
};

// Hexadecimal fills 64 bits, so sixteen F digits give -1, while $FFE6CFA5 stays positive, unlike
// its 32-bit decimal form -1650779. Decimal must fit a signed 64-bit number: one past INT64_MAX is
// refused. Blanks around a number are allowed, other trailing text is not.
const NumberRow kNumbers[] = {
    {"0", true, 0},
    {"-1650779", true, -1650779},
    {"+12", true, 12},
    {" 42 ", true, 42},
    {"$FFE6CFA5", true, 0xFFE6CFA5},
    {"0xffe6cfa5", true, 0xFFE6CFA5},
    {"0X1F", true, 31},
    {"$FFFFFFFFFFFFFFFF", true, -1},
    {"9223372036854775807", true, INT64_MAX},
    {"-9223372036854775808", true, INT64_MIN},
    {"9223372036854775808", false, 0},
    {"", false, 0},
    {"$", false, 0},
    {"True", false, 0},
    {"1.5", false, 0},
    {"12abc", false, 0},
    {"$G1", false, 0},
};

std::string ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Fails after writing part of the file, as a full disk or a crash would.
class FailingIniFile : public TIniFile {
public:
    using TIniFile::TIniFile;

protected:
    // Half of the text really reaches the file before the exception, so UpdateFile has something
    // to clean up.
    void WriteContents(int fd, std::string_view text) const override
    {
        TIniFile::WriteContents(fd, text.substr(0, text.size() / 2));
        throw EFileProblem("disk full");
    }
};

} // namespace

TEST(IniFile, Numbers)
{
    for (const auto& row : kNumbers) {
        std::int64_t value = 0;
        EXPECT_EQ(ParseIniNumber(row.text, value), row.parses) << row.text;
        if (row.parses) {
            EXPECT_EQ(value, row.value) << row.text;
        }
    }
}

TEST(IniFile, KeepsOrderUnknownLinesAndAppendsMissingKeysToTheirSection)
{
    const std::string text = "; comment\n[One]\nB=2\nA = spaced\n\n[Two]\nX=1\n[One]\nLater=3\n";
    TIniFile ini;
    ini.LoadFromText(text);
    EXPECT_EQ(ini.ToText(), text);
    // Section and key are found whatever their case and without the blank before the equals sign,
    // but the blank after it belongs to the value.
    EXPECT_EQ(ini.ReadString("one", "a", "?"), " spaced");
    EXPECT_EQ(ini.ReadInteger("Two", "X", 0), 1);
    EXPECT_EQ(ini.ReadInteger("Two", "Y", 9), 9);

    ini.WriteString("One", "B", "2");   // same value: line untouched
    ini.WriteString("One", "C", "new");
    ini.WriteBool("Two", "Flag", true);
    ini.WriteBool("Three", "Off", false);
    ini.WriteString("Two", "X", "multi\nline");
    // C joins the first [One] after its last key, ahead of the empty line, and not the second
    // [One]. The line feed in X became a blank, since it would otherwise split the entry in two. A
    // new section goes to the end after an empty line.
    EXPECT_EQ(ini.ToText(),
              "; comment\n[One]\nB=2\nA = spaced\nC=new\n\n[Two]\nX=multi line\nFlag=1\n[One]\nLater=3\n\n"
              "[Three]\nOff=0\n");
    EXPECT_TRUE(ini.ReadBool("Two", "Flag", false));

    ini.DeleteKey("One", "A");
    ini.EraseSection("Two");
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"One", "One", "Three"}));
    // Later is absent because it stands in the second [One]; only the first section of that name
    // is listed.
    EXPECT_EQ(ini.ReadSection("One"), (std::vector<std::string>{"B", "C"}));
}

TEST(IniFile, FailedSaveLeavesThePreviousFile)
{
    const fs::path dir = fs::temp_directory_path() / ("orvanta-ini-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string file = (dir / "test.INI").string();

    TIniFile first(file);
    first.WriteString("S", "Key", "old");
    first.UpdateFile();
    const std::string before = ReadText(file);
    EXPECT_EQ(before, "[S]\nKey=old\n");

    FailingIniFile second(file);
    second.WriteString("S", "Key", std::string(1000, 'n'));
    EXPECT_THROW(second.UpdateFile(), EFileProblem);
    EXPECT_EQ(ReadText(file), before);
    // Exactly one entry may remain, the old file itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "temporary file left";

    // CRLF files read like LF files.
    std::ofstream(file, std::ios::binary) << "[S]\r\nKey=crlf\r\n";
    // The stream above is a temporary that closes at the end of its statement, so the text is on
    // disk before this read.
    EXPECT_EQ(TIniFile(file).ReadString("S", "Key", ""), "crlf");
    fs::remove_all(dir);
}

// A line ends at a line feed, at any run of carriage returns before one, or at a lone
// carriage return, so text written back reads back as written, value and all.
TEST(IniFile, LineEnds)
{
    struct Row {
        const char* name;
        std::string text;
        std::vector<std::string> list;   // the values of File1, File2, ... up to the first missing one
    };
    const Row rows[] = {
        {"line feeds", "[L]\nFile1=/a.pgn\nFile2=/b.pgn\n", {"/a.pgn", "/b.pgn"}},
        {"CR LF", "[L]\r\nFile1=/a.pgn\r\nFile2=/b.pgn\r\n", {"/a.pgn", "/b.pgn"}},
        {"carriage returns only", "[L]\rFile1=/a.pgn\rFile2=/b.pgn\r", {"/a.pgn", "/b.pgn"}},
        {"no line end at the end", "[L]\rFile1=/a.pgn\rFile2=/b.pgn", {"/a.pgn", "/b.pgn"}},
        {"many returns before a line feed", "[L]\r\nFile1=/a.pgn\r\r\r\nFile2=/b.pgn\n", {"/a.pgn", "/b.pgn"}},
        {"a return inside a value ends its line", "[L]\nFile1=/a\rFile2=/b.pgn\n", {"/a", "/b.pgn"}},
        {"mixed", "[L]\rFile1=/a.pgn\nFile2=/b.pgn\r\nFile3=/c.pgn\r\r", {"/a.pgn", "/b.pgn", "/c.pgn"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TIniFile ini;
        ini.LoadFromText(row.text);
        std::vector<std::string> list;
        // Counts up from File1 until a key is missing, so a line end that is not recognised shows
        // as a list that is too short or a value that is too long.
        for (int n = 1; ini.ValueExists("L", "File" + std::to_string(n)); ++n)
            list.push_back(ini.ReadString("L", "File" + std::to_string(n), ""));
        EXPECT_EQ(list, row.list);
        // The next save keeps the list.
        ini.WriteInteger("L", "Count", static_cast<int>(list.size()));
        const std::string written = ini.ToText();
        TIniFile again;
        again.LoadFromText(written);
        EXPECT_EQ(again.ToText(), written);
        for (std::size_t i = 0; i < row.list.size(); ++i)
            EXPECT_EQ(again.ReadString("L", "File" + std::to_string(i + 1), ""), row.list[i]);
    }
}

TEST(IniFile, ANewFileTakesTheUmaskReadAtStartUpWithoutSettingIt)
{
    const fs::path dir = fs::temp_directory_path() / ("orvanta-ini-mode-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const int callsBefore = gUmaskCalls;
    TIniFile ini((dir / "new.INI").string());
    ini.WriteString("S", "Key", "value");
    ini.UpdateFile();
    EXPECT_EQ(gUmaskCalls - callsBefore, 0);
    struct stat made {};
    ASSERT_EQ(::stat((dir / "new.INI").c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, NewFileMode());
    // The mask can only be read by setting it, so it is set and put back at once. The raw call
    // bypasses the counter.
    const mode_t now = static_cast<mode_t>(::syscall(SYS_umask, 022));
    ::syscall(SYS_umask, now);
    // With a mask of 022, for example, this is 0644.
    EXPECT_EQ(NewFileMode(), 0666u & ~static_cast<unsigned>(now));
    fs::remove_all(dir);
}
