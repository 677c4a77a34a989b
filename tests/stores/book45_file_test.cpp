// Ebook files: the schema as created, opening and upgrading each data version, the ebook's
// preferences row, rename and copy.

#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <memory>
#include <optional>

#include "EbookTestSupport.h"
#include "RunProgram.h"

using namespace ebooktest;
namespace fs = std::filesystem;

namespace {

// The sqlite3 tool's output for the statements on the file; a missing tool fails.
std::string Sqlite3(const std::string& file, const std::string& statements)
{
    const std::string sqlite3 = FindProgram({"sqlite3"});
    EXPECT_FALSE(sqlite3.empty()) << "sqlite3 is missing (Debian package sqlite3)";
    return sqlite3.empty() ? std::string() : RunProgram(sqlite3, {"-batch", file, statements}, "");
}

// Takes the texts out of the list, so each call reports only what was shown since the last one.
// The tests rely on this when they expect the same message again.
std::vector<std::string> TextsShown(ScopedScriptedDialogs& dialogs)
{
    std::vector<std::string> texts;
    for (const auto& s : dialogs->TakeShown())
        texts.push_back(s.text);
    return texts;
}

struct EbookFolder : ::testing::Test {
    fs::path dir = ScratchFolder("file");
    fs::path file = dir / "Repertoire.4MD";
    ScopedScriptedDialogs dialogs;
    void TearDown() override { fs::remove_all(dir); }

    // An ebook with one position, one name, one speed-learning row and a window width of 900.
    void MakeEbook(const fs::path& path)
    {
        // CreateDatabase writes the file but leaves the book closed, hence the separate open. The
        // width of 900 differs from the default of 1111, which later shows whether the preferences
        // were kept or reset.
        TBook45 book;
        book.CreateDatabase(path.string());
        book.OpenDatabase(path.string());
        TPositionInformation info;
        info.Board = TChessPosition::InitialBoard();
        book.UpdateEverything(info);
        book.UpdateBoardName(info.Board, "Start");
        book.AddSpeedLearningBoard(info.Board, Move(14, 34));
        book.SetNormalWindowSizePreferences(5, 5, 900, 644, 473, 413, 130, 135, 276, 102);
        book.CloseDatabase();
    }
    int Count(const fs::path& path, const std::string& table)
    {
        // The leading 0 turns an empty result into 0, where stoi would otherwise throw; "1"
        // becomes "01", still 1.
        return std::stoi("0" + RawText(path, "SELECT count(*) FROM " + table));
    }
    bool HasTable(const fs::path& path, const std::string& table)
    {
        TSqliteDatabase db;
        db.Open(path.string(), false);
        return db.TableExists(table);
    }
};

} // namespace

