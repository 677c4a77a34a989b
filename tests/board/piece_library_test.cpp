/*
 * Checks the piece and texture images that T2DPieceLibraryPNG holds for drawing a board, together
 * with its display preferences. Expected images are loaded by resource name, converted to the
 * library's pixel format and compared with its public bitmaps. Piece codes run from 1 to 12 and
 * texture numbers from 1 to 34, and numbers just outside those ranges are tried as well. A table
 * of piece sets drives the loops over sets, and the last test draws the initial position with each
 * of them and writes it to disk. Tests that need a library build their own, so no preferences
 * carry over between them.
 */
#include <gtest/gtest.h>

#include "2DPieceLibraryPNG.h"
#include "BoardTestApp.h"
#include "ChessPosition.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPainter>

#include <cstdlib>

namespace {

// BoardTestApp() is called in SetUp, so it has run before a test body builds a library or loads an
// image.
class PieceLibrary : public ::testing::Test {
protected:
    void SetUp() override { BoardTestApp(); }
};

// One piece set. The prefix followed by a piece code gives a resource name: "148piec" and 12 make
// "148piec12". The size is the expected width and height in pixels, and the name labels failures
// and the rendered PNG files.
struct KindCase {
    const char* name;
    T2DChessGraphicsKind kind;
    const char* prefix;
    int size;
};

// The number in a prefix is not the image size: "88piec" images must be 80 pixels wide and
// "146piec" images 150. The loops over sets cover just the rows listed here, so a new set needs
// its own row.
const KindCase kKinds[] = {
    {"LinaresSmall", kChessGraphicsLinaresSmall, "88piec", 80},
    {"DornelBig", kChessGraphicsDornelBig, "150piec", 150},
    {"MeridaBig", kChessGraphicsMeridaBig, "149piec", 150},
    {"LinaresBig", kChessGraphicsLinaresBig, "148piec", 150},
    {"HastingsBig", kChessGraphicsHastingsBig, "147piec", 150},
    {"ZurichBig", kChessGraphicsZurichBig, "146piec", 150},
};

// The factory look of a board, field by field.
void ExpectDefaults(const TDiagram2DPreferences& d)
{
    // EXPECT lets one run report every field that differs. The same list is applied to a bare
    // record, to a new library and to one switched back to its defaults, so all three have to
    // agree.
    EXPECT_TRUE(d.ShowAlgebraicHints);
    EXPECT_TRUE(d.ShowFrame);
    EXPECT_FALSE(d.DrawShadows);
    EXPECT_TRUE(d.UseSquareBitmaps);
    EXPECT_TRUE(d.UseFrameBitmaps);
    EXPECT_EQ(d.SpaceAroundDiagram, 6);
    EXPECT_TRUE(d.UniformFrameAroundDiagram);
    EXPECT_EQ(d.AnimationSpeed, 3000u);
    EXPECT_TRUE(d.DrawLastMoveArrows);
    EXPECT_EQ(d.LightSquareColor, 0xFFE6CFA5u);
    EXPECT_EQ(d.DarkSquareColor, 0xFFA57D5Au);
    EXPECT_EQ(d.FrameColor, 0xFF7D4100u);
    // These numbers tie in with the images expected after Setup(): 9, 16 and 30 are 150tex009,
    // 150tex016 and 150tex030, and the piece kind below goes with the prefix 148piec.
    EXPECT_EQ(d.LightSquareTexture, 9);
    EXPECT_EQ(d.DarkSquareTexture, 16);
    EXPECT_EQ(d.FrameTexture, 30);
    EXPECT_EQ(d.ChessPieceKind, kChessGraphicsLinaresBig);
    EXPECT_EQ(d.HighlightOneColor, 0xFFFFFF00u);
    EXPECT_EQ(d.HighlightTwoColor, 0xFFADFF2Fu);
}

// Pieces stand on a transparent ground: empty corners, and enough of the piece opaque
// to be seen.
void ExpectDrawnPiece(const QImage& image, int size, const std::string& what)
{
    // Adds the set name and piece code to failures reported from here, which would otherwise look
    // alike for all sets.
    SCOPED_TRACE(what);
    // A failed ASSERT returns from this helper and not from the test that called it, so the loop
    // there goes on to the next piece. The pixel reads below need an image that is not null.
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), size);
    EXPECT_EQ(image.height(), size);
    ASSERT_TRUE(image.hasAlphaChannel());
    const int last = size - 1;
    for (const QPoint corner : {QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last)})
        EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << corner.x() << "," << corner.y();
    // Each comparison adds 0 or 1, so this counts pixels with alpha above 200. An 80 pixel image
    // needs more than 800 of them, a 150 pixel image more than 2812.
    int opaque = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            opaque += qAlpha(image.pixel(x, y)) > 200;
    EXPECT_GT(opaque, size * size / 8);
}

