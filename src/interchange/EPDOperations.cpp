/*
 * Turns the text of an EPD record into an assessment and a comment line, without any state between
 * calls. SplitEPDRecord separates position from operations, ReadEPDEvaluation takes the evaluation
 * out of the operations, and OrientEPDEvaluation changes its sign where needed. MakeEPDCommentLine
 * and ApplyEPDEvaluation come after that, since they store the text and value as given.
 */
#include "EPDOperations.h"

#include "GTypes.h"
#include "PositionInformation.h"
#include "ShortString.h"

namespace {

constexpr std::size_t kMaximumPositionText = 100;
constexpr std::size_t kMaximumOperations = 255;
constexpr std::size_t kMaximumEvaluationText = 6;
// The range is symmetric, so a value in it can be negated, and -32768 stays free to mean "none".
constexpr std::int32_t kLargestEvaluation = 32767;

std::string_view Cut(std::string_view text, std::size_t max)
{
    return text.substr(0, Utf8CutLength(text, max));
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Drops leading zeros (and, when blanksToo, blanks) while at least two characters remain.
void DropLeading(std::string& text, bool blanksToo)
{
    std::size_t n = 0;
    // Stopping at one character keeps a zero readable: "000" becomes "0" and "0025" becomes "25".
    while (text.size() - n >= 2 && (text[n] == '0' || (blanksToo && text[n] == ' ')))
        ++n;
    text.erase(0, n);
}

// An optional sign and at least one digit, nothing else, within the range of evaluations.
bool ReadWholeEvaluation(std::string_view text, std::int32_t& value)
{
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // A lone sign, or no text at all, is not a number.
    if (text.empty())
        return false;
    std::int64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        magnitude = magnitude * 10 + (c - '0');
        // Checked after each digit, so the magnitude never exceeds 327679 and cannot overflow,
        // however long the text is.
        if (magnitude > kLargestEvaluation)
            return false;
    }
    value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    return true;
}

// The value of the sign and digits before the first other character; "none" when there
// are no digits or they leave the range of evaluations, so that a record without a
// readable evaluation never overwrites an assessment with a made-up 0.
std::int32_t ReadLeadingDigits(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    std::int64_t magnitude = 0;
    std::size_t digits = 0;
    // Stops quietly at the first other character: "12.5" gives 12, while "x5" has no digits before
    // it and gives "none".
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        magnitude = magnitude * 10 + (c - '0');
        ++digits;
        if (magnitude > kLargestEvaluation)
            return kNoNumericAssessment;
    }
    if (digits == 0)
        return kNoNumericAssessment;
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

} // namespace

TEPDRecord SplitEPDRecord(std::string_view line)
{
    TEPDRecord record;
    std::string_view rest = line;
    // "8/8/8/8/8/8/8/8 w - - ce 25;" splits into "8/8/8/8/8/8/8/8 w - - " and "ce 25;". Two blanks
    // in a row make an empty field. Once no blank is found, rest no longer changes and the
    // remaining rounds do nothing.
    for (int field = 0; field < 4; ++field) {
        std::size_t blank = rest.find(' ');
        if (blank == std::string_view::npos)
            continue;
        record.PositionText += rest.substr(0, blank + 1);
        rest = rest.substr(blank + 1);
    }
    record.PositionText.resize(Utf8CutLength(record.PositionText, kMaximumPositionText));
    record.Operations = std::string(Cut(rest, kMaximumOperations));
    return record;
}

bool EPDLineIsBlank(std::string_view line)
{
    return TrimBlanks(line).empty();
}

bool DropEPDEnPassantSquare(std::string& positionText)
{
    if (positionText.size() < 3)
        return false;
    // Relies on the blank that SplitEPDRecord leaves after the last field: the final three
    // characters are then file, rank and blank, and "w KQkq e3 " becomes "w KQkq - ".
    const std::size_t at = positionText.size() - 3;
    const char file = positionText[at];
    const char rank = positionText[at + 1];
    if ((rank != '3' && rank != '6') || file < 'a' || file > 'h')
        return false;
    positionText = positionText.substr(0, at) + "- ";
    return true;
}

TEPDEvaluation ReadEPDEvaluation(std::string_view operations)
{
    TEPDEvaluation evaluation;
    std::size_t ce = operations.find("ce ");
    std::string text;
    if (ce != std::string_view::npos) {
        std::string_view after = Cut(operations.substr(ce + 3), kMaximumOperations);
        std::size_t semicolon = after.find(';');
        // Without a closing semicolon the text stays empty, and the evaluation ends up not valid
        // with the value "none".
        if (semicolon != std::string_view::npos)
            text = std::string(TrimBlanks(after.substr(0, semicolon)));
    }

    DropLeading(text, true);
    // Zeros behind a sign are out of reach of the first pass, so the sign is taken off and put
    // back: "-025" becomes "-25".
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        const char sign = text[0];
        text.erase(0, 1);
        DropLeading(text, false);
        text.insert(text.begin(), sign);
    }

    // Six characters hold the longest valid value, "-32767", as leading zeros are already gone.
    evaluation.Valid = text.size() <= kMaximumEvaluationText && ReadWholeEvaluation(text, evaluation.Value);
    if (!evaluation.Valid) {
        // The digits are read before the text is cut, so the cut cannot change the value.
        evaluation.Value = ReadLeadingDigits(text);
        text.resize(Utf8CutLength(text, kMaximumEvaluationText));
    }
    evaluation.Text = text;
    return evaluation;
}

void OrientEPDEvaluation(TEPDEvaluation& evaluation, bool whiteOnMove, bool positiveFavorsWhite)
{
    std::string& text = evaluation.Text;
    if (evaluation.Value > 0 && (text.empty() || text[0] != '+'))
        text.insert(text.begin(), '+');
    // "None" must not be negated: 32768 would no longer compare equal to it and would be stored as
    // a real assessment.
    if (positiveFavorsWhite || whiteOnMove || evaluation.Value == kNoNumericAssessment)
        return;
    // With Black to move, 30 with the text "+30" becomes -30 with "-30"; the old sign is removed
    // first so that two never stand together.
    evaluation.Value = -evaluation.Value;
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
        text.erase(0, 1);
    if (!text.empty())
        text.insert(text.begin(), evaluation.Value < 0 ? '-' : '+');
}

std::string MakeEPDCommentLine(std::string_view operations, const std::string& evaluationText,
                               const std::string& analysisTag)
{
    std::size_t pv = operations.find("pv ");
    // The "pv" keyword stays in the line. From "ce 25; pv e4 e5;" with "+25" and the tag "deep"
    // comes "pv e4 e5 +25 deep".
    std::string_view variation = Cut(operations.substr(pv == std::string_view::npos ? 0 : pv), kMaximumOperations);
    variation = variation.substr(0, variation.find(';'));
    while (!variation.empty() && variation.back() == ' ')
        variation.remove_suffix(1);

    std::string line(variation);
    for (const std::string* part : {&evaluationText, &analysisTag}) {
        if (part->empty())
            continue;
        if (!line.empty())
            line += ' ';
        line += *part;
    }
    return line;
}

void ApplyEPDEvaluation(TPositionInformation& info, std::vector<std::string>& comments,
                        const std::string& commentLine, std::int32_t value, bool replaceExisting)
{
    if (value != kNoNumericAssessment && (info.NumericAssessment == kNoNumericAssessment || replaceExisting))
        info.NumericAssessment = value;
    // The line is added even when the assessment was kept or there is no value, so importing the
    // same file again adds another one.
    comments.insert(comments.begin(), commentLine);
}
