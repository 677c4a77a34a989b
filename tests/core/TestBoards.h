#pragma once
// Boards for the tests, read from FEN text.

#include <gtest/gtest.h>

#include <string>

#include "ChessPosition.h"
#include "Parser.h"

inline ChessBoardType BoardFromFen(const std::string& fen)
{
    TChessPosition position;
    ChessBoardType board{};
    EXPECT_TRUE(position.MakeBoardFromEPD(board, fen)) << fen;
    return board;
}

// A board that the FEN reader would refuse (no king, a pawn on the last rank), put together
// square by square for the guards of the code that receives such boards from elsewhere.
// Placement and side only; no castling rights or en-passant square.
inline ChessBoardType UncheckedBoardFromFen(const std::string& fen)
{
    ChessBoardType board{};
    int rank = 7, file = 0;
    std::size_t i = 0;
    for (; i < fen.size() && fen[i] != ' '; ++i) {
        const char c = fen[i];
        if (c == '/') {
            --rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
        } else {
            static const std::string kLetters = "PNBRQKpnbrqk";
            TChessPosition::PutPieceAt(board, static_cast<PieceType>(kLetters.find(c) + 1), rank * 10 + file++);
        }
    }
    board.WhiteOnMove = i + 1 >= fen.size() || fen[i + 1] != 'b';
    return board;
}

inline std::string EpdOf(const ChessBoardType& board)
{
    TChessPosition position;
    position.SetBoard(board);
    return position.GetEPDString().str();
}

inline int Sq(const char* name) { return (name[1] - '1') * 10 + (name[0] - 'a'); }

inline ChessMoveType Move(const char* from, const char* to, PieceType promotion = 0)
{
    return ChessMoveType{static_cast<SquareType>(Sq(from)), static_cast<SquareType>(Sq(to)), promotion, 1};
}

// Plays moves given as text from a parser's current position; stops the test on a refusal.
inline void PlayLine(TChessParser& parser, std::initializer_list<const char*> moves)
{
    for (const char* m : moves) {
        parser.SetNotation(m);
        ASSERT_TRUE(parser.NotationIsLegal()) << m;
        parser.MakeMoveNotation();
    }
}
