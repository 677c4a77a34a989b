// The game window's line of moves: playing a move, the six navigation commands, moves made
// on the board (new ones become candidates of the temporary ebook), the edits of the
// current position and the engine pane.

#include "GameWindow.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>

#include "2DPieceLibraryPNG.h"
#include "Book45.h"
#include "BoardGlyphs.h"
#include "ChessDiagram2D.h"
#include "ChessEngineController.h"
#include "EngineAnalysisText.h"
#include "Globals.h"
#include "Utils.h"

namespace {

constexpr int kSignSide = 20;

// The controller pointer may be null, so it is tested before the call; the engine pane's methods
// ask here before they touch the controller.
bool EngineConnected() { return gChessEngineController && gChessEngineController->Connected(); }

// Works on a copy, so the caller's text stays as it was: MakeMove gives the cleaned form to the
// parser but records the original notation.
Str255 CleanedNotation(const std::string& text)
{
    Str255 cleaned(text);
    CleanUpNotation(cleaned, gPreferences.KingLetter, gPreferences.QueenLetter, gPreferences.RookLetter,
                    gPreferences.BishopLetter, gPreferences.KnightLetter);
    return cleaned;
}

// Text that has not changed is left alone, because setPlainText resets the cursor and scroll
// position, and the engine timer brings the same line again and again. New text is shown from its
// start.
void ShowText(QPlainTextEdit* memo, const QString& text)
{
    if (memo->toPlainText() == text)
        return;
    memo->setPlainText(text);
    memo->moveCursor(QTextCursor::Start);
}

} // namespace

// Playing one move

void TGameWindow::RecordPly(const ChessMoveType& move, const std::string& notation, const ChessBoardType& before)
{
    if (notation.empty())
        InternalCheckFailure("TGameWindow.MakeMove() The move text is empty.");
    // Must run after the parser has made the move, since the new board and the refresh squares are
    // read from it. Index 0 of fPastBoards is the starting board, so the first move gives n = 1:
    // fPastBoards[1] is the board after it, while fPastUnMoves[1] is built from the board before
    // it. The callers check kMaxPlies beforehand.
    const int n = ++fNumberOfPliesPlayed;
    fPastUnMoves[n] = MakeUnMove(before, move, fParser->RefreshSquare1, fParser->RefreshSquare2);
    fPastBoards[n] = *fParser->GetBoard();
    fPastMoves[n] = move;
    fPastNotations[n] = Str255(notation);
}

// Plays the move in the parser and records it, but does not read the new position; the callers do
// that with ReadPosition. At the ply limit or on an illegal move it returns with
// fNumberOfPliesPlayed unchanged, which is how the forward commands notice that nothing was
// played.
void TGameWindow::MakeMove(const std::string& notation, const ChessMoveType& move, bool animate)
{
    if (fNumberOfPliesPlayed >= kMaxPlies)
        return;
    const Str255 cleaned = CleanedNotation(notation);
    fParser->SetNotation(cleaned.view());
    if (!fParser->NotationIsLegal()) {
        ShowModalMessage("MakeMove() Illegal move " + notation);
        return;
    }
    // A copy, because MakeMoveNotation changes the parser's board and RecordPly still needs the
    // one before the move.
    const ChessBoardType before = *fParser->GetBoard();
    fParser->MakeMoveNotation();
    if (animate) {
        // A refresh square of -1 means there is none to redraw. The piece comes from the parser,
        // which already holds the position after the move.
        for (SquareType square : {fParser->RefreshSquare1, fParser->RefreshSquare2})
            if (square != -1)
                fChessDiagram->PutPieceOnSquare(fParser->PieceOnSquare(square), square);
        T2DPieceLibraryPNG* library = fChessDiagram->GetPieceLibrary();
        // Without a piece library or with an animation speed of zero or less, the final board is
        // drawn at once.
        if (!library || library->GetAnimationSpeed() <= 0) {
            fChessDiagram->SetBoard(*fParser->GetBoard());
            fChessDiagram->Draw();
        } else {
            fChessDiagram->AnimateMove(move);
        }
    }
    RecordPly(move, notation, before);
}

