// Training sessions: the commands, the session's life cycle, the user's and the
// computer's moves, the end of a line, and the rules of TrainingRules applied to the
// window's move path.

#include "EbookWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "Book45.h"
#include "ChessDiagram2D.h"
#include "DialogControls.h"
#include "Globals.h"
#include "TrainingDialogs.h"
#include "Utils.h"

namespace {

// TrainingTimer drives a session: each tick ends the line, plays the computer's candidate or
// leaves the turn to the user. A user's move is first tested for acceptance and, once played,
// credited by TrainingUserMovePlayed. At the end of a line the path is rewound, with credit given
// on the way in the coverage modes, and StartTrainingRound takes up the next one. fTraining says
// whether ticks act, fTrainingCounters keeps the count of each position and fTrainingSession keeps
// figures that run on across lines.
const char* const kReadOnlyTrainingMessage = "This book was opened \"read only\" so training cannot be recorded.";

// Two promotions on the same squares differ by their piece. The remaining field of the move type
// is not compared.
bool SameMove(const ChessMoveType& a, const ChessMoveType& b)
{
    return a.FromSquare == b.FromSquare && a.ToSquare == b.ToSquare && a.PromotionPiece == b.PromotionPiece;
}

TTrainingModeSettings Settings() { return TrainingSettingsOf(gPreferences.TrainingMode); }

} // namespace

void TEbookWindow::BuildTrainingControls()
{
    // The panel must already have a horizontal box layout. Inserting at 0 to 4 puts these widgets
    // ahead of whatever it holds.
    auto* layout = static_cast<QHBoxLayout*>(TrainingPanel->layout());
    StopTrainingButton = dialog_controls::NamedButton("StopTrainingButton", "Stop Training", TrainingPanel);
    CompleteTrainingButton = dialog_controls::NamedButton("CompleteTrainingButton", "Complete Training", TrainingPanel);
    CompleteLabelSign = new QLabel("Complete:", TrainingPanel);
    CompleteLabelSign->setObjectName("CompleteLabelSign");
    TrainingCompleteGauge = new QProgressBar(TrainingPanel);
    TrainingCompleteGauge->setObjectName("TrainingCompleteGauge");
    TrainingCompleteGauge->setRange(0, 100);
    TrainingSpeedSign = new QLabel("Speed:", TrainingPanel);
    TrainingSpeedSign->setObjectName("TrainingSpeedSign");
    layout->insertWidget(0, StopTrainingButton);
    layout->insertWidget(1, CompleteTrainingButton);
    layout->insertWidget(2, CompleteLabelSign);
    // The stretch of 1 lets the gauge take the spare width.
    layout->insertWidget(3, TrainingCompleteGauge, 1);
    layout->insertWidget(4, TrainingSpeedSign);
    connect(StopTrainingButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { StopTraining(); }); });
    connect(CompleteTrainingButton, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { CompleteTrainingForThisPosition(); }); });
    connect(TrainingTimer, &QTimer::timeout, this, [this] { TrainingTimerTimer(); });
    // The counters are built on the ebook itself, so fBook must be set before this method runs.
    fTrainingCounters = std::make_unique<TEbookTrainingCounters>(*fBook);
    // Gives 1 to n inclusive, to suit the candidate array that counts from 1: for n = 3 the result
    // is 1, 2 or 3. Below 1 it returns 0, since the distribution requires its lower bound not to
    // exceed the upper one.
    fTrainingRandom = [this](int n) {
        if (n < 1)
            return 0;
        return std::uniform_int_distribution<int>(1, n)(fTrainingRandomEngine);
    };
    HideTrainingControls();
}

// Rules and option readers

TTrainingRules TEbookWindow::TrainingRules()
{
    // Built anew on each call, so a changed mode or option takes effect with the next call.
    return TTrainingRules(*fTrainingCounters, gPreferences.TrainingMode, Settings());
}

// The leading :: reaches the free function; the plain name would find this member, which hides it.
bool TEbookWindow::TrainingModeIsCoverage() const { return ::TrainingModeIsCoverage(gPreferences.TrainingMode); }

bool TEbookWindow::TrainingPositionIsComplete(const ChessBoardType& board)
{
    return TrainingRules().PositionIsComplete(board);
}