// Compares the whole schema, the data version and the default preferences row with a fixed text,
// read by the sqlite3 tool so that none of the program's own database code takes part in the
// reading. After that the same file is opened as a book, and its answers must agree with what the
// tool printed.
TEST_F(EbookFolder, CreatedEbookAsTheCommandLineToolSeesIt)
{
    TBook45 book;
    ASSERT_TRUE(book.CreateDatabase(file.string()));
    EXPECT_FALSE(book.IsOpen());
    const std::string out = Sqlite3(file.string(), "SELECT type, name, sql FROM sqlite_master ORDER BY rowid;"
                                                     " PRAGMA user_version; SELECT * FROM tEbookPreferences106;"
                                                     " SELECT count(*) FROM tEbookPreferences106; PRAGMA integrity_check;");
    // SQLite keeps the column list of a CREATE statement as it was written, so even the runs of
    // spaces count here. Automatic indexes have no SQL, which is why their lines end in a bar. In
    // the preferences row the normal panel sizes run 135, 276, 102, 130 but the full-screen ones
    // 135, 130, 276, 102, because the past moves column stands in another place.
    const std::string expected =
        "table|tMainPosition|CREATE TABLE tMainPosition (fboard CHAR(70)   PRIMARY KEY,fstatic_informant_rate INT, "
        "fbacksolved_informant_rate INT, ftotal_variations_in_tree INT, fnumeric_assessment INT, fcertainty INT, "
        "fopening_code CHAR(9), fcomments TEXT, fscript_commands TEXT, fcandidate_moves TEXT, funcandidate_moves "
        "TEXT)\n"
        "index|sqlite_autoindex_tMainPosition_1|\n"
        "table|tBoardName|CREATE TABLE tBoardName (fboard CHAR(70)   PRIMARY KEY, fboard_name VARCHAR(41))\n"
        "index|sqlite_autoindex_tBoardName_1|\n"
        "index|iboardnamesbyboardname|CREATE INDEX iboardnamesbyboardname ON tBoardName (fboard_name)\n"
        "table|tTraining|CREATE TABLE tTraining (fboard CHAR(70)   PRIMARY KEY,ftraining_successes INT)\n"
        "index|sqlite_autoindex_tTraining_1|\n"
        "table|tSpeedLearning|CREATE TABLE tSpeedLearning (fboard CHAR(70)   PRIMARY KEY,fmove CHAR(4))\n"
        "index|sqlite_autoindex_tSpeedLearning_1|\n"
        "table|tBoardTag|CREATE TABLE tBoardTag (fboard CHAR(70)   PRIMARY KEY,ftag_number INT)\n"
        "index|sqlite_autoindex_tBoardTag_1|\n"
        "table|tEbookPreferences106|CREATE TABLE tEbookPreferences106 (fread_only INT,fuse_safety_mode INT,"
        "fplay_multimedia_automatically INT,fwhite_at_bottom INT,fwindow_state INT,fwindow_left INT,fwindow_top INT,"
        "fwindow_width INT,fwindow_height INT,fnormal_left_panel_width INT,fnormal_bottom_panel_height INT,"
        "fnormal_comment_panel_height INT,fnormal_engine_right_panel_width INT,fnormal_engine_panel_height INT,"
        "fnormal_past_moves_panel_height INT,ffullscreen_left_panel_width INT,ffullscreen_bottom_panel_height INT,"
        "ffullscreen_comment_panel_height INT,ffullscreen_past_moves_panel_height INT,"
        "ffullscreen_engine_right_panel_width INT,ffullscreen_engine_panel_height INT,"
        "flast_platform_to_open_this_database INT)\n"
        "table|tBookmarkPosition|CREATE TABLE tBookmarkPosition (fboard CHAR(70)   PRIMARY KEY)\n"
        "index|sqlite_autoindex_tBookmarkPosition_1|\n"
        "table|tBookmarkPastMoves|CREATE TABLE tBookmarkPastMoves (fPly INT   PRIMARY KEY,fFromSquare INT,"
        "fToSquare INT,fPromotionPiece INT,fDiacritic INT)\n"
        "index|sqlite_autoindex_tBookmarkPastMoves_1|\n"
        "106\n"
        "0|0|0|1|0|5|5|1111|644|473|413|135|276|102|130|473|413|135|130|276|102|1\n"
        "1\n"
        "ok\n";
    EXPECT_EQ(out, expected);

    book.OpenDatabase(file.string());
    EXPECT_EQ(book.GetDataVersion(), 106);
    EXPECT_EQ(book.GetPragma("user_version"), "106");
    EXPECT_EQ(book.GetDriverName(), std::string("SQLite ") + sqlite3_libversion());
    EXPECT_EQ(book.NumberOfPositions(), 0);
    EXPECT_EQ(book.GetEbookPreferences(), TEbookPreferencesRecord{});
    EXPECT_TRUE(book.TableExists("tSpeedLearning"));
    book.Connection().Exec("DROP TABLE tSpeedLearning");
    EXPECT_FALSE(book.TableExists("tSpeedLearning"));
    EXPECT_THROW(book.GetPragma("user_version; DROP TABLE tMainPosition"), EInternalCheck);
    EXPECT_TRUE(book.TableExists("tMainPosition"));
    EXPECT_EQ(dialogs->Count(), 0u);
}

