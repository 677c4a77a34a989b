// The position display of the ebook window: script lines as diagram commands, the
// immediate displays, the delayed refresh of a burst and the opening-name stack.

#include "MovePathTestSupport.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <QToolButton>

#include <algorithm>

#include "EbookFromPGN.h"
#include "EbookWindowHost.h"
#include "ScriptCommands.h"

using namespace movepathtest;

namespace {

TEST(ScriptCommandsTest, LinesToDiagramCommands)
{
    struct Case {
        const char* line;
        TScriptLineKind kind;
        const char* command;
        const char* code;
    };
    const Case cases[] = {
        {"h1e4", TScriptLineKind::kCommand, "H134", "H1"},
        {"H2a1", TScriptLineKind::kCommand, "H200", "H2"},
        {"h2H8", TScriptLineKind::kCommand, "H277", "H2"},
        {"DS1232", TScriptLineKind::kCommand, "DS1232", "DS"},
        {"da0011", TScriptLineKind::kCommand, "DA0011", "DA"},
        {"DA001177 trailing", TScriptLineKind::kCommand, "DA0011", "DA"},
        {"drc7", TScriptLineKind::kCommand, "DR62", "DR"},
        {"DDh8", TScriptLineKind::kCommand, "DD77", "DD"},
        {"dxa1", TScriptLineKind::kCommand, "DX00", "DX"},
        {"XX1234", TScriptLineKind::kUnknown, "", "XX"},
        {"H", TScriptLineKind::kMalformed, "", ""},
        {"", TScriptLineKind::kMalformed, "", ""},
        {"H1", TScriptLineKind::kMalformed, "", "H1"},
        {"H1i1", TScriptLineKind::kMalformed, "", "H1"},
        {"H1a9", TScriptLineKind::kMalformed, "", "H1"},
        {"DA001", TScriptLineKind::kMalformed, "", "DA"},
        {"DA0088", TScriptLineKind::kMalformed, "", "DA"},
        {"DSab12", TScriptLineKind::kMalformed, "", "DS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string command, code;
        EXPECT_EQ(ScriptLineToDiagramCommand(c.line, command, code), c.kind);
        EXPECT_EQ(command, c.command);
        EXPECT_EQ(code, c.code);
    }
}

TEST(TrainingGaugeTest, PercentOfTarget)
{
    struct Case {
        int successes, target, percent;
    };
    for (const Case& c : {Case{0, 4, 0}, Case{1, 3, 33}, Case{2, 3, 66}, Case{5, 4, 100}, Case{1, 0, 100},
                          Case{0, -3, 0}, Case{3, 1, 100}})
        EXPECT_EQ(TrainingCompletePercent(c.successes, c.target), c.percent) << c.successes << "/" << c.target;
}

using PositionDisplayTest = EbookWindowTest;

TEST_F(PositionDisplayTest, ScriptLinesOnTheDiagram)
{
    Open("script.4MD", true);
    window->fPositionInformation->fScriptCommands = {"h1e4", "DS1232", "da0011", "XX99", "H", "H1z9"};
    dialogs->Clear();
    window->RefreshDisplays();
    EXPECT_EQ(window->fChessDiagram->GetCommands(), (std::vector<std::string>{"H134", "DS1232", "DA0011"}));
    EXPECT_TRUE(ShownTexts().empty());
    EXPECT_FALSE(window->fFlagRefreshingDisplays);

    gDebugMode = true;
    window->RefreshDisplays();
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"Unknown script command XX"});
    window->ShowPositionWithScript();
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"Unknown script command."});
    EXPECT_EQ(window->fChessDiagram->GetCommands().size(), 3u);

    window->fPositionInformation->fScriptCommands.clear();
    window->RefreshDisplays();
    EXPECT_TRUE(window->fChessDiagram->GetCommands().empty());
}

TEST_F(PositionDisplayTest, ImmediateDisplays)
{
    Open("labels.4MD", true);
    EXPECT_EQ(window->OnMovePane->text(), QString(QChar(gPreferences.WhiteLetter)));
    DragLine("g1f3 g8f6 f3g1 f6g8 b1c3");
    EXPECT_EQ(window->OnMovePane->text(), QString(QChar(gPreferences.BlackLetter)));
    EXPECT_EQ(window->MultipleTakeBackLabel->text(), " ");
    // The start position is reached again by a second move order leading in.
    window->BackToStart();
    DragLine("b1c3 g8f6 g1f3");
    EXPECT_EQ(window->MultipleTakeBackLabel->text(), " ");
    window->BackToStart();
    DragLine("g1f3 g8f6 b1c3");
    EXPECT_EQ(window->MultipleTakeBackLabel->text(), "T");
}