// Relies on fPositionInformation holding the record of the board shown.
int TEbookWindow::NumberOfTrainingChoices() { return TrainingRules().NumberOfChoices(*fPositionInformation); }

bool TEbookWindow::ComputersTurnInTraining() const
{
    return fTraining && ::ComputersTurnInTraining(Settings().ComputerPlays, fParser->WhiteOnMove());
}

bool TEbookWindow::UsersTurnInTraining() const
{
    // Unlike the computer's counterpart this does not ask for fTraining, because
    // CreditTrainingPosition needs the answer during a rewind, after StopTraining has cleared the
    // flag.
    return ::UsersTurnInTraining(Settings().ComputerPlays, fParser->WhiteOnMove());
}

std::int32_t TEbookWindow::TrainingFirstTimeCredit() const { return Settings().FirstTimeCredit; }

bool TEbookWindow::TrainingMoveLimitReached() const
{
    // The plies count from the start of the move path, not from where training began.
    return ::TrainingMoveLimitReached(gPreferences.TrainingLimitedByMoves, gPreferences.TrainingLimitedNumberOfMoves,
                                      fNumberOfPliesPlayed);
}

bool TEbookWindow::TrainingHumanMustPlayTopCandidate() const
{
    return fTraining && Settings().HumanMustPlayTopCandidate;
}

bool TEbookWindow::TrainingShowNotInTheBookMessage() const { return Settings().ShowNotInTheBookMessage; }

bool TEbookWindow::TrainingShowNoMoreCandidatesMessage() const { return Settings().ShowNoMoreCandidatesMessage; }

bool TEbookWindow::TrainingShowTrainingCompleteMessage() const { return Settings().ShowTrainingCompleteMessage; }

bool TEbookWindow::TrainingHideInformation() const { return fTraining && Settings().HideInformation; }

bool TEbookWindow::IsTopCandidate(const ChessMoveType& move) const
{
    return fPositionInformation->NumberOfCandidates > 0 && SameMove(fPositionInformation->CandidateArray[1].Move, move);
}

void TEbookWindow::CreditTrainingLeaf()
{
    // The record may still carry another board; the credit must go to the position on the parser.
    fPositionInformation->Board = *fParser->GetBoard();
    TrainingRules().CreditLeaf(*fPositionInformation);
}

void TEbookWindow::CreditTrainingPosition()
{
    fPositionInformation->Board = *fParser->GetBoard();
    TrainingRules().CreditPosition(*fPositionInformation, UsersTurnInTraining(), TrainingMoveLimitReached());
}

void TEbookWindow::RecordTrainingMoveTime() { fTrainingSession.RecordMoveTime(fTrainingTickCount()); }

std::int32_t TEbookWindow::TrainingSpeed() { return fTrainingSession.Speed(); }

std::int32_t TEbookWindow::TrainingScore() { return fTrainingSession.Score(TrainingSpeed()); }

// Commands

void TEbookWindow::AskToTrain()
{
    const bool started = dialog_controls::Instance<TPreTrainingDialog>().Execute("pre-training-window");
    // Tested after the dialog, with the mode as it then stands, and even if the dialog was
    // cancelled. Only the coverage modes are refused here.
    if (BookOpenedReadOnly() && TrainingModeIsCoverage()) {
        ShowModalMessage(kReadOnlyTrainingMessage);
        return;
    }
    if (!started)
        return;
    // Kept for the rewind option that returns to where training began.
    fTrainingStartPosition = *fParser->GetBoard();
    StartTrainingRound(true);
}

void TEbookWindow::TrainNow()
{
    fTrainingStartPosition = *fParser->GetBoard();
    StartTrainingRound(true);
}

void TEbookWindow::AskToResetTraining()
{
    if (BookOpenedReadOnly()) {
        ShowModalMessage(kReadOnlyTrainingMessage);
        return;
    }
    if (!dialog_controls::Instance<TResetTrainingDialog>().Execute())
        return;
    fBook->ResetTraining();
    // The candidates are read again so the pane does not show figures from before the reset.
    GetInformationForCandidatesAndSort();
    FillCandidatePane();
    RefreshDisplays();
    ShowModalMessage("Training has been reset for this ebook.");
}