void TGameWindow::PlaySelectedCandidate(bool animate)
{
    const int k = SelectedCandidate();
    if (k == 0) {
        SoundBeep();
        return;
    }
    // Pending edits must be stored before the move: StorePosition files them under the parser's
    // current board, and ReadPosition afterwards replaces the position's data and drops the edit
    // flag.
    StorePosition();
    const TCandidateRecord candidate = fPositionInformation.CandidateArray[k];
    MakeMove(candidate.Notation.str(), candidate.Move, animate);
    ReadPosition();
}

void TGameWindow::PlaySelectedCandidateAndRefresh()
{
    PlaySelectedCandidate(true);
    RefreshDisplay();
}

// Navigation

void TGameWindow::BackToStart()
{
    // Comes before the parser is set back, so that edits are stored under the position they belong
    // to. The records of later plies are not erased; setting the count to 0 puts them out of use
    // until RecordPly overwrites them.
    StorePosition();
    fNumberOfPliesPlayed = 0;
    fParser->SetBoard(fPastBoards[0]);
    ReadPosition();
    RefreshDisplay();
    ShowBoard();
}

void TGameWindow::BackOnePly()
{
    if (fNumberOfPliesPlayed == 0) {
        SoundBeep();
        return;
    }
    StorePosition();
    // Lowered first, so that it indexes the board to return to: from ply 3 it becomes 2, and
    // fPastBoards[2] is the board before the third move.
    --fNumberOfPliesPlayed;
    fParser->SetBoard(fPastBoards[fNumberOfPliesPlayed]);
    fChessDiagram->SetBoard(fPastBoards[fNumberOfPliesPlayed]);
    fChessDiagram->Draw();
    ReadPosition();
    RefreshDisplay();
}

void TGameWindow::BackToLastBranch()
{
    if (fNumberOfPliesPlayed == 0)
        return;
    StorePosition();
    ShowBusy(true);
    try {
        // Goes back at least one ply, then on through positions with exactly one candidate. From
        // ply 10, with one candidate at plies 9 and 8 and two at ply 7, it stops at 7; otherwise
        // it ends at the start.
        do {
            --fNumberOfPliesPlayed;
            fParser->SetBoard(fPastBoards[fNumberOfPliesPlayed]);
            ReadPosition();
        } while (fPositionInformation.NumberOfCandidates == 1 && fNumberOfPliesPlayed > 0);
    } catch (...) {
        // The busy state is taken off before the exception goes on, or the window would stay busy
        // after a failed read.
        ShowBusy(false);
        throw;
    }
    ShowBusy(false);
    ReadPosition();
    RefreshDisplay();
    ShowBoard();
}

void TGameWindow::ForwardToNextBranch()
{
    StorePosition();
    if (fPositionInformation.NumberOfCandidates == 0)
        return;
    for (;;) {
        // The first step follows the candidate selected in the pane, even where there are several.
        // Later steps take the single candidate, whose row FillCandidatePane has selected after
        // each read.
        if (SelectedCandidate() == 0) {
            SoundBeep();
            break;
        }
        const int before = fNumberOfPliesPlayed;
        // Played without animation: the diagram is left alone during the walk and ShowBoard brings
        // it up to date at the end.
        PlaySelectedCandidate(false);
        // A step that plays nothing (an illegal stored move, the 500-ply limit) ends the walk.
        if (fNumberOfPliesPlayed == before || fNumberOfPliesPlayed >= kMaxPlies)
            break;
        // Several candidates are a branch and none is the end of the line; both stop the walk.
        if (fPositionInformation.NumberOfCandidates != 1)
            break;
        const int n = fNumberOfPliesPlayed;
        bool repeated = false;
        // Single candidates can lead round in a circle, which would otherwise be walked until the
        // ply limit. If the board at ply 9 equals the one at ply 5, the walk ends at ply 9.
        for (int i = 1; i < n && !repeated; ++i)
            repeated = BoardsAreEqual(fPastBoards[i], fPastBoards[n]);
        if (repeated)
            break;
    }
    ReadPosition();
    RefreshDisplay();
    ShowBoard();
}

