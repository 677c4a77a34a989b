// The engine panel with Debian's stockfish, as a user drives it: Start Engine shows depth,
// score and variation; each move of the best line played into the ebook is legal by a
// second stockfish, and the line ends on the position stockfish itself reaches with those
// moves. An EPD file exported from the ebook is analysed into it with the engine.

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>

#include "ChessEngineControllerUCIForMacintosh.h"
#include "ChessEngineDataThread.h"
#include "MovePathTestSupport.h"
#include "EPDAnalyzeDialogs.h"
#include "RunProgram.h"
#include "ScriptedModals.h"
#include "WalkProgressDialog.h"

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


const std::string kStockfish = "/usr/games/stockfish";

// The moves stockfish lists as legal ("go perft 1") after each prefix of the line, one
// list a prefix, from a single stockfish process.
std::vector<std::set<std::string>> LegalMovesAlong(const std::string& fen, const std::vector<std::string>& moves)
{
    std::string commands;
    std::string played;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        commands += "position fen " + fen + (played.empty() ? "" : " moves" + played) + "\ngo perft 1\n";
        played += " " + moves[i];
    }
    std::istringstream answers(RunProgram(kStockfish, {}, commands + "quit\n"));
    std::vector<std::set<std::string>> lists(1);
    for (std::string line; std::getline(answers, line);) {
        if (line.rfind("Nodes searched", 0) == 0)
            lists.emplace_back();
        else if (const auto colon = line.find(": "); colon != std::string::npos && colon >= 4 && colon <= 5)
            lists.back().insert(line.substr(0, colon));
    }
    lists.pop_back();
    return lists;
}

// Waits, processing events, until the panel shows an analysis of the current position.
bool WaitForAnalysis(TEbookWindow& window, TChessEngineController& controller)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto shown = [&] {
        return !window.EngineDepthLabel->text().isEmpty() && window.EngineDepthLabel->text() != "0" &&
               !window.EnginepvMemo1->toPlainText().isEmpty() &&
               !window.EngineNumericAssessmentLabel->text().isEmpty() && !controller.GetBestLine().empty();
    };
    while (!shown() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return shown();
}

struct StockfishSession {
    TChessEngineControllerUCIForMacintosh controller;
    std::unique_ptr<TChessEngineDataThread> polling;
    StockfishSession()
    {
        gChessEngineController = &controller;
        polling = std::make_unique<TChessEngineDataThread>();
        controller.Connect(kStockfish);
    }
    ~StockfishSession()
    {
        controller.Disconnect(false);
        polling.reset();
        gChessEngineController = nullptr;
    }
};

struct EnginePanelStockfish : EbookWindowTest {
    void SetUp() override
    {
        EbookWindowTest::SetUp();
        ASSERT_TRUE(std::filesystem::exists(kStockfish)) << "install the Debian package stockfish";
    }
    // The window goes before the engine it talks to.
    void CloseWindow()
    {
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window = nullptr;
    }
};

TEST_F(EnginePanelStockfish, AnalysesAndItsBestLineIsPlayed)
{
    StockfishSession engine;
    ASSERT_TRUE(engine.controller.Connected());
    Open("stockfish.4MD", true);
    // The analysis starts from a position inside the game.
    for (const char* move : {"e4", "c5", "Nf3"}) {
        window->MoveEntryPane->setText(move);
        window->PlayTypedMove();
    }
    const int startPly = window->fNumberOfPliesPlayed;
    const std::string fen = EpdOf(*window->fParser->GetBoard()) + " 0 2";
    window->StartEngineButton->click();
    ASSERT_TRUE(window->fUsingChessEngine);
    ASSERT_TRUE(WaitForAnalysis(*window, engine.controller)) << "no analysis shown";

    // The engine stops searching (the window still holds it), so the line stays as read.
    engine.controller.StopAnalyzing();
    QTest::qWait(500);
    const std::string line = engine.controller.GetBestLine();
    window->EnginePlayEnginesBestLineButton->click();
    std::vector<std::string> moves;
    for (int ply = startPly + 1; ply <= window->fNumberOfPliesPlayed; ++ply)
        moves.push_back(Coordinates(window->fPastMoves[ply]));
    // Every move of the line was played, and a second stockfish finds each legal where it
    // was played.
    std::istringstream words(line);
    int sanMoves = 0;
    for (std::string word; words >> word;)
        sanMoves += word.find('.') == std::string::npos ? 1 : 0;
    ASSERT_GT(moves.size(), 1u) << line;
    ASSERT_EQ(static_cast<int>(moves.size()), sanMoves) << line;
    const std::vector<std::set<std::string>> legal = LegalMovesAlong(fen, moves);
    ASSERT_EQ(legal.size(), moves.size());
    for (std::size_t i = 0; i < moves.size(); ++i)
        EXPECT_TRUE(legal[i].count(moves[i])) << i << " " << moves[i] << " in " << line;

    std::string played;
    for (const std::string& m : moves)
        played += " " + m;
    const std::string answer = RunProgram(kStockfish, {}, "position fen " + fen + " moves" + played + "\nd\nquit\n");
    const auto at = answer.find("Fen: ");
    ASSERT_NE(at, std::string::npos) << answer;
    const std::string reached = answer.substr(at + 5, answer.find('\n', at) - at - 5);
    EXPECT_EQ(FirstFields(EpdOf(*window->fParser->GetBoard()), 3), FirstFields(reached, 3)) << line;
    CloseWindow();
}

