// Speed learning: the selection's criterion, the playback's delays and board places, the
// selection walk over fixture trees, and the playback on a stepped clock.

#include "MovePathTestSupport.h"
#include "WholeEbookTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include <map>

#include "ChessSetupDiagram.h"
#include "DialogControls.h"
#include "ModalRunner.h"
#include "SpeedLearningDialogs.h"
#include "SpeedLearningRules.h"
#include "WalkProgressDialog.h"

using namespace movepathtest;

namespace {

// Table-driven: a row gives the candidate count, the side to move and the depth in plies. Rows
// that differ in one input stand next to each other, so a failure points at one condition.
TEST(SpeedLearningRulesTest, Criterion)
{
    struct Case {
        const char* name;
        int candidates;
        bool white;
        int depth;
        // Braced in the order side to move, ignore leaves, beyond move, up to move, so {.., true,
        // 0, 999} drops leaves and sets no practical depth limit.
        TSelectionCriteria criteria;
        bool selected;
    };
    const TSelectionCriteria both{kSelectBothWhiteAndBlackToMove, false, 0, 999};
    // Bounds are in full moves and depth in plies, two to a move: 3 and 5 become plies 6 to 10,
    // both ends included. The four "ply" rows test 5, 6, 10 and 11, just outside and just inside.
    const TSelectionCriteria range{kSelectBothWhiteAndBlackToMove, false, 3, 5};
    const Case cases[] = {
        {"leaf ignored", 0, true, 4, {kSelectBothWhiteAndBlackToMove, true, 0, 999}, false},
        {"leaf kept", 0, true, 4, both, true},
        {"white only, black to move", 2, false, 3, {kSelectOnlyWhiteToMove, true, 0, 999}, false},
        {"white only, white to move", 2, true, 4, {kSelectOnlyWhiteToMove, true, 0, 999}, true},
        {"black only, white to move", 2, true, 4, {kSelectOnlyBlackToMove, true, 0, 999}, false},
        {"black only, black to move", 2, false, 3, {kSelectOnlyBlackToMove, true, 0, 999}, true},
        {"both", 2, false, 3, both, true},
        {"ply 5 below beyond 3", 1, false, 5, range, false},
        {"ply 6 is the first", 1, true, 6, range, true},
        {"ply 10 is the last", 1, true, 10, range, true},
        {"ply 11 beyond up-to 5", 1, false, 11, range, false},
        {"the start itself", 1, true, 0, both, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectsPosition(c.candidates, c.white, c.depth, c.criteria), c.selected) << c.name;
}

// Pure arithmetic, no window: the slider step to delay table, the square for a board place, and
// the cycle of places.
TEST(SpeedLearningRulesTest, DelaysAndPlaces)
{
    // The index is the slider step, so delays[8] = 2500 and delays[11] = 5000; the playback tests
    // below rely on these two and on step 3 = 500.
    const int delays[] = {0, 150, 350, 500, 750, 1000, 1500, 2000, 2500, 3000, 4000, 5000, 6000, 8000, 10000};
    for (int step = 0; step <= 14; ++step)
        EXPECT_EQ(SpeedLearningDelayMilliseconds(step), delays[step]) << step;
    // Outside 0 to 14 the answer is 250, a value the table does not hold, so clamping to 0 or
    // 10000 would fail here.
    EXPECT_EQ(SpeedLearningDelayMilliseconds(-1), 250);
    EXPECT_EQ(SpeedLearningDelayMilliseconds(15), 250);

    // W 800, H 500, m 6: s = min(500*5/6-10, 800*5/6-10) = min(406, 656) = 406.
    struct Case {
        int place;
        TDiagramSquare square;
    };
    // The four places go round the window: left, top, right, bottom. With side 406, place 4 starts
    // at 89 and ends at 495, 5 short of the height; place 3 starts at 372.
    const Case cases[] = {
        {1, {5, 52, 406}}, {2, {202, 5, 406}}, {3, {800 - 12 - 406 - 10, 52, 406}}, {4, {202, 89, 406}}};
    for (const Case& c : cases)
        EXPECT_EQ(SpeedLearningDiagramSquare(c.place, 800, 500, 6), c.square) << c.place;
    // A narrow, high window: min(900*5/6-10, 300*5/6-10) = min(740, 240), so here the width sets
    // the side.
    EXPECT_EQ(SpeedLearningDiagramSquare(2, 300, 900, 6).Side, 240);
    // 0 stands for no place used yet and leads to 1; after 4 the cycle starts again at 1.
    EXPECT_EQ(NextDiagramPlace(0), 1);
    EXPECT_EQ(NextDiagramPlace(3), 4);
    EXPECT_EQ(NextDiagramPlace(4), 1);
}

// Runs the real window commands with modal dialogs answered by a runner instead of a user. Tests
// set preferences, call Select() and then look at the book's table and the captured result labels.
struct SpeedLearningTest : EbookWindowTest {
    TModalRunner previous;
    // Label texts by label name from the latest results dialog. A command that ends without that
    // dialog leaves the earlier texts here.
    std::map<std::string, std::string> results;
    // The reply to dialogs other than the results and the playback, such as the selection options;
    // Rejected plays a user who cancels.
    int answer = QDialog::Accepted;
    // Drives the playback dialog when it is shown; its result is the runner's answer.
    std::function<int(TSpeedLearningDialog&)> playback;

    void SetUp() override
    {
        EbookWindowTest::SetUp();
        SetPausesBeforeHiding(false);
        gPreferences.WantsRealTimeBackSolving = false;
        // The runner accepts the options dialog without touching its controls, so a selection runs
        // with what these global preferences hold. They are set to the widest choice, and a test
        // then narrows just what it is about.
        gPreferences.SelectPositionsAppendOrErase = kAppend;
        gPreferences.SelectPositionsStartFrom = kSelectPositionsFromStartingPosition;
        gPreferences.SelectPositionsSideToMove = kSelectBothWhiteAndBlackToMove;
        gPreferences.SelectPositionsIgnoreLeafNodes = false;
        gPreferences.SelectPositionsSelectNamedPositions = false;
        gPreferences.SelectPositionsBeyondMove = 0;
        gPreferences.SelectPositionsUpToMove = 999;
        previous = SetModalRunner([this](QDialog& dialog) {
            if (auto* r = dynamic_cast<TWalkResultsDialog*>(&dialog)) {
                results = NamedLabelTexts(*r);
                // The casts keep the return type int in each branch; a lambda with differing
                // deduced return types does not compile.
                return int(QDialog::Accepted);
            }
            // A test that sets no playback function gets the dialog rejected at once.
            if (auto* s = dynamic_cast<TSpeedLearningDialog*>(&dialog))
                return playback ? playback(*s) : int(QDialog::Rejected);
            return answer;
        });
    }
    void TearDown() override
    {
        // The runner captures this fixture, so it has to be replaced before the fixture is gone.
        SetModalRunner(previous);
        EbookWindowTest::TearDown();
    }

    TBook45& Book() { return *window->fBook; }
    void Select() { window->RunEbookCommand({TEbookCommand::kAskToSelectPositionsForSpeedLearning}); }

    // The selected boards, each as its ply count along the given line (-1 when not on it).
    std::vector<std::pair<ChessBoardType, ChessMoveType>> Table()
    {
        std::vector<std::pair<ChessBoardType, ChessMoveType>> rows;
        ChessBoardType board{};
        ChessMoveType move{};
        // board and move are cursor and output at once: the next row is looked up from the current
        // board and then overwrites both, so neither may be changed inside the loop.
        for (bool more = Book().GetFirstSpeedLearningBoard(board, move); more;
             more = Book().GetSpeedLearningBoardAfter(board, move))
            rows.emplace_back(board, move);
        return rows;
    }
    // Translates the stored boards into ply numbers on one line, 0 being the start. Sorting makes
    // the comparison independent of the table's own order, and a board off the line shows up as -1
    // at the front.
    std::vector<int> PliesOnLine(const std::vector<std::string>& line)
    {
        const LineBoards boards = PlayLine(line);
        std::vector<int> plies;
        for (const auto& [board, move] : Table()) {
            int ply = -1;
            // There is no break, so on a line that repeats a position the last ply with it counts.
            for (std::size_t i = 0; i < boards.boards.size(); ++i)
                if (BoardsAreEqual(boards.boards[i], board))
                    ply = static_cast<int>(i);
            plies.push_back(ply);
        }
        std::sort(plies.begin(), plies.end());
        return plies;
    }
};

bool HasArrow(const TSpeedLearningDialog& d)
{
    // Looks for a drawing command that starts with "DA"; rfind with position 0 matches at the
    // front of the text and nowhere else.
    for (const std::string& command : d.fSetupDiagram->GetCommands())
        if (command.rfind("DA", 0) == 0)
            return true;
    return false;
}

// Twelve plies without a repeated position, hence 13 distinct boards, with the last one a leaf.
const std::vector<std::string> kTwelvePlies = {"e4", "e5", "Nf3", "Nc6", "Bb5", "a6", "Ba4", "Nf6", "O-O", "Be7", "Re1", "b5"};

// A book holding just the start gives 0 considered, not 1, even though leaves are kept and no
// depth limit applies.
TEST_F(SpeedLearningTest, OnePositionSelectsNothing)
{
    Open("one.4MD", true);
    window->UpdateTheBook();
    ASSERT_EQ(Book().NumberOfPositions(), 1);
    Select();
    EXPECT_EQ(Book().NumberOfSpeedLearningBoards(), 0);
    EXPECT_EQ(results["PositionsConsideredLabel"], "0");
    EXPECT_EQ(results["PositionsAddedLabel"], "0");
}

TEST_F(SpeedLearningTest, DepthBoundsGivePliesSixToTen)
{
    Open("twelve.4MD", true);
    WriteTree(Book(), {kTwelvePlies});
    // The tree went straight into the book, past the window, so the window has to read its
    // position again before a command runs.
    window->GetPositionInformation();
    gPreferences.SelectPositionsBeyondMove = 3;
    gPreferences.SelectPositionsUpToMove = 5;
    Select();
    EXPECT_EQ(PliesOnLine(kTwelvePlies), (std::vector<int>{6, 7, 8, 9, 10}));
    // The bounds limit what is stored, not what is walked: all 13 boards are considered and 5 are
    // added.
    EXPECT_EQ(results["PositionsConsideredLabel"], "13");
    EXPECT_EQ(results["PositionsAddedLabel"], "5");
    // Each pair carries the position's first candidate.
    const LineBoards line = PlayLine(kTwelvePlies);
    for (const auto& [board, move] : Table())
        for (std::size_t i = 0; i + 1 < line.boards.size(); ++i)
            if (BoardsAreEqual(line.boards[i], board)) {
                EXPECT_TRUE(MovesAreEqual(move, line.moves[i])) << i;
            }
    // The walk must leave the user's own place in the window alone, still at the start.
    EXPECT_EQ(window->fNumberOfPliesPlayed, 0);
    EXPECT_FALSE(window->WholeEbookCommandRunning());
}

TEST_F(SpeedLearningTest, TranspositionOnceRepetitionUnselectedLeafWithZeroMove)
{
    Open("shapes.4MD", true);
    // The start is 1 position, the first line adds 4, the second adds 3 because its last board is
    // shared, and the third adds 3 because Nb8 brings back the start: 11 together.
    WriteTree(Book(), {{"e4", "e5", "Nf3", "Nc6"}, {"Nf3", "Nc6", "e4", "e5"}, {"Nc3", "Nc6", "Nb1", "Nb8"}});
    window->GetPositionInformation();
    Select();
    // 11 positions stored; the start repeats on the knights' line and is judged once,
    // when its own walk finishes; the shared position after four plies once.
    EXPECT_EQ(Book().NumberOfSpeedLearningBoards(), Book().NumberOfPositions());
    EXPECT_EQ(results["PositionsConsideredLabel"], std::to_string(Book().NumberOfPositions()));
    int zeroMoves = 0;
    // A leaf has no candidate to store, so its pair carries a move of zeros. From and to being the
    // same square cannot be a real move.
    for (const auto& [board, move] : Table())
        if (move.FromSquare == 0 && move.ToSquare == 0 && move.PromotionPiece == 0)
            ++zeroMoves;
    // The leaf after 1.e4 e5 2.Nf3 Nc6 (the same position by both orders) is stored once.
    EXPECT_GE(zeroMoves, 1);

    // A line that returns to the position after 1.Nc3 leaves that position unselected
    // when only the returning occurrence could have selected it.
    gPreferences.SelectPositionsAppendOrErase = kErase;
    gPreferences.SelectPositionsSideToMove = kSelectOnlyBlackToMove;
    gPreferences.SelectPositionsBeyondMove = 2;
    Select();
    // Beyond move 2 begins at ply 4, just where the knights' line is back at the start. White is
    // to move there, so the Black-only setting keeps it out.
    for (const auto& [board, move] : Table())
        EXPECT_FALSE(BoardsAreEqual(board, PlayLine({}).boards[0]));
}

TEST_F(SpeedLearningTest, IllegalCandidateEndsThatWalkNamedWalksStillRun)
{
    Open("illegal.4MD", true);
    WriteTree(Book(), {{"e4", "e5"}});
    AddIllegalCandidateAtStart(Book());
    // A named position outside the start's tree.
    WriteTree(Book(), {{"d4", "d5"}});
    Book().UpdateBoardName(PlayLine({"d4"}).boards.back(), BoardNameType("Queen's pawn"));
    // The window's record of the start is not written over the fixture.
    window->fBookNeedsUpdated = false;
    gPreferences.SelectPositionsSelectNamedPositions = true;
    Select();
    // The texts are searched, not compared as a whole, so other messages during the command do not
    // matter.
    const auto shown = ShownTexts();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "BatchSelectPositionsDoANode() has an illegal move."),
              shown.end());
    bool namedSelected = false;
    // One hit on the board after 1.d4 is enough; it shows that the error in the walk from the
    // start did not stop the walk from the named position.
    for (const auto& [board, move] : Table())
        namedSelected = namedSelected || BoardsAreEqual(board, PlayLine({"d4"}).boards.back());
    EXPECT_TRUE(namedSelected);
}

