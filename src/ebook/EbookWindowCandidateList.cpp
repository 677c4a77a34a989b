// The candidate list as the move path needs it: the candidates' move texts, the list shown
// with its first entry highlighted, and a new candidate added with its child position.
// The annotation displays show the position's values as plain text.

#include "EbookWindow.h"

#include <QLabel>
#include <QListWidget>
#include <QSlider>

#include "Book45.h"
#include "Globals.h"
#include "Utils.h"

namespace {

const char* RateText(InformantRateType rate)
{
    static const char* const texts[] = {"+-", "+/-", "+=", "=", "~", "=/~", "=+", "-/+", "-+", "", ""};
    return rate <= kLoop ? texts[rate] : "";
}

} // namespace

int TEbookWindow::HighlightedCandidate() const
{
    const int row = CandidatePane->currentRow();
    return row >= 0 && row < fPositionInformation->NumberOfCandidates ? row + 1 : 0;
}

// Each candidate's text is its move in this position with the move's glyph; a candidate
// whose move is not legal here ends the list.
void TEbookWindow::GetInformationForCandidatesAndSort()
{
    TPositionInformation& info = *fPositionInformation;
    for (int k = 1; k <= info.NumberOfCandidates; ++k) {
        TCandidateRecord& candidate = info.CandidateArray[k];
        Str255 notation = fParser->NotationFor(candidate.Move);
        if (notation.str().empty()) {
            ShowModalErrorMessage("Illegal move found.");
            info.NumberOfCandidates = static_cast<std::uint8_t>(k - 1);
            break;
        }
        DiacriticToString(candidate.Move, notation);
        candidate.Notation = notation;
    }
}

void TEbookWindow::FillCandidatePane()
{
    const TPositionInformation& info = *fPositionInformation;
    const bool whiteToMove = fParser->WhiteOnMove();
    CandidatePane->setUpdatesEnabled(false);
    CandidatePane->clear();
    for (int k = 1; k <= info.NumberOfCandidates; ++k) {
        std::string text = info.CandidateArray[k].Notation.str();
        CandidatePane->addItem(QString::fromStdString(whiteToMove ? text : "..." + text));
    }
    CandidatePane->setUpdatesEnabled(true);
    if (info.NumberOfCandidates > 0)
        CandidatePane->setCurrentRow(0);
}

void TEbookWindow::AddCandidate(const ChessMoveType& move, const Str255& notation)
{
    UpdateTheBook();
    TPositionInformation& info = *fPositionInformation;
    if (info.NumberOfCandidates >= kMaxCandidates) {
        ShowModalMessage("AddCandidate() No more candidates can be added.");
        return;
    }
    ++info.NumberOfCandidates;
    TCandidateRecord& candidate = info.CandidateArray[info.NumberOfCandidates];
    candidate = TCandidateRecord{};
    candidate.Move = move;
    candidate.Notation = notation;

    const ChessBoardType saved = *fParser->GetBoard();
    Str255 cleaned = notation;
    CleanUpNotation(cleaned, gPreferences.KingLetter, gPreferences.QueenLetter, gPreferences.RookLetter,
                    gPreferences.BishopLetter, gPreferences.KnightLetter);
    fParser->SetNotation(cleaned.view());
    if (!fParser->NotationIsLegal()) {
        ShowModalMessage("AddCandidate() Illegal move.");
        return;
    }
    fParser->MakeMoveNotation();
    const ChessBoardType child = *fParser->GetBoard();
    fParser->SetBoard(saved);
    if (!fBook->GetReadOnly() && !fBook->BoardExists(child)) {
        TPositionInformation record;
        record.Board = child;
        record.StaticInformantRate = info.StaticInformantRate;
        record.BacksolvedInformantRate = info.BacksolvedInformantRate;
        record.OpeningCode = info.OpeningCode;
        record.Certainty = info.Certainty;
        record.TotalVariationsInTree = 1;
        record.NumericAssessment = kNoNumericAssessment;
        fBook->UpdateEverything(record);
    }
    CandidatePane->addItem(QString::fromStdString(notation.str()));
}

// Candidates of the comparison ebook and the real-time backsolve join the list with the
// commands that use them.
void TEbookWindow::AddComparisonCandidates() {}

void TEbookWindow::RealTimeBacksolveCurrentPosition() {}

void TEbookWindow::ShowStaticInformantRate()
{
    InformantRateBox->setText(RateText(fPositionInformation->StaticInformantRate));
}

void TEbookWindow::ShowBacksolvedInformantRate()
{
    BacksolvedInformantRateLabel->setText(RateText(fPositionInformation->BacksolvedInformantRate));
}

void TEbookWindow::ShowNumericAssessment()
{
    const std::int32_t value = fPositionInformation->NumericAssessment;
    if (value == kNoNumericAssessment)
        NumericAssessmentPane->clear();
    else
        NumericAssessmentPane->setText((value > 0 ? "+" : "") + QString::number(value));
}

void TEbookWindow::ShowCertainty()
{
    if (fPositionInformation->Certainty > 3)
        InternalCheckFailure("fPositionInformation.Certainty has a bad value");
    CertaintyTrackBar->setValue(fPositionInformation->Certainty);
}