// Paste Engine Analysis after Pause: in the analysed position it stores stockfish's score
// and line; after a move it leaves the new position as it was.
TEST_F(EnginePanelStockfish, PasteAfterPauseStaysWithTheAnalysedPosition)
{
    StockfishSession engine;
    ASSERT_TRUE(engine.controller.Connected());
    gPreferences.WantsRealTimeBackSolving = false;
    Open("paste.4MD", true);
    window->MoveEntryPane->setText("d4");
    window->PlayTypedMove();
    window->StartEngineButton->click();
    ASSERT_TRUE(WaitForAnalysis(*window, engine.controller)) << "no analysis shown";
    window->StopEngineButton->click();
    QTest::qWait(300);

    window->MoveEntryPane->setText("d5");
    window->PlayTypedMove();
    window->CommentEditor->setPlainText("my note");
    const std::uint64_t beeps = SoundBeepCount();
    window->RunEbookCommand({TEbookCommand::kGrabEngineAnalysis});
    EXPECT_EQ(SoundBeepCount(), beeps + 1);
    EXPECT_EQ(window->fPositionInformation->NumericAssessment, kNoNumericAssessment);
    EXPECT_EQ(window->CommentEditor->toPlainText().toStdString(), "my note");

    window->BackOnePly();
    const std::int64_t score = engine.controller.GetScore();
    const std::string pv = engine.controller.GetPrincipleVariation();
    window->RunEbookCommand({TEbookCommand::kGrabEngineAnalysis});
    window->UpdateTheBook();
    TPositionInformation info;
    info.Board = PlayLine({"d4"}).boards.back();
    std::vector<std::string> comments;
    window->fBook->FillInEverything(info, &comments);
    EXPECT_EQ(info.NumericAssessment, score);
    ASSERT_FALSE(comments.empty());
    EXPECT_EQ(comments[0].rfind("pv " + pv, 0), 0u) << comments[0];
    info.Board = PlayLine({"d4", "d5"}).boards.back();
    comments.clear();
    window->fBook->FillInEverything(info, &comments);
    EXPECT_EQ(info.NumericAssessment, kNoNumericAssessment);
    EXPECT_EQ(comments, std::vector<std::string>{"my note"});
    CloseWindow();
}

// "Analyze with Engine...": three exported positions are analysed by stockfish and stored
// with the engine's name as the tag; the panel takes the engine back afterwards.
TEST_F(EnginePanelStockfish, AnalyzeWithEngineStoresExportedPositions)
{
    StockfishSession engine;
    ASSERT_TRUE(engine.controller.Connected());
    SetPausesBeforeHiding(false);
    gPreferences.WantsRealTimeBackSolving = false;
    Open("analyse.4MD", true);
    const std::vector<std::vector<std::string>> lines = {{"e4", "e5"}, {"d4", "d5"}, {"c4", "e5"}};
    WriteTree(*window->fBook, lines);
    window->GetPositionInformation();
    const std::string file = File("LEAVES.EPD");
    gPreferences.EPDFileName = file;
    gPreferences.EPDBatchExportAppendOrErase = kErase;
    gPreferences.EPDBatchExportStartExportFrom = kStartEPDExportFromStartingPosition;
    gPreferences.EPDBatchExportExportOnlyLeafNodes = true;
    gPreferences.EPDBatchExportExportNamedPositions = false;
    gPreferences.EPDBatchExportDoNotExportPositionsWithNumericAssessments = false;
    gPreferences.EPDBatchExportBeyondMoveNumber = 0;
    gPreferences.ChessEngineEPDMinimumNodesInMillions = 1000;
    gPreferences.ChessEngineEPDMinimumDepth = 8;
    gPreferences.ChessEngineEPDMinimumTime = 60;
    {
        ScriptedModals modals;
        modals.Then([](QDialog& d) { d.setResult(QDialog::Accepted); });
        window->RunEbookCommand({TEbookCommand::kAskToBatchEPDExport});
    }

    window->StartEngineButton->click();
    ASSERT_TRUE(window->fUsingChessEngine);
    std::string tag;
    {
        ScriptedModals modals;
        modals.Then([&](QDialog& d) {
            dynamic_cast<QFileDialog&>(d).selectFile(QString::fromStdString(file));
            d.setResult(QDialog::Accepted);
        });
        modals.Then([&](QDialog& d) {
            tag = dynamic_cast<TPreAnalyzeEPDDialog&>(d).AnalysisTagEdit->text().toStdString();
            d.setResult(QDialog::Accepted);
        });
        window->RunEbookCommand({TEbookCommand::kAskToAnalyzeEPD});
    }
    EXPECT_EQ(tag, engine.controller.GetEngineNickname());
    EXPECT_FALSE(tag.empty());
    for (const auto& moves : lines) {
        TPositionInformation info;
        info.Board = PlayLine(moves).boards.back();
        std::vector<std::string> comments;
        window->fBook->FillInEverything(info, &comments);
        EXPECT_NE(info.NumericAssessment, kNoNumericAssessment) << moves[0];
        ASSERT_FALSE(comments.empty()) << moves[0];
        EXPECT_EQ(comments[0].rfind("pv ", 0), 0u) << comments[0];
        EXPECT_NE(comments[0].find(tag), std::string::npos) << comments[0];
    }

    // The panel is live again on the window's own position.
    EXPECT_TRUE(window->fUsingChessEngine);
    EXPECT_TRUE(window->ChessEngineRefreshTimer->isActive());
    window->EngineDepthLabel->clear();
    EXPECT_TRUE(WaitForAnalysis(*window, engine.controller));
    CloseWindow();
    SetPausesBeforeHiding(true);
}

} // namespace
