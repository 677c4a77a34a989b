/*
 * Changes the color marks, assessment or rate of one record in memory, or tests it as a leaf, and
 * leaves storing to the caller, who goes by the returned bool.
 */
#include "WholeBookEdits.h"

bool EditColorCodes(TPositionInformation& record, const TColorCodeChoice& choice)
{
    bool cleared = false;
    for (int i = 1; i <= record.NumberOfCandidates; ++i) {
        TCandidateRecord& candidate = record.CandidateArray[i];
        // Clearing comes before marking, so a color chosen for both ends up set. Only marks that
        // were on count as cleared: ClearRed alone on a record without red returns false.
        for (auto [clear, mark] : {std::pair{choice.ClearGreen, &candidate.GreenHighlight},
                                   std::pair{choice.ClearYellow, &candidate.YellowHighlight},
                                   std::pair{choice.ClearRed, &candidate.RedHighlight}})
            if (clear && *mark) {
                *mark = false;
                cleared = true;
            }
        if (choice.MarkGreen)
            candidate.GreenHighlight = true;
        if (choice.MarkYellow)
            candidate.YellowHighlight = true;
        if (choice.MarkRed)
            candidate.RedHighlight = true;
    }
    const bool marked = record.NumberOfCandidates > 0 && (choice.MarkGreen || choice.MarkYellow || choice.MarkRed);
    return cleared || marked;
}

bool EditClearNumericAssessment(TPositionInformation& record)
{
    record.NumericAssessment = kNoNumericAssessment;
    return true;
}

bool EditClearRateSymbol(TPositionInformation& record)
{
    record.BacksolvedInformantRate = kNoRate;
    return true;
}

bool IsLeafToName(const TPositionInformation& record, bool onlyWithoutAssessment, bool onlyWithoutRate)
{
    // Only the static rate is tested, so a leaf with just a backsolved rate still passes
    // onlyWithoutRate.
    return record.NumberOfCandidates == 0 &&
           (!onlyWithoutAssessment || record.NumericAssessment == kNoNumericAssessment) &&
           (!onlyWithoutRate || record.StaticInformantRate == kNoRate);
}
