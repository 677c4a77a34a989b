// The move path: the line of moves played from a start board, the road of one move from
// the board (or the candidate list, or the move typed) to the refreshed display, and the
// commands that go back and forward along it or jump to a new start board.

#include "EbookWindow.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <exception>

#include "2DPieceLibraryPNG.h"
#include "Book45.h"
#include "ChessDiagram2D.h"
#include "Globals.h"
#include "SetupPositionDialog.h"
#include "Utils.h"

namespace {

// Keeps the line as parallel arrays indexed by ply, with entry 0 of the boards as the start and
// fNumberOfPliesPlayed as the current place in it. A move from the diagram, the candidate list or
// the entry field is checked by the parser, made on its board, stored by RecordPlayedMove, and
// then GetPositionInformation loads the position reached. UpdateTheBook has to run before the
// parser's board or fPositionInformation moves on, because pending changes belong to the position
// being left. Going back lowers the ply count and restores a stored board, leaving the later
// entries in place until new moves overwrite them.
bool SameMove(const ChessMoveType& a, const ChessMoveType& b)
{
    return a.FromSquare == b.FromSquare && a.ToSquare == b.ToSquare && a.PromotionPiece == b.PromotionPiece;
}

// Arrow keys of the candidate list: Right plays the highlighted candidate, Left takes back.
class TCandidatePaneKeys : public QObject {
public:
    // The window is also the QObject parent, so Qt deletes the filter together with it and fWindow
    // needs no separate clean-up.
    TCandidatePaneKeys(TEbookWindow* window) : QObject(window), fWindow(window) {}

protected:
    // Returning true consumes the key, so the list does not also use Left or Right for its own
    // navigation. Other keys and events pass on to the base class.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Right) {
            RunGuarded([this] { fWindow->HandleSelectedMove(); });
            return true;
        }
        if (key->key() == Qt::Key_Left) {
            RunGuarded([this] { fWindow->BackOnePly(); });
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TEbookWindow* fWindow;
};

} // namespace

void TEbookWindow::ConnectMovePath()
{
    connect(fChessDiagram, &TChessDiagram2D::MouseUpEvent, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, float x, float y) {
                RunGuarded([&] { DiagramMouseUp(button, shift, x, y); });
            });
    // Pairs a button with the member function it runs, so the loop below can size and connect them
    // alike.
    const std::pair<QPushButton*, void (TEbookWindow::*)()> buttons[] = {
        {VCRStartButton, &TEbookWindow::BackToStart},     {VCRLastBranchButton, &TEbookWindow::BackToLastBranch},
        {VCRBackButton, &TEbookWindow::BackOnePly},       {VCRPlayButton, &TEbookWindow::HandleSelectedMove},
        {VCRNextBranchButton, &TEbookWindow::ForwardToNextBranch},
    };
    for (const auto& [button, operation] : buttons) {
        button->resize(48, button->sizeHint().height());
        // The member pointer is copied into the lambda, because the lambda outlives both the loop
        // variable and the local array.
        connect(button, &QPushButton::clicked, this, [this, op = operation] { RunGuarded([&] { (this->*op)(); }); });
    }
    connect(MoveEntryPane, &QLineEdit::returnPressed, this, [this] { RunGuarded([this] { PlayTypedMove(); }); });
    // Qt reports the second of two quick clicks as a double click. Both signals therefore feed the
    // same click counter, and a quick pair counts as two moves.
    connect(CandidatePane, &QListWidget::itemClicked, this, [this] { RunGuarded([this] { CandidatePaneClick(); }); });
    connect(CandidatePane, &QListWidget::itemDoubleClicked, this,
            [this] { RunGuarded([this] { CandidatePaneClick(); }); });
    CandidatePane->installEventFilter(new TCandidatePaneKeys(this));
    // A repeating timer: PlayAMoveTimerTimer has to stop it, or it would go on firing.
    PlayAMoveTimer->setSingleShot(false);
    connect(PlayAMoveTimer, &QTimer::timeout, this, [this] { RunGuarded([this] { PlayAMoveTimerTimer(); }); });
    connect(DelayedRefreshTimer, &QTimer::timeout, this, [this] { RunGuarded([this] { DelayedRefresh(); }); });
    connect(PastMovesGrid, &QTableWidget::cellClicked, this,
            [this](int row, int column) { RunGuarded([&] { PastMovesGridCellClick(row, column); }); });
}

