// Training sessions in the ebook window, offscreen: the timer's ticks are driven directly,
// the clock is the test's, the user's moves are dragged on the board.

#include "MovePathTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "ScriptedModals.h"
#include "SqliteDb.h"
#include "TrainingDialogs.h"

using namespace movepathtest;

namespace {

struct TrainingTest : EbookWindowTest {
    std::uint64_t now = 5'000'000'000ULL;

    void SetUp() override
    {
        EbookWindowTest::SetUp();
        gPreferences.SortCandidatesBy = kSortCandidatesNotAtAll;
    }

    TEbookWindow* OpenTree(const std::vector<std::vector<std::string>>& lines)
    {
        {
            TBook45 book;
            EXPECT_TRUE(book.CreateDatabase(File("Training.4MD")));
            book.OpenDatabase(File("Training.4MD"));
            WriteTree(book, lines);
            book.CloseDatabase();
        }
        Open("Training.4MD", false);
        window->fTrainingTickCount = [this] { return now; };
        return window;
    }

    void Tick(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            window->TrainingTimerTimer();
    }

    std::string Line() const
    {
        std::string text;
        for (const std::string& n : Notations())
            text += (text.empty() ? "" : " ") + n;
        return text;
    }

    std::int32_t Counter(const std::vector<std::string>& line)
    {
        return window->fBook->GetNumberOfTrainingSuccessesForBoard(PlayLine(line).boards.back());
    }

    bool HasCounter(const std::vector<std::string>& line)
    {
        return window->fBook->TrainingBoardExists(PlayLine(line).boards.back());
    }

    // Sequential coverage in which one correct pass completes a position, without the
    // end-of-line messages; the computer plays the side given.
    static void SequentialCoverageOfOne(TTrainingComputerPlays computerPlays)
    {
        gPreferences.TrainingMode = kSequentialCoverage;
        gPreferences.TrainingSequentialCoverageComputerPlays = computerPlays;
        gPreferences.TrainingSequentialCoverageHowManyInARowToComplete = 1;
        gPreferences.TrainingSequentialCoverageFirstTimeCredit = 1;
        gPreferences.TrainingSequentialCoverageShowNoMoreCandidatesMessage = false;
        gPreferences.TrainingSequentialCoverageShowTrainingCompleteMessage = false;
    }

    // One tick of the training timer, through its signal.
    void TimerTick(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            ASSERT_TRUE(QMetaObject::invokeMethod(static_cast<QObject*>(window->TrainingTimer), "timeout"));
    }

    static void Press(QDialog& d, const char* button)
    {
        QPushButton* b = d.findChild<QPushButton*>(button);
        ASSERT_TRUE(b) << button;
        b->click();
    }
};

TEST_F(TrainingTest, StartRefusals)
{
    OpenTree({{"e4", "e5"}});
    window->JumpToBoard(PlayLine({"e4", "e5"}).boards.back());
    window->RunEbookCommand({TEbookCommand::kTrainNow});
    EXPECT_FALSE(window->fTraining);
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"There are no candidates in this position."});

    gPreferences.TrainingMode = kSequentialCoverage;
    window->JumpToBoard(TChessPosition::InitialBoard());
    window->fBook->SetThisBoardsTrainingSuccessTo(TChessPosition::InitialBoard(), 3);
    window->TrainNow();
    EXPECT_FALSE(window->fTraining);
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{
                                "Training is complete in lines beyond this position.  To continue training beyond this "
                                "position, reset training or increase the number in a row to complete."});

    // Read-only: the coverage modes and the reset are refused, also after Cancel.
    window->SetReadOnly(true);
    ScriptedModals modals;
    modals.Then([](QDialog& d) { Press(d, "CancelButton"); });
    window->RunEbookCommand({TEbookCommand::kAskToTrain});
    window->RunEbookCommand({TEbookCommand::kAskToResetTraining});
    const std::string refusal = "This book was opened \"read only\" so training cannot be recorded.";
    EXPECT_EQ(ShownTexts(), (std::vector<std::string>{refusal, refusal}));
    EXPECT_EQ(Counter({}), 3);
}

