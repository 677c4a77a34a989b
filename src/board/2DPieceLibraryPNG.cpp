/*
 * Turns piece-set and texture names into decoded images and keeps the current set together with
 * the preferences that chose it. A kind or texture number becomes a resource name,
 * LoadBuiltInImage finds that name in an index of the artwork tree, and the picture is converted
 * to the pixel format the library keeps. The loading methods decode first and assign members
 * afterwards, so an EResNotFound thrown on the way leaves images and preferences still matching
 * each other.
 */
#include "2DPieceLibraryPNG.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace {

// Where the generated artwork sits in the resource tree (see src/board/CMakeLists.txt).
const char kArtworkRoot[] = ":/artwork";

// Resource paths by lower-case base name, read once from the resource tree.
const QHash<QString, QString>& ArtworkIndex()
{
    // The key drops the folder and the last suffix, so artwork in different folders shares one
    // namespace; of two files with the same key, the later visited replaces the earlier.
    static const QHash<QString, QString> index = [] {
        QHash<QString, QString> names;
        QDirIterator it(kArtworkRoot, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            names.insert(QFileInfo(path).completeBaseName().toLower(), path);
        }
        return names;
    }();
    return index;
}

QImage LoadTexture(std::int32_t number)
{
    // RGB32 has no alpha channel, so board textures are opaque, unlike the piece images.
    return LoadBuiltInImage(TextureResourceName(number)).convertToFormat(QImage::Format_RGB32);
}

QImage EmptyTexture()
{
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

}  // namespace

QImage LoadBuiltInImage(const QString& name)
{
    const auto& index = ArtworkIndex();
    const auto found = index.constFind(name.toLower());
    if (found == index.constEnd())
        throw EResNotFound(QString("Resource %1 not found").arg(name).toStdString());
    QImage image;
    if (!image.load(found.value()))
        throw EResNotFound(QString("Resource %1 cannot be decoded").arg(name).toStdString());
    return image;
}

QString PieceResourcePrefix(T2DChessGraphicsKind kind)
{
    switch (kind) {
    case kChessGraphicsLinaresSmall: return "88PIEC";
    case kChessGraphicsDornelBig: return "150PIEC";
    case kChessGraphicsMeridaBig: return "149PIEC";
    case kChessGraphicsLinaresBig: return "148PIEC";
    case kChessGraphicsHastingsBig: return "147PIEC";
    case kChessGraphicsZurichBig: return "146PIEC";
    }
    // Reached when kind holds a value outside the cases above; such a value gets the same prefix
    // as kChessGraphicsDornelBig.
    return "150PIEC";
}

QString TextureResourceName(std::int32_t number)
{
    QString digits = QString::number(number);
    // Pads to three digits: 7 gives 150TEX007 and 34 gives 150TEX034.
    while (digits.size() < 3)
        digits.prepend('0');
    return "150TEX" + digits;
}

T2DPieceLibraryPNG::T2DPieceLibraryPNG(QObject*)
    : fLightSquareBitmap(EmptyTexture()), fDarkSquareBitmap(EmptyTexture()), fFrameBitmap(EmptyTexture())
{
}

T2DPieceLibraryPNG::TImageSlots T2DPieceLibraryPNG::LoadPieceSet(T2DChessGraphicsKind kind)
{
    const QString prefix = PieceResourcePrefix(kind);
    TImageSlots images;
    // Codes run from 1 to match the slot range 1..12; code 12 of the 150PIEC set loads 150PIEC12.
    for (int code = 1; code <= 12; ++code)
        images[code] = LoadBuiltInImage(prefix + QString::number(code))
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return images;
}

void T2DPieceLibraryPNG::Setup()
{
    TImageSlots pieces = LoadPieceSet(fPreferences.ChessPieceKind);
    QImage light = LoadTexture(fPreferences.LightSquareTexture);
    QImage dark = LoadTexture(fPreferences.DarkSquareTexture);
    QImage frame = LoadTexture(fPreferences.FrameTexture);
    fChessPieceBitmaps = std::move(pieces);
    fLightSquareBitmap = std::move(light);
    fDarkSquareBitmap = std::move(dark);
    fFrameBitmap = std::move(frame);
}

void T2DPieceLibraryPNG::SetPreferences(const TDiagram2DPreferences& preferences)
{
    TDiagram2DPreferences taken = preferences;
    // Clamping works on the copy, so the caller's record is untouched: 0 becomes 1 and 99 becomes
    // 34.
    for (std::int32_t* number : {&taken.LightSquareTexture, &taken.DarkSquareTexture, &taken.FrameTexture})
        *number = std::clamp<std::int32_t>(*number, 1, GetMaximumTextures());

    QImage light = LoadTexture(taken.LightSquareTexture);
    QImage dark = LoadTexture(taken.DarkSquareTexture);
    QImage frame = LoadTexture(taken.FrameTexture);
    TImageSlots pieces = LoadPieceSet(taken.ChessPieceKind);

    fPreferences = taken;
    fLightSquareBitmap = std::move(light);
    fDarkSquareBitmap = std::move(dark);
    fFrameBitmap = std::move(frame);
    fChessPieceBitmaps = std::move(pieces);
}

void T2DPieceLibraryPNG::SwitchPreferencesToDefaults()
{
    SetPreferences(TDiagram2DPreferences{});
}

void T2DPieceLibraryPNG::SetLightSquareTexture(std::int32_t number)
{
    // The load may throw, so it comes before the number is stored; the number is used as given,
    // without the clamping of SetPreferences.
    fLightSquareBitmap = LoadTexture(number);
    fPreferences.LightSquareTexture = number;
}

void T2DPieceLibraryPNG::SetDarkSquareTexture(std::int32_t number)
{
    fDarkSquareBitmap = LoadTexture(number);
    fPreferences.DarkSquareTexture = number;
}

void T2DPieceLibraryPNG::SetFrameTexture(std::int32_t number)
{
    fFrameBitmap = LoadTexture(number);
    fPreferences.FrameTexture = number;
}

void T2DPieceLibraryPNG::SetPieceType(T2DChessGraphicsKind kind)
{
    fChessPieceBitmaps = LoadPieceSet(kind);
    fPreferences.ChessPieceKind = kind;
}
