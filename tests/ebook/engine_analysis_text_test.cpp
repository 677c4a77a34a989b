// The engine panel's texts: the Informant letter of a score against the thresholds, the
// score and node-count texts, and the lines Copy and Paste Engine Analysis make.

#include <gtest/gtest.h>

#include "EngineAnalysisText.h"
#include "Globals.h"

namespace {

// Checks the functions that turn an engine's score, node count and variation into text, without a
// window or an engine. Thresholds come from the global preferences, which have to be initialised
// first, or from a default-constructed TInformantScoreThresholds. With these a score gives a
// letter and a rate, while its text depends on the score alone.
TEST(EngineAnalysisText, FactoryThresholdsComeFromThePreferences)
{
    InitializeGlobalPreferences();
    const TInformantScoreThresholds t = TInformantScoreThresholds::FromPreferences();
    EXPECT_EQ(t.Wins, 133);
    EXPECT_EQ(t.ClearAdvantage, 67);
    EXPECT_EQ(t.SlightAdvantage, 34);
}

TEST(EngineAnalysisText, ScoreGivesLetterRateAndText)
{
    struct Row {
        const char* name;
        int score;
        const char* letter;
        InformantRateType rate;
        const char* text;
    };
    // Thresholds are inclusive and mirrored for Black: 34 gives k and 33 gives l, while -34 gives
    // o. A missing score has no letter, yet its text is still the bare number.
    const Row rows[] = {
        {"clear advantage", 70, "j", kWhiteBetter, "+70"},
        {"slight at the threshold", 34, "k", kWhiteAd, "+34"},
        {"just below slight", 33, "l", kEqual, "+33"},
        {"zero", 0, "l", kEqual, "0"},
        {"white wins at the threshold", 133, "i", kWhiteWins, "+133"},
        {"black slight", -34, "o", kBlackAd, "-34"},
        {"black clear", -67, "p", kBlackBetter, "-67"},
        {"black wins", -140, "q", kBlackWins, "-140"},
        {"mate for white", 9999, "i", kWhiteWins, "+9999"},
        {"mate for black", -9999, "q", kBlackWins, "-9999"},
        {"no score", kNoEngineScore, "", kNoRate, "-32768"},
    };
    const TInformantScoreThresholds factory;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(InformantLetterForScore(r.score, factory), r.letter);
        EXPECT_EQ(InformantRateForScore(r.score, factory), r.rate);
        EXPECT_EQ(EngineScoreText(r.score), r.text);
    }
    // Scores up to 9999 on either side are shown; 10000 and the missing score are not.
    EXPECT_TRUE(EngineScoreIsShown(9999));
    EXPECT_TRUE(EngineScoreIsShown(-9999));
    EXPECT_FALSE(EngineScoreIsShown(10000));
    EXPECT_FALSE(EngineScoreIsShown(kNoEngineScore));
    // True gives q, the letter of a Black win in the table above, and false gives i, that of a
    // White win.
    EXPECT_EQ(CheckmateLetter(true), "q");
    EXPECT_EQ(CheckmateLetter(false), "i");
    EXPECT_EQ(StalemateLetter(), "l");
}

TEST(EngineAnalysisText, NodeCounts)
{
    // Up to and including 1,000,000 the count is written in full. Above that it is cut down to
    // whole millions, so 2,500,000 becomes 2M.
    const std::pair<std::int64_t, const char*> rows[] = {
        {0, "0"},          {999, "999"},      {999999, "999,999"},           {1000000, "1,000,000"},
        {1000001, "1M"},   {2500000, "2M"},   {1234567890123, "1,234,567M"},
    };
    for (const auto& [nodes, text] : rows)
        EXPECT_EQ(EngineNodeCountText(nodes), text) << nodes;
}

TEST(EngineAnalysisText, CopiedAndPastedLines)
{
    EXPECT_EQ(CopiedEngineAnalysis("e4 e5 Nf3", 25, "Stockfish 15.1"), "pv e4 e5 Nf3 +25 Stockfish 15.1");
    // Zero gets a plus sign here, unlike in EngineScoreText, which gives a plain 0.
    EXPECT_EQ(CopiedEngineAnalysis("d4", 0, "E"), "pv d4 +0 E");
    EXPECT_EQ(CopiedEngineAnalysis("c4", -12, "E"), "pv c4 -12 E");
    // The last argument adds the node count, in full with separators and not shortened to 1M.
    EXPECT_EQ(PastedEngineAnalysis("e4", 25, "E", 1234567, true), "pv e4 +25 E 1,234,567");
    EXPECT_EQ(PastedEngineAnalysis("e4", 25, "E", 1234567, false), "pv e4 +25 E");
}

} // namespace
