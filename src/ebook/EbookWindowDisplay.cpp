// The current position: reading it from the ebook, the displays shown at once after every
// change, and the slower displays that a 400 ms timer runs once per burst of changes.

#include "EbookWindow.h"

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "Book45.h"
#include "ChessDiagram2D.h"
#include "ChessEngineController.h"
#include "EbookWindowHost.h"
#include "Globals.h"
#include "PastMovesGrid.h"
#include "ScriptCommands.h"
#include "Utils.h"

namespace {

// A damaged line is skipped so that the position stays displayable; an unknown code is
// reported while debugging only.
int AddScriptLinesToDiagram(TChessDiagram2D& diagram, const std::vector<std::string>& lines,
                            const std::string& unknownMessage, bool messageNamesCode)
{
    // Counts the commands handed to the diagram, which lets RefreshDisplays skip a redraw when
    // there were none.
    int added = 0;
    for (const std::string& line : lines) {
        std::string command, code;
        switch (ScriptLineToDiagramCommand(line, command, code)) {
        case TScriptLineKind::kCommand:
            diagram.AddCommand(command);
            ++added;
            break;
        case TScriptLineKind::kUnknown:
            if (gDebugMode)
                ShowModalErrorMessage(messageNamesCode ? unknownMessage + code : unknownMessage);
            break;
        case TScriptLineKind::kMalformed: break;
        }
    }
    return added;
}

} // namespace

int TrainingCompletePercent(std::int32_t successes, std::int32_t target)
{
    // A target of 0 or less counts as 1, which avoids a division by zero. Successes are held
    // between 0 and the target and the result is cut off, not rounded: 2 of 3 gives 66, 5 of 3
    // gives 100, and 100 appears only once the target is reached. The 64-bit product cannot
    // overflow.
    target = std::max(target, 1);
    return static_cast<int>(std::int64_t(std::clamp(successes, 0, target)) * 100 / target);
}

void TEbookWindow::FindOtherEbooksWithCurrentPosition()
{
    if (!gPreferences.ShowInterbookTranspositions)
        return;
    // Emptied before the host is asked, so without a host the list stays empty and the button is
    // hidden.
    fListOfOtherEbooksWithCurrentPosition->clear();
    if (TEbookWindowHost* host = MainFormEbookWindowHost())
        host->GetOtherEbooksContainingThisBoard(*fParser->GetBoard(), fFileName,
                                                *fListOfOtherEbooksWithCurrentPosition);
    InterBookTranspositionSpeedButton->setVisible(!fListOfOtherEbooksWithCurrentPosition->empty());
}

void TEbookWindow::GetPositionInformation()
{
    // A copy, because the error path needs the board again after Clear() has wiped the record.
    const ChessBoardType board = *fParser->GetBoard();
    fPositionInformation->Board = board;
    std::vector<std::string> comments;
    fFlagUpdatingCommentsFromDatabase = true;
    try {
        FindOtherEbooksWithCurrentPosition();
        fBook->FillInEverything(*fPositionInformation, &comments);
    } catch (...) {
        // The record in hand is not this board's (or only part of it): the window shows the
        // board without candidates and stores nothing for it until it has been read.
        fFlagUpdatingCommentsFromDatabase = false;
        fPositionInformation->Clear();
        fPositionInformation->Board = board;
        fPositionNotRead = true;
        fBookNeedsUpdated = false;
        SetCommentLines({});
        FillCandidatePane();
        // Passed on once the window is consistent again, so the caller still learns that the read
        // failed.
        throw;
    }
    fPositionNotRead = false;
    SetCommentLines(comments);
    // The record now matches the ebook; what follows may change it again.
    fBookNeedsUpdated = false;
    // Any value outside 0 to 3 is treated as 0. The correction does not set fBookNeedsUpdated, so
    // it does not by itself mark the record as changed.
    if (fPositionInformation->Certainty < 0 || fPositionInformation->Certainty > 3)
        fPositionInformation->Certainty = 0;
    // The order matters: moves from the comparison ebook must be in the record before candidates
    // are looked up and sorted, and the pane is filled last so that it shows the result of all
    // three steps.
    AddComparisonCandidates();
    GetInformationForCandidatesAndSort();
    RealTimeBacksolveCurrentPosition();
    FillCandidatePane();
}

