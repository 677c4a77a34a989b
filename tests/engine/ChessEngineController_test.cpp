/*
 * Checks the controller's starting state, client hand-over and log with no engine process behind
 * it. A controller subclass replaces the pipe operations with trivial ones, and a client subclass
 * counts how often it is told to stop and passes the stop on to the controller. The log tests
 * compare whole lines with patterns, because the time stamps differ from run to run.
 */
#include <gtest/gtest.h>

#include <regex>

#include "ChessEngineControllerUCI.h"
#include "EngineTestSupport.h"
#include "UserDialogs.h"

using namespace enginetest;

namespace {

// A controller without an engine: enough for the state, the hand-over and the log.
class TIdleController : public TChessEngineControllerUCI {
public:
    void CheckPipes() override {}
    bool StartEngineViaPipes() override { return true; }
    void DisconnectViaPipes() override
    {
        std::lock_guard lock(fMutex);
        fConnected = false;
    }
};

// A window that, like the ebook and game windows, stops its analysis when told to.
class TRecordingClient : public TChessEngineClient {
public:
    // Only references are kept, so the counter must outlive the client, and the controller must
    // still exist whenever a stop arrives.
    TRecordingClient(TChessEngineController& controller, int& stops) : fController(controller), fStops(stops) {}
    void StopChessEngineConversation() override
    {
        ++fStops;
        if (fController.Connected())
            fController.StopAnalyzing();
    }

private:
    TChessEngineController& fController;
    int& fStops;
};


} // namespace

// The point goes before the last three digits and zeros fill the front, so 42 becomes
// 00000000.042. The largest 32-bit value has ten digits, which still leaves one leading zero, so
// the width never changes.
TEST(EngineTimeStamp, PadsTicksToTwelveCharacters)
{
    const struct {
        std::uint32_t ticks;
        const char* expected;
    } rows[] = {
        {0, "[00000000.000]"},
        {5, "[00000000.005]"},
        {42, "[00000000.042]"},
        {999, "[00000000.999]"},
        {1000, "[00000001.000]"},
        {1234567, "[00001234.567]"},
        {4294967295u, "[04294967.295]"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(TChessEngineController::FormatEngineTimeStamp(row.ticks), row.expected) << row.ticks;
    TIdleController controller;
    EXPECT_TRUE(std::regex_match(controller.EngineTimeStamp(), std::regex(R"(\[\d{8}\.\d{3}\])")));
}

TEST(ChessEngineController, StartsDisconnectedWithoutValues)
{
    TIdleController controller;
    EXPECT_FALSE(controller.Connected());
    // Differs from 0, which a search can report for an even position.
    EXPECT_EQ(controller.GetScore(), -32768);
    EXPECT_EQ(controller.GetNodeCount(), 0);
    EXPECT_EQ(controller.GetDepth(), 0);
    EXPECT_EQ(controller.GetEngineNickname(), "???");
    EXPECT_EQ(controller.GetCopyright(), "???");
    EXPECT_EQ(controller.GetPrincipleVariation(), "");
    EXPECT_EQ(controller.GetHintMove(), "");
    EXPECT_EQ(controller.GetNumberOfOverdrives(), 0);
    controller.SetEngineNickname("Fish");
    EXPECT_EQ(controller.GetEngineNickname(), "Fish");
}

TEST(ChessEngineController, HandOverTellsOnlyThePreviousClient)
{
    TIdleController controller;
    // The client passes a stop on only while the controller is connected, so connecting has to
    // come before the hand-over.
    controller.ConnectViaPipes();
    int ebookStops = 0, gameStops = 0;
    TRecordingClient ebook(controller, ebookStops), game(controller, gameStops);

    controller.StartTalkingWithThisWindow(&ebook);
    // Registering the current client again is no hand-over, so its own analysis must not be
    // stopped.
    controller.StartTalkingWithThisWindow(&ebook);
    EXPECT_EQ(ebookStops, 0);

    // Sent while ebook is the current client, so that the switch to game has an analysis to end.
    controller.SendEPDPositionToEngine("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0, true, true);
    controller.StartTalkingWithThisWindow(&game);
    EXPECT_EQ(ebookStops, 1);
    EXPECT_EQ(gameStops, 0);
    EXPECT_FALSE(controller.EngineIsAnalyzing());

    controller.StartTalkingWithThisWindow(&ebook);
    // Ebook keeps its count of 1, since becoming the current client again stops only the other
    // one.
    EXPECT_EQ(ebookStops, 1);
    EXPECT_EQ(gameStops, 1);
}

TEST(ChessEngineController, ClosedClientIsForgotten)
{
    TIdleController controller;
    int closedStops = 0, otherStops = 0;
    auto closing = std::make_unique<TRecordingClient>(controller, closedStops);
    TRecordingClient other(controller, otherStops);
    controller.StartTalkingWithThisWindow(closing.get());
    // The client is destroyed while it is still the current one. A pointer kept by the controller
    // would dangle at the next hand-over.
    closing.reset();
    controller.StartTalkingWithThisWindow(&other);
    EXPECT_EQ(closedStops, 0);

    // A client that outlives the controller does not call into it when it closes.
    auto controller2 = std::make_unique<TIdleController>();
    TRecordingClient survivor(*controller2, otherStops);
    controller2->StartTalkingWithThisWindow(&survivor);
    // The explicit reset makes the controller go first. At the end of the scope survivor, declared
    // later, would be destroyed before it.
    controller2.reset();
}

TEST(EngineLog, FirstLineAndLineFormat)
{
    TempFolder folder;
    const auto path = folder.Path() / "UCI engine log file.TXT";
    TIdleController controller;
    controller.WriteToLog(true, "before any log");   // no log open: nothing, no error

    controller.SetLogFileName(path.string());
    controller.WriteToLog(true, "uci");
    controller.WriteToLog(false, "uciok");
    auto lines = ReadLines(path);
    // One heading and two messages: the write made before the log was opened leaves no trace.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("====[^=].*[^=]====")));
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(<-- \[\d{8}\.\d{3}\] uci)")));
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(--> \[\d{8}\.\d{3}\] uciok)")));
    // ReadLines drops the line feeds, so only the raw bytes show that the last line is ended.
    EXPECT_EQ(ReadFile(path).back(), '\n');

    // The same name again starts the file afresh; an empty name closes it.
    controller.SetLogFileName(path.string());
    EXPECT_EQ(ReadLines(path).size(), 1u);
    controller.SetLogFileName("");
    controller.WriteToLog(true, "after close");
    EXPECT_EQ(ReadLines(path).size(), 1u);
}

TEST(EngineLog, UnwritableFileIsReportedAndIgnored)
{
    ScopedScriptedDialogs dialogs;
    TIdleController controller;
    controller.SetLogFileName("/nonexistent-folder/UCI engine log file.TXT");
    auto shown = dialogs->TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "TChessEngineController.SetLogFileName() failed.");
    controller.WriteToLog(false, "lost");
}

TEST(EngineLog, FileNameFollowsThePreference)
{
    // SetLogFileName takes an empty name as closing the log, so the preference needs no separate
    // check there.
    EXPECT_EQ(EngineLogFileName(false, "/some/folder"), "");
    EXPECT_EQ(EngineLogFileName(true, "/some/folder"), "/some/folder/UCI engine log file.TXT");
    EXPECT_EQ(EngineLogFileName(true),
              (std::filesystem::temp_directory_path() / "UCI engine log file.TXT").string());
}
