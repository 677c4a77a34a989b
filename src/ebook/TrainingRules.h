#pragma once
// The rules of a training session, without a window: the per-position success counters
// and when a position is complete, the credit at the end of a line and while going back,
// the computer's choice of candidate, and the timing, speed and score of a session. The
// ebook window applies them to its move path; tests drive them with a counter store of
// their own, a seeded random source and a tick source they set.

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "DiagramTypes.h"
#include "GTypes.h"
#include "PositionInformation.h"

class TBook45;

// The ebook's training table as the rules see it: a position may have no counter, or one
// of 0 or more.
class TTrainingCounters {
public:
    virtual ~TTrainingCounters() = default;
    virtual bool Exists(const ChessBoardType& board) = 0;
    // 0 when the position has no counter.
    virtual std::int32_t Get(const ChessBoardType& board) = 0;
    virtual void Set(const ChessBoardType& board, std::int32_t count) = 0;
    virtual void AddOne(const ChessBoardType& board) = 0;
    virtual void Remove(const ChessBoardType& board) = 0;
};

// The counters of an ebook; while it is read-only every write and removal is skipped.
class TEbookTrainingCounters : public TTrainingCounters {
public:
    explicit TEbookTrainingCounters(TBook45& book) : fBook(book) {}
    bool Exists(const ChessBoardType& board) override;
    std::int32_t Get(const ChessBoardType& board) override;
    void Set(const ChessBoardType& board, std::int32_t count) override;
    void AddOne(const ChessBoardType& board) override;
    void Remove(const ChessBoardType& board) override;

private:
    TBook45& fBook;
};

// The settings of one training mode, read from the preferences when they are used.
struct TTrainingModeSettings {
    TTrainingComputerPlays ComputerPlays = 1;
    bool ComputerMustPlayTopCandidate = false;   // read in kRandom only
    bool HumanMustPlayTopCandidate = false;
    bool ShowNotInTheBookMessage = true;
    bool ShowNoMoreCandidatesMessage = true;
    bool ShowTrainingCompleteMessage = false;   // false in kRandom
    bool HideInformation = true;
    TTrainingRewindTo RewindTo = kTrainingRewindToStartingPosition;
    std::int32_t HowManyInARowToComplete = 1;   // N, at least 1; unused in kRandom
    std::int32_t FirstTimeCredit = 1;           // F; 1 in kRandom
};

bool TrainingModeIsCoverage(TTrainingMode mode);
// The settings of the mode in gPreferences; a mode outside 0..2 fails an internal check.
TTrainingModeSettings TrainingSettingsOf(TTrainingMode mode);
// The computer-plays preference of the mode, for changing it.
TTrainingComputerPlays& TrainingComputerPlaysPreference(TTrainingMode mode);

bool ComputersTurnInTraining(TTrainingComputerPlays plays, bool whiteToMove);
bool UsersTurnInTraining(TTrainingComputerPlays plays, bool whiteToMove);
// The move number (plies + 1) div 2 has reached the limit while the limit is on.
bool TrainingMoveLimitReached(bool limited, std::int32_t limitMoveNumber, std::int32_t pliesPlayed);

// What the computer does in a position where it is to move.
struct TTrainingChoice {
    int Candidate = 0;         // 1-based; 0 when no move is made
    bool SetCounterToN = false;   // sequential coverage at the move limit
};

class TTrainingRules {
public:
    TTrainingRules(TTrainingCounters& counters, TTrainingMode mode, const TTrainingModeSettings& settings)
        : fCounters(counters), fMode(mode), fSettings(settings)
    {
    }

    bool PositionIsComplete(const ChessBoardType& board);
    // The candidates the computer may still choose (kRandom: all; coverage: streak below N).
    int NumberOfChoices(const TPositionInformation& position) const;
    // The end of a line: counter + 1, or F when there is none; nothing while there are candidates.
    void CreditLeaf(const TPositionInformation& position);
    // The same credit whatever the candidates: counter + 1, or F when there is none.
    void CreditAsLeaf(const ChessBoardType& board);
    // Credit while going back (coverage modes), from the candidates' streaks.
    void CreditPosition(const TPositionInformation& position, bool usersTurn, bool moveLimitReached);
    // The user's wrong move in a position: the counter removed (coverage) and set to 0.
    void WrongMove(const ChessBoardType& board);
    // random(n) gives a uniform whole number 1..n.
    TTrainingChoice ChooseCandidate(const TPositionInformation& position, bool moveLimitReached,
                                    const std::function<int(int)>& random) const;

private:
    TTrainingCounters& fCounters;
    TTrainingMode fMode;
    TTrainingModeSettings fSettings;
};

// The figures of one session: correct and wrong moves, the times of the user's last five
// timed moves, the speed and score.
struct TTrainingSessionFigures {
    std::int32_t EarliestCorrectlyPlayedPosition = 0;
    bool MadeAnIncorrectMoveInThisPosition = false;
    std::int32_t NumberPlayedCorrectly = 0;
    std::int32_t NumberPlayedIncorrectly = 0;
    std::uint64_t TickCountAtStartOfTrainingMove = 0;
    std::array<std::uint64_t, 5> TickCountsForLastFiveMoves{};
    // Kept for the life of the window, across sessions.
    std::int32_t SpeedPeak = 0;

    void StartNewSession(std::int32_t pliesPlayed);
    void RecordMoveTime(std::uint64_t now);
    // Moves per minute over the timed moves, fractions cut off; raises the peak.
    std::int32_t Speed();
    std::int32_t Score(std::int32_t speed) const;
    // Rounded, halves up; "0" when nothing was played correctly.
    std::string Percentage() const;
};

// Milliseconds of a clock that never wraps.
std::uint64_t TrainingTickCount();
