#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "ChessEngineControllerUCIForMacintosh.h"
#include "ChessEngineDataThread.h"
#include "Globals.h"
#include "EngineTestSupport.h"
#include "Parser.h"
#include "UserDialogs.h"

using namespace enginetest;

namespace {

// Plays a line of short algebraic notation from a position; false at its first illegal move.
bool LineIsLegal(const std::string& epd, const std::string& line)
{
    TChessPosition position;
    ChessBoardType board{};
    if (!position.MakeBoardFromEPD(board, epd))
        return false;
    TChessParser parser;
    parser.SetBoard(board);
    std::istringstream words(line);
    std::string move;
    while (words >> move) {
        parser.SetNotation(move);
        if (!parser.NotationIsLegal())
            return false;
        parser.MakeMoveNotation();
    }
    return true;
}

class Stockfish : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(ORVANTA_STOCKFISH))
            FAIL() << "stockfish is not installed (Debian package stockfish; scripts/test installs it)";
        fController = std::make_unique<TChessEngineControllerUCIForMacintosh>();
        gChessEngineController = fController.get();
        fThread = std::make_unique<TChessEngineDataThread>();
    }
    void TearDown() override
    {
        fThread.reset();
        gChessEngineController = nullptr;
        fController.reset();
        EXPECT_TRUE(ChildProcesses().empty());
    }
    bool WaitForDepth(std::int64_t depth)
    {
        return WaitUntil([&] { return fController->GetDepth() >= depth && !fController->GetBestLine().empty(); },
                         std::chrono::seconds(15));
    }

    ScopedScriptedDialogs fDialogs;
    TempFolder fFolder;
    std::unique_ptr<TChessEngineControllerUCIForMacintosh> fController;
    std::unique_ptr<TChessEngineDataThread> fThread;
};

} // namespace

TEST_F(Stockfish, HandshakeAnalysisStopAndDisconnect)
{
    const auto log = fFolder.Path() / "UCI engine log file.TXT";
    fController->SetLogFileName(log.string());
    fController->Connect(ORVANTA_STOCKFISH);
    ASSERT_TRUE(fController->Connected());
    ASSERT_TRUE(fController->UCIReady());
    EXPECT_EQ(fDialogs->Count(), 0u);
    EXPECT_NE(fController->GetCopyright(), "???");

    const std::string log1 = ReadFile(log);
    for (const char* expected : {R"(<-- \[\d{8}\.\d{3}\] uci\n)", R"(--> \[\d{8}\.\d{3}\] uciok\n)",
                                 R"(<-- \[\d{8}\.\d{3}\] isready\n)", R"(--> \[\d{8}\.\d{3}\] readyok\n)"})
        EXPECT_TRUE(std::regex_search(log1, std::regex(expected))) << expected;

    const std::string initial = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
    fController->SendEPDPositionToEngine(initial, 0, true, true);
    ASSERT_TRUE(WaitForDepth(10));
    EXPECT_EQ(fController->GetPrincipleVariation().substr(0, 2), "1.");
    EXPECT_TRUE(LineIsLegal(initial, fController->GetBestLine())) << fController->GetBestLine();
    EXPECT_EQ(fController->GetHintMove(), fController->GetBestLine().substr(0, fController->GetBestLine().find(' ')));
    EXPECT_GT(fController->GetNodeCount(), 0);
    EXPECT_LT(std::abs(fController->GetScore()), 300);

    // Black to move after 1.e4: the line starts with Black's first move.
    const std::string afterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -";
    fController->SendEPDPositionToEngine(afterE4, 1, false, true);
    ASSERT_TRUE(WaitForDepth(8));
    EXPECT_EQ(fController->GetPrincipleVariation().substr(0, 4), "1...");
    EXPECT_TRUE(LineIsLegal(afterE4, fController->GetBestLine())) << fController->GetBestLine();

    fController->StopAnalyzing();
    EXPECT_FALSE(fController->EngineIsAnalyzing());
    const std::string frozen = fController->GetPrincipleVariation();
    // The engine answers isready after every line it sent before, so once that answer is
    // read, any analysis line that came after the stop has been read too.
    auto readyAnswers = [&] {
        const std::string text = ReadFile(log);
        std::ptrdiff_t n = 0;
        for (std::size_t at = text.find("] readyok"); at != std::string::npos; at = text.find("] readyok", at + 1))
            ++n;
        return n;
    };
    const std::ptrdiff_t answered = readyAnswers();
    fController->SendCommand("isready");
    ASSERT_TRUE(WaitUntil([&] { return readyAnswers() > answered; }, std::chrono::milliseconds(30000)));
    EXPECT_EQ(fController->GetPrincipleVariation(), frozen);

    fController->Disconnect(false);
    EXPECT_FALSE(fController->Connected());
    EXPECT_TRUE(ChildProcesses().empty());
    EXPECT_TRUE(std::regex_search(ReadFile(log), std::regex(R"(<-- \[\d{8}\.\d{3}\] quit\n$)")));
}

// Positions switched while stockfish searches: every analysis the controller gives for a
// position (what Paste would store at that moment) was computed for it. The two positions
// share their opening moves but not their score (Black has no queen in one), so a line
// of the search stopped before shows by its score. The test reads the engine's output
// itself, one read at a time, so that every state between two reads is seen.
TEST_F(Stockfish, QuickSwitchesKeepEachAnalysisWithItsPosition)
{
    fController->Connect(ORVANTA_STOCKFISH);
    ASSERT_TRUE(fController->UCIReady());
    fThread.reset();
    struct Position {
        std::string epd;
        std::int64_t lowest, highest;   // centipawns for White
    };
    const Position positions[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", -200, 200},
        {"rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 500, 9999},
    };
    for (int i = 0; i < 16; ++i) {
        const Position& position = positions[i % 2];
        fController->SendEPDPositionToEngine(position.epd, 0, true, true);
        // Searches of different lengths, so the stopped one reports at various depths.
        const auto sent = std::chrono::steady_clock::now();
        const auto until = sent + std::chrono::milliseconds(100 + 60 * (i % 5));
        int analyses = 0;
        while (std::chrono::steady_clock::now() < until || analyses == 0) {
            ASSERT_LT(std::chrono::steady_clock::now(), sent + std::chrono::seconds(15)) << i << ": no analysis";
            fController->CheckPipes();
            const std::string line = fController->GetBestLine();
            if (fController->GetAnalysedEPDPosition() != position.epd || fController->GetPrincipleVariation().empty())
                continue;
            ++analyses;
            const std::int64_t score = fController->GetScore();
            ASSERT_GE(score, position.lowest) << i << " " << line;
            ASSERT_LE(score, position.highest) << i << " " << line;
            ASSERT_TRUE(LineIsLegal(position.epd, line.substr(0, line.find(' ')))) << i << " " << line;
        }
    }
    fController->Disconnect(false);
}

TEST_F(Stockfish, DestroyedWhileAnalysingLeavesNoEngine)
{
    fController->Connect(ORVANTA_STOCKFISH);
    ASSERT_TRUE(fController->UCIReady());
    fController->SendEPDPositionToEngine("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0, true, true);
    ASSERT_TRUE(WaitForDepth(5));
    fThread.reset();
    gChessEngineController = nullptr;
    fController.reset();
    EXPECT_TRUE(ChildProcesses().empty());
}
