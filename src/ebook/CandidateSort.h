#pragma once
// The order in which the ebook window lists a position's candidates.

#include "GTypes.h"

// Exchange sort of candidates 1..count by the preference; a candidate without a numeric
// assessment (-32768) goes last for White to move and first for Black to move.
void SortCandidates(TCandidateArray& candidates, int count, TSortCandidatesBy sortBy, bool whiteToMove,
                    bool favourUnclear);
