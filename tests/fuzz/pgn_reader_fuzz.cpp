// The PGN reader's token rules over arbitrary bytes, driven as the importers drive it, with
// a small block size so every rule also meets block ends.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "PGNReader.h"

// Steps through the text from one tag line or move token to the next until the reader reports the
// end. The character at the reader's position decides between the two, and the kind of a token
// decides how what follows it is consumed. The offset and the step count, checked at the top of
// the loop, turn a reader that stands still into a finding instead of a hang.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzz::Text(data, size);
    TPGNReaderSettings settings;
    // At seven bytes, longer tokens, tags and comments must cross from one block to the next.
    settings.BlockSize = 7;
    TPGNReader reader(settings);
    reader.OpenText(std::string(text));
    std::string token, line;
    std::vector<std::string> comment;
    std::int64_t lastOffset = -1;
    // Every step reads at least one byte, so the loop ends within the input's length.
    for (std::size_t steps = 0; !reader.AtEndOfFile(); ++steps) {
        // A generous bound that still works for tiny inputs: 10 bytes allow 56 steps.
        if (steps > 4 * size + 16)
            fuzz::Fail("the reader does not advance");
        if (reader.Offset() == lastOffset && !reader.ReachedNextHeader)
            fuzz::Fail("no byte read in one step");
        // Starting from -1, which no real offset equals, lets the first step through.
        lastOffset = reader.Offset();
        if (reader.Current() == '[') {
            reader.ReadTagLine(line);
            (void)ClassifyTagLine(line);
            std::string value = TagValue(line, 80);
            if (value.size() > 80)
                fuzz::Fail("tag value longer than its limit");
            (void)NormalizePGNDate(value);
            (void)ResultInformantRate(value);
            reader.ReachedNextHeader = false;
            continue;
        }
        reader.GetAMoveSnippet(token);
        if (token.size() > TPGNReader::kMaxTokenLength)
            fuzz::Fail("token longer than its limit");
        switch (ClassifyMoveToken(token)) {
        case TMoveTokenKind::kBraceComment: reader.ReadEmbeddedComment(&comment); break;
        case TMoveTokenKind::kLineComment: reader.TreatRestOfLineAsComment(); break;
        case TMoveTokenKind::kGlyph: {
            int number = 0;
            // The number is used only when ReadNAG accepts the token.
            if (ReadNAG(token, number)) {
                (void)NAGGlyph(number);
                (void)NAGAssessment(number);
            }
            break;
        }
        case TMoveTokenKind::kMove: {
            Str255 cleaned;
            (void)CleanMoveToken(token, cleaned);
            break;
        }
        default: break;
        }
        // The flag is cleared before the next step, because the offset check above is waived while
        // it is set. If the reader is not already at a '[', it moves on to the next header.
        if (reader.ReachedNextHeader) {
            reader.ReachedNextHeader = false;
            if (reader.Current() != '[')
                reader.AdvanceToNextHeader();
        }
    }
    return 0;
}
