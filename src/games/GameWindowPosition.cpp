// The game window's current position: reading it from the temporary ebook and storing it
// back, the candidates and their pane, the display refresh, the move grid and the controls'
// connections.

#include "GameWindow.h"

#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>

#include "Book45.h"
#include "CandidateListBoxItem.h"
#include "ChessDiagram2D.h"
#include "Globals.h"
#include "PastMovesGrid.h"
#include "TreeBook01.h"
#include "Utils.h"

namespace {

// The candidate pane's arrow keys and the releases of the mouse inside it.
class TCandidatePaneInput : public QObject {
public:
    // The window is the parent, so Qt deletes the filter together with it.
    explicit TCandidatePaneInput(TGameWindow* window) : QObject(window), fWindow(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Right) {
                RunGuarded([this] { fWindow->PlaySelectedCandidateAndRefresh(); });
                // Returning true consumes the key, so the list does not also use it for its own
                // scrolling.
                return true;
            }
            if (key->key() == Qt::Key_Left) {
                RunGuarded([this] { fWindow->BackOnePly(); });
                return true;
            }
        }
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // A release that belongs to a click on the edit button must not play the move; the
            // flag is used up by that one release. Other left releases play the candidate through
            // a zero timer, after the list has finished with the event, because playing rebuilds
            // the pane and deletes its rows. With the window as context, the call is dropped if
            // the window is gone by then.
            if (fWindow->fFlagUserJustClickedACandidateEditButton)
                fWindow->fFlagUserJustClickedACandidateEditButton = false;
            else
                QTimer::singleShot(0, fWindow,
                                   [w = fWindow] { RunGuarded([w] { w->PlaySelectedCandidateAndRefresh(); }); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TGameWindow* fWindow;
};

} // namespace

void TGameWindow::ConnectControls()
{
    connect(fChessDiagram, &TChessDiagram2D::MouseUpEvent, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers, float, float) {
                if (button == Qt::LeftButton)
                    RunGuarded([this] { HandleBoardMove(); });
                // Focus goes back to the pane after any mouse button, so that the left and right
                // arrow keys keep working.
                CandidatePane->setFocus();
            });
    const std::pair<QPushButton*, void (TGameWindow::*)()> buttons[] = {
        {VCRStartButton, &TGameWindow::BackToStart},
        {VCRLastBranchButton, &TGameWindow::BackToLastBranch},
        {VCRBackButton, &TGameWindow::BackOnePly},
        {VCRPlayButton, &TGameWindow::PlaySelectedCandidateAndRefresh},
        {VCRNextBranchButton, &TGameWindow::ForwardToNextBranch},
        {VCRForwardToEndButton, &TGameWindow::ForwardToEndOfGame},
        {StartEngineButton, &TGameWindow::StartChessEngineConversation},
        {StopEngineButton, &TGameWindow::StopChessEngineConversation},
        {StopAnimationButton, &TGameWindow::StopAnimation},
    };
    // The member pointer is copied into the lambda, since the table is local and gone by the time
    // a button is clicked.
    for (const auto& [button, operation] : buttons)
        connect(button, &QPushButton::clicked, this, [this, op = operation] { RunGuarded([&] { (this->*op)(); }); });
    CandidatePane->setSelectionMode(QAbstractItemView::SingleSelection);
    // The item widgets paint the rows; the entries' own text stays hidden when highlighted too.
    QPalette palette = CandidatePane->palette();
    palette.setColor(QPalette::HighlightedText, Qt::transparent);
    CandidatePane->setPalette(palette);
    // Mouse events of a list widget arrive at its viewport and key events at the widget itself, so
    // both get a filter.
    CandidatePane->viewport()->installEventFilter(new TCandidatePaneInput(this));
    CandidatePane->installEventFilter(new TCandidatePaneInput(this));
    // The activated signal comes from the user's choice alone; RefreshDisplay can set the index
    // without marking the position as edited.
    connect(InformantRateBox, &QComboBox::activated, this,
            [this](int index) { RunGuarded([&] { SetStaticRateFromBox(index); }); });
    connect(CommentEditor, &QPlainTextEdit::textChanged, this, [this] {
        // This signal also comes when the program fills the editor. Without the test, reading a
        // position would count as an edit of its comments.
        if (!fUpdatingComments)
            fBookNeedsUpdated = true;
    });
    connect(CommandsButton, &QPushButton::clicked, this, [this] {
        RunGuarded([this] {
            // Edits are stored before the menu opens, because several of its commands leave the
            // current position.
            StorePosition();
            PopUp(CommandsPopupMenu);
        });
    });
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"New Game", [this] { NewGame(); }},
        {"Save Game...", [this] { SaveGame(); }},
        {"Load Next Game", [this] { LoadNextGame(); }},
        {"Animate Game...", [this] { AskToAnimateGame(); }},
        {"Search For Games...", [this] { if (fHost) fHost->AskToSearchForGames(); }},
        {"Select Game...", [this] { if (fHost) fHost->ShowGameListWindow(); }},
        {"Select Game Files..", [this] { if (fHost) fHost->ShowGameFilesWindow(); }},
        {"Make This the Last Position in the Game", [this] { MakeThisTheLastPositionInTheGame(); }},
        {"Copy FEN to Clipboard", [this] { CopyFENToClipboard(); }},
    };
    for (const auto& [text, operation] : commands) {
        QAction* action = CommandsPopupMenu->addAction(text);
        connect(action, &QAction::triggered, this, [op = operation] { RunGuarded(op); });
    }
    connect(DelayedRefreshTimer, &QTimer::timeout, this, [this] { RunGuarded([this] { DelayedRefresh(); }); });
    // A failing tick stops its timer before the message, so that it is not shown again at
    // every tick.
    connect(ChessEngineRefreshTimer, &QTimer::timeout, this, [this] {
        RunGuarded([this] { RefreshEnginePane(); }, [this] { ChessEngineRefreshTimer->stop(); });
    });
    connect(GamePlaybackTimer, &QTimer::timeout, this,
            [this] { RunGuarded([this] { GamePlaybackTimerTimer(); }, [this] { StopAnimation(); }); });
}

