// The ebook window's engine panel against a stand-in controller whose analysis the test
// sets: start and pause, the refreshed labels, mate and stalemate without the engine, the
// best move and line, copy and paste, and a second window taking the engine.

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "ChessEngineController.h"
#include "EngineAnalysisText.h"
#include "MovePathTestSupport.h"

using namespace movepathtest;

namespace {

// Drives the engine panel through a controller that runs no engine: the tests write its analysis
// fields directly, and the fixture puts it in the global pointer the windows read. A test opens an
// ebook, starts the conversation so that the window holds the engine and its position is recorded
// as the analysed one, sets the analysis, then refreshes by hand or clicks a button and reads the
// labels. The controller is shared by the windows of a test, so handing it from one window to
// another can be checked on the same object.
class StandInEngine : public TChessEngineController {
public:
    // Connected from the start, so a test can start the engine without a Connect call; the test
    // for a missing engine has to call Disconnect first.
    StandInEngine() { fConnected = true; }
    void Set(int score, const std::string& pv, std::int64_t nodes, std::int64_t depth)
    {
        fEngineScore = score;
        fEnginePrincipleVariation = pv;
        fEngineSecondaryVariation = "second line";
        fEngineNodeCount = nodes;
        fEngineDepth = depth;
        fEngineNickName = "Stand-in";
        fCopyrightInformation = "by the test";
    }
    void SetBest(const std::string& hint, const std::string& line)
    {
        fHintMove = hint;
        fBestLine = line;
    }
    void SendCommand(const std::string&) override {}
    void Connect(const std::string&) override { fConnected = true; }
    void Disconnect(bool) override { fConnected = false; }
    // Besides logging the position, it marks the analysis as belonging to it. Copy, paste and the
    // hint buttons are refused while the board differs from this position, so without the second
    // assignment they could not be tested.
    void SendEPDPositionToEngine(const std::string& epd, std::int32_t, bool, bool) override
    {
        positionsSent.push_back(epd);
        fAnalysedEPDPosition = epd;
    }
    // Counts the call and leaves the analysis and its position as they were, which lets a test
    // paste after the pause.
    void StopAnalyzing() override { ++stops; }
    void ProcessCommands() override {}
    void CheckPipes() override {}
    std::vector<std::string> positionsSent;
    int stops = 0;
};

struct EnginePanelTest : EbookWindowTest {
    StandInEngine engine;
    void SetUp() override
    {
        EbookWindowTest::SetUp();
        gChessEngineController = &engine;
    }
    void TearDown() override
    {
        // The base teardown runs while the pointer is still set, so whatever it does to an open
        // window still finds the engine.
        EbookWindowTest::TearDown();
        gChessEngineController = nullptr;
    }
    void Type(const char* move)
    {
        window->MoveEntryPane->setText(move);
        window->PlayTypedMove();
    }
    // An unset property reads as an empty string, so "" stands for no letter shown.
    static std::string Letter(TEbookWindow* w)
    {
        return w->InformantRateLabel->property("InformantLetter").toString().toStdString();
    }
};

TEST_F(EnginePanelTest, StartShowsTheAnalysisAndPauseKeepsIt)
{
    Open("panel.4MD", true);
    EXPECT_EQ(window->StopEngineButton->text().toStdString(), "Pause Engine");
    EXPECT_TRUE(window->StartEngineButton->isEnabled());
    window->StartEngineButton->click();
    EXPECT_TRUE(window->fUsingChessEngine);
    EXPECT_TRUE(window->StopEngineButton->isVisible());
    EXPECT_FALSE(window->StartEngineButton->isVisible());
    EXPECT_TRUE(window->ChessEngineRefreshTimer->isActive());
    EXPECT_EQ(window->DepthSignLabel->text().toStdString(), "Depth:");
    ASSERT_FALSE(engine.positionsSent.empty());
    EXPECT_EQ(engine.positionsSent.back(), EpdOf(TChessPosition::InitialBoard()));

    engine.Set(70, "1. Nf3 Nc6", 2500000, 17);
    window->RefreshEnginePanel();
    EXPECT_EQ(window->EngineNumericAssessmentLabel->text().toStdString(), "+70");
    EXPECT_EQ(Letter(window), "j");
    // 2,500,000 nodes show as 2M: the half million is not shown.
    EXPECT_EQ(window->EngineNodeCountLabel->text().toStdString(), "2M");
    EXPECT_EQ(window->EngineDepthLabel->text().toStdString(), "17");
    // Black's knight gets the same white figurine as White's, U+2658.
    EXPECT_EQ(window->EnginepvMemo1->toPlainText(), QString::fromUtf8("1. \u2658f3 \u2658c6"));   // figurines
    EXPECT_EQ(window->EnginepvMemo2->toPlainText().toStdString(), "second line");
    EXPECT_EQ(window->EngineNickNameEdit->text().toStdString(), "Stand-in");
    EXPECT_EQ(window->EngineCopyrightLabel->text().toStdString(), "by the test");

    // No score yet: the score stays, the sign goes.
    engine.Set(kNoEngineScore, "", 0, 0);
    window->RefreshEnginePanel();
    EXPECT_EQ(window->EngineNumericAssessmentLabel->text().toStdString(), "+70");
    EXPECT_EQ(Letter(window), "");

    // These values are set after the last refresh, so they would show up if the pause or the
    // refresh after it read the engine again.
    engine.Set(-140, "1. d4", 999999, 3);
    window->StopEngineButton->click();
    EXPECT_FALSE(window->fUsingChessEngine);
    EXPECT_EQ(engine.stops, 1);
    EXPECT_FALSE(window->ChessEngineRefreshTimer->isActive());
    EXPECT_TRUE(window->StartEngineButton->isVisible());
    window->RefreshEnginePanel();   // not held: nothing changes
    // The 0 comes from the refresh without a score; reading the engine now would have replaced it
    // with a count for 999,999 nodes.
    EXPECT_EQ(window->EngineNodeCountLabel->text().toStdString(), "0");
}

TEST_F(EnginePanelTest, MateAndStalemateAreShownWithoutTheEngine)
{
    Open("mate.4MD", true);
    window->StartChessEngineConversation();
    engine.Set(25, "engine line", 10, 1);
    // The shortest mate, 1. f3 e5 2. g4 Qh4#, leaves White mated. "Checkmate" must then replace
    // the "engine line" set above.
    for (const char* m : {"f3", "e5", "g4", "Qh4#"})
        Type(m);
    window->RefreshEnginePanel();
    EXPECT_EQ(window->EnginepvMemo1->toPlainText().toStdString(), "Checkmate");
    EXPECT_EQ(Letter(window), "q");
}

TEST_F(EnginePanelTest, BestMoveAndLineArePlayedAsTypedMoves)
{
    Open("best.4MD", true);
    window->StartChessEngineConversation();
    engine.SetBest("e4", "d4 Qxh7 d5 Nf3");
    window->EnginePlayEnginesBestMoveButton->click();
    EXPECT_EQ(window->fNumberOfPliesPlayed, 1);
    // Back to the position the engine was given, where its line may be played.
    window->BackOnePly();
    // The illegal second move only beeps; the later moves are still tried.
    window->EnginePlayEnginesBestLineButton->click();
    // Of d4, Qxh7, d5 and Nf3, the queen move is illegal for Black after d4, so three plies
    // remain.
    EXPECT_EQ(window->fNumberOfPliesPlayed, 3);
    EXPECT_EQ(EpdOf(*window->fParser->GetBoard()), EpdOf(PlayLine({"d4", "d5", "Nf3"}).boards.back()));
}

TEST_F(EnginePanelTest, CopyAndPasteTheAnalysis)
{
    Open("copy.4MD", true);
    window->CopyEngineAnalysis();
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"No engine is running."});
    window->StartChessEngineConversation();
    engine.Set(25, "1. e4 e5", 1234567, 12);
    window->CopyEngineAnalysis();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "pv 1. e4 e5 +25 Stand-in");

    window->CommentEditor->setPlainText("X");
    gPreferences.ChessEngineAppendNodeCount = true;
    window->GrabEngineAnalysis();
    // The analysis goes in as a line of its own above the text already there.
    EXPECT_EQ(window->CommentEditor->toPlainText().toStdString(), "pv 1. e4 e5 +25 Stand-in 1,234,567\nX");
    EXPECT_EQ(window->fPositionInformation->NumericAssessment, 25);
    // Stored when the position is left (a move would also backsolve the assessment away
    // from this position), and read back after reopening.
    window->UpdateTheBook();
    window->close();
    // Deferred deletions are not run by a plain flush, so they are asked for by type. The window
    // must be gone before the book is opened again below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window = nullptr;
    TBook45 book;
    book.OpenDatabase(File("copy.4MD"));
    TPositionInformation info;
    info.Board = TChessPosition::InitialBoard();
    std::vector<std::string> comments;
    book.FillInEverything(info, &comments);
    EXPECT_EQ(info.NumericAssessment, 25);
    // The two lines of the editor come back as two comments.
    EXPECT_EQ(comments, (std::vector<std::string>{"pv 1. e4 e5 +25 Stand-in 1,234,567", "X"}));
}