// Serves both as the user's command and as the pause between two lines, so it leaves the session's
// figures alone. The flag falls before the displays are refreshed, because TrainingHideInformation
// and similar readers depend on it.
void TEbookWindow::StopTraining()
{
    fTraining = false;
    TrainingTimer->stop();
    CandidatePane->show();
    CommentEditor->show();
    HideTrainingControls();
    GetInformationForCandidatesAndSort();
    FillCandidatePane();
    RefreshDisplays();
}

void TEbookWindow::ShowTrainingControls()
{
    const bool coverage = TrainingModeIsCoverage();
    TrainingPanel->show();
    for (QWidget* w : std::initializer_list<QWidget*>{StopTrainingButton, CompleteTrainingButton, TrainingSpeedSign,
                                                      TrainingSpeedLabel})
        w->show();
    CompleteLabelSign->setVisible(coverage);
    TrainingCompleteGauge->setVisible(coverage);
}

void TEbookWindow::HideTrainingControls()
{
    for (QWidget* w : std::initializer_list<QWidget*>{StopTrainingButton, CompleteTrainingButton, CompleteLabelSign,
                                                      TrainingCompleteGauge, TrainingSpeedSign, TrainingSpeedLabel})
        w->hide();
    TrainingPanel->hide();
}

void TEbookWindow::CompleteTrainingForThisPosition()
{
    // With the counter at the required number the position counts as complete. The other mode just
    // goes back a ply.
    if (TrainingModeIsCoverage())
        fTrainingCounters->Set(*fParser->GetBoard(), Settings().HowManyInARowToComplete);
    BackOnePly();
}

void TEbookWindow::StartTrainingRound(bool newSession)
{
    if (fPositionInformation->NumberOfCandidates == 0) {
        ShowModalMessage("There are no candidates in this position.");
        // The next line of a session (after the jump to the next named position) leaves
        // the window as Stop Training does, its candidate list shown again.
        if (!newSession)
            StopTraining();
        return;
    }
    // A new session explains why it cannot start; a running one has finished its work and shows
    // its results.
    if (TrainingModeIsCoverage() && TrainingPositionIsComplete(*fParser->GetBoard())) {
        if (newSession)
            ShowModalMessage("Training is complete in lines beyond this position.  To continue training beyond this "
                             "position, reset training or increase the number in a row to complete.");
        else
            ShowTrainingResults();
        StopTraining();
        return;
    }
    ShowTrainingControls();
    // Later lines skip this, so counts and speed carry on through the whole session.
    if (newSession) {
        TrainingSpeedLabel->clear();
        fTrainingSession.StartNewSession(fNumberOfPliesPlayed);
    }
    CandidatePane->hide();
    // Must be set before the refresh and before TrainingHideInformation, which answers false while
    // no training is running.
    fTraining = true;
    RefreshDisplays();
    TrainingTimer->start();
    if (TrainingHideInformation())
        CommentEditor->hide();
    // The user's thinking time starts here only if the user is to move; otherwise it starts after
    // the computer's move.
    if (UsersTurnInTraining())
        fTrainingSession.TickCountAtStartOfTrainingMove = fTrainingTickCount();
}

void TEbookWindow::TrainingTimerTimer()
{
    // A message box lets timer events through, so a tick can arrive while an earlier one is still
    // at work. The flag makes it pass.
    if (!fTraining || fTrainingMakeAMoveHasBeenCalled)
        return;
    // The ticks while a failure's message is up pass: each failure shows one message.
    fTrainingMakeAMoveHasBeenCalled = true;
    // The flag is lowered only if RunGuarded returns: an exception that escaped it would leave
    // every later tick idle.
    RunGuarded([this] { TrainingMakeAMove(); });
    fTrainingMakeAMoveHasBeenCalled = false;
}