// Reading and storing

void TGameWindow::SetCommentLines(const std::vector<std::string>& lines)
{
    QStringList text;
    for (const std::string& line : lines)
        text << QString::fromStdString(line);
    // Raised just around the filling, so that the textChanged handler can tell this from typing.
    fUpdatingComments = true;
    CommentEditor->setPlainText(text.join('\n'));
    fUpdatingComments = false;
}

// Replaces the whole state of the current position from the ebook, by the parser's board. Edits
// not yet stored are lost here, so callers that leave a position call StorePosition first.
void TGameWindow::ReadPosition()
{
    const ChessBoardType board = *fParser->GetBoard();
    // The list of reported moves belongs to one position and is emptied when the board differs;
    // reading the same position again keeps it, and the messages are not repeated.
    if (!BoardsAreEqual(board, fReportedBoard)) {
        fReportedBoard = board;
        fReportedMoves.clear();
    }
    fPositionInformation = TPositionInformation{};
    fPositionInformation.Board = board;
    std::vector<std::string> comments;
    if (fBook)
        fBook->FillInEverything(fPositionInformation, &comments);
    // Set again so that the record carries the parser's board, whatever the ebook filled in.
    fPositionInformation.Board = board;
    SetCommentLines(comments);
    // Cleared before the candidates are examined, not after: RemoveCandidate may set it again
    // there, and that change has to reach the ebook.
    fBookNeedsUpdated = false;
    CandidatePane->clear();
    GetInformationForCandidates();
    FillCandidatePane();
}

void TGameWindow::StorePosition()
{
    // Does nothing without an edit, so the navigation commands can call it freely.
    if (!fBookNeedsUpdated || !fBook)
        return;
    // The board comes from the parser, so this method has to run before the parser moves to
    // another position.
    fPositionInformation.Board = *fParser->GetBoard();
    HiddenComments->setPlainText(CommentEditor->toPlainText());
    const std::string text = HiddenComments->toPlainText().toStdString();
    // An empty editor is stored as no lines at all.
    const std::vector<std::string> comments = text.empty() ? std::vector<std::string>{} : SplitLines(text);
    fBook->UpdateEverything(fPositionInformation, &comments);
    // Cleared after the update, so that edits stay marked if the update throws.
    fBookNeedsUpdated = false;
}

// Candidates

void TGameWindow::GetInformationForCandidates()
{
    int i = 1;
    // A removal moves the later candidates down, so i advances only if the count is unchanged.
    // With four candidates and the second removed, the old third is now at 2 and the count is 3; i
    // stays 2 and examines it.
    while (i <= fPositionInformation.NumberOfCandidates) {
        const int before = fPositionInformation.NumberOfCandidates;
        try {
            GetInformationForCandidate(i);
        } catch (const EDatabaseProblem& problem) {
            ShowModalErrorMessage(problem.what());
            // The list keeps the candidates before the failing one.
            fPositionInformation.NumberOfCandidates = static_cast<std::uint8_t>(i - 1);
            return;
        }
        if (fPositionInformation.NumberOfCandidates == before)
            ++i;
    }
}