TEST_F(TrainingTest, ComputerPlayingBothSidesMovesOncePerTickUntilTheLineEnds)
{
    OpenTree({{"e4", "e5", "Nf3"}});
    gPreferences.TrainingMode = kRandom;
    gPreferences.TrainingRandomComputerPlays = 2;
    window->TrainNow();
    ASSERT_TRUE(window->fTraining);
    EXPECT_FALSE(window->CandidatePane->isVisible());
    EXPECT_FALSE(window->CommentEditor->isVisible());   // hide information is on
    EXPECT_TRUE(window->StopTrainingButton->isVisible());
    EXPECT_FALSE(window->TrainingCompleteGauge->isVisible());   // not a coverage mode
    for (const char* expected : {"e4", "e4 e5", "e4 e5 Nf3"}) {
        Tick();
        EXPECT_EQ(Line(), expected);
    }
    // The end of the line: "Stop Here" leaves training stopped where it is.
    ScriptedModals modals;
    modals.Then([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Training");
        Press(d, "CancelButton");
    });
    Tick();
    EXPECT_FALSE(window->fTraining);
    EXPECT_EQ(Line(), "e4 e5 Nf3");
    EXPECT_TRUE(window->CandidatePane->isVisible());
    EXPECT_FALSE(window->StopTrainingButton->isVisible());
    EXPECT_EQ(Counter({"e4", "e5", "Nf3"}), 1);   // the leaf's first credit in kRandom

    // Continue Training with "Don't show this message again": back to the start, the next line.
    window->BackToStart();
    window->TrainNow();
    Tick(3);
    modals.Then([](QDialog& d) {
        d.findChild<QCheckBox*>("DontShowAgainCheckBox")->setChecked(true);
        Press(d, "OKButton");
    });
    Tick();
    EXPECT_TRUE(window->fTraining);
    EXPECT_EQ(Line(), "");
    EXPECT_FALSE(gPreferences.TrainingRandomShowNoMoreCandidatesMessage);
    window->StopTraining();
    EXPECT_FALSE(window->fTraining);
}

TEST_F(TrainingTest, DoNotPlayLeavesEveryMoveToTheUser)
{
    OpenTree({{"e4", "e5"}});
    gPreferences.TrainingMode = kRandom;
    gPreferences.TrainingRandomComputerPlays = 3;
    window->TrainNow();
    Tick(3);
    EXPECT_EQ(Line(), "");
    DragLine("e2e4");
    Tick(2);
    EXPECT_EQ(Line(), "e4");
    DragLine("e7e5");
    EXPECT_EQ(Line(), "e4 e5");
    EXPECT_EQ(window->fTrainingSession.NumberPlayedCorrectly, 2);
}

TEST_F(TrainingTest, WrongAndTopCandidateMovesAreRefused)
{
    OpenTree({{"e4", "e5"}, {"d4", "d5"}});
    gPreferences.TrainingMode = kSequentialCoverage;
    gPreferences.TrainingSequentialCoverageComputerPlays = 1;   // the user plays White
    window->TrainNow();
    ASSERT_TRUE(window->fTraining);
    EXPECT_TRUE(window->TrainingCompleteGauge->isVisible());
    DragLine("c2c4");
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"Not in the book."});
    EXPECT_EQ(Line(), "");
    EXPECT_EQ(EpdOf(window->fChessDiagram->GetBoard()), EpdOf(TChessPosition::InitialBoard()));
    EXPECT_EQ(window->fTrainingSession.NumberPlayedIncorrectly, 1);
    EXPECT_EQ(window->fTrainingSession.EarliestCorrectlyPlayedPosition, 9999);
    EXPECT_TRUE(HasCounter({}));
    EXPECT_EQ(Counter({}), 0);
    EXPECT_EQ(window->TrainingCompleteGauge->value(), 0);
    EXPECT_EQ(window->fPositionInformation->NumberOfCandidates, 2);   // nothing added

    // After the wrong move the correct one earns nothing and removes the child's counter.
    window->fBook->SetThisBoardsTrainingSuccessTo(PlayLine({"e4"}).boards.back(), 2);
    DragLine("e2e4");
    EXPECT_EQ(Line(), "e4");
    EXPECT_EQ(window->fTrainingSession.NumberPlayedCorrectly, 0);
    EXPECT_FALSE(HasCounter({"e4"}));

    // The top candidate required: a drag and a typed move of the second are refused.
    window->StopTraining();
    window->BackToStart();
    gPreferences.TrainingSequentialCoverageHumanMustPlayTopCandidate = true;
    window->TrainNow();
    DragLine("d2d4");
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"Not the top candidate."});
    window->MoveEntryPane->setText("d4");
    window->PlayTypedMove();
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"That move is not the top candidate."});
    EXPECT_EQ(Line(), "");
    window->MoveEntryPane->setText("c4");
    window->PlayTypedMove();
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"That move is not in the book."});
    EXPECT_EQ(window->fPositionInformation->NumberOfCandidates, 2);
    EXPECT_EQ(window->fTrainingSession.NumberPlayedIncorrectly, 1);   // typed moves are not counted
}

