#pragma once
// The per-position edits of the key-order commands: each changes the record it is given
// and says whether it must be stored.

#include "PositionInformation.h"

struct TColorCodeChoice {
    bool ClearGreen = false, ClearYellow = false, ClearRed = false;
    bool MarkGreen = false, MarkYellow = false, MarkRed = false;
};

// Clears the chosen marks of every candidate, then sets the chosen ones. Stored when a
// mark was cleared, or when a mark is set on a position that has candidates (even when it
// was already set).
bool EditColorCodes(TPositionInformation& record, const TColorCodeChoice& choice);
// No numeric assessment; always stored.
bool EditClearNumericAssessment(TPositionInformation& record);
// No backsolved rate (the hand-set one stays); always stored.
bool EditClearRateSymbol(TPositionInformation& record);
// A leaf the leaf finder names: no candidates and, as asked, no assessment or hand-set rate.
bool IsLeafToName(const TPositionInformation& record, bool onlyWithoutAssessment, bool onlyWithoutRate);
