/*
 * Walks through an EPD file line by line, has the engine search each usable position and merges
 * the score and variation into the matching ebook record. Analyze() opens the file, shows the
 * progress and repeats AnalyzeEPDLine(), whose false result ends the run and whose true result
 * means go on, even if the line was skipped. AnalyzeWithEngine() appends its result to the line as
 * EPD operations, which are then parsed like text from a file. Waiting is done by short sleeps
 * with event processing in between, which is how a click on Stop gets through to fWantsToStop.
 */
#include "EPDAnalyzer.h"

#include "DialogControls.h"

#include <chrono>
#include <thread>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QWidget>

#include "Book45.h"
#include "ChessEngineController.h"
#include "EPDAnalyzeDialogs.h"
#include "EPDFileReading.h"
#include "EPDOperations.h"
#include "GTypes.h"
#include "Globals.h"
#include "Utils.h"

using namespace dialog_controls;

namespace {

const char* const kProblemInterpretingFile = "There is a problem interpeting the EPD file.";
const char* const kProblemInterpretingAssessment = "There is a problem interpeting a numeric assessment.";
const char* const kPositionNotInBook =
    "An imported position did not exist in this book.\rPossibly these EPD records were exported from another "
    "book.\rDo you want to continue analyzing this file?";
const char* const kEngineNotRunning = "The chess engine is not running. The analysis of this EPD file has ended.";

constexpr std::uint64_t kWaitStepMilliseconds = 100;
constexpr std::uint64_t kRefreshMilliseconds = 500;
constexpr std::int64_t kLargestMateScore = 9999;

void SetLabel(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

// The main window stays disabled while the run shows its progress: the run owns the
// engine and the ebook until it ends.
class TMainWindowDeactivated {
public:
    TMainWindowDeactivated()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (std::string_view(widget->metaObject()->className()) == "TORVMainForm"
                || widget->objectName() == "ORVMainForm") {
                // A window that was already disabled is not remembered, so the destructor does not
                // enable something that was disabled for another reason.
                if (widget->isEnabled()) {
                    fWindow = widget;
                    widget->setEnabled(false);
                }
                break;
            }
        }
    }
    ~TMainWindowDeactivated()
    {
        if (fWindow)
            fWindow->setEnabled(true);
    }
    // A copy would enable the main window when it is destroyed, while the original still needs it
    // disabled.
    TMainWindowDeactivated(const TMainWindowDeactivated&) = delete;
    TMainWindowDeactivated& operator=(const TMainWindowDeactivated&) = delete;

private:
    // Turns null if the window is deleted during the run, and the destructor then leaves it alone.
    QPointer<QWidget> fWindow;
};

// The field at the start of text and the rest after its blank; false when no blank follows.
bool TakeField(std::string_view& text, std::string_view& field)
{
    // From "w KQkq -" this takes "w" and leaves "KQkq -". Two blanks in a row give an empty field
    // on the next call, which ReadEPDAnalysisPosition rejects.
    std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos)
        return false;
    field = text.substr(0, blank);
    text = text.substr(blank + 1);
    return true;
}

} // namespace

bool ReadEPDAnalysisPosition(const std::string& line, std::string& positionText)
{
    // The fields are views into line, so nothing is copied until positionText is put together.
    std::string_view rest = line;
    std::string_view placement, side, castling;
    if (!TakeField(rest, placement) || !TakeField(rest, side) || !TakeField(rest, castling))
        return false;
    // When no blank follows, find gives npos and substr takes the whole rest, so a line may end
    // right after this field.
    std::string_view enPassant = rest.substr(0, rest.find(' '));
    // Only presence and length are tested here; whether the fields make a board is left to
    // MakeBoardFromEPD.
    if (placement.empty() || side.empty() || castling.empty() || enPassant.empty() || enPassant.size() > 2)
        return false;
    positionText = std::string(placement) + " " + std::string(side) + " " + std::string(castling) + " "
                   + std::string(enPassant);
    return true;
}

TEPDAnalyzer::TEPDAnalyzer() = default;

TEPDAnalyzer::~TEPDAnalyzer()
{
    fEPDFile.close();
}

