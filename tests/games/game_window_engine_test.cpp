// The game window's engine pane with Debian's stockfish, the animation of a game, and Save
// Game read back by pgn-extract.

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <sstream>

#include "AnimateGameDialog.h"
#include "ChessEngineControllerUCIForMacintosh.h"
#include "ChessEngineDataThread.h"
#include "EngineAnalysisText.h"
#include "GameIndex01.h"
#include "GameWindowTestSupport.h"
#include "PGNIndexMkr.h"
#include "RunProgram.h"
#include "Utils.h"

using namespace gamewindowtest;

namespace {

// The first game has both names, a variation and a comment, the second lacks Black, and the third
// has no names at all. GameWindowSave uses this text twice, as the source of the loaded game and
// as the earlier content of the target, so an append must give 3 + 1 = 4 games.
const char* const kThreeGames =
    "[Event \"First\"]\n[Site \"Here\"]\n[Date \"1990.05.07\"]\n[Round \"3\"]\n[White \"Adams\"]\n"
    "[Black \"Brown\"]\n[Result \"1-0\"]\n\n1.e4 e5 (1...c5 2.Nf3) 2.Nf3 Nc6 {main} 3.Bb5 1-0\n\n"
    "[Event \"Second\"]\n[White \"Clark\"]\n[Result \"0-1\"]\n\n1.d4 d5 2.c4 0-1\n\n"
    "[Event \"Third\"]\n[Result \"*\"]\n\n1.c4 *\n";

std::string PgnExtract()
{
    // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
    // function that returns a string.
    const std::string program = FindProgram({"/usr/games/pgn-extract", "pgn-extract"});
    EXPECT_FALSE(program.empty()) << "install the Debian package pgn-extract";
    return program;
}

// Child processes of this test named stockfish.
int StockfishChildren()
{
    int count = 0;
    // Each process has a folder in /proc with a stat file. Entries whose text has no parentheses
    // are skipped, which drops the ones that are not processes.
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string stat = ReadFile(entry.path() / "stat");
        // The command name stands in parentheses and may itself contain spaces or parentheses, so
        // the last closing one marks its end.
        const auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        const std::string name = stat.substr(open + 1, close - open - 1);
        // Skipping two characters passes the parenthesis and the blank. For "812 (stockfish) S 790
        // ..." the name is "stockfish", the state S and the parent 790.
        std::istringstream rest(stat.substr(close + 2));
        char state;
        int parent = 0;
        rest >> state >> parent;
        // State Z is a process that has ended but was not yet collected by its parent; it no
        // longer runs and is not counted.
        if (parent == ::getpid() && name.find("stockfish") != std::string::npos && state != 'Z')
            ++count;
    }
    return count;
}

// Another window that takes the engine.
struct OtherClient : TChessEngineClient {
    int stops = 0;
    void StopChessEngineConversation() override { ++stops; }
};

// Gives each test a real stockfish process behind a controller of its own, with the data thread
// running beside it. AnalysePosition puts a position into the window, and WaitFor lets events run
// until the pane shows what the test expects.
class GameWindowEngine : public GameWindowTest {
protected:
    void SetUp() override
    {
        GameWindowTest::SetUp();
        stockfish = FindProgram({"/usr/games/stockfish", "stockfish"});
        ASSERT_FALSE(stockfish.empty()) << "install the Debian package stockfish";
        // The global points at a member of this fixture, so TearDown has to reset it before the
        // fixture is destroyed.
        gChessEngineController = &controller;
        polling = std::make_unique<TChessEngineDataThread>();
        controller.Connect(stockfish);
        ASSERT_TRUE(controller.Connected());
    }
    void TearDown() override
    {
        // The window goes first, while the controller it talks to is still connected. The thread
        // is finished before the engine is disconnected, so it is not at work on a connection
        // being closed.
        delete ExistingGameWindow();
        polling->FinishUp();
        polling.reset();
        // A test may already have disconnected the engine itself, as
        // NoStockfishIsLeftAfterDisconnecting does.
        if (controller.Connected())
            controller.Disconnect(false);
        gChessEngineController = nullptr;
        GameWindowTest::TearDown();
    }