// Creating over an existing ebook starts it afresh: the one position of MakeEbook is gone. Opening
// a name that has no file throws and must leave no new file behind, although SQLite itself can
// create a database on opening.
TEST_F(EbookFolder, CreateReplacesAndOpenRefusesMissingFiles)
{
    MakeEbook(file);
    TBook45 book;
    book.CreateDatabase(file.string());
    book.OpenDatabase(file.string());
    EXPECT_EQ(book.NumberOfPositions(), 0);
    EXPECT_EQ(book.GetFileName(), file.string());

    const fs::path missing = dir / "missing.4MD";
    TBook45 other;
    try {
        other.OpenDatabase(missing.string());
        ADD_FAILURE();
    } catch (const EInternalCheck& e) {
        EXPECT_STREQ(e.what(), "OpenDatabase() - Database file does not exist.  Folder or file name may have "
                               "illegal characters.");
    }
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_FALSE(other.IsOpen());
}

// Files that SQLite cannot read as an ebook raise one exception in the user's words, which
// the caller shows; the store itself shows nothing, and the file is left as it was.
TEST_F(EbookFolder, FilesThatAreNotEbooksAreRefusedUnchanged)
{
    const fs::path empty = dir / "empty.4MD";
    // A readable SQLite database that lacks the ebook's tables, so it must be told apart by its
    // content.
    RawExec(empty, "PRAGMA user_version=0");
    RawExec(empty, "CREATE TABLE other (x INT)");
    const fs::path garbage = dir / "garbage.4MD";
    {
        std::ofstream out(garbage);
        for (int i = 0; i < 100; ++i)
            out << "this is not a database file, only some text. ";
    }
    const fs::path nothing = dir / "nothing.4MD";
    // SQLite takes a file of zero bytes for an empty database, so this one too is refused for what
    // it lacks and not as unreadable.
    std::ofstream{nothing};
    // A real ebook whose schema page is overwritten in the middle.
    const fs::path damaged = dir / "damaged.4MD";
    {
        TBook45 made;
        made.CreateDatabase(damaged.string());
        std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
        // The first 100 bytes, SQLite's file header, stay as they were, and bytes 200 to 3199 are
        // overwritten. The file is still recognised as a database, hence the message about damage.
        f.seekp(200);
        f << std::string(3000, '\x7f');
    }
    // Cut off within its first page.
    const fs::path halfHeader = dir / "half.4MD";
    {
        TBook45 made;
        made.CreateDatabase(halfHeader.string());
        // Sixty bytes keep the SQLite signature at the start but cut its 100-byte header short, so
        // this counts as a damaged ebook and not as a foreign file.
        fs::resize_file(halfHeader, 60);
    }
    // Each message is the file name, a carriage return and the reason. Foreign and empty files get
    // one reason, files that began as ebooks the other.
    struct Row {
        fs::path file;
        const char* message;
    } rows[] = {
        {empty, "empty.4MD\rThis file is not an ebook."},
        {garbage, "garbage.4MD\rThis file is not an ebook."},
        {nothing, "nothing.4MD\rThis file is not an ebook."},
        {damaged, "damaged.4MD\rThis ebook is damaged and cannot be read."},
        {halfHeader, "half.4MD\rThis ebook is damaged and cannot be read."},
    };
    for (bool allow : {true, false}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(r.file.filename().string() + (allow ? " updates" : " no updates"));
            // The bytes are compared before and after, with updates allowed too, because an
            // upgrade begun before the file was recognised would change it.
            const std::string before = ReadWholeFile(r.file);
            TBook45 book;
            book.SetAllowUpdates(allow);
            try {
                book.OpenDatabase(r.file.string());
                ADD_FAILURE() << "opened";
            } catch (const EDatabaseProblem& e) {
                EXPECT_STREQ(e.what(), r.message);
            }
            EXPECT_TRUE(dialogs->TakeShown().empty());
            EXPECT_FALSE(book.IsOpen());
            EXPECT_EQ(ReadWholeFile(r.file), before);
        }
    }
    EXPECT_FALSE(HasTable(empty, "tEbookPreferences106"));
    EXPECT_EQ(RawText(empty, "PRAGMA user_version"), "0");
}

