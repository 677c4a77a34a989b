/*
 * Runs the EPD analyzer against a scratch ebook and reads back what it stored: assessments,
 * comment lines, processed counts and messages. Engine runs follow one path: positions are stored,
 * an engine is connected, a text is written out as an EPD file and analysed, and the ebook is read
 * again. Most of them use a scripted engine that answers from a table, the last one a real
 * Stockfish. Controller, data thread and preferences are process-wide, so the fixture installs its
 * own before a case and restores or clears them afterwards. The field splitter and the options
 * dialog are checked without an engine.
 */
#include "EPDTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include "ChessEngineControllerUCIForMacintosh.h"
#include "ChessEngineDataThread.h"
#include "EPDAnalyzeDialogs.h"
#include "EPDAnalyzer.h"
#include "Globals.h"
#include "UserDialogs.h"

using namespace epdtest;

namespace {

// Positions are written as the four EPD fields without move counters, the form used both in the
// engine table and in the input files. The en passant field stays "-" even directly after a double
// pawn step.
const char* const kAfterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -";
const char* const kAfterE4E5 = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -";
const char* const kAfterD4 = "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq -";
// Two bare kings. No case here stores this position, so a run meets it as missing from the ebook.
const char* const kUnknown = "8/8/8/8/8/8/1K6/7k b - -";
// Compared as a whole string, so a change to the program's wording has to be made here too.
const char* const kEngineGone = "The chess engine is not running. The analysis of this EPD file has ended.";

// Gives a case an ebook, scripted message answers, a controller and a data thread. Cases adjust
// single preferences after SetUp and before Run.
class EPDAnalyze : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        // The copy is taken before the defaults are set, so that TearDown can give later tests the
        // preferences they would have had.
        fSaved = gPreferences;
        InitializeGlobalPreferences();
        gPreferences.EPDReplaceExistingNumericAssessments = true;
        gPreferences.ChessEngineEPDMinimumNodesInMillions = 0;
        gPreferences.ChessEngineEPDMinimumDepth = 100;
        gPreferences.ChessEngineEPDMinimumTime = 30;
        // The global is a plain pointer to the controller owned by fController. It is set before
        // the data thread is created and has to be cleared before the controller is destroyed.
        fController = std::make_unique<TChessEngineControllerUCIForMacintosh>();
        gChessEngineController = fController.get();
        fThread = std::make_unique<TChessEngineDataThread>();
    }
    void TearDown() override
    {
        // A case may never have connected an engine, or may have disconnected it itself to play a
        // lost engine.
        if (fController->Connected())
            fController->Disconnect(false);
        // Teardown runs in the reverse order of SetUp: the thread ends while the controller still
        // exists, and the global is cleared before its target is destroyed.
        fThread.reset();
        gChessEngineController = nullptr;
        fController.reset();
        gPreferences = fSaved;
    }

    // Starts the stand-in engine with its table of answers.
    void ConnectFakeEngine(const std::string& table)
    {
        // A table line is a position, a bar and the engine's answer to it, for example kAfterE4,
        // "|" and an info line.
        const std::string tableFile = fBook.Folder().Write("engine.table", table);
        // Connect is given just a path here, so a small shell script supplies the table file as
        // the engine's argument. With exec the engine takes over the shell's process, so the
        // process that was started is the engine itself.
        const std::string wrapper =
            fBook.Folder().Write("engine.sh", "#!/bin/sh\nexec '" ORVANTA_EPD_FAKE_ENGINE "' '" + tableFile + "'\n");
        // The script can only be started with execute permission.
        std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
        fController->Connect(wrapper);
        // A fatal assertion leaves this helper but not the calling case, which then goes on
        // without a working engine.
        ASSERT_TRUE(fController->Connected());
        ASSERT_TRUE(fController->UCIReady());
    }
    // Overwrites the same in.epd and replaces the previous analyzer, so a reference returned
    // earlier is invalid after the next call.
    TEPDAnalyzer& Run(const std::string& text, const std::string& tag = "")
    {
        const std::string file = fBook.Folder().Write("in.epd", text);
        fAnalyzer = std::make_unique<TEPDAnalyzer>();
        fAnalyzer->SetClosingPauseMilliseconds(0);
        fAnalyzer->Analyze(*fBook, &fHiddenComments, file, tag);
        return *fAnalyzer;
    }
    // Takes the messages out of the record, so a second call gives just those shown since the
    // first. The lost-engine case relies on this.
    std::vector<std::string> Messages()
    {
        std::vector<std::string> texts;
        for (const auto& shown : fMessages->TakeShown())
            texts.push_back(shown.text);
        return texts;
    }

    // Members are destroyed in reverse order. The analyzer is kept as a member so that the
    // reference Run returns stays valid after the call.
    TProgramPreferencesRecord fSaved;
    ScratchBook fBook;
    ScopedScriptedDialogs fMessages;
    ScopedModalScript fModal;
    std::vector<std::string> fHiddenComments;
    std::unique_ptr<TChessEngineControllerUCIForMacintosh> fController;
    std::unique_ptr<TChessEngineDataThread> fThread;
    std::unique_ptr<TEPDAnalyzer> fAnalyzer;
};

