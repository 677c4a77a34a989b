/*
 * Decides which positions the selection takes, and supplies the playback delays and the board's
 * place in the dialog. The functions keep no state, so equal arguments give equal results.
 */
#include "SpeedLearningRules.h"

#include <algorithm>

bool SelectsPosition(int numberOfCandidates, bool whiteToMove, int depth, const TSelectionCriteria& criteria)
{
    if (numberOfCandidates == 0 && criteria.IgnoreLeafNodes)
        return false;
    if (!whiteToMove && criteria.SideToMove == kSelectOnlyWhiteToMove)
        return false;
    if (whiteToMove && criteria.SideToMove == kSelectOnlyBlackToMove)
        return false;
    // Depth counts plies and the criteria count moves: BeyondMove 3 and UpToMove 5 admit depths 6
    // to 10, both ends included.
    if (depth < 2 * criteria.BeyondMove)
        return false;
    if (depth > 2 * criteria.UpToMove)
        return false;
    return true;
}

int SpeedLearningDelayMilliseconds(int step)
{
    // Step 11 lies between 4000 and 6000 like every other step between its neighbours.
    static constexpr int kDelays[] = {0, 150, 350, 500, 750, 1000, 1500, 2000, 2500, 3000, 4000, 5000, 6000, 8000, 10000};
    if (step < 0 || step > 14)
        return 250;
    return kDelays[step];
}

TDiagramSquare SpeedLearningDiagramSquare(int place, int width, int height, int margin)
{
    // The smaller dimension decides: width 900 and height 600 give 490, so place 1 is {5, 60,
    // 490}.
    const int s = std::min(height * 5 / 6 - 10, width * 5 / 6 - 10);
    switch (place) {
    case 1: return {5, (height - s + 10) / 2, s};
    case 2: return {(width - s + 10) / 2, 5, s};
    case 3: return {width - 2 * margin - s - 10, (height - s + 10) / 2, s};
    default: return {(width - s + 10) / 2, height - s - 5, s};
    }
}

int NextDiagramPlace(int place) { return place >= 4 || place < 1 ? 1 : place + 1; }
