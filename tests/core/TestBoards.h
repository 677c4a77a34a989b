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
