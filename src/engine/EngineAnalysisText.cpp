/*
 * Turns engine scores, node counts and variations into short display texts and sign letters. The
 * functions keep no state of their own; FromPreferences reads the thresholds, which callers then
 * hand to the rating functions. The letter is derived from the rate, and the Paste line is built
 * on the Copy line, so each pair stays in step.
 */
#include "EngineAnalysisText.h"

#include "Globals.h"
#include "Utils.h"

TInformantScoreThresholds TInformantScoreThresholds::FromPreferences()
{
    return {gPreferences.InformantRateScoreForWins, gPreferences.InformantRateScoreForClearAd,
            gPreferences.InformantRateScoreForSlightAd};
}

InformantRateType InformantRateForScore(int score, const TInformantScoreThresholds& t)
{
    // Tested first, because with positive thresholds -32768 would pass all the Black tests below
    // and come out as kBlackWins.
    if (score == kNoEngineScore)
        return kNoRate;
    // Later rows of the table win: the strongest sign reached.
    InformantRateType rate = kEqual;
    if (score >= t.SlightAdvantage)
        rate = kWhiteAd;
    if (score >= t.ClearAdvantage)
        rate = kWhiteBetter;
    if (score >= t.Wins)
        rate = kWhiteWins;
    // With the default thresholds, -70 passes -34 and -67 but not -133 and ends as kBlackBetter.
    if (score <= -t.SlightAdvantage)
        rate = kBlackAd;
    if (score <= -t.ClearAdvantage)
        rate = kBlackBetter;
    if (score <= -t.Wins)
        rate = kBlackWins;
    return rate;
}

std::string InformantLetterForScore(int score, const TInformantScoreThresholds& t)
{
    switch (InformantRateForScore(score, t)) {
    case kWhiteWins: return "i";
    case kWhiteBetter: return "j";
    case kWhiteAd: return "k";
    case kEqual: return "l";
    case kBlackAd: return "o";
    case kBlackBetter: return "p";
    case kBlackWins: return "q";
    default: return "";
    }
}

std::string CheckmateLetter(bool whiteToMove) { return whiteToMove ? "q" : "i"; }

std::string EngineScoreText(int score) { return (score > 0 ? "+" : "") + std::to_string(score); }

std::string EngineScoreTextWithSign(int score)
{
    const std::string digits = std::to_string(score);
    // Zero becomes "+0" here, whereas EngineScoreText leaves it as "0".
    return digits[0] == '-' || digits[0] == '+' ? digits : "+" + digits;
}

bool EngineScoreIsShown(int score) { return score >= -9999 && score <= 9999; }

std::string EngineNodeCountText(std::int64_t nodes)
{
    // Exactly 1,000,000 is still written out; 2,999,999 gives "2M", as the division drops the
    // remainder.
    if (nodes <= 1000000)
        return InsertThousandsSeparators(std::to_string(nodes));
    return InsertThousandsSeparators(std::to_string(nodes / 1000000)) + "M";
}

std::string CopiedEngineAnalysis(std::string_view pv, int score, std::string_view engineName)
{
    std::string text = "pv ";
    text += pv;
    text += ' ';
    text += EngineScoreTextWithSign(score);
    text += ' ';
    text += engineName;
    return text;
}

std::string PastedEngineAnalysis(std::string_view pv, int score, std::string_view engineName, std::int64_t nodes,
                                 bool appendNodeCount)
{
    std::string text = CopiedEngineAnalysis(pv, score, engineName);
    if (appendNodeCount)
        text += " " + InsertThousandsSeparators(std::to_string(nodes));
    return text;
}