TEST_F(EPDAnalyze, EngineResultsStoredFromWhitesPointOfView)
{
    fBook.Store(kAfterE4, 77, {"mine"});
    fBook.Store(kAfterE4E5);
    fBook.Store(kAfterD4);
    // The scores are from the side to move, and the moves are in coordinate form. The stored
    // comment turns e7e5 g1f3 into numbered notation, 1...e5 2.Nf3.
    ConnectFakeEngine(std::string(kAfterE4) + "|info depth 12 score cp -35 nodes 1000 pv e7e5 g1f3\n" + kAfterE4E5
                      + "|info depth 9 score cp 20 nodes 500 pv g1f3\n" + kAfterD4
                      + "|info depth 30 score mate -2 nodes 9 pv d7d5\n");
    // A visible window with this object name is expected to be disabled for the length of the run
    // and enabled again at its end.
    QMainWindow mainWindow;
    mainWindow.setObjectName("ORVMainForm");
    mainWindow.show();
    bool disabledDuringRun = false;
    // The timer is due at once but fires only when events are processed, which happens inside Run.
    // If the analysis never let events through, the flag would stay false and the case would fail.
    QTimer::singleShot(0, [&] { disabledDuringRun = !mainWindow.isEnabled(); });

    // Four records give three positions: the blank line is skipped, the record repeated directly
    // after itself is analysed once, and the last one needs no line end. The file's own "ce 5" has
    // no effect, since the engine's 20 is what gets stored.
    TEPDAnalyzer& analyzer = Run(std::string(kAfterE4) + " id \"a\";\n\n" + kAfterE4E5 + " ce 5; pv Nf3;\n"
                                     + kAfterE4E5 + "\n" + kAfterD4,
                                 "Fake");

    EXPECT_EQ(analyzer.GetPositionsProcessed(), 3);
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(disabledDuringRun);
    EXPECT_TRUE(mainWindow.isEnabled());
    // New lines go in front of older comments. For kAfterE4 the stored 77 gives way to 35 because
    // the fixture turns replacing on.
    struct Expected {
        const char* fen;
        int value;
        std::vector<std::string> comments;
    } expected[] = {
        // Black to move, the engine's -35 for Black: ce -35 in the line, +35 for White stored.
        {kAfterE4, 35, {"pv 1...e5 2.Nf3 +35 Fake", "mine"}},
        {kAfterE4E5, 20, {"pv 1.Nf3 +20 Fake"}},
        // Black to move and mated: ce -9999, stored +9999.
        {kAfterD4, 9999, {"pv 1...d5 +9999 Fake"}},
    };
    for (const Expected& e : expected) {
        TPositionInformation info = fBook.Read(e.fen);
        EXPECT_EQ(info.NumericAssessment, e.value) << e.fen;
        EXPECT_EQ(info.fComments, e.comments) << e.fen;
    }
    EXPECT_EQ(EPDAnalyzeProgressDialog().NumberProcessedLabel->text(), "3");
    EXPECT_FALSE(EPDAnalyzeProgressDialog().isVisible());
}