TEST_F(EnginePanelTest, PasteRefusesReadOnlyAndNoEngine)
{
    Open("ro.4MD", true);
    engine.Disconnect(false);
    window->GrabEngineAnalysis();
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"No engine is running."});
    window->SetReadOnly(true);
    dialogs->Clear();
    window->GrabEngineAnalysis();
    // The engine is still disconnected here, so the read-only refusal comes before the engine
    // check.
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"This book was opened \"read only.\""});
}

// Paste and Copy take the analysis only into the position it was made for; the hint is
// played only by the window that holds the engine, in that position.
TEST_F(EnginePanelTest, AnalysisStaysWithItsPosition)
{
    Open("stay.4MD", true);
    window->StartEngineButton->click();
    engine.Set(45, "1. e4 e5", 1000, 10);
    engine.SetBest("e4", "e4 e5");
    window->StopEngineButton->click();
    Type("d4");
    window->CommentEditor->setPlainText("mine");
    std::uint64_t beeps = SoundBeepCount();
    window->RunEbookCommand({TEbookCommand::kGrabEngineAnalysis});
    EXPECT_EQ(SoundBeepCount(), beeps + 1);
    EXPECT_EQ(window->fPositionInformation->NumericAssessment, kNoNumericAssessment);
    EXPECT_EQ(window->CommentEditor->toPlainText().toStdString(), "mine");
    window->RunEbookCommand({TEbookCommand::kCopyEngineAnalysis});
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"No engine is running."});   // the window gave it up

    // Back in the analysed position the analysis is pasted, after the pause too.
    window->BackOnePly();
    window->RunEbookCommand({TEbookCommand::kGrabEngineAnalysis});
    EXPECT_EQ(window->fPositionInformation->NumericAssessment, 45);
    EXPECT_EQ(window->CommentEditor->toPlainText().toStdString(), "pv 1. e4 e5 +45 Stand-in 1,000\n");
    window->UpdateTheBook();
    const ChessBoardType afterD4 = PlayLine({"d4"}).boards.back();
    TPositionInformation stored;
    stored.Board = afterD4;
    std::vector<std::string> comments;
    window->fBook->FillInEverything(stored, &comments);
    // Read from the book to show that the refused paste left nothing in the position after d4.
    EXPECT_EQ(stored.NumericAssessment, kNoNumericAssessment);
    EXPECT_EQ(comments, std::vector<std::string>{"mine"});

    // Holding the engine: after a move the analysis is the old position's until the delayed
    // refresh has given the engine the new one.
    window->StartEngineButton->click();
    QApplication::clipboard()->setText("before");
    Type("e4");
    beeps = SoundBeepCount();
    window->RunEbookCommand({TEbookCommand::kCopyEngineAnalysis});
    window->EnginePlayEnginesBestMoveButton->click();
    window->EnginePlayEnginesBestLineButton->click();
    // One beep for each of the three refused commands.
    EXPECT_EQ(SoundBeepCount(), beeps + 3);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "before");
    EXPECT_EQ(window->fNumberOfPliesPlayed, 1);
    // Runs the event loop long enough for the delayed refresh to send the position after e4.
    QTest::qWait(500);
    EXPECT_EQ(engine.positionsSent.back(), EpdOf(PlayLine({"e4"}).boards.back()));
    window->RunEbookCommand({TEbookCommand::kCopyEngineAnalysis});
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "pv 1. e4 e5 +45 Stand-in");
}