TEST_F(SpeedLearningTest, EraseAppendCancelStopAndEmptyTable)
{
    Open("modes.4MD", true);
    WriteTree(Book(), {kTwelvePlies});
    window->GetPositionInformation();
    // An empty table: the playback says so and does not open.
    window->RunEbookCommand({TEbookCommand::kStartSpeedLearning});
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"There are no speed learning positions. Select some first."});

    gPreferences.SelectPositionsUpToMove = 1;
    Select();
    // Moves 0 to 1 are plies 0, 1 and 2, hence three boards.
    EXPECT_EQ(Book().NumberOfSpeedLearningBoards(), 3);
    gPreferences.SelectPositionsBeyondMove = 5;
    gPreferences.SelectPositionsUpToMove = 5;
    // Beyond 5 and up to 5 leaves ply 10 alone. Appending gives 3 + 1 = 4; erasing first, below,
    // gives 1.
    Select();
    EXPECT_EQ(results["PositionsAddedLabel"], "4");   // appended: earlier ones counted too
    gPreferences.SelectPositionsAppendOrErase = kErase;
    Select();
    EXPECT_EQ(Book().NumberOfSpeedLearningBoards(), 1);

    answer = QDialog::Rejected;
    gPreferences.SelectPositionsBeyondMove = 0;
    gPreferences.SelectPositionsUpToMove = 999;
    Select();
    // Erase mode is still on, so the surviving board shows that cancelling comes before the table
    // is emptied.
    EXPECT_EQ(Book().NumberOfSpeedLearningBoards(), 1);
    answer = QDialog::Accepted;

    // Stop as soon as the walk shows itself: what was selected stays, the window is back.
    TSelectPositionsProgressDialog& progress = dialog_controls::Instance<TSelectPositionsProgressDialog>();
    QTimer stopper;
    // A zero interval fires whenever events are processed, so the click lands while the command is
    // still running. Waiting for "Selecting..." avoids stopping in an earlier phase, before the
    // walk proper.
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        if (progress.isVisible() && progress.Label("PhaseLabel")->text() == "Selecting...")
            progress.DoneStopButton->click();
    });
    stopper.start(0);
    Select();
    stopper.stop();
    EXPECT_FALSE(progress.isVisible());
    // The one board from before was erased as the selection began, and the stop came before the
    // walk stored another.
    EXPECT_EQ(Book().NumberOfSpeedLearningBoards(), 0);
    EXPECT_FALSE(window->WholeEbookCommandRunning());

    Book().SetReadOnly(true);
    Select();
    // Exactly one text is expected although this test showed another message earlier: ShownTexts()
    // returns what came up since it was last called.
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"This book was opened \"read only.\""});
}