    // Loads a game that starts at the FEN and starts the engine on it.
    void AnalysePosition(const std::string& fen)
    {
        const fs::path pgn = folder / "position.pgn";
        // The game has a FEN and no moves, so the position shown after loading is the one to
        // analyse.
        WriteFile(pgn, "[Event \"Position\"]\n[FEN \"" + fen + "\"]\n\n*\n");
        // The same file name is written again on each call. Emptying the list and the files first
        // makes row 0 the new position and not one from an earlier call.
        GameListWindow().ClearTheGrid();
        GameFilesWindow().ClearTheList();
        ListGames(pgn);
        LoadRow(0);
        window->StartEngineButton->click();
        // A failed ASSERT leaves only this helper; the calling test goes on with its next
        // statement.
        ASSERT_TRUE(window->fUsingChessEngine);
        window->DelayedRefresh();
    }

    // Each round processes events for at most 50 ms. The condition is asked once more at the end,
    // so one that comes true just at the deadline still counts.
    bool WaitFor(const std::function<bool()>& shown, int seconds = 30)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!shown() && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return shown();
    }

    // The sign is read from a property of the label and not from its visible text. A property that
    // was never set gives an empty string, which WaitFor can use as "nothing yet".
    std::string Letter() const { return window->EngineInformantRateLabel->property("InformantLetter").toString().toStdString(); }

    std::string stockfish;
    TChessEngineControllerUCIForMacintosh controller;
    // Declared after the controller and therefore destroyed before it, should TearDown not have
    // reset it already.
    std::unique_ptr<TChessEngineDataThread> polling;
};