// Takes i from 1 to the number of candidates. The later entries move down by one and the last
// slot, now a duplicate, is reset; for the last candidate the loop does not run.
void TGameWindow::RemoveCandidate(int i)
{
    TPositionInformation& info = fPositionInformation;
    for (int k = i; k < info.NumberOfCandidates; ++k)
        info.CandidateArray[k] = info.CandidateArray[k + 1];
    info.CandidateArray[info.NumberOfCandidates] = TCandidateRecord{};
    --info.NumberOfCandidates;
    fBookNeedsUpdated = true;
}

void TGameWindow::GetInformationForCandidate(int i)
{
    TCandidateRecord& candidate = fPositionInformation.CandidateArray[i];
    // The notation is worked out anew from the move and the parser's board, which must be the
    // parent position. An empty result throws while the parser is still unchanged.
    const Str255 notation = fParser->NotationFor(candidate.Move);
    if (notation.str().empty())
        throw EDatabaseProblem("Illegal candidate move found.");
    candidate.Notation = notation;
    // The parser plays the move to reach the child board, and this copy brings it back at the end.
    const ChessBoardType saved = *fParser->GetBoard();
    fParser->SetNotation(notation.view());
    if (!fParser->NotationIsLegal()) {
        ShowModalMessage("TGameWindow.GetInformationForCandidate() has an illegal move. " + notation.str());
        RemoveCandidate(i);
        // After the removal the reference above points to the following candidate or to a cleared
        // slot, so nothing more may be written through it.
        return;
    }
    fParser->MakeMoveNotation();
    const ChessBoardType child = *fParser->GetBoard();
    if (gTalliskTreeBook) {
        if (gTalliskTreeBook->BoardExists(child)) {
            std::int64_t whiteWins = 0, blackWins = 0, draws = 0;
            std::uint16_t year = 0;
            gTalliskTreeBook->GetTalliskResults(child, whiteWins, blackWins, draws, year);
            candidate.TalliskWhiteWins = static_cast<std::int32_t>(whiteWins);
            candidate.TalliskBlackWins = static_cast<std::int32_t>(blackWins);
            candidate.TalliskDraws = static_cast<std::int32_t>(draws);
            candidate.TalliskLatestYear = year;
        } else {
            // The value -1 marks a position that is absent from this book, as distinct from one
            // with zero wins or draws.
            candidate.TalliskWhiteWins = candidate.TalliskBlackWins = candidate.TalliskDraws = -1;
            candidate.TalliskLatestYear = 0;
        }
    }
    InformantRateType rate = kNoRate;
    std::uint16_t total = 0;
    std::int16_t assessment = kNoNumericAssessment;
    // The candidate's assessment is that of the position after the move, which is why AddCandidate
    // makes a record for the child board first.
    if (fBook && fBook->GetBacksolveInformationForThisBoard(child, rate, total, assessment)) {
        candidate.Rate = rate;
        candidate.TotalPositions = total;
        candidate.NumericAssessment = assessment;
    } else {
        // Reported once for each move of the position read, not again on every refresh.
        if (std::none_of(fReportedMoves.begin(), fReportedMoves.end(),
                         [&](const ChessMoveType& m) { return MovesAreEqual(m, candidate.Move); })) {
            fReportedMoves.push_back(candidate.Move);
            ShowModalMessage("The game's ebook has no assessment for the position after " + notation.str() + ".");
        }
        candidate.Rate = fPositionInformation.BacksolvedInformantRate;
        candidate.TotalPositions = 1;
        candidate.NumericAssessment = kNoNumericAssessment;
    }
    DiacriticToString(candidate.Move, candidate.Notation);
    // The next candidate is worked out from the same parent board.
    fParser->SetBoard(saved);
}

void TGameWindow::FillCandidatePane()
{
    const TPositionInformation& info = fPositionInformation;
    const bool whiteToMove = fParser->WhiteOnMove();
    // The item draws its texts in proportion to its height: the height follows the candidate
    // font, as in the ebook window.
    const int kItemHeight = std::max(1, std::abs(static_cast<int>(gPreferences.CandidateFont.Size)) * 10 / 8);
    // Painting is held back while the rows are rebuilt, which avoids flicker.
    CandidatePane->setUpdatesEnabled(false);
    CandidatePane->clear();
    const int width = CandidatePane->viewport()->width();
    for (int k = 1; k <= info.NumberOfCandidates; ++k) {
        const TCandidateRecord& candidate = info.CandidateArray[k];
        // Black's moves get leading dots, so "e5" is listed as "...e5".
        const std::string text = whiteToMove ? candidate.Notation.str() : "..." + candidate.Notation.str();
        auto* row = new QListWidgetItem(QString::fromStdString(text));
        row->setForeground(Qt::transparent);
        CandidatePane->addItem(row);
        auto* item = new TCandidateListBoxItem(CandidatePane);
        item->setObjectName(QString("CandidateItem%1").arg(k));
        // The height follows the size of the font regardless of sign and is at least 1: a size of
        // -12 gives 12 * 10 / 8 = 15, and a size of 0 gives 1.
        item->SetItemHeight(static_cast<float>(kItemHeight));
        item->SetItemWidth(static_cast<float>(width));
        item->SetCandidate(text, candidate);
        connect(item->fCandidateEditButton, &QToolButton::clicked, this,
                [this, button = item->fCandidateEditButton] { ShowCandidateMenu(button); });
        row->setSizeHint(QSize(width, kItemHeight));
        // The list takes ownership of the widget, so the clear() at the next filling deletes it
        // along with its row.
        CandidatePane->setItemWidget(row, item);
    }
    CandidatePane->setUpdatesEnabled(true);
    // With a first row selected, SelectedCandidate has an answer at once, and the play commands
    // work without a click.
    if (info.NumberOfCandidates > 0)
        CandidatePane->setCurrentRow(0);
}

