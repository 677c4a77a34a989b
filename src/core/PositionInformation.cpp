/*
 * Blanks a position record and lets one object be reused: the constructor resets array contents,
 * while Clear resets the lists, rates and counts.
 */
#include "PositionInformation.h"

#include <cstring>

TPositionInformation::TPositionInformation()
{
    // Every field not named in the defaults is zero bytes, the arrays included.
    for (auto& c : CandidateArray.items) {
        c = TCandidateRecord{};
        c.Move = ChessMoveType{0, 0, 0, 0};
        c.Rate = kWhiteWins;
        c.NumericAssessment = 0;
        c.TalliskWhiteWins = c.TalliskBlackWins = c.TalliskDraws = 0;
    }
    // A raw byte fill, so TUnMove must stay trivially copyable.
    std::memset(UnCandidateArray.items.data(), 0, sizeof(TUnMove) * UnCandidateArray.items.size());
}

void TPositionInformation::Clear()
{
    fScriptCommands.clear();
    fComments.clear();
    OpeningCode.clear();
    TotalVariationsInTree = 1;
    NumericAssessment = kNoNumericAssessment;
    StaticInformantRate = kNoRate;
    BacksolvedInformantRate = kNoRate;
    // Old entries stay in both arrays; the zero counts mark them unused.
    NumberOfCandidates = 0;
    NumberOfUnCandidates = 0;
}
