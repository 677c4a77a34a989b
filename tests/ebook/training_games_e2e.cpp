// End-to-end training on imported games, as a new user works with it through the
// application menu: File > New Ebook, PGN > Import Games... of pgn-extract-fischer.pgn with
// 10 plies, then one session per training mode through Commands > Training..., its options
// dialog filled by the objectNames of its controls. The user's moves are dragged on the
// board (one wrong move in each session), the computer answers on the training timer's
// ticks (driven here, one by one) and the clock is the program's. Every line played must be
// found in the games by pgn-extract -x. Both coverage sessions run to the results dialog,
// whose figures must follow from the clock; after reopening, the counters read with sqlite3
// match the streaks the window gathers, and "Training..." at the start says it is complete.
//   training_games_e2e [picture folder]
// With a folder (run it under xvfb-run) it saves training-coverage-session.png there, taken
// during the sequential session.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "2DPieceLibraryPNG.h"
#include "Book45.h"
#include "ChessPosition.h"
#include "EndToEndSupport.h"
#include "Globals.h"
#include "ModalRunner.h"
#include "Parser.h"
#include "UserDialogs.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

// The path is joined by adjacent string literals, so the build must define ORVANTA_DATA_DIR as a
// quoted string; main stops at once when the file is not there.
const std::string kGames = ORVANTA_DATA_DIR "/pgn-small/pgn-extract-fischer.pgn";
std::string gTemporary;
std::string gPictures;

// Each dialog shown through the modal runner is answered by the handler of its objectName.
std::map<std::string, std::function<void(QDialog&)>> gHandlers;

// Stands in for a modal run: no nested event loop is started, the handler acts on the shown dialog
// synchronously and whatever result it leaves goes back to the caller. Handlers stay in the map
// after use, so a later dialog of the same name gets the same answer until the entry is replaced,
// and what a handler captures by reference must still be alive then.
int RunByName(QDialog& dialog)
{
    // Rejected is the starting value, so a handler that clicks nothing that sets a result counts
    // as a cancel.
    dialog.setResult(QDialog::Rejected);
    if (dialog.objectName() == "WelcomeDialog" || dialog.objectName() == "InstallSampleEbooksDialog")
        return QDialog::Rejected;
    // find rather than operator[], which would insert an empty function for an unknown name, and
    // calling that would throw.
    const auto handler = gHandlers.find(dialog.objectName().toStdString());
    if (handler == gHandlers.end()) {
        Check(false, "a handler for dialog " + dialog.objectName().toStdString());
        return QDialog::Rejected;
    }
    dialog.show();
    handler->second(dialog);
    dialog.hide();
    return dialog.result();
}

// Looks the control up by objectName and type through the whole child tree. Callers use the
// reference at once, so a missing control ends the program here; std::exit does not unwind main,
// and the temporary home folder then stays on disk.
template <typename T>
T* Control(QObject& parent, const char* name)
{
    T* control = parent.findChild<T*>(name);
    if (!control) {
        Check(false, std::string("control ") + name);
        std::exit(1);
    }
    return control;
}

void Click(QDialog& d, const char* button) { Control<QPushButton>(d, button)->click(); }

// Squares are numbered ten to a rank: the remainder gives the file and the quotient the rank, both
// from 0. Square 14 is 'a'+4 and '1'+1, "e2", and 34 is "e4", which together give "e2e4". A
// promotion piece is not written, which is why MoveNotInTheBook passes over promotions.
std::string Uci(const ChessMoveType& move)
{
    auto square = [](int s) { return std::string{char('a' + s % 10), char('1' + s / 10)}; };
    return square(move.FromSquare) + square(move.ToSquare);
}

// Candidates are numbered from 1 to NumberOfCandidates. Two moves count as the same when both
// squares agree; the promotion piece is not compared.
bool IsCandidate(TEbookWindow* window, const ChessMoveType& move)
{
    const TPositionInformation& info = *window->fPositionInformation;
    for (int i = 1; i <= info.NumberOfCandidates; ++i)
        if (info.CandidateArray[i].Move.FromSquare == move.FromSquare &&
            info.CandidateArray[i].Move.ToSquare == move.ToSquare)
            return true;
    return false;
}