// The road of one move from the board

void TEbookWindow::DiagramMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers, float, float)
{
    if (button == Qt::LeftButton)
        HandleDraggedMove();
    // The arrow keys step on through the candidates after a move on the board.
    CandidatePane->setFocus();
}

// Turns the squares picked on the diagram into a played move. The checks come first and may return
// early; from the point where pieces are put on the diagram, the order is book, parser, line,
// position information, displays.
void TEbookWindow::HandleDraggedMove()
{
    ChessMoveType move = fChessDiagram->GetChessMove();
    // The arrays have no room beyond kMaxPlies, so the move is dropped and the dragged piece's
    // square is redrawn.
    if (fNumberOfPliesPlayed >= kMaxPlies) {
        ShowModalMessage("HandleDraggedMove(), No more moves can be played");
        fChessDiagram->RefreshSquare(move.FromSquare);
        return;
    }
    if (!CompleteDiagramMove(*fChessDiagram, *fParser, move))
        return;
    PieceType piece = fParser->PieceOnSquare(move.FromSquare);

    Str255 notation = fParser->NotationFor(move);
    // Empty notation means the parser finds no such move. The squares are then swapped and tried
    // the other way round, so a move drawn from e4 back to e2 can still be played as e2 to e4. The
    // piece is read again because the origin has changed.
    if (notation.str().empty()) {
        fChessDiagram->RefreshSquare(move.FromSquare);
        std::swap(move.FromSquare, move.ToSquare);
        piece = fParser->PieceOnSquare(move.FromSquare);
        notation = fParser->NotationFor(move);
        if (notation.str().empty())
            return;
    }

    // Candidates are numbered from 1, so index 0 is not searched.
    bool isCandidate = false;
    for (int i = 1; i <= fPositionInformation->NumberOfCandidates && !isCandidate; ++i)
        isCandidate = SameMove(fPositionInformation->CandidateArray[i].Move, move);
    // Both values are taken before the move is judged and made, since those steps can change the
    // training state. The end of the method needs the state in which the move was played.
    const bool training = fTraining;
    const bool wrongMoveMadeBefore = fTrainingSession.MadeAnIncorrectMoveInThisPosition;
    if (training) {
        // In training a refused move ends here with its two squares redrawn. An accepted one is
        // played without being added to the candidates, unlike a new move outside training.
        if (!TrainingUserMoveIsAccepted(move)) {
            fChessDiagram->RefreshSquare(move.FromSquare);
            fChessDiagram->RefreshSquare(move.ToSquare);
            fChessDiagram->Draw();
            return;
        }
    } else if (!isCandidate) {
        AddCandidate(move, notation);
        fBookNeedsUpdated = true;
    }

    fUserIsMakingAMove = true;
    // Clears the flag on leaving the method by whatever route, including an exception.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{fUserIsMakingAMove};

    fChessDiagram->PutPieceOnSquare(kEmpty, move.FromSquare);
    // For a promotion the chosen piece replaces the pawn on the target square; a PromotionPiece of
    // 0 keeps the piece that moved.
    fChessDiagram->PutPieceOnSquare(move.PromotionPiece != 0 ? move.PromotionPiece : piece, move.ToSquare);
    // Has to come before the parser makes the move, while the position information, including a
    // candidate just added, still describes the position being left.
    UpdateTheBook();
    fParser->SetNotation(notation.view());
    if (!fParser->NotationIsLegal())
        InternalCheckFailure("HandleDraggedMove() Illegal move");
    fParser->MakeMoveNotation();
    const SquareType square1 = fParser->RefreshSquare1;
    const SquareType square2 = fParser->RefreshSquare2;
    RecordPlayedMove(move, notation.str(), *fParser->GetBoard(), square1, square2);
    // Some moves change squares besides origin and target, as castling does with the rook. The
    // parser reports up to two of them, and -1 stands for none.
    for (SquareType square : {square1, square2})
        if (square != -1)
            fChessDiagram->PutPieceOnSquare(fParser->PieceOnSquare(square), square);
    fChessDiagram->AddCommand("CC");
    // A FromSquare of -1 means that no move has just been taken back. The backward commands fill
    // this field and new moves empty it.
    fBackedUpFromMove.FromSquare = -1;
    GetPositionInformation();
    // Must follow both RecordPlayedMove, which stores the un-move read here, and
    // GetPositionInformation, which loads the list it is added to.
    AddPlayedMoveLeadingIn();
    RefreshDisplays();
    fChessDiagram->Draw();
    // Training may have ended while the move was being handled, so it must have been on before and
    // still be on now.
    if (training && fTraining)
        TrainingUserMovePlayed(wrongMoveMadeBefore);
}

