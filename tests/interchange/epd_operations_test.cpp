/*
 * Checks the text functions behind the EPD import on their own, without an ebook, a file or a
 * dialog. They form a chain: a record is split into position and operations, the evaluation is
 * read and turned to White's point of view, a comment line is built from it, and both are applied
 * to a position's data. The cases are tables of input and expected result, and -32768 stands for
 * no assessment throughout.
 */
#include <gtest/gtest.h>

#include "EPDOperations.h"
#include "PositionInformation.h"

namespace {

// One input with the expected result after turning it to White's side. The valid flag describes
// the reading alone.
struct EvaluationCase {
    const char* name;
    const char* operations;
    bool whiteOnMove;
    bool positiveFavorsWhite;
    bool valid;
    int value;
    const char* text;
};

// An invalid evaluation may still carry a number: "12ab" gives 12. "ce -32768" is refused because
// that value means none, while -32767 is accepted and becomes 32767 for Black to move. "40000"
// does not fit into 16 bits, so its text is kept but not its value. Without a closing semicolon
// nothing is read.
const EvaluationCase kEvaluationCases[] = {
    {"BlackToMoveNegated", "ce 35; pv Nf3;", false, false, true, -35, "-35"},
    {"WhiteToMoveGetsPlus", "ce 35; pv Nf3;", true, false, true, 35, "+35"},
    {"BlackFileFavoursWhite", "ce 35;", false, true, true, 35, "+35"},
    {"ZeroBlackToMove", "ce 0;", false, false, true, 0, "+0"},
    {"ZeroWhiteToMove", "ce 0;", true, false, true, 0, "0"},
    {"LeadingZerosAfterPlus", "ce +0042;", true, false, true, 42, "+42"},
    {"LeadingZerosAfterMinus", "ce -007;", true, false, true, -7, "-7"},
    {"NegativeBlackToMove", "ce -007;", false, false, true, 7, "+7"},
    {"BlankBeforeSemicolon", "pv e4; ce 35 ;", true, false, true, 35, "+35"},
    {"ManyLeadingZeros", "ce 0000035;", true, false, true, 35, "+35"},
    {"LargestValue", "ce -32767;", false, false, true, 32767, "+32767"},
    {"NoneIsNotAFileValue", "ce -32768;", true, false, false, -32768, "-32768"},
    {"BeyondSixteenBits", "ce 40000;", true, false, false, -32768, "40000"},
    {"MateScore", "ce +9999;", false, false, true, -9999, "-9999"},
    {"DigitsBeforeJunk", "ce 12ab;", true, false, false, 12, "+12ab"},
    {"DigitsBeforeJunkBlack", "ce 12ab;", false, false, false, -12, "-12ab"},
    {"NoSemicolon", "ce 35", true, false, false, -32768, ""},
    {"NoEvaluation", "bm Qg6; id \"WAC.001\";", false, false, false, -32768, ""},
    {"SignOnly", "ce -;", true, false, false, -32768, "-"},
};

class Evaluation : public ::testing::TestWithParam<EvaluationCase> {};

TEST_P(Evaluation, ReadAndOriented)
{
    const EvaluationCase& c = GetParam();
    // The flag is checked before the next call, which changes the evaluation in place.
    TEPDEvaluation evaluation = ReadEPDEvaluation(c.operations);
    EXPECT_EQ(evaluation.Valid, c.valid);
    OrientEPDEvaluation(evaluation, c.whiteOnMove, c.positiveFavorsWhite);
    EXPECT_EQ(evaluation.Value, c.value);
    EXPECT_EQ(evaluation.Text, c.text);
}

// The names become part of the test names, so they have to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, Evaluation, ::testing::ValuesIn(kEvaluationCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EPDRecord, SplitsFourFieldsFromTheOperations)
{
    // A field counts only when a blank ends it, and that blank stays with the position. Thus "K6k
    // w" leaves "w" to the operations, and text without a blank is all operations.
    struct Case {
        const char* line;
        const char* position;
        const char* operations;
    } cases[] = {
        {"8/8/8/8/8/8/8/K6k w - - ce 35; pv Kb1;", "8/8/8/8/8/8/8/K6k w - - ", "ce 35; pv Kb1;"},
        {"8/8/8/8/8/8/8/K6k b KQ e3 ", "8/8/8/8/8/8/8/K6k b KQ e3 ", ""},
        {"8/8/8/8/8/8/8/K6k w", "8/8/8/8/8/8/8/K6k ", "w"},
        {"r1b1kb1r/3q1ppp/pBp1pn2/8", "", "r1b1kb1r/3q1ppp/pBp1pn2/8"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        TEPDRecord record = SplitEPDRecord(c.line);
        EXPECT_EQ(record.PositionText, c.position) << c.line;
        EXPECT_EQ(record.Operations, c.operations) << c.line;
    }
    // Operations are cut at 255 characters, here from 300.
    EXPECT_EQ(SplitEPDRecord("8/8/8/8/8/8/8/K6k w - - " + std::string(300, 'x')).Operations.size(), 255u);
}

TEST(EPDRecord, EnPassantSquareDroppedOnlyOnRanksThreeAndSix)
{
    // The square has to be the last field, on files a to h and ranks 3 or 6. It is replaced by "-"
    // within the same string, and other text stays untouched.
    struct Case {
        const char* before;
        bool dropped;
        const char* after;
    } cases[] = {
        {"p w KQkq e3 ", true, "p w KQkq - "},
        {"p b - h6 ", true, "p b - - "},
        {"p w - - ", false, "p w - - "},
        {"p w - e4 ", false, "p w - e4 "},
        {"p w - i3 ", false, "p w - i3 "},
        {"e3", false, "e3"},
    };
    for (const Case& c : cases) {
        std::string text = c.before;
        EXPECT_EQ(DropEPDEnPassantSquare(text), c.dropped) << c.before;
        EXPECT_EQ(text, c.after);
    }
}

TEST(EPDRecord, CommentLineFromVariationEvaluationAndTag)
{
    // The pv is taken up to its semicolon or the end of the text, without trailing blanks,
    // wherever it stands. Without one, the first operation is used, so "ce 35; acd 20;" with "-35"
    // gives "ce 35 -35".
    struct Case {
        const char* operations;
        const char* evaluation;
        const char* tag;
        const char* line;
    } cases[] = {
        {"ce 35; pv Nf3 Nc6;", "+35", "Engine 1", "pv Nf3 Nc6 +35 Engine 1"},
        {"ce 35; pv Nf3 Nc6;", "+35", "", "pv Nf3 Nc6 +35"},
        {"ce 35; acd 20;", "-35", "", "ce 35 -35"},
        {"pv 1.e4 e5 2.Nf3 ;ce 12;", "+12", "t", "pv 1.e4 e5 2.Nf3 +12 t"},
        {"ce 7; pv Kb1", "+7", "", "pv Kb1 +7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeEPDCommentLine(c.operations, c.evaluation, c.tag), c.line) << c.operations;
}

TEST(EPDRecord, EvaluationReplacesOnlyWhenAskedOrMissing)
{
    // A missing assessment is filled even with replacing off, but the value -32768 does not wipe
    // out a stored 100 even with replacing on. The comment goes to the front in all four cases.
    struct Case {
        int stored;
        int value;
        bool replace;
        int expected;
    } cases[] = {
        {-32768, 35, false, 35}, {100, 35, false, 100}, {100, 35, true, 35}, {100, -32768, true, 100},
    };
    for (const Case& c : cases) {
        TPositionInformation info;
        info.NumericAssessment = c.stored;
        std::vector<std::string> comments = {"old"};
        ApplyEPDEvaluation(info, comments, "new", c.value, c.replace);
        EXPECT_EQ(info.NumericAssessment, c.expected);
        EXPECT_EQ(comments, (std::vector<std::string>{"new", "old"}));
    }
}

} // namespace
