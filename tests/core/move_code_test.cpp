/*
 * Tests the text form of a line of moves in both directions. Each square is one character, 48 plus
 * its number rank * 10 + file, so a move takes two characters, followed by a slash and a piece
 * digit when a pawn promotes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "MoveCode.h"

namespace {

ChessMoveType Move(int from, int to, PieceType promotion = 0)
{
    ChessMoveType m;
    m.FromSquare = static_cast<SquareType>(from);
    m.ToSquare = static_cast<SquareType>(to);
    m.PromotionPiece = promotion;
    return m;
}

TEST(MoveCode, LinesGoToTheirCodeAndBack)
{
    // For e4 the squares 14 and 34 give 62 and 82. In the queen row 61 and 70 give m and v, then a
    // slash and piece code 5.
    const struct {
        const char* name;
        std::vector<ChessMoveType> moves;
        std::string code;
    } rows[] = {
        {"empty", {}, ""},
        {"e4 e5 Nf3", {Move(14, 34), Move(64, 44), Move(6, 25)}, {62, 82, 112, 92, 54, 73}},
        {"corners", {Move(0, 77)}, "0}"},
        {"white queen", {Move(61, 70, kWhiteQueen)}, "mv/5"},
        {"black knight", {Move(11, 0, kBlackKnight)}, ";0/8"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(MoveCode(row.moves), row.code) << row.name;
        std::vector<ChessMoveType> back;
        EXPECT_TRUE(MovesFromMoveCode(row.code, back)) << row.name;
        ASSERT_EQ(back.size(), row.moves.size()) << row.name;
        for (std::size_t i = 0; i < back.size(); ++i) {
            EXPECT_EQ(back[i].FromSquare, row.moves[i].FromSquare) << row.name;
            EXPECT_EQ(back[i].ToSquare, row.moves[i].ToSquare) << row.name;
            EXPECT_EQ(back[i].PromotionPiece, row.moves[i].PromotionPiece) << row.name;
        }
    }
}

TEST(MoveCode, BrokenCodesAreRefusedKeepingTheMovesBefore)
{
    const struct {
        const char* code;
        std::size_t movesRead;
    } rows[] = {
        {">Rp", 1},        // half a move
        {">R8R", 1},       // "8" is file 8, off the board
        {">R/", 0},        // promotion without its piece
        {">R/6", 0},       // a king is no promotion
        {">R/1", 0},       // nor a pawn
        {"/>R", 0},        // no square below a1
    };
    // Moves completed before the fault stay in the list. A move with a bad promotion is not among
    // them, so its rows expect 0.
    for (const auto& row : rows) {
        std::vector<ChessMoveType> moves;
        EXPECT_FALSE(MovesFromMoveCode(row.code, moves)) << row.code;
        EXPECT_EQ(moves.size(), row.movesRead) << row.code;
    }
}

} // namespace
