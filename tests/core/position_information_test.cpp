/*
 * Pins what a fresh TPositionInformation holds and what Clear() changes. The first test reads a
 * default-constructed object; the second gives fields other values, calls Clear() and checks which
 * return to their defaults and which survive. Plain records are compared as raw zero bytes, the
 * rest field by field.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "PositionInformation.h"

namespace {

// Compares raw bytes, so padding inside a record has to be zero as well. A length of 0 gives true.
bool AllZero(const void* p, std::size_t n)
{
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i)
        if (b[i])
            return false;
    return true;
}

TEST(PositionInformation, CreateDefaults)
{
    TPositionInformation info;
    EXPECT_EQ(info.NumberOfCandidates, 0);
    EXPECT_EQ(info.NumberOfUnCandidates, 0);
    EXPECT_EQ(info.StaticInformantRate, kNoRate);
    EXPECT_EQ(info.BacksolvedInformantRate, kNoRate);
    EXPECT_EQ(info.TotalVariationsInTree, 1);
    EXPECT_EQ(info.NumericAssessment, -32768);
    EXPECT_EQ(info.Certainty, 0);
    EXPECT_TRUE(info.OpeningCode.empty());
    EXPECT_TRUE(AllZero(&info.Board, sizeof info.Board));
    EXPECT_TRUE(AllZero(info.UnCandidateArray.items.data(), sizeof(TUnMove) * 30));
    // Candidates are counted from 1, so the valid indexes are 1 to 30.
    for (int i = 1; i <= 30; ++i) {
        const TCandidateRecord& c = info.CandidateArray[i];
        EXPECT_TRUE(AllZero(&c.Move, sizeof c.Move));
        EXPECT_EQ(c.Rate, 0);
        EXPECT_EQ(c.NumericAssessment, 0);
        EXPECT_EQ(c.TalliskWhiteWins, 0);
        EXPECT_TRUE(c.Notation.empty());
    }
    EXPECT_EQ(info.TalliskWhiteWins, 0);
    EXPECT_EQ(info.TalliskLatestYear, 0);
    EXPECT_TRUE(info.fComments.empty());
    EXPECT_TRUE(info.fScriptCommands.empty());
}

TEST(PositionInformation, ClearKeepsCertaintyBoardAndEntries)
{
    TPositionInformation info;
    info.Certainty = 5;
    info.NumberOfCandidates = 3;
    info.NumberOfUnCandidates = 2;
    info.StaticInformantRate = kWhiteAd;
    info.BacksolvedInformantRate = kEqual;
    info.TotalVariationsInTree = 40;
    info.NumericAssessment = 120;
    info.OpeningCode = "B12";
    info.Board.WhiteOnMove = true;
    info.CandidateArray[1].Move = ChessMoveType{12, 32, 0, 1};
    info.TalliskDraws = 7;
    info.fComments = {"line 1", "line 2"};
    info.fScriptCommands = {"arrow e2e4"};
    // Clear() resets the counts but leaves the entries. Slot 1 still holds ToSquare 32 while
    // NumberOfCandidates is 0, so readers must go by the count and not by what the array contains.
    info.Clear();
    EXPECT_EQ(info.Certainty, 5);
    EXPECT_EQ(info.NumberOfCandidates, 0);
    EXPECT_EQ(info.NumberOfUnCandidates, 0);
    EXPECT_EQ(info.StaticInformantRate, kNoRate);
    EXPECT_EQ(info.BacksolvedInformantRate, kNoRate);
    EXPECT_EQ(info.TotalVariationsInTree, 1);
    EXPECT_EQ(info.NumericAssessment, -32768);
    EXPECT_TRUE(info.OpeningCode.empty());
    EXPECT_TRUE(info.Board.WhiteOnMove);
    EXPECT_EQ(info.CandidateArray[1].Move.ToSquare, 32);
    EXPECT_EQ(info.TalliskDraws, 7);
    EXPECT_TRUE(info.fComments.empty());
    EXPECT_TRUE(info.fScriptCommands.empty());
}

} // namespace