TEST_F(GameWindowEngine, AnalysesMatesAndGivesTheEngineBack)
{
    AnalysePosition("r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3");
    // The four fields are awaited together, so the checks that follow do not meet a half-filled
    // pane.
    ASSERT_TRUE(WaitFor([&] {
        return window->EngineDepthLabel->text().toInt() >= 6 && !window->EnginepvMemo1->toPlainText().isEmpty() &&
               !window->EngineNodeCountLabel->text().isEmpty() && !Letter().empty();
    })) << "no analysis shown";
    EXPECT_TRUE(window->StopEngineButton->isVisibleTo(window));
    EXPECT_FALSE(window->StartEngineButton->isVisibleTo(window));
    // The best-move buttons have no action here and stay hidden; the variation shows figurines.
    EXPECT_FALSE(window->EnginePlayEnginesBestMoveButton->isVisibleTo(window));
    EXPECT_FALSE(window->EnginePlayEnginesBestLineButton->isVisibleTo(window));
    // Files and captures are written in small letters, so a capital from this set could only be a
    // piece letter that was not turned into a figurine.
    EXPECT_EQ(window->EnginepvMemo1->toPlainText().toStdString().find_first_of("KQRBN"), std::string::npos)
        << window->EnginepvMemo1->toPlainText().toStdString();
    EXPECT_EQ(window->DepthSignLabel->text(), "Depth:");
    // A comma appears only from 1,000 nodes upwards, which is why the depth is awaited first.
    EXPECT_NE(window->EngineNodeCountLabel->text().indexOf(','), -1) << "thousands separators";
    EXPECT_EQ(window->windowTitle(), "Game");

    // Mate in 2 for White (a FEN of pgn-small): the score is +9999 and the sign "i".
    AnalysePosition("r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 0");
    ASSERT_TRUE(WaitFor([&] { return window->EngineNumericAssessmentLabel->text() == "+9999"; }))
        << window->EngineNumericAssessmentLabel->text().toStdString();
    EXPECT_EQ(Letter(), "i");

    // Finished games, where the pane shows the result in words. The signs are seen from White's
    // side: Black mated gives "i", the sign of the highest scores, White mated gives "q", that of
    // the lowest, and stalemate gives "l", that of an even score.
    const struct {
        const char* name;
        const char* fen;
        const char* letter;
        const char* text;
    } ends[] = {
        {"Stalemate", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "l", "Stalemate"},
        {"BlackMated", "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "i", "Checkmate"},
        {"WhiteMated", "8/8/8/8/8/6k1/6q1/7K w - - 0 1", "q", "Checkmate"},
    };
    for (const auto& c : ends) {
        AnalysePosition(c.fen);
        // Refreshed by a direct call, so these checks wait for no engine output; with the game
        // over, node count and depth have to stay empty.
        window->RefreshEnginePane();
        EXPECT_EQ(Letter(), c.letter) << c.name;
        EXPECT_EQ(window->EnginepvMemo1->toPlainText().toStdString(), c.text) << c.name;
        EXPECT_TRUE(window->EngineNodeCountLabel->text().isEmpty()) << c.name;
        EXPECT_TRUE(window->EngineDepthLabel->text().isEmpty()) << c.name;
    }

    // Another window takes the engine: the pane stops and offers Start Engine again.
    OtherClient other;
    // No events are processed between this call and the checks, so the window must have given the
    // engine up within the call itself, and without a message.
    controller.StartTalkingWithThisWindow(&other);
    EXPECT_FALSE(window->fUsingChessEngine);
    EXPECT_TRUE(window->StartEngineButton->isVisibleTo(window));
    EXPECT_FALSE(window->ChessEngineRefreshTimer->isActive());
    EXPECT_TRUE(Shown().empty());
}

TEST_F(GameWindowEngine, NoStockfishIsLeftAfterDisconnecting)
{
    // Exactly one child shows that connecting started a single process; otherwise the zero below
    // would prove little.
    EXPECT_EQ(StockfishChildren(), 1);
    controller.Disconnect(false);
    // The process may need a moment to end after Disconnect returns, so the count is polled for up
    // to ten seconds.
    EXPECT_TRUE(WaitFor([] { return StockfishChildren() == 0; }, 10));
}

// The score-to-sign table the pane uses, at its boundaries.
TEST(GameWindowEngineSigns, ScoreBoundaries)
{
    // A threshold belongs to the stronger sign: 133 gives "i" and 132 gives "j". The negative side
    // mirrors this, with -133 giving "q" and -132 giving "p", while everything from -33 to 33 is
    // "l". The score -32768 has no sign.
    const TInformantScoreThresholds t;   // 133, 67, 34
    const struct {
        int score;
        const char* letter;
    } cases[] = {{-32768, ""}, {133, "i"}, {132, "j"}, {67, "j"}, {66, "k"}, {34, "k"}, {33, "l"},
                 {-33, "l"}, {-34, "o"}, {-66, "o"}, {-67, "p"}, {-132, "p"}, {-133, "q"}};
    for (const auto& c : cases)
        EXPECT_EQ(InformantLetterForScore(c.score, t), c.letter) << c.score;
}

// Drives the animation through its dialog, as a user would. Animate installs the scripted answer
// and opens the dialog; the playback then runs on a timer, so a test has to call Wait for the
// plies to advance.
class GameWindowAnimation : public GameWindowTest {
protected:
    // Runs the Animate Game dialog with the seconds and the choice clicked.
    void Animate(int seconds, QRadioButton* TAnimateGameDialog::*choice, bool ok = true)
    {
        // Everything is captured by value, because answerModal stays set after this method has
        // returned and its parameters are gone.
        answerModal = [=](QDialog& dialog) {
            auto& d = static_cast<TAnimateGameDialog&>(dialog);
            // The member pointer lets one helper click whichever radio button the test names.
            // Seconds and choice are set even when the dialog is then cancelled, which the cancel
            // check relies on.
            d.SecondsSpinBox->setValue(seconds);
            (d.*choice)->click();
            return int(ok ? QDialog::Accepted : QDialog::Rejected);
        };
        window->AskToAnimateGame();
    }

    bool Wait(const std::function<bool()>& done) { return QTest::qWaitFor(done, 20000); }
};

TEST_F(GameWindowAnimation, PlaysTheGameAndStopsOnItsLastPosition)
{
    const fs::path pgn = folder / "ten.pgn";
    WriteFile(pgn, "[Event \"Ten\"]\n\n1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4 Nf6 5.O-O Be7 *\n");
    ListGames(pgn);
    LoadRow(0);
    // One ply is played first, so that the count of 0 checked below proves that the animation went
    // back to the start.
    window->VCRPlayButton->click();
    Animate(0, &TAnimateGameDialog::RadioButtonStop);
    EXPECT_EQ(window->GamePlaybackTimer->interval(), 100) << "0 s gives 100 ms";
    // No events have run since the dialog closed, so the timer cannot have ticked yet and the
    // count is still that of the start.
    EXPECT_EQ(window->fNumberOfPliesPlayed, 0) << "the animation starts at the game's start";
    EXPECT_TRUE(window->StopAnimationButton->isVisibleTo(window));
    EXPECT_FALSE(window->CommandsButton->isVisibleTo(window));
    EXPECT_FALSE(window->InformantRateBox->isEnabled());
    // Ten plies at 100 ms take about a second, far inside the 20 seconds allowed.
    ASSERT_TRUE(Wait([&] { return !window->Animating(); }));
    EXPECT_EQ(window->fNumberOfPliesPlayed, 10);
    // The notations are indexed by ply from 1, and White's fifth move is ply 2 * 5 - 1 = 9.
    EXPECT_EQ(window->fPastNotations[9].str(), "O-O");
    EXPECT_FALSE(window->StopAnimationButton->isVisibleTo(window));
    EXPECT_TRUE(window->CommandsButton->isVisibleTo(window));
    EXPECT_TRUE(window->InformantRateBox->isEnabled());

    Animate(2, &TAnimateGameDialog::RadioButtonStop);
    // From one second up the interval is the seconds times 1000; only 0 needs the 100 ms
    // substitute.
    EXPECT_EQ(window->GamePlaybackTimer->interval(), 2000);
    window->StopAnimationButton->click();
    EXPECT_FALSE(window->Animating());

    // Cancel keeps the clicked choice but not the seconds.
    gPreferences.NumberOfSecondsToAnimate = 3;
    Animate(7, &TAnimateGameDialog::RadioButtonAnimateThisGameAgain, false);
    EXPECT_EQ(gPreferences.AfterAnimatingGame, kAfterAnimatingGameRestartGame);
    // The box was set to 7 before the cancel, so a 3 here shows that the seconds are stored on
    // acceptance only, unlike the choice, which is stored by the click.
    EXPECT_EQ(gPreferences.NumberOfSecondsToAnimate, 3);
    EXPECT_FALSE(window->Animating());
    EXPECT_TRUE(Shown().empty());
}

TEST_F(GameWindowAnimation, ACutGameEndsWhereItWasCutAndAFailureStopsTheAnimation)
{
    const fs::path pgn = folder / "cut.pgn";
    WriteFile(pgn, "[Event \"Cut\"]\n\n1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 *\n");
    ListGames(pgn);
    LoadRow(0);
    // Four of the six plies are played before the game is cut, so the animation has to end at 4;
    // an end at 6 would mean that the cut was ignored.
    for (int i = 0; i < 4; ++i)
        window->PlaySelectedCandidateAndRefresh();
    window->MakeThisTheLastPositionInTheGame();
    Animate(0, &TAnimateGameDialog::RadioButtonStop);
    ASSERT_TRUE(Wait([&] { return !window->Animating(); }));
    EXPECT_EQ(window->fNumberOfPliesPlayed, 4);

    // "Animate next game" with the game file gone: the load fails once, with its message, and
    // the animation stops.
    fs::remove(pgn);
    Animate(0, &TAnimateGameDialog::RadioButtonAnimateNextGame);
    ASSERT_TRUE(Wait([&] { return !window->Animating(); }));
    // Comparing the whole list also checks the number of messages: one repeated at each timer tick
    // would make it longer.
    EXPECT_EQ(Shown(), std::vector<std::string>{"There Was A Problem Opening the PGN File."});
    EXPECT_TRUE(window->CommandsButton->isVisibleTo(window));
}

TEST_F(GameWindowAnimation, NextGameOnTheLastListedGameAnimatesItAgain)
{
    const fs::path pgn = folder / "two.pgn";
    WriteFile(pgn, "[Event \"One\"]\n\n1.d4 *\n\n[Event \"Two\"]\n\n1.e4 e5 *\n");
    ListGames(pgn);
    // The second of two games is loaded, so the list has no row after it to move on to.
    LoadRow(1);
    Animate(0, &TAnimateGameDialog::RadioButtonAnimateNextGame);
    // The game ends, is loaded again (the line goes back to 0) and plays again.
    ASSERT_TRUE(Wait([&] { return window->fNumberOfPliesPlayed == 2; }));
    ASSERT_TRUE(Wait([&] { return window->fNumberOfPliesPlayed == 0; }));
    ASSERT_TRUE(Wait([&] { return window->fNumberOfPliesPlayed == 2; }));
    EXPECT_TRUE(window->Animating());
    EXPECT_EQ(window->HeaderMemo->toPlainText().toStdString(), "Two");
    // The game would be loaded and played again without end, so the test has to stop it itself.
    window->StopAnimation();
    EXPECT_TRUE(Shown().empty());
}

// "Animate next game" with no game selected: the list says so once, the animation stops and
// the window keeps its game. The same stop when the next game's temporary ebook fails.
TEST_F(GameWindowAnimation, NextGameWithNothingSelectedStopsAndKeepsTheGame)
{
    const fs::path pgn = folder / "two.pgn";
    WriteFile(pgn, "[Event \"One\"]\n\n1.d4 d5 *\n\n[Event \"Two\"]\n\n1.e4 e5 *\n");
    ListGames(pgn);
    LoadRow(0);
    // The window keeps its loaded game, but the list no longer has a row from which to find the
    // next one.
    GameListWindow().GameListGrid->clearSelection();
    Animate(0, &TAnimateGameDialog::RadioButtonAnimateNextGame);
    ASSERT_TRUE(Wait([&] { return !window->Animating(); }));
    EXPECT_EQ(Shown(), std::vector<std::string>{"No game is selected."});
    EXPECT_EQ(window->fNumberOfPliesPlayed, 2);
    EXPECT_EQ(window->HeaderMemo->toPlainText().toStdString(), "One");
    // Back at the start the position must still offer 1.d4 as its single candidate, which it could
    // not do if the failed step had closed the game's ebook.
    window->VCRStartButton->click();
    EXPECT_EQ(window->fPositionInformation.NumberOfCandidates, 1) << "the game's ebook is kept";
    EXPECT_TRUE(window->CommandsButton->isVisibleTo(window));

    // Nor is there anything to load when the temporary ebook cannot be made: said once.
    GameListWindow().GameListGrid->selectRow(0);
    // Neither "missing" nor the folder below it exists, so no file can be created there.
    gPreferences.TemporaryFolder = (folder / "missing" / "deeper").string() + "/";
    Animate(0, &TAnimateGameDialog::RadioButtonAnimateNextGame);
    ASSERT_TRUE(Wait([&] { return !window->Animating(); }));
    EXPECT_EQ(Shown(), std::vector<std::string>{"Problem creating temporary book."});
}

// "Animate next game" onto a game of a Tallisk game file: nothing of it can be shown, so its
// message comes once and the animation stops.
TEST_F(GameWindowAnimation, NextGameFromATalliskGameFileStopsWithItsMessageOnce)
{
    const fs::path pgn = folder / "one.pgn";
    WriteFile(pgn, "[Event \"One\"]\n\n1.d4 d5 *\n");
    ListGames(pgn);
    const fs::path tallisk = folder / "games.TKG";
    WriteFile(tallisk, "not a PGN file");
    GameFilesWindow().AddFile(tallisk.string());
    // The row is added by hand, because the file's content is no game that could be listed. It
    // follows row 0, so "next game" lands on it.
    GameListWindow().AddThisGame(0, 1, TTKHeader{});
    LoadRow(0);
    Animate(0, &TAnimateGameDialog::RadioButtonAnimateNextGame);
    ASSERT_TRUE(Wait([&] { return !window->Animating(); }));
    QTest::qWait(300);   // ticks enough to show the message again
    EXPECT_EQ(Shown(), std::vector<std::string>{"Games of Tallisk game files cannot be shown in the game window."});
    EXPECT_TRUE(window->CommandsButton->isVisibleTo(window));
}

// An engine that records the positions it is given.
class RecordingEngine : public TChessEngineController {
public:
    // Marked as connected from the start, so the window can use it without a program being
    // launched.
    RecordingEngine() { fConnected = true; }
    void SendCommand(const std::string&) override {}
    void Connect(const std::string&) override { fConnected = true; }
    void Disconnect(bool) override { fConnected = false; }
    void SendEPDPositionToEngine(const std::string& epd, std::int32_t, bool, bool) override
    {
        // Only a repeat directly after the same position is dropped, such as the start position
        // sent by Start Engine and again when the animation begins. A position that returns later
        // in a game would be recorded again.
        if (positions.empty() || positions.back() != epd)
            positions.push_back(epd);
    }
    void StopAnalyzing() override {}
    void ProcessCommands() override {}
    void CheckPipes() override {}
    std::vector<std::string> positions;
};

TEST_F(GameWindowAnimation, EachAnimatedPositionGoesToTheEngine)
{
    RecordingEngine engine;
    gChessEngineController = &engine;
    const fs::path pgn = folder / "six.pgn";
    WriteFile(pgn, "[Event \"Six\"]\n\n1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 *\n");
    ListGames(pgn);
    LoadRow(0);
    window->StartEngineButton->click();
    ASSERT_TRUE(window->fUsingChessEngine);
    Animate(0, &TAnimateGameDialog::RadioButtonStop);
    ASSERT_TRUE(Wait([&] { return !window->Animating(); }));
    // The engine is a local object, so the window has to let go of it and the global pointer has
    // to be cleared before the test ends.
    window->StopChessEngineConversation();
    gChessEngineController = nullptr;

    std::vector<std::string> expected;
    TChessParser parser;
    // The start position counts too, so six plies give seven expected positions, in order.
    expected.push_back(parser.GetEPDString());
    for (const char* san : {"e4", "e5", "Nf3", "Nc6", "Bb5", "a6"}) {
        parser.SetNotation(san);
        ASSERT_TRUE(parser.NotationIsLegal()) << san;
        parser.MakeMoveNotation();
        expected.push_back(parser.GetEPDString());
    }
    EXPECT_EQ(engine.positions, expected);
    EXPECT_TRUE(Shown().empty());
}

// Saves the first game of kThreeGames into a target file and reads the result back with
// pgn-extract, so the written PGN is judged by another program than the one that wrote it.
class GameWindowSave : public GameWindowTest {
protected:
    void SetUp() override
    {
        GameWindowTest::SetUp();
        const fs::path pgn = folder / "games.pgn";
        WriteFile(pgn, kThreeGames);
        ListGames(pgn);
        LoadRow(0);
        target = folder / "target.pgn";
        WriteFile(target, kThreeGames);
        gPreferences.PGNExportFileName = target.string();
        // These values differ from the loaded game's, so a test can tell whether saving replaced
        // them or a refusal put them back.
        gPreferences.PGNExportEvent = "old event";
        gPreferences.PGNExportWhite = "old white";
        gPreferences.PGNExportGameResult = kDraw;
        answerModal = [](QDialog&) { return int(QDialog::Accepted); };
    }

    // pgn-extract's reading of the file: the games in long algebraic form, and its errors.
    std::string Extract(const std::vector<std::string>& options = {"-Wlalg", "--nocomments"})
    {
        // The options are copied, since the path of the target has to follow them as the last
        // argument.
        std::vector<std::string> args = options;
        args.push_back(target.string());
        return RunProgram(PgnExtract(), args, "", false);
    }
    std::string Errors() { return RunProgram(PgnExtract(), {"-r", "-s", target.string()}, "", true); }
    // Counts the Event tags, of which each game in these files has one.
    static int Games(const std::string& text) { return static_cast<int>(EventOffsets(text).size()); }

    fs::path target;
};

TEST_F(GameWindowSave, EraseLeavesTheOneGameWithItsHeaderAndVariations)
{
    gPreferences.PGNExportAppendOrErase = kErase;
    window->SaveGame();
    EXPECT_EQ(modalShown, std::vector<std::string>{"PreExportToPGNDialog"});
    const std::string games = Extract();
    EXPECT_EQ(Games(games), 1) << games;
    EXPECT_NE(games.find("[Event \"First\"]"), std::string::npos) << games;
    EXPECT_NE(games.find("[White \"Adams\"]"), std::string::npos) << games;
    EXPECT_NE(games.find("[Result \"1-0\"]"), std::string::npos) << games;
    // The comment {main} after 2...Nc6 is left out by --nocomments; otherwise it would break up
    // this run of moves.
    EXPECT_NE(games.find("1. e2e4 e7e5 (1... c7c5 2. g1f3) 2. g1f3 b8c6 3. f1b5"), std::string::npos) << games;
    // Leaving off the first letter matches "Error" as well as "error".
    EXPECT_EQ(Errors().find("rror"), std::string::npos) << Errors();
    // The options keep the saved game's values.
    EXPECT_EQ(gPreferences.PGNExportEvent, "First");
    EXPECT_EQ(gPreferences.PGNExportWhite, "Adams");
    EXPECT_EQ(Shown(), std::vector<std::string>{});
}

TEST_F(GameWindowSave, AppendKeepsTheEarlierBytesAndAddsOneGame)
{
    gPreferences.PGNExportAppendOrErase = kAppend;
    window->SaveGame();
    const std::string text = ReadFile(target);
    // The old content is compared byte for byte as the start of the new file, so rewriting the
    // earlier games, even with the same meaning, would fail.
    EXPECT_EQ(text.substr(0, std::string(kThreeGames).size()), kThreeGames);
    EXPECT_EQ(Games(Extract()), 4);
    EXPECT_EQ(Errors().find("rror"), std::string::npos) << Errors();
}

TEST_F(GameWindowSave, AnIndexedTargetAsksAndNoOrCancelRestoreTheOptions)
{
    TPGNIndexMaker::ClosingPauseMilliseconds() = 0;
    MakePGNIndex(target.string());
    ASSERT_TRUE(fs::exists(folder / "target.TK4"));
    // Shown hands out the messages since its last call, so this call drops those of the indexing.
    Shown();
    gPreferences.PGNExportAppendOrErase = kAppend;
    dialogs->QueueAnswer(TYesNoResult::kNo);
    window->SaveGame();
    EXPECT_EQ(Shown(), std::vector<std::string>{
                           "Adding this game means the file must be re-indexed before the next search.  "
                           "Add the game anyway?"});
    EXPECT_EQ(ReadFile(target), kThreeGames);
    // The dialog itself was accepted and only the question after it answered No, so the new values
    // must be undone at that later point too.
    EXPECT_EQ(gPreferences.PGNExportEvent, "old event");
    EXPECT_EQ(gPreferences.PGNExportWhite, "old white");
    EXPECT_EQ(gPreferences.PGNExportGameResult, kDraw);

    answerModal = [](QDialog&) { return int(QDialog::Rejected); };
    window->SaveGame();
    // Cancelling the dialog comes before the question about the index, so no message may appear
    // and no answer is queued.
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(ReadFile(target), kThreeGames);
    EXPECT_EQ(gPreferences.PGNExportEvent, "old event");

    answerModal = [](QDialog&) { return int(QDialog::Accepted); };
    dialogs->QueueAnswer(TYesNoResult::kYes);
    window->SaveGame();
    // Only now has the file grown: the No and the Cancel before it added nothing, so 3 + 1 = 4.
    EXPECT_EQ(Games(Extract()), 4);
}

TEST_F(GameWindowSave, ANewFileIsWrittenWithoutAMessage)
{
    // The member is changed along with the preference, because Extract reads from target.
    target = folder / "new.pgn";
    gPreferences.PGNExportFileName = target.string();
    gPreferences.PGNExportAppendOrErase = kAppend;
    // Append has to create a file that does not exist yet; with no index beside it, there is
    // nothing to ask about.
    window->SaveGame();
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(Games(Extract()), 1);
}

} // namespace