void TEbookWindow::TrainingMakeAMove()
{
    // Nothing is lost by leaving: the next tick tries again once the piece is down.
    if (fChessDiagram->CurrentlyDraggingAPiece() || fUserIsMakingAMove)
        return;
    TTrainingRules rules = TrainingRules();
    const ChessBoardType board = *fParser->GetBoard();
    // Comes before the question of whose turn it is, since a line can also end with the user to
    // move.
    if (rules.NumberOfChoices(*fPositionInformation) == 0 ||
        (TrainingModeIsCoverage() && rules.PositionIsComplete(board))) {
        EndOfTrainingLine();
        return;
    }
    if (!ComputersTurnInTraining())
        return;
    // The answer is either a candidate's index or the order to mark this position as complete.
    const TTrainingChoice choice = rules.ChooseCandidate(*fPositionInformation, TrainingMoveLimitReached(), fTrainingRandom);
    if (choice.SetCounterToN) {
        fTrainingCounters->Set(board, Settings().HowManyInARowToComplete);
        // The next tick finds the position complete and ends the line; where the counter
        // cannot be written (a read-only ebook) it never would, so the line ends now.
        if (!rules.PositionIsComplete(board))
            EndOfTrainingLine();
        return;
    }
    // Copied, because fPositionInformation is reloaded for the new position further down.
    const TCandidateRecord candidate = fPositionInformation->CandidateArray[choice.Candidate];
    UpdateTheBook();
    if (!MakeMove(candidate.Notation.str(), candidate.Move, true))
        return;
    // The credit as a leaf works on the record of the position just reached, so that record is
    // loaded first.
    GetPositionInformation();
    CreditTrainingLeaf();
    RefreshDisplays();
    if (UsersTurnInTraining())
        fTrainingSession.TickCountAtStartOfTrainingMove = fTrainingTickCount();

    const ChessBoardType reached = *fParser->GetBoard();
    if (!BoardIsOnMovePath(reached))
        return;
    // The computer has repeated a position: credit the short stretch back to it and go on.
    StopTraining();
    // Takes back the repeating move itself. Without this the loop would start on the repeated
    // board and not on the last position before it.
    BackOnePly();
    // With the path A, B, C, D and a move leading to B again, the loop handles D and C and stops
    // on the earlier B. Only positions with at most one candidate are credited; the others may
    // still have lines to train.
    do {
        if (fPositionInformation->NumberOfCandidates <= 1)
            TrainingRules().CreditAsLeaf(*fParser->GetBoard());
        // At the path's start there is nothing left to take back.
        if (fNumberOfPliesPlayed == 0)
            break;
        BackOnePly();
    } while (!BoardsAreEqual(*fParser->GetBoard(), reached));
    RewindAfterTrainingLine();
    StartTrainingRound(false);
}

void TEbookWindow::RewindAfterTrainingLine()
{
    const bool coverage = TrainingModeIsCoverage();
    const TTrainingRewindTo target = Settings().RewindTo;
    // The end position is credited before the first step back, as the loop credits only positions
    // it goes back to.
    if (coverage)
        CreditTrainingPosition();
    while (fNumberOfPliesPlayed > 0) {
        bool back = true;
        switch (target) {
        case kTrainingRewindToStartingPosition: back = true; break;
        // Tested before each step, so no ply is taken back if the line ended where training began.
        // If that position is not on the path, the rewind runs to the start.
        case kTrainingRewindToWhereTrainingBegan:
            back = !BoardsAreEqual(*fParser->GetBoard(), fTrainingStartPosition);
            break;
        // Stops at the nearest position with a choice left. With candidate counts 3, 1, 2 and 1
        // along the path, where the 2 is complete, it goes back from the end to the 3.
        case kTrainingRewindToLastBranch:
            back = fPositionInformation->NumberOfCandidates < 2 || TrainingPositionIsComplete(*fParser->GetBoard());
            break;
        }
        if (!back)
            break;
        BackOnePly();
        // Credit goes back only as far as the user's unbroken run of correct moves. With the
        // earliest at 6 and 9 plies played, plies 8, 7 and 6 are credited and 5 is not. The credit
        // precedes the next test of the loop, which may now find the position complete.
        if (coverage && fNumberOfPliesPlayed >= fTrainingSession.EarliestCorrectlyPlayedPosition)
            CreditTrainingPosition();
    }
}