TEST_F(EPDAnalyze, NoReportNoScoreUnknownPositionAndMalformedLine)
{
    fBook.Store(kAfterE4, 77);
    fBook.Store(kAfterE4E5, 66);
    fBook.Store(kAfterD4, 55);
    // The silent engine reports neither nodes nor depth, so the time minimum is lowered from 30 to
    // keep the wait on it short.
    gPreferences.ChessEngineEPDMinimumTime = 1;
    ConnectFakeEngine(std::string(kAfterE4) + "|silent\n" + kAfterE4E5 + "|info depth 3 nodes 5 pv g1f3\n"
                      + kAfterD4 + "|info depth 4 score cp 15 nodes 5 pv d7d5\n");
    // The record with three ranks ends the run, so the last kAfterE4E5 is not reached and that
    // position gets one comment, not two. The count of 2 comes from the report without a score and
    // from kAfterD4; the silent position is not counted.
    const std::string file = std::string(kAfterE4) + "\n" + kAfterE4E5 + "\n" + kUnknown + "\n" + kAfterD4
                             + "\n8/8/8 w - -\n" + kAfterE4E5 + "\n";

    // Answers the question about the unknown position with yes, which lets the run go on to
    // kAfterD4.
    fMessages->QueueAnswer(true);
    TEPDAnalyzer& analyzer = Run(file);
    EXPECT_EQ(analyzer.GetPositionsProcessed(), 2);
    const std::vector<std::string> shown = Messages();
    ASSERT_EQ(shown.size(), 2u);
    // The first 50 characters cover the sentence, the carriage return and the first letter of the
    // next part; the rest of the message is left open.
    EXPECT_EQ(shown[0].substr(0, 50), "An imported position did not exist in this book.\rP");
    EXPECT_EQ(shown[1], "There is a problem interpeting the EPD file.");
    // Silent engine: nothing stored. A report without a score: comment only.
    EXPECT_EQ(fBook.Read(kAfterE4).NumericAssessment, 77);
    EXPECT_TRUE(fBook.Read(kAfterE4).fComments.empty());
    EXPECT_EQ(fBook.Read(kAfterE4E5).NumericAssessment, 66);
    EXPECT_EQ(fBook.Read(kAfterE4E5).fComments, (std::vector<std::string>{"pv 1.Nf3"}));
    EXPECT_EQ(fBook.Read(kAfterD4).NumericAssessment, -15);

    // With the answer no, the run ends at the unknown position and the known one behind it is not
    // analysed.
    fMessages->QueueAnswer(false);
    EXPECT_EQ(Run(std::string(kUnknown) + "\n" + kAfterD4 + "\n").GetPositionsProcessed(), 0);
}

TEST_F(EPDAnalyze, StopOrALostEngineEndsTheRunAndKeepsWhatWasStored)
{
    fBook.Store(kAfterE4E5);
    fBook.Store(kAfterD4);
    ConnectFakeEngine(std::string(kAfterE4E5) + "|info depth 3 score cp 10 nodes 5 pv g1f3\n" + kAfterD4
                      + "|silent\n");
    const std::string file = std::string(kAfterE4E5) + "\n" + kAfterD4 + "\n" + kAfterE4E5 + "\n";

    // Acts once the first position is stored and the engine is on the silent one.
    auto onceOneIsStored = [](std::function<void()> action) {
        // The timer lives on the heap because this lambda returns before the first tick. It polls
        // every 50 ms from the events processed during the run, and holds its own copy of the
        // action.
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [timer, action] {
            if (EPDAnalyzeProgressDialog().NumberProcessedLabel->text() != "1")
                return;
            // The timer is still emitting its signal here, so it may only be deleted later.
            // Stopping it before the action keeps the action from running twice if it processes
            // events itself.
            timer->deleteLater();
            timer->stop();
            action();
        });
        timer->start(50);
    };

    // A stop by the user gives no message, and the position being analysed keeps -32768, the value
    // for no assessment.
    onceOneIsStored([] { EPDAnalyzeProgressDialog().StopButton->click(); });
    EXPECT_EQ(Run(file).GetPositionsProcessed(), 1);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(fBook.Read(kAfterD4).NumericAssessment, -32768);

    // Losing the engine in mid-run gives one message. The run after it starts without an engine
    // and ends with the same message and nothing processed.
    onceOneIsStored([this] { fController->Disconnect(false); });
    EXPECT_EQ(Run(file).GetPositionsProcessed(), 1);
    EXPECT_EQ(Messages(), (std::vector<std::string>{kEngineGone}));
    EXPECT_EQ(Run(file).GetPositionsProcessed(), 0);
    EXPECT_EQ(Messages(), (std::vector<std::string>{kEngineGone}));
    // The first position was analysed in two runs, and equal comment lines are not merged. Without
    // a tag the line ends with the evaluation.
    EXPECT_EQ(fBook.Read(kAfterE4E5).fComments, (std::vector<std::string>{"pv 1.Nf3 +10", "pv 1.Nf3 +10"}));
}