bool TEPDAnalyzer::Analyze(TBook45& aBook, std::vector<std::string>* aRichEdit, const std::string& aEPDFileName,
                           const std::string& anAnalysisTag)
{
    theBook = &aBook;
    // The fallback list keeps the pointer non-null, as later code dereferences it without a test.
    thePositionComment = aRichEdit ? aRichEdit : &fOwnComment;
    fAnalysisTag = anAnalysisTag;
    TEPDAnalyzeProgressDialog& progress = EPDAnalyzeProgressDialog();
    progress.EPDFileNameLabel->setText(QString::fromStdString(aEPDFileName));
    progress.NumberProcessedLabel->setText(" ");

    // Throws on a bad file. It comes before the progress is shown and the main window disabled, so
    // there is nothing to undo then.
    FileSizeInBytes = OpenEPDFile(fEPDFile, aEPDFileName);
    BytesReadSoFar = 0;

    {
        // Destruction runs in reverse order at the end of this block, also on an exception: the
        // main window is enabled first, then the progress dialog is hidden.
        TEPDProgressShown shown(progress);
        // Showing a dialog that is already visible sends no show event, so the stop flag is
        // cleared explicitly as well.
        progress.FormActivate();
        TMainWindowDeactivated deactivated;
        ShowAnalysisProgress();
        QCoreApplication::processEvents();

        while (!progress.fWantsToStop && AnalyzeEPDLine()) {
            ShowAnalysisProgress();
            QCoreApplication::processEvents();
        }

        ShowAnalysisProgress();
        QCoreApplication::processEvents();
        DelayMilliseconds(fClosingPauseMilliseconds);
    }
    fEPDFile.close();
    return false;
}

void TEPDAnalyzer::ShowAnalysisProgress()
{
    TEPDAnalyzeProgressDialog& progress = EPDAnalyzeProgressDialog();
    SetLabel(progress.NumberProcessedLabel, WithSeparators(PositionsProcessed));
    progress.ProgressBar->setValue(EPDProgressPercent(BytesReadSoFar, FileSizeInBytes));
}

bool TEPDAnalyzer::AnalyzeEPDLine()
{
    std::string line;
    if (!ReadEPDLine(fEPDFile, line, BytesReadSoFar, FileSizeInBytes))
        return false;
    // Lines that already carry a score or a variation are passed over: they return true, so the
    // run goes on, but they are not counted.
    if (line.find(" ce ") != std::string::npos || line.find(" pv ") != std::string::npos)
        return true;
    if (EPDLineIsBlank(line))
        return true;

    // The position is read and looked up before the engine gets it: a malformed position
    // never reaches the engine, and a position the ebook does not hold costs no analysis.
    std::string positionText;
    // Starts from a fresh record so that nothing of the previous position is carried into this
    // one.
    fPositionRecord = TPositionInformation();
    if (!ReadEPDAnalysisPosition(line, positionText)
        || !fPosition.MakeBoardFromEPD(fPositionRecord.Board, positionText)) {
        ShowModalMessage(kProblemInterpretingFile);
        return false;
    }
    // The answer becomes the result: true goes on with the next line, false ends the run.
    if (!theBook->BoardExists(fPositionRecord.Board))
        return AskYesNo(kPositionNotInBook);

    // If the line has 40 characters here, everything from index 40 on is what AnalyzeWithEngine
    // appended.
    const std::size_t analysedFrom = line.size();
    switch (AnalyzeWithEngine(line, positionText)) {
    case TEngineOutcome::kEndRun:
        return false;
    case TEngineOutcome::kNotReported:
        return true;
    case TEngineOutcome::kAnalysed:
        break;
    }
    // Only the operations just added are read back, so text of the file's own operations
    // can never pass for the engine's result.
    const std::string operations = line.substr(analysedFrom);

    // The list is shared by all positions, so it is emptied before the stored record is loaded.
    // Loading has to come before ApplyEPDEvaluation, which works on the existing record and its
    // comment.
    thePositionComment->clear();
    theBook->FillInEverything(fPositionRecord, thePositionComment);

    TEPDEvaluation evaluation;
    // The engine's "none" is written as -32768 and stores no assessment.
    if (operations.find("ce -32768;") != std::string::npos) {
        // Marked valid so that the missing score passes the check below instead of ending the run.
        evaluation.Valid = true;
        evaluation.Value = kNoNumericAssessment;
    } else {
        evaluation = ReadEPDEvaluation(operations);
    }
    if (!evaluation.Valid) {
        ShowModalMessage(kProblemInterpretingAssessment);
        return false;
    }
    // The value has to be oriented before it is applied, since the next call takes
    // evaluation.Value as it then stands.
    OrientEPDEvaluation(evaluation, fPositionRecord.Board.WhiteOnMove, gPreferences.EPDPositiveCEFavorsWhite);
    ApplyEPDEvaluation(fPositionRecord, *thePositionComment,
                       MakeEPDCommentLine(operations, evaluation.Text, fAnalysisTag), evaluation.Value,
                       gPreferences.EPDReplaceExistingNumericAssessments);
    theBook->UpdateEverything(fPositionRecord, thePositionComment);
    ++PositionsProcessed;
    return true;
}