void TGameWindow::ForwardToEndOfGame()
{
    // Off the loaded game's line, or at its end, the command acts as a step to the next branch.
    if (!GameContinuesHere()) {
        ForwardToNextBranch();
        return;
    }
    StorePosition();
    do {
        // The moves of fGame count from 1, so with n plies played the next one is at n + 1.
        const ChessMoveType& next = fGame.Moves[fNumberOfPliesPlayed + 1];
        int k = 1;
        // GameContinuesHere has just found this move among the candidates, before the loop or in
        // its condition, so k stops at a valid entry.
        while (k <= fPositionInformation.NumberOfCandidates && !MovesAreEqual(fPositionInformation.CandidateArray[k].Move, next))
            ++k;
        const TCandidateRecord candidate = fPositionInformation.CandidateArray[k];
        const std::string text = candidate.Notation.str();
        const Str255 cleaned = CleanedNotation(text);
        // Tested here as well as in MakeMove, so that an illegal stored move ends the walk with
        // this command's own message.
        fParser->SetNotation(cleaned.view());
        if (!fParser->NotationIsLegal()) {
            ShowModalMessage("Forward to end of game was passed an illegal move. " + text);
            break;
        }
        const int before = fNumberOfPliesPlayed;
        MakeMove(text, candidate.Move, false);
        ReadPosition();
        // MakeMove played nothing, so another round would meet the same position again.
        if (fNumberOfPliesPlayed == before)
            break;
    } while (fPositionInformation.NumberOfCandidates > 0 && GameContinuesHere());
    ReadPosition();
    RefreshDisplay();
    ShowBoard();
}

// Moves made on the board

void TGameWindow::HandleBoardMove()
{
    ChessMoveType move = fChessDiagram->GetChessMove();
    if (fNumberOfPliesPlayed >= kMaxPlies) {
        ShowModalMessage("No more moves can be played.");
        // Puts the piece back on its square in the diagram, since the move is refused.
        fChessDiagram->RefreshSquare(move.FromSquare);
        return;
    }
    if (!CompleteDiagramMove(*fChessDiagram, *fParser, move))
        return;
    // Read now, because the square no longer holds the piece once the parser has made the move; it
    // is drawn on the target square below.
    const PieceType piece = fParser->PieceOnSquare(move.FromSquare);
    const Str255 notation = fParser->NotationFor(move);
    // A piece dropped on its own square, or a move for which the parser has no notation, is taken
    // back on the diagram.
    if (move.FromSquare == move.ToSquare || notation.str().empty()) {
        fChessDiagram->RefreshSquare(move.FromSquare);
        return;
    }
    if (!HaveTemporaryBook()) {
        fChessDiagram->RefreshSquare(move.FromSquare);
        return;
    }
    if (!FindCandidateMove(move, fPositionInformation.NumberOfCandidates, fPositionInformation.CandidateArray)) {
        // AddCandidate returns no result, so its success is read from the count: it stays the same
        // when the list is full, the move is illegal or its data cannot be read.
        const int before = fPositionInformation.NumberOfCandidates;
        AddCandidate(move, notation);
        // A move that could not become a candidate is not played.
        if (fPositionInformation.NumberOfCandidates == before) {
            fChessDiagram->RefreshSquare(move.FromSquare);
            fChessDiagram->RefreshSquare(move.ToSquare);
            return;
        }
        fBookNeedsUpdated = true;
    }
    fChessDiagram->PutPieceOnSquare(kEmpty, move.FromSquare);
    fChessDiagram->PutPieceOnSquare(move.PromotionPiece != 0 ? move.PromotionPiece : piece, move.ToSquare);
    // Writes a newly added candidate while the parser still holds the position it belongs to;
    // after MakeMoveNotation it would be filed under the next board.
    StorePosition();
    fParser->SetNotation(notation.view());
    if (!fParser->NotationIsLegal())
        InternalCheckFailure("TGameWindow.HandleBoardMove() Illegal move");
    const ChessBoardType before = *fParser->GetBoard();
    fParser->MakeMoveNotation();
    RecordPly(move, notation.str(), before);
    for (SquareType square : {fParser->RefreshSquare1, fParser->RefreshSquare2})
        if (square != -1)
            fChessDiagram->PutPieceOnSquare(fParser->PieceOnSquare(square), square);
    fChessDiagram->AddCommand("CC");
    ReadPosition();
    TPositionInformation& info = fPositionInformation;
    const TUnMove& played = fPastUnMoves[fNumberOfPliesPlayed];
    // The new position also keeps the move that led to it, unless it is there already or the list
    // is full. This has to follow ReadPosition, which replaces the lists and clears
    // fBookNeedsUpdated; the flag set here makes the next StorePosition write the entry.
    if (!FindUnCandidateMove(played, info.NumberOfUnCandidates, info.UnCandidateArray) &&
        info.NumberOfUnCandidates < kMaxCandidates) {
        ++info.NumberOfUnCandidates;
        info.UnCandidateArray[info.NumberOfUnCandidates] = played;
        fBookNeedsUpdated = true;
    }
    RefreshDisplay();
    fChessDiagram->Draw();
}

