/*
 * Runs the controller against a scripted fake engine in a real child process, while a polling
 * thread reads the engine's output. Each test writes a script, connects, and then compares both
 * ends: the controller's values, dialogs and log on one side, the bytes the engine received on the
 * other. Output arrives on the thread's own schedule, so results without a synchronous answer are
 * awaited with WaitUntil. The fixture creates the controller before the thread and ends the thread
 * before the controller, and finally checks that no child process is left.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <sys/stat.h>

#include "ChessEngineControllerUCIForMacintosh.h"
#include "ChessEngineDataThread.h"
#include "Globals.h"
#include "EngineTestSupport.h"
#include "UserDialogs.h"

using namespace enginetest;

namespace {

// Holds four fields without move counters; the controller adds these when it sends the position.
const char* kInitial = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// The controller as the program runs it: the global controller and its polling thread.
class EngineProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        fController = std::make_unique<TChessEngineControllerUCIForMacintosh>();
        // The thread gets no controller as an argument, so the global has to be set before the
        // thread is created.
        gChessEngineController = fController.get();
        fThread = std::make_unique<TChessEngineDataThread>();
    }
    void TearDown() override
    {
        StopThread();
        // The pointer is null when the test has already called DestroyController.
        if (fController && fController->Connected())
            fController->Disconnect(false);
        DestroyController();
        // Zombies count as children too, so an engine that ended but was not reaped fails here.
        EXPECT_TRUE(ChildProcesses().empty());
    }
    void StopThread() { fThread.reset(); }
    // The thread goes first, so that it cannot poll a controller being destroyed. A second call
    // does nothing, which lets TearDown repeat it after a test.
    void DestroyController()
    {
        StopThread();
        gChessEngineController = nullptr;
        fController.reset();
    }
    // Returns the dialogs shown since the last call; EngineThatCannotStart relies on this to find
    // exactly one message per path.
    std::vector<std::string> Shown()
    {
        std::vector<std::string> texts;
        for (const auto& s : fDialogs->TakeShown())
            texts.push_back(s.text);
        return texts;
    }

    ScopedScriptedDialogs fDialogs;
    std::unique_ptr<TChessEngineControllerUCIForMacintosh> fController;
    std::unique_ptr<TChessEngineDataThread> fThread;
};

} // namespace

TEST_F(EngineProcess, HandshakeIsLoggedAndCommandsArriveAsUtf8Lines)
{
    FakeEngine engine(kPromptEngine);
    const auto log = engine.Folder() / "UCI engine log file.TXT";
    fController->SetLogFileName(log.string());
    fController->Connect(engine.Path());
    ASSERT_TRUE(fController->Connected());
    EXPECT_TRUE(fController->UCIReady());
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(fController->GetCopyright(), "Test Author");
    // No wait is needed: the fake engine records each byte before it acts on the command, and
    // Connect has already seen readyok.
    EXPECT_EQ(engine.Received(), "uci\nisready\n");

    const std::string command = "setoption name Bücher value Ärger";
    fController->SendCommand(command);
    ASSERT_TRUE(WaitUntil([&] { return engine.Received().find("Ärger\n") != std::string::npos; }));
    EXPECT_EQ(engine.Received(), "uci\nisready\n" + command + "\n");

    fController->Disconnect(false);
    // Read without waiting, so Disconnect may return only after the engine has taken the quit.
    EXPECT_EQ(engine.Received(), "uci\nisready\n" + command + "\nquit\n");
    std::vector<std::string> texts;
    for (const std::string& line : ReadLines(log)) {
        std::smatch m;
        // The heading has no arrow and drops out here, and the time stamps are left out of the
        // comparison.
        if (std::regex_match(line, m, std::regex(R"((<--|-->) \[\d{8}\.\d{3}\] (.*))")))
            texts.push_back(m[1].str() + " " + m[2].str());
    }
    // The greeting stands before uci, so the controller has to read it before it sends its first
    // command.
    const std::vector<std::string> expected = {
        "--> Fake Engine 1.0", "<-- uci", "--> id name Fake Engine", "--> id author Test Author", "--> uciok",
        "<-- isready", "--> readyok", "<-- " + command, "<-- quit",
    };
    EXPECT_EQ(texts, expected);
}

TEST_F(EngineProcess, OutputSplitAcrossReadsIsJoined)
{
    // The first line breaks off inside the move e7e5, and its rest comes 300 ms later in one write
    // with a complete second line. Only a joined line gives the reply e5 in the secondary
    // variation, where 12 and 345 are its score and nodes. The lines end in CR LF, which must not
    // reach the moves.
    FakeEngine engine(std::string(kPromptEngine) +
                      "@go\n"
                      "=info depth 7 score cp 12 nodes 345 pv e2e4 e7\n"
                      "~300\n"
                      "=e5\\r\\ninfo depth 8 score cp 15 nodes 400 pv d2d4\\r\\n\n");
    fController->Connect(engine.Path());
    ASSERT_TRUE(fController->UCIReady());
    fController->SendEPDPositionToEngine(kInitial, 0, true, true);
    ASSERT_TRUE(WaitUntil([&] { return fController->GetDepth() == 8; }));
    EXPECT_EQ(fController->GetPrincipleVariation(), "1.d4");
    EXPECT_EQ(fController->GetSecondaryVariation(), "1.e4 e5 [12/345]");
    EXPECT_EQ(fController->GetScore(), 15);
    EXPECT_NE(engine.Received().find(std::string("position fen ") + kInitial + " 0 1\ngo infinite\n"),
              std::string::npos);
}

// The engine answers the second "stop" (the first came with no search running) with a
// last line of the stopped search, legal in the new position too, then its "bestmove";
// the new search reports only when asked ("isready"), so the values can be read between.
TEST_F(EngineProcess, LinesOfAStoppedSearchAreNotTakenForTheNextPosition)
{
    // The second go matches neither go#1 nor a plain go, so that search stays silent. The
    // handshake uses up the first isready, which makes the one sent below number 2.
    FakeEngine engine(std::string(kPromptEngine) +
                      "@go#1\n>info depth 5 score cp 20 nodes 100 pv e2e4 e7e5\n"
                      "@stop#2\n~200\n>info depth 18 score cp 25 nodes 9000 pv e2e4 e7e5\n>bestmove e2e4\n"
                      "@isready#2\n>info depth 2 score cp 880 nodes 50 pv d2d4 d7d5\n>readyok\n");
    const auto log = engine.Folder() / "UCI engine log file.TXT";
    fController->SetLogFileName(log.string());
    fController->Connect(engine.Path());
    ASSERT_TRUE(fController->UCIReady());
    fController->SendEPDPositionToEngine(kInitial, 0, true, true);
    ASSERT_TRUE(WaitUntil([&] { return fController->GetDepth() == 5; }));

    const std::string noBlackQueen = "rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
    fController->SendEPDPositionToEngine(noBlackQueen, 0, true, true);
    // The engine writes bestmove after the late depth 18 line, so once it is in the log that line
    // has been read as well, and a depth of 0 shows it was dropped.
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(log).find("] bestmove e2e4") != std::string::npos; }));
    EXPECT_EQ(fController->GetDepth(), 0);
    EXPECT_EQ(fController->GetPrincipleVariation(), "");
    EXPECT_EQ(fController->GetBestLine(), "");
    EXPECT_EQ(fController->GetAnalysedEPDPosition(), noBlackQueen);

    fController->SendCommand("isready");
    ASSERT_TRUE(WaitUntil([&] { return fController->GetDepth() == 2; }));
    EXPECT_EQ(fController->GetPrincipleVariation(), "1.d4 d5");
    EXPECT_EQ(fController->GetScore(), 880);
}

TEST_F(EngineProcess, StandardErrorIsNeitherReadNorBlocking)
{
    // Both @start sections add to the same list, so the error output comes before the greeting.
    // 300000 bytes exceed the usual pipe buffer on Linux: an unread pipe would block the engine
    // before it ever answered uci.
    FakeEngine engine(std::string("@start\n!stderr 300000\n>started\n") + kPromptEngine);
    const auto log = engine.Folder() / "log.txt";
    fController->SetLogFileName(log.string());
    fController->Connect(engine.Path());
    EXPECT_TRUE(fController->UCIReady());
    EXPECT_EQ(ReadFile(log).find("xxx"), std::string::npos);
}

TEST_F(EngineProcess, SilentEngineIsNotReadyButConnected)
{
    FakeEngine engine("");
    fController->Connect(engine.Path());
    EXPECT_TRUE(fController->Connected());
    EXPECT_FALSE(fController->UCIReady());
    EXPECT_EQ(Shown(), std::vector<std::string>{"The UCI engine is not ready."});
    // The engine is sent isready even though uciok never came.
    EXPECT_TRUE(WaitUntil([&] { return engine.Received() == "uci\nisready\n"; })) << engine.Received();
}

TEST_F(EngineProcess, EngineThatDiesLeavesTheProgramRunning)
{
    FakeEngine engine(std::string(kPromptEngine) + "@go\n!exit\n");
    fController->Connect(engine.Path());
    ASSERT_TRUE(fController->UCIReady());
    fController->SendEPDPositionToEngine(kInitial, 0, true, true);
    const pid_t pid = engine.Pid();
    ASSERT_TRUE(WaitUntil([&] {
        std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
        // The state follows the name in parentheses, and Z marks a process that has ended but is
        // not yet reaped. Waiting for it makes sure that the next writes meet a dead engine.
        return stat.find(") Z ") != std::string::npos;
    }));
    // Writing to the dead engine neither raises SIGPIPE nor fails.
    fController->SendEPDPositionToEngine("4k3/8/8/8/8/8/8/4K3 w - -", 0, true, true);
    fController->StopAnalyzing();
    EXPECT_TRUE(fController->Connected());
    EXPECT_EQ(fController->GetPrincipleVariation(), "");
    fController->Disconnect(false);
    EXPECT_TRUE(ChildProcesses().empty());
}

TEST_F(EngineProcess, EngineThatCannotStart)
{
    TempFolder folder;
    const auto notExecutable = folder.Path() / "engine.txt";
    std::ofstream(notExecutable) << "uciok\n";
    ::chmod(notExecutable.c_str(), 0644);
    // Two ways to fail: a path that does not exist, and a file without execute permission.
    for (const std::string& path : {std::string("/nonexistent/orvanta-engine"), notExecutable.string()}) {
        fController->Connect(path);
        EXPECT_FALSE(fController->Connected()) << path;
        EXPECT_EQ(Shown(), std::vector<std::string>{"Problem with ConnectViaPipes()"}) << path;
    }
}

TEST_F(EngineProcess, EngineThatIgnoresQuitIsEndedAndReaped)
{
    // This engine outlasts quit, the end of its input and SIGTERM, which leaves SIGKILL to end it.
    FakeEngine engine(std::string("@start\n!ignore-term\n!ignore-quit\n") + kPromptEngine);
    fController->Connect(engine.Path());
    ASSERT_TRUE(fController->UCIReady());
    const pid_t pid = engine.Pid();
    fController->Disconnect(false);
    EXPECT_FALSE(fController->Connected());
    // Signal 0 only asks whether the process exists. A zombie still does, so ESRCH proves that it
    // was reaped too.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST_F(EngineProcess, DestroyingConnectedControllerSendsNoQuit)
{
    FakeEngine engine(kPromptEngine);
    fController->Connect(engine.Path());
    ASSERT_TRUE(fController->Connected());
    DestroyController();
    EXPECT_EQ(engine.Received(), "uci\nisready\n");
    EXPECT_TRUE(ChildProcesses().empty());
}

TEST_F(EngineProcess, PollingThreadCountsWhileDisconnectedAndEndsWhileEngineIsSilent)
{
    const std::int64_t start = gChessEngineCheckPipesCount;
    ASSERT_TRUE(WaitUntil([&] { return gChessEngineCheckPipesCount >= start + 2; }));
    EXPECT_FALSE(fController->Connected());

    // After the handshake the engine writes nothing more.
    FakeEngine engine(kPromptEngine);
    fController->Connect(engine.Path());
    ASSERT_TRUE(fController->UCIReady());
    const std::int32_t checks = fController->GetNumberOfPipeChecks();
    // Two more checks show that polling goes on while there is nothing to read.
    ASSERT_TRUE(WaitUntil([&] { return fController->GetNumberOfPipeChecks() >= checks + 2; }));
    StopThread();   // returns although the engine never writes
    fController->Disconnect(true);
}

TEST_F(EngineProcess, StartupCommandsFollowThePreferences)
{
    const struct {
        const char* name;
        bool send;
        std::vector<std::string> commands;   // entries 1, 2, ...
        const char* script;
        const char* received;
    } rows[] = {
        {"Off", false, {"uci"}, "@start\n>Fake Engine 1.0\n>uciok\n@isready\n>readyok\n", "isready\n"},
        {"EmptyEntriesSkipped", true, {"uci", "", "setoption name Hash value 16"}, kPromptEngine,
         "uci\nsetoption name Hash value 16\nisready\n"},
    };
    // The preferences are global and outlast this test. The loop uses EXPECT, as a failing ASSERT
    // would return before they are restored.
    const TProgramPreferencesRecord saved = gPreferences;
    for (const auto& row : rows) {
        gPreferences.ChessEngineSendStartupCommands = row.send;
        // Entries count from 1 but the vector from 0. Those past its end are emptied: with three
        // commands, entries 4 to 20 become empty, so no saved command slips in.
        for (int i = 1; i <= 20; ++i)
            gPreferences.UCIChessEngineStartupCommands[i] =
                i <= static_cast<int>(row.commands.size()) ? row.commands[i - 1] : std::string();
        FakeEngine engine(row.script);
        fController->Connect(engine.Path());
        EXPECT_TRUE(fController->UCIReady()) << row.name;
        // With sending off, the configured uci must not arrive; that script offers uciok unasked,
        // and isready is still sent.
        EXPECT_TRUE(WaitUntil([&] { return engine.Received() == row.received; })) << row.name << ": "
                                                                                  << engine.Received();
        fController->Disconnect(true);
    }
    gPreferences = saved;
}