void TEbookWindow::EndOfTrainingLine()
{
    // Stopped first, so no tick plays on while the dialogs below are open. Declining one of them
    // leaves the window stopped at the end of the line.
    StopTraining();
    const TTrainingMode mode = gPreferences.TrainingMode;
    if (TrainingShowNoMoreCandidatesMessage() && fPositionInformation->NumberOfCandidates == 0) {
        TTrainingContinueDialog& dialog = dialog_controls::Instance<TTrainingContinueDialog>();
        const bool goOn = dialog.Execute();
        // The wish is stored before the answer is looked at, so it holds even if the user does not
        // go on. Each mode has its own preference.
        if (dialog.DontShowAgain()) {
            switch (mode) {
            case kRandom: gPreferences.TrainingRandomShowNoMoreCandidatesMessage = false; break;
            case kRandomCoverage: gPreferences.TrainingRandomCoverageShowNoMoreCandidatesMessage = false; break;
            case kSequentialCoverage: gPreferences.TrainingSequentialCoverageShowNoMoreCandidatesMessage = false; break;
            }
        }
        if (!goOn)
            return;
    }
    bool limitShown = false;
    if (TrainingMoveLimitReached() && gPreferences.TrainingShowLimitedReachedMessage) {
        TTrainingCompleteDialog& dialog = dialog_controls::Instance<TTrainingCompleteDialog>();
        const bool ok = dialog.Execute("Training reached the depth limit.");
        if (dialog.DontShowAgain())
            gPreferences.TrainingShowLimitedReachedMessage = false;
        if (!ok)
            return;
        limitShown = true;
    }
    // A line that ended at the depth limit has had its message, so limitShown holds back a second
    // one.
    if (fPositionInformation->NumberOfCandidates > 0 && TrainingShowTrainingCompleteMessage() &&
        TrainingModeIsCoverage() && !limitShown) {
        TTrainingCompleteDialog& dialog = dialog_controls::Instance<TTrainingCompleteDialog>();
        const bool ok = dialog.Execute("Training is complete in lines beyond this position.");
        if (dialog.DontShowAgain()) {
            if (mode == kRandomCoverage)
                gPreferences.TrainingRandomCoverageShowTrainingCompleteMessage = false;
            else
                gPreferences.TrainingSequentialCoverageShowTrainingCompleteMessage = false;
        }
        if (!ok)
            return;
    }
    // StopTraining has shown the pane again; it is hidden for the rewind and the next line.
    CandidatePane->hide();
    RewindAfterTrainingLine();
    GetInformationForCandidatesAndSort();
    FillCandidatePane();
    RefreshDisplays();
    BoardNameType name;
    // The question comes last in the condition, so it is asked only on a named position whose
    // training is complete.
    if (fBook->GetNameForThisBoard(*fParser->GetBoard(), name) && !name.empty() &&
        TrainingPositionIsComplete(*fParser->GetBoard()) &&
        AskYesNo("Load the next named position?")) {
        JumpToNextBoardName();
        // The user plays the side to move there.
        TrainingComputerPlaysPreference(mode) = fParser->WhiteOnMove() ? 1 : 0;
    }
    // Passing false keeps the session's figures. This call also ends the session with its results
    // if the position reached is complete.
    StartTrainingRound(false);
}

void TEbookWindow::ShowTrainingResults()
{
    TTrainingResultsDialog& dialog = dialog_controls::Instance<TTrainingResultsDialog>();
    const TTrainingSessionFigures& f = fTrainingSession;
    dialog.PlayedCorrectlyLabel->setText(QString::number(f.NumberPlayedCorrectly));
    dialog.ErrorsLabel->setText(QString::number(f.NumberPlayedIncorrectly));
    dialog.PercentageLabel->setText(QString::fromStdString(f.Percentage()));
    // Computed once and handed to Score, so the speed and the score shown belong together.
    const std::int32_t speed = TrainingSpeed();
    dialog.MovesPerMinuteLabel->setText(QString::number(speed));
    dialog.PeakSpeedLabel->setText(QString::number(f.SpeedPeak));
    dialog.ScoreLabel->setText(QString::number(fTrainingSession.Score(speed)));
    dialog.Execute();
}

// The user's moves

void TEbookWindow::TrainingWrongMove()
{
    TrainingRules().WrongMove(*fParser->GetBoard());
    // Higher than the ply numbers it is compared with, so the rewind credits nothing until a later
    // correct move lowers it.
    fTrainingSession.EarliestCorrectlyPlayedPosition = 9999;
    // Keeps the correct move found on a second try from starting a run of credit.
    fTrainingSession.MadeAnIncorrectMoveInThisPosition = true;
    if (TrainingModeIsCoverage())
        TrainingCompleteGauge->setValue(0);
    ++fTrainingSession.NumberPlayedIncorrectly;
}

