/*
 * Keeps one ebook's own window bounds, panel sizes and viewing switches in a plain record whose
 * member initialisers are the values of a new record. The panel sizes come in two sets, one for
 * the normal window and one for full screen, so changing one leaves the other as it was.
 */
#pragma once
// The preferences an ebook keeps for its own window, stored in the ebook file itself.

#include <cstdint>

#include "Globals.h"   // TWindowState

struct TEbookPreferencesRecord {
    bool ReadOnly = false;
    bool UsingSafetyMode = false;
    bool PlayMultimediaAutomatically = false;
    bool WhiteAtBottom = true;
    TWindowState WindowState = kWindowStateNormal;
    std::int32_t NormalWindowLeft = 5;
    std::int32_t NormalWindowTop = 5;
    std::int32_t NormalWindowWidth = 1111;
    std::int32_t NormalWindowHeight = 644;
    float NormalLeftPanelWidth = 473;
    float NormalBottomPanelHeight = 413;
    float NormalPastMovesPanelHeight = 130;
    float NormalCommentPanelHeight = 135;
    float NormalEngineRightPanelWidth = 276;
    float NormalEnginePanelHeight = 102;
    float FullScreenLeftPanelWidth = 473;
    float FullScreenBottomPanelHeight = 413;
    float FullScreenPastMovesPanelHeight = 130;
    float FullScreenCommentPanelHeight = 135;
    float FullScreenEngineRightPanelWidth = 276;
    float FullScreenEnginePanelHeight = 102;
    std::int32_t LastPlatformToOpenThisDatabase = 1;

    // Goes field by field, so a field added above joins the comparison by itself; the float sizes
    // must match exactly.
    friend bool operator==(const TEbookPreferencesRecord&, const TEbookPreferencesRecord&) = default;
};
