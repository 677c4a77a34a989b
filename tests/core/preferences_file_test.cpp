/*
 * Checks how the preferences file is loaded, repaired and written back, measured against a golden
 * factory file. The fixture gives a test its own folders and environment. A typical test edits the
 * factory text, writes it to PreferencesFilePath(), calls LoadPreferences() and then looks at
 * gPreferences, the dialogs shown and the files on disk. The preferences are process-wide globals,
 * so the fixture sets the folders first, initializes the globals after that, and resets them when
 * the test ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Globals.h"
#include "IniFile.h"
#include "PreferenceFields.h"
#include "PreferencesFile.h"
#include "UserDialogs.h"
#include "UserFolders.h"

namespace fs = std::filesystem;

namespace {

// Binary mode leaves line endings untouched, which the byte-for-byte comparisons need. A file that
// cannot be opened reads as an empty string.
std::string ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const fs::path& file, const std::string& text)
{
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the caller goes on to load it.
    std::ofstream(file, std::ios::binary) << text;
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not expanded again: "a" to "aa" turns "aba" into "aabaa". The searched text must not be empty,
// or the loop would not end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A fresh account: its own documents folder, settings folder and a PATH without engines.
class PreferencesFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The name of a parameterized test contains a slash, as in "Loads/NoFile". Turned into an
        // underscore it stays one folder name; the process id keeps simultaneous runs apart.
        std::replace(name.begin(), name.end(), '/', '_');
        fRoot = fs::temp_directory_path() / ("orvanta-prefs-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(fRoot);
        fs::create_directories(fRoot / "settings");
        fDocuments = (fRoot / "Documents").string();
        // The value is copied before setenv replaces it, because the pointer from getenv need not
        // stay valid after that.
        fSavedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("XDG_DOCUMENTS_DIR", fDocuments.c_str(), 1);
        ::setenv("PATH", "/nonexistent", 1);
        // Code that uses this folder appends file names directly, so the trailing slash belongs to
        // the value.
        gProgramSettingsFolder = (fRoot / "settings").string() + "/";
        InitializeGlobalPreferences();
    }
    // Later tests run in the same process, so the folder, the environment and the global
    // preferences are all put back.
    void TearDown() override
    {
        fs::remove_all(fRoot);
        ::unsetenv("XDG_DOCUMENTS_DIR");
        ::setenv("PATH", fSavedPath.c_str(), 1);
        gProgramSettingsFolder.clear();
        InitializeGlobalPreferences();
    }

    // The golden factory file with this account's folders put in.
    std::string FactoryFileText() const
    {
        std::string golden = ReadText(fs::path(ORVANTA_FIXTURES_DIR) / "prefs" / "OrvantaPrefs136-factory.INI");
        golden = ReplaceAll(golden, "@DOCUMENTS@", fDocuments);
        return ReplaceAll(golden, "@PROGRAM@", GetProgramFolder());
    }
    // Looks the key up in the field table and returns the value as the text form of its type, so
    // one string comparison serves numbers, colours and texts. An unknown key fails the test and
    // yields an empty string; ASSERT_NE cannot be used here because the function returns a value.
    std::string Value(const std::string& key)
    {
        const TPreferenceField* field = FindPreferenceField(key);
        EXPECT_NE(field, nullptr) << key;
        return field ? PreferenceValueText(*field, gPreferences) : std::string();
    }

    fs::path fRoot;
    std::string fDocuments;
    std::string fSavedPath;
};

// Applies "Key=Value" (the key's own section, or "[Section]Key=Value") and "-Key" edits.
std::string EditedFile(const std::string& base, const std::vector<std::string>& edits)
{
    TIniFile ini;
    ini.LoadFromText(base);
    for (const std::string& edit : edits) {
        std::string e = edit, section = kProgramPreferencesSection;
        // "[Extra]Thing=kept" splits into the section "Extra" and the rest "Thing=kept".
        if (e.starts_with("[")) {
            section = e.substr(1, e.find(']') - 1);
            e = e.substr(e.find(']') + 1);
        }
        // For a deletion the field table decides the section. A key the table does not know is
        // deleted from the section chosen so far.
        if (e.starts_with("-")) {
            const TPreferenceField* f = FindPreferenceField(e.substr(1));
            ini.DeleteKey(f ? f->Section : section.c_str(), e.substr(1));
            continue;
        }
        // The split is at the first equals sign, so a value may contain further ones.
        std::string key = e.substr(0, e.find('=')), value = e.substr(e.find('=') + 1);
        const TPreferenceField* f = FindPreferenceField(key);
        // The table's section applies only when the edit named none. The test looks at edit
        // because e has already lost its bracket. "Unknown=value" is in no table and lands in the
        // program preferences section.
        if (f && !edit.starts_with("["))
            section = f->Section;
        ini.WriteString(section, key, value);
    }
    return ini.ToText();
}

struct FixtureRow;
void PrintTo(const FixtureRow& row, std::ostream* os);

// One way a file can look, and what loading makes of it. The two flags combine: both set means the
// whole file was rejected with a message, readingMessage alone means single values were replaced,
// and factoryDefaults alone means defaults without a message, as with no file or a wrong
// SentinelValue. Without fileExists the edits are not used.
struct FixtureRow {
    const char* name;
    bool fileExists;
    std::vector<std::string> edits;   // applied to the factory file
    bool readingMessage;              // "There was a problem reading this file: ..."
    bool factoryDefaults;             // the file's values were replaced
    std::vector<std::pair<std::string, std::string>> expected;   // key, value text after loading
};

// GoogleTest finds this function through the argument type and prints the row's name in its output
// instead of the raw bytes.
void PrintTo(const FixtureRow& row, std::ostream* os) { *os << row.name; }

// Both texts exceed a limit: CommentFontName is cut to 50 characters and a startup command to 80,
// while PGNExportEvent keeps all 90.
const std::string k60 = std::string(60, 'x');
const std::string k90 = std::string(90, 'c');

// A missing key need not give the factory value: without ZarthGameMaximum the result is 999, while
// the factory has 100. Plain numbers wrap to the width of their field: 300 becomes 44 (300 - 256),
// 4294967297 becomes 1 and -1 becomes 65535. Colours are compared as signed 32-bit decimals, so
// $FFE6CFA5 appears as -1650779. Enumerations and font sizes out of range do not wrap; they fall
// back to the factory value and cause the message.
const std::vector<FixtureRow> kFixtures = {
    {"NoFile", false, {}, false, true, {{"UserName", ""}, {"ZarthGameMaximum", "100"}}},
    {"ValidFile", true, {"UserName=fixture", "ZarthGameMaximum=7"}, false, false,
     {{"UserName", "fixture"}, {"ZarthGameMaximum", "7"}, {"SentinelValue", "252645135"}}},
    {"MissingSentinel", true, {"UserName=fixture", "-SentinelValue"}, true, true, {{"UserName", ""}}},
    {"SentinelZeroKeepsTheFiveUntouchedValues", true,
     {"UserName=fixture", "SentinelValue=0", "GameWindowState=2", "CommentFontColor=-16776961",
      "AnalysisSheetFontColor=$FF00FF00"},
     false, true,
     {{"UserName", ""}, {"GameWindowState", "2"}, {"CommentFontColor", "-16776961"},
      {"AnalysisSheetFontColor", "-16711936"}, {"CandidateFontColor", "0"}}},
    {"SentinelNotANumber", true, {"UserName=fixture", "SentinelValue=valid"}, false, true, {{"UserName", ""}}},
    {"MissingSpecialDefaultKeys", true,
     {"UserName=fixture", "-ZarthPlayingWhite", "-ZarthIncludeBlitzGames", "-ZarthAddNewMovesToRepertoire",
      "-ZarthGameMaximum", "-ImportNumberOfPlies", "-ShowFrame", "-ChessEngineNicknameUCI",
      "RootDataFolder=/data/mine/", "-BookFolder"},
     false, false,
     {{"ZarthPlayingWhite", "1"}, {"ZarthIncludeBlitzGames", "1"}, {"ZarthAddNewMovesToRepertoire", "1"},
      {"ZarthGameMaximum", "999"}, {"ImportNumberOfPlies", "0"}, {"ShowFrame", "0"},
      {"ChessEngineNicknameUCI", ""}, {"BookFolder", "/data/mine/Ebooks/"}}},
    {"EmptyPieceLetter", true, {"UserName=fixture", "KingLetter="}, true, true, {{"UserName", ""}}},
    {"MissingPieceLetter", true, {"UserName=fixture", "-QueenLetter"}, true, true, {{"UserName", ""}}},
    {"LettersOfOneCharacter", true, {"KnightLetter=S", "WhiteLetter=w"}, false, false,
     {{"KnightLetter", "S"}, {"WhiteLetter", "w"}}},
    {"LettersTheProgramCannotUseReadAsFactory", true, {"KingLetter=Koenig", "QueenLetter=\xC3\x96", "BishopLetter= "},
     true, false, {{"KingLetter", "K"}, {"QueenLetter", "Q"}, {"BishopLetter", "B"}}},
    {"HexColours", true, {"LightSquareColor=$FFE6CFA5", "DarkSquareColor=0xFFA57D5A", "FrameColor=-1"}, false,
     false, {{"LightSquareColor", "-1650779"}, {"DarkSquareColor", "-5931686"}, {"FrameColor", "-1"}}},
    {"OutOfRangeEnumerationsReadAsFactory", true,
     {"ChessPieceKind=6", "MainWindowState=3", "PromotionPiece=13", "TrainingMode=-1", "SortCandidatesBy=7",
      "DiagramFontKind=10", "TrainingRandomComputerPlays=4", "GameWindowState=9"},
     true, false,
     {{"ChessPieceKind", "3"}, {"MainWindowState", "0"}, {"PromotionPiece", "5"}, {"TrainingMode", "2"},
      {"SortCandidatesBy", "0"}, {"DiagramFontKind", "8"}, {"TrainingRandomComputerPlays", "1"},
      {"GameWindowState", "0"}}},
    {"EnumerationsInRange", true, {"SortCandidatesBy=2", "ExportComments=$2", "ChessPieceKind=5"}, false, false,
     {{"SortCandidatesBy", "2"}, {"ExportComments", "2"}, {"ChessPieceKind", "5"}}},
    {"PlainNumbersAreCutToTheirWidth", true,
     {"FigurineKingNumber=300", "GameWindowLeft=4294967297", "LanguageOffset=-1"}, false, false,
     {{"FigurineKingNumber", "44"}, {"GameWindowLeft", "1"}, {"LanguageOffset", "65535"}}},
    {"NumbersThatDoNotParseReadAsFactory", true,
     {"SpaceAroundDiagram=x7", "ZarthGameMaximum=abc", "LightSquareColor=zzz", "CandidateFontColor=zzz"}, true,
     false,
     {{"SpaceAroundDiagram", "6"}, {"ZarthGameMaximum", "100"}, {"LightSquareColor", "-1650779"},
      {"CandidateFontColor", "0"}}},
    {"FontSizesOutsideTheDialogsRangeReadAsFactory", true,
     {"CandidateFontSize=0", "CommentFontSize=-5", "PastMovesFontSize=100000", "AnalysisSheetFontSize=11",
      "DiagramFontSize=80"},
     true, false,
     {{"CandidateFontSize", "35"}, {"CommentFontSize", "18"}, {"PastMovesFontSize", "24"},
      {"AnalysisSheetFontSize", "12"}, {"DiagramFontSize", "80"}}},
    {"Booleans", true, {"LogChessEngine=2", "ZarthIncludeRapidGames=True", "ShowFrame=True", "SoundIsOn=0"},
     false, false,
     {{"LogChessEngine", "1"}, {"ZarthIncludeRapidGames", "1"}, {"ShowFrame", "0"}, {"SoundIsOn", "0"}}},
    {"OverLongTextsAreCut", true,
     {"PGNExportRound=12345", "PGNExportDateYear=19999", "PGNExportDateMonth=123",
      "CommentFontName=" + k60, "UCIChessEngineStartupCommands1=" + k90, "SelectPositionsSetName=" + std::string(300, 's'),
      "PGNExportEvent=" + k90},
     false, false,
     {{"PGNExportRound", "12"}, {"PGNExportDateYear", "1999"}, {"PGNExportDateMonth", "12"},
      {"CommentFontName", std::string(50, 'x')}, {"UCIChessEngineStartupCommands1", std::string(80, 'c')},
      {"SelectPositionsSetName", std::string(255, 's')}, {"PGNExportEvent", k90}}},
};

} // namespace

// TEST_P needs a fixture that provides GetParam(). The tests without a table stay on the base
// class, which has no parameter.
class PreferencesFixtures : public PreferencesFile, public ::testing::WithParamInterface<FixtureRow> {};

TEST_P(PreferencesFixtures, Loads)
{
    const FixtureRow& row = GetParam();
    if (row.fileExists)
        WriteText(PreferencesFilePath(), EditedFile(FactoryFileText(), row.edits));
    // Has to exist before loading starts, so that the messages are recorded.
    ScopedScriptedDialogs dialogs;
    LoadPreferences();

    // A file rejected as a whole is kept beside the new one, and the message says so.
    const bool keptBeside = row.readingMessage && row.factoryDefaults;
    std::string problem = "There was a problem reading this file: OrvantaPrefs136.INI";
    if (keptBeside)
        problem += "\rIt was kept as \"OrvantaPrefs136.INI.unreadable\"; the factory settings are used.";
    // Counts only messages that name the preferences file. On an account without a documents
    // folder, loading can also announce the folder it created, and that must not count as a
    // reading problem.
    int shownProblem = 0;
    for (const auto& shown : dialogs->AllShown())
        shownProblem += shown.text.find("OrvantaPrefs136.INI") != std::string::npos;
    EXPECT_EQ(shownProblem, row.readingMessage ? 1 : 0);
    if (row.readingMessage) {
        // The problem has to be the first message shown. The size is tested first so that an empty
        // list fails the check instead of being indexed.
        EXPECT_TRUE(dialogs->AllShown().size() > 0 && dialogs->AllShown()[0].text == problem);
    }
    EXPECT_EQ(fs::exists(PreferencesFilePath() + ".unreadable"), keptBeside);
    // Whatever the file held, memory ends up with the valid sentinel, including the rows where it
    // was 0, missing or not a number.
    EXPECT_EQ(gPreferences.SentinelValue, kPreferencesSentinelValue);
    // The value 100 tells real factory defaults from a merely missing key, which would give 999.
    if (row.factoryDefaults) {
        EXPECT_EQ(gPreferences.ZarthGameMaximum, 100);
        EXPECT_EQ(gPreferences.UCIChessEngineStartupCommands[1], "uci");
    }
    for (const auto& [key, value] : row.expected)
        EXPECT_EQ(Value(key), value) << key;
}

// The row names become part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Rows, PreferencesFixtures, ::testing::ValuesIn(kFixtures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreferencesFile, MissingRootFolderReadsTheDocumentsFolder)
{
    // BookFolder is removed too, because a missing one is built from the root folder. That shows
    // the documents folder reaching both values.
    WriteText(PreferencesFilePath(), EditedFile(FactoryFileText(), {"-RootDataFolder", "-BookFolder"}));
    LoadPreferences();
    EXPECT_EQ(gPreferences.RootDataFolder, fDocuments + "/Orvanta 2016/");
    EXPECT_EQ(gPreferences.BookFolder, fDocuments + "/Orvanta 2016/Ebooks/");
}

TEST_F(PreferencesFile, FirstStartCreatesTheFoldersAndWritesTheFactoryFile)
{
    ScopedScriptedDialogs dialogs;
    LoadPreferences();
    const std::string root = fDocuments + "/Orvanta 2016/";
    // TakeShown() also empties the record, so the check at the end of this test sees only messages
    // from the second start.
    auto shown = dialogs->TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "A folder has been created for the Orvanta documents.\r" + root);
    // The empty name stands for the root folder itself.
    for (const char* sub : {"", "EPD", "Temp", "Ebooks", "Ebooks/Games"})
        EXPECT_TRUE(fs::is_directory(root + sub)) << sub;
    // These folders are not created at the start even though a default path may lead into one:
    // ASCIIFileName below points into "Text".
    for (const char* sub : {"Game Trees", "Text", "Analysis"})
        EXPECT_FALSE(fs::exists(root + sub)) << sub;
    EXPECT_EQ(gPreferences.PGNExportFileName, root + "Ebooks/Games/EXPORT.PGN");
    EXPECT_EQ(gPreferences.ASCIIFileName, root + "Text/EXPORT.TXT");
    EXPECT_EQ(gPreferences.EPDFileName, root + "EPD/POSITION.EPD");
    // SetUp points PATH at a folder that does not exist, so an engine installed on the test
    // machine's PATH cannot change this value.
    EXPECT_EQ(gPreferences.ChessEngineUCIFileName, "/usr/games/stockfish");

    // The full key order of a factory file, compared as a file.
    SavePreferencesToINIFile();
    std::string written = ReadText(PreferencesFilePath());
    std::string golden = FactoryFileText();
    // On a mismatch the written file is saved outside fRoot, which TearDown deletes. The
    // placeholders are put back so that it can be compared directly with the golden file.
    if (written != golden)
        WriteText(fRoot.parent_path() / "OrvantaPrefs136-factory.actual.INI",
                  ReplaceAll(ReplaceAll(written, fDocuments, "@DOCUMENTS@"), GetProgramFolder(), "@PROGRAM@"));
    EXPECT_EQ(written, golden);

    // A second start finds the folder and says nothing.
    InitializeGlobalPreferences();
    // The preferences file is removed but the documents folder stays, so the silence of the second
    // start depends on the folder alone.
    fs::remove(PreferencesFilePath());
    LoadPreferences();
    EXPECT_TRUE(dialogs->TakeShown().empty());
}

TEST_F(PreferencesFile, WriteReadWriteIsByteIdenticalAndKeepsUnknownKeys)
{
    // Mixes an unknown section, unknown keys in known sections, a startup command numbered 21, a
    // colour in hexadecimal and two missing keys, so one round trip covers them together.
    const std::string start = EditedFile(FactoryFileText(),
        {"[Extra]Thing=kept", "Unknown=value", "UCIChessEngineStartupCommands21=go", "[Diagram2DPreferences]Odd=1",
         "LightSquareColor=$FFE6CFA5", "-ShowWelcomeMessage", "-ZarthHandle"});
    WriteText(PreferencesFilePath(), "; written by hand\n" + start);
    LoadPreferences();
    SavePreferencesToINIFile();
    const std::string first = ReadText(PreferencesFilePath());
    // Resets memory between the rounds, so the second file can only repeat what was read from the
    // first.
    InitializeGlobalPreferences();
    LoadPreferences();
    SavePreferencesToINIFile();
    // The first written file is the reference, not the input, because the first save already
    // normalizes: the hexadecimal colour becomes a signed decimal and missing keys are added.
    EXPECT_EQ(ReadText(PreferencesFilePath()), first);

    TIniFile ini(PreferencesFilePath());
    EXPECT_EQ(ini.ReadString("Extra", "Thing", ""), "kept");
    EXPECT_EQ(ini.ReadString("ProgramPreferences", "Unknown", ""), "value");
    EXPECT_EQ(ini.ReadString("ProgramPreferences", "UCIChessEngineStartupCommands21", ""), "go");
    EXPECT_EQ(ini.ReadString("Diagram2DPreferences", "Odd", ""), "1");
    EXPECT_EQ(ini.ReadString("Diagram2DPreferences", "LightSquareColor", ""), "-1650779");
    EXPECT_TRUE(first.starts_with("; written by hand\n[ProgramPreferences]\n"));
    // Missing keys come back at the end of their section; SentinelValue stays where it was.
    const auto keys = ini.ReadSection("ProgramPreferences");
    ASSERT_GE(keys.size(), 3u);
    // The restored keys come back in the program's own order, not in the order they were deleted
    // above, and they follow the unknown keys that were already in the section.
    EXPECT_EQ(keys[keys.size() - 2], "ZarthHandle");
    EXPECT_EQ(keys.back(), "ShowWelcomeMessage");
}

// SetFactoryDefaultPreferences() is not a full reset. GameWindowState and the candidate font
// colour keep what they had, while ZarthGameMaximum goes from 5 to 100 and gStringResourceBase
// from 7 to 0.
TEST_F(PreferencesFile, FactoryDefaultsKeepTheFiveUntouchedValues)
{
    gPreferences.GameWindowState = kWindowStateMaximized;
    gPreferences.CandidateFont.Color = 0xFF112233;
    gPreferences.ZarthGameMaximum = 5;
    gStringResourceBase = 7;
    SetFactoryDefaultPreferences();
    EXPECT_EQ(gPreferences.GameWindowState, kWindowStateMaximized);
    EXPECT_EQ(gPreferences.CandidateFont.Color, 0xFF112233u);
    EXPECT_EQ(gPreferences.ZarthGameMaximum, 100);
    EXPECT_EQ(gStringResourceBase, 0);
    EXPECT_EQ(gPreferences.SelectPositionsSetName, "Position Set 1");
}

TEST_F(PreferencesFile, ReadingFailures)
{
    // The reader called directly throws, where LoadPreferences() falls back to the factory
    // settings. A file that does not exist counts as a failure here.
    EXPECT_THROW(GetPreferencesFromINIFile(PreferencesFilePath()), EInternalCheck);
    WriteText(PreferencesFilePath(), "[ProgramPreferences]\nUserName=x\n");
    try {
        GetPreferencesFromINIFile(PreferencesFilePath());
        // Reached only if nothing was thrown. The try block replaces EXPECT_THROW because the text
        // of the exception is checked too.
        FAIL() << "a file without SentinelValue was read";
    } catch (const EInternalCheck& e) {
        EXPECT_STREQ(e.what(), "LoadPreferencesFromINIFile SentinelValue missing");
    }
    // The sentinel is checked before values are taken over, so the "x" from the rejected file must
    // not show up.
    EXPECT_EQ(gPreferences.UserName, "");   // nothing is read
}

TEST_F(PreferencesFile, SaveFailureReachesTheCaller)
{
    // The parent of the preferences file does not exist, so saving has to throw rather than create
    // the folder or fail silently.
    gProgramSettingsFolder = (fRoot / "no such folder").string() + "/";
    EXPECT_THROW(SavePreferencesToINIFile(), EFileProblem);
}