bool TEbookWindow::TrainingUserMoveIsAccepted(const ChessMoveType& move)
{
    // Candidates count from 1, so 0 can stand for a move that is not among them. The loop ends at
    // the first match.
    int k = 0;
    for (int i = 1; i <= fPositionInformation->NumberOfCandidates && k == 0; ++i)
        if (SameMove(fPositionInformation->CandidateArray[i].Move, move))
            k = i;
    if (k == 0) {
        if (TrainingShowNotInTheBookMessage())
            ShowModalMessage("Not in the book.");
        TrainingWrongMove();
        return false;
    }
    TTrainingSessionFigures& f = fTrainingSession;
    // Keeps the lowest ply of the current run: after an error has set 9999, a correct move with 12
    // plies played makes it 12, and one at 14 leaves it there.
    if (!f.MadeAnIncorrectMoveInThisPosition && fNumberOfPliesPlayed < f.EarliestCorrectlyPlayedPosition)
        f.EarliestCorrectlyPlayedPosition = fNumberOfPliesPlayed;
    // A book move below the top one may just have lowered the earliest ply; TrainingWrongMove
    // raises it again.
    if (TrainingHumanMustPlayTopCandidate() && k != 1) {
        ShowModalMessage("Not the top candidate.");
        TrainingWrongMove();
        return false;
    }
    return true;
}

void TEbookWindow::TrainingUserMovePlayed(bool wrongMoveMadeBefore)
{
    // Called once the move is on the board, so the credit goes to the position reached. The time
    // is recorded before the speed is shown, which makes the label include this move.
    if (!wrongMoveMadeBefore) {
        CreditTrainingLeaf();
        ++fTrainingSession.NumberPlayedCorrectly;
        RecordTrainingMoveTime();
        TrainingSpeedLabel->setText(QString::number(TrainingSpeed()));
        // Still the user's turn right after a user's move when the user plays both sides; the
        // clock then starts again at once.
        if (UsersTurnInTraining())
            fTrainingSession.TickCountAtStartOfTrainingMove = fTrainingTickCount();
    } else if (TrainingModeIsCoverage()) {
        // A move found only after an error earns no credit: the count of the position reached is
        // dropped instead.
        fTrainingCounters->Remove(*fParser->GetBoard());
    }
    // Cleared only now, after a move was played; until then it marks each further try in the
    // position as a repeat.
    fTrainingSession.MadeAnIncorrectMoveInThisPosition = false;

    if (!BoardIsOnMovePath(*fParser->GetBoard()))
        return;
    TTrainingLoopDialog& dialog = dialog_controls::Instance<TTrainingLoopDialog>();
    dialog.Execute();
    switch (dialog.GetChoice()) {
    case kTrainingLoopChoiceNextVariation: {
        StopTraining();
        // The repeated position is closed like the end of a line, and its move is taken back
        // before the rewind looks for the next variation.
        TrainingRules().CreditAsLeaf(*fParser->GetBoard());
        BackOnePly();
        RewindAfterTrainingLine();
        StartTrainingRound(false);
        break;
    }
    case kTrainingLoopChoiceStopTraining: StopTraining(); break;
    case kTrainingLoopChoiceContinueTraining: break;
    }
}

bool TEbookWindow::TrainingTypedMoveIsAccepted(const ChessMoveType& move, bool isCandidate)
{
    if (isCandidate) {
        if (TrainingHumanMustPlayTopCandidate() && !IsTopCandidate(move)) {
            ShowModalMessage("That move is not the top candidate.");
            return false;
        }
        return true;
    }
    // The position's count starts again from zero, whether or not the move is then let through.
    fTrainingCounters->Set(*fParser->GetBoard(), 0);
    // Here the preference decides the result as well as the message: with it off, a typed move
    // outside the book is accepted, whereas TrainingUserMoveIsAccepted refuses such a move either
    // way.
    if (TrainingShowNotInTheBookMessage()) {
        ShowModalMessage("That move is not in the book.");
        return false;
    }
    return true;
}
