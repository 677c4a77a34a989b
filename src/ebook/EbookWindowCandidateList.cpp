// The candidate list of the ebook window and the annotations of the current position:
// reading and sorting the candidates, the list items, adding, deleting and reordering
// candidates, glyphs and colour codes, the static rate, numeric assessment, certainty,
// and the two commands that add moves reaching known positions.

#include "EbookWindow.h"

#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "Book45.h"
#include "BoardGlyphs.h"
#include "CandidateListBoxItem.h"
#include "CandidateSort.h"
#include "EditAssessmentDialog.h"
#include "GameWindow.h"
#include "Globals.h"
#include "TreeBook01.h"
#include "Utils.h"

namespace {

const char* const kReadOnlyMessage = "This book was opened \"read only.\"";

// Letters of the informant-symbol font: the rate box's entries and the backsolved label.
const char* const kRateBoxLetters[10] = {"r", "i", "j", "k", "l", "m", "n", "o", "p", "q"};

bool SameMove(const ChessMoveType& a, const ChessMoveType& b)
{
    return a.FromSquare == b.FromSquare && a.ToSquare == b.ToSquare && a.PromotionPiece == b.PromotionPiece;
}

constexpr int kSignSide = 20;

// Puts the parser's board back when the scope ends, also when a store read fails half-way.
class TBoardRestorer {
public:
    explicit TBoardRestorer(TChessParser& parser) : fParser(parser), fSaved(*parser.GetBoard()) {}
    ~TBoardRestorer() { fParser.SetBoard(fSaved); }
    TBoardRestorer(const TBoardRestorer&) = delete;
    TBoardRestorer& operator=(const TBoardRestorer&) = delete;
    const ChessBoardType& Saved() const { return fSaved; }

private:
    TChessParser& fParser;
    ChessBoardType fSaved;
};

// A row of the candidate list: it keeps the move's text for finding the move, and its item
// widget paints it, so the text itself is transparent (drawn, it shows small under the item).
QListWidgetItem* NewCandidateRow(const std::string& text)
{
    auto* row = new QListWidgetItem(QString::fromStdString(text));
    row->setForeground(Qt::transparent);
    return row;
}

} // namespace

Str255 TEbookWindow::PastNotation(int ply)
{
    const TBoardRestorer restorer(*fParser);
    fParser->SetBoard(fPastBoards[ply - 1]);
    Str255 text = fParser->NotationFor(fPastMoves[ply]);
    DiacriticToString(fPastMoves[ply], text);
    return text;
}

void TEbookWindow::WritePastNotationsAgain()
{
    for (int ply = 1; ply <= fNumberOfPliesPlayed; ++ply)
        if (const Str255 text = PastNotation(ply); !text.str().empty())
            fPastNotations[ply] = text;
    RefreshPastMovesGrid();
}

InformantRateType RateOfInformantRateBoxEntry(int index)
{
    if (index < 0 || index > 9) {
        InternalCheckFailure("InformantRateBox has a bad entry index");
        return kNoRate;
    }
    return index == 0 ? kNoRate : static_cast<InformantRateType>(index - 1);
}