// The main window names the other open ebooks that hold the position.
TEST_F(PositionDisplayTest, OtherEbooksHoldingThePosition)
{
    struct Host : TEbookWindowHost {
        std::vector<std::string> others;
        std::string asked;
        void MakeMeTheFocusedEbookWindow(TEbookWindow*) override {}
        void DropMeAsTheFocusedEbookWindow(TEbookWindow*) override {}
        void RemoveEbookWindowFromListByWindow(TEbookWindow*) override {}
        void GetOtherEbooksContainingThisBoard(const ChessBoardType&, const std::string& fileName,
                                               std::vector<std::string>& list) const override
        {
            const_cast<Host*>(this)->asked = fileName;
            list = others;
        }
    } host;
    host.others = {"/books/Other.4MD"};
    TEbookWindowHost* previous = MainFormEbookWindowHost();
    SetMainFormEbookWindowHost(&host);
    gPreferences.ShowInterbookTranspositions = true;
    Open("shared.4MD", true);
    EXPECT_EQ(host.asked, File("shared.4MD"));
    EXPECT_EQ(*window->fListOfOtherEbooksWithCurrentPosition, host.others);
    EXPECT_TRUE(window->InterBookTranspositionSpeedButton->isVisibleTo(window));
    host.others.clear();
    DragLine("e2e4");
    EXPECT_TRUE(window->fListOfOtherEbooksWithCurrentPosition->empty());
    EXPECT_FALSE(window->InterBookTranspositionSpeedButton->isVisibleTo(window));
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window = nullptr;
    SetMainFormEbookWindowHost(previous);
}

TEST_F(PositionDisplayTest, BurstOfRefreshesGivesOneDelayedRefresh)
{
    Open("burst.4MD", true);
    QCoreApplication::processEvents();
    window->DelayedRefreshTimer->stop();
    int delayed = 0;
    QObject::connect(window->DelayedRefreshTimer, &QTimer::timeout, [&] { ++delayed; });
    // No events are processed within the burst, so the timer cannot fire inside it.
    window->RefreshDisplays();
    const int firstRemaining = window->DelayedRefreshTimer->remainingTime();
    QTest::qSleep(30);
    for (int i = 0; i < 9; ++i)
        window->RefreshDisplays();
    EXPECT_LT(window->DelayedRefreshTimer->remainingTime(), firstRemaining) << "a running timer was restarted";
    EXPECT_EQ(delayed, 0);
    // Once the refresh ran and the timer stopped, nothing can fire again: an inactive timer
    // that the refresh did not restart has no timeout left.
    EXPECT_TRUE(QTest::qWaitFor([&] { return delayed > 0 && !window->DelayedRefreshTimer->isActive(); }, 10000));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(delayed, 1);
    EXPECT_FALSE(window->DelayedRefreshTimer->isActive());
}

// A Codexa ebook naming three positions of 1.e4 e5 2.Nf3 Nc6 3.Bb5, in use while it lives,
// with the descriptions shown.
struct CodexaInUse {
    TBook45 codexa;
    explicit CodexaInUse(const std::string& file)
    {
        {
            TBook45 made;
            EXPECT_TRUE(made.CreateDatabase(file));
            made.OpenDatabase(file);
            const LineBoards line = PlayLine({"e4", "e5", "Nf3", "Nc6", "Bb5"});
            const std::pair<int, const char*> named[] = {
                {1, "B00 King's Pawn"}, {2, "C20 Open Game"}, {5, "C60 Ruy Lopez"}};
            for (const auto& [ply, text] : named) {
                TPositionInformation info;
                info.Board = line.boards[ply];
                std::vector<std::string> comments{text, "second line"};
                made.UpdateEverything(info, &comments);
            }
        }
        codexa.OpenDatabase(file);
        gCodexaBook = &codexa;
        gPreferences.UseCodexaDescriptions = true;
    }
    ~CodexaInUse() { gCodexaBook = nullptr; }
};

// The name a position shows does not depend on how it was reached: after the bookmark
// has replayed a line at once (a restart), going back shows what going forward showed.
TEST_F(PositionDisplayTest, OpeningNamesAfterTheBookmarksReplayMatchTheWayForward)
{
    const CodexaInUse codexa(File("codexa.4MD"));
    const char* const forward[] = {"  ", "B00  King's Pawn", "C20  Open Game", "C20  Open Game", "C20  Open Game",
                                   "C60  Ruy Lopez", "C60  Ruy Lopez"};
    Open("replay.4MD", true);
    DragLine("e2e4 e7e5 g1f3 b8c6 f1b5 a7a6");
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Open("replay.4MD", false);
    ASSERT_EQ(window->fNumberOfPliesPlayed, 6);
    for (int ply = 6; ply >= 0; --ply) {
        SCOPED_TRACE("ply " + std::to_string(ply));
        ASSERT_EQ(window->fNumberOfPliesPlayed, ply);
        window->DelayedRefresh();
        EXPECT_EQ(window->ECODescriptionLabel->text().toStdString(), forward[ply]);
        if (ply > 0)
            window->VCRBackButton->click();
    }
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window = nullptr;
}

