#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "IniFile.h"
#include "ShellTestSupport.h"
#include "SqliteDb.h"
#include "Book45.h"

extern char** environ;

using namespace shelltest;

namespace {

class ProgramRun : public FreshAccount {};

// The program itself, on the offscreen platform: it comes up, and a SIGTERM closes it as
// Quit does, so the preferences are written and the exit status is 0. The data folder and
// the reference books are in place, so nothing asks a question.
TEST_F(ProgramRun, StartsAndQuitsCleanlyOnSigterm)
{
    const fs::path trees = DataFolder() / "Game Trees";
    fs::create_directories(trees);
    fs::create_directories(fResources / "Game Trees");
    MakeTreeFile(fResources / "Game Trees" / "Ancestra2600.TKT");
    {
        TBook45 codexa;
        ASSERT_TRUE(codexa.CreateDatabase((fResources / "Game Trees" / "CODEXA.4MD").string()));
    }
    fEnvironment.Set("QT_QPA_PLATFORM", "offscreen");

    const std::string program = ORVANTA_PROGRAM;
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);

    const fs::path settings = SettingsFolder();
    // Both reference files are copied at start-up, one after the other: wait until each is
    // there whole.
    const auto copied = [&](const char* name) {
        std::error_code ec;
        return fs::file_size(trees / name, ec) == fs::file_size(fResources / "Game Trees" / name);
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(copied("CODEXA.4MD") && copied("Ancestra2600.TKT")) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(fs::is_directory(settings));
    EXPECT_TRUE(fs::exists(trees / "Ancestra2600.TKT"));
    ::kill(pid, SIGTERM);

    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "the program did not end";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const TIniFile prefs((settings / "OrvantaPrefs136.INI").string());
    EXPECT_EQ(prefs.ReadString("ProgramPreferences", "SentinelValue", ""), "252645135");
}

} // namespace