void TGameWindow::ShowCandidateMenu(QWidget* sender)
{
    fFlagUserJustClickedACandidateEditButton = true;
    // The button sits somewhere inside its row's widget, so the search climbs the parents up to
    // the item and then finds the row that holds it. That row is selected before the menu opens.
    for (QWidget* w = sender ? sender->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* item = qobject_cast<TCandidateListBoxItem*>(w)) {
            for (int row = 0; row < CandidatePane->count(); ++row)
                if (CandidatePane->itemWidget(CandidatePane->item(row)) == item)
                    CandidatePane->setCurrentRow(row);
            break;
        }
    }
    PopUp(CandidateItemPopupMenu);
    // The button takes its own release here, so no release of the pane follows to be ignored.
    fFlagUserJustClickedACandidateEditButton = false;
}

// Turns the pane's row, counted from 0, into a candidate index counted from 1: row 2 gives 3. The
// result 0 means that nothing is selected.
int TGameWindow::SelectedCandidate() const
{
    const int row = CandidatePane->currentRow();
    return row >= 0 && row < fPositionInformation.NumberOfCandidates ? row + 1 : 0;
}

// The display

bool TGameWindow::GameContinuesHere() const
{
    // True when the plies played agree with the loaded game and its next move is among the
    // candidates. At ply 4 of a 30-ply game, moves 1 to 4 must match and Moves[5] must be a
    // candidate.
    const int n = fNumberOfPliesPlayed;
    if (n >= fGame.NumberOfMoves || n >= kMaxPlies)
        return false;
    for (int i = 1; i <= n; ++i)
        if (!MovesAreEqual(fPastMoves[i], fGame.Moves[i]))
            return false;
    const ChessMoveType& next = fGame.Moves[n + 1];
    for (int k = 1; k <= fPositionInformation.NumberOfCandidates; ++k)
        if (MovesAreEqual(fPositionInformation.CandidateArray[k].Move, next))
            return true;
    return false;
}

void TGameWindow::RefreshDisplay()
{
    OnMovePane->setText(QString(QChar(fParser->WhiteOnMove() ? gPreferences.WhiteLetter : gPreferences.BlackLetter)));
    const InformantRateType rate = fPositionInformation.StaticInformantRate;
    const int ordinal = static_cast<int>(rate);
    // Rates 0 to 8 take entries 1 to 9; no rate, a loop or a value outside that range shows entry
    // 0.
    InformantRateBox->setCurrentIndex(rate == kNoRate || rate == kLoop || ordinal < 0 || ordinal > 8 ? 0 : ordinal + 1);
    if (fPositionInformation.NumberOfCandidates > 0 && GameContinuesHere()) {
        const ChessMoveType& next = fGame.Moves[fNumberOfPliesPlayed + 1];
        for (int k = 1; k <= fPositionInformation.NumberOfCandidates; ++k)
            if (MovesAreEqual(fPositionInformation.CandidateArray[k].Move, next)) {
                // Preselects the loaded game's next move, so that repeated play commands follow
                // the game.
                CandidatePane->setCurrentRow(k - 1);
                break;
            }
    }
    fPastMovesNeedRefreshed = true;
    // Starting a running timer begins its interval again, so a quick series of moves leads to one
    // rebuild of the grid and one message to the engine.
    DelayedRefreshTimer->start();
}

void TGameWindow::DelayedRefresh()
{
    // Animation calls this method directly, so a refresh still waiting on the timer is cancelled
    // here and not done twice.
    DelayedRefreshTimer->stop();
    if (fPastMovesNeedRefreshed)
        RebuildMoveGrid();
    SendPositionToEngine();
}

void TGameWindow::RebuildMoveGrid()
{
    FillPastMovesGrid(PastMovesGrid, fPastBoards[0].WhiteOnMove, fNumberOfPliesPlayed, fPastNotations);
    fPastMovesNeedRefreshed = false;
}
