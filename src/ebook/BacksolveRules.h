#pragma once
// The arithmetic of backsolving and the leaf finder's names, as pure functions shared by
// the batch walk and the real-time form.

#include <cstdint>
#include <string>

#include "GTypes.h"
#include "PositionInformation.h"

struct TBacksolveOptions {
    bool IgnoreUnassessedLeafNodes = false;   // a kNoRate side yields to the other rate
    bool FavorUnclearOverEquality = false;    // kEqual with kUnclear gives kUnclear
};

struct TBacksolvedValues {
    InformantRateType Rate = kNoRate;
    std::int16_t NumericAssessment = kNoNumericAssessment;
    std::uint16_t Variations = 0;
    bool LeafWithBlankRate = false;
    bool LeafWithBlankAssessment = false;
};

inline constexpr std::uint16_t kMaximumBacksolvedVariations = 50000;

// The values of a position from its candidates 1..NumberOfCandidates (their Rate,
// TotalPositions and NumericAssessment already filled from the children), or, for a leaf,
// from its own static rate and numeric assessment. The side to move chooses: White the
// greatest assessment, Black the smallest; one candidate without assessment makes the
// result blank. Variation counts add up (0 counts 1) to at most 50000.
TBacksolvedValues SolvePositionValues(const TPositionInformation& record, bool whiteToMove,
                                      const TBacksolveOptions& options);

// Which of the three results a solve writes into the record.
struct TBacksolveWrites {
    bool NumericAssessment = true;
    bool Rate = true;
    bool Variations = true;
};

// Writes the chosen results into record; True when a stored value changed.
bool ApplyBacksolvedValues(TPositionInformation& record, const TBacksolvedValues& values,
                           const TBacksolveWrites& writes);

// The leaf finder's name of number k: prefix cut so that prefix + "-" + k (at least four
// digits) is at most 41 characters.
std::string FormLeafNodeName(const std::string& prefix, std::int32_t number);
