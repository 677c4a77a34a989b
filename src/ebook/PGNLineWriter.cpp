/*
 * Turns a line of stored moves into the text of one PGN game. Write puts the tag pairs straight
 * into fOut, then sends move numbers, moves, comment words and the result through Token, which
 * gathers them in fLine and breaks lines between tokens. Flush moves a finished line from fLine to
 * fOut, so it must run once more after the last token. The preferences supply the default header
 * and the user's piece letters, which are replaced by the English ones.
 */
#include "PGNLineWriter.h"

#include <algorithm>
#include <cctype>

#include "BookToPGNExportFile.h"
#include "ChessPosition.h"
#include "Globals.h"
#include "Utils.h"

namespace {

std::string WithoutBlanks(std::string text)
{
    std::string out;
    for (char c : text)
        if (c != ' ')
            out += c;
    return out;
}

// A date field: digits only (no sign, no blank), its value saturating far above any
// field's range.
bool ReadDigits(const std::string& text, long& value)
{
    if (text.empty())
        return false;
    value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        // The cap is applied at every digit, so the product stays near ten million and cannot
        // overflow even a 32-bit long.
        value = std::min(value * 10 + (c - '0'), 1000000L);
    }
    return true;
}

std::string DatePart(const std::string& stored, long low, long high)
{
    const std::string text = WithoutBlanks(stored);
    long value = 0;
    return ReadDigits(text, value) && value >= low && value <= high ? text : "??";
}

std::string OrQuestionMark(const std::string& text) { return text.empty() ? "?" : text; }

// Returns 0 when c is none of the user's piece letters; callers use that as the test for no match.
char EnglishLetter(char c)
{
    if (c == gPreferences.KingLetter)
        return 'K';
    if (c == gPreferences.QueenLetter)
        return 'Q';
    if (c == gPreferences.RookLetter)
        return 'R';
    if (c == gPreferences.BishopLetter)
        return 'B';
    if (c == gPreferences.KnightLetter)
        return 'N';
    return 0;
}

} // namespace

TPGNLineHeader PGNLineHeaderFromPreferences()
{
    TPGNLineHeader h;
    h.Event = gPreferences.PGNExportEvent;
    h.Site = gPreferences.PGNExportSite;
    h.Year = gPreferences.PGNExportDateYear.str();
    h.Month = gPreferences.PGNExportDateMonth.str();
    h.Day = gPreferences.PGNExportDateDay.str();
    h.Round = gPreferences.PGNExportRound.str();
    h.White = gPreferences.PGNExportWhite;
    h.Black = gPreferences.PGNExportBlack;
    h.ECO = gPreferences.PGNExportECO;
    h.Result = gPreferences.PGNExportGameResult;
    return h;
}

std::string EscapePGNTagValue(const std::string& value)
{
    std::string out;
    for (char c : value) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

std::string EnglishMoveText(const std::string& notation)
{
    std::string text = notation.substr(0, notation.find(','));
    // A two-character text such as "e4" is a pawn move, so its first character is a file and must
    // not be taken for a piece letter.
    if (text.size() > 2) {
        if (char english = EnglishLetter(text[0])) {
            text[0] = english;
            return text;
        }
    }
    // Reached when no leading piece letter was replaced, as with a promotion. If the user's queen
    // letter is D, "e8=D" becomes "e8=Q". A letter that maps to the king is left as it stands,
    // since no pawn promotes to a king.
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos && equals + 1 < text.size()) {
        const char english = EnglishLetter(text[equals + 1]);
        return text.substr(0, equals + 1) + (english && english != 'K' ? english : text[equals + 1]);
    }
    return text;
}

// Writes nothing for an empty fLine, so no blank line can slip into the move text, where it would
// look like the end of the game.
void TPGNLineWriter::Flush()
{
    if (!fLine.empty()) {
        fOut += fLine;
        fOut += '\n';
        fLine.clear();
    }
}

void TPGNLineWriter::Token(const std::string& token)
{
    // The 1 counts the separating blank. With 70 characters in fLine, a token of 7 makes 78 and
    // stays, while one of 8 makes 79 and starts a new line.
    if (!fLine.empty() && fLine.size() + 1 + token.size() >= 79)
        Flush();
    if (!fLine.empty() && token != "}")
        fLine += ' ';
    fLine += token;
}