void TEbookWindow::ConnectCandidateControls()
{
    CandidatePane->setSelectionMode(QAbstractItemView::SingleSelection);
    CandidatePane->setItemDelegate(new TCandidateRowDelegate(CandidatePane));
    // The item widgets paint the rows; the entries' own text stays hidden when highlighted too.
    QPalette palette = CandidatePane->palette();
    palette.setColor(QPalette::HighlightedText, Qt::transparent);
    CandidatePane->setPalette(palette);

    // Each entry shows its sign; the symbol letter stays the entry's data.
    InformantRateBox->setIconSize(QSize(kSignSide, kSignSide));
    for (const char* letter : kRateBoxLetters)
        InformantRateBox->addItem(QIcon(InformantSignPixmap(letter[0], kSignSide)), QString(), QString(letter));
    connect(InformantRateBox, &QComboBox::activated, this, [this](int index) {
        RunGuarded([&] { SetStaticInformantRate(RateOfInformantRateBoxEntry(index)); });
    });

    connect(CertaintyTrackBar, &QSlider::valueChanged, this, [this](int value) {
        fPositionInformation->Certainty = static_cast<std::uint8_t>(std::clamp(value, 0, 3));
        if (!fFlagRefreshingDisplays)
            fBookNeedsUpdated = true;
    });

    CandidateItemPopupMenu = new QMenu(this);
    CandidateItemPopupMenu->setObjectName("CandidateItemPopupMenu");
    const char* const glyphs[] = {"(none)", "!", "!?", "!!", "?", "?!", "??"};
    for (int g = 0; g < 7; ++g) {
        QAction* action = CandidateItemPopupMenu->addAction(glyphs[g]);
        action->setShortcut(QKeySequence(QString("Alt+%1").arg(g)));
        const auto glyph = static_cast<DiacriticType>(g + 1);
        connect(action, &QAction::triggered, this, [this, glyph] { RunGuarded([&] { ChangeDiacriticTo(glyph); }); });
    }
    CandidateItemPopupMenu->addSeparator();
    connect(CandidateItemPopupMenu->addAction("Move Down"), &QAction::triggered, this,
            [this] { RunGuarded([this] { MoveCandidateDown(); }); });
    connect(CandidateItemPopupMenu->addAction("Move Up"), &QAction::triggered, this,
            [this] { RunGuarded([this] { MoveCandidateUp(); }); });
    connect(CandidateItemPopupMenu->addAction("Delete Candidate"), &QAction::triggered, this,
            [this] { RunGuarded([this] { DeleteHighlightedCandidate(); }); });
    CandidateItemPopupMenu->addSeparator();
    connect(CandidateItemPopupMenu->addAction("Color Code Red"), &QAction::triggered, this,
            [this] { RunGuarded([this] { MarkSelectedCandidate(kMarkRed); }); });
    connect(CandidateItemPopupMenu->addAction("Color Code Yellow"), &QAction::triggered, this,
            [this] { RunGuarded([this] { MarkSelectedCandidate(kMarkYellow); }); });
    connect(CandidateItemPopupMenu->addAction("Color Code Green"), &QAction::triggered, this,
            [this] { RunGuarded([this] { MarkSelectedCandidate(kMarkGreen); }); });
}

int TEbookWindow::HighlightedCandidate() const
{
    const int row = CandidatePane->currentRow();
    return row >= 0 && row < fPositionInformation->NumberOfCandidates ? row + 1 : 0;
}

// Reads each candidate's annotations from its child position and sorts the list. A stored
// candidate that is not legal here is dropped alone, with its message; the same index is
// then examined again, so the legal candidates after it stay. A store error (a damaged or
// locked child row, a damaged reference tree) drops nothing and writes nothing: the
// candidate keeps what was read, and the error is shown once for the whole list.
void TEbookWindow::GetInformationForCandidatesAndSort()
{
    TEachErrorShownOnce once;
    TPositionInformation& info = *fPositionInformation;
    int k = 1;
    while (k <= info.NumberOfCandidates) {
        bool kept = true;
        try {
            kept = GetInformationForCandidate(k);
        } catch (const EDatabaseProblem& problem) {
            ShowModalErrorMessage(problem.what());
        }
        if (kept)
            ++k;
    }
    SortCandidates(info.CandidateArray, info.NumberOfCandidates, gPreferences.SortCandidatesBy,
                   fParser->WhiteOnMove(), gPreferences.FavorUnclearOverEquality);
}

