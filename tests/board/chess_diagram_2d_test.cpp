/*
 * Checks the chess diagram widget, from its layout arithmetic down to single pixels of what it
 * paints. The pixel tests size a diagram to 400 pixels, which gives squares of 46 starting at (16,
 * 16), and work out expected points from that. Squares are numbered rank times ten plus file, so
 * e4 is 34, but sprites rank times eight plus file, so e4 is sprite 28. State goes into the
 * diagram or the library's preferences, Draw carries it to the layers, and the tests read those
 * back. The last two tests compare a diagram changed step by step with a new painting.
 */
#include <QFontMetrics>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "BoardGlyphs.h"
#include "DiagramFixture.h"
#include "GTypes.h"
#include "Parser.h"
#include "UserDialogs.h"

namespace {

using DiagramTest = DiagramFixture;

// The expected geometry keeps 6 pixels free on each side, takes the smaller remaining length and
// rounds it down to a multiple of 8. For 337 that is 325, cut to 320; for 500 x 300 it is 288,
// already 36 * 8. A 12 x 12 area leaves a board of 0 pixels, which is accepted and not an error.
TEST_F(DiagramTest, SetSizeFitsTheBoardIntoItsHostArea)
{
    struct Row {
        float x, y, w, h;
        QRect geometry;
    };
    const Row rows[] = {
        {0, 0, 337, 337, QRect(6, 6, 320, 320)},
        {0, 0, 500, 300, QRect(6, 6, 288, 288)},
        {10, 20, 100, 100, QRect(16, 26, 88, 88)},
        {0, 0, 12, 12, QRect(6, 6, 0, 0)},
    };
    QWidget host;
    for (const Row& r : rows) {
        TChessDiagram2D d(&host, library.get());
        d.SetSize(r.x, r.y, r.w, r.h);
        EXPECT_EQ(d.geometry(), r.geometry) << r.w << "x" << r.h;
        // The overlay is a child of the diagram, so its rectangle starts at (0, 0) whatever the
        // diagram's own position, and it has to be resized along with it.
        EXPECT_EQ(d.TopLayer()->geometry(), QRect(0, 0, r.geometry.width(), r.geometry.height()));
    }
}

TEST_F(DiagramTest, ConstructionPlacesA200PixelBoardAndShowsTheInitialPosition)
{
    QWidget host;
    TChessDiagram2D d(&host, library.get());
    EXPECT_EQ(d.geometry(), QRect(50, 50, 200, 200));
    EXPECT_EQ(d.fVersion, "1.0.7");
    // -21 is the value for no selection. It lies outside the square numbers 0 to 77, so it cannot
    // be confused with a1, which is 0.
    EXPECT_EQ(d.GetSelectedSquare(), -21);
    EXPECT_FALSE(d.PieceSprite(0)->isHidden());    // a1 rook
    EXPECT_TRUE(d.PieceSprite(16)->isHidden());    // a3
    // The sprite of an empty square still holds an image, the white pawn; only its being hidden
    // keeps the pawn off the board. Visibility, not the image, tells whether a square is occupied.
    EXPECT_EQ(d.PieceSprite(16)->fImage, library->fChessPieceBitmaps[kWhitePawn]);
    EXPECT_EQ(d.PieceSprite(60)->fImage, library->fChessPieceBitmaps[kBlackKing]);   // e8
    EXPECT_FALSE(d.AnimationTimer()->isActive());
    EXPECT_EQ(d.AnimationTimer()->interval(), 36);
}

TEST_F(DiagramTest, TheMainWindowsLibraryIsTheDefault)
{
    // The default library is picked up while the diagram is constructed. Resetting it to null
    // straight afterwards shows that the diagram keeps the pointer it found, and it also keeps the
    // pointer from outliving this test's library.
    SetMainFormPieceLibrary(library.get());
    TChessDiagram2D d;
    SetMainFormPieceLibrary(nullptr);
    EXPECT_EQ(d.GetPieceLibrary(), library.get());
    TChessDiagram2D none;
    EXPECT_EQ(none.GetPieceLibrary(), nullptr);
}

// The square size is what remains of the side after the frame and coordinate areas, divided by 8
// and rounded down; the leftover pixels are then shared out. With 400 pixels and both areas shown,
// 8 * 46 = 368 leaves 32, so 16 go to each side. With a frame that is not uniform, 8 * 47 = 376
// leaves 24, split 18 on the coordinate side and 6 opposite.
TEST_F(DiagramTest, LayoutTable)
{
    struct Row {
        const char* name;
        bool hints, frame, uniform;
        int side;
        int square, x0, y0, right, bottom;
    };
    // The last row has an odd leftover: 203 - 8 * 24 = 11 pixels, of which 6 go to the left and
    // bottom and 5 to the right and top.
    const Row rows[] = {
        {"coordinates and uniform frame", true, true, true, 400, 46, 16, 16, 16, 16},
        {"no coordinates", false, true, true, 400, 49, 4, 4, 4, 4},
        {"no frame", true, false, true, 400, 50, 0, 0, 0, 0},
        {"no frame, leftover split", true, false, true, 404, 50, 2, 2, 2, 2},
        {"frame not uniform", true, true, false, 400, 47, 18, 6, 6, 18},
        {"odd leftover goes left and down", false, true, true, 203, 24, 6, 5, 5, 6},
    };
    QWidget host;
    for (const Row& r : rows) {
        // The rows share one library, so each row sets all three preferences again; otherwise it
        // would inherit those of the row before.
        library->fPreferences.ShowAlgebraicHints = r.hints;
        library->fPreferences.ShowFrame = r.frame;
        library->fPreferences.UniformFrameAroundDiagram = r.uniform;
        TChessDiagram2D d(&host, library.get());
        // The side is set directly because SetSize would take off its spacing and round to a
        // multiple of 8, and sides such as 203 could not be tested.
        d.setGeometry(0, 0, r.side, r.side);
        d.CalculateOffsetsAndSize();
        EXPECT_EQ(d.fSquareWidthAndHeight, r.square) << r.name;
        EXPECT_EQ(d.fBoardXOffset, r.x0) << r.name;
        EXPECT_EQ(d.fBoardYOffset, r.y0) << r.name;
        EXPECT_EQ(d.fFrameWidthRight, r.right) << r.name;
        EXPECT_EQ(d.fAlgebraicHintAreaBottom, r.bottom) << r.name;
        // Left offset, eight squares and right frame must add up to the whole side with no pixel
        // lost to rounding, for example 6 + 192 + 5 = 203.
        EXPECT_EQ(d.fBoardXOffset + 8 * r.square + d.fFrameWidthRight, r.side) << r.name;
    }
}

TEST_F(DiagramTest, MismatchedSidesAreAnInternalCheck)
{
    TChessDiagram2D d(nullptr, library.get());
    // SetSize yields equal sides, so only a direct setGeometry can bring about the mismatch.
    d.setGeometry(0, 0, 400, 392);
    try {
        d.CalculateOffsetsAndSize();
        FAIL();
    } catch (const EInternalCheck& e) {
        EXPECT_STREQ(e.what(), "CalculateOffsetsAndSize() has mismatched width and height.");
    }
}

// Checks square to pixel and pixel to square together. With White at the bottom, e4 (34) is in
// column 4 and in row 7 - 3 = 4 from the top, so its corner is (200, 200). With Black at the
// bottom both directions are mirrored: column 7 - 4 = 3 and row 3 give (154, 154).
TEST_F(DiagramTest, SquarePositionsBothWays)
{
    struct Row {
        bool whiteAtBottom;
        int square;
        QPoint topLeft;
    };
    // 400 pixels: squares of 46 from (16, 16).
    const Row rows[] = {
        {true, 0, {16, 16 + 7 * 46}}, {true, 77, {16 + 7 * 46, 16}}, {true, 34, {16 + 4 * 46, 16 + 4 * 46}},
        {false, 0, {16 + 7 * 46, 16}}, {false, 77, {16, 16 + 7 * 46}}, {false, 34, {16 + 3 * 46, 16 + 3 * 46}},
    };
    TChessDiagram2D d(nullptr, library.get());
    // The origin -6 cancels the 6 pixels of spacing, so the widget starts at (0, 0), and 412 - 12
    // leaves exactly 400 pixels.
    d.SetSize(-6, -6, 412, 412);
    ASSERT_EQ(d.width(), 400);
    for (const Row& r : rows) {
        d.SetWhiteIsAtBottom(r.whiteAtBottom);
        EXPECT_EQ(d.SquareTopLeft(static_cast<SquareType>(r.square)), r.topLeft) << r.square;
        QPoint c = r.topLeft + QPoint(23, 23);
        EXPECT_EQ(d.SquareAtPoint(c.x(), c.y()), r.square) << r.square;
        d.Draw();
        // Turns the square number into the sprite number: 77 becomes 7 * 8 + 7 = 63.
        int index = r.square / 10 * 8 + r.square % 10;
        // Only occupied squares are compared, since the sprite of an empty square is hidden. In
        // the initial position that leaves out 34.
        if (d.fChessPosition.SomethingOn(r.square)) {
            EXPECT_EQ(d.PieceSprite(index)->geometry(), QRect(r.topLeft, QSize(46, 46))) << r.square;
        }
    }
    // Points off the board count as the nearest edge square.
    d.SetWhiteIsAtBottom(true);
    EXPECT_EQ(d.SquareAtPoint(0, 399), 0);
    EXPECT_EQ(d.SquareAtPoint(399, 0), 77);
    // Each axis is clamped on its own: x = -50 becomes file a, while y = 200 falls in row (200 -
    // 16) / 46 = 4 from the top, which is rank 4, so the result is 30.
    EXPECT_EQ(d.SquareAtPoint(-50, 200), 30);
}

// The diagram with its children as a picture.
QImage Picture(TChessDiagram2D& d) { return d.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

TEST_F(DiagramTest, SquaresHighlightsAndSelection)
{
    // Flat colours make a pixel comparison exact; with textures a square has no single colour to
    // compare with.
    UsePlainColours();
    TChessDiagram2D d(nullptr, library.get());
    d.SetSize(-6, -6, 412, 412);
    d.SetBoard(EmptyBoard());
    d.AddCommand("H133");   // d4
    d.AddCommand("H244");   // e5
    d.AddCommand("H155");   // f6 in both: the second colour wins
    d.AddCommand("H255");
    d.SetSelectedSquare(22);   // draws
    QImage img = Picture(d);
    // This is a reference, so it also sees the texture preference that is changed further down.
    const auto& prefs = library->fPreferences;
    struct Row {
        int square;
        TAlphaColor colour;
    };
    const Row rows[] = {
        {0, prefs.DarkSquareColor},    {1, prefs.LightSquareColor},   {33, prefs.HighlightOneColor},
        {44, prefs.HighlightTwoColor}, {55, prefs.HighlightTwoColor}, {77, prefs.DarkSquareColor},
    };
    for (const Row& r : rows)
        EXPECT_EQ(img.pixel(Centre(d, r.square)), QRgb(r.colour)) << r.square;
    // Frame in its colour; the selection outline 0.1 square inside c3's edge, 0.08 wide.
    EXPECT_EQ(img.pixel(5, 5), QRgb(prefs.FrameColor));
    QPoint c3 = d.SquareTopLeft(22);
    // A tenth of a 46-pixel square is 4.6 and the line is about 3.7 wide, so a point 5 pixels
    // below the top edge lies on it. The centre, checked next, must keep the square's own colour:
    // the selection is an outline and not a fill.
    EXPECT_EQ(img.pixel(c3 + QPoint(23, 5)), qRgb(0x5F, 0x9E, 0xA0));
    EXPECT_EQ(img.pixel(c3 + QPoint(23, 23)), QRgb(prefs.DarkSquareColor));

    // A highlighted square is flat even with textures; the others show the texture.
    library->fPreferences.UseSquareBitmaps = true;
    d.Draw();
    img = Picture(d);
    EXPECT_EQ(img.pixel(Centre(d, 33)), QRgb(prefs.HighlightOneColor));
    // Smooth scaling to one pixel averages the picture. The averages are compared, with a
    // tolerance of 10 per channel, because single texture pixels need not line up with those on
    // the square.
    QColor texture = library->fLightSquareBitmap.scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .pixelColor(0, 0);
    QColor shown = img.copy(QRect(d.SquareTopLeft(1), QSize(46, 46)))
                       .scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .pixelColor(0, 0);
    EXPECT_NEAR(shown.red(), texture.red(), 10);
    EXPECT_NEAR(shown.green(), texture.green(), 10);
    EXPECT_NEAR(shown.blue(), texture.blue(), 10);
}

TEST_F(DiagramTest, PiecesAndCoordinates)
{
    UsePlainColours();
    TChessDiagram2D d(nullptr, library.get());
    d.SetSize(-6, -6, 412, 412);
    d.SetBoard(TChessPosition::InitialBoard());
    d.Draw();
    QImage img = Picture(d);
    // Some pixel of the e1 king differs from its square; an empty square is untouched.
    auto differs = [&](int square) {
        QPoint tl = d.SquareTopLeft(static_cast<SquareType>(square));
        // The pixel near the corner stands for the bare square, as the pieces leave the corners
        // free. This holds only with flat squares, where an untouched square has one colour
        // throughout.
        QRgb base = img.pixel(tl + QPoint(1, 1));
        for (int y = 0; y < 46; ++y)
            for (int x = 0; x < 46; ++x)
                if (img.pixel(tl + QPoint(x, y)) != base)
                    return true;
        return false;
    };
    EXPECT_TRUE(differs(4));
    EXPECT_FALSE(differs(34));
    // Labels are drawn in the coordinate areas, with nothing right of or above the board.
    auto inked = [&](QRect r) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (img.pixel(x, y) != QRgb(library->fPreferences.FrameColor))
                    return true;
        return false;
    };
    EXPECT_TRUE(inked(QRect(0, 16, 16, 46)));          // "8"
    // The labels are a quarter of a square high: the ink of "8" is that font's digit height.
    int top = -1, bottom = -1;
    // Goes through the 46 pixel rows beside the top rank and notes the first and last with ink.
    // Their distance is the height actually drawn, which a check for ink alone would not notice if
    // the font had the wrong size.
    for (int y = 16; y < 62; ++y)
        if (inked(QRect(0, y, 16, 1))) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    QFont labelFont(NotationFontFamily());
    // Integer division: squares of 46 give a font of 11 pixels.
    labelFont.setPixelSize(46 / 4);
    EXPECT_NEAR(bottom - top + 1, QFontMetrics(labelFont).tightBoundingRect("8").height(), 1);
    EXPECT_TRUE(inked(QRect(16, 16 + 368, 46, 16)));   // "a"
    EXPECT_FALSE(inked(QRect(16 + 368, 16, 16, 368)));
    EXPECT_FALSE(inked(QRect(16, 0, 368, 16)));
}

TEST_F(DiagramTest, CoordinateLabelsFollowTheOrientation)
{
    UsePlainColours();
    TChessDiagram2D white(nullptr, library.get()), black(nullptr, library.get());
    for (TChessDiagram2D* d : {&white, &black}) {
        d->SetSize(-6, -6, 412, 412);
        d->SetBoard(EmptyBoard());
    }
    black.SetWhiteIsAtBottom(false);
    white.Draw();
    black.Draw();
    QImage w = Picture(white), b = Picture(black);
    // The top rank label of one is the bottom label of the other, and "a" moves to the right.
    EXPECT_EQ(w.copy(0, 16, 16, 46), b.copy(0, 16 + 7 * 46, 16, 46));
    // With White at the bottom "a" is under the first column at x = 16; turned round it is under
    // the last, at 16 + 7 * 46 = 338.
    EXPECT_EQ(w.copy(16, 384, 46, 16), b.copy(16 + 7 * 46, 384, 46, 16));
    // Without this check the two comparisons before it would also pass if no labels were drawn,
    // since blank areas are equal.
    EXPECT_NE(w.copy(0, 16, 16, 46), b.copy(0, 16, 16, 46));
}

// Alpha of the overlay at a square's centre.
int OverlayAlpha(const TChessDiagram2D& d, int square) { return qAlpha(d.TopLayerBitmap().pixel(DiagramFixture::Centre(d, square))); }

// An arrow command is two letters for the colour followed by the from-square and the to-square.
// The command list and the overlay are separate state: Draw paints the list's arrows onto the
// overlay without clearing it first, so forgetting a command does not remove its arrow.
TEST_F(DiagramTest, CommandsAndArrows)
{
    TChessDiagram2D d(nullptr, library.get());
    d.SetSize(-6, -6, 412, 412);
    d.AddCommand("DA1232");   // c2-c4, red
    d.AddCommand("DAx");
    d.AddCommand("DS0415");   // after the malformed entry: not drawn
    d.Draw();
    const QImage& top = d.TopLayerBitmap();
    QRgb mid = top.pixel(Centre(d, 22));   // c3, on the shaft
    // The arrows have an opacity of 0.7, and 0.7 * 255 is about 178.
    EXPECT_NEAR(qAlpha(mid), 178, 2);
    EXPECT_GT(qRed(mid), 170);
    EXPECT_EQ(qGreen(mid), 0);
    EXPECT_GT(qAlpha(top.pixel(Centre(d, 32) + QPoint(0, 3))), 150);   // just behind the head's point
    EXPECT_EQ(qAlpha(top.pixel(Centre(d, 12) + QPoint(0, -46 / 3 + 2))), 0);   // the shaft starts K from c2's centre
    EXPECT_EQ(OverlayAlpha(d, 14), 0);   // f2 is not reached
    EXPECT_TRUE(d.HasCommand("da1232"));
    // The malformed command is stored like the others and ends the drawing of arrows only when
    // Draw reaches it. Lookups ignore case but need the whole text, so a mere beginning such as
    // DA12 is not found.
    EXPECT_TRUE(d.HasCommand("DAX"));
    EXPECT_FALSE(d.HasCommand("DA12"));

    // A second Draw paints every arrow over itself.
    d.Draw();
    // Two layers of 0.7 cover 1 - 0.3 * 0.3 = 0.91 of what is beneath, and 0.91 * 255 is about
    // 232.
    EXPECT_NEAR(qAlpha(d.TopLayerBitmap().pixel(Centre(d, 22))), 232, 3);

    // "CC" in any case empties the list and the overlay and is not stored.
    d.AddCommand("cc");
    EXPECT_TRUE(d.GetCommands().empty());
    EXPECT_EQ(OverlayAlpha(d, 22), 0);
    EXPECT_FALSE(d.HasCommand("CC"));

    // Arrows to the same square or off the board draw nothing and stop nothing.
    d.AddCommand("DA1212");
    d.AddCommand("DA1288");
    d.AddCommand("DS0415");   // e1-f2, yellow
    d.AddCommand("DR1234");   // stored, draws nothing
    d.Draw();
    EXPECT_EQ(OverlayAlpha(d, 12), 0);
    QRgb yellow = d.TopLayerBitmap().pixel((Centre(d, 4) + Centre(d, 15)) / 2);
    // Red and green must both be high, which tells the yellow arrow from the red one, whose green
    // is 0.
    EXPECT_GT(qRed(yellow), 170);
    EXPECT_GT(qGreen(yellow), 170);
    EXPECT_TRUE(d.HasCommand("dr1234"));

    // RemoveAllCommands keeps the overlay; SetBoard clears both.
    d.RemoveAllCommands();
    EXPECT_GT(qAlpha(d.TopLayerBitmap().pixel((Centre(d, 4) + Centre(d, 15)) / 2)), 0);
    // The list was just emptied, so it needs an entry again for the next check to show that
    // SetBoard empties it.
    d.AddCommand("H100");
    d.SetBoard(TChessPosition::InitialBoard());
    EXPECT_TRUE(d.GetCommands().empty());
    EXPECT_EQ(qAlpha(d.TopLayerBitmap().pixel((Centre(d, 4) + Centre(d, 15)) / 2)), 0);
}

// The arrow is measured in K, a third of a square rounded down, here 15 pixels. It starts K from
// the first square's centre and ends at the second's centre. Full opacity makes a point either 255
// or 0, and the probes stay a few pixels off the edges so that smoothing does not blur the answer.
TEST_F(DiagramTest, ArrowPolygonFollowsTheGeometry)
{
    TChessDiagram2D d(nullptr, library.get());
    d.SetSize(-6, -6, 412, 412);
    d.SetWhiteIsAtBottom(false);
    d.DrawArrow(4, 44, true, 0xFFFF0000, 1.0);   // e1-e5 with Black at the bottom: drawn downwards
    const QImage& top = d.TopLayerBitmap();
    QPoint from = Centre(d, 4), to = Centre(d, 44);
    // The offsets below are for an arrow that points down the screen. With Black at the bottom e1
    // is at y = 39 and e5 at y = 223.
    ASSERT_LT(from.y(), to.y());
    const int K = 46 / 3;
    // Head base 2K wide just before the point; shaft 0.8 K wide.
    EXPECT_EQ(qAlpha(top.pixel(to.x() - K + 3, to.y() - K + 1)), 255);
    EXPECT_EQ(qAlpha(top.pixel(to.x() + K - 3, to.y() - K + 1)), 255);
    // Three pixels behind the head's base, 13 pixels to the side is already clear, because the
    // shaft is only 4 * 15 / 10 = 6 wide on either side of its middle.
    EXPECT_EQ(qAlpha(top.pixel(to.x() + K - 2, to.y() - K - 3)), 0);
    int mid = (from.y() + to.y()) / 2;
    EXPECT_EQ(qAlpha(top.pixel(to.x() + (4 * K) / 10 - 2, mid)), 255);
    EXPECT_EQ(qAlpha(top.pixel(to.x() + (4 * K) / 10 + 2, mid)), 0);
    EXPECT_EQ(qAlpha(top.pixel(from.x(), from.y() + K - 2)), 0);
    EXPECT_EQ(qAlpha(top.pixel(from.x(), from.y() + K + 2)), 255);
}

TEST_F(DiagramTest, BadSquaresAndPiecesAreInternalChecks)
{
    TChessDiagram2D d(nullptr, library.get());
    d.SetSize(0, 0, 212, 212);
    struct Row {
        int piece, square;
        bool refresh;
        const char* message;
    };
    // A range check alone is not enough: 18 and 29 are less than 77 but have file digits 8 and 9,
    // which no square has. A piece value past 12 gets the same message as a bad square.
    const Row rows[] = {
        {1, 78, false, "TChessDiagram2D.PutPieceOnSquare() has a bad piece value."},
        {1, 18, false, "TChessDiagram2D.PutPieceOnSquare() has a bad piece value."},
        {1, -1, false, "TChessDiagram2D.PutPieceOnSquare() has a bad piece value."},
        {13, 12, false, "TChessDiagram2D.PutPieceOnSquare() has a bad piece value."},
        {0, 79, true, "DrawPieceOnSquare() has an invalid square."},
        {0, 29, true, "DrawPieceOnSquare() has an invalid square."},
        {0, -5, true, "DrawPieceOnSquare() has an invalid square."},
    };
    for (const Row& r : rows) {
        try {
            if (r.refresh)
                d.RefreshSquare(static_cast<SquareType>(r.square));
            else
                d.PutPieceOnSquare(static_cast<PieceType>(r.piece), static_cast<SquareType>(r.square));
            // Records the failure without leaving the test, so the remaining rows still run.
            ADD_FAILURE() << r.square;
        } catch (const EInternalCheck& e) {
            EXPECT_STREQ(e.what(), r.message) << r.square;
        }
    }
    // PutPieceOnSquare changes the position and the sprite together and needs no Draw. Square 33
    // is sprite 3 * 8 + 3 = 27.
    d.PutPieceOnSquare(kBlackQueen, 33);
    EXPECT_EQ(d.fChessPosition.PieceOnSquare(33), kBlackQueen);
    EXPECT_FALSE(d.PieceSprite(27)->isHidden());
    EXPECT_EQ(d.PieceSprite(27)->pos(), d.SquareTopLeft(33));
    d.PutPieceOnSquare(kEmpty, 33);
    EXPECT_TRUE(d.PieceSprite(27)->isHidden());
}

TEST_F(DiagramTest, DrawWithoutLibraryTooSmallOrNested)
{
    // Collects the messages the diagram shows, so that TakeShown can hand them back below.
    ScopedScriptedDialogs dialogs;
    TChessDiagram2D none(nullptr, nullptr);
    none.Draw();
    EXPECT_EQ(none.fDebugDrawProcCalls, 1);

    TChessDiagram2D tiny(nullptr, library.get());
    tiny.SetSize(0, 0, 16, 16);   // 0 pixels after the spacing
    tiny.Draw();
    tiny.setGeometry(0, 0, 7, 7);   // squares of 0 pixels
    tiny.Draw();
    EXPECT_EQ(tiny.fSquareWidthAndHeight, 0);
    // With squares of 0 pixels no point belongs to a square, so the answer is the value for no
    // selection, and a press at that point must not start a drag.
    EXPECT_EQ(tiny.SquareAtPoint(4, 4), -21);
    tiny.MouseDown(Qt::LeftButton, {}, 4, 4);
    tiny.MouseUp(Qt::LeftButton, {}, 4, 4);
    EXPECT_FALSE(tiny.CurrentlyDraggingAPiece());

    TChessDiagram2D d(nullptr, library.get());
    d.fDrawProcIsCalled = true;   // as while a drawing pass runs
    d.Draw();
    // The nested call is turned away before it is counted; it leaves only the message.
    EXPECT_EQ(d.fDebugDrawProcCalls, 0);
    auto shown = dialogs->TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, ".Draw() is being overcalled.");
    d.fDrawProcIsCalled = false;
    d.Draw();
    EXPECT_FALSE(d.fDrawProcIsCalled);
    EXPECT_EQ(d.fDebugDrawProcCalls, 1);
}

