// End-to-end run of a training session as a new user works with it, through the
// application menu: File > New Ebook, two lines dragged on the board (1.e4 e5 2.Nf3 and
// 1.e4 c5 2.Nf3), Commands > Training... with the options dialog filled by its controls
// (sequential coverage, the computer plays Black, one in a row completes), the user's moves
// dragged (one of them wrong), the computer's answers on the training timer, the results
// dialog; then the ebook closed and opened again, its counters read with the sqlite3 tool,
// and "Training..." at the start says that training is complete.
//   training_e2e [picture folder]
// With a folder (run it under xvfb-run) it saves training-session.png there.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>

#include "2DPieceLibraryPNG.h"
#include "EndToEndSupport.h"
#include "Globals.h"
#include "ModalRunner.h"
#include "TrainingDialogs.h"
#include "UserDialogs.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

std::string gPictures;

// One tick of the training timer, driven by hand with the session's clock set by the run.
void Tick(TEbookWindow* window)
{
    window->TrainingTimerTimer();
    Settle();
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc > 1)
        gPictures = argv[1];
    const fs::path home = MakeHome("training");

    QApplication app(argc, argv);
    ScopedScriptedDialogs dialogs;
    SetModalRunner(RunScripted);
    {
        TORVMainForm mainWindow;
        ShowMainWindow(mainWindow);
        const std::string file = gPreferences.BookFolder + "Training.4MD";
        TEbookWindow* window = Pick(mainWindow, "MacMenuFileNewEbook", gPreferences.BookFolder + "Training");
        if (!window)
            return 1;
        gPreferences.SortCandidatesBy = kSortCandidatesNotAtAll;
        DragMoves(window, {"e2e4", "e7e5", "g1f3"});
        Choose(mainWindow, "MacMenuGoBackToStart");
        DragMoves(window, {"e2e4", "c7c5", "g1f3"});
        Choose(mainWindow, "MacMenuGoBackToStart");
        Check(window->fPositionInformation->NumberOfCandidates == 1, "the start has one candidate, e4");

        std::uint64_t now = 1'000'000;
        window->fTrainingTickCount = [&now] { return now; };
        gScripts.push_back([](QDialog& d) {
            auto& options = static_cast<TPreTrainingDialog&>(d);
            options.TrainingModeComboBox->setCurrentIndex(kSequentialCoverage);
            options.ComputerPlaysBlackRadioButton->setChecked(true);
            options.InARowToCompleteSpinEdit->setValue(1);
            options.FirstTimeCreditSpinEdit->setValue(1);
            options.ShowTrainingCompleteMessageCheckBox->setChecked(false);
            options.ShowNoMoreCandidatesMessageCheckBox->setChecked(false);
            options.RewindToStartingPositionRadioButton->setChecked(true);
            options.StartButton->click();
        });
        Choose(mainWindow, "MacMenuCommandsTraining");
        Check(window->fTraining, "the session runs");
        Check(gPreferences.TrainingMode == kSequentialCoverage &&
                  gPreferences.TrainingSequentialCoverageHowManyInARowToComplete == 1,
              "the options are stored");
        Check(!window->CandidatePane->isVisible() && window->TrainingCompleteGauge->isVisible(),
              "the candidates are hidden, the gauge shown");

        now += 3000;
        DragMoves(window, {"d2d4"});   // not in the book
        Check(window->fTrainingSession.NumberPlayedIncorrectly == 1 && Line(window).empty(), "a wrong move is refused");
        DragMoves(window, {"e2e4"});
        Tick(window);
        Check(Line(window) == "e4 e5", "the computer answers e5: " + Line(window));
        now += 2000;
        DragMoves(window, {"g1f3"});
        Check(Line(window) == "e4 e5 Nf3", "the user plays Nf3");
        if (!gPictures.empty()) {
            window->resize(1180, 780);
            QTest::qWait(300);
            Check(window->grab().save(QString::fromStdString(gPictures + "/training-session.png")),
                  "picture saved: training-session.png");
        }
        Tick(window);   // the line ends: back to the start
        Check(Line(window).empty(), "back to the start for the next line");
        now += 1000;
        DragMoves(window, {"e2e4"});
        Tick(window);
        Check(Line(window) == "e4 c5", "the computer's other answer c5: " + Line(window));
        now += 1000;
        DragMoves(window, {"g1f3"});
        std::map<std::string, std::string> results;
        gScripts.push_back([&](QDialog& d) {
            for (const char* name : {"PlayedCorrectlyLabel", "ErrorsLabel", "PercentageLabel", "MovesPerMinuteLabel",
                                     "ScoreLabel"})
                results[name] = d.findChild<QLabel*>(name)->text().toStdString();
            d.findChild<QPushButton*>("OKButton")->click();
        });
        Tick(window);   // the second line ends
        Tick(window);   // the start is complete: the results
        Check(!window->fTraining, "the session ended with the results");
        // Correct: e4 (first after the error, not counted), Nf3, e4, Nf3; timed 2000, 1000, 1000 ms.
        Check(results["PlayedCorrectlyLabel"] == "3" && results["ErrorsLabel"] == "1",
              "results: played correctly " + results["PlayedCorrectlyLabel"] + ", errors " + results["ErrorsLabel"]);
        Check(results["PercentageLabel"] == "75", "percentage " + results["PercentageLabel"]);
        Check(results["MovesPerMinuteLabel"] == "45", "speed " + results["MovesPerMinuteLabel"]);
        Check(results["ScoreLabel"] == "-315", "score " + results["ScoreLabel"]);

        Choose(mainWindow, "MacMenuFileCloseEbook");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const std::string counters = Sqlite(file, "SELECT count(*), min(ftraining_successes), max(ftraining_successes) "
                                                  "FROM tTraining");
        Check(counters == "6|1|1", "six positions trained once each (sqlite3): " + counters);

        window = Pick(mainWindow, "MacMenuFileOpenEbook", file);
        if (!window)
            return 1;
        Choose(mainWindow, "MacMenuGoBackToStart");
        gScripts.push_back([](QDialog& d) { static_cast<TPreTrainingDialog&>(d).StartButton->click(); });
        dialogs->Clear();
        Choose(mainWindow, "MacMenuCommandsTraining");
        const auto shown = dialogs->TakeShown();
        Check(!window->fTraining && !shown.empty() &&
                  shown.back().text.rfind("Training is complete in lines beyond this position.", 0) == 0,
              "after reopening, training at the start is complete");
        Choose(mainWindow, "MacMenuFileCloseEbook");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Check(gScripts.empty(), "every scripted dialog appeared");
    SetModalRunner(nullptr);
    fs::remove_all(home);
    std::printf("%s\n", gFailures == 0 ? "all checks held" : "some checks failed");
    return gFailures == 0 ? 0 : 1;
}
