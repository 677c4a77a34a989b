#pragma once
// Shared by the game-collection tests: the application object, a scratch folder per test,
// the index maker run without waiting on its dialogs, and the rows of an index file.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "GameListForm.h"
#include "Globals.h"
#include "ModalRunner.h"
#include "PGNIndexMkr.h"
#include "RunProgram.h"
#include "SearchDriving.h"
#include "SqliteDb.h"
#include "TestFiles.h"
#include "UserDialogs.h"

namespace gamestest {

namespace fs = std::filesystem;

inline QApplication* TestApp() { return testfiles::TestApplication("games_test"); }
using testfiles::ReadText;
using testfiles::WriteText;
using testfiles::kLineBreakRefused;

inline fs::path FixturesDir() { return fs::path(ORVANTA_FIXTURES_DIR) / "games"; }
inline fs::path DataDir() { return fs::path(ORVANTA_DATA_DIR); }

struct IndexRow {
    std::int64_t FilePosition = 0;
    std::string WhitePlayerName, BlackPlayerName, ECOCode, Date, Result, MoveOrder;
    bool operator==(const IndexRow&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const IndexRow& r)
{
    return out << "{" << r.FilePosition << ", \"" << r.WhitePlayerName << "\", \"" << r.BlackPlayerName << "\", \""
               << r.ECOCode << "\", \"" << r.Date << "\", \"" << r.Result << "\", \"" << r.MoveOrder << "\"}";
}

// Every game row of an index, in file order.
inline std::vector<IndexRow> ReadIndexRows(const fs::path& indexFile)
{
    TSqliteDatabase db;
    db.Open(indexFile.string(), false, true);
    std::vector<IndexRow> rows;
    TSqliteStatement& q = db.Prepare("SELECT ffileposition, fwhiteplayer, fblackplayer, fecocode, fdate, fresult, "
                                     "fmoveorder FROM tgame ORDER BY ffileposition");
    while (q.Step())
        rows.push_back({q.IntAt(0), q.TextAt(1), q.TextAt(2), q.TextAt(3), q.TextAt(4), q.TextAt(5), q.TextAt(6)});
    q.Reset();
    return rows;
}

// The number of games pgn-extract reads in a PGN file (M of its "N games matched out of
// M"); -1, with a test failure, when it is missing or gives no count.
inline int PgnExtractGameCount(const fs::path& pgn)
{
    const std::string extract = FindProgram({"/usr/games/pgn-extract", "pgn-extract"});
    if (extract.empty()) {
        ADD_FAILURE() << "pgn-extract is missing (Debian package pgn-extract)";
        return -1;
    }
    const std::string report = RunProgram(extract, {pgn.string(), "-o", "/dev/null"}, "", true);
    const auto outOf = report.rfind("out of ");
    if (outOf == std::string::npos) {
        ADD_FAILURE() << "pgn-extract gave no count for " << pgn << ": " << report;
        return -1;
    }
    return std::stoi(report.substr(outOf + 7));
}

// A scratch folder per test, message boxes scripted, the maker's closing pause off and
// its results dialog answered at once (the dialogs shown are counted). The preferences are
// put back afterwards, and the program's game list window, which keeps its work file in the
// temporary folder of the test that made it, goes with the folder.
class IndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        fSavedPreferences = gPreferences;
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        fRoot = fs::temp_directory_path() / ("orvanta-games-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(fRoot);
        fs::create_directories(fRoot);
        fPreviousPause = TPGNIndexMaker::ClosingPauseMilliseconds();
        TPGNIndexMaker::ClosingPauseMilliseconds() = 0;
        fPreviousRunner = SetModalRunner([this](QDialog& dialog) {
            fModalShown.push_back(dialog.objectName().toStdString());
            return int(QDialog::Accepted);
        });
    }
    void TearDown() override
    {
        SetModalRunner(fPreviousRunner);
        TPGNIndexMaker::ClosingPauseMilliseconds() = fPreviousPause;
        delete ExistingGameListWindow();
        gPreferences = fSavedPreferences;
        std::error_code ec;
        fs::remove_all(fRoot, ec);
    }

    // The PGN files of the malformed set, copied into the scratch folder (a test failure
    // when the set is missing).
    std::vector<fs::path> CopyMalformedFiles()
    {
        std::vector<fs::path> files;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(DataDir() / "malformed", ec)) {
            if (entry.path().extension() != ".pgn")
                continue;
            files.push_back(fRoot / entry.path().filename());
            fs::copy_file(entry.path(), files.back());
        }
        EXPECT_GE(files.size(), 10u) << "the malformed set is missing: " << (DataDir() / "malformed");
        return files;
    }

    // Copies a fixture into the scratch folder under the given name.
    fs::path CopyFixture(const std::string& fixture, const std::string& as = {})
    {
        const fs::path target = fRoot / (as.empty() ? fixture : as);
        fs::copy_file(FixturesDir() / fixture, target, fs::copy_options::overwrite_existing);
        return target;
    }

    ScopedScriptedDialogs fDialogs;
    fs::path fRoot;
    std::vector<std::string> fModalShown;

private:
    int fPreviousPause = 0;
    TModalRunner fPreviousRunner;
    TProgramPreferencesRecord fSavedPreferences;
};

} // namespace gamestest
