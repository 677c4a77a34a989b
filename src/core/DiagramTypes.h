#pragma once
// Board and move types. Layouts are fixed: boards, moves and undo records are stored
// byte for byte in ebooks and compared as bytes.

#include <array>
#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "board words are stored little-endian");

// rank * 10 + file, both from 0: a1 = 0, h1 = 7, a8 = 70, h8 = 77. Units digit 8 or 9,
// negative or above 77: off the board. Range -21..98.
using SquareType = std::int8_t;

// 0 empty, 1..6 white pawn, knight, bishop, rook, queen, king, 7..12 the black ones.
using PieceType = std::uint8_t;

// Move annotation glyph: 1 none, 2 "!", 3 "!?", 4 "!!", 5 "?", 6 "?!", 7 "??".
using DiacriticType = std::uint8_t;

enum : PieceType {
    kEmpty = 0,
    kWhitePawn = 1, kWhiteKnight = 2, kWhiteBishop = 3, kWhiteRook = 4, kWhiteQueen = 5, kWhiteKing = 6,
    kBlackPawn = 7, kBlackKnight = 8, kBlackBishop = 9, kBlackRook = 10, kBlackQueen = 11, kBlackKing = 12,
};

enum : DiacriticType {
    kDiacriticNone = 1, kDiacriticGood = 2, kDiacriticInteresting = 3, kDiacriticBrilliant = 4,
    kDiacriticMistake = 5, kDiacriticDubious = 6, kDiacriticBlunder = 7,
};
static_assert(kWhitePawn == 1 && kWhiteKing == 6 && kBlackPawn == 7 && kBlackKing == 12);

// Named squares used by the castling and en-passant rules.
enum : SquareType {
    kA1 = 0, kB1 = 1, kC1 = 2, kD1 = 3, kE1 = 4, kF1 = 5, kG1 = 6, kH1 = 7,
    kA8 = 70, kB8 = 71, kC8 = 72, kD8 = 73, kE8 = 74, kF8 = 75, kG8 = 76, kH8 = 77,
};

struct ChessMoveType {
    SquareType FromSquare = 0;
    SquareType ToSquare = 0;
    PieceType PromotionPiece = 0;   // in the mover's colour; 0 for no promotion
    DiacriticType Diacritic = kDiacriticNone;
};
static_assert(sizeof(ChessMoveType) == 4);
using PChessMoveType = ChessMoveType*;

struct ChessBoardType {
    // 64 squares as 4-bit codes: index rank*8+file, word index/4, first square of a
    // word in the most significant nibble.
    std::uint16_t Squares[16];
    bool WhiteOnMove;
    bool WhiteCanCastleKingside;
    bool WhiteCanCastleQueenside;
    bool BlackCanCastleKingside;
    bool BlackCanCastleQueenside;
    SquareType EnPassantSquare;   // square of the pawn that just stepped two, 0 for none
};
static_assert(sizeof(ChessBoardType) == 38);
static_assert(sizeof(bool) == 1);
using PChessBoardType = ChessBoardType*;

// Undoes one move; also a move that leads into a position, seen from before the move.
struct TUnMove {
    SquareType FromSquare;
    SquareType ToSquare;
    SquareType OtherSquare1;   // castling rook square / en-passant pawn, -1 none
    SquareType OtherSquare2;   // castling rook square, -1 none
    PieceType FromSquarePiece;
    PieceType ToSquarePiece;
    PieceType OtherSquare1Piece;
    PieceType OtherSquare2Piece;
    bool WhiteOnMove;
    bool WhiteCanCastleKingside;
    bool WhiteCanCastleQueenside;
    bool BlackCanCastleKingside;
    bool BlackCanCastleQueenside;
    SquareType EnPassantSquare;
};
static_assert(sizeof(TUnMove) == 14);

using RefreshSquarePairType = std::array<SquareType, 2>;

inline constexpr bool IsWhitePiece(PieceType p) { return p >= 1 && p <= 6; }
inline constexpr bool IsBlackPiece(PieceType p) { return p >= 7 && p <= 12; }
inline constexpr PieceType OtherColourPiece(PieceType p) { return p == 0 ? 0 : (p <= 6 ? p + 6 : p - 6); }
inline constexpr int SquareRank(SquareType s) { return s / 10; }
inline constexpr int SquareFile(SquareType s) { return s % 10; }
