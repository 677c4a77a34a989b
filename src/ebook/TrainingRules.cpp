/*
 * Holds the rules of training: whose turn it is, which candidate the computer plays, how successes
 * are counted and how a session is scored. TTrainingRules reaches the counters through fCounters,
 * and TEbookTrainingCounters implements them on an ebook. A leaf is credited first, and
 * CreditPosition then derives a position's counter from the streaks of its candidates, so
 * positions must be credited from the end of the line backwards with fresh candidate data. The
 * session figures are separate and depend only on the ticks and counts given to them.
 */
#include "TrainingRules.h"

#include <algorithm>
#include <chrono>

#include "Book45.h"
#include "Globals.h"
#include "Utils.h"

bool TEbookTrainingCounters::Exists(const ChessBoardType& board) { return fBook.TrainingBoardExists(board); }

std::int32_t TEbookTrainingCounters::Get(const ChessBoardType& board)
{
    return fBook.GetNumberOfTrainingSuccessesForBoard(board);
}

// In a read-only ebook this and the two methods below do nothing and report nothing, so training
// runs there without keeping progress.
void TEbookTrainingCounters::Set(const ChessBoardType& board, std::int32_t count)
{
    if (!fBook.GetReadOnly())
        fBook.SetThisBoardsTrainingSuccessTo(board, count);
}

void TEbookTrainingCounters::AddOne(const ChessBoardType& board)
{
    if (!fBook.GetReadOnly())
        fBook.AddOneTrainingSuccessToBoard(board);
}

void TEbookTrainingCounters::Remove(const ChessBoardType& board)
{
    if (!fBook.GetReadOnly())
        fBook.RemoveAllTrainingSuccessFromBoard(board);
}

bool TrainingModeIsCoverage(TTrainingMode mode) { return mode == kRandomCoverage || mode == kSequentialCoverage; }

// Returns a reference into gPreferences, so assigning to the result changes the setting itself.
TTrainingComputerPlays& TrainingComputerPlaysPreference(TTrainingMode mode)
{
    TProgramPreferencesRecord& p = gPreferences;
    switch (mode) {
    case kRandom: return p.TrainingRandomComputerPlays;
    case kRandomCoverage: return p.TrainingRandomCoverageComputerPlays;
    case kSequentialCoverage: return p.TrainingSequentialCoverageComputerPlays;
    }
    InternalCheckFailure("TrainingComputerPlays() has a bad training mode.");
}

// Returns a copy, so later changes of the preferences don't reach settings already taken.
TTrainingModeSettings TrainingSettingsOf(TTrainingMode mode)
{
    const TProgramPreferencesRecord& p = gPreferences;
    TTrainingModeSettings s;
    switch (mode) {
    case kRandom:
        // Random has no such preferences, so it gets fixed values: no completion message, target 1
        // and first credit 1.
        s = {p.TrainingRandomComputerPlays, p.TrainingRandomComputerMustPlayTopCandidate,
             p.TrainingRandomHumanMustPlayTopCandidate, p.TrainingRandomShowNotInTheBookMessage,
             p.TrainingRandomShowNoMoreCandidatesMessage, false, p.TrainingRandomHideInformation,
             p.TrainingRandomRewindTo, 1, 1};
        break;
    case kRandomCoverage:
        s = {p.TrainingRandomCoverageComputerPlays, p.TrainingRandomCoverageComputerMustPlayTopCandidate,
             p.TrainingRandomCoverageHumanMustPlayTopCandidate, p.TrainingRandomCoverageShowNotInTheBookMessage,
             p.TrainingRandomCoverageShowNoMoreCandidatesMessage, p.TrainingRandomCoverageShowTrainingCompleteMessage,
             p.TrainingRandomCoverageHideInformation, p.TrainingRandomCoverageRewindTo,
             p.TrainingRandomCoverageHowManyInARowToComplete, p.TrainingRandomCoverageFirstTimeCredit};
        break;
    case kSequentialCoverage:
        s = {p.TrainingSequentialCoverageComputerPlays, p.TrainingSequentialCoverageComputerMustPlayTopCandidate,
             p.TrainingSequentialCoverageHumanMustPlayTopCandidate, p.TrainingSequentialCoverageShowNotInTheBookMessage,
             p.TrainingSequentialCoverageShowNoMoreCandidatesMessage,
             p.TrainingSequentialCoverageShowTrainingCompleteMessage, p.TrainingSequentialCoverageHideInformation,
             p.TrainingSequentialCoverageRewindTo, p.TrainingSequentialCoverageHowManyInARowToComplete,
             p.TrainingSequentialCoverageFirstTimeCredit};
        break;
    default: InternalCheckFailure("TrainingSettingsOf() has a bad training mode.");
    }
    // A target below 1 would make every position complete at once.
    s.HowManyInARowToComplete = std::max(s.HowManyInARowToComplete, 1);
    return s;
}

