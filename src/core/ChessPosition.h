#pragma once
// One chess position held as a packed ChessBoardType, its EPD text and its canonical
// orientation (the ebook's position key is built from the normalised board).

#include <string>
#include <string_view>

#include "DiagramTypes.h"
#include "ShortString.h"

// Units digit 8 or 9, below 0 or above 77.
inline constexpr bool SquareIsOffBoard(int square)
{
    return square < 0 || square > 77 || square % 10 >= 8;
}

// Why a board is not a position the move rules can play from.
enum class TBoardProblem {
    kNone,
    kBadPiece,              // a square holds no piece code
    kKings,                 // a side without exactly one king
    kPawnOnEdgeRank,        // a pawn on the first or last rank
    kSideNotToMoveInCheck,  // the side that has just moved left its king in check
};
TBoardProblem BoardProblem(const ChessBoardType& board);

class TChessPosition {
public:
    TChessPosition();   // the standard initial position

    PChessBoardType GetBoard() { return &fBoard; }
    const ChessBoardType* GetBoard() const { return &fBoard; }
    void SetBoard(const ChessBoardType& board) { fBoard = board; }

    PieceType PieceOnSquare(int square) const;
    void PutPieceOnSquare(PieceType piece, int square);
    bool SomethingOn(int square) const { return PieceOnSquare(square) != kEmpty; }
    SquareType SquareOfKingOnMove() const;
    bool NoPawns() const;

    bool WhiteOnMove() const { return fBoard.WhiteOnMove; }
    bool WhiteCanCastleKingside() const { return fBoard.WhiteCanCastleKingside; }
    bool WhiteCanCastleQueenside() const { return fBoard.WhiteCanCastleQueenside; }
    bool BlackCanCastleKingside() const { return fBoard.BlackCanCastleKingside; }
    bool BlackCanCastleQueenside() const { return fBoard.BlackCanCastleQueenside; }
    SquareType EnPassantSquare() const { return fBoard.EnPassantSquare; }
    void SetWhiteOnMove(bool v) { fBoard.WhiteOnMove = v; }
    void SetWhiteCanCastleKingside(bool v) { fBoard.WhiteCanCastleKingside = v; }
    void SetWhiteCanCastleQueenside(bool v) { fBoard.WhiteCanCastleQueenside = v; }
    void SetBlackCanCastleKingside(bool v) { fBoard.BlackCanCastleKingside = v; }
    void SetBlackCanCastleQueenside(bool v) { fBoard.BlackCanCastleQueenside = v; }
    void SetEnPassantSquareTo(SquareType s) { fBoard.EnPassantSquare = s; }

    // Placement, side, castling and en-passant fields separated by single blanks.
    Str255 GetEPDString() const;
    // Reads the first four EPD/FEN fields; false (board untouched) when they cannot be read
    // or do not make a position (see BoardProblem).
    bool MakeBoardFromEPD(ChessBoardType& board, std::string_view text);

    void GetNormalization(bool& colours, bool& leftRight, bool& topBottom);
    PChessBoardType GetNormalizedBoard();

    // Square map of the three transformations (also applied to stored moves).
    static int TransformSquare(int square, bool colours, bool leftRight, bool topBottom);
    // The board put through the transformations, as GetNormalizedBoard builds it.
    static ChessBoardType TransformBoard(const ChessBoardType& board, bool colours, bool leftRight, bool topBottom);

    // Packed-board access without an object.
    static PieceType PieceAt(const ChessBoardType& board, int square);
    static void PutPieceAt(ChessBoardType& board, PieceType piece, int square);
    static ChessBoardType InitialBoard();

private:
    ChessBoardType fBoard;
    ChessBoardType fNormalizedBoard;
};
