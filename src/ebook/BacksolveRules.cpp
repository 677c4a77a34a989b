/*
 * Works out a position's rate, assessment and variation count by folding its candidates into one
 * result, and writes that result back into a record. Solving leaves its input unchanged and
 * applying reports whether anything differed, so a caller can solve first and then choose which
 * values to write. A separate helper forms numbered names of limited length.
 */
#include "BacksolveRules.h"

#include "ShortString.h"
#include "Utils.h"

TBacksolvedValues SolvePositionValues(const TPositionInformation& record, bool whiteToMove,
                                      const TBacksolveOptions& options)
{
    TBacksolvedValues result;
    const int count = record.NumberOfCandidates;
    // A leaf passes on its own values. Only this branch sets the two leaf flags; with candidates
    // they stay false even if the result is blank.
    if (count == 0) {
        result.Rate = record.StaticInformantRate;
        result.LeafWithBlankRate = result.Rate == kNoRate;
        result.NumericAssessment = static_cast<std::int16_t>(record.NumericAssessment);
        result.LeafWithBlankAssessment = result.NumericAssessment == kNoNumericAssessment;
        result.Variations = 0;
        return result;
    }
    // Candidates are counted from 1. The first seeds the result, so the loop starts at 2.
    const TCandidateRecord& first = record.CandidateArray[1];
    result.Rate = first.Rate;
    result.NumericAssessment = first.NumericAssessment;
    result.Variations = first.TotalPositions == 0 ? 1 : first.TotalPositions;
    for (int i = 2; i <= count; ++i) {
        const TCandidateRecord& candidate = record.CandidateArray[i];
        const int v = candidate.TotalPositions == 0 ? 1 : candidate.TotalPositions;
        // Added as int, so the sum cannot wrap in 16 bits before the cap: 49990 + 20 gives 50010,
        // stored as 50000.
        const int sum = result.Variations + v;
        result.Variations = sum < kMaximumBacksolvedVariations + 1 ? static_cast<std::uint16_t>(sum)
                                                                  : kMaximumBacksolvedVariations;
        result.Rate = CombineInformantRates(result.Rate, candidate.Rate, whiteToMove,
                                            options.IgnoreUnassessedLeafNodes, options.FavorUnclearOverEquality);
        // Once blank, the result stays blank, and later candidates cannot replace it. With 30, -10
        // and 45, White gets 45 and Black -10; a blank among them makes either result blank.
        if (result.NumericAssessment != kNoNumericAssessment) {
            const std::int16_t a = candidate.NumericAssessment;
            if (a == kNoNumericAssessment || (whiteToMove && a > result.NumericAssessment) ||
                (!whiteToMove && a < result.NumericAssessment))
                result.NumericAssessment = a;
        }
    }
    return result;
}

// Each value is compared before it is written, so a chosen value that already matches does not
// count as a change.
bool ApplyBacksolvedValues(TPositionInformation& record, const TBacksolvedValues& values,
                           const TBacksolveWrites& writes)
{
    bool changed = false;
    if (writes.NumericAssessment && record.NumericAssessment != values.NumericAssessment) {
        record.NumericAssessment = values.NumericAssessment;
        changed = true;
    }
    if (writes.Variations && record.TotalVariationsInTree != values.Variations) {
        record.TotalVariationsInTree = values.Variations;
        changed = true;
    }
    if (writes.Rate && record.BacksolvedInformantRate != values.Rate) {
        record.BacksolvedInformantRate = values.Rate;
        changed = true;
    }
    return changed;
}

std::string FormLeafNodeName(const std::string& prefix, std::int32_t number)
{
    // 7 becomes "-0007", leaving 36 bytes for the prefix; 12345 is not padded and leaves 35. The
    // prefix is what gets cut, so the number stays whole.
    std::string digits = std::to_string(number);
    if (digits.size() < 4)
        digits.insert(0, 4 - digits.size(), '0');
    const std::string suffix = "-" + digits;
    const std::size_t room = suffix.size() < 41 ? 41 - suffix.size() : 0;
    // Cut on a character boundary, so a name never ends inside a UTF-8 sequence.
    return prefix.substr(0, Utf8CutLength(prefix, room)) + suffix;
}