// A legal move of the position that the ebook does not hold.
std::string MoveNotInTheBook(TEbookWindow* window)
{
    // The moves are generated on a parser of its own, set to the window's board, so that the
    // search does not work on the window's parser.
    TChessParser parser;
    parser.SetBoard(*window->fParser->GetBoard());
    // No chess position has more than 218 legal moves, so 256 entries are enough.
    ChessMoveType moves[256];
    const int count = parser.GenerateLegalMoves(moves);
    for (int m = 0; m < count; ++m)
        if (!IsCandidate(window, moves[m]) && moves[m].PromotionPiece == 0)
            return Uci(moves[m]);
    // Reached when each legal move is a candidate or a promotion; the caller then gets an empty
    // string.
    return {};
}

// The moves from the start to the current position, with notations counted from 1. Play compares
// two such lists to see that a move was refused, and hands them to pgn-extract as lines.
std::vector<std::string> LineMoves(TEbookWindow* window)
{
    std::vector<std::string> moves;
    for (int ply = 1; ply <= window->fNumberOfPliesPlayed; ++ply)
        moves.push_back(window->fPastNotations[ply].str());
    return moves;
}

std::string Joined(const std::vector<std::string>& moves)
{
    std::string text;
    for (const std::string& m : moves)
        text += (text.empty() ? "" : " ") + m;
    return text;
}

// Both output channels are merged because pgn-extract writes its match report to standard error.
// If the program does not start, or runs longer than two minutes, the returned text holds no match
// count, and GamesReaching then reports a failed check.
std::string Run(const char* program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        return std::string(program) + " did not run";
    return process.readAll().toStdString();
}

std::string PgnExtract() { return fs::exists("/usr/games/pgn-extract") ? "/usr/games/pgn-extract" : "pgn-extract"; }

// pgn-extract's "N games matched out of M." for the games that reach the line's end position.
int GamesReaching(const std::vector<std::string>& line, int* outOf = nullptr)
{
    // The stream is a temporary, destroyed at the end of the next statement, so the file is
    // flushed and closed before pgn-extract opens it. An empty line writes just a newline.
    const std::string variations = gTemporary + "/line.txt";
    std::ofstream(variations, std::ios::trunc) << Joined(line) << "\n";
    const std::string report = Run(PgnExtract().c_str(), {QString::fromStdString("-x" + variations),
                                                          QString::fromStdString(kGames), "-o", "/dev/null"});
    // The report says "1 game matched" in the singular, so both forms are searched, from the end
    // of the text.
    const auto at = report.rfind(" games matched out of ");
    const auto at1 = report.rfind(" game matched out of ");
    const auto found = at != std::string::npos ? at : at1;
    if (found == std::string::npos) {
        Check(false, "pgn-extract (Debian package pgn-extract) reports its matches: " + report);
        return 0;
    }
    // The count stands at the beginning of the line that holds the phrase. With "\n3 games matched
    // out of 34." found is the blank after 3, start is the newline before it, and stoi reads 3;
    // the total follows the seven characters of "out of " and reads 34. Without a newline before
    // it, the count starts the report.
    const auto start = report.rfind('\n', found);
    if (outOf)
        *outOf = std::stoi(report.substr(report.find("out of ", found) + 7));
    return std::stoi(report.substr(start == std::string::npos ? 0 : start + 1));
}

// The speed and peak the program should show for the timed moves (the last five count).
struct SpeedModel {
    // Durations in milliseconds, oldest first.
    std::vector<std::uint64_t> lastFive;
    // The peak is kept by NewSession, so it runs over all sessions that share the model, while the
    // speed and the count start afresh.
    std::int32_t peak = 0;
    int correct = 0;