// One row describes a file by its version and by whether it holds tSpeedLearning, then gives what
// opening must leave. The values for after the opening count only with updates allowed; without
// them the test expects the file's own version and rows.
struct UpgradeCase {
    const char* name;
    int version;
    bool speedLearningTable;   // the file holds tSpeedLearning before opening
    bool expectMessage;        // a message for this version (when allowed and not silent)
    const char* message;
    int versionAfter;          // when updates are allowed
    bool preferencesReset;
    int speedLearningRowsAfter;
};

// Each data version, opened with updates allowed or not and silently or not.
TEST_F(EbookFolder, UpgradeOfEveryDataVersion)
{
    const std::string older103 = "This database is in an older format. (data version 103) It will be updated automatically.";
    const std::string older104 =
        "This database is in an older format. (data version 104/105) It will be updated automatically.";
    const std::string newer =
        "This database is in a format made by a newer version of the program.  Using the newer program is recommended.";
    // Versions 103 to 105 bring a message and end at 106, but with different losses: 103 resets
    // the preferences and keeps the speed-learning row, while 104 and 105 keep the preferences and
    // leave that table empty. 0 and 102 are raised to 106 without a message, and 107 and 300 keep
    // their number.
    const UpgradeCase cases[] = {
        {"0", 0, true, false, "", 106, false, 1},
        {"102", 102, true, false, "", 106, false, 1},
        {"103 without speed learning", 103, false, true, older103.c_str(), 106, true, 0},
        {"103 with speed learning", 103, true, true, older103.c_str(), 106, true, 1},
        {"104", 104, true, true, older104.c_str(), 106, false, 0},
        {"105", 105, true, true, older104.c_str(), 106, false, 0},
        {"105 without speed learning", 105, false, true, older104.c_str(), 106, false, 0},
        {"106", 106, true, false, "", 106, false, 1},
        {"107", 107, true, true, newer.c_str(), 107, false, 1},
        {"300", 300, true, true, newer.c_str(), 300, false, 1},
    };
    const fs::path fixture = dir / "fixture.4MD";
    MakeEbook(fixture);
    // Ten files times two settings of two values each give 40 openings. Each starts from a fresh
    // copy of the fixture, because an upgrade changes the file.
    for (const auto& t : cases)
        for (bool allow : {true, false})
            for (bool silent : {false, true}) {
                SCOPED_TRACE(std::string(t.name) + (allow ? " allowed" : " not allowed")
                             + (silent ? " silent" : ""));
                fs::copy_file(fixture, file, fs::copy_options::overwrite_existing);
                // Only the version number is made old; apart from tSpeedLearning the tables are
                // those of a current ebook, so the number steers the upgrade.
                RawExec(file, "PRAGMA user_version=" + std::to_string(t.version));
                if (!t.speedLearningTable)
                    RawExec(file, "DROP TABLE tSpeedLearning");
                {
                    TBook45 book;
                    book.SetAllowUpdates(allow);
                    book.SetUpdateSilently(silent);
                    book.OpenDatabase(file.string());
                    // Silence covers the notice of an automatic update, not the warning about a
                    // newer format. With updates not allowed neither is shown.
                    const bool newerFile = t.version >= 107;
                    std::vector<std::string> expected;
                    if (allow && t.expectMessage && (!silent || newerFile))
                        expected.push_back("Repertoire.4MD\r" + std::string(t.message));
                    EXPECT_EQ(TextsShown(dialogs), expected);
                    EXPECT_EQ(book.GetDataVersion(), allow ? t.versionAfter : t.version);
                    const bool reset = allow && t.preferencesReset;
                    // The fixture's 900 survives unless the preferences are reset to the default
                    // 1111, as for version 103 with updates allowed.
                    EXPECT_EQ(book.GetEbookPreferences().NormalWindowWidth, reset ? 1111 : 900);
                    EXPECT_EQ(book.NumberOfPositions(), 1);
                    EXPECT_EQ(book.NumberOfBoardNames(), 1);
                    if (allow || t.speedLearningTable)
                        EXPECT_EQ(book.NumberOfSpeedLearningBoards(), allow ? t.speedLearningRowsAfter : 1);
                    else
                        EXPECT_FALSE(book.TableExists("tSpeedLearning"));
                    book.CloseDatabase();
                }
                EXPECT_EQ(RawText(file, "PRAGMA integrity_check"), "ok");
            }
}