// The ply just played leads into the current position; the list holds at most 30 entries,
// so a 31st move leading in is not recorded.
void TEbookWindow::AddPlayedMoveLeadingIn()
{
    TPositionInformation& info = *fPositionInformation;
    const TUnMove& played = fPastUnMoves[fNumberOfPliesPlayed];
    if (FindUnCandidateMove(played, info.NumberOfUnCandidates, info.UnCandidateArray) ||
        info.NumberOfUnCandidates >= kMaxCandidates)
        return;
    // The list is 1-based: with 4 entries the count becomes 5 and the new move goes to index 5.
    ++info.NumberOfUnCandidates;
    info.UnCandidateArray[info.NumberOfUnCandidates] = played;
    fBookNeedsUpdated = true;
}

// Plays a move given as text and squares on the parser, the diagram if animate is set, and the
// stored line. It returns false when the line is full. The caller updates the book beforehand and
// calls GetPositionInformation after success, since neither happens here.
bool TEbookWindow::MakeMove(const std::string& notation, const ChessMoveType& move, bool animate)
{
    if (fNumberOfPliesPlayed >= kMaxPlies) {
        ShowModalMessage("MakeMove() No more moves can be played.");
        return false;
    }
    // Keeps the text before the first comma, or the whole text if there is none, as
    // RecordPlayedMove rejects a comma. The parser gets a cleaned copy, while this text is what
    // the line records.
    const std::string text = notation.substr(0, notation.find(','));
    Str255 cleaned(text);
    CleanUpNotation(cleaned, gPreferences.KingLetter, gPreferences.QueenLetter, gPreferences.RookLetter,
                    gPreferences.BishopLetter, gPreferences.KnightLetter);
    fParser->SetNotation(cleaned.view());
    if (!fParser->NotationIsLegal())
        InternalCheckFailure("MakeMove() Illegal move");
    fParser->MakeMoveNotation();
    const SquareType square1 = fParser->RefreshSquare1;
    const SquareType square2 = fParser->RefreshSquare2;
    if (animate) {
        // The further squares are set before the animation, which is given just the move itself.
        for (SquareType square : {square1, square2})
            if (square != -1)
                fChessDiagram->PutPieceOnSquare(fParser->PieceOnSquare(square), square);
        T2DPieceLibraryPNG* library = fChessDiagram->GetPieceLibrary();
        // Without a piece library or with an animation speed of 0 or less, the finished board is
        // shown in one step.
        if (!library || library->GetAnimationSpeed() <= 0) {
            fChessDiagram->SetBoard(*fParser->GetBoard());
            fChessDiagram->Draw();
        } else {
            fChessDiagram->AnimateMove(move);
        }
    }
    RecordPlayedMove(move, text, *fParser->GetBoard(), square1, square2);
    fBackedUpFromMove.FromSquare = -1;
    return true;
}

// Appends one ply to the line. Afterwards fPastBoards[n] is the board after n plies and
// fPastMoves[n] the move that led to it.
void TEbookWindow::RecordPlayedMove(const ChessMoveType& move, const std::string& notation,
                                    const ChessBoardType& boardAfter, SquareType square1, SquareType square2)
{
    if (notation.empty())
        InternalCheckFailure("RecordPlayedMove() The notation is empty.");
    if (notation.find(',') != std::string::npos)
        InternalCheckFailure("Comma in notation");
    if (fNumberOfPliesPlayed >= kMaxPlies)
        InternalCheckFailure("RecordPlayedMove() No more moves can be played.");
    // With 4 plies played, ply becomes 5: the un-move is built from board 4, the board before the
    // move, and boardAfter is stored as board 5. The limit is checked before this increment, so a
    // full line is not written past its end.
    const int ply = ++fNumberOfPliesPlayed;
    fPastUnMoves[ply] = MakeUnMove(fPastBoards[ply - 1], move, square1, square2);
    fPastBoards[ply] = boardAfter;
    fPastMoves[ply] = move;
    fPastNotations[ply] = Str255(notation);
    fPastRefreshSquares[ply] = {square1, square2};
}