TEST_F(TrainingTest, RepeatedPositionAsksWhatNext)
{
    // 3.Nf3 repeats the position after 1.Nf3.
    OpenTree({{"Nf3", "Nf6", "Ng1", "Ng8", "Nf3", "Nf6", "Nc3"}});
    gPreferences.TrainingMode = kRandom;
    gPreferences.TrainingRandomComputerPlays = 3;
    struct Case {
        const char* button;
        bool training;
        const char* line;
    };
    // Closed by its title bar (no button), the dialog continues training, also after an
    // earlier Stop.
    for (const Case& c : {Case{"ContinueTrainingButton", true, "Nf3 Nf6 Ng1 Ng8 Nf3"},
                          Case{"StopTrainingButton", false, "Nf3 Nf6 Ng1 Ng8 Nf3"}, Case{nullptr, true, "Nf3 Nf6 Ng1 Ng8 Nf3"},
                          Case{"NextVariationButton", true, ""}}) {
        SCOPED_TRACE(c.button ? c.button : "closed");
        window->StopTraining();
        window->BackToStart();
        window->TrainNow();
        DragLine("g1f3 g8f6 f3g1 f6g8");
        ScriptedModals modals;
        modals.Then([&](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), "Training Repetition");
            if (c.button)
                Press(d, c.button);
            else
                d.reject();
        });
        DragLine("g1f3");
        EXPECT_EQ(window->fTraining, c.training);
        EXPECT_EQ(Line(), c.line);
    }
}

TEST_F(TrainingTest, RewindToTheLastBranch)
{
    OpenTree({{"e4", "e5", "Nf3", "Nc6"}, {"e4", "e5", "Nf3", "Nf6"}});
    gPreferences.TrainingMode = kRandom;
    gPreferences.TrainingRandomComputerPlays = 3;
    gPreferences.TrainingRandomShowNoMoreCandidatesMessage = false;
    gPreferences.TrainingRandomRewindTo = kTrainingRewindToLastBranch;
    window->TrainNow();
    DragLine("e2e4 e7e5 g1f3 b8c6");
    Tick();   // the leaf: back past the positions with one candidate
    EXPECT_TRUE(window->fTraining);
    EXPECT_EQ(Line(), "e4 e5 Nf3");
    gPreferences.TrainingRandomRewindTo = kTrainingRewindToWhereTrainingBegan;
    window->StopTraining();
    window->TrainNow();   // begins after 2.Nf3
    DragLine("g8f6");
    Tick();
    EXPECT_EQ(Line(), "e4 e5 Nf3");
}

TEST_F(TrainingTest, CompleteTrainingAndReset)
{
    OpenTree({{"e4", "e5", "Nf3"}});
    gPreferences.TrainingMode = kRandom;
    gPreferences.TrainingRandomComputerPlays = 3;
    window->TrainNow();
    DragLine("e2e4");
    window->CompleteTrainingButton->click();
    EXPECT_EQ(Line(), "");
    EXPECT_TRUE(window->fTraining);
    EXPECT_FALSE(HasCounter({"e4"}));

    window->StopTraining();
    gPreferences.TrainingMode = kSequentialCoverage;
    gPreferences.TrainingSequentialCoverageComputerPlays = 3;
    window->TrainNow();
    DragLine("e2e4");
    window->CompleteTrainingButton->click();
    EXPECT_EQ(Line(), "");
    EXPECT_EQ(Counter({"e4"}), 3);

    window->StopTraining();
    ScriptedModals modals;
    modals.Then([](QDialog& d) { Press(d, "OKButton"); });
    window->AskToResetTraining();
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"Training has been reset for this ebook."});
    EXPECT_EQ(window->fBook->NumberOfTrainingPositions(), 0);
}