// Fills candidate k from its child position. Returns false when the move is not legal
// here and the candidate was removed; a store error is raised with the board put back.
bool TEbookWindow::GetInformationForCandidate(int k)
{
    TPositionInformation& info = *fPositionInformation;
    TCandidateRecord& candidate = info.CandidateArray[k];
    candidate.InLoadedGame = CandidateIsInLoadedGame(candidate.Move);
    const Str255 notation = fParser->NotationFor(candidate.Move);
    if (notation.str().empty()) {
        ShowModalErrorMessage("Illegal move found.");
        RemoveCandidateRecord(k);
        fBookNeedsUpdated = true;
        return false;
    }
    // The text with its glyph first, so a store error below leaves the entry as stored.
    candidate.Notation = notation;
    DiacriticToString(candidate.Move, candidate.Notation);
    candidate.TalliskWhiteWins = candidate.TalliskBlackWins = candidate.TalliskDraws = -1;
    candidate.TalliskLatestYear = 0;

    const TBoardRestorer restorer(*fParser);
    GetComparisonMarksForCandidate(restorer.Saved(), candidate);
    fParser->SetNotation(notation.view());
    if (!fParser->NotationIsLegal()) {
        ShowModalMessage("GetInformationForCandidate() has an illegal move");
        RemoveCandidateRecord(k);
        fBookNeedsUpdated = true;
        return false;
    }
    fParser->MakeMoveNotation();
    const ChessBoardType child = *fParser->GetBoard();

    if (gTalliskTreeBook && gTalliskTreeBook->BoardExists(child)) {
        std::int64_t whiteWins = 0, blackWins = 0, draws = 0;
        std::uint16_t year = 0;
        gTalliskTreeBook->GetTalliskResults(child, whiteWins, blackWins, draws, year);
        candidate.TalliskWhiteWins = static_cast<std::int32_t>(whiteWins);
        candidate.TalliskBlackWins = static_cast<std::int32_t>(blackWins);
        candidate.TalliskDraws = static_cast<std::int32_t>(draws);
        candidate.TalliskLatestYear = year;
    }
    candidate.TrainingHowManyInARowCorrect = fBook->GetNumberOfTrainingSuccessesForBoard(child);

    InformantRateType rate = kNoRate;
    std::uint16_t total = 0;
    std::int16_t assessment = candidate.NumericAssessment;
    if (fBook->GetBacksolveInformationForThisBoard(child, rate, total, assessment)) {
        candidate.Rate = rate;
        candidate.TotalPositions = total;
        candidate.NumericAssessment = assessment;
    } else if (!fBook->GetReadOnly()) {
        ShowModalMessage("GetBackSolveInformationForThisBoard() had a problem with candidate move " +
                         notation.str());
        candidate.Rate = info.BacksolvedInformantRate;
        candidate.TotalPositions = 1;
        candidate.NumericAssessment = kNoNumericAssessment;
    } else {
        candidate.Rate = rate;
        candidate.TotalPositions = total;
        candidate.NumericAssessment = assessment;
    }
    return true;
}

// The line played and then the candidate are the game window's game from its start.
bool TEbookWindow::CandidateIsInLoadedGame(const ChessMoveType& move) const
{
    const TGameWindow* games = ExistingGameWindow();
    if (!games)
        return false;
    for (int ply = 1; ply <= fNumberOfPliesPlayed; ++ply)
        if (!games->GameHasThisMove(ply, fPastMoves[ply]))
            return false;
    return games->GameHasThisMove(fNumberOfPliesPlayed + 1, move);
}

void TEbookWindow::RemoveCandidateRecord(int k)
{
    TPositionInformation& info = *fPositionInformation;
    for (int i = k; i < info.NumberOfCandidates; ++i)
        info.CandidateArray[i] = info.CandidateArray[i + 1];
    if (info.NumberOfCandidates >= k)
        info.CandidateArray[info.NumberOfCandidates] = TCandidateRecord{};
    --info.NumberOfCandidates;
}