TEST_F(EPDAnalyze, PositionTextNeedsFourFields)
{
    // Only the shape of the text counts: castling rights without rooks pass. Two blanks in a row
    // make an empty field and are refused, as are a three-character en passant field and a missing
    // field.
    struct Case {
        const char* line;
        bool read;
        const char* position;
    } cases[] = {
        {"8/8/8/8/8/8/8/K6k w - - bm Kb1;", true, "8/8/8/8/8/8/8/K6k w - -"},
        {"8/8/8/8/8/8/8/K6k b KQ e3", true, "8/8/8/8/8/8/8/K6k b KQ e3"},
        {"8/8/8/8/8/8/8/K6k w  - -", false, ""},
        {"8/8/8/8/8/8/8/K6k w - e3x", false, ""},
        {"8/8/8/8/8/8/8/K6k w -", false, ""},
        {"8/8/8/8/8/8/8/K6k", false, ""},
    };
    for (const Case& c : cases) {
        std::string position;
        EXPECT_EQ(ReadEPDAnalysisPosition(c.line, position), c.read) << c.line;
        // After a refusal the content of the output string is not specified.
        if (c.read) {
            EXPECT_EQ(position, c.position);
        }
    }
}

TEST_F(EPDAnalyze, OptionsDialogTakesAndStoresTheMinimums)
{
    gPreferences.ChessEngineEPDMinimumNodesInMillions = 100;
    gPreferences.ChessEngineEPDMinimumTime = 60;
    gPreferences.ChessEngineEPDMinimumDepth = 32;
    // A tag set before the dialog opens is still there after OK, unlike in the import options
    // dialog, which opens with an empty tag.
    PreAnalyzeEPDDialog().AnalysisTagEdit->setText("Stockfish 15.1");
    // Runs while Execute waits in the modal dialog, and its return value is the dialog's result.
    // The fields are found by object name, so renaming one in the dialog breaks this case.
    fModal.Queue([](QDialog& d) {
        EXPECT_EQ(d.findChild<QSpinBox*>("MinimumNodesSpinEdit")->value(), 100);
        EXPECT_EQ(d.findChild<QSpinBox*>("MinimumTimeSpinEdit")->value(), 60);
        EXPECT_EQ(d.findChild<QSpinBox*>("MinimumDepthSpinEdit")->value(), 32);
        EXPECT_EQ(d.findChild<QSpinBox*>("MinimumNodesSpinEdit")->maximum(), 2000);
        EXPECT_EQ(d.findChild<QSpinBox*>("MinimumTimeSpinEdit")->maximum(), 1000000);
        d.findChild<QSpinBox*>("MinimumDepthSpinEdit")->setValue(18);
        d.findChild<QCheckBox*>("ReplaceExistingNumericAssessmentsCheckBox")->setChecked(false);
        return Click(d, "OKButton");
    });
    ASSERT_TRUE(PreAnalyzeEPDDialog().Execute());
    EXPECT_EQ(gPreferences.ChessEngineEPDMinimumDepth, 18);
    EXPECT_FALSE(gPreferences.EPDReplaceExistingNumericAssessments);
    EXPECT_EQ(PreAnalyzeEPDDialog().GetAnalysisTag(), "Stockfish 15.1");

    // Rejecting the dialog must drop the 5 typed into it and leave the 18 stored before.
    fModal.Queue([](QDialog& d) {
        d.findChild<QSpinBox*>("MinimumDepthSpinEdit")->setValue(5);
        return static_cast<int>(QDialog::Rejected);
    });
    EXPECT_FALSE(PreAnalyzeEPDDialog().Execute());
    EXPECT_EQ(gPreferences.ChessEngineEPDMinimumDepth, 18);

    // Set before show(), because the label is expected to carry the current preference, with a
    // thousands separator, once the dialog is shown.
    gPreferences.ChessEngineEPDMinimumNodesInMillions = 1500;
    EPDAnalyzeProgressDialog().show();
    EXPECT_EQ(EPDAnalyzeProgressDialog().MinimumNodesLabel->text(), "1,500");
    EPDAnalyzeProgressDialog().hide();
}