TEST_F(TrainingTest, SequentialCoverageRunsToTheResults)
{
    OpenTree({{"e4", "e5"}, {"d4", "d5"}});
    SequentialCoverageOfOne(0);   // the computer plays White
    window->TrainNow();
    ScriptedModals modals;
    std::map<std::string, std::string> results;
    modals.Then([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Training Results");
        for (const char* name : {"PlayedCorrectlyLabel", "ErrorsLabel", "PercentageLabel", "MovesPerMinuteLabel",
                                 "PeakSpeedLabel", "ScoreLabel"})
            results[name] = d.findChild<QLabel*>(name)->text().toStdString();
        Press(d, "OKButton");
    });
    Tick();
    EXPECT_EQ(Line(), "e4");   // the first open candidate
    now += 2000;
    DragLine("e7e5");
    Tick();   // the leaf ends the line: back to the start
    EXPECT_EQ(Line(), "");
    Tick();
    EXPECT_EQ(Line(), "d4");   // e4 is complete now
    DragLine("c7c5");          // not in the book
    now += 4000;
    DragLine("d7d5");          // right, but after an error: no credit, not timed
    EXPECT_FALSE(HasCounter({"d4", "d5"}));
    Tick();
    Tick();
    EXPECT_EQ(Line(), "d4");   // the line again
    now += 4000;
    DragLine("d7d5");
    EXPECT_EQ(Counter({"d4", "d5"}), 1);
    Tick();   // back to the start
    Tick();   // every line below the start is complete: the results
    EXPECT_FALSE(window->fTraining);
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"Not in the book."});
    EXPECT_EQ(results["PlayedCorrectlyLabel"], "2");
    EXPECT_EQ(results["ErrorsLabel"], "1");
    EXPECT_EQ(results["PercentageLabel"], "67");
    EXPECT_EQ(results["MovesPerMinuteLabel"], "20");   // 2 moves in 2000 + 4000 ms
    EXPECT_EQ(results["PeakSpeedLabel"], "30");
    EXPECT_EQ(results["ScoreLabel"], "-160");          // (2 - 10) * 20
    EXPECT_EQ(Counter({}), 1);
}

TEST_F(TrainingTest, CompleteNamedPositionOffersTheNextName)
{
    // The start ("Alpha") is complete after one line; "Beta" is the position after 1.d4,
    // Black to move, so the user goes on as Black there.
    const ChessBoardType beta = PlayLine({"d4"}).boards.back();
    struct Case {
        bool yes;
        bool training;
        std::string epd;
    };
    for (const Case& c : {Case{true, true, EpdOf(beta)}, Case{false, false, EpdOf(TChessPosition::InitialBoard())}}) {
        SCOPED_TRACE(c.yes ? "Yes" : "No");
        OpenTree({{"e4", "e5"}, {"d4", "d5"}});
        window->fBook->UpdateBoardName(TChessPosition::InitialBoard(), BoardNameType("Alpha"));
        window->fBook->UpdateBoardName(beta, BoardNameType("Beta"));
        SequentialCoverageOfOne(1);
        window->TrainNow();
        DragLine("e2e4");
        Tick();   // e5, the leaf
        ScriptedModals modals;
        if (!c.yes)
            modals.Then([](QDialog& d) {
                EXPECT_EQ(d.windowTitle(), "Training Results");
                Press(d, "OKButton");
            });
        dialogs->QueueAnswer(c.yes);
        Tick();   // the line ends; the start is complete now
        EXPECT_EQ(ShownTexts(), std::vector<std::string>{"Load the next named position?"});
        EXPECT_EQ(window->fTraining, c.training);
        EXPECT_EQ(EpdOf(*window->fParser->GetBoard()), c.epd);
        EXPECT_EQ(gPreferences.TrainingSequentialCoverageComputerPlays, c.yes ? 0 : 1);
        if (c.yes) {
            DragLine("d7d5");   // the user plays Black
            EXPECT_EQ(Line(), "d5");
        }
        window->StopTraining();
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window = nullptr;
    }
}

// The next named position has no candidates: the next line cannot start, and the window
// is left as Stop Training leaves it.
TEST_F(TrainingTest, ANextNamedPositionWithoutCandidatesLeavesTheWindowIdle)
{
    OpenTree({{"e4", "e5"}, {"d4"}});
    window->fBook->UpdateBoardName(TChessPosition::InitialBoard(), BoardNameType("Alpha"));
    window->fBook->UpdateBoardName(PlayLine({"d4"}).boards.back(), BoardNameType("Beta"));
    SequentialCoverageOfOne(1);
    window->TrainNow();
    DragLine("e2e4");
    TimerTick();   // e5, the leaf
    dialogs->QueueAnswer(true);
    TimerTick();   // the line ends; the start is complete: on to Beta
    EXPECT_EQ(ShownTexts(),
              (std::vector<std::string>{"Load the next named position?", "There are no candidates in this position."}));
    EXPECT_EQ(EpdOf(*window->fParser->GetBoard()), EpdOf(PlayLine({"d4"}).boards.back()));
    EXPECT_FALSE(window->fTraining);
    EXPECT_FALSE(window->TrainingTimer->isActive());
    EXPECT_TRUE(window->CandidatePane->isVisible());
    EXPECT_TRUE(window->CommentEditor->isVisible());
    EXPECT_FALSE(window->StopTrainingButton->isVisible());
}

