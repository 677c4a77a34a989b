/*
 * Reduces the header texts of a game to the short, uniform values of an index row. The functions
 * share no state and can be called in any order; those that shorten names, dates and opening codes
 * do so through CutUtf8.
 */
#include "GameIndexValues.h"

#include <QString>

#include "GameIndex01.h"
#include "ShortString.h"

namespace {

std::string CutUtf8(std::string_view text, std::size_t bytes)
{
    return std::string(text.substr(0, Utf8CutLength(text, bytes)));
}

} // namespace

std::string IndexPlayerName(std::string_view name)
{
    std::string cut = CutUtf8(name, kIndexPlayerNameLength);
    // Trimmed after the cut, since cutting can leave a blank at the end; a name of blanks only
    // becomes "?".
    while (!cut.empty() && cut.back() == ' ')
        cut.pop_back();
    const QByteArray upper = QString::fromUtf8(cut.data(), static_cast<qsizetype>(cut.size())).toUpper().toUtf8();
    std::string result = CutUtf8(std::string_view(upper.constData(), static_cast<std::size_t>(upper.size())),
                                 kIndexPlayerNameLength);
    return result.empty() ? std::string("?") : result;
}

std::string IndexDate(std::string_view date)
{
    std::string digits;
    for (char c : CutUtf8(date, 10))
        if (c != '.')
            digits.push_back(c);
    return digits.size() == 8 ? digits : std::string("????????");
}

std::string IndexResult(std::string_view result)
{
    if (result == "1/2-1/2")
        return "D";
    if (result == "1-0")
        return "W";
    if (result == "0-1")
        return "B";
    return "*";
}

std::string IndexECOCode(std::string_view eco) { return CutUtf8(eco, 3); }

std::string IndexMoveOrder(std::string_view moveCode)
{
    std::string order(moveCode.substr(0, kGameIndexMoveOrderLength));
    // Pads short codes only, as longer ones were cut above.
    order.resize(kGameIndexMoveOrderLength, '0');
    return order;
}