void TEbookWindow::FillCandidatePane()
{
    const TPositionInformation& info = *fPositionInformation;
    const bool whiteToMove = fParser->WhiteOnMove();
    const int itemHeight = std::abs(static_cast<int>(gPreferences.CandidateFont.Size)) * 10 / 8;
    // The rows and their item widgets stay from one position to the next and are filled
    // again: making and freeing a dozen widgets at every move costs more than the rest of
    // the refresh. Updates stay on (switching them back on would mark every part of every
    // row for a repaint of its own); the list is laid out and repainted once at the end.
    while (CandidatePane->count() > info.NumberOfCandidates)
        delete CandidatePane->takeItem(CandidatePane->count() - 1);
    const int width = CandidatePane->viewport()->width();
    for (int k = 1; k <= info.NumberOfCandidates; ++k) {
        const TCandidateRecord& candidate = info.CandidateArray[k];
        const std::string text = whiteToMove ? candidate.Notation.str() : "..." + candidate.Notation.str();
        // The item widget paints the row; the entry keeps its text for finding it by move.
        QListWidgetItem* row = k <= CandidatePane->count() ? CandidatePane->item(k - 1) : nullptr;
        auto* item = row ? qobject_cast<TCandidateListBoxItem*>(CandidatePane->itemWidget(row)) : nullptr;
        if (row) {
            row->setText(QString::fromStdString(text));
        } else {
            row = NewCandidateRow(text);
            CandidatePane->addItem(row);
        }
        const bool fresh = item == nullptr;
        if (fresh) {
            item = new TCandidateListBoxItem(CandidatePane);
            connect(item->fCandidateEditButton, &QToolButton::clicked, this,
                    [this, button = item->fCandidateEditButton] { RunGuarded([&] { ShowCandidateMenu(button); }); });
        }
        item->setObjectName(QString("CandidateItem%1").arg(k));
        item->SetItemHeight(static_cast<float>(itemHeight));
        item->SetItemWidth(static_cast<float>(width));
        item->SetCandidate(text, candidate);
        row->setSizeHint(QSize(width, std::max(itemHeight, 1)));
        if (fresh) {
            CandidatePane->setItemWidget(row, item);   // laid out when first shown
        } else if (item->isVisible()) {
            // A shown row is laid out again now; a hidden one will be when it is shown.
            try {
                item->ApplyStyle();
            } catch (const EInternalCheck& e) {
                ShowModalErrorMessage(e.what());
            }
        }
    }
    if (info.NumberOfCandidates > 0)
        CandidatePane->setCurrentRow(0);
    // Now rather than from a timer after the first repaint, which would show the rows
    // without their highlight for a moment.
    CandidatePane->doItemsLayout();
}

void TEbookWindow::ShowCandidateMenu(QWidget* sender)
{
    for (QWidget* w = sender ? sender->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* item = qobject_cast<TCandidateListBoxItem*>(w)) {
            for (int row = 0; row < CandidatePane->count(); ++row)
                if (CandidatePane->itemWidget(CandidatePane->item(row)) == item)
                    CandidatePane->setCurrentRow(row);
            CandidateItemPopupMenu->popup(QCursor::pos());
            return;
        }
    }
}

