#pragma once
// How the header values of a game become the values of its game-index row. The game
// search builds its bounds from typed names by the same rule, so that both compare the
// same bytes.

#include <string>
#include <string_view>

inline constexpr std::size_t kIndexPlayerNameLength = 30;

// A player name as the index keeps it (UTF-8 in, UTF-8 out): cut to 30 bytes on a
// character boundary, trailing blanks removed, upper-cased with Unicode case mapping,
// cut again (upper case can be longer), and "?" when nothing is left.
std::string IndexPlayerName(std::string_view name);
// "1990.01.15" -> "19900115": the value cut to 10 characters without its dots; anything
// but 8 characters then gives "????????".
std::string IndexDate(std::string_view date);
// "W" for exactly "1-0", "B" for "0-1", "D" for "1/2-1/2", else "*".
std::string IndexResult(std::string_view result);
// The first 3 characters of the opening code, as they stand.
std::string IndexECOCode(std::string_view eco);
// The first 30 characters of a move code, padded with "0" to exactly 30.
std::string IndexMoveOrder(std::string_view moveCode);
