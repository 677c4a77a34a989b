/*
 * Finds move orders by taking moves back from a target board until the initial position turns up.
 * Run keeps the current path in fStack; ReadUnMoves lists the moves leading into a board, and
 * TakeBackUnMove makes the next board from one of them. When a finished board equals the initial
 * position, RecordMoveOrder reads the stack backward into a coded and a readable order and weeds
 * out redundant ones. Events and stop requests are polled along the way through the caller's
 * callbacks.
 */
#include "MoveOrderSearch.h"

#include "ChessPosition.h"
#include "Globals.h"
#include "MoveCode.h"
#include "TreeBook01.h"
#include "Utils.h"

namespace {

// Events are due after this much walking; the clock is read every few hundred boards.
constexpr std::uint64_t kEventsEveryMs = 50;
constexpr std::int64_t kBoardsPerClockRead = 256;

bool IsPawn(PieceType piece) { return piece == kWhitePawn || piece == kBlackPawn; }

} // namespace

// Works on a copy: the flags come from the record, then the old contents go back on the squares
// the move touched. Castling and en passant change more squares than from and to, hence the two
// other squares, where -1 means unused. Nothing is checked, so the record must belong to the move
// that produced this board.
ChessBoardType TakeBackUnMove(const ChessBoardType& after, const TUnMove& u)
{
    ChessBoardType board = after;
    board.WhiteOnMove = u.WhiteOnMove;
    board.WhiteCanCastleKingside = u.WhiteCanCastleKingside;
    board.WhiteCanCastleQueenside = u.WhiteCanCastleQueenside;
    board.BlackCanCastleKingside = u.BlackCanCastleKingside;
    board.BlackCanCastleQueenside = u.BlackCanCastleQueenside;
    board.EnPassantSquare = u.EnPassantSquare;
    TChessPosition::PutPieceAt(board, u.FromSquarePiece, u.FromSquare);
    TChessPosition::PutPieceAt(board, u.ToSquarePiece, u.ToSquare);
    if (u.OtherSquare1 != -1)
        TChessPosition::PutPieceAt(board, u.OtherSquare1Piece, u.OtherSquare1);
    if (u.OtherSquare2 != -1)
        TChessPosition::PutPieceAt(board, u.OtherSquare2Piece, u.OtherSquare2);
    return board;
}

// The record holds the pawn that moved, not what it became, so the new piece is read from the
// board after the move. A white pawn going to square 74 passes the 70 test and is looked up; one
// going to 64 is not. If the square holds a pawn or nothing, PromotionPiece keeps its default.
ChessMoveType MoveOfUnMove(const TUnMove& u, const ChessBoardType& after)
{
    ChessMoveType move;
    move.FromSquare = u.FromSquare;
    move.ToSquare = u.ToSquare;
    const bool lastRank = (u.FromSquarePiece == kWhitePawn && u.ToSquare >= 70) ||
                          (u.FromSquarePiece == kBlackPawn && u.ToSquare <= 7);
    if (lastRank) {
        const PieceType promoted = TChessPosition::PieceAt(after, u.ToSquare);
        if (!IsPawn(promoted) && promoted != kEmpty)
            move.PromotionPiece = promoted;
    }
    return move;
}

// Move numbers are written before odd entries only: k = 1 gives "1.", k = 3 gives 3 / 2 + 1 =
// "2.". This takes the first move to be White's. The parser is set to the matching board before
// each move, so boardsBefore needs at least as many entries as moves.
std::string LiteralMoveOrder(TChessParser& parser, const std::vector<ChessBoardType>& boardsBefore,
                             const std::vector<ChessMoveType>& moves)
{
    std::string text;
    for (std::size_t k = 1; k <= moves.size(); ++k) {
        if (k % 2 == 1)
            text += std::to_string(k / 2 + 1) + ".";
        parser.SetBoard(boardsBefore[k - 1]);
        text += parser.NotationFor(moves[k - 1]).str() + " ";
    }
    return text;
}

TMoveOrderSearch::TMoveOrderSearch(TTreeBook01& tree) : fTree(tree), fStartingChessBoard(TChessPosition::InitialBoard())
{
    fParser.SetPieceLetters(gPreferences.KingLetter, gPreferences.QueenLetter, gPreferences.RookLetter,
                            gPreferences.BishopLetter, gPreferences.KnightLetter);
    fParser.SetIndicateCaptures(true);
    fParser.SetIndicateChecks(true);
}

void TMoveOrderSearch::ProcessEvents()
{
    const std::uint64_t now = TickCountMilliseconds();
    // Zero means no earlier call in this run, so the first call records no gap. The time is taken
    // before the callback, so a slow callback counts toward the next gap.
    if (fLastEvents != 0)
        fMaxEventGapMs = std::max(fMaxEventGapMs, now - fLastEvents);
    fLastEvents = now;
    if (fProcessEvents)
        fProcessEvents();
}

// Once a stop is seen it holds until Run clears fDone, and the callback is not asked again.
bool TMoveOrderSearch::Stopped()
{
    if (!fDone && fStopRequested && fStopRequested())
        fDone = true;
    return fDone;
}

