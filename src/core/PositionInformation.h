#pragma once
// Everything an ebook holds about one position: the unit of exchange with the ebook store.

#include <cstdint>
#include <string>
#include <vector>

#include "GTypes.h"

class TPositionInformation {
public:
    TPositionInformation();
    virtual ~TPositionInformation() = default;

    // Empties lists and opening code, resets rates, counts and numeric assessment;
    // certainty, board, array entries and tree counts keep their values.
    void Clear();

    std::uint8_t NumberOfCandidates = 0;
    std::uint8_t NumberOfUnCandidates = 0;
    InformantRateType StaticInformantRate = kNoRate;
    InformantRateType BacksolvedInformantRate = kNoRate;
    std::uint16_t TotalVariationsInTree = 1;
    std::int32_t NumericAssessment = kNoNumericAssessment;
    std::int32_t Certainty = 0;
    ChessBoardType Board{};
    TCandidateArray CandidateArray;
    TUnCandidateArray UnCandidateArray;
    OpeningCodeType OpeningCode;
    std::int32_t TalliskWhiteWins = 0;
    std::int32_t TalliskDraws = 0;
    std::int32_t TalliskBlackWins = 0;
    std::uint16_t TalliskLatestYear = 0;
    std::vector<std::string> fScriptCommands;
    std::vector<std::string> fComments;
};