// Draw keeps the board layer it drew while nothing that layer is drawn from changes: after
// each change it equals the layer a new diagram draws in the same state.
TEST_F(DiagramTest, TheBoardLayerFollowsEveryChangeOfWhatItIsDrawnFrom)
{
    struct Row {
        const char* name;
        std::function<void(TChessDiagram2D&, T2DPieceLibraryPNG&)> change;
    };
    const Row rows[] = {
        {"first highlight colour", [](auto& d, auto&) { d.AddCommand("H134"); }},
        {"second colour over the first", [](auto& d, auto&) { d.AddCommand("H234"); }},
        {"highlights cleared", [](auto& d, auto&) { d.AddCommand("CC"); }},
        {"selected square", [](auto& d, auto&) { d.fSelectedSquare = 12; }},
        {"black at the bottom", [](auto& d, auto&) { d.SetWhiteIsAtBottom(false); }},
        {"flat squares", [](auto&, auto& l) { l.fPreferences.UseSquareBitmaps = false; }},
        {"light squares' colour",
         [](auto&, auto& l) {
             // The colour shows only on flat squares, so the row turns the textures off itself and
             // does not depend on the row before it.
             l.fPreferences.UseSquareBitmaps = false;
             l.fPreferences.LightSquareColor = 0xFF203040;
         }},
        {"flat frame", [](auto&, auto& l) { l.fPreferences.UseFrameBitmaps = false; }},
        {"no coordinates", [](auto&, auto& l) { l.fPreferences.ShowAlgebraicHints = false; }},
        {"another texture", [](auto&, auto& l) { l.SetLightSquareTexture(l.GetLightSquareTexture() + 1); }},
        {"another size", [](auto& d, auto&) { d.SetSize(0, 0, 300, 300); }},
    };
    // Row n starts from a new diagram and repeats the changes up to n, with a Draw after each. A
    // failure therefore names the first change after which a stale layer was kept.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row has a library of its own, because the changes write to its preferences and
        // would otherwise carry over into the next row.
        T2DPieceLibraryPNG shared;
        shared.Setup();
        TChessDiagram2D d(nullptr, &shared);
        d.SetSize(0, 0, 337, 337);
        d.AddCommand("H122");
        d.Draw();
        // Each change on top of the one before it in the table, as a session would go.
        for (const Row& earlier : rows) {
            earlier.change(d, shared);
            d.Draw();
            if (&earlier == &row)
                break;
        }
        // This diagram has not drawn before and so has no layer to reuse. It takes its preferences
        // from the same library and copies orientation, geometry, commands and selection from the
        // other diagram.
        TChessDiagram2D fresh(nullptr, &shared);
        fresh.SetWhiteIsAtBottom(d.GetWhiteIsAtBottom());
        // The geometry is copied as it is; passing it through SetSize would take off the spacing a
        // second time.
        fresh.setGeometry(d.geometry());
        for (const std::string& command : d.GetCommands())
            fresh.AddCommand(command);
        fresh.fSelectedSquare = d.GetSelectedSquare();
        fresh.Draw();
        EXPECT_EQ(d.BoardBitmap(), fresh.BoardBitmap());
    }
}