void TEbookWindow::AddCandidate(const ChessMoveType& move, const Str255& notation)
{
    UpdateTheBook();
    TPositionInformation& info = *fPositionInformation;
    if (info.NumberOfCandidates >= kMaxCandidates) {
        ShowModalMessage("AddCandidate() No more candidates can be added.");
        return;
    }
    TEachErrorShownOnce once;
    ++info.NumberOfCandidates;
    const int k = info.NumberOfCandidates;
    TCandidateRecord& candidate = info.CandidateArray[k];
    candidate = TCandidateRecord{};
    candidate.Move = move;
    candidate.Notation = notation;

    try {
        const TBoardRestorer restorer(*fParser);
        Str255 cleaned = notation;
        CleanUpNotation(cleaned, gPreferences.KingLetter, gPreferences.QueenLetter, gPreferences.RookLetter,
                        gPreferences.BishopLetter, gPreferences.KnightLetter);
        fParser->SetNotation(cleaned.view());
        if (!fParser->NotationIsLegal()) {
            ShowModalMessage("AddCandidate() Illegal move.");
            // An illegal move is not kept as a candidate.
            RemoveCandidateRecord(k);
            return;
        }
        fParser->MakeMoveNotation();
        const ChessBoardType child = *fParser->GetBoard();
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
    } catch (const EDatabaseProblem& problem) {
        // The child could not be stored: the new candidate is not kept either.
        ShowModalErrorMessage(problem.what());
        RemoveCandidateRecord(k);
        return;
    }

    // A store error while reading the new child keeps the candidate, as the list's reading does.
    bool kept = true;
    try {
        kept = GetInformationForCandidate(k);
    } catch (const EDatabaseProblem& problem) {
        ShowModalErrorMessage(problem.what());
    }
    if (!kept)
        return;
    if (gPreferences.WantsRealTimeBackSolving) {
        RealTimeBacksolveCurrentPosition();
        ShowBacksolvedInformantRate();
        ShowNumericAssessment();
    }
    CandidatePane->addItem(NewCandidateRow(notation.str()));
}

void TEbookWindow::DeleteCandidate(int k)
{
    if (BookOpenedReadOnly()) {
        ShowModalMessage("The ebook is currently \"Read Only\" so no changes will be made.");
        return;
    }
    TPositionInformation& info = *fPositionInformation;
    if (info.NumberOfCandidates == 0 || k < 1 || k > info.NumberOfCandidates) {
        SoundBeep();
        return;
    }
    if (k - 1 < CandidatePane->count())
        delete CandidatePane->takeItem(k - 1);
    RemoveCandidateRecord(k);
    fBookNeedsUpdated = true;
    if (info.NumberOfCandidates > 0)
        CandidatePane->setCurrentRow(std::min(k, static_cast<int>(info.NumberOfCandidates)) - 1);
    RealTimeBacksolveCurrentPosition();
    ShowBacksolvedInformantRate();
    ShowNumericAssessment();
}

void TEbookWindow::DeleteHighlightedCandidate()
{
    const int k = HighlightedCandidate();
    if (k == 0) {
        ShowModalMessage("No candidate is highlighted.");
        return;
    }
    if (k > fPositionInformation->NumberOfCandidates)
        InternalCheckFailure("DeleteHighlightedCandidate() the highlighted candidate is out of range.");
    DeleteCandidate(k);
}

void TEbookWindow::MoveHighlightedCandidate(int step)
{
    if (BookOpenedReadOnly()) {
        ShowModalMessage(kReadOnlyMessage);
        return;
    }
    const int k = HighlightedCandidate();
    if (k == 0) {
        ShowModalMessage("No candidate move is highlighted.");
        return;
    }
    TPositionInformation& info = *fPositionInformation;
    if (step < 0 && k == 1) {
        ShowModalMessage("The candidate move is already on top.");
        return;
    }
    if (step > 0 && k == info.NumberOfCandidates) {
        ShowModalMessage("The candidate move is already at the bottom.");
        return;
    }
    const ChessMoveType moved = info.CandidateArray[k].Move;
    std::swap(info.CandidateArray[k], info.CandidateArray[k + step]);
    GetInformationForCandidatesAndSort();
    FillCandidatePane();
    for (int i = 1; i <= info.NumberOfCandidates; ++i)
        if (SameMove(info.CandidateArray[i].Move, moved))
            CandidatePane->setCurrentRow(i - 1);
    fBookNeedsUpdated = true;
}

void TEbookWindow::MoveCandidateUp() { MoveHighlightedCandidate(-1); }

void TEbookWindow::MoveCandidateDown() { MoveHighlightedCandidate(1); }