    void NewSession()
    {
        lastFive.clear();
        correct = 0;
    }
    std::int32_t Speed() const
    {
        // Moves per minute, cut to a whole number: 1500, 2500 and 2000 ms give 3 * 60000 / 6000 =
        // 30. No moves, or a sum of zero, gives 0 and avoids the division.
        std::uint64_t sum = 0;
        for (std::uint64_t s : lastFive)
            sum += s;
        return lastFive.empty() || sum == 0 ? 0 : static_cast<std::int32_t>(lastFive.size() * 60000 / sum);
    }
    void Timed(std::uint64_t duration)
    {
        // The oldest duration goes before the new one is added, so five at most are held, and the
        // peak is taken with the new move included.
        if (lastFive.size() == 5)
            lastFive.erase(lastFive.begin());
        lastFive.push_back(duration);
        ++correct;
        peak = std::max(peak, Speed());
    }
    // Rounds to the nearest whole percent in integers by adding half the divisor: 2 correct and 1
    // error give (400 + 3) / 6 = 67. Returning early for no correct moves also keeps a total of
    // zero out of the division.
    std::string Percentage(int errors) const
    {
        if (correct == 0)
            return "0";
        const int total = correct + errors;
        return std::to_string((200 * correct + total) / (2 * total));
    }
};

// The first fields are the plan that Play follows; lines and results are what the session leaves
// behind for the checks.
struct Session {
    bool coverage = false;
    bool userPlaysWhite = true;
    int wrongBeforeUserMove = 0;   // the user's move (counted from 0) that follows the wrong one
    int lineLimit = 0;             // kRandom: "Stop Here" at the end of this line
    bool picture = false;          // the window's picture once the gauge and the speed show
    // Filled by Play, one entry for each finished line.
    std::vector<std::vector<std::string>> lines;
    // Label texts by objectName, filled by the handler that collectResults installs; without that
    // handler it stays empty.
    std::map<std::string, std::string> results;

    Session(bool coverage, bool userPlaysWhite, int wrongBeforeUserMove, int lineLimit = 0)
        : coverage(coverage), userPlaysWhite(userPlaysWhite), wrongBeforeUserMove(wrongBeforeUserMove),
          lineLimit(lineLimit)
    {
    }
};

// Thinking time in milliseconds for each user move, taken in turn and started again after the
// seventh.
const std::uint64_t kDurations[] = {1500, 2500, 3000, 2000, 4000, 1000, 2200};

// Plays a running session to its end: the user's top candidates dragged, ticks otherwise.
void Play(TEbookWindow* window, Session& session, SpeedModel& model, std::uint64_t& now)
{
    int userMoves = 0;
    int errors = 0;
    // The step limit stops a session that does not end by itself; the check after the loop then
    // reports it.
    for (int step = 0; step < 4000 && window->fTraining; ++step) {
        const TPositionInformation& info = *window->fPositionInformation;
        // Holds for either colour: with Black on move and the user playing Black, both sides are
        // false and compare equal.
        const bool usersTurn = window->fParser->WhiteOnMove() == session.userPlaysWhite;
        // At 100 the user's move is held back even if candidates remain, and a tick is given
        // instead so that the window can end the session.
        const bool complete = session.coverage && window->TrainingCompleteGauge->value() == 100;
        if (usersTurn && info.NumberOfCandidates > 0 && !complete) {
            // True for one user move at most, since userMoves grows after each correct move. That
            // move is not passed to the model, because the program does not count the first move
            // after an error.
            const bool afterError = userMoves == session.wrongBeforeUserMove;
            if (afterError) {
                const std::vector<std::string> before = LineMoves(window);
                DragMoves(window, {MoveNotInTheBook(window)});
                ++errors;
                Check(LineMoves(window) == before &&
                          window->fTrainingSession.NumberPlayedIncorrectly == errors &&
                          (!session.coverage || window->TrainingCompleteGauge->value() == 0),
                      "a wrong move is counted and refused after " + Joined(before));
            }
            // The clock moves forward before the drag because the window reads it while handling
            // the move. It also advances for the move after the error, which the model leaves out.
            const std::uint64_t duration = kDurations[userMoves % std::size(kDurations)];
            now += duration;
            DragMoves(window, {Uci(info.CandidateArray[1].Move)});
            if (!afterError)
                model.Timed(duration);
            ++userMoves;
            // The flag is cleared first, so one picture is taken. The wait runs the event loop for
            // painting; the long timer interval set in Prepare keeps ticks from arriving
            // meanwhile.
            if (session.picture && !gPictures.empty() && userMoves >= 3 && window->TrainingCompleteGauge->value() > 0) {
                session.picture = false;
                QTest::qWait(300);
                Check(window->grab().save(QString::fromStdString(gPictures + "/training-coverage-session.png")),
                      "picture saved: training-coverage-session.png");
            }
            continue;
        }
        // Taken before the tick, which may rewind the board and so lose the finished line.
        const std::vector<std::string> before = LineMoves(window);
        const bool lineEnds = info.NumberOfCandidates == 0;
        if (!session.coverage && lineEnds)
            gHandlers["TrainingContinueDialog"] = [&session](QDialog& d) {
                // The line now ending is not yet in session.lines, hence the + 1. With a limit of
                // 3, the first two lines see 1 and 2 and continue; at the third, 2 + 1 reaches the
                // limit and the session is stopped.
                Click(d, session.lines.size() + 1 >= static_cast<std::size_t>(session.lineLimit) ? "CancelButton"
                                                                                                  : "OKButton");
            };
        window->TrainingTimerTimer();
        Settle();
        // A computer answer adds a ply, so a shorter line means that the board was rewound and the
        // line is finished. The end of the session closes a line too; if it comes at the start
        // position, the line recorded is empty.
        if (!window->fTraining || window->fNumberOfPliesPlayed < static_cast<int>(before.size()))
            session.lines.push_back(before);
    }
    Check(!window->fTraining, "the session came to its end");
    Check(window->fTrainingSession.NumberPlayedCorrectly == model.correct,
          "played correctly " + std::to_string(window->fTrainingSession.NumberPlayedCorrectly) + ", expected " +
              std::to_string(model.correct));
    std::printf("     %zu lines, %d user moves\n", session.lines.size(), userMoves);
    int outOf = 0;
    for (const auto& line : session.lines) {
        const int games = GamesReaching(line, &outOf);
        Check(games > 0, "pgn-extract -x finds " + std::to_string(games) + " of " + std::to_string(outOf) +
                             " games reaching " + Joined(line));
    }
}