void TGameWindow::AddCandidate(const ChessMoveType& move, const Str255& notation)
{
    if (!HaveTemporaryBook())
        return;
    StorePosition();
    TPositionInformation& info = fPositionInformation;
    if (info.NumberOfCandidates >= kMaxCandidates) {
        ShowModalMessage("TGameWindow.AddCandidate() no more candidates can be added. ");
        return;
    }
    // The parser is moved on to the child board below and must return to this one.
    const ChessBoardType saved = *fParser->GetBoard();
    const Str255 cleaned = CleanedNotation(notation.str());
    fParser->SetNotation(cleaned.view());
    if (!fParser->NotationIsLegal()) {
        ShowModalMessage("TGameWindow.AddCandidate() has an illegal move. " + notation.str());
        return;
    }
    // The array counts from 1, so the raised count is the new entry's index. The entry is then
    // reset to clear anything a removed candidate left there.
    const int k = ++info.NumberOfCandidates;
    TCandidateRecord& candidate = info.CandidateArray[k];
    candidate = TCandidateRecord{};
    candidate.Move = move;
    candidate.Notation = notation;
    fParser->MakeMoveNotation();
    const ChessBoardType child = *fParser->GetBoard();
    // Only a child position that the ebook lacks gets a record, so an existing assessment is not
    // overwritten. The new record takes its rates, opening code and certainty from the current
    // position.
    if (!fBook->BoardExists(child)) {
        TPositionInformation record;
        record.Board = child;
        record.StaticInformantRate = info.StaticInformantRate;
        record.BacksolvedInformantRate = info.BacksolvedInformantRate;
        record.OpeningCode = info.OpeningCode;
        record.Certainty = info.Certainty;
        record.NumericAssessment = kNoNumericAssessment;
        fBook->UpdateEverything(record);
    }
    // GetInformationForCandidate works out the notation from the parser's board, so the parent
    // position must be back first.
    fParser->SetBoard(saved);
    try {
        GetInformationForCandidate(k);
    } catch (const EDatabaseProblem& problem) {
        ShowModalErrorMessage(problem.what());
        // Undoes the addition, so that the list has no half-filled entry and HandleBoardMove sees
        // an unchanged count.
        info.CandidateArray[k] = TCandidateRecord{};
        --info.NumberOfCandidates;
    }
}

// Edits

void TGameWindow::SetStaticRateFromBox(int index)
{
    if (index < 0 || index > 9)
        return;
    // Entry 0 of the box means no rate and entries 1 to 9 stand for the values 0 to 8: index 3
    // gives value 2. RefreshDisplay does the reverse.
    fPositionInformation.StaticInformantRate = index == 0 ? kNoRate : static_cast<InformantRateType>(index - 1);
    InformantRateBox->setCurrentIndex(index);
    fBookNeedsUpdated = true;
}

void TGameWindow::MakeThisTheLastPositionInTheGame()
{
    const int n = fNumberOfPliesPlayed;
    for (int i = 1; i <= n; ++i)
        fGame.Moves[i] = fPastMoves[i];
    fGame.NumberOfMoves = n;
    if (fPositionInformation.NumberOfCandidates > 0) {
        // Clears from the last entry down; the index is the count before it is lowered, so with
        // three candidates entries 3, 2 and 1 are reset. The flag makes the next StorePosition
        // write the empty list.
        while (fPositionInformation.NumberOfCandidates > 0)
            fPositionInformation.CandidateArray[fPositionInformation.NumberOfCandidates--] = TCandidateRecord{};
        CandidatePane->clear();
        fBookNeedsUpdated = true;
    }
    ShowHeader();
}

// Engine pane