void TEbookWindow::ChangeDiacriticTo(DiacriticType glyph)
{
    if (BookOpenedReadOnly()) {
        ShowModalMessage(kReadOnlyMessage);
        return;
    }
    if (!fFlagRefreshingDisplays)
        fBookNeedsUpdated = true;
    const int k = HighlightedCandidate();
    if (k > 0) {
        fPositionInformation->CandidateArray[k].Move.Diacritic = glyph;
        TEachErrorShownOnce once;
        try {
            GetInformationForCandidate(k);
        } catch (const EDatabaseProblem& problem) {
            ShowModalErrorMessage(problem.what());
        }
        FillCandidatePane();
        CandidatePane->setCurrentRow(std::min(k, static_cast<int>(fPositionInformation->NumberOfCandidates)) - 1);
        return;
    }
    const int n = fNumberOfPliesPlayed;
    if (n <= 0)
        return;
    // The glyph goes to the move that led here, a candidate of the previous position. That
    // record is read and stored with its own comments, which never reach the comment editor.
    UpdateTheBook();
    TPositionInformation previous;
    previous.Board = fPastBoards[n - 1];
    std::vector<std::string> comments;
    fBook->FillInEverything(previous, &comments);
    for (int i = 1; i <= previous.NumberOfCandidates; ++i)
        if (SameMove(previous.CandidateArray[i].Move, fPastMoves[n]))
            previous.CandidateArray[i].Move.Diacritic = glyph;
    fBook->UpdateEverything(previous, &comments);
    fPastMoves[n].Diacritic = glyph;
    fPastNotations[n] = PastNotation(n);
    fPastMovesNeedRefreshed = true;
    DelayedRefresh();
    GetPositionInformation();
}

void TEbookWindow::MarkSelectedCandidate(TCandidateColorMark mark)
{
    if (BookOpenedReadOnly()) {
        ShowModalMessage(kReadOnlyMessage);
        return;
    }
    const int k = HighlightedCandidate();
    if (k == 0) {
        ShowModalMessage("No candidate is highlighted.");
        return;
    }
    TCandidateRecord& candidate = fPositionInformation->CandidateArray[k];
    switch (mark) {
    case kMarkGreen: candidate.GreenHighlight = !candidate.GreenHighlight; break;
    case kMarkYellow: candidate.YellowHighlight = !candidate.YellowHighlight; break;
    case kMarkRed: candidate.RedHighlight = !candidate.RedHighlight; break;
    default: InternalCheckFailure("MarkSelectedCandidate() has a bad colour mark."); return;
    }
    FillCandidatePane();
    CandidatePane->setCurrentRow(k - 1);
    fBookNeedsUpdated = true;
}

void TEbookWindow::SetStaticInformantRate(InformantRateType rate)
{
    if (BookOpenedReadOnly())
        return;
    TPositionInformation& info = *fPositionInformation;
    if (rate != info.StaticInformantRate) {
        info.StaticInformantRate = rate;
        if (!fFlagRefreshingDisplays)
            fBookNeedsUpdated = true;
    }
    if (info.NumberOfCandidates == 0 && rate != info.BacksolvedInformantRate) {
        info.BacksolvedInformantRate = rate;
        ShowBacksolvedInformantRate();
        if (!fFlagRefreshingDisplays)
            fBookNeedsUpdated = true;
    }
}

void TEbookWindow::ShowStaticInformantRate()
{
    const InformantRateType rate = fPositionInformation->StaticInformantRate;
    if (rate > kLoop) {
        InternalCheckFailure("ShowStaticInformantRate() has a bad rate.");
        return;
    }
    InformantRateBox->setCurrentIndex(rate <= kBlackWins ? rate + 1 : 0);
}