// Commands > Training... with the options of one mode set on the dialog's controls.
void StartSession(TORVMainForm& mainWindow, TTrainingMode mode, const char* computerPlays, int inARow)
{
    // Captures by value, because the handler stays in gHandlers after this function has returned.
    // The combo box index is the enum value, so the order of its entries must follow
    // TTrainingMode.
    gHandlers["PreTrainingDialog"] = [=](QDialog& d) {
        Control<QComboBox>(d, "TrainingModeComboBox")->setCurrentIndex(mode);
        Control<QRadioButton>(d, computerPlays)->setChecked(true);
        Control<QRadioButton>(d, "RewindToStartingPositionRadioButton")->setChecked(true);
        Control<QCheckBox>(d, "UserMustPlayTopCandidateCheckBox")->setChecked(false);
        // This message is what main later finds among the dialog texts as "Not in the book."
        Control<QCheckBox>(d, "ShowNotACandidateMessageCheckBox")->setChecked(true);
        Control<QCheckBox>(d, "LimitTrainingToMoveNumberCheckBox")->setChecked(false);
        if (mode != kRandom) {
            Control<QSpinBox>(d, "InARowToCompleteSpinEdit")->setValue(inARow);
            Control<QSpinBox>(d, "FirstTimeCreditSpinEdit")->setValue(1);
            Control<QCheckBox>(d, "ShowNoMoreCandidatesMessageCheckBox")->setChecked(false);
            Control<QCheckBox>(d, "ShowTrainingCompleteMessageCheckBox")->setChecked(false);
        } else {
            // Random training has no completion to stop at, so the message at the end of a line
            // stays on and gives Play its chance to cancel.
            Control<QCheckBox>(d, "ShowNoMoreCandidatesMessageCheckBox")->setChecked(true);
        }
        Click(d, "StartButton");
    };
    Choose(mainWindow, "MacMenuCommandsTraining");
}