// Tells two states apart: an absent table is made again with one default row and no message, while
// a table without its row is reported to the user.
TEST_F(EbookFolder, MissingOrEmptyPreferencesTable)
{
    MakeEbook(file);
    RawExec(file, "DROP TABLE tEbookPreferences106");
    {
        TBook45 book;
        book.OpenDatabase(file.string());
        EXPECT_EQ(book.GetEbookPreferences(), TEbookPreferencesRecord{});
        book.CloseDatabase();
    }
    EXPECT_EQ(Count(file, "tEbookPreferences106"), 1);

    // A version 103 file without the table is upgraded too.
    RawExec(file, "DROP TABLE tEbookPreferences106");
    RawExec(file, "PRAGMA user_version=103");
    {
        TBook45 book;
        book.SetUpdateSilently(true);
        book.OpenDatabase(file.string());
        EXPECT_EQ(book.GetDataVersion(), 106);
        EXPECT_EQ(book.GetEbookPreferences(), TEbookPreferencesRecord{});
        book.CloseDatabase();
    }
    EXPECT_TRUE(dialogs->TakeShown().empty());

    RawExec(file, "DELETE FROM tEbookPreferences106");
    TBook45 book;
    // Set before opening; with no stored row to replace it, the value must still be there
    // afterwards.
    book.SetWindowState(kWindowStateMaximized);
    book.OpenDatabase(file.string());
    EXPECT_EQ(TextsShown(dialogs), std::vector<std::string>{"Ebook Preferences were not found."});
    EXPECT_EQ(book.GetEbookPreferences().WindowState, kWindowStateMaximized);
    // TextsShown above emptied the list, so this one message came from the call to
    // GetEbookPreferences.
    EXPECT_EQ(dialogs->TakeShown().size(), 1u);
    book.CloseDatabase();
}

// assignments puts a value into the stored row, check looks at what opening makes of it, and
// savedBack is the SQL expression whose text must equal savedValues after a save.
struct PreferencesRow {
    const char* name;
    const char* assignments;   // SQL SET list applied to the stored row
    std::function<void(const TEbookPreferencesRecord&)> check;
    const char* savedBack;     // columns read after the next save
    const char* savedValues;
};