// Writes all lines as one brace comment, word by word so that it wraps like the moves. Empty lines
// are skipped, and if nothing is left no braces are written.
void TPGNLineWriter::Comment(const std::vector<std::string>& lines)
{
    bool any = false;
    for (std::string line : lines) {
        if (line.empty())
            continue;
        // PGN brace comments do not nest, so a "}" inside the text would end the comment early.
        for (char& c : line) {
            if (c == '{')
                c = '[';
            else if (c == '}')
                c = ']';
        }
        if (!any)
            line = "{" + line;
        any = true;
        std::size_t at = 0;
        while (true) {
            const std::size_t blank = line.find(' ', at);
            Token(line.substr(at, blank == std::string::npos ? std::string::npos : blank - at));
            if (blank == std::string::npos)
                break;
            at = blank + 1;
        }
    }
    if (any)
        Token("}");
}

std::string TPGNLineWriter::Write(const TPGNLineHeader& header, const ChessBoardType& firstBoard,
                                  const ChessBoardType& startingBoard, const std::vector<std::string>& notations,
                                  bool exportComments, const CommentSource& comments)
{
    // Clearing both buffers lets the same writer be used for several games.
    fOut.clear();
    fLine.clear();
    long year = 0;
    const std::string yearText = ReadDigits(header.Year, year) && year > 1399 ? header.Year : "????";
    const std::string date =
        yearText + "." + DatePart(header.Month, 1, 12) + "." + DatePart(header.Day, 1, 31);
    // Indexed by the value of header.Result, so the order must follow GameResultType; a value
    // above kDraw gives "*".
    static const char* const results[] = {"*", "1-0", "0-1", "1/2-1/2"};
    const std::string result = header.Result <= kDraw ? results[header.Result] : "*";
    auto tag = [this](const char* name, const std::string& value) {
        fOut += std::string("[") + name + " \"" + EscapePGNTagValue(value) + "\"]\n";
    };
    // The texts are cut before tag() escapes them, so a cut cannot separate a backslash from the
    // character it escapes.
    tag("Event", OrQuestionMark(CutToCharacters(header.Event, 80)));
    tag("Site", OrQuestionMark(CutToCharacters(header.Site, 80)));
    tag("Date", date);
    tag("Round", OrQuestionMark(WithoutBlanks(header.Round)));
    tag("White", OrQuestionMark(CutToCharacters(header.White, 80)));
    tag("Black", OrQuestionMark(CutToCharacters(header.Black, 80)));
    tag("Result", result);
    tag("ECO", OrQuestionMark(CutToCharacters(header.ECO, 80)));
    TChessPosition position;
    position.SetBoard(firstBoard);
    if (!BoardsAreEqual(firstBoard, startingBoard)) {
        tag("SetUp", "1");
        // A FEN ends with the half-move clock and the move number, in that order; it is
        // never cut, since a cut FEN names another position or none.
        tag("FEN", position.GetEPDString().str() + " 0 1");
    }
    fOut += '\n';

    if (exportComments)
        Comment(comments(0));
    const int n = static_cast<int>(notations.size());
    bool whiteToMove = firstBoard.WhiteOnMove;
    int m = 1;
    int i = 1;
    // Each pass writes one move number, with White's ply and Black's reply if there is one. Three
    // plies starting with Black give "1... e5 2. Nf3 Nc6". Numbering starts at 1 whatever the
    // first board is, in agreement with the FEN written above.
    while (i <= n) {
        if (whiteToMove) {
            Token(std::to_string(m) + ".");
            Token(EnglishMoveText(notations[i - 1]));
            whiteToMove = false;
            if (exportComments)
                Comment(comments(i));
            ++i;
        } else {
            Token(std::to_string(m) + "...");
        }
        // False when White made the last ply, which leaves the final move without a reply.
        if (i <= n) {
            Token(EnglishMoveText(notations[i - 1]));
            whiteToMove = true;
            if (exportComments)
                Comment(comments(i));
            ++i;
        }
        ++m;
    }
    Token(result);
    Flush();
    fOut += '\n';
    return fOut;
}
