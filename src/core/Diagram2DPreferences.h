#pragma once
// The board's look: shared by the piece-set library, every diagram and the preferences file.

#include <cstdint>

// A 32-bit colour, alpha in the top byte, then red, green, blue.
using TAlphaColor = std::uint32_t;

// The built-in piece sets; the ordinal is stored in the preferences file.
enum T2DChessGraphicsKind : std::uint8_t {
    kChessGraphicsLinaresSmall,
    kChessGraphicsDornelBig,
    kChessGraphicsMeridaBig,
    kChessGraphicsLinaresBig,
    kChessGraphicsHastingsBig,
    kChessGraphicsZurichBig,
};
static_assert(kChessGraphicsLinaresBig == 3 && kChessGraphicsZurichBig == 5);

// Fields in this order; the preferences file keys each one on its name in the
// section "Diagram2DPreferences". The member initialisers are the default look.
struct TDiagram2DPreferences {
    bool ShowAlgebraicHints = true;
    bool ShowFrame = true;
    bool DrawShadows = false;            // stored and handed on; nothing draws shadows
    bool UseSquareBitmaps = true;
    bool UseFrameBitmaps = true;
    std::int32_t SpaceAroundDiagram = 6;
    bool UniformFrameAroundDiagram = true;
    std::uint64_t AnimationSpeed = 3000; // 0: moves are not animated
    bool DrawLastMoveArrows = true;
    TAlphaColor LightSquareColor = 0xFFE6CFA5;
    TAlphaColor DarkSquareColor = 0xFFA57D5A;
    TAlphaColor FrameColor = 0xFF7D4100;
    std::int32_t LightSquareTexture = 9;
    std::int32_t DarkSquareTexture = 16;
    std::int32_t FrameTexture = 30;
    T2DChessGraphicsKind ChessPieceKind = kChessGraphicsLinaresBig;
    TAlphaColor HighlightOneColor = 0xFFFFFF00;
    TAlphaColor HighlightTwoColor = 0xFFADFF2F;

    friend bool operator==(const TDiagram2DPreferences&, const TDiagram2DPreferences&) = default;
};