// On a read-only ebook the counter that would end a sequential line at the move limit is
// not written: the line ends at once there instead of waiting for it for ever.
TEST_F(TrainingTest, ReadOnlySequentialCoverageEndsTheLineAtTheMoveLimit)
{
    OpenTree({{"e4", "e5", "Nf3", "Nc6", "Bb5"}});
    window->SetReadOnly(true);
    gPreferences.TrainingMode = kSequentialCoverage;
    gPreferences.TrainingSequentialCoverageComputerPlays = 2;
    gPreferences.TrainingLimitedByMoves = true;
    gPreferences.TrainingLimitedNumberOfMoves = 2;
    gPreferences.TrainingShowLimitedReachedMessage = true;
    window->TrainNow();
    ASSERT_TRUE(window->fTraining);
    TimerTick(3);
    EXPECT_EQ(Line(), "e4 e5 Nf3");
    ScriptedModals modals;
    modals.Then([](QDialog& d) {
        EXPECT_EQ(d.findChild<QLabel*>("MessageLabel")->text().toStdString(), "Training reached the depth limit.");
        Press(d, "OKButton");
    });
    TimerTick();   // move 2 reached: the line ends and the next begins at the start
    EXPECT_EQ(Line(), "");
    EXPECT_TRUE(window->fTraining);
    EXPECT_EQ(window->fBook->NumberOfTrainingPositions(), 0);
    window->StopTraining();
}

TEST_F(TrainingTest, JumpToNextNameWhileTrainingHandsTheUserTheSideToMove)
{
    OpenTree({{"e4", "e5"}, {"d4", "d5"}});
    window->fBook->UpdateBoardName(PlayLine({"d4"}).boards.back(), BoardNameType("A"));
    window->fBook->UpdateBoardName(PlayLine({"d4", "d5"}).boards.back(), BoardNameType("B"));
    window->fBook->UpdateBoardName(PlayLine({"e4"}).boards.back(), BoardNameType("C"));
    gPreferences.TrainingMode = kRandomCoverage;
    gPreferences.TrainingRandomCoverageComputerPlays = 2;
    window->RunEbookCommand({TEbookCommand::kJumpToNextBoardName});   // not training: A, unchanged
    EXPECT_EQ(gPreferences.TrainingRandomCoverageComputerPlays, 2);
    window->TrainNow();
    ASSERT_TRUE(window->fTraining);
    window->RunEbookCommand({TEbookCommand::kJumpToNextBoardName});   // B, White to move
    EXPECT_EQ(gPreferences.TrainingRandomCoverageComputerPlays, 1);
    window->RunEbookCommand({TEbookCommand::kJumpToNextBoardName});   // C, Black to move
    EXPECT_EQ(gPreferences.TrainingRandomCoverageComputerPlays, 0);
    gPreferences.TrainingRandomCoverageComputerPlays = 2;
    window->RunEbookCommand({TEbookCommand::kJumpToPreviousBoardName});   // only the next name
    EXPECT_EQ(EpdOf(*window->fParser->GetBoard()), EpdOf(PlayLine({"d4", "d5"}).boards.back()));
    EXPECT_EQ(gPreferences.TrainingRandomCoverageComputerPlays, 2);
    EXPECT_TRUE(ShownTexts().empty());
}

TEST_F(TrainingTest, ReadOnlyRandomTrainingWritesNothing)
{
    OpenTree({{"e4", "e5"}});
    window->fBook->SetThisBoardsTrainingSuccessTo(PlayLine({"e4"}).boards.back(), 2);
    window->SetReadOnly(true);
    window->fBook->SaveEbookPreferences();
    auto dump = [&] {
        TSqliteDatabase db;
        db.Open(File("Training.4MD"), false, true);
        return db.QueryText("SELECT group_concat(fboard || ':' || ftraining_successes, '|') FROM tTraining");
    };
    const std::string before = dump();
    gPreferences.TrainingMode = kRandom;
    gPreferences.TrainingRandomComputerPlays = 3;
    window->TrainNow();
    DragLine("d2d4");   // wrong: the counter would be set to 0
    DragLine("e2e4 e7e5");
    ScriptedModals modals;
    modals.Then([](QDialog& d) { Press(d, "OKButton"); });   // continue after the line's end
    Tick(2);
    EXPECT_EQ(Line(), "");
    EXPECT_EQ(window->fTrainingSession.NumberPlayedCorrectly, 1);   // e4 came after the error
    EXPECT_EQ(window->fTrainingSession.NumberPlayedIncorrectly, 1);
    EXPECT_NE(before.find(':'), std::string::npos);
    EXPECT_EQ(dump(), before);
}

} // namespace