// The playback on a stepped clock.
struct PlaybackTest : SpeedLearningTest {
    // The playback's time in milliseconds. It moves in Tick() and nowhere else, so the delays can
    // be tested to the millisecond without waiting.
    std::uint64_t now = 1000;
    TSpeedLearningDialog& Dialog() { return dialog_controls::Instance<TSpeedLearningDialog>(); }
    void Tick(std::uint64_t milliseconds)
    {
        now += milliseconds;
        // The timer's handler is called directly, after the clock has moved; Tick(0) therefore
        // means that the timer fires with no time passed.
        Dialog().SpeedLearningTimerTimer();
    }
    void SetUp() override
    {
        // The base comes first: it installs the dialog runner and default preferences that
        // Select() below depends on.
        SpeedLearningTest::SetUp();
        Dialog().SetTickSource([this] { return now; });
        gPreferences.SpeedLearningTimeBeforeArrow = 8;    // 2500 ms
        gPreferences.SpeedLearningTimeAfterArrow = 11;    // 5000 ms
        gPreferences.SpeedLearningTimeBetweenDiagrams = 0;
        gPreferences.SpeedLearningLoop = false;
        gPreferences.SpeedLearningSideToMoveAtBottom = true;
        Open("play.4MD", true);
        // Three plies give four boards, three with a move and the leaf after Nf3 without one.
        WriteTree(Book(), {{"e4", "e5", "Nf3"}});
        window->GetPositionInformation();
        gPreferences.SelectPositionsIgnoreLeafNodes = false;
        Select();
        ASSERT_EQ(Book().NumberOfSpeedLearningBoards(), 4);
    }
};

