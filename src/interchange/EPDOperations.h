#pragma once
// Reading an analysed EPD record: the four position fields, the "ce" evaluation and the
// "pv" variation, and how they go into a position of an ebook. Shared by the EPD import
// and the EPD analysis run, which stores the engine's result through the same rules.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TPositionInformation;

// One line of an EPD file split into its position and its operations.
struct TEPDRecord {
    std::string PositionText;   // the four fields, each followed by one blank (at most 100 characters)
    std::string Operations;     // what follows them (at most 255 characters)
};

// Four times the text up to and including the next blank; what remains is the operations.
// A field without a following blank is not taken, so a line without blanks gives an
// empty position text.
TEPDRecord SplitEPDRecord(std::string_view line);

// True when the line holds nothing but blanks and tabs.
bool EPDLineIsBlank(std::string_view line);

// When the last field of the position text is an en-passant square on rank 3 or 6, it is
// replaced by "-" and true is returned.
bool DropEPDEnPassantSquare(std::string& positionText);

// The evaluation of the "ce" operation.
struct TEPDEvaluation {
    std::string Text;        // as it goes into the comment line
    std::int32_t Value = 0;  // when not Valid: the digits read first, or -32768 (none) without any
    bool Valid = false;      // a whole integer in -32767..32767
};

// The text after the first "ce " up to the next ";", with leading blanks and zeros
// dropped and the sign kept.
TEPDEvaluation ReadEPDEvaluation(std::string_view operations);

// Turns a side-to-move evaluation into White's point of view ("+" on positive values;
// negated for Black to move unless the file's values already favour White).
void OrientEPDEvaluation(TEPDEvaluation& evaluation, bool whiteOnMove, bool positiveFavorsWhite);

// The comment line: the "pv" operation (the operations themselves when there is none) up
// to its ";", the evaluation text and the tag, each after a blank when not empty.
std::string MakeEPDCommentLine(std::string_view operations, const std::string& evaluationText,
                               const std::string& analysisTag);

// Puts an oriented evaluation into the position: it becomes the numeric assessment when
// the position has none or replacing is on (a value of "none" sets nothing), and the
// comment line becomes the first line of the comments.
void ApplyEPDEvaluation(TPositionInformation& info, std::vector<std::string>& comments,
                        const std::string& commentLine, std::int32_t value, bool replaceExisting);
