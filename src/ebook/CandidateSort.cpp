/*
 * Sorts candidates 1 to count in place, best first for the side to move, by comparing pairs and
 * swapping when the later one is better.
 */
#include "CandidateSort.h"

#include <utility>

#include "Utils.h"

namespace {

bool SecondIsBetter(const TCandidateRecord& first, const TCandidateRecord& second, TSortCandidatesBy sortBy,
                    bool whiteToMove, bool favourUnclear)
{
    if (sortBy == kSortCandidatesByNumericAssessment) {
        if (first.NumericAssessment == second.NumericAssessment)
            return false;
        return whiteToMove ? first.NumericAssessment < second.NumericAssessment
                           : second.NumericAssessment < first.NumericAssessment;
    }
    if (sortBy == kSortCandidatesByInformantRate) {
        // Between equal rates the larger number of positions wins.
        if (first.Rate == second.Rate)
            return second.TotalPositions > first.TotalPositions;
        // The rates differ here, so getting the second one back means it was preferred.
        return CombineInformantRates(first.Rate, second.Rate, whiteToMove, false, favourUnclear) == second.Rate;
    }
    return false;
}

} // namespace

void SortCandidates(TCandidateArray& candidates, int count, TSortCandidatesBy sortBy, bool whiteToMove,
                    bool favourUnclear)
{
    if (count < 2 || sortBy == kSortCandidatesNotAtAll)
        return;
    // For White, assessments 10, 30, 20 become 30, 10, 20 after the first pass and 30, 20, 10
    // after the second.
    for (int i = 1; i < count; ++i)
        for (int j = i + 1; j <= count; ++j)
            if (SecondIsBetter(candidates[i], candidates[j], sortBy, whiteToMove, favourUnclear))
                std::swap(candidates[i], candidates[j]);
}