TEPDAnalyzer::TEngineOutcome TEPDAnalyzer::AnalyzeWithEngine(std::string& line, const std::string& positionText)
{
    TChessEngineController* engine = gChessEngineController;
    if (!engine || !engine->Connected()) {
        ShowModalMessage(kEngineNotRunning);
        return TEngineOutcome::kEndRun;
    }
    // The fields are joined by single blanks, so the side to move has a blank on both sides.
    const bool whiteOnMove = positionText.find(" w ") != std::string::npos;
    engine->SendEPDPositionToEngine(positionText, 0, whiteOnMove, false);

    TEPDAnalyzeProgressDialog& progress = EPDAnalyzeProgressDialog();
    const std::int64_t minimumNodes = gPreferences.ChessEngineEPDMinimumNodesInMillions * 1000000;
    const std::int64_t minimumDepth = gPreferences.ChessEngineEPDMinimumDepth;
    // A negative time is raised to 0 before the cast, which would otherwise make it an enormous
    // unsigned number; 30 seconds become 30000.
    const std::uint64_t minimumMilliseconds =
        static_cast<std::uint64_t>(std::max<std::int64_t>(gPreferences.ChessEngineEPDMinimumTime, 0)) * 1000;
    const std::uint64_t start = TickCountMilliseconds();
    std::uint64_t lastRefresh = start;
    // No real count is -1, so the first refresh writes the labels even when the values are 0.
    std::int64_t shownNodes = -1, shownDepth = -1, shownSeconds = -1;
    bool connected = true;
    bool enough = false;
    while (!enough && !progress.fWantsToStop) {
        const std::uint64_t now = TickCountMilliseconds();
        std::this_thread::sleep_for(std::chrono::milliseconds(kWaitStepMilliseconds));
        connected = engine->Connected();
        if (!connected)
            break;
        // The minimums are tested only inside this block, so the engine gets a little over half a
        // second even when a minimum is 0.
        if (now - lastRefresh > kRefreshMilliseconds) {
            lastRefresh = now;
            const std::int64_t nodes = engine->GetNodeCount();
            const std::int64_t depth = engine->GetDepth();
            if (nodes != shownNodes || depth != shownDepth) {
                shownNodes = nodes;
                shownDepth = depth;
                SetLabel(progress.NumberOfNodesLabel, WithSeparators(nodes));
                SetLabel(progress.NumberOfPliesDeepLabel, WithSeparators(depth));
            }
            const std::int64_t seconds = static_cast<std::int64_t>((now - start) / 1000);
            if (seconds != shownSeconds) {
                shownSeconds = seconds;
                SetLabel(progress.NumberOfSecondsLabel, WithSeparators(seconds));
            }
            // Node and depth counts count only once the engine has reported on this position.
            const bool reported = depth >= 1 && !engine->GetPrincipleVariation().empty();
            // One minimum is enough. With 5 million nodes, depth 20 and 30 seconds, reaching depth
            // 20 after 1 million nodes ends the wait. The time limit applies even if the engine
            // has reported nothing.
            enough = (reported && (nodes >= minimumNodes || depth >= minimumDepth))
                     || now >= start + minimumMilliseconds;
        }
        QCoreApplication::processEvents();
    }

    // Stopping drops the search in progress: nothing is stored for this position.
    if (progress.fWantsToStop)
        return TEngineOutcome::kEndRun;
    // Asked again because the connection can also drop after the loop's last check.
    if (!connected || !engine->Connected()) {
        ShowModalMessage(kEngineNotRunning);
        return TEngineOutcome::kEndRun;
    }
    const std::string variation = engine->GetPrincipleVariation();
    std::int64_t score = engine->GetScore();
    // Possible when the time ran out before a report; the caller then moves on without storing
    // anything.
    if (engine->GetDepth() < 1 || variation.empty())
        return TEngineOutcome::kNotReported;
    // For Black to move 35 becomes -35. A score outside the limits keeps its sign, so -32768 still
    // matches the text that AnalyzeEPDLine searches for.
    if (positionText.find(" b ") != std::string::npos && score >= -kLargestMateScore && score <= kLargestMateScore)
        score = -score;

    if (line.empty() || line.back() != ' ')
        line += ' ';
    const std::string number = std::to_string(score);
    // A score of 35 is written as "ce +35;" and -35 as "ce -35;".
    line += "ce " + (number[0] == '-' || number[0] == '+' ? number : "+" + number) + "; pv " + variation + ";";
    return TEngineOutcome::kAnalysed;
}