// Candidates

void TEbookWindow::PlayHighlightedCandidate()
{
    // Guards against a second call arriving while the first is still running; that call plays
    // nothing.
    if (fCalled_PlayHighlightedCandidate) {
        if (gPreferences.DebugBeepForOvercalls)
            InternalCheckFailure("PlayHighlightedCandidate() was overcalled.");
        return;
    }
    fCalled_PlayHighlightedCandidate = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{fCalled_PlayHighlightedCandidate};

    // Candidates count from 1, so 0 means that none is highlighted.
    const int k = HighlightedCandidate();
    if (k == 0) {
        SoundBeep();
        return;
    }
    UpdateTheBook();
    // A copy, because the record in the array belongs to the position that is about to be left.
    const TCandidateRecord candidate = fPositionInformation->CandidateArray[k];
    if (MakeMove(candidate.Notation.str(), candidate.Move, true))
        GetPositionInformation();
}

void TEbookWindow::HandleSelectedMove()
{
    PlayHighlightedCandidate();
    RefreshDisplays();
}

// Counts the click and restarts the timer, so a run of clicks is played together once the timer
// has run out undisturbed.
void TEbookWindow::CandidatePaneClick()
{
    ++fNumberOfCandidateMoveClicks;
    PlayAMoveTimer->start();
}

void TEbookWindow::PlayAMoveTimerTimer()
{
    PlayAMoveTimer->stop();
    while (fNumberOfCandidateMoveClicks > 0) {
        // Counted down before playing, so a move that throws is not tried again at the next
        // timeout.
        --fNumberOfCandidateMoveClicks;
        HandleSelectedMove();
    }
}

// Plays the highlighted candidate, then goes on while the position reached has exactly one. If the
// start has 3 candidates and the next positions have 1, 1 and 2, three moves are played and the
// line stops at the 2.
void TEbookWindow::ForwardToNextBranch()
{
    if (fCalled_ForwardToNextBranch) {
        if (gPreferences.DebugBeepForOvercalls)
            SoundBeep();
        return;
    }
    fCalled_ForwardToNextBranch = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{fCalled_ForwardToNextBranch};

    if (fPositionInformation->NumberOfCandidates == 0) {
        ShowModalMessage("VCRNextBranchButtonClick() - There are no candidates.");
        return;
    }
    ShowBusy(true);
    try {
        PlayHighlightedCandidate();
        int before = -1;
        // An unchanged ply count means that nothing was played and would loop for ever. The path
        // test ends a line of single candidates that repeats an earlier position.
        while (fNumberOfPliesPlayed != before && fPositionInformation->NumberOfCandidates == 1 &&
               !BoardIsOnMovePath(*fParser->GetBoard()) && fNumberOfPliesPlayed < kMaxPlies) {
            before = fNumberOfPliesPlayed;
            PlayHighlightedCandidate();
        }
    } catch (...) {
        ShowBusy(false);
        throw;
    }
    ShowBusy(false);
    RefreshDisplays();
}

// Going back

void TEbookWindow::BackOnePly()
{
    if (fNumberOfPliesPlayed == 0) {
        SoundBeep();
        return;
    }
    UpdateTheBook();
    // Read before the count goes down, while it still points at the move being taken back.
    fBackedUpFromMove = fPastMoves[fNumberOfPliesPlayed];
    --fNumberOfPliesPlayed;
    fParser->SetBoard(fPastBoards[fNumberOfPliesPlayed]);
    fChessDiagram->SetBoard(fPastBoards[fNumberOfPliesPlayed]);
    fChessDiagram->Draw();
    GetPositionInformation();
    RefreshDisplays();
}