void TMoveOrderSearch::ReadUnMoves(Level& level, int depth, const std::vector<TUnMove>& line)
{
    TTalliskTreeCandidateArray candidates;
    TTalliskTreeUnCandidateArray unCandidates;
    std::int32_t candidateCount = 0, unCandidateCount = 0;
    std::int64_t white = 0, black = 0, draws = 0;
    std::uint16_t year = 0;
    fTree.FillInEverything(level.Board, candidates, candidateCount, unCandidates, unCandidateCount, white, black, draws,
                           year);
    level.UnMoves.clear();
    for (int i = 1; i <= unCandidateCount; ++i)
        level.UnMoves.push_back(unCandidates[i]);
    // A position the tree does not know is followed back along the line.
    const int ply = static_cast<int>(line.size()) + 1 - depth;
    // With a line of 10 plies, depth 1 gives ply 10 and so line[9], depth 10 gives ply 1 and
    // line[0], and depth 11 gives ply 0, where the line has nothing left to offer.
    if (level.UnMoves.empty() && ply >= 1)
        level.UnMoves.push_back(line[static_cast<std::size_t>(ply - 1)]);
    ++fBoardsPushed;
}

int TMoveOrderSearch::Repetitions(const ChessBoardType& board) const
{
    int count = 0;
    for (const Level& level : fStack)
        count += BoardsAreEqual(level.Board, board);
    return count;
}

void TMoveOrderSearch::Run(const ChessBoardType& target, const std::vector<TUnMove>& line)
{
    fEncodedMoveOrders.clear();
    fLiteralMoveOrders.clear();
    fMemoLines.clear();
    fBoardsPushed = 0;
    fMaxEventGapMs = 0;
    fLastEvents = 0;
    fDone = false;
    ProcessEvents();

    fStack.clear();
    // The stack never grows past this depth, so its levels are not moved by a reallocation.
    fStack.reserve(kMaxStackDepth);
    fStack.push_back({target, {}, 0});
    ReadUnMoves(fStack.back(), 1, line);
    std::size_t next = 1;
    // Each round goes down as far as it can, then finishes and pops one board. After a stop the
    // descent is skipped, so the rounds just unwind the stack; orders already found are kept.
    while (!fStack.empty()) {
        // Descend.
        while (!Stopped() && static_cast<int>(fStack.size()) < kMaxStackDepth &&
               next <= fStack.back().UnMoves.size()) {
            Level& top = fStack.back();
            top.Processing = static_cast<int>(next);
            Level child{TakeBackUnMove(top.Board, top.UnMoves[next - 1]), {}, 0};
            fStack.push_back(std::move(child));
            ReadUnMoves(fStack.back(), static_cast<int>(fStack.size()), line);
            if (!fEventsOnlyAfterOrders && fBoardsPushed % kBoardsPerClockRead == 0 &&
                TickCountMilliseconds() - fLastEvents >= kEventsEveryMs)
                ProcessEvents();
            // The new board is already on the stack and counts itself, so the break comes at its
            // fourth occurrence. That board is then finished without trying its own moves.
            if (Repetitions(fStack.back().Board) > kMaxRepetitions)
                break;
            next = 1;
        }
        // Finish the top board.
        if (BoardsAreEqual(fStack.back().Board, fStartingChessBoard))
            RecordMoveOrder();
        fStack.pop_back();
        // The parent resumes after the move it last took back: with Processing at 2 it tries move
        // 3, or is finished in turn if it has only two.
        if (!fStack.empty())
            next = static_cast<std::size_t>(fStack.back().Processing) + 1;
    }
    ProcessEvents();
}

void TMoveOrderSearch::RecordMoveOrder()
{
    // Entries 1..t of the stack, t the initial position: the moves in playing order are
    // those taken back at depths t-1 down to 1.
    std::vector<ChessMoveType> moves;
    std::vector<ChessBoardType> before;
    std::string encoded;
    // With four entries, d runs 3, 2, 1: fStack[3] holds the board before the first move, and the
    // move itself is the one being processed in fStack[2].
    for (std::size_t d = fStack.size() - 1; d >= 1; --d) {
        const Level& level = fStack[d - 1];
        const ChessMoveType move = MoveOfUnMove(level.UnMoves[static_cast<std::size_t>(level.Processing - 1)], level.Board);
        moves.push_back(move);
        before.push_back(fStack[d].Board);
        AppendMoveCode(encoded, move);
    }
    std::string literal = LiteralMoveOrder(fParser, before, moves);
    encoded.resize(std::min(encoded.size(), kMaxOrderLength));
    literal.resize(Utf8CutLength(literal, kMaxOrderLength));

    // Orders that extend the new one (or equal it) go; the lists stay parallel.
    for (std::size_t i = fEncodedMoveOrders.size(); i-- > 0;) {
        // Going from the end keeps the indexes still to be visited valid after an erase.
        if (fEncodedMoveOrders[i].starts_with(encoded)) {
            fEncodedMoveOrders.erase(fEncodedMoveOrders.begin() + static_cast<std::ptrdiff_t>(i));
            fLiteralMoveOrders.erase(fLiteralMoveOrders.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    // An earlier order that begins the new one makes it redundant, and it is then neither stored
    // nor reported. Only the first 240 characters of the new code are compared, so a longer stored
    // order cannot match as a beginning.
    const std::string_view head = std::string_view(encoded).substr(0, kPrefixCompareLength);
    for (const std::string& order : fEncodedMoveOrders)
        if (head.starts_with(order) || order == encoded)
            return;
    fEncodedMoveOrders.push_back(encoded);
    fLiteralMoveOrders.push_back(literal);
    fMemoLines.push_back(literal);
    if (fOrderFound)
        fOrderFound(static_cast<int>(fMemoLines.size()));
    ProcessEvents();
}