// Play makes one wrong move in a session, so one error is expected throughout. The labels are read
// with operator[], and a label that was not collected gives an empty text and fails its check.
void ExpectResults(Session& session, const SpeedModel& model)
{
    auto& r = session.results;
    const std::int32_t speed = model.Speed();
    Check(r["ErrorsLabel"] == "1" && r["PlayedCorrectlyLabel"] == std::to_string(model.correct),
          "results: played correctly " + r["PlayedCorrectlyLabel"] + ", errors " + r["ErrorsLabel"]);
    Check(r["PercentageLabel"] == model.Percentage(1), "percentage " + r["PercentageLabel"]);
    Check(r["MovesPerMinuteLabel"] == std::to_string(speed) && speed > 0, "speed " + r["MovesPerMinuteLabel"]);
    Check(r["PeakSpeedLabel"] == std::to_string(model.peak), "peak speed " + r["PeakSpeedLabel"]);
    // Fewer than ten correct moves give a negative score: 3 correct at speed 45 make (3 - 10) * 45
    // = -315.
    Check(r["ScoreLabel"] == std::to_string((model.correct - 10) * speed), "score " + r["ScoreLabel"]);
}

// The board is normalized before it becomes text, so that the key has the form of the fboard
// column and can be looked up among the rows read with sqlite3.
std::string KeyOf(const ChessBoardType& board)
{
    TChessPosition position;
    position.SetBoard(board);
    return MakeStringFromChessBoard(*position.GetNormalizedBoard()).str();
}

// Takes the messages gathered since the preceding call, so each comparison in main depends on
// where the earlier calls stand.
std::vector<std::string> Texts(ScopedScriptedDialogs& dialogs)
{
    std::vector<std::string> texts;
    for (const auto& shown : dialogs->TakeShown())
        texts.push_back(shown.text);
    return texts;
}

// Needed for each newly opened window. The clock is captured by reference, so now must outlive the
// window's use of it; the fixed seed makes the random choices repeatable.
void Prepare(TEbookWindow* window, std::uint64_t& now)
{
    window->fTrainingTickCount = [&now] { return now; };
    window->fTrainingRandomEngine.seed(2026);
    // The ticks are the test's own: the window's timer must not add any.
    window->TrainingTimer->setInterval(24 * 3600 * 1000);
}

} // namespace

