// The training rules over a counter store of the test's own: credit, the computer's
// choice, wrong moves, timing, speed and score.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "ChessPosition.h"
#include "Globals.h"
#include "TrainingRules.h"

namespace {

// Counters keyed by a one-square marker of the board, so tests name positions by number.
struct FakeCounters : TTrainingCounters {
    std::map<int, std::int32_t> counters;
    int writes = 0;
    // The en passant field alone identifies a position here. The rest of every test board is the
    // starting position, so two boards with the same number share one counter.
    static int Key(const ChessBoardType& board) { return board.EnPassantSquare; }
    bool Exists(const ChessBoardType& b) override { return counters.count(Key(b)) > 0; }
    // A missing counter and a counter at 0 both read as 0, so only Exists tells them apart.
    // Looking before indexing matters: operator[] would insert the key, and Exists would then turn
    // true merely from reading.
    std::int32_t Get(const ChessBoardType& b) override { return Exists(b) ? counters[Key(b)] : 0; }
    void Set(const ChessBoardType& b, std::int32_t n) override
    {
        ++writes;
        counters[Key(b)] = n;
    }
    void AddOne(const ChessBoardType& b) override
    {
        ++writes;
        // On a missing key, operator[] starts from 0, so the first AddOne creates the counter at
        // 1.
        ++counters[Key(b)];
    }
    void Remove(const ChessBoardType& b) override
    {
        ++writes;
        counters.erase(Key(b));
    }
};

ChessBoardType Board(int key)
{
    ChessBoardType board = TChessPosition::InitialBoard();
    board.EnPassantSquare = static_cast<SquareType>(key);
    return board;
}

// Builds a position with one candidate per streak; an empty list makes a leaf.
TPositionInformation Position(int key, const std::vector<std::int32_t>& streaks)
{
    TPositionInformation info;
    info.Board = Board(key);
    info.NumberOfCandidates = static_cast<std::int16_t>(streaks.size());
    // Candidates are numbered from 1: streaks[0] goes to CandidateArray[1]. The candidate numbers
    // expected in ComputersChoice follow this numbering.
    for (std::size_t i = 0; i < streaks.size(); ++i)
        info.CandidateArray[static_cast<int>(i) + 1].TrainingHowManyInARowCorrect = streaks[i];
    return info;
}

TTrainingModeSettings Coverage(int n, int f = 3)
{
    TTrainingModeSettings s;
    s.HowManyInARowToComplete = n;
    s.FirstTimeCredit = f;
    return s;
}

TEST(TrainingRulesTest, CreditWhileGoingBack)
{
    struct Case {
        const char* name;
        std::vector<std::int32_t> streaks;
        std::optional<std::int32_t> counter;   // none: the position has no counter
        bool usersTurn, moveLimit;
        // None means that no counter may exist afterwards, which is a different result from a
        // counter of 0.
        std::optional<std::int32_t> expected;
    };
    // With N = 3, the user's side adds one up to the highest streak: 1 becomes 2, while 2 stays at
    // 2 for {2, 2}. The computer's side takes the lowest streak, so {0, 3} lowers a counter of 2
    // to 0, but creates none just to hold that 0. At the move limit the counter becomes N whatever
    // the streaks are.
    const Case cases[] = {
        {"UserCounterOneRisesToTwo", {2, 2}, 1, true, false, 2},
        {"UserCounterTwoCappedAtMaximum", {2, 2}, 2, true, false, 2},
        {"UserNoCounterTakesMaximum", {2, 2}, std::nullopt, true, false, 2},
        {"ComputerMinimumWithCounter", {0, 3}, 2, false, false, 0},
        {"ComputerMinimumZeroNotWrittenWithoutCounter", {0, 3}, std::nullopt, false, false, std::nullopt},
        {"MoveLimitGivesN", {0, 1}, std::nullopt, false, true, 3},
        {"NoCandidatesNothing", {}, 1, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCounters counters;
        if (c.counter)
            counters.counters[7] = *c.counter;
        TTrainingRules(counters, kSequentialCoverage, Coverage(3))
            .CreditPosition(Position(7, c.streaks), c.usersTurn, c.moveLimit);
        // Existence is checked apart from the value because Get alone would return 0 in both
        // cases.
        EXPECT_EQ(counters.Exists(Board(7)), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(counters.Get(Board(7)), *c.expected);
        }
    }
}

TEST(TrainingRulesTest, LeafCreditAndWrongMoves)
{
    FakeCounters counters;
    // N is 3 and F is 2, so the first leaf credit creates the counter at 2 and the second raises
    // it to 3, which completes the position.
    TTrainingRules rules(counters, kRandomCoverage, Coverage(3, 2));
    rules.CreditLeaf(Position(1, {}));
    EXPECT_EQ(counters.Get(Board(1)), 2);   // first time: F
    rules.CreditLeaf(Position(1, {}));
    EXPECT_EQ(counters.Get(Board(1)), 3);
    rules.CreditLeaf(Position(2, {0}));
    EXPECT_FALSE(counters.Exists(Board(2)));   // not a leaf
    EXPECT_TRUE(rules.PositionIsComplete(Board(1)));
    // A wrong move leaves a counter at 0 instead of removing it, hence the check for existence as
    // well as for the value.
    rules.WrongMove(Board(1));
    EXPECT_TRUE(counters.Exists(Board(1)));
    EXPECT_EQ(counters.Get(Board(1)), 0);
    EXPECT_FALSE(rules.PositionIsComplete(Board(1)));

    FakeCounters random;
    TTrainingRules(random, kRandom, TTrainingModeSettings{}).CreditLeaf(Position(1, {}));
    EXPECT_EQ(random.Get(Board(1)), 1);   // kRandom credits 1
    EXPECT_FALSE(TTrainingRules(random, kRandom, TTrainingModeSettings{}).PositionIsComplete(Board(1)));
}

TEST(TrainingRulesTest, ComputersChoice)
{
    struct Case {
        const char* name;
        TTrainingMode mode;
        bool topCandidate;
        std::vector<std::int32_t> streaks;
        int random;
        bool moveLimit;
        // The candidate is its number in the position, not its rank among the open ones; 0 means
        // that none is chosen.
        int choices, candidate;
        bool setToN;
    };
    // A candidate is open while its streak is below N = 3. In {3, 0, 1, 3} candidates 2 and 3 are
    // open, so a draw of 2 gives candidate 3. Sequential coverage takes the first open one and
    // counts a single choice. kRandom counts all candidates, even with streaks of 5.
    const Case cases[] = {
        {"RandomCoverageSecondOpenIsThird", kRandomCoverage, false, {3, 0, 1, 3}, 2, false, 2, 3, false},
        {"RandomCoverageFirstOpenIsSecond", kRandomCoverage, false, {3, 0, 1, 3}, 1, false, 2, 2, false},
        {"SequentialFirstOpen", kSequentialCoverage, false, {3, 3, 1}, 1, false, 1, 3, false},
        {"SequentialAtTheMoveLimit", kSequentialCoverage, false, {3, 3, 1}, 1, true, 1, 0, true},
        {"RandomUsesTheDraw", kRandom, false, {5, 5, 5}, 2, false, 3, 2, false},
        {"RandomTopCandidate", kRandom, true, {5, 5, 5}, 3, false, 3, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCounters counters;
        TTrainingModeSettings settings = Coverage(3);
        settings.ComputerMustPlayTopCandidate = c.topCandidate;
        TTrainingRules rules(counters, c.mode, settings);
        const TPositionInformation position = Position(1, c.streaks);
        EXPECT_EQ(rules.NumberOfChoices(position), c.choices);
        int asked = 0;
        // The scripted draw records the upper bound it is asked for and returns the case's number,
        // which makes the choice repeatable.
        const TTrainingChoice choice = rules.ChooseCandidate(position, c.moveLimit, [&](int n) {
            asked = n;
            return c.random;
        });
        EXPECT_EQ(choice.Candidate, c.candidate);
        EXPECT_EQ(choice.SetCounterToN, c.setToN);
        // The draw must range over the open candidates, 2 in these cases, and not over all 4.
        if (c.mode == kRandomCoverage) {
            EXPECT_EQ(asked, c.choices);
        }
    }
    FakeCounters counters;
    // A streak above N, such as 4, counts as complete too.
    EXPECT_EQ(TTrainingRules(counters, kRandomCoverage, Coverage(3)).NumberOfChoices(Position(1, {3, 4, 3})), 0);
}

TEST(TrainingRulesTest, TurnsAndMoveLimit)
{
    // plays: 0 White, 1 Black, 2 both, 3 none
    const bool computerWhite[] = {true, false, true, false}, computerBlack[] = {false, true, true, false};
    // For each setting and colour the user's turn is the opposite of the computer's.
    const bool userWhite[] = {false, true, false, true}, userBlack[] = {true, false, false, true};
    for (std::uint8_t plays = 0; plays < 4; ++plays) {
        EXPECT_EQ(ComputersTurnInTraining(plays, true), computerWhite[plays]) << int(plays);
        EXPECT_EQ(ComputersTurnInTraining(plays, false), computerBlack[plays]) << int(plays);
        EXPECT_EQ(UsersTurnInTraining(plays, true), userWhite[plays]) << int(plays);
        EXPECT_EQ(UsersTurnInTraining(plays, false), userBlack[plays]) << int(plays);
    }
    EXPECT_FALSE(TrainingMoveLimitReached(false, 3, 10));
    EXPECT_FALSE(TrainingMoveLimitReached(true, 3, 4));   // move 2
    // The third argument counts half-moves: 4 end move 2, and the fifth is White's half of move 3,
    // which is enough to reach the limit.
    EXPECT_TRUE(TrainingMoveLimitReached(true, 3, 5));    // move 3
}

TEST(TrainingRulesTest, TimingSpeedAndScore)
{
    TTrainingSessionFigures f;
    f.StartNewSession(0);
    std::uint64_t now = 1'000'000'000'000ULL;   // no 32-bit wrap
    auto timedMove = [&](std::uint64_t ms) {
        f.TickCountAtStartOfTrainingMove = now;
        now += ms;
        f.RecordMoveTime(now);
    };
    for (int i = 0; i < 5; ++i)
        timedMove(2000);
    // Five moves of 2000 ms each make 60000 / 2000 = 30 moves a minute.
    EXPECT_EQ(f.Speed(), 30);
    timedMove(8000);
    // Only five times are kept, so the sixth move pushes out the oldest. The sum is then 16000 ms,
    // and 5 * 60000 / 16000 = 18.75 is cut to 18.
    EXPECT_EQ(f.TickCountsForLastFiveMoves, (std::array<std::uint64_t, 5>{2000, 2000, 2000, 2000, 8000}));
    EXPECT_EQ(f.Speed(), 18);
    EXPECT_EQ(f.SpeedPeak, 30);

    f.NumberPlayedCorrectly = 7;
    f.NumberPlayedIncorrectly = 1;
    // Each error costs ten correct moves, and the result is multiplied by the speed: (7 - 10) * 30
    // = -90.
    EXPECT_EQ(f.Score(30), -90);
    // The percentage is rounded, unlike the speed: 7 of 8 is 87.5 and shows as 88.
    EXPECT_EQ(f.Percentage(), "88");
    f.NumberPlayedCorrectly = 0;
    EXPECT_EQ(f.Percentage(), "0");
    f.NumberPlayedCorrectly = 2;
    f.NumberPlayedIncorrectly = 1;
    EXPECT_EQ(f.Percentage(), "67");

    f.StartNewSession(4);
    EXPECT_EQ(f.Speed(), 0);
    EXPECT_EQ(f.SpeedPeak, 30);   // kept across sessions
    EXPECT_EQ(f.EarliestCorrectlyPlayedPosition, 4);
}

TEST(TrainingRulesTest, SettingsReadFromThePreferences)
{
    InitializeGlobalPreferences();
    gPreferences.TrainingSequentialCoverageHowManyInARowToComplete = 0;
    EXPECT_EQ(TrainingSettingsOf(kSequentialCoverage).HowManyInARowToComplete, 1);   // below 1 reads as 1
    gPreferences.TrainingRandomCoverageFirstTimeCredit = 5;
    EXPECT_EQ(TrainingSettingsOf(kRandomCoverage).FirstTimeCredit, 5);
    // The 5 set for random coverage does not carry over to kRandom.
    EXPECT_EQ(TrainingSettingsOf(kRandom).FirstTimeCredit, 1);
    EXPECT_FALSE(TrainingSettingsOf(kRandom).ShowTrainingCompleteMessage);
    EXPECT_THROW(TrainingSettingsOf(static_cast<TTrainingMode>(3)), EInternalCheck);
    // The preferences are global, so the values changed above are put back for tests that run
    // later in the same process.
    InitializeGlobalPreferences();
}

} // namespace
