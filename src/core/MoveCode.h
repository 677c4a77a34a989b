#pragma once
// The move code of a line of moves, shared by the game index, the move-order dialog and
// the game search: per ply two characters, from square + 48 and to square + 48 (a1 "0",
// h8 "}"), and for a promotion "/" followed by the promoted piece + 48.

#include <string>
#include <string_view>
#include <vector>

#include "DiagramTypes.h"

inline constexpr char kMoveCodeBase = '0';
inline constexpr char kMoveCodePromotionMark = '/';

// Appends one move's characters to code.
void AppendMoveCode(std::string& code, const ChessMoveType& move);
// The code of moves[0..count-1].
std::string MoveCode(const ChessMoveType* moves, int count);
inline std::string MoveCode(const std::vector<ChessMoveType>& moves)
{
    return MoveCode(moves.data(), static_cast<int>(moves.size()));
}
// The moves of a code (diacritic none). False, with moves holding those read so far, when
// the code breaks off inside a move, names a square off the board or an unknown piece.
bool MovesFromMoveCode(std::string_view code, std::vector<ChessMoveType>& moves);