void TEbookWindow::ShowBacksolvedInformantRate()
{
    const InformantRateType rate = fPositionInformation->BacksolvedInformantRate;
    if (rate > kLoop) {
        InternalCheckFailure("ShowBacksolvedInformantRate() has a bad rate.");
        return;
    }
    const char letter = rate == kLoop ? 'g' : static_cast<char>('i' + rate);
    BacksolvedInformantRateLabel->setProperty("InformantLetter", QString(QChar(letter)));
    BacksolvedInformantRateLabel->setPixmap(InformantSignPixmap(letter, kSignSide));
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

TEditAssessmentDialog* TEbookWindow::EditAssessmentDialog()
{
    if (!fEditAssessmentDialog)
        fEditAssessmentDialog = new TEditAssessmentDialog(this);
    return fEditAssessmentDialog;
}

void TEbookWindow::AskToEditAssessment()
{
    if (BookOpenedReadOnly()) {
        ShowModalMessage(kReadOnlyMessage);
        return;
    }
    TPositionInformation& info = *fPositionInformation;
    const std::int16_t current = info.NumericAssessment == kNoNumericAssessment ? 0 : info.NumericAssessment;
    TEditAssessmentDialog* dialog = EditAssessmentDialog();
    if (!dialog->Execute(current))
        return;
    info.NumericAssessment = dialog->GetAssessment();
    ShowNumericAssessment();
    fBookNeedsUpdated = true;
}

void TEbookWindow::AskToDeleteAssessment()
{
    TPositionInformation& info = *fPositionInformation;
    if (info.NumericAssessment == kNoNumericAssessment) {
        ShowModalMessage("This position has no numeric assessment.");
        return;
    }
    if (AskYesNoResult("Are you sure you want to delete the assessment?") != TYesNoResult::kYes)
        return;
    info.NumericAssessment = kNoNumericAssessment;
    ShowNumericAssessment();
    fBookNeedsUpdated = true;
}

// Adds every legal move that is not yet a candidate and whose position the ebook (or, for
// the reference tree, the tree) already holds.
int TEbookWindow::AddMovesReaching(const std::function<bool(const ChessBoardType&)>& known)
{
    const ChessBoardType saved = *fParser->GetBoard();
    int added = 0;
    try {
        ChessMoveType moves[256];
        const int count = fParser->GenerateLegalMoves(moves);
        for (int m = 0; m < count; ++m) {
            fParser->SetBoard(saved);
            const Str255 notation = fParser->NotationFor(moves[m]);
            bool already = false;
            for (int i = 1; i <= fPositionInformation->NumberOfCandidates; ++i)
                already = already || SameMove(fPositionInformation->CandidateArray[i].Move, moves[m]);
            fParser->PlayMove(moves[m]);
            const bool reaches = !already && known(*fParser->GetBoard());
            fParser->SetBoard(saved);
            if (reaches) {
                const int before = fPositionInformation->NumberOfCandidates;
                AddCandidate(moves[m], notation);
                if (fPositionInformation->NumberOfCandidates > before) {
                    ++added;
                    fBookNeedsUpdated = true;
                }
            }
        }
    } catch (...) {
        MoveEntryPane->clear();
        fParser->SetBoard(saved);
        UpdateTheBook();
        GetPositionInformation();
        RefreshDisplays();
        throw;
    }
    MoveEntryPane->clear();
    fParser->SetBoard(saved);
    UpdateTheBook();
    GetPositionInformation();
    RefreshDisplays();
    return added;
}

void TEbookWindow::AddMovesThatTranspose()
{
    if (BookOpenedReadOnly()) {
        ShowModalMessage(kReadOnlyMessage);
        return;
    }
    if (AddMovesReaching([this](const ChessBoardType& board) { return fBook->BoardExists(board); }) == 0)
        ShowModalMessage("No moves were found that transposed to any existing positions.");
}

void TEbookWindow::AddMovesThatReachAncestraPositions()
{
    if (BookOpenedReadOnly()) {
        ShowModalMessage(kReadOnlyMessage);
        return;
    }
    if (!gTalliskTreeBook) {
        ShowModalMessage("The Ancestra database is not loaded.");
        return;
    }
    // The tree is taken at each test: a message shown between moves lets events run.
    if (AddMovesReaching([](const ChessBoardType& board) {
            return gTalliskTreeBook && gTalliskTreeBook->BoardExists(board);
        }) == 0)
        ShowModalMessage("No moves were found that reached any Ancestra position.");
}