TEST_F(EbookFolder, PreferencesRowReadAndWritten)
{
    MakeEbook(file);
    const PreferencesRow rows[] = {
        {"platform 2 height", "flast_platform_to_open_this_database = 2, fwindow_height = 700",
         [](const TEbookPreferencesRecord& p) {
             // A row last saved on platform 2 has its height lowered by 38, from 700 to 662. The
             // save then writes platform 1, so the next opening does not lower it again.
             EXPECT_EQ(p.NormalWindowHeight, 662);
             EXPECT_EQ(p.LastPlatformToOpenThisDatabase, 1);
         },
         "fwindow_height || ' ' || flast_platform_to_open_this_database", "662 1"},
        {"read-only 5", "fread_only = 5", [](const TEbookPreferencesRecord& p) { EXPECT_TRUE(p.ReadOnly); },
         "fread_only", "1"},
        {"window state out of range", "fwindow_state = 7",
         [](const TEbookPreferencesRecord& p) { EXPECT_EQ(p.WindowState, kWindowStateNormal); }, "fwindow_state", "0"},
        {"negative window state", "fwindow_state = -1",
         [](const TEbookPreferencesRecord& p) { EXPECT_EQ(p.WindowState, kWindowStateNormal); }, "fwindow_state", "0"},
        {"maximized", "fwindow_state = 2",
         [](const TEbookPreferencesRecord& p) { EXPECT_EQ(p.WindowState, kWindowStateMaximized); }, "fwindow_state", "2"},
        {"flags", "fuse_safety_mode = 1, fplay_multimedia_automatically = -3, fwhite_at_bottom = 0",
         [](const TEbookPreferencesRecord& p) {
             // Nonzero numbers, -3 here and 5 above, read as true and are saved as 1. The joined
             // text "110" is the three flags side by side.
             EXPECT_TRUE(p.UsingSafetyMode && p.PlayMultimediaAutomatically);
             EXPECT_FALSE(p.WhiteAtBottom);
         },
         "fuse_safety_mode || fplay_multimedia_automatically || fwhite_at_bottom", "110"},
    };
    const fs::path fixture = dir / "fixture.4MD";
    fs::copy_file(file, fixture);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        fs::copy_file(fixture, file, fs::copy_options::overwrite_existing);
        RawExec(file, std::string("UPDATE tEbookPreferences106 SET ") + r.assignments);
        // Declared inside the loop, so the book is destroyed, and saves once more, before the next
        // turn copies the fixture over the file.
        TBook45 book;
        book.OpenDatabase(file.string());
        r.check(book.GetEbookPreferences());
        book.SaveEbookPreferences();
        EXPECT_EQ(RawText(file, std::string("SELECT ") + r.savedBack + " FROM tEbookPreferences106"), r.savedValues);
    }

    TBook45 book;
    book.OpenDatabase(file.string());
    // Fractions are cut off toward zero: 472.9 gives 472, -0.5 gives 0 and 130.99 gives 130.
    // Values beyond a 32-bit integer stop at its limits, so 1e12 is stored as 2147483647 and -1e12
    // as -2147483648.
    book.SetMaximizedWindowSizePreferences(472.9f, -0.5f, 1e12f, -1e12f, 130.99f, 7);
    EXPECT_EQ(RawText(file, "SELECT ffullscreen_left_panel_width || ' ' || ffullscreen_bottom_panel_height || ' ' || "
                            "ffullscreen_past_moves_panel_height || ' ' || ffullscreen_comment_panel_height || ' ' || "
                            "ffullscreen_engine_right_panel_width FROM tEbookPreferences106"),
              "472 0 2147483647 -2147483648 130");
    EXPECT_EQ(book.GetEbookPreferences().FullScreenLeftPanelWidth, 472.0f);

    // SetReadOnly saves only when the value changes.
    book.SetReadOnly(true);
    EXPECT_EQ(RawText(file, "SELECT fread_only FROM tEbookPreferences106"), "1");
    // The 1 is written past the open book as a marker, since the book still holds 5. It survives
    // the repeated SetReadOnly(true), and the change to false saves the whole row and brings 5
    // back; "50" is that 5 followed by read-only 0.
    RawExec(file, "UPDATE tEbookPreferences106 SET fwindow_left = 1");
    book.SetReadOnly(true);
    EXPECT_EQ(RawText(file, "SELECT fwindow_left FROM tEbookPreferences106"), "1");
    book.SetReadOnly(false);
    EXPECT_EQ(RawText(file, "SELECT fwindow_left || fread_only FROM tEbookPreferences106"), "50");

    // A failing insert leaves the old row in place.
    RawExec(file, "CREATE TRIGGER refuse BEFORE INSERT ON tEbookPreferences106 BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(book.SaveEbookPreferences(), EDatabaseProblem);
    EXPECT_EQ(dialogs->TakeShown().size(), 1u);
    EXPECT_EQ(Count(file, "tEbookPreferences106"), 1);
    // The trigger has to go before an open book is destroyed, because the destructor saves and the
    // insert would be refused again.
    RawExec(file, "DROP TRIGGER refuse");

    // Destroying an open store saves its preferences.
    {
        TBook45 closing;
        closing.OpenDatabase(file.string());
        closing.SetWindowState(kWindowStateMaximized);
        closing.SetWhiteAtBottom(false);
    }
    EXPECT_EQ(RawText(file, "SELECT fwindow_state || fwhite_at_bottom FROM tEbookPreferences106"), "20");
}