// Plays is 0 for White, 1 for Black, 2 for both sides and 3 for neither. For these values exactly
// one of this function and UsersTurnInTraining is true.
bool ComputersTurnInTraining(TTrainingComputerPlays plays, bool whiteToMove)
{
    return (plays == 0 && whiteToMove) || (plays == 1 && !whiteToMove) || plays == 2;
}

bool UsersTurnInTraining(TTrainingComputerPlays plays, bool whiteToMove)
{
    return (plays == 0 && !whiteToMove) || (plays == 1 && whiteToMove) || plays == 3;
}

bool TrainingMoveLimitReached(bool limited, std::int32_t limitMoveNumber, std::int32_t pliesPlayed)
{
    // Rounds half moves up to the move number: with limit 3, 4 plies give 2 and go on, while 5
    // plies give 3 and stop.
    return limited && (pliesPlayed + 1) / 2 >= limitMoveNumber;
}

bool TTrainingRules::PositionIsComplete(const ChessBoardType& board)
{
    return TrainingModeIsCoverage(fMode) && fCounters.Get(board) >= fSettings.HowManyInARowToComplete;
}

// Random counts all candidates; the coverage modes count only those still below the target, so 0
// there means nothing is left to train. CandidateArray is used from index 1.
int TTrainingRules::NumberOfChoices(const TPositionInformation& position) const
{
    if (!TrainingModeIsCoverage(fMode))
        return position.NumberOfCandidates;
    int choices = 0;
    for (int i = 1; i <= position.NumberOfCandidates; ++i)
        if (position.CandidateArray[i].TrainingHowManyInARowCorrect < fSettings.HowManyInARowToComplete)
            ++choices;
    return choices;
}

void TTrainingRules::CreditLeaf(const TPositionInformation& position)
{
    if (position.NumberOfCandidates == 0)
        CreditAsLeaf(position.Board);
}

void TTrainingRules::CreditAsLeaf(const ChessBoardType& board)
{
    // The first success sets FirstTimeCredit, which can be worth several: with credit 2, two
    // successes in a row give 2 and then 3.
    if (fCounters.Exists(board))
        fCounters.AddOne(board);
    else
        fCounters.Set(board, fSettings.FirstTimeCredit);
}

// Does nothing without candidates, which is CreditLeaf's case. On the computer's turn the weakest
// candidate counts, since every reply must be known; on the user's turn the strongest does, since
// one good move is enough.
void TTrainingRules::CreditPosition(const TPositionInformation& position, bool usersTurn, bool moveLimitReached)
{
    if (position.NumberOfCandidates == 0)
        return;
    std::int32_t minimum = 9999, maximum = 0;
    for (int i = 1; i <= position.NumberOfCandidates; ++i) {
        const std::int32_t streak = position.CandidateArray[i].TrainingHowManyInARowCorrect;
        minimum = std::min(minimum, streak);
        maximum = std::max(maximum, streak);
    }
    const bool exists = fCounters.Exists(position.Board);
    std::int32_t value = minimum;
    if (usersTurn) {
        value = maximum;
        // Grows by at most one per pass and never beyond the best candidate: with streaks 2 and 5,
        // a counter of 3 becomes 4, and one of 5 stays 5.
        if (exists)
            value = std::min(fCounters.Get(position.Board) + 1, maximum);
    }
    if (moveLimitReached)
        value = fSettings.HowManyInARowToComplete;
    // A zero isn't written for a position without a counter, so merely passing through creates no
    // entry.
    if (value != 0 || exists)
        fCounters.Set(position.Board, value);
}

void TTrainingRules::WrongMove(const ChessBoardType& board)
{
    if (TrainingModeIsCoverage(fMode))
        fCounters.Remove(board);
    fCounters.Set(board, 0);
}