TEST_F(PlaybackTest, PhasesArrowAndStoredSettings)
{
    std::vector<std::string> seen;
    playback = [&](TSpeedLearningDialog& d) {
        EXPECT_FALSE(d.fSetupDiagram->isVisible());
        Tick(0);   // nothing showing -> diagram
        EXPECT_EQ(d.fSpeedLearningPhase, kSpeedLearningPhaseDiagramShowing);
        EXPECT_EQ(d.ProgressGauge->value(), 1);
        EXPECT_FALSE(HasArrow(d));
        // Step 8 waits 2500 ms: at 2499 the diagram phase still holds, and the next millisecond
        // ends it.
        Tick(2499);
        EXPECT_EQ(d.fSpeedLearningPhase, kSpeedLearningPhaseDiagramShowing);
        Tick(1);   // -> arrow
        EXPECT_EQ(d.fSpeedLearningPhase, kSpeedLearningPhaseArrowShowing);
        // Takes the last drawing command, so the checks on it further down also require that the
        // arrow is drawn after the board.
        auto noteArrow = [&] {
            if (d.fSpeedLearningPhase == kSpeedLearningPhaseArrowShowing && HasArrow(d))
                seen.push_back(d.fSetupDiagram->GetCommands().back());
        };
        noteArrow();
        // The board of the first pair: Black to move is turned, White at the bottom otherwise.
        EXPECT_EQ(d.fSetupDiagram->GetWhiteIsAtBottom(), d.fCurrentChessBoard.WhiteOnMove);
        Tick(4999);   // step 11 waits 5000 ms
        EXPECT_EQ(d.fSpeedLearningPhase, kSpeedLearningPhaseArrowShowing);
        // Pause: no phase changes, however late; resuming goes on at once.
        d.PauseButton->click();
        EXPECT_EQ(d.PauseButton->text(), "Resume");
        EXPECT_FALSE(d.PausedLabel->isHidden());
        Tick(100000);
        EXPECT_EQ(d.fSpeedLearningPhase, kSpeedLearningPhaseArrowShowing);
        d.PauseButton->click();
        EXPECT_EQ(d.PauseButton->text(), "Pause");
        EXPECT_TRUE(d.PausedLabel->isHidden());
        d.TimeBetweenDiagramsTrackBar->setValue(3);   // read at the shift: 500 ms
        Tick(0);   // -> hidden, next pair
        EXPECT_EQ(d.fSpeedLearningPhase, kSpeedLearningPhaseNothingShowing);
        EXPECT_FALSE(d.fSetupDiagram->isVisible());
        Tick(499);
        EXPECT_EQ(d.fSpeedLearningPhase, kSpeedLearningPhaseNothingShowing);
        // 10000 ms is longer than the delays in use, so a tick moves on one phase. Three positions
        // of three phases need 9 ticks; 40 merely keeps a playback that fails to close from
        // hanging the test.
        for (int i = 0; i < 40 && d.isVisible(); ++i) {
            Tick(10000);
            noteArrow();
        }
        // Handing back the dialog's own result lets the command go on as after a real modal run.
        return d.result();
    };
    // The dialog is shown by the runner only in name; the playback runs as if it were.
    Dialog().show();
    window->RunEbookCommand({TEbookCommand::kStartSpeedLearning});
    Dialog().hide();
    // An arrow for each of the three positions with a move; none for the leaf.
    ASSERT_EQ(seen.size(), 3u);
    for (const std::string& command : seen) {
        EXPECT_EQ(command.substr(0, 2), "DA");
        EXPECT_EQ(command.size(), 6u);
    }
    EXPECT_EQ(Dialog().TotalPositionsLabel->text(), "4");
    // Closed by the end of the positions: the settings are stored.
    EXPECT_EQ(gPreferences.SpeedLearningTimeBetweenDiagrams, 3);
}