void TEbookWindow::BackToLastBranch()
{
    if (fNumberOfPliesPlayed == 0) {
        SoundBeep();
        return;
    }
    UpdateTheBook();
    ShowBusy(true);
    try {
        // Takes back at least one ply, then continues while the position has a single candidate.
        // From ply 8, with one candidate at plies 7 and 6 and two at ply 5, it stops at 5.
        do {
            --fNumberOfPliesPlayed;
            fParser->SetBoard(fPastBoards[fNumberOfPliesPlayed]);
            GetPositionInformation();
            RealTimeBacksolveCurrentPosition();
            // Backsolved values are written before the next step back loads another position over
            // them.
            if (gPreferences.WantsRealTimeBackSolving)
                UpdateTheBook();
        } while (fPositionInformation->NumberOfCandidates == 1 && fNumberOfPliesPlayed > 0);
    } catch (...) {
        ShowBusy(false);
        throw;
    }
    ShowBusy(false);
    // The arrays keep their later entries, so the ply after the current one is still the last move
    // taken back.
    fBackedUpFromMove = fPastMoves[fNumberOfPliesPlayed + 1];
    GetPositionInformation();
    RefreshDisplays();
    ShowPositionWithScript();
}

void TEbookWindow::BackToStart()
{
    if (fNumberOfPliesPlayed == 0) {
        SoundBeep();
        return;
    }
    // Real-time backsolving has to visit the positions from the end of the line to the start, each
    // step updating the book before the next. Without it the line can drop straight to board 0.
    if (gPreferences.WantsRealTimeBackSolving) {
        UpdateTheBook();
        ShowBusy(true);
        try {
            while (fNumberOfPliesPlayed > 0) {
                --fNumberOfPliesPlayed;
                fParser->SetBoard(fPastBoards[fNumberOfPliesPlayed]);
                GetPositionInformation();
                RealTimeBacksolveCurrentPosition();
                UpdateTheBook();
            }
        } catch (...) {
            ShowBusy(false);
            throw;
        }
        ShowBusy(false);
    } else {
        UpdateTheBook();
        fNumberOfPliesPlayed = 0;
        fParser->SetBoard(fPastBoards[0]);
        GetPositionInformation();
    }
    fBackedUpFromMove = fPastMoves[1];
    RefreshDisplays();
    ShowPositionWithScript();
}

// A click on a move of the list goes back to the position in which that move was played.
void TEbookWindow::PastMovesGridCellClick(int row, int column)
{
    // If White began, row 2 column 1 gives 5, the position after five plies in which ply 6 was
    // played. If Black began, the first cell is unused and the same click gives 4.
    int target = row * 2 + column - (fPastBoards[0].WhiteOnMove ? 0 : 1);
    // A cell before the first move counts as the start, and one beyond the line leaves the
    // position as it is.
    target = std::clamp(target, 0, static_cast<int>(fNumberOfPliesPlayed));
    while (fNumberOfPliesPlayed > target)
        BackOnePly();
}

// Jumps

void TEbookWindow::JumpToBoard(const ChessBoardType& board)
{
    fBackedUpFromMove.FromSquare = -1;
    fNumberOfPliesPlayed = 0;
    // The opening names found along the old line name none of the new one, which may be
    // played on before the delayed refresh runs (a bookmark, an imported game).
    if (fCodexaPlyNumbers) {
        fCodexaPlyNumbers->clear();
        fCodexaCodes->clear();
        fCodexaDescriptions->clear();
    }
    fCodexaLookedUpBoards.clear();
    fPastBoards[0] = board;
    fParser->SetBoard(board);
    // The values a position not stored in the ebook keeps.
    TPositionInformation& info = *fPositionInformation;
    // Set before GetPositionInformation, so that they stand when the book has no entry for the
    // board.
    info.Board = board;
    info.NumericAssessment = kNoNumericAssessment;
    info.StaticInformantRate = kNoRate;
    info.BacksolvedInformantRate = kNoRate;
    info.OpeningCode = OpeningCodeType();
    info.TotalVariationsInTree = 1;
    GetPositionInformation();
    RefreshDisplays();
    ShowPositionWithScript();
}

void TEbookWindow::JumpToStartingPosition()
{
    UpdateTheBook();
    JumpToBoard(fStartingChessBoard);
}

TSetupPositionDialog* TEbookWindow::SetupPositionDialog()
{
    // Created on first use and kept for later calls; as a child of the window it is deleted by Qt.
    if (!fSetupPositionDialog)
        fSetupPositionDialog = new TSetupPositionDialog(this);
    return fSetupPositionDialog;
}

