/*
 * Translates one stored script line into a diagram command, checking its squares on the way. The
 * upper-cased two-letter code selects the branch: arrows already hold digit squares and are
 * copied, while the other known codes hold a square name that is converted first. Both outputs are
 * cleared at the start, so command stays empty unless kCommand is returned.
 */
#include "ScriptCommands.h"

#include <cctype>

namespace {

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Two digits rank*10+file, both 0..7.
bool IsTwoDigitSquare(std::string_view text)
{
    return text.size() == 2 && IsDigit(text[0]) && IsDigit(text[1]) && text[0] <= '7' && text[1] <= '7';
}

// A square name such as "e4" as the two-digit square "34".
bool SquareNameToDigits(std::string_view name, std::string& digits)
{
    if (name.size() < 2)
        return false;
    const char file = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    const char rank = name[1];
    if (file < 'a' || file > 'h' || rank < '1' || rank > '8')
        return false;
    digits = {static_cast<char>('0' + (rank - '1')), static_cast<char>('0' + (file - 'a'))};
    return true;
}

} // namespace

TScriptLineKind ScriptLineToDiagramCommand(std::string_view line, std::string& command, std::string& code)
{
    command.clear();
    code.clear();
    if (line.size() < 2)
        return TScriptLineKind::kMalformed;
    code = {Upper(line[0]), Upper(line[1])};
    if (code == "DA" || code == "DS") {
        // The length is tested first because substr(4, 2) throws on a line shorter than four
        // characters. Anything after the sixth character is dropped: "da1434 x" gives "DA1434".
        if (line.size() < 6 || !IsTwoDigitSquare(line.substr(2, 2)) || !IsTwoDigitSquare(line.substr(4, 2)))
            return TScriptLineKind::kMalformed;
        command = code + std::string(line.substr(2, 4));
        return TScriptLineKind::kCommand;
    }
    if (code == "H1" || code == "H2" || code == "DR" || code == "DD" || code == "DX") {
        std::string digits;
        if (!SquareNameToDigits(line.substr(2, 2), digits))
            return TScriptLineKind::kMalformed;
        command = code + digits;
        return TScriptLineKind::kCommand;
    }
    return TScriptLineKind::kUnknown;
}
