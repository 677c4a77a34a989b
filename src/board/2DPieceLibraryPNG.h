#pragma once
// The shared piece-set library: the twelve piece images of the chosen set, the three
// board textures and the board's look. Every picture comes from the resources built into
// the program. GUI thread only.

#include "Diagram2DPreferences.h"
#include "DiagramTypes.h"
#include "GTypes.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <stdexcept>

class QObject;

// A built-in resource of that name does not exist (or cannot be decoded).
class EResNotFound : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The image of the built-in resource `name` (matched without regard to case), decoded.
// Raises EResNotFound.
QImage LoadBuiltInImage(const QString& name);

// Resource names of the piece sets and textures, in upper case as the program builds them.
QString PieceResourcePrefix(T2DChessGraphicsKind kind);
QString TextureResourceName(std::int32_t number);

class T2DPieceLibraryPNG {
public:
    using TImageSlots = TIndexedArray<QImage, 1, 12>;

    // Holds the defaults and no decoded piece images; the owner is not used, whoever
    // makes the library releases it.
    explicit T2DPieceLibraryPNG(QObject* owner = nullptr);
    virtual ~T2DPieceLibraryPNG() = default;
    T2DPieceLibraryPNG(const T2DPieceLibraryPNG&) = delete;
    T2DPieceLibraryPNG& operator=(const T2DPieceLibraryPNG&) = delete;

    // Every load below is all or nothing: when one image fails, the library's images and
    // numbers stay as they were and EResNotFound is raised.

    // Loads the piece set and the three textures the preferences name.
    void Setup();
    virtual TDiagram2DPreferences GetPreferences() const { return fPreferences; }
    // Takes the record and loads its textures and piece set. Texture numbers outside
    // 1..GetMaximumTextures() (a damaged preferences file) are brought into that range.
    virtual void SetPreferences(const TDiagram2DPreferences& preferences);
    void SwitchPreferencesToDefaults();

    bool GetShowAlgebraicHints() const { return fPreferences.ShowAlgebraicHints; }
    void SetShowAlgebraicHints(bool value) { fPreferences.ShowAlgebraicHints = value; }
    bool GetShowFrame() const { return fPreferences.ShowFrame; }
    void SetShowFrame(bool value) { fPreferences.ShowFrame = value; }
    bool GetDrawShadows() const { return fPreferences.DrawShadows; }
    void SetDrawShadows(bool value) { fPreferences.DrawShadows = value; }
    void SetUseSquareBitmaps(bool value) { fPreferences.UseSquareBitmaps = value; }
    void SetUseFrameBitmaps(bool value) { fPreferences.UseFrameBitmaps = value; }
    std::int32_t GetSpaceAroundDiagram() const { return fPreferences.SpaceAroundDiagram; }
    void SetSpaceAroundDiagram(std::int32_t value) { fPreferences.SpaceAroundDiagram = value; }
    bool GetUniformFrame() const { return fPreferences.UniformFrameAroundDiagram; }
    void SetUniformFrame(bool value) { fPreferences.UniformFrameAroundDiagram = value; }
    std::uint64_t GetAnimationSpeed() const { return fPreferences.AnimationSpeed; }
    void SetAnimationSpeed(std::uint64_t value) { fPreferences.AnimationSpeed = value; }
    bool GetArrowsAfterMove() const { return fPreferences.DrawLastMoveArrows; }
    void SetArrowsAfterMove(bool value) { fPreferences.DrawLastMoveArrows = value; }
    TAlphaColor GetLightSquareColor() const { return fPreferences.LightSquareColor; }
    void SetLightSquareColor(TAlphaColor value) { fPreferences.LightSquareColor = value; }
    TAlphaColor GetDarkSquareColor() const { return fPreferences.DarkSquareColor; }
    void SetDarkSquareColor(TAlphaColor value) { fPreferences.DarkSquareColor = value; }
    TAlphaColor GetFrameColor() const { return fPreferences.FrameColor; }
    void SetFrameColor(TAlphaColor value) { fPreferences.FrameColor = value; }
    TAlphaColor GetHighlightOneColor() const { return fPreferences.HighlightOneColor; }
    void SetHighlightOneColor(TAlphaColor value) { fPreferences.HighlightOneColor = value; }
    TAlphaColor GetHighlightTwoColor() const { return fPreferences.HighlightTwoColor; }
    void SetHighlightTwoColor(TAlphaColor value) { fPreferences.HighlightTwoColor = value; }

    std::int32_t GetLightSquareTexture() const { return fPreferences.LightSquareTexture; }
    void SetLightSquareTexture(std::int32_t number);
    std::int32_t GetDarkSquareTexture() const { return fPreferences.DarkSquareTexture; }
    void SetDarkSquareTexture(std::int32_t number);
    std::int32_t GetFrameTexture() const { return fPreferences.FrameTexture; }
    void SetFrameTexture(std::int32_t number);
    // Stores the kind and reloads the twelve piece images.
    void SetPieceType(T2DChessGraphicsKind kind);

    static constexpr std::int32_t GetMaximumTextures() { return 34; }

    // Read directly by the diagrams and the piece selector.
    TImageSlots fChessPieceBitmaps;         // by piece code
    TImageSlots fChessPieceShadowBitmaps;   // always empty: no shadows are made
    QImage fLightSquareBitmap;
    QImage fDarkSquareBitmap;
    QImage fFrameBitmap;
    TDiagram2DPreferences fPreferences;

private:
    static TImageSlots LoadPieceSet(T2DChessGraphicsKind kind);
};