void TGameWindow::StartChessEngineConversation()
{
    // The host is asked to start an engine if none is connected. The connection is tested again
    // afterwards, since the start may not have succeeded.
    if (!EngineConnected() && fHost)
        fHost->StartChessEngine();
    if (EngineConnected()) {
        StartEngineButton->hide();
        StopEngineButton->show();
        ChessEngineRefreshTimer->start();
        // The best-move buttons have no action in this window, so they stay hidden.
        DepthSignLabel->setText("Depth:");
        EngineNicknameLabel->setText(QString::fromStdString(gChessEngineController->GetEngineNickname()));
        EngineNicknameLabel->show();
        // Must be set before the position is sent, because SendPositionToEngine clears the pane
        // instead while this is false.
        fUsingChessEngine = true;
        gChessEngineController->StartTalkingWithThisWindow(this);
        SendPositionToEngine();
    } else {
        StartEngineButton->show();
        StopEngineButton->hide();
        ChessEngineRefreshTimer->stop();
        EnginePlayEnginesBestMoveButton->hide();
        EnginePlayEnginesBestLineButton->hide();
        EngineNicknameLabel->clear();
        EngineNicknameLabel->hide();
        fUsingChessEngine = false;
    }
}

void TGameWindow::StopChessEngineConversation()
{
    if (EngineConnected())
        gChessEngineController->StopAnalyzing();
    // From here on RefreshEnginePane returns early. The last analysis stays on view until the next
    // SendPositionToEngine clears it.
    fUsingChessEngine = false;
    ChessEngineRefreshTimer->stop();
    StartEngineButton->show();
    StopEngineButton->hide();
}

void TGameWindow::SendPositionToEngine()
{
    if (!EngineConnected() || !fUsingChessEngine) {
        ClearEnginePane();
        return;
    }
    gChessEngineController->SendEPDPositionToEngine(fParser->GetEPDString(), fNumberOfPliesPlayed,
                                                     fParser->WhiteOnMove(), true);
}

void TGameWindow::ClearEnginePane()
{
    for (QLabel* label : {EngineInformantRateLabel, EngineNumericAssessmentLabel, EngineCopyrightLabel,
                          EngineNodeCountLabel, EngineDepthLabel, DepthSignLabel, EngineNicknameLabel})
        label->clear();
    // The property holds the letter whose sign the label shows as a picture, so it is emptied
    // together with the picture.
    EngineInformantRateLabel->setProperty("InformantLetter", QString());
    EnginepvMemo1->clear();
    EnginepvMemo2->clear();
    EnginePlayEnginesBestMoveButton->hide();
    EnginePlayEnginesBestLineButton->hide();
}

void TGameWindow::RefreshEnginePane()
{
    if (!EngineConnected() || !fUsingChessEngine)
        return;
    auto showLetter = [this](const std::string& letter) {
        EngineInformantRateLabel->setProperty("InformantLetter", QString::fromStdString(letter));
        if (letter.empty())
            EngineInformantRateLabel->clear();
        else
            EngineInformantRateLabel->setPixmap(InformantSignPixmap(letter[0], kSignSide));
    };
    // A finished game has nothing to analyse, so the result takes the place of the engine's lines
    // and the method returns before asking the engine for its figures.
    const bool stalemate = fParser->IsStalemate();
    if (stalemate || fParser->IsCheckmate()) {
        showLetter(stalemate ? StalemateLetter() : CheckmateLetter(fParser->WhiteOnMove()));
        ShowText(EnginepvMemo1, stalemate ? QStringLiteral("Stalemate") : QStringLiteral("Checkmate"));
        EnginepvMemo2->clear();
        EngineNodeCountLabel->clear();
        EngineDepthLabel->clear();
        return;
    }
    TChessEngineController& engine = *gChessEngineController;
    const int score = static_cast<int>(engine.GetScore());
    EngineNicknameLabel->setText(QString::fromStdString(engine.GetEngineNickname()));
    if (EngineScoreIsShown(score))
        EngineNumericAssessmentLabel->setText(QString::fromStdString(EngineScoreText(score)));
    EngineNodeCountLabel->setText(
        QString::fromStdString(InsertThousandsSeparators(std::to_string(engine.GetNodeCount()))));
    EngineDepthLabel->setText(QString::number(engine.GetDepth()));
    ShowText(EnginepvMemo1, FigurineNotation(engine.GetPrincipleVariation()));
    ShowText(EnginepvMemo2, FigurineNotation(engine.GetSecondaryVariation()));
    EngineCopyrightLabel->setText(QString::fromStdString(engine.GetCopyright()));
    showLetter(InformantLetterForScore(score, TInformantScoreThresholds::FromPreferences()));
}