TEST_F(PlaybackTest, LoopWrapsPlacesGoOnAndEscapeStoresNothing)
{
    gPreferences.SpeedLearningLoop = true;
    std::vector<int> places;
    int arrowsForZeroMoves = 0, zeroMoves = 0;
    bool wrapped = false;
    playback = [&](TSpeedLearningDialog& d) {
        // 20000 ms exceeds the longest delay, so a tick is one phase and a position takes three.
        // Diagrams appear at i = 0, 3, 6, 9 and 12, which makes the five places checked below.
        for (int i = 0; i < 15; ++i) {
            Tick(20000);
            if (d.fSpeedLearningPhase == kSpeedLearningPhaseDiagramShowing) {
                places.push_back(d.fDiagramPosition);
                // The height is the top of the control strip, so boards are placed in the area
                // above it. The diagram need only lie inside the square, not fill it.
                const TDiagramSquare square = SpeedLearningDiagramSquare(
                    d.fDiagramPosition, d.width(), d.ControlStrip->y(), MainFormPieceLibrary()->GetSpaceAroundDiagram());
                EXPECT_TRUE(QRect(square.Left, square.Top, square.Side, square.Side)
                                .contains(d.fSetupDiagram->geometry()))
                    << d.fDiagramPosition;
            }
            if (d.fSpeedLearningPhase == kSpeedLearningPhaseArrowShowing &&
                d.fCurrentChessMove.FromSquare == d.fCurrentChessMove.ToSquare) {
                ++zeroMoves;
                arrowsForZeroMoves += HasArrow(d);
            }
            if (i == 11) {   // the fourth position hidden: back to the first
                wrapped = d.ProgressGauge->value() == 0 && d.isVisible();
            }
        }
        // Changed just before leaving, so that a stored value of 1 instead of 8 would give away a
        // save on reject.
        d.TimeBeforeArrowTrackBar->setValue(1);
        d.reject();
        return int(QDialog::Rejected);
    };
    Dialog().show();
    window->RunEbookCommand({TEbookCommand::kStartSpeedLearning});
    EXPECT_TRUE(wrapped);
    EXPECT_GE(zeroMoves, 1);
    EXPECT_EQ(arrowsForZeroMoves, 0);
    ASSERT_EQ(places.size(), 5u);
    // The sequence runs on across the wrap to the first position; it is tied to diagrams shown,
    // not to the position number.
    for (std::size_t i = 1; i < places.size(); ++i)
        EXPECT_EQ(places[i], NextDiagramPlace(places[i - 1]));
    // Closed without "Done": nothing stored.
    EXPECT_EQ(gPreferences.SpeedLearningTimeBeforeArrow, 8);

    // A second run goes on with the next place.
    const int last = places.back();
    places.clear();
    playback = [&](TSpeedLearningDialog& d) {
        Tick(0);
        places.push_back(d.fDiagramPosition);
        d.DoneButton->click();
        return d.result();
    };
    Dialog().show();
    window->RunEbookCommand({TEbookCommand::kStartSpeedLearning});
    ASSERT_EQ(places.size(), 1u);
    // The dialog is one shared instance, so its last place outlives the first run.
    EXPECT_EQ(places[0], NextDiagramPlace(last));
    EXPECT_EQ(gPreferences.SpeedLearningLoop, true);
}

} // namespace