void TEbookWindow::RefreshDisplays()
{
    DebugTrainingCountLabel->hide();
    fFlagRefreshingDisplays = true;
    // Clears the flag however the method is left, including by an exception from one of the
    // displays.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{fFlagRefreshingDisplays};

    fChessDiagram->AddCommand("CC");
    if (AddScriptLinesToDiagram(*fChessDiagram, fPositionInformation->fScriptCommands, "Unknown script command ",
                                true) > 0)
        fChessDiagram->Draw();

    const TPositionInformation& info = *fPositionInformation;
    // A FromSquare of -1 means there is no backed-up move to look for. Otherwise the matching
    // candidate is selected, so the user sees the move that was just taken back.
    if (info.NumberOfCandidates > 0 && fBackedUpFromMove.FromSquare != -1) {
        for (int i = 1; i <= info.NumberOfCandidates; ++i) {
            const ChessMoveType& move = info.CandidateArray[i].Move;
            if (move.FromSquare == fBackedUpFromMove.FromSquare && move.ToSquare == fBackedUpFromMove.ToSquare &&
                move.PromotionPiece == fBackedUpFromMove.PromotionPiece) {
                // Candidates count from 1 and list rows from 0, so candidate 3 is row 2.
                CandidatePane->setCurrentRow(i - 1);
                break;
            }
        }
    }

    MultipleTakeBackLabel->setText(info.NumberOfUnCandidates >= 2 ? "T" : " ");
    OnMovePane->setText(QString(QChar(fParser->WhiteOnMove() ? gPreferences.WhiteLetter : gPreferences.BlackLetter)));

    ShowStaticInformantRate();
    ShowBacksolvedInformantRate();
    ShowNumericAssessment();
    ShowCertainty();

    // Only noted here; DelayedRefresh does the slower work and clears the flag.
    fPastMovesNeedRefreshed = true;
    if (OpeningCodePane->text().left(9).toStdString() != info.OpeningCode.str())
        fOpeningCodeNeedsRefreshed = true;
    // A running timer is left alone, so a steady run of changes cannot keep postponing the slow
    // displays. Changes at 0 and 300 ms are both shown by the refresh due at 400 ms.
    if (!DelayedRefreshTimer->isActive())
        DelayedRefreshTimer->start();

    BoardNameType name;
    BoardNameLabel->setText(fBook->GetNameForThisBoard(*fParser->GetBoard(), name)
                                ? QString::fromStdString(name.str())
                                : QString());

    if (gDebugMode) {
        EarliestCorrectlyPlayedLabel->setText(QString::number(fTrainingSession.EarliestCorrectlyPlayedPosition));
        SuccessCountLabel->setText(
            QString::number(fBook->GetNumberOfTrainingSuccessesForBoard(*fParser->GetBoard())));
    } else {
        EarliestCorrectlyPlayedLabel->clear();
        SuccessCountLabel->clear();
    }

    // The gauge follows the successes of the board now shown, and is left untouched outside
    // coverage training.
    if (fTraining && TrainingModeIsCoverage())
        TrainingCompleteGauge->setValue(
            TrainingCompletePercent(fBook->GetNumberOfTrainingSuccessesForBoard(*fParser->GetBoard()),
                                    TrainingSettingsOf(gPreferences.TrainingMode).HowManyInARowToComplete));
}

void TEbookWindow::ShowPositionWithScript()
{
    // Unlike RefreshDisplays, this also sets the board, so it has to draw even when the script
    // adds no command.
    fChessDiagram->SetBoard(*fParser->GetBoard());
    fChessDiagram->AddCommand("CC");
    AddScriptLinesToDiagram(*fChessDiagram, fPositionInformation->fScriptCommands, "Unknown script command.",
                            false);
    fChessDiagram->Draw();
}

