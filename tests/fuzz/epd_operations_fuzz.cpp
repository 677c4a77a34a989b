// The EPD record rules: splitting, the "ce" evaluation, the comment line and the way they
// go into a position.
#include <string>
#include <vector>

#include "EPDOperations.h"
#include "FuzzSupport.h"
#include "PositionInformation.h"

// Takes one record through splitting, evaluation, orientation and comment building, each step
// using the result of the one before. The first input byte supplies the switches and the rest is
// the line. Only a valid evaluation is applied to the position.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The low three bits are independent: a first byte of 5 sets whiteOnMove and replace but not
    // favorsWhite.
    const bool whiteOnMove = data[0] & 1;
    const bool favorsWhite = data[0] & 2;
    const bool replace = data[0] & 4;
    const std::string_view line = fuzz::Text(data + 1, size - 1);
    (void)EPDLineIsBlank(line);
    TEPDRecord record = SplitEPDRecord(line);
    if (record.PositionText.size() > 100 || record.Operations.size() > 255)
        fuzz::Fail("EPD record fields over their limits");
    std::string positionText = record.PositionText;
    (void)DropEPDEnPassantSquare(positionText);
    TEPDEvaluation evaluation = ReadEPDEvaluation(record.Operations);
    OrientEPDEvaluation(evaluation, whiteOnMove, favorsWhite);
    const std::string comment = MakeEPDCommentLine(record.Operations, evaluation.Text, "tag");
    static TPositionInformation info;
    // The position is static and must be emptied of the previous input.
    info.Clear();
    std::vector<std::string> comments{"first", "second"};
    if (evaluation.Valid)
        ApplyEPDEvaluation(info, comments, comment, evaluation.Value, replace);
    return 0;
}