int main(int argc, char** argv)
{
    // Line buffering lets each result appear as it is printed, also when the output goes to a pipe
    // or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc > 1)
        gPictures = argv[1];
    // Tested before the temporary home is made, so this early return leaves nothing behind.
    if (!fs::exists(kGames)) {
        std::printf("FAIL the data folder is missing: %s (shared/data beside the project)\n", kGames.c_str());
        return 1;
    }
    const fs::path home = MakeHome("training_games");
    gTemporary = home.string();

    QApplication app(argc, argv);
    ScopedScriptedDialogs dialogs;
    // Installed before the main window is shown, since RunByName also turns away the welcome and
    // sample dialogs.
    SetModalRunner(RunByName);
    {
        // The inner block destroys the main window before the runner is removed and the home
        // folder deleted.
        TORVMainForm mainWindow;
        ShowMainWindow(mainWindow);
        const std::string file = gPreferences.BookFolder + "Fischer.4MD";
        TEbookWindow* window = Pick(mainWindow, "MacMenuFileNewEbook", gPreferences.BookFolder + "Fischer");
        if (!window)
            return 1;

        // PGN > Import Games... with 10 plies.
        std::string imported;
        gHandlers["PGNOpenDialog"] = [](QDialog& d) {
            // No button is clicked: the file is selected, the result is set directly, and
            // RunByName returns it.
            static_cast<QFileDialog&>(d).selectFile(QString::fromStdString(kGames));
            d.setResult(QDialog::Accepted);
        };
        gHandlers["PrePGNImportDialog"] = [](QDialog& d) {
            Control<QSpinBox>(d, "NumberOfPliesToImportSpinEdit")->setValue(10);
            Click(d, "OKButton");
        };
        gHandlers["PGNImportSummaryDialog"] = [&imported](QDialog& d) {
            imported = Control<QLabel>(d, "GamesImportedLabel")->text().toStdString();
            Click(d, "OKButton");
        };
        Choose(mainWindow, "MacMenuPGNImportGames");
        int games = 0;
        // The call is made for the total number of games; the count of matches for the empty line
        // is ignored.
        GamesReaching({}, &games);
        Check(imported == std::to_string(games), "Import Games read " + imported + " games, pgn-extract " +
                                                     std::to_string(games));
        Check(window->fPositionInformation->NumberOfCandidates > 0, "the start has candidates");
        // Drops messages left by the import, so that the next call of Texts sees those of
        // training.
        dialogs->Clear();

        std::uint64_t now = 1'000'000;
        Prepare(window, now);
        SpeedModel model;
        // The session is captured by reference and must live until its results dialog has been
        // answered. Install it before Play, as the dialog appears on one of the ticks there.
        auto collectResults = [](Session& session) {
            gHandlers["TrainingResultsDialog"] = [&session](QDialog& d) {
                for (const char* name : {"PlayedCorrectlyLabel", "ErrorsLabel", "PercentageLabel", "MovesPerMinuteLabel",
                                         "PeakSpeedLabel", "ScoreLabel"})
                    session.results[name] = Control<QLabel>(d, name)->text().toStdString();
                Click(d, "OKButton");
            };
        };

        std::printf("Random, the computer plays White, three lines\n");
        // The user has Black, errs before the third move and stops after three lines.
        Session random{false, false, 2, 3};
        StartSession(mainWindow, kRandom, "ComputerPlaysWhiteRadioButton", 0);
        model.NewSession();
        Check(window->fTraining && !window->TrainingCompleteGauge->isVisible() && window->StopTrainingButton->isVisible(),
              "the session runs, without the gauge");
        Play(window, random, model, now);
        Check(random.lines.size() == 3, "three lines played, then Stop Here");
        Check(window->TrainingSpeedLabel->text().toStdString() == std::to_string(model.Speed()),
              "the speed shown: " + window->TrainingSpeedLabel->text().toStdString());
        Check(Texts(dialogs) == std::vector<std::string>{"Not in the book."}, "the wrong move was not in the book");
        Choose(mainWindow, "MacMenuGoBackToStart");

        // Read before the reset, to show that there were counters for it to remove.
        const std::string trained = Sqlite(file, "SELECT count(*) FROM tTraining");
        gHandlers["ResetTrainingDialog"] = [](QDialog& d) { Click(d, "OKButton"); };
        Choose(mainWindow, "MacMenuCommandsResetTraining");
        Check(Texts(dialogs) == std::vector<std::string>{"Training has been reset for this ebook."},
              "Reset Training says so");
        Check(trained != "0" && Sqlite(file, "SELECT count(*) FROM tTraining") == "0",
              "the counters the random lines left (" + trained + ") are gone (sqlite3)");

        std::printf("Random with coverage, the computer plays Black, one in a row completes\n");
        Session randomCoverage{true, true, 1};
        collectResults(randomCoverage);
        StartSession(mainWindow, kRandomCoverage, "ComputerPlaysBlackRadioButton", 1);
        model.NewSession();
        Check(window->fTraining && window->TrainingCompleteGauge->isVisible(), "the session runs, with the gauge");
        Play(window, randomCoverage, model, now);
        ExpectResults(randomCoverage, model);

        std::printf("Sequential with coverage, two in a row complete\n");
        // Runs after the session that needed one in a row, on the counters it left. Asking for two
        // makes those positions incomplete again, so changing the order or the numbers of the two
        // sessions breaks the check that training starts.
        Session sequential{true, true, 4};
        sequential.picture = true;
        collectResults(sequential);
        StartSession(mainWindow, kSequentialCoverage, "ComputerPlaysBlackRadioButton", 2);
        model.NewSession();
        Check(window->fTraining, "the start is not complete with two in a row");
        Play(window, sequential, model, now);
        ExpectResults(sequential, model);
        // Texts was not called between the two coverage sessions, so one message from each is
        // expected here.
        Check(Texts(dialogs) == std::vector<std::string>{"Not in the book.", "Not in the book."},
              "each wrong move was not in the book");

        Choose(mainWindow, "MacMenuFileCloseEbook");
        // No event loop is running, so the pending deletions of the closed ebook must be delivered
        // by hand before its file is read. The old window pointer is not used again until it is
        // assigned anew.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::map<std::string, int> counters;
        {
            const std::string rows = Sqlite(file, "SELECT fboard || ' ' || ftraining_successes FROM tTraining");
            std::size_t at = 0;
            while (at < rows.size()) {
                // A last row without a newline ends at the end of the text; at then passes
                // rows.size() and the loop stops.
                const std::size_t end = std::min(rows.find('\n', at), rows.size());
                const std::string row = rows.substr(at, end - at);
                // A row is 70 characters of board, a blank at index 70 and the counter from index
                // 71. Shorter rows have no counter to convert and are skipped.
                if (row.size() > 71)
                    counters[row.substr(0, 70)] = std::stoi(row.substr(71));
                at = end + 1;
            }
        }
        TChessParser start;
        // A missing key is inserted as 0 and fails this check; the comparison below treats an
        // absent row as 0 as well.
        Check(counters[KeyOf(*start.GetBoard())] >= 2, "the start's counter reached two (sqlite3)");

        window = Pick(mainWindow, "MacMenuFileOpenEbook", file);
        if (!window)
            return 1;
        Prepare(window, now);
        // Each sequential line again, typed into the move entry: the streak of each move
        // played is the counter of the position it leads to.
        int compared = 0, mismatched = 0;
        for (const auto& line : sequential.lines) {
            Choose(mainWindow, "MacMenuGoBackToStart");
            // This parser follows the window move by move: it supplies the squares and the key of
            // the next position, while the window supplies the streaks.
            TChessParser parser;
            for (const std::string& san : line) {
                parser.SetNotation(san);
                if (!parser.NotationIsLegal()) {
                    Check(false, "the line's move " + san + " replays");
                    break;
                }
                // The move must be read before MakeMoveNotation plays it on the parser's board.
                const ChessMoveType move = parser.GetChessMove();
                parser.MakeMoveNotation();
                const TPositionInformation& info = *window->fPositionInformation;
                // Stays -1 when the move is not among the candidates; the missing counter counts
                // as 0, so this is reported as a mismatch.
                int streak = -1;
                for (int i = 1; i <= info.NumberOfCandidates; ++i)
                    if (info.CandidateArray[i].Move.FromSquare == move.FromSquare &&
                        info.CandidateArray[i].Move.ToSquare == move.ToSquare)
                        streak = info.CandidateArray[i].TrainingHowManyInARowCorrect;
                // The parser has already made the move and gives the key of the position reached,
                // while the window still shows the position before it, where the candidate's
                // streak is held. The move is typed after the comparison for that reason.
                const auto counter = counters.find(KeyOf(*parser.GetBoard()));
                ++compared;
                if (streak != (counter == counters.end() ? 0 : counter->second)) {
                    ++mismatched;
                    Check(false, "the streak of " + san + " in " + Joined(line) + " is " + std::to_string(streak));
                }
                QTest::keyClicks(window->MoveEntryPane, QString::fromStdString(san));
                QTest::keyClick(window->MoveEntryPane, Qt::Key_Return);
            }
            Check(LineMoves(window) == line, "replayed " + Joined(line));
        }
        // Requiring at least one comparison keeps an empty set of lines from passing.
        Check(compared > 0 && mismatched == 0,
              std::to_string(compared) + " streaks after reopening match the counters read with sqlite3");

        Choose(mainWindow, "MacMenuGoBackToStart");
        // Replaces the handler left by StartSession, so the dialog is started with the options it
        // opens with.
        gHandlers["PreTrainingDialog"] = [](QDialog& d) { Click(d, "StartButton"); };
        Choose(mainWindow, "MacMenuCommandsTraining");
        const auto shown = Texts(dialogs);
        Check(!window->fTraining && shown.size() == 1 &&
                  shown[0].rfind("Training is complete in lines beyond this position.", 0) == 0,
              "after reopening, training at the start is complete");
        Choose(mainWindow, "MacMenuFileCloseEbook");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    SetModalRunner(nullptr);
    fs::remove_all(home);
    std::printf("%s\n", gFailures == 0 ? "all checks held" : "some checks failed");
    return gFailures == 0 ? 0 : 1;
}
