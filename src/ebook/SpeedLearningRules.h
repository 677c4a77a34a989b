#pragma once
// The rules of speed learning as pure functions: which positions the selection walk
// takes, the delays of the playback sliders, and where the playback board stands.

#include <cstdint>

#include "GTypes.h"

struct TSelectionCriteria {
    TSelectPositionsSideToMove SideToMove = kSelectBothWhiteAndBlackToMove;
    bool IgnoreLeafNodes = true;
    std::int32_t BeyondMove = 0;   // moves: selected from 2 x this many plies below the start
    std::int32_t UpToMove = 999;   // moves: selected up to 2 x this many plies below the start
};

// True when the position, depth plies below the walk's start, is selected.
bool SelectsPosition(int numberOfCandidates, bool whiteToMove, int depth, const TSelectionCriteria& criteria);

// Milliseconds of a slider step 0..14; any other step gives 250.
int SpeedLearningDelayMilliseconds(int step);

struct TDiagramSquare {
    int Left = 0;
    int Top = 0;
    int Side = 0;
    friend bool operator==(const TDiagramSquare&, const TDiagramSquare&) = default;
};

// The square the board takes at place 1 (left), 2 (top), 3 (right) or 4 (bottom) of a
// dialog width wide whose controls start at height, m being the board's margin.
TDiagramSquare SpeedLearningDiagramSquare(int place, int width, int height, int margin);
// The place after place: 1, 2, 3, 4, then 1 again.
int NextDiagramPlace(int place);