// The board repaints only what changed after a move: what the window shows (its backing
// store) must still be what a new painting of the diagram shows, step after step.
TEST_F(DiagramTest, TheShownBoardIsTheDrawnBoardAfterEachStep)
{
    QWidget host;
    host.resize(420, 420);
    TChessDiagram2D d(&host, library.get());
    d.SetSize(0, 0, 412, 412);
    host.show();
    auto shownIsDrawn = [&](const char* step) {
        // Pending repaints have to be carried out first, or the window would still show the step
        // before.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // Reads what the window holds after its partial repaints, while host.grab() below renders
        // the widgets anew. A region that the diagram failed to mark as changed shows up as a
        // difference between the two.
        const QImage shown = host.screen()->grabWindow(host.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage drawn = host.grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shown, drawn) << step;
    };
    d.SetBoard(TChessPosition::InitialBoard());
    d.Draw();
    shownIsDrawn("initial position");
    TChessParser parser;
    // The moves include castling, where king and rook change squares in a single step. The parser
    // makes each move on its own board, so the next text is read in the position that results.
    for (const char* san : {"e4", "e5", "Nf3", "Nc6", "Bc4", "Nf6", "O-O"}) {
        parser.SetNotation(san);
        ASSERT_TRUE(parser.NotationIsLegal()) << san;
        parser.MakeMoveNotation();
        d.SetBoard(*parser.GetBoard());
        d.Draw();
        shownIsDrawn(san);
    }
    d.AddCommand("DA0433");
    d.AddCommand("H155");
    d.Draw();
    shownIsDrawn("arrow and highlight");
    d.RemoveAllCommands();
    d.Draw();
    shownIsDrawn("commands forgotten, the arrow stays on the overlay");
    d.SetSize(0, 0, 412, 412);   // the same size: the overlay starts again, clear
    d.Draw();
    shownIsDrawn("overlay made anew");
    d.AddCommand("DS1232");
    d.Draw();
    // The arrow has been drawn by now, so this step checks that the area it covered is repainted
    // after clearing.
    d.AddCommand("CC");
    d.Draw();
    shownIsDrawn("commands cleared");
    d.SetSelectedSquare(6);
    shownIsDrawn("selected square");
    // Square 6 is g1, where castling has put the king, and it is also the selected square. No Draw
    // follows, so PutPieceOnSquare must see to the repainting itself.
    d.PutPieceOnSquare(kEmpty, 6);
    d.PutPieceOnSquare(kWhiteKnight, 25);
    shownIsDrawn("pieces put");
    d.SetWhiteIsAtBottom(false);
    d.Draw();
    shownIsDrawn("turned round");
}

} // namespace