void TEbookWindow::AskToSetupPosition()
{
    if (BookOpenedReadOnly()) {
        ShowModalMessage("This book was opened \"read only.\"");
        return;
    }
    TSetupPositionDialog* dialog = SetupPositionDialog();
    if (!dialog->Execute(fBook.get(), *fParser->GetBoard()))
        return;
    // Saves the position being left before the jump replaces it.
    UpdateTheBook();
    const ChessBoardType board = dialog->GetBoard();
    const std::string name = dialog->GetBoardName();
    if (!name.empty())
        fBook->UpdateBoardName(board, BoardNameType(name));
    JumpToBoard(board);
    // Set after the jump, so that this second update applies to the new board even though no move
    // has been played from it.
    fBookNeedsUpdated = true;
    UpdateTheBook();
}

// Typed moves

void TEbookWindow::PlayTypedMove()
{
    if (fNumberOfPliesPlayed >= kMaxPlies) {
        ShowModalMessage("No more moves can be played.");
        return;
    }
    UpdateTheBook();
    const Str255 typed(MoveEntryPane->text().toStdString());
    // A single character cannot name a move; the shortest, such as e4, has two.
    if (typed.str().size() <= 1) {
        SoundBeep();
        return;
    }
    // Taken from the text as typed, because the move is later built from the cleaned notation. It
    // is put back on the move below.
    const DiacriticType glyph = DiacriticFromString(typed.view());
    Str255 cleaned = typed;
    CleanUpNotation(cleaned, gPreferences.KingLetter, gPreferences.QueenLetter, gPreferences.RookLetter,
                    gPreferences.BishopLetter, gPreferences.KnightLetter);
    if (cleaned.str().empty()) {
        SoundBeep();
        return;
    }
    // Coordinate input such as e2e4 is turned into short notation. An empty result is refused
    // together with illegal moves.
    if (IsCoordinateNotation(cleaned.view()))
        cleaned = fParser->ShortAlgebraicNotationFor(cleaned.view());
    fParser->SetNotation(cleaned.view());
    if (cleaned.str().empty() || !fParser->NotationIsLegal()) {
        SoundBeep();
        return;
    }
    // Cleared once the move is known to be legal, so a rejected entry stays in the field to be
    // corrected.
    MoveEntryPane->clear();
    ChessMoveType move = fParser->GetChessMove();
    move.Diacritic = glyph;
    Str255 moveText = fParser->NotationFor(move);

    bool isCandidate = false;
    // SameMove compares squares and promotion but not the glyph, so a typed e4! matches a stored
    // e4.
    for (int i = 1; i <= fPositionInformation->NumberOfCandidates && !isCandidate; ++i)
        isCandidate = SameMove(fPositionInformation->CandidateArray[i].Move, move);
    if (fTraining && !TrainingTypedMoveIsAccepted(move, isCandidate))
        return;
    DiacriticToString(move, moveText);
    if (!isCandidate) {
        AddCandidate(move, moveText);
        fBookNeedsUpdated = true;
    }
    // Stores a candidate just added before MakeMove leaves this position.
    UpdateTheBook();
    if (!MakeMove(moveText.str(), move, true))
        return;
    GetPositionInformation();
    AddPlayedMoveLeadingIn();
    RefreshDisplays();
}

// The path as a whole

bool TEbookWindow::BoardIsOnMovePath(const ChessBoardType& board) const
{
    // Stops short of the current ply, whose own board would otherwise match when the current
    // position is asked about.
    for (int ply = 1; ply < fNumberOfPliesPlayed; ++ply)
        if (BoardsAreEqual(fPastBoards[ply], board))
            return true;
    return false;
}

void TEbookWindow::GetMoves(MoveArrayType& moves, int& count) const
{
    count = 0;
    // The moves are given out only for a line from the normal starting position; for other starts
    // the count is 0 and the array is left untouched. Entries are filled from index 1.
    if (!BoardsAreEqual(fPastBoards[0], fStartingChessBoard))
        return;
    count = fNumberOfPliesPlayed;
    for (int ply = 1; ply <= count; ++ply)
        moves[ply] = fPastMoves[ply];
}