void TEbookWindow::DelayedRefresh()
{
    // Stopped at the start because RefreshDisplays does not restart an active timer; a change made
    // from here on can then schedule its own refresh.
    DelayedRefreshTimer->stop();
    const int n = fNumberOfPliesPlayed;

    std::string code, description;
    if (gPreferences.UseCodexaDescriptions) {
        auto& plies = *fCodexaPlyNumbers;
        auto& codes = *fCodexaCodes;
        auto& descriptions = *fCodexaDescriptions;
        // What was looked up stays as far as the path is still the same; every later ply
        // is looked up in turn, so a position shows the same name however it was reached
        // (move by move, several plies at once, or going back after the bookmark's replay).
        auto& looked = fCodexaLookedUpBoards;
        std::size_t same = 0;
        // Counts the leading plies whose boards are unchanged. The test against n keeps boards
        // beyond the current ply out of the comparison. After going back from ply 6 to ply 4 on
        // the same path, same ends at 5, for plies 0 to 4.
        while (same < looked.size() && static_cast<int>(same) <= n && BoardsAreEqual(looked[same], fPastBoards[same]))
            ++same;
        looked.resize(same);
        // The three lists run in parallel in rising ply order, so removing entries from the back
        // drops exactly those beyond the common path.
        while (!plies.empty() && plies.back() >= static_cast<int>(same)) {
            plies.pop_back();
            codes.pop_back();
            descriptions.pop_back();
        }
        // Without gCodexaBook nothing is recorded as looked up, so these plies are still tried
        // once it is available.
        for (int ply = static_cast<int>(same); ply <= n && gCodexaBook; ++ply) {
            looked.push_back(fPastBoards[ply]);
            std::string foundCode, foundDescription;
            gCodexaBook->GetCodexaInformation(fPastBoards[ply], foundCode, foundDescription);
            // A board without a code adds no entry but stays in looked, so it is not searched for
            // again while the path is the same.
            if (!foundCode.empty()) {
                plies.push_back(ply);
                codes.push_back(foundCode);
                descriptions.push_back(foundDescription);
            }
        }
        // The last entry is the latest ply that had a code. With codes at plies 1 and 4, ply 9
        // still shows the one from ply 4.
        if (!plies.empty()) {
            code = codes.back();
            description = descriptions.back();
        }
    }
    ECODescriptionLabel->setText(QString::fromStdString(code + "  " + description));

    // The grid and the opening code are redone only if RefreshDisplays flagged them, or if a flag
    // is still set from before.
    if (fPastMovesNeedRefreshed)
        RefreshPastMovesGrid();

    if (fOpeningCodeNeedsRefreshed) {
        OpeningCodePane->setText(QString::fromStdString(fPositionInformation->OpeningCode.str()));
        fOpeningCodeNeedsRefreshed = false;
    }

    // Sent from the delayed refresh, so moving quickly through several positions does not send
    // each one to the engine.
    if (fUsingChessEngine && gChessEngineController && gChessEngineController->Connected())
        gChessEngineController->SendEPDPositionToEngine(fParser->GetEPDString(), n, fParser->WhiteOnMove(), true);
}

void TEbookWindow::RefreshPastMovesGrid()
{
    // The side to move on the first board is passed along because a game may start from a position
    // with Black to move.
    FillPastMovesGrid(PastMovesGrid, fPastBoards[0].WhiteOnMove, fNumberOfPliesPlayed, fPastNotations);
    fPastMovesNeedRefreshed = false;
}

// The diagram fills the panel above the row of navigation buttons.
void TEbookWindow::FitDiagramToPanel()
{
    if (!fChessDiagram)
        return;
    // Leaves room for the buttons plus 10 pixels: a panel 400 high with buttons 30 high gives a
    // diagram of 360. A panel too low for that gives a negative value, which is raised to 0 below.
    const int height = DiagramPanel->height() - 10 - VCRStartButton->height();
    fChessDiagram->SetSize(0, 0, static_cast<float>(DiagramPanel->width()), static_cast<float>(std::max(0, height)));
}

void TEbookWindow::LayOutVCRButtons()
{
    const std::array<QPushButton*, 5> buttons{VCRStartButton, VCRLastBranchButton, VCRBackButton, VCRPlayButton,
                                              VCRNextBranchButton};
    int widths = 0;
    for (QPushButton* button : buttons)
        widths += button->width();
    // The 40 stands for the four gaps of 10 between five buttons. Five buttons of 40 in a panel
    // 400 wide take 240, so the row starts at 80. In a panel too narrow for the row it starts at
    // the left edge.
    int left = std::max(0, static_cast<int>(std::lround((DiagramPanel->width() - (widths + 40)) / 2.0)));
    // Read from the diagram's present geometry, so after a resize FitDiagramToPanel has to run
    // first or the row is placed by the old height.
    const int top = fChessDiagram ? fChessDiagram->y() + fChessDiagram->height() + 5 : 5;
    for (QPushButton* button : buttons) {
        button->move(left, top);
        left += button->width() + 10;
    }
}