// Real engine: three positions of the ebook analysed to a depth minimum.
TEST_F(EPDAnalyze, StockfishToADepthMinimum)
{
    // A missing engine fails the case instead of skipping it, so the gap cannot go unnoticed.
    if (!std::filesystem::exists("/usr/games/stockfish"))
        FAIL() << "stockfish is not installed (Debian package stockfish; scripts/test installs it)";
    // White a queen up with White to move, Black a queen up with Black to move, and a
    // Black-to-move opening position.
    const char* const whiteWins = "4k3/8/8/8/8/8/3QK3/8 w - -";
    const char* const blackWins = "4k3/3q4/8/8/8/8/4K3/8 b - -";
    for (const char* fen : {whiteWins, blackWins, kAfterE4})
        fBook.Store(fen, -32768, {"mine"});
    // The node and time minimums are set high so that depth 10 decides.
    gPreferences.ChessEngineEPDMinimumNodesInMillions = 2000;
    gPreferences.ChessEngineEPDMinimumDepth = 10;
    gPreferences.ChessEngineEPDMinimumTime = 60;
    fController->Connect("/usr/games/stockfish");
    ASSERT_TRUE(fController->Connected());

    TEPDAnalyzer& analyzer = Run(std::string(whiteWins) + " id \"1\";\n" + blackWins + " id \"2\";\n" + kAfterE4
                                     + " id \"3\";\n",
                                 "SF");
    EXPECT_EQ(analyzer.GetPositionsProcessed(), 3);
    EXPECT_TRUE(Messages().empty());
    for (const char* fen : {whiteWins, blackWins, kAfterE4}) {
        SCOPED_TRACE(fen);
        TPositionInformation info = fBook.Read(fen);
        // Fatal, because the two elements are indexed below.
        ASSERT_EQ(info.fComments.size(), 2u);
        const std::string& line = info.fComments[0];
        EXPECT_EQ(line.substr(0, 3), "pv ");
        EXPECT_EQ(line.substr(line.size() - 3), " SF");
        EXPECT_EQ(info.fComments[1], "mine");
        // The comment's evaluation is the stored value, both from White's point of view.
        const std::string withoutTag = line.substr(0, line.size() - 3);
        // Takes the last word once the three characters of " SF" are cut off: a line ending in
        // "+512 SF" gives "+512", which std::stoi reads as 512.
        const std::string shown = withoutTag.substr(withoutTag.rfind(' ') + 1);
        EXPECT_EQ(info.NumericAssessment, std::stoi(shown));
    }
    // The exact numbers depend on the engine, so just the sign and a wide margin are checked. For
    // the opening position it is enough that some value replaced -32768.
    EXPECT_GT(fBook.Read(whiteWins).NumericAssessment, 300);
    EXPECT_LT(fBook.Read(blackWins).NumericAssessment, -300);
    EXPECT_NE(fBook.Read(kAfterE4).NumericAssessment, -32768);
}

} // namespace