TTrainingChoice TTrainingRules::ChooseCandidate(const TPositionInformation& position, bool moveLimitReached,
                                                const std::function<int(int)>& random) const
{
    const int n = position.NumberOfCandidates;
    const std::int32_t target = fSettings.HowManyInARowToComplete;
    TTrainingChoice choice;
    switch (fMode) {
    case kRandom: choice.Candidate = fSettings.ComputerMustPlayTopCandidate ? 1 : random(n); break;
    case kRandomCoverage: {
        // The random function must return 1 up to its argument, here the rank among incomplete
        // candidates. With target 3, streaks 3, 0, 1 and r = 2, candidate 1 is skipped and
        // candidate 3 chosen.
        const int r = random(NumberOfChoices(position));
        int counted = 0;
        for (int i = 1; i <= n; ++i) {
            choice.Candidate = i;
            if (position.CandidateArray[i].TrainingHowManyInARowCorrect < target && ++counted == r)
                break;
        }
        break;
    }
    case kSequentialCoverage:
        if (moveLimitReached) {
            // Returns before the range check below, as no candidate is chosen here.
            choice.SetCounterToN = true;
            return choice;
        }
        // Takes the first incomplete candidate; if all are complete, the last one remains.
        for (int i = 1; i <= n; ++i) {
            choice.Candidate = i;
            if (position.CandidateArray[i].TrainingHowManyInARowCorrect < target)
                break;
        }
        break;
    default: InternalCheckFailure("TrainingMakeAMove() has a bad training mode.");
    }
    if (choice.Candidate < 1 || choice.Candidate > n)
        InternalCheckFailure("Training error picking random candidate.");
    return choice;
}

void TTrainingSessionFigures::StartNewSession(std::int32_t pliesPlayed)
{
    EarliestCorrectlyPlayedPosition = pliesPlayed;
    MadeAnIncorrectMoveInThisPosition = false;
    NumberPlayedCorrectly = 0;
    NumberPlayedIncorrectly = 0;
    TickCountAtStartOfTrainingMove = 0;
    TickCountsForLastFiveMoves.fill(0);
}

void TTrainingSessionFigures::RecordMoveTime(std::uint64_t now)
{
    // TickCountAtStartOfTrainingMove must be set from the same clock beforehand, or the duration
    // is meaningless.
    const std::uint64_t duration = now - TickCountAtStartOfTrainingMove;
    auto& slots = TickCountsForLastFiveMoves;
    for (std::uint64_t& slot : slots) {
        if (slot == 0) {
            slot = duration;
            return;
        }
    }
    // With all five slots in use, the oldest time moves to the end and is overwritten.
    std::rotate(slots.begin(), slots.begin() + 1, slots.end());
    slots.back() = duration;
}

std::int32_t TTrainingSessionFigures::Speed()
{
    std::uint64_t count = 0, sum = 0;
    for (std::uint64_t slot : TickCountsForLastFiveMoves) {
        if (slot != 0) {
            ++count;
            sum += slot;
        }
    }
    if (count == 0 || sum == 0)
        return 0;
    // Moves per minute from milliseconds: five moves in 15000 ms give 300000 / 15000 = 20.
    const auto speed = static_cast<std::int32_t>(count * 60000 / sum);
    SpeedPeak = std::max(SpeedPeak, speed);
    return speed;
}

std::int32_t TTrainingSessionFigures::Score(std::int32_t speed) const
{
    // An error costs ten correct moves: 30 right and 1 wrong at speed 20 score 400. The result can
    // be negative.
    return (NumberPlayedCorrectly - 10 * NumberPlayedIncorrectly) * speed;
}

std::string TTrainingSessionFigures::Percentage() const
{
    if (NumberPlayedCorrectly <= 0)
        return "0";
    const std::int64_t total = std::int64_t(NumberPlayedCorrectly) + NumberPlayedIncorrectly;
    // Rounds to the nearest whole percent in integers: 2 right and 1 wrong give (400 + 3) / 6 =
    // 67.
    return std::to_string((std::int64_t(NumberPlayedCorrectly) * 200 + total) / (2 * total));
}

std::uint64_t TrainingTickCount()
{
    using namespace std::chrono;
    // A steady clock isn't moved by changes of the system time; only differences between two
    // readings mean anything.
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
