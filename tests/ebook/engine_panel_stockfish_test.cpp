// The engine panel with Debian's stockfish, as a user drives it: Start Engine shows depth,
// score and variation; the best line played into the ebook ends on the position stockfish
// itself reaches with those moves.

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <chrono>
#include <filesystem>
#include <sstream>

#include "ChessEngineControllerUCIForMacintosh.h"
#include "ChessEngineDataThread.h"
#include "MovePathTestSupport.h"
#include "RunProgram.h"

using namespace movepathtest;

namespace {

std::string SquareName(int square)
{
    return std::string(1, static_cast<char>('a' + square % 10)) + static_cast<char>('1' + square / 10);
}

// The move as coordinates ("e2e4", "e7e8q").
std::string Coordinates(const ChessMoveType& m)
{
    std::string text = SquareName(m.FromSquare) + SquareName(m.ToSquare);
    if (m.PromotionPiece != 0) {
        const char* letters = " pnbrqk";
        const int piece = m.PromotionPiece > 6 ? m.PromotionPiece - 6 : m.PromotionPiece;
        text += letters[std::clamp(piece, 0, 6)];
    }
    return text;
}

struct EnginePanelStockfish : EbookWindowTest {};

TEST_F(EnginePanelStockfish, AnalysesAndItsBestLineIsPlayed)
{
    const std::string stockfish = "/usr/games/stockfish";
    ASSERT_TRUE(std::filesystem::exists(stockfish)) << "install the Debian package stockfish";
    TChessEngineControllerUCIForMacintosh controller;
    gChessEngineController = &controller;
    {
        TChessEngineDataThread polling;
        controller.Connect(stockfish);
        ASSERT_TRUE(controller.Connected());
        Open("stockfish.4MD", true);
        window->StartEngineButton->click();
        ASSERT_TRUE(window->fUsingChessEngine);

        // The refresh timer shows the analysis within seconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        auto shown = [&] {
            return !window->EngineDepthLabel->text().isEmpty() && window->EngineDepthLabel->text() != "0" &&
                   !window->EnginepvMemo1->toPlainText().isEmpty() &&
                   !window->EngineNumericAssessmentLabel->text().isEmpty() && !controller.GetBestLine().empty();
        };
        while (!shown() && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_TRUE(shown()) << "no analysis shown";

        window->StopEngineButton->click();
        const std::string line = controller.GetBestLine();
        window->PlayEnginesBestLine();
        ASSERT_GT(window->fNumberOfPliesPlayed, 0) << line;

        std::string moves;
        for (int ply = 1; ply <= window->fNumberOfPliesPlayed; ++ply)
            moves += " " + Coordinates(window->fPastMoves[ply]);
        const std::string answer =
            RunProgram(stockfish, {}, "position startpos moves" + moves + "\nd\nquit\n");
        const auto at = answer.find("Fen: ");
        ASSERT_NE(at, std::string::npos) << answer;
        const std::string fen = answer.substr(at + 5, answer.find('\n', at) - at - 5);
        EXPECT_EQ(FirstFields(EpdOf(*window->fParser->GetBoard()), 3), FirstFields(fen, 3)) << line;
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window = nullptr;
        controller.Disconnect(false);
    }
    gChessEngineController = nullptr;
}

} // namespace