TEST_F(PositionDisplayTest, OpeningNamesFollowTheLine)
{
    const CodexaInUse codexa(File("codexa.4MD"));
    Open("names.4MD", true);

    struct Step {
        const char* action;   // a move to drag, or "back"
        const char* label;
        std::size_t stack;
    };
    const Step steps[] = {
        {"", "  ", 0},
        {"e2e4", "B00  King's Pawn", 1},
        {"e7e5", "C20  Open Game", 2},
        {"g1f3", "C20  Open Game", 2},
        {"b8c6", "C20  Open Game", 2},
        {"f1b5", "C60  Ruy Lopez", 3},
        {"back", "C20  Open Game", 2},
        {"back", "C20  Open Game", 2},
        {"back", "C20  Open Game", 2},
        {"back", "B00  King's Pawn", 1},
        {"back", "  ", 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.action) + " at ply " + std::to_string(window->fNumberOfPliesPlayed));
        if (std::string(s.action) == "back")
            window->BackOnePly();
        else
            DragLine(s.action);
        window->DelayedRefresh();
        EXPECT_EQ(window->ECODescriptionLabel->text().toStdString(), s.label);
        EXPECT_EQ(window->fCodexaPlyNumbers->size(), s.stack);
        EXPECT_EQ(window->fCodexaCodes->size(), s.stack);
        EXPECT_EQ(window->fCodexaDescriptions->size(), s.stack);
    }

    // A jump back to a named position starts the stack anew from it, also when the board
    // is the one the line started from before.
    const ChessBoardType afterE4 = PlayLine({"e4"}).boards.back();
    window->JumpToBoard(afterE4);
    window->DelayedRefresh();
    EXPECT_EQ(window->ECODescriptionLabel->text().toStdString(), "B00  King's Pawn");
    DragLine("e7e5");
    window->DelayedRefresh();
    EXPECT_EQ(window->ECODescriptionLabel->text().toStdString(), "C20  Open Game");
    window->JumpToBoard(afterE4);
    window->DelayedRefresh();
    EXPECT_EQ(window->ECODescriptionLabel->text().toStdString(), "B00  King's Pawn");
    window->JumpToBoard(TChessPosition::InitialBoard());

    // A jump empties the stack of everything found above ply 0.
    DragLine("e2e4 e7e5");
    window->DelayedRefresh();
    window->JumpToBoard(PlayLine({"d4"}).boards.back());
    window->DelayedRefresh();
    EXPECT_TRUE(window->fCodexaPlyNumbers->empty());
    EXPECT_EQ(window->ECODescriptionLabel->text().toStdString(), "  ");

    gPreferences.UseCodexaDescriptions = false;
    DragLine("d7d5");
    window->DelayedRefresh();
    EXPECT_EQ(window->ECODescriptionLabel->text().toStdString(), "  ");
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window = nullptr;
}

// A move repaints only what it changed (the candidate rows, the board's changed squares,
// the move list's changed cells): after each step's first repaint, and again after the
// delayed refresh's, the window must show what a new painting of all of it shows.
TEST_F(PositionDisplayTest, TheWindowShowsWhatItPaintsAfterEveryStep)
{
    ASSERT_TRUE(ImportPGNIntoNewEbook(ORVANTA_DATA_DIR "/pgn-small/pgn-extract-fischer.pgn", File("games.4MD")).Ok);
    Open("games.4MD", false);
    auto shownIsPainted = [&](const std::string& step) {
        auto compare = [&](const char* when) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            const QImage shown =
                window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
            const QImage painted = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
            EXPECT_EQ(shown, painted) << step << ", " << when;
        };
        compare("at once");
        // The delayed refresh through its timer, made due now.
        window->DelayedRefreshTimer->setInterval(0);
        for (int wait = 0; wait < 100 && window->DelayedRefreshTimer->isActive(); ++wait)
            QCoreApplication::processEvents();
        window->DelayedRefreshTimer->setInterval(400);
        compare("after the delayed refresh");
    };
    shownIsPainted("opened");
    // Down the tree by the highlighted candidate (the first, the second, the last), back
    // one ply at a time, then back to the start in one step.
    for (int line = 0; line < 3; ++line) {
        for (int ply = 1; ply <= 12 && window->fPositionInformation->NumberOfCandidates > 0; ++ply) {
            const int count = window->fPositionInformation->NumberOfCandidates;
            window->CandidatePane->setCurrentRow(line == 2 ? count - 1 : std::min(line, count - 1));
            QTest::mouseClick(window->VCRPlayButton, Qt::LeftButton);
            shownIsPainted("line " + std::to_string(line) + " ply " + std::to_string(ply));
        }
        for (int back = 0; back < 4; ++back) {
            QTest::mouseClick(window->VCRBackButton, Qt::LeftButton);
            shownIsPainted("line " + std::to_string(line) + " back " + std::to_string(back));
        }
        QTest::mouseClick(window->VCRStartButton, Qt::LeftButton);
        shownIsPainted("line " + std::to_string(line) + " to the start");
    }
}

} // namespace