// The initial position on the library's textures, squares of `square` pixels inside a
// frame.
QImage RenderInitialPosition(const T2DPieceLibraryPNG& library, int square)
{
    // A square of 80 gives a frame of 20 and a picture of 8 * 80 + 2 * 20 = 680 pixels each way.
    const int frame = square / 4;
    QImage board(8 * square + 2 * frame, 8 * square + 2 * frame, QImage::Format_RGB32);
    QPainter p(&board);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The new image starts with undefined pixels, so the frame texture is tiled over all of it
    // first. The squares then cover everything but the border.
    p.fillRect(board.rect(), QBrush(library.fFrameBitmap));
    const ChessBoardType position = TChessPosition::InitialBoard();
    for (int rank = 0; rank < 8; ++rank) {
        for (int file = 0; file < 8; ++file) {
            // Rank 0 belongs at the bottom while y grows downwards, hence 7 - rank: with squares
            // of 80, rank 0 starts at y = 20 + 560 = 580.
            const QRect cell(frame + file * square, frame + (7 - rank) * square, square, square);
            // The corner at rank 0, file 0 has the sum 0 and is dark, as a1 must be; file 7 on the
            // same rank is light.
            const bool light = (rank + file) % 2 == 1;
            // The source rectangle is as large as the cell up to the texture's 150 pixels, so an
            // 80 pixel square shows an unscaled cut of the texture.
            p.drawImage(cell, light ? library.fLightSquareBitmap : library.fDarkSquareBitmap,
                        QRect(0, 0, std::min(square, 150), std::min(square, 150)));
            // Squares are numbered rank * 10 + file, so e2 is 14 and the numbers ending in 8 or 9
            // are not used.
            const PieceType piece = TChessPosition::PieceAt(position, rank * 10 + file);
            if (piece != kEmpty)
                p.drawImage(cell, library.fChessPieceBitmaps[piece]);
        }
    }
    // Painting has to end before the image is handed to the caller.
    p.end();
    return board;
}

TEST_F(PieceLibrary, DefaultsAndNewLibrary)
{
    ExpectDefaults(TDiagram2DPreferences{});

    T2DPieceLibraryPNG library;
    EXPECT_EQ(library.GetMaximumTextures(), 34);
    ExpectDefaults(library.GetPreferences());
    for (int code = 1; code <= 12; ++code) {
        EXPECT_TRUE(library.fChessPieceBitmaps[code].isNull()) << code;
        EXPECT_TRUE(library.fChessPieceShadowBitmaps[code].isNull()) << code;
    }
    for (const QImage* texture : {&library.fLightSquareBitmap, &library.fDarkSquareBitmap, &library.fFrameBitmap})
        EXPECT_EQ(texture->size(), QSize(10, 10));
}

