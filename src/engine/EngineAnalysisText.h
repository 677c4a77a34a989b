#pragma once
// The texts of the ebook window's engine panel, as pure functions of the engine's values:
// the Informant letter and rate of a score, the score and node-count texts, and the lines
// that Copy and Paste Engine Analysis make.

#include <cstdint>
#include <string>
#include <string_view>

#include "GTypes.h"

// The engine reports no score yet.
inline constexpr int kNoEngineScore = -32768;

// The score thresholds in centipawns (from the preferences).
struct TInformantScoreThresholds {
    int Wins = 133;
    int ClearAdvantage = 67;
    int SlightAdvantage = 34;
    static TInformantScoreThresholds FromPreferences();
};

// The letter the Informant label draws as its sign ("i" to "q"); empty for no score.
std::string InformantLetterForScore(int score, const TInformantScoreThresholds& t);
// The rate of that letter; kNoRate for no score.
InformantRateType InformantRateForScore(int score, const TInformantScoreThresholds& t);
// The letters of a mated side to move and of stalemate.
std::string CheckmateLetter(bool whiteToMove);
inline std::string StalemateLetter() { return "l"; }

// The score as the panel shows it: "+" in front when positive.
std::string EngineScoreText(int score);
// The score as Copy and Paste write it: "+" in front unless the text begins with a sign.
std::string EngineScoreTextWithSign(int score);
// The score label changes only for scores within +-9999 (no score leaves it alone).
bool EngineScoreIsShown(int score);
// Up to 1,000,000 the count with separators, above it whole millions and "M".
std::string EngineNodeCountText(std::int64_t nodes);

// "pv " + variation + " " + score + " " + engine name.
std::string CopiedEngineAnalysis(std::string_view pv, int score, std::string_view engineName);
// The comment line of Paste: the copied text and, when asked, " " and the node count with
// separators.
std::string PastedEngineAnalysis(std::string_view pv, int score, std::string_view engineName, std::int64_t nodes,
                                 bool appendNodeCount);
