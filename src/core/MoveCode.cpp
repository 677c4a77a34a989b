/*
 * Turns moves into a compact text and back, checking the text as it is read, so that a damaged
 * code is reported rather than turned into squares off the board.
 */
#include "MoveCode.h"

namespace {

// Squares are rank * 10 + file, both from 0, so h1 is 7 and a2 is 10. Numbers ending in 8 or 9,
// such as 18, are gaps.
bool IsBoardSquare(int square) { return square >= 0 && square <= 77 && square % 10 <= 7; }

} // namespace

// For e2-e4, squares 14 and 34 give characters 62 and 82, so ">R" is appended.
void AppendMoveCode(std::string& code, const ChessMoveType& move)
{
    code.push_back(static_cast<char>(move.FromSquare + kMoveCodeBase));
    code.push_back(static_cast<char>(move.ToSquare + kMoveCodeBase));
    if (move.PromotionPiece != 0) {
        code.push_back(kMoveCodePromotionMark);
        code.push_back(static_cast<char>(move.PromotionPiece + kMoveCodeBase));
    }
}

std::string MoveCode(const ChessMoveType* moves, int count)
{
    std::string code;
    // Two characters per move are a starting size; promotions make the string grow.
    code.reserve(static_cast<std::size_t>(count > 0 ? count : 0) * 2);
    for (int i = 0; i < count; ++i)
        AppendMoveCode(code, moves[i]);
    return code;
}

bool MovesFromMoveCode(std::string_view code, std::vector<ChessMoveType>& moves)
{
    moves.clear();
    std::size_t i = 0;
    while (i < code.size()) {
        if (i + 1 >= code.size())
            return false;
        const int from = code[i] - kMoveCodeBase;
        const int to = code[i + 1] - kMoveCodeBase;
        if (!IsBoardSquare(from) || !IsBoardSquare(to))
            return false;
        ChessMoveType move;
        move.FromSquare = static_cast<SquareType>(from);
        move.ToSquare = static_cast<SquareType>(to);
        i += 2;
        // The mark is character 47, just below the lowest square character, so it cannot be
        // mistaken for the next move.
        if (i < code.size() && code[i] == kMoveCodePromotionMark) {
            if (i + 1 >= code.size())
                return false;
            const int piece = code[i + 1] - kMoveCodeBase;
            if (piece < kWhiteKnight || piece > kBlackKing || piece == kWhiteKing || piece == kBlackPawn)
                return false;
            move.PromotionPiece = static_cast<PieceType>(piece);
            i += 2;
        }
        moves.push_back(move);
    }
    return true;
}