TEST_F(EbookFolder, RenameWithinTheFolder)
{
    MakeEbook(file);
    TBook45 book;
    book.OpenDatabase(file.string());
    // The characters /, ? and * are dropped and the ending is added, giving "abc.4MD". The book
    // stays open and goes on under the new name.
    book.RenameDatabase("a/b?c*");
    const fs::path renamed = dir / "abc.4MD";
    EXPECT_TRUE(fs::exists(renamed));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(book.IsOpen());
    EXPECT_EQ(book.GetFileName(), renamed.string());
    EXPECT_EQ(book.NumberOfPositions(), 1);

    struct Refused {
        const char* name;
        const char* message;
    };
    MakeEbook(dir / "taken.4MD");
    // "/?" has nothing left once its characters are dropped, so it counts as blank. Both refusals
    // must come without losing the open book.
    const Refused refused[] = {
        {"/?", "TBook45.RenameDatabase() The new file name is blank."},
        {"taken", "RenameFile() failed. The target file already exists."},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        try {
            book.RenameDatabase(r.name);
            ADD_FAILURE();
        } catch (const EInternalCheck& e) {
            EXPECT_STREQ(e.what(), r.message);
        }
        EXPECT_TRUE(book.IsOpen());
        EXPECT_EQ(book.NumberOfPositions(), 1);
        EXPECT_TRUE(fs::exists(renamed));
    }
    EXPECT_EQ(Count(dir / "taken.4MD", "tMainPosition"), 1);

    TBook45 closed;
    EXPECT_THROW(closed.RenameDatabase("x"), EInternalCheck);
    EXPECT_THROW(closed.CopyDatabaseTo((dir / "x.4MD").string()), EInternalCheck);
}

// Refusals come in two kinds: a target that is the same file or already exists gives a message and
// false, while a name without a folder or without a file part throws. In each case the book stays
// open.
TEST_F(EbookFolder, CopyNeverOverwrites)
{
    MakeEbook(file);
    TBook45 book;
    book.OpenDatabase(file.string());

    // The same file, also by another spelling of its path; another letter case is another file.
    for (const fs::path& same : {file, dir / "." / file.filename()}) {
        EXPECT_FALSE(book.CopyDatabaseTo(same.string()));
        EXPECT_EQ(TextsShown(dialogs), std::vector<std::string>{"Cannot copy a file to itself."});
        EXPECT_TRUE(book.IsOpen());
    }
    std::string upper = file.string();
    // "Repertoire.4MD" has 14 characters, so the replacement starts at the file name and covers
    // its first ten, leaving the folder and the ending alone. This needs a file system that tells
    // letter case apart.
    upper.replace(upper.size() - 14, 10, "REPERTOIRE");
    EXPECT_TRUE(book.CopyDatabaseTo(upper));
    EXPECT_TRUE(dialogs->TakeShown().empty());
    EXPECT_EQ(Count(upper, "tMainPosition"), 1);

    const fs::path existing = dir / "existing.4MD";
    std::ofstream(existing) << "keep";
    EXPECT_FALSE(book.CopyDatabaseTo(existing.string()));
    EXPECT_EQ(TextsShown(dialogs), std::vector<std::string>{"Copy failed."});
    EXPECT_EQ(fs::file_size(existing), 4u);
    EXPECT_TRUE(book.IsOpen());

    const fs::path copy = dir / "Repertoire - copy.4MD";
    EXPECT_TRUE(book.CopyDatabaseTo(copy.string()));
    EXPECT_TRUE(dialogs->TakeShown().empty());
    EXPECT_TRUE(book.IsOpen());
    EXPECT_EQ(book.GetFileName(), file.string());
    EXPECT_EQ(Count(copy, "tMainPosition"), 1);

    try {
        book.CopyDatabaseTo("nofolder.4MD");
        ADD_FAILURE();
    } catch (const EInternalCheck& e) {
        EXPECT_STREQ(e.what(), "TBook45.CopyDatabaseTo() aTargetFileName is missing a path.");
    }
    try {
        // Joining an empty name gives the folder with a trailing separator, so there is a path but
        // no file name.
        book.CopyDatabaseTo((dir / "").string());
        ADD_FAILURE();
    } catch (const EInternalCheck& e) {
        EXPECT_STREQ(e.what(), "TBook45.CopyDatabaseTo() aTargetFileName is blank.");
    }
    EXPECT_TRUE(book.IsOpen());
}