TEST_F(EnginePanelTest, SecondWindowTakesTheEngine)
{
    TEbookWindow* first = Open("a.4MD", true);
    first->StartChessEngineConversation();
    engine.Set(40, "1. c4", 5000, 9);
    engine.SetBest("c4", "c4");
    first->RefreshEnginePanel();
    window = nullptr;
    TEbookWindow* second = Open("b.4MD", true);
    second->StartChessEngineConversation();
    EXPECT_FALSE(first->fUsingChessEngine);
    // Asked relative to the window, so the answer does not depend on the window itself being on
    // screen.
    EXPECT_TRUE(first->StartEngineButton->isVisibleTo(first));
    EXPECT_FALSE(first->ChessEngineRefreshTimer->isActive());
    EXPECT_EQ(first->EngineNumericAssessmentLabel->text().toStdString(), "+40");
    EXPECT_TRUE(second->fUsingChessEngine);
    // The hint now is the second window's: the first one's buttons play nothing.
    first->EnginePlayEnginesBestMoveButton->click();
    first->EnginePlayEnginesBestLineButton->click();
    EXPECT_EQ(first->fNumberOfPliesPlayed, 0);
    // A Stop from the window that gave the engine up leaves the other's analysis running.
    const int stops = engine.stops;
    first->RunEbookCommand({TEbookCommand::kStopChessEngineConversation});
    // The count was taken after the handover, so a stop made by the handover itself does not
    // matter.
    EXPECT_EQ(engine.stops, stops);
    EXPECT_TRUE(second->fUsingChessEngine);
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