TEST_F(PieceLibrary, SetupLoadsTheNamedResources)
{
    T2DPieceLibraryPNG library;
    library.Setup();
    // Image comparison takes the pixel format into account, so the expected image is converted
    // first: premultiplied alpha for pieces, RGB32 for textures.
    for (int code = 1; code <= 12; ++code)
        EXPECT_EQ(library.fChessPieceBitmaps[code],
                  LoadBuiltInImage(QString("148piec%1").arg(code)).convertToFormat(QImage::Format_ARGB32_Premultiplied))
            << code;
    EXPECT_EQ(library.fLightSquareBitmap, LoadBuiltInImage("150tex009").convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(library.fDarkSquareBitmap, LoadBuiltInImage("150tex016").convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(library.fFrameBitmap, LoadBuiltInImage("150tex030").convertToFormat(QImage::Format_RGB32));
    // Setup() leaves the shadow images null.
    for (int code = 1; code <= 12; ++code)
        EXPECT_TRUE(library.fChessPieceShadowBitmaps[code].isNull());
}

TEST_F(PieceLibrary, NamesMatchWithoutRegardToCase)
{
    // The name functions give upper case, while other tests ask for lower case; both spellings
    // must find the same image. Texture numbers are padded to three digits.
    EXPECT_EQ(PieceResourcePrefix(kChessGraphicsLinaresBig) + "12", "148PIEC12");
    EXPECT_EQ(TextureResourceName(9), "150TEX009");
    EXPECT_EQ(TextureResourceName(34), "150TEX034");
    EXPECT_EQ(LoadBuiltInImage("148PIEC12"), LoadBuiltInImage("148piec12"));
    EXPECT_EQ(LoadBuiltInImage("150Tex009"), LoadBuiltInImage("150tex009"));
    // The first numbers past the end, piece 13 and texture 35, must throw and not return a null
    // image.
    EXPECT_THROW(LoadBuiltInImage("148piec13"), EResNotFound);
    EXPECT_THROW(LoadBuiltInImage("150TEX035"), EResNotFound);
}

TEST_F(PieceLibrary, EveryKindLoadsTwelveImagesOfItsSize)
{
    T2DPieceLibraryPNG library;
    for (const KindCase& c : kKinds) {
        // One library goes through all sets in turn, so an image left over from the previous set
        // would show up as a wrong size between the small set and a big one.
        library.SetPieceType(c.kind);
        EXPECT_EQ(library.fPreferences.ChessPieceKind, c.kind);
        for (int code = 1; code <= 12; ++code)
            ExpectDrawnPiece(library.fChessPieceBitmaps[code], c.size, std::string(c.name) + " " + std::to_string(code));
    }
    // A stored kind the program does not know takes the first big set.
    library.SetPieceType(static_cast<T2DChessGraphicsKind>(6));
    EXPECT_EQ(library.fChessPieceBitmaps[1],
              LoadBuiltInImage("150piec1").convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

TEST_F(PieceLibrary, SetsAndColoursAreDistinct)
{
    for (const KindCase& c : kKinds) {
        // Codes 1 to 6 are paired with 7 to 12, the same piece in the other colour: 1 is compared
        // with 7, 6 with 12.
        for (int code = 1; code <= 6; ++code) {
            EXPECT_NE(LoadBuiltInImage(QString("%1%2").arg(c.prefix).arg(code)),
                      LoadBuiltInImage(QString("%1%2").arg(c.prefix).arg(code + 6)))
                << c.name << " " << code;
        }
        // The small set is left out because its size alone makes it differ, and LinaresBig because
        // it would be compared with itself.
        if (c.size == 150 && c.kind != kChessGraphicsLinaresBig) {
            EXPECT_NE(LoadBuiltInImage(QString("%1%2").arg(c.prefix).arg(6)), LoadBuiltInImage("148piec6")) << c.name;
        }
    }
}

TEST_F(PieceLibrary, EveryTextureLoads)
{
    T2DPieceLibraryPNG library;
    // Starts null, so texture 1 passes the comparison; from then on each texture is compared with
    // the one before it, not with all the others.
    QImage previous;
    for (int number = 1; number <= library.GetMaximumTextures(); ++number) {
        SCOPED_TRACE(number);
        library.SetLightSquareTexture(number);
        EXPECT_EQ(library.GetLightSquareTexture(), number);
        EXPECT_EQ(library.fLightSquareBitmap.size(), QSize(150, 150));
        EXPECT_NE(library.fLightSquareBitmap, previous);
        previous = library.fLightSquareBitmap;

        // Stored as 24-bit BMP.
        QFile file(QString(":/artwork/textures/150tex%1.bmp").arg(number, 3, 10, QChar('0')));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // In a BMP file the bits per pixel are a little-endian 16-bit value at offset 28, so 30
        // bytes reach just far enough and the low byte holds the 24.
        const QByteArray header = file.read(30);
        EXPECT_EQ(header.left(2), "BM");
        EXPECT_EQ(static_cast<unsigned char>(header[28]), 24);
    }
}

TEST_F(PieceLibrary, BadTextureNumberRaisesAndChangesNothing)
{
    // Member pointers let one loop run the same checks on the light, dark and frame textures.
    struct Case {
        const char* name;
        void (T2DPieceLibraryPNG::*set)(std::int32_t);
        std::int32_t (T2DPieceLibraryPNG::*get)() const;
        QImage T2DPieceLibraryPNG::*image;
    };
    const Case cases[] = {
        {"light", &T2DPieceLibraryPNG::SetLightSquareTexture, &T2DPieceLibraryPNG::GetLightSquareTexture,
         &T2DPieceLibraryPNG::fLightSquareBitmap},
        {"dark", &T2DPieceLibraryPNG::SetDarkSquareTexture, &T2DPieceLibraryPNG::GetDarkSquareTexture,
         &T2DPieceLibraryPNG::fDarkSquareBitmap},
        {"frame", &T2DPieceLibraryPNG::SetFrameTexture, &T2DPieceLibraryPNG::GetFrameTexture,
         &T2DPieceLibraryPNG::fFrameBitmap},
    };
    T2DPieceLibraryPNG library;
    library.Setup();
    for (const Case& c : cases) {
        (library.*c.set)(34);
        EXPECT_EQ(library.*c.image, LoadBuiltInImage("150TEX034").convertToFormat(QImage::Format_RGB32)) << c.name;
        // 34 is the last valid number and was set just before, so a refused call must leave both
        // that number and its image. 35 and 0 are the nearest values outside the range.
        for (const std::int32_t bad : {35, 0, -1, 1000}) {
            const QImage before = library.*c.image;
            EXPECT_THROW((library.*c.set)(bad), EResNotFound) << c.name << " " << bad;
            EXPECT_EQ((library.*c.get)(), 34) << c.name << " " << bad;
            EXPECT_EQ(library.*c.image, before) << c.name << " " << bad;
        }
    }
}

TEST_F(PieceLibrary, SetPreferencesTakesTheRecordAndClampsTextureNumbers)
{
    T2DPieceLibraryPNG library;
    // The record starts from the defaults and changes a few fields. Unlike the single setters,
    // which throw, SetPreferences moves a bad texture number to the nearest valid one: 0 becomes
    // 1, 99 becomes 34, and 17 stays.
    TDiagram2DPreferences stored;
    stored.ShowFrame = false;
    stored.AnimationSpeed = 0;
    stored.LightSquareTexture = 0;
    stored.DarkSquareTexture = 99;
    stored.FrameTexture = 17;
    stored.ChessPieceKind = kChessGraphicsLinaresSmall;
    library.SetPreferences(stored);

    const TDiagram2DPreferences taken = library.GetPreferences();
    EXPECT_FALSE(taken.ShowFrame);
    EXPECT_EQ(taken.AnimationSpeed, 0u);
    EXPECT_EQ(taken.LightSquareTexture, 1);
    EXPECT_EQ(taken.DarkSquareTexture, 34);
    EXPECT_EQ(taken.FrameTexture, 17);
    EXPECT_EQ(library.fLightSquareBitmap, LoadBuiltInImage("150tex001").convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(library.fDarkSquareBitmap, LoadBuiltInImage("150tex034").convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(library.fFrameBitmap, LoadBuiltInImage("150tex017").convertToFormat(QImage::Format_RGB32));
    // A width of 80 shows that the small set was loaded by SetPreferences itself, as Setup() is
    // not called here.
    EXPECT_EQ(library.fChessPieceBitmaps[12].width(), 80);
}

TEST_F(PieceLibrary, SwitchToDefaultsRestoresEveryValueAndImage)
{
    T2DPieceLibraryPNG fresh;
    fresh.Setup();

    T2DPieceLibraryPNG library;
    // Every value set here differs from its default, so a field missed by the switch back would be
    // caught by ExpectDefaults.
    library.SetPieceType(kChessGraphicsHastingsBig);
    library.SetLightSquareTexture(1);
    library.SetDarkSquareTexture(2);
    library.SetFrameTexture(3);
    library.SetShowAlgebraicHints(false);
    library.SetShowFrame(false);
    library.SetDrawShadows(true);
    library.SetUseSquareBitmaps(false);
    library.SetUseFrameBitmaps(false);
    library.SetSpaceAroundDiagram(0);
    library.SetUniformFrame(false);
    library.SetAnimationSpeed(1);
    library.SetArrowsAfterMove(false);
    library.SetLightSquareColor(1);
    library.SetDarkSquareColor(2);
    library.SetFrameColor(3);
    library.SetHighlightOneColor(4);
    library.SetHighlightTwoColor(5);
    EXPECT_FALSE(library.GetShowAlgebraicHints());
    EXPECT_TRUE(library.GetDrawShadows());
    EXPECT_EQ(library.GetHighlightTwoColor(), 5u);

    library.SwitchPreferencesToDefaults();
    ExpectDefaults(library.GetPreferences());
    for (int code = 1; code <= 12; ++code)
        EXPECT_EQ(library.fChessPieceBitmaps[code], fresh.fChessPieceBitmaps[code]) << code;
    EXPECT_EQ(library.fLightSquareBitmap, fresh.fLightSquareBitmap);
    EXPECT_EQ(library.fDarkSquareBitmap, fresh.fDarkSquareBitmap);
    EXPECT_EQ(library.fFrameBitmap, fresh.fFrameBitmap);
}

// Renders the initial position with every set and writes it as a PNG; with
// ORVANTA_PIECE_BOARDS_DIR set, into that folder (the pictures in docs/pieces).
TEST_F(PieceLibrary, RendersTheInitialPositionOfEverySet)
{
    // Without the variable, the process id in the folder name keeps test runs at the same time
    // from writing over each other.
    const char* wanted = std::getenv("ORVANTA_PIECE_BOARDS_DIR");
    const QString dir = wanted ? QString(wanted) : QDir::temp().filePath(QStringLiteral("orvanta_piece_boards_%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(QDir().mkpath(dir));
    T2DPieceLibraryPNG library;
    library.Setup();
    for (const KindCase& c : kKinds) {
        library.SetPieceType(c.kind);
        for (int code = 1; code <= 12; ++code)
            ExpectDrawnPiece(library.fChessPieceBitmaps[code], c.size, std::string(c.name) + " " + std::to_string(code));
        // At 80 pixels a square, the small set is drawn at its own size and the 150 pixel sets are
        // scaled down.
        const QImage board = RenderInitialPosition(library, 80);
        const QString path = QDir(dir).filePath(QString(c.name) + ".png");
        // The file is read back to show that it can be decoded; both sizes should be 680 by 680.
        ASSERT_TRUE(board.save(path)) << path.toStdString();
        QImage back(path);
        EXPECT_EQ(back.size(), board.size());
    }
}

}  // namespace
