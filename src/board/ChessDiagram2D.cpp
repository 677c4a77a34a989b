/*
 * Shows a chess board whose pieces can be dragged or moved by animation. Draw renders the frame,
 * squares and labels into one bitmap when something they depend on has changed, while 64 piece
 * sprites and a transparent arrow overlay lie above it as child widgets with their own repaints. A
 * mouse drag fills fItsChessMove before MouseUpEvent is emitted, and CompleteDiagramMove turns
 * such a drag, or two clicks, into a full move. AnimateMove updates the position at once and lets
 * a timer carry the sprite to its target. Squares are numbered rank * 10 + file, from 0 to 77, so
 * 77 minus a square is the same place on the turned board.
 */
#include "ChessDiagram2D.h"

#include "Parser.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <compare>
#include <map>

#include "2DPieceLibraryPNG.h"
#include "BoardGlyphs.h"
#include "GTypes.h"
#include "Utils.h"

namespace {

// Nothing here deletes this object; whoever sets the pointer keeps it alive for as long as it is
// in use.
T2DPieceLibraryPNG* gMainFormPieceLibrary = nullptr;

int Cut(double v) { return static_cast<int>(std::trunc(v)); }
// The whole number nearest to v, halves to the even one.
int Nearest(double v) { return static_cast<int>(std::nearbyint(v)); }

// The value is read as ARGB, with the opacity in the top byte: 0xFFFF0000 is opaque red.
QColor Colour(TAlphaColor c) { return QColor::fromRgba(static_cast<QRgb>(c)); }

std::string Upper(std::string s)
{
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Keeps the leading zero, so square 7 gives "07"; commands name a square with exactly two digits.
std::string TwoDigits(int square)
{
    return std::string(1, static_cast<char>('0' + square / 10)) + static_cast<char>('0' + square % 10);
}

bool IsDisplayablePiece(PieceType piece) { return piece >= kWhitePawn && piece <= kBlackKing; }

// A copy of the image stretched to the size the way a painter stretches it when drawing it
// into a rectangle of that size, kept by image and size: a board shows a dozen images at one
// size, and every move repaints them all, so each is stretched once and then only copied.
const QImage& StretchedCopy(const QImage& image, QSize size, bool smooth)
{
    struct Key {
        qint64 image;
        int width, height;
        bool smooth;
        auto operator<=>(const Key&) const = default;
    };
    static std::map<Key, QImage> cache;
    // An image's cacheKey changes when its pixels change, so an altered picture gets a new entry
    // and not an old copy.
    const Key key{image.cacheKey(), size.width(), size.height(), smooth};
    auto it = cache.find(key);
    if (it == cache.end()) {
        // Clearing ends the life of references handed out before, so a caller has to draw with the
        // result at once and not keep it.
        if (cache.size() >= 256)   // piece sets or sizes changed many times: start again
            cache.clear();
        QImage copy(size, QImage::Format_ARGB32_Premultiplied);
        copy.fill(Qt::transparent);
        QPainter p(&copy);
        p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        p.drawImage(QRect(QPoint(0, 0), size), image);
        // The painter must be finished before the image it paints on is moved into the cache.
        p.end();
        it = cache.emplace(key, std::move(copy)).first;
    }
    return it->second;
}

// The frame image's average colour (its smooth reduction to one pixel), made once per image.
QColor AverageColour(const QImage& image)
{
    // Remembers the last image only, so asking in turn for two images would compute the colour
    // each time.
    static qint64 key = 0;
    static QColor colour;
    if (image.cacheKey() != key) {
        colour = image.scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).pixelColor(0, 0);
        key = image.cacheKey();
    }
    return colour;
}

} // namespace

T2DPieceLibraryPNG* MainFormPieceLibrary() { return gMainFormPieceLibrary; }
void SetMainFormPieceLibrary(T2DPieceLibraryPNG* library) { gMainFormPieceLibrary = library; }

TDiagramLayer::TDiagramLayer(QWidget* parent) : QWidget(parent)
{
    // Clicks pass through sprites and overlay to the diagram, which does all mouse handling
    // itself.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
}

// An image that fits is copied as it is. On an ordinary screen another size comes from the shared
// stretched copies. With a different pixel ratio the painter scales the original directly, since a
// copy made in logical pixels would look coarse there.
void TDiagramLayer::paintEvent(QPaintEvent*)
{
    if (fImage.isNull())
        return;
    QPainter p(this);
    if (fImage.size() == size()) {
        p.drawImage(0, 0, fImage);
    } else if (devicePixelRatioF() == 1.0) {
        p.drawImage(0, 0, StretchedCopy(fImage, size(), true));
    } else {
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(QRect(0, 0, width(), height()), fImage);
    }
}

TPromotionPieceDialog::TPromotionPieceDialog(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Promotion Piece"));
    setWindowFlag(Qt::Tool, true);
    setFixedSize(287, 77);
    FormCreate();
    struct Button {
        const char* name;
        int x;
        char16_t figurine;
        void (TPromotionPieceDialog::*click)();
    };
    // From left to right the buttons offer queen, rook, bishop and knight, so the third button is
    // named 4 and the fourth is named 3.
    const Button buttons[] = {
        {"SpeedButton1", 3, u'\u2655', &TPromotionPieceDialog::SpeedButton1Click},
        {"SpeedButton2", 72, u'\u2656', &TPromotionPieceDialog::SpeedButton2Click},
        {"SpeedButton4", 142, u'\u2657', &TPromotionPieceDialog::SpeedButton4Click},
        {"SpeedButton3", 212, u'\u2658', &TPromotionPieceDialog::SpeedButton3Click},
    };
    QFont font(NotationFontFamily());
    font.setPixelSize(52);
    for (const Button& b : buttons) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setGeometry(b.x, 3, 70, 70);
        button->setFont(font);
        button->setText(QString(QChar(b.figurine)));
        // Copied out of the table, because the table ends with the constructor while the
        // connection lives on.
        auto click = b.click;
        connect(button, &QToolButton::clicked, this, [this, click] { (this->*click)(); });
    }
}

// The piece is stored before accept, which ends exec and lets the caller read the choice.
void TPromotionPieceDialog::Choose(PieceType piece)
{
    fChosenPiece = piece;
    accept();
}

TChessDiagram2D::TChessDiagram2D(QWidget* owner, T2DPieceLibraryPNG* library)
    : QWidget(owner), fPieceLibrary(library), fTickSource([] { return static_cast<std::uint32_t>(TickCountMilliseconds()); })
{
    setObjectName(QStringLiteral("TChessDiagram2D"));
    fTimeAtLastNudge = fTickSource();
    // Null until the overlay exists, which makes the SetPosition call below skip resetting it.
    fTopLayer = nullptr;
    SetPosition(50, 50, 200, 200);
    CalculateOffsetsAndSize();
    fPieceSprites.reserve(64);
    for (int i = 0; i < 64; ++i) {
        auto* sprite = new TDiagramLayer(this);
        // Sprite i belongs to rank i / 8 and file i % 8: sprite 10 stands for square 12.
        SquareType square = static_cast<SquareType>((i / 8) * 10 + i % 8);
        PieceType piece = fChessPosition.PieceOnSquare(square);
        // The sprite of an empty square holds the white pawn's picture but stays hidden.
        sprite->fImage = PieceImage(IsDisplayablePiece(piece) ? piece : PieceType(kWhitePawn));
        sprite->setGeometry(0, 0, fSquareWidthAndHeight, fSquareWidthAndHeight);
        sprite->setVisible(IsDisplayablePiece(piece));
        fPieceSprites.push_back(sprite);
    }
    // Made after the sprites and raised, so arrows are painted over the pieces.
    fTopLayer = new TDiagramLayer(this);
    fTopLayer->setGeometry(0, 0, width(), height());
    fTopLayer->fImage = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_ARGB32_Premultiplied);
    fTopLayer->fImage.fill(Qt::transparent);
    fTopLayer->raise();
    fAnimationTimer = new QTimer(this);
    // One tick every 36 ms gives about 28 steps a second.
    fAnimationTimer->setInterval(36);
    connect(fAnimationTimer, &QTimer::timeout, this,
            [this] { RunGuarded([this] { AnimationTimerTick(); }, [this] { fAnimationTimer->stop(); }); });
}

TChessDiagram2D::~TChessDiagram2D() = default;

// Falls back to default preferences without a piece library, so sizes can be worked out before one
// is present.
const TDiagram2DPreferences& TChessDiagram2D::Preferences() const
{
    static const TDiagram2DPreferences defaults;
    return fPieceLibrary ? fPieceLibrary->fPreferences : defaults;
}

// Gives a null image without a library or for a value that is no piece; a layer with a null image
// paints nothing.
QImage TChessDiagram2D::PieceImage(PieceType piece) const
{
    if (!fPieceLibrary || !IsDisplayablePiece(piece))
        return {};
    return fPieceLibrary->fChessPieceBitmaps[piece];
}

// Animation steps take their time from this function alone, so a caller can put in its own clock.
// It must not be empty, as calling an empty std::function throws.
void TChessDiagram2D::SetTickSource(std::function<std::uint32_t()> source)
{
    fTickSource = std::move(source);
}

// Cuts both sides down to a multiple of 8, so 205 becomes 200. Square size and offsets are not
// recalculated here, and width and height must come out equal or the next CalculateOffsetsAndSize
// fails.
void TChessDiagram2D::SetPosition(float x, float y, float width, float height)
{
    int w = Cut(width) / 8 * 8;
    int h = Cut(height) / 8 * 8;
    setGeometry(Cut(x), Cut(y), std::max(0, w), std::max(0, h));
    if (fTopLayer)
        ResetTopLayer();
}

// A new, clear overlay as large as the diagram.
void TChessDiagram2D::ResetTopLayer()
{
    fTopLayer->setGeometry(0, 0, width(), height());
    // At least 1 x 1, because a painter cannot draw on an image without pixels.
    fTopLayer->fImage = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_ARGB32_Premultiplied);
    fTopLayer->fImage.fill(Qt::transparent);
    // Arrows shown until now go, also when the size stayed the same.
    if (!fTopLayerIsClear)
        fTopLayer->update();
    fTopLayerIsClear = true;
}

// Fits the largest square board into the area, with the preferred margin around it. An area of 420
// x 400 with margin 5 leaves 390, cut to 384. Afterwards the sprites all lie in the corner, and a
// call to Draw puts them on their squares.
void TChessDiagram2D::SetSize(float x, float y, float width, float height)
{
    const int space = Preferences().SpaceAroundDiagram;
    int side = Cut(std::min(width, height) - 2.0 * space) / 8 * 8;
    side = std::max(0, side);
    setGeometry(Cut(x + space), Cut(y + space), side, side);
    ResetTopLayer();
    CalculateOffsetsAndSize();
    for (TDiagramLayer* sprite : fPieceSprites)
        sprite->setGeometry(0, 0, fSquareWidthAndHeight, fSquareWidthAndHeight);
}

// Splits the side into frame strips and eight whole-pixel squares. For a side of 400 with labels
// and a non-uniform frame, the strips start at 16 and 4 and the square is 380 / 8 = 47. The 4
// pixels left over are shared out, giving 18 + 376 + 6 = 400.
void TChessDiagram2D::CalculateOffsetsAndSize()
{
    const double W = width(), H = height();
    if (W != H)
        InternalCheckFailure("CalculateOffsetsAndSize() has mismatched width and height.");
    const TDiagram2DPreferences& prefs = Preferences();
    const double factor = prefs.ShowAlgebraicHints ? 0.04 : 0.01;
    fAlgebraicHintAreaLeft = Cut(W * factor);
    fAlgebraicHintAreaBottom = Cut(H * factor);
    if (!prefs.ShowFrame) {
        fFrameWidthRight = fFrameHeightTop = fAlgebraicHintAreaLeft = fAlgebraicHintAreaBottom = 0;
    } else if (prefs.UniformFrameAroundDiagram) {
        fFrameWidthRight = fAlgebraicHintAreaLeft;
        fFrameHeightTop = fAlgebraicHintAreaBottom;
    } else {
        fFrameWidthRight = Cut(W * 0.01);
        fFrameHeightTop = Cut(H * 0.01);
    }
    fSquareWidthAndHeight = std::max(0, Cut(W - fAlgebraicHintAreaLeft - fFrameWidthRight) / 8);
    const int L = Cut(W - 8.0 * fSquareWidthAndHeight) - fAlgebraicHintAreaLeft - fFrameWidthRight;
    // The left strip takes the odd pixel: 5 left over become 3 on the left and 2 on the right. The
    // bottom strip does the same against the top.
    fAlgebraicHintAreaLeft += L / 2 + L % 2;
    fFrameWidthRight += L / 2;
    const int V = Cut(H - 8.0 * fSquareWidthAndHeight) - fFrameHeightTop - fAlgebraicHintAreaBottom;
    fAlgebraicHintAreaBottom += V / 2 + V % 2;
    fFrameHeightTop += V / 2;
    fBoardXOffset = fAlgebraicHintAreaLeft;
    fBoardYOffset = fFrameHeightTop;
    if (fBitmap.width() != Cut(W) || fBitmap.height() != Cut(H))
        fBitmap = QImage(std::max(1, Cut(W)), std::max(1, Cut(H)), QImage::Format_ARGB32_Premultiplied);
}

// With squares of 47 and offsets 18 and 6, square 12 lies at x 2 * 47 + 18 = 112 and y 6 * 47 + 6
// = 288. With Black at the bottom it is treated as 65 and lies at 253, 53.
QPoint TChessDiagram2D::SquareTopLeft(SquareType square) const
{
    int s = fWhiteIsAtBottom ? square : 77 - square;
    int c = s % 10, r = s / 10;
    return QPoint(c * fSquareWidthAndHeight + fBoardXOffset, (7 - r) * fSquareWidthAndHeight + fBoardYOffset);
}

void TChessDiagram2D::Draw()
{
    // Showing a message or painting can lead back into Draw; a nested call is reported and
    // dropped.
    if (fDrawProcIsCalled) {
        ShowModalMessage(".Draw() is being overcalled.");
        return;
    }
    ++fDebugDrawProcCalls;
    if (!fPieceLibrary)
        return;
    fDrawProcIsCalled = true;
    struct Guard {
        bool& flag;
        // Resets the flag on every way out, including the early return and an exception. If it
        // stayed set, each later Draw would be refused.
        ~Guard() { flag = false; }
    } guard{fDrawProcIsCalled};

    // Repeated on each call, since a change of the frame or label preferences alters the square
    // size without any resize.
    CalculateOffsetsAndSize();
    if (fSquareWidthAndHeight <= 0) {
        // Too small to show a board: nothing is drawn.
        fBitmap.fill(Qt::transparent);
        // Forgets what was drawn, so the next Draw at a usable size renders the board again.
        fBoardLayerDrawnFrom.reset();
        for (TDiagramLayer* sprite : fPieceSprites)
            sprite->hide();
        update();
        return;
    }
    // After a move only a few squares' pieces change: the board beneath them is drawn, and
    // the whole diagram repainted, only when something it is drawn from changed. Sprites
    // and the overlay ask for their own repaints when they change.
    TBoardLayerKey key = BoardLayerKey();
    const bool boardChanged = fBoardLayerDrawnFrom != key;
    if (boardChanged) {
        DrawBoardLayer();
        // Stored after the drawing, so if that throws, the old key remains and the next Draw tries
        // again.
        fBoardLayerDrawnFrom = std::move(key);
    }
    for (int rank = 0; rank < 8; ++rank)
        for (int file = 0; file < 8; ++file)
            RefreshSquare(static_cast<SquareType>(rank * 10 + file));
    // Dragging and animation raise single sprites, so the overlay is put back on top here.
    fTopLayer->raise();
    DrawCommandArrows();
    if (boardChanged)
        update();
}

// Has to hold everything DrawBoardLayer reads. A setting used there but absent here could change
// without the board being drawn again. Images are represented by their cache keys. The piece
// library must exist; Draw returns early without one.
TChessDiagram2D::TBoardLayerKey TChessDiagram2D::BoardLayerKey() const
{
    TBoardLayerKey key;
    key.Size = fBitmap.size();
    key.Square = fSquareWidthAndHeight;
    key.XOffset = fBoardXOffset;
    key.YOffset = fBoardYOffset;
    key.HintBottom = fAlgebraicHintAreaBottom;
    key.WhiteAtBottom = fWhiteIsAtBottom;
    key.Selected = fSelectedSquare;
    for (int rank = 0; rank < 8; ++rank) {
        for (int file = 0; file < 8; ++file) {
            const int square = rank * 10 + file;
            std::uint8_t& highlight = key.Highlights[static_cast<std::size_t>(rank * 8 + file)];
            // H2 is tested first because it also wins in DrawBoardLayer when a square has both
            // highlights.
            if (HasCommand("H2" + TwoDigits(square)))
                highlight = 2;
            else if (HasCommand("H1" + TwoDigits(square)))
                highlight = 1;
        }
    }
    key.Preferences = Preferences();
    key.Frame = fPieceLibrary->fFrameBitmap.cacheKey();
    key.LightSquare = fPieceLibrary->fLightSquareBitmap.cacheKey();
    key.DarkSquare = fPieceLibrary->fDarkSquareBitmap.cacheKey();
    key.HintFont = NotationFontFamily();
    return key;
}

void TChessDiagram2D::DrawBoardLayer()
{
    const TDiagram2DPreferences& prefs = Preferences();
    const int q = fSquareWidthAndHeight;
    QPainter p(&fBitmap);
    // Replaces the old pixels together with their opacity. Blending would let translucent colours
    // build up from one drawing to the next.
    p.setCompositionMode(QPainter::CompositionMode_Source);

    const QImage& frame = fPieceLibrary->fFrameBitmap;
    // The image's size is the step of the loops below, so a size of zero would never let them end.
    if (prefs.UseFrameBitmaps && frame.width() > 0 && frame.height() > 0) {
        for (int y = 0; y <= fBitmap.height(); y += frame.height())
            for (int x = 0; x <= fBitmap.width(); x += frame.width())
                p.drawImage(x, y, frame);
    } else {
        p.fillRect(fBitmap.rect(), Colour(prefs.FrameColor));
    }

    for (int rank = 0; rank < 8; ++rank) {
        for (int file = 0; file < 8; ++file) {
            const int square = rank * 10 + file;
            const bool one = HasCommand("H1" + TwoDigits(square));
            const bool two = HasCommand("H2" + TwoDigits(square));
            // An odd sum is light: square 0 is dark and square 7 is light.
            const bool light = (rank + file) % 2 == 1;
            TAlphaColor colour = light ? prefs.LightSquareColor : prefs.DarkSquareColor;
            if (one)
                colour = prefs.HighlightOneColor;
            if (two)
                colour = prefs.HighlightTwoColor;
            const QRect box(SquareTopLeft(static_cast<SquareType>(square)), QSize(q, q));
            // A highlighted square is filled with its flat colour even when square pictures are in
            // use.
            if (prefs.UseSquareBitmaps && !one && !two) {
                p.drawImage(box.topLeft(), StretchedCopy(light ? fPieceLibrary->fLightSquareBitmap
                                                               : fPieceLibrary->fDarkSquareBitmap,
                                                         box.size(), false));
            } else {
                fFillBrush = colour;
                p.fillRect(box, Colour(fFillBrush));
            }
            if (square == fSelectedSquare) {
                p.save();
                // The smoothed edge of the outline has to blend with the square. In replace mode
                // its partly covered pixels would become transparent in the bitmap.
                p.setCompositionMode(QPainter::CompositionMode_SourceOver);
                p.setRenderHint(QPainter::Antialiasing, true);
                fStrokeBrush = 0xFF5F9EA0;
                p.setPen(QPen(Colour(fStrokeBrush), 0.08 * q));
                p.setBrush(Qt::NoBrush);
                const double inset = 0.1 * q;
                p.drawRoundedRect(QRectF(box).adjusted(inset, inset, -inset, -inset), 0.1 * q, 0.1 * q);
                p.restore();
            }
        }
    }

    if (prefs.ShowAlgebraicHints) {
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        QFont font(NotationFontFamily());
        font.setPixelSize(std::max(1, q / 4));
        p.setFont(font);
        // Labels in the colour that stands out from the frame.
        QColor frameColour =
            prefs.UseFrameBitmaps && !frame.isNull() ? AverageColour(frame) : Colour(prefs.FrameColor);
        // Lightness runs from 0 to 255, so a frame in the darker half gets pale labels and the
        // others dark ones.
        p.setPen(frameColour.lightness() < 128 ? QColor(0xF4, 0xEC, 0xDC) : QColor(0x20, 0x20, 0x20));
        // Rank labels are listed from the top down and file labels from left to right, hence both
        // are reversed when the board is turned.
        const char* ranks = fWhiteIsAtBottom ? "87654321" : "12345678";
        const char* files = fWhiteIsAtBottom ? "abcdefgh" : "hgfedcba";
        for (int u = 0; u < 8; ++u) {
            p.drawText(QRect(0, u * q + fBoardYOffset, fBoardXOffset, q), Qt::AlignCenter, QString(QChar(ranks[u])));
            p.drawText(QRect(u * q + fBoardXOffset, fBoardYOffset + 8 * q, q, fAlgebraicHintAreaBottom),
                       Qt::AlignCenter, QString(QChar(files[u])));
        }
    }
}

// Reads arrows from the command list: "DA1234" draws a red arrow with a large head from square 12
// to square 34, and "DS1234" a yellow one with a small head.
void TChessDiagram2D::DrawCommandArrows()
{
    for (const std::string& command : fDiagramCommands) {
        const bool large = command.rfind("DA", 0) == 0;
        const bool small = command.rfind("DS", 0) == 0;
        if (!large && !small)
            continue;
        auto digits = [&](std::size_t at) {
            // The length is tested first, so the two characters are read only if they exist.
            return command.size() >= at + 2 && std::isdigit(static_cast<unsigned char>(command[at])) &&
                   std::isdigit(static_cast<unsigned char>(command[at + 1]));
        };
        if (!digits(2) || !digits(4))
            break;
        const int from = (command[2] - '0') * 10 + (command[3] - '0');
        const int to = (command[4] - '0') * 10 + (command[5] - '0');
        DrawArrow(static_cast<SquareType>(from), static_cast<SquareType>(to), large,
                  large ? 0xFFFF0000 : 0xFFFFFF00, 0.7);
    }
}

// Builds the arrow as a seven-point polygon between two square centres. With squares of 48, no
// offsets and White at the bottom, a small arrow from 0 to 30 runs from (24,360) to (24,216). Its
// head is 8 long and 16 wide, and its shaft reaches from x 21 to 27.
void TChessDiagram2D::DrawArrow(SquareType from, SquareType to, bool largeHead, TAlphaColor colour, double opacity)
{
    // Equal squares would give a length of zero, by which the direction below is divided.
    if (from == to || SquareIsOffBoard(from) || SquareIsOffBoard(to))
        return;
    const int q = fSquareWidthAndHeight;
    if (q <= 0)
        return;
    int f = fWhiteIsAtBottom ? from : 77 - from;
    int t = fWhiteIsAtBottom ? to : 77 - to;
    const QPoint S(f % 10 * q + fBoardXOffset + q / 2, (7 - f / 10) * q + fBoardYOffset + q / 2);
    const QPoint T(t % 10 * q + fBoardXOffset + q / 2, (7 - t / 10) * q + fBoardYOffset + q / 2);
    // Serves both as the length of the head and as half its width.
    const int K = largeHead ? q / 3 : q / 6;
    const double dx = T.x() - S.x(), dy = T.y() - S.y();
    const double d = std::hypot(dx, dy);
    // (ux, uy) points along the arrow with length 1, and (nx, ny) is the same direction turned by
    // a right angle.
    const double ux = dx / d, uy = dy / d, nx = dy / d, ny = -dx / d;
    const QPoint Ku(Nearest(K * ux), Nearest(K * uy));
    const QPoint Kn(Nearest(K * nx), Nearest(K * ny));
    const QPoint B = T - Ku;
    const QPoint W1 = B + Kn, W2 = B - Kn;
    // Moves a point toward another by 0.3 of their distance, axis by axis.
    auto toward = [](QPoint a, QPoint b) {
        return QPoint(a.x() + Nearest(0.3 * (b.x() - a.x())), a.y() + Nearest(0.3 * (b.y() - a.y())));
    };
    // Moving in by 0.3 from both corners leaves the middle 0.4 of the head's width for the shaft.
    // The same is done at the tail, so the shaft keeps its width.
    const QPoint P3 = toward(W1, W2), P4 = toward(W2, W1);
    const QPoint B2 = S + Ku;
    const QPoint V1 = B2 - Kn, V2 = B2 + Kn;
    const QPoint P5 = toward(V2, V1), P6 = toward(V1, V2);
    QPolygon polygon;
    polygon << T << W1 << P3 << P5 << P6 << P4 << W2;

    // Records that the overlay has content; ClearTopLayer skips its work while the flag is true.
    fTopLayerIsClear = false;
    QPainter p(&fTopLayer->fImage);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setOpacity(opacity);
    p.setPen(Qt::NoPen);
    p.setBrush(Colour(colour));
    p.drawPolygon(polygon);
    fTopLayer->update();
}

// Takes a new position and drops the commands and arrows of the old one. Highlighted squares are
// part of the board bitmap, so they disappear at the next Draw.
void TChessDiagram2D::SetBoard(const ChessBoardType& board)
{
    fChessPosition.SetBoard(board);
    fDiagramCommands.clear();
    ClearTopLayer();
    // Equal squares mean that no move has been made; CompleteDiagramMove reads such a pair as a
    // click.
    fItsChessMove.ToSquare = fItsChessMove.FromSquare;
    fItsChessMove.PromotionPiece = 0;
    fItsChessMove.Diacritic = kDiacriticNone;
    RefreshPieceImages();
}

// Updates pictures and visibility but not places; RefreshSquare puts a sprite on its square.
void TChessDiagram2D::RefreshPieceImages()
{
    for (int i = 0; i < 64; ++i) {
        SquareType square = static_cast<SquareType>((i / 8) * 10 + i % 8);
        PieceType piece = fChessPosition.PieceOnSquare(square);
        TDiagramLayer* sprite = fPieceSprites[static_cast<std::size_t>(i)];
        // Only a sprite whose picture changed is repainted (showing or hiding one repaints it).
        QImage image = PieceImage(IsDisplayablePiece(piece) ? piece : PieceType(kWhitePawn));
        if (image.cacheKey() != sprite->fImage.cacheKey()) {
            sprite->fImage = std::move(image);
            sprite->update();
        }
        sprite->setVisible(IsDisplayablePiece(piece));
    }
}

// Changes the position first, since RefreshSquare at the end decides from it whether the sprite is
// visible. kEmpty clears the square.
void TChessDiagram2D::PutPieceOnSquare(PieceType piece, SquareType square)
{
    if (SquareIsOffBoard(square) || piece > kBlackKing)
        InternalCheckFailure("TChessDiagram2D.PutPieceOnSquare() has a bad piece value.");
    fChessPosition.PutPieceOnSquare(piece, square);
    TDiagramLayer* sprite = fPieceSprites[static_cast<std::size_t>(SpriteIndex(square))];
    sprite->move(SquareTopLeft(square));
    if (piece != kEmpty) {
        sprite->fImage = PieceImage(piece);
        sprite->update();
    } else {
        sprite->hide();
    }
    RefreshSquare(square);
}

// Brings the sprite back to its own square at the current size, whether a drag, an animation or a
// resize moved it, and shows it only if the position has a piece there.
void TChessDiagram2D::RefreshSquare(SquareType square)
{
    if (SquareIsOffBoard(square))
        InternalCheckFailure("DrawPieceOnSquare() has an invalid square.");
    TDiagramLayer* sprite = fPieceSprites[static_cast<std::size_t>(SpriteIndex(square))];
    sprite->setGeometry(QRect(SquareTopLeft(square), QSize(fSquareWidthAndHeight, fSquareWidthAndHeight)));
    sprite->setVisible(IsDisplayablePiece(fChessPosition.PieceOnSquare(square)));
}

// The outline is part of the board bitmap and the selection part of its key, so this Draw renders
// the board again only if the selection or another input changed.
void TChessDiagram2D::SetSelectedSquare(SquareType square)
{
    fSelectedSquare = square;
    Draw();
}

void TChessDiagram2D::ClearTopLayer()
{
    // A clear overlay needs no repaint (which would repaint the whole board beneath it).
    if (fTopLayerIsClear)
        return;
    // The opacity byte is zero, so the fill is fully transparent although the other bytes say
    // white.
    fTopLayer->fImage.fill(QColor::fromRgba(0x00FFFFFF));
    fTopLayer->update();
    fTopLayerIsClear = true;
}

// "CC" in either case empties the list and the overlay at once. Other commands are only stored,
// and they show at the next Draw.
void TChessDiagram2D::AddCommand(const std::string& command)
{
    if (Upper(command) == "CC") {
        fDiagramCommands.clear();
        ClearTopLayer();
        return;
    }
    fDiagramCommands.push_back(command);
}

// Compares whole commands without regard to case, so "h112" matches "H112".
bool TChessDiagram2D::HasCommand(const std::string& command) const
{
    const std::string wanted = Upper(command);
    return std::any_of(fDiagramCommands.begin(), fDiagramCommands.end(),
                       [&](const std::string& c) { return Upper(c) == wanted; });
}

std::uint32_t TChessDiagram2D::TestSpeedOfPieceDrawing()
{
    QElapsedTimer timer;
    timer.start();
    fPieceBeingDragged = kWhitePawn;
    {
        QPainter p(&fBitmap);
        volatile int steps = 0;
        for (int i = 0; i < 100; ++i)
            steps = steps + 1;
    }
    return static_cast<std::uint32_t>(timer.elapsed());
}

// Only copies the finished bitmap, which keeps repaints caused by moving sprites cheap. The
// rendering itself happens in Draw.
void TChessDiagram2D::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, fBitmap);
}

// ---- input ----

SquareType TChessDiagram2D::SquareAtPoint(float x, float y) const
{
    const int q = fSquareWidthAndHeight;
    if (q <= 0)
        return kNoSelectedSquare;
    const float x0 = fBoardXOffset, y0 = fBoardYOffset;
    // Half a square inside the edges, the row and column stay within 0 to 7. With squares of 47
    // and offsets 18 and 6, the point (500, 30) becomes (371, 30), which is column 7, row 0 and so
    // square 77 with White at the bottom.
    const float lo = q / 2, hi = 8 * q - q / 2;
    x = std::clamp(x, x0 + lo, x0 + hi);
    y = std::clamp(y, y0 + lo, y0 + hi);
    const int row = (Cut(y) - fBoardYOffset) / q;
    const int column = (Cut(x) - fBoardXOffset) / q;
    const int square = (7 - row) * 10 + column;
    return static_cast<SquareType>(fWhiteIsAtBottom ? square : 77 - square);
}

void TChessDiagram2D::mousePressEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    RunGuarded([&] { MouseDown(event->button(), event->modifiers(), float(at.x()), float(at.y())); });
}

void TChessDiagram2D::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    RunGuarded([&] { MouseMove(event->modifiers(), float(at.x()), float(at.y())); });
}

void TChessDiagram2D::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    RunGuarded([&] { MouseUp(event->button(), event->modifiers(), float(at.x()), float(at.y())); });
}

// The signal goes out for each press, even when clicks are not accepted. After that only the left
// button starts something.
void TChessDiagram2D::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, float x, float y)
{
    emit MouseDownEvent(button, shift, x, y);
    // An animation and a drag share fItsChessMove and the dragged sprite's fields, so a running
    // animation is ended before they are overwritten.
    EndMoveAnimation();
    const int q = fSquareWidthAndHeight;
    if (button != Qt::LeftButton || !fAcceptClicks || q <= 0)
        return;
    const float cx = std::clamp(x, float(fBoardXOffset), float(fBoardXOffset + 8 * q));
    const float cy = std::clamp(y, float(fBoardYOffset), float(fBoardYOffset + 8 * q));
    const SquareType s = SquareAtPoint(cx, cy);
    // Starts with both squares equal; if no drag follows, the release reports a click on that
    // square.
    fItsChessMove = ChessMoveType{s, s, 0, kDiacriticNone};
    fPieceSpriteBeingDragged = static_cast<std::uint8_t>(SpriteIndex(s));
    fPieceSprites[fPieceSpriteBeingDragged]->raise();
    fPieceBeingDragged = fChessPosition.PieceOnSquare(s);
    const QPoint corner = SquareTopLeft(s);
    fLastX = corner.x();
    fLastY = corner.y();
    if (fPieceBeingDragged != kEmpty && fAcceptPieceDragging) {
        fDraggingAPiece = true;
        // Moves the piece at once so that its centre lies under the pointer, without waiting for
        // the mouse to move.
        MouseMove(shift, x, y);
    }
}

void TChessDiagram2D::MouseMove(Qt::KeyboardModifiers shift, float x, float y)
{
    if (!fAcceptClicks || !fDraggingAPiece)
        return;
    emit MouseMoveEvent(shift, x, y);
    const int q = fSquareWidthAndHeight;
    const float lo = q / 2, hi = 8 * q - q / 2;
    // The pointer is held half a square inside the edges, so the centre of the dragged piece stays
    // on the board even when the mouse leaves it.
    x = std::clamp(x, fBoardXOffset + lo, fBoardXOffset + hi);
    y = std::clamp(y, fBoardYOffset + lo, fBoardYOffset + hi);
    fLastX = x - q / 2;
    fLastY = y - q / 2;
    fPieceSprites[fPieceSpriteBeingDragged]->move(Cut(fLastX), Cut(fLastY));
}

void TChessDiagram2D::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, float x, float y)
{
    if (!fAcceptClicks)
        return;
    // The drop comes before the signal, so a listener finds the target square and the promotion
    // piece already in fItsChessMove.
    if (button == Qt::LeftButton && fDraggingAPiece)
        DropDraggedPiece();
    emit MouseUpEvent(button, shift, x, y);
}

void TChessDiagram2D::DropDraggedPiece()
{
    fDraggingAPiece = false;
    const int q = fSquareWidthAndHeight;
    // The last position is the sprite's corner; half a square more gives its centre, and the
    // centre decides the target.
    fItsChessMove.ToSquare = SquareAtPoint(fLastX + q / 2, fLastY + q / 2);
    // Squares 70 to 77 are the last rank for White and 0 to 7 for Black. The question is asked
    // from the target alone, before anything has tested whether the move is legal.
    if (fPieceBeingDragged == kWhitePawn && fItsChessMove.ToSquare > 69)
        fItsChessMove.PromotionPiece = GetPromotionPieceFromUser();
    else if (fPieceBeingDragged == kBlackPawn && fItsChessMove.ToSquare < 8)
        fItsChessMove.PromotionPiece = static_cast<PieceType>(GetPromotionPieceFromUser() + 6);
    // The moved sprite stays hidden until the square is refreshed or gets a piece, so the host has
    // to do one of these even if it refuses the move.
    fPieceSprites[fPieceSpriteBeingDragged]->hide();
}

// The result is a white piece, and callers add 6 to get the black one. When asking is switched
// off, the piece stored last is returned.
PieceType TChessDiagram2D::GetPromotionPieceFromUser()
{
    if (fAskForPromotionPiece) {
        auto* dialog = new TPromotionPieceDialog(this);
        dialog->move(QCursor::pos());
        // Runs its own event loop, so other events are handled before this call returns.
        dialog->exec();
        fPromotionPiece = dialog->GetPiece();
        delete dialog;
    }
    return fPromotionPiece;
}

// ---- animation ----

void TChessDiagram2D::AnimateMove(const ChessMoveType& move)
{
    // A move that goes nowhere cannot be animated (the step would make no progress), and
    // squares off the board have no sprite.
    if (move.FromSquare == move.ToSquare || SquareIsOffBoard(move.FromSquare) || SquareIsOffBoard(move.ToSquare))
        return;
    if (!fChessPosition.SomethingOn(move.FromSquare))
        return;
    // Has to come before the next line, because ending the earlier animation still reads its move
    // from fItsChessMove for the promotion and the arrow.
    EndMoveAnimation();
    fItsChessMove = move;
    fDiagramCommands.clear();
    SetSelectedSquare(kNoSelectedSquare);
    ClearTopLayer();
    Draw();
    const PieceType piece = fChessPosition.PieceOnSquare(move.FromSquare);
    // At speed 0 the piece is put in place directly, without the timer and without the last-move
    // arrow.
    if (Preferences().AnimationSpeed == 0) {
        PutPieceOnSquare(kEmpty, move.FromSquare);
        PutPieceOnSquare(move.PromotionPiece != 0 ? move.PromotionPiece : piece, move.ToSquare);
        return;
    }
    fNumberOfAnimationFramesRendered = 0;
    BeginMoveAnimation(piece, move.FromSquare, move.ToSquare);
}

// Writes the result into the position first and then lets the target square's own sprite travel
// from the origin. A captured piece's picture therefore vanishes at the start. A promoting pawn
// travels as a pawn, and EndMoveAnimation exchanges it.
void TChessDiagram2D::BeginMoveAnimation(PieceType piece, SquareType from, SquareType to)
{
    fChessPosition.PutPieceOnSquare(kEmpty, from);
    fChessPosition.PutPieceOnSquare(piece, to);
    fOriginalSquare = from;
    fTargetSquare = to;
    fPieceBeingDragged = piece;
    fPieceSprites[static_cast<std::size_t>(SpriteIndex(from))]->hide();
    fPieceSpriteBeingDragged = static_cast<std::uint8_t>(SpriteIndex(to));
    TDiagramLayer* sprite = fPieceSprites[fPieceSpriteBeingDragged];
    sprite->hide();
    const QPoint origin = SquareTopLeft(from), target = SquareTopLeft(to);
    sprite->move(origin);
    sprite->fImage = PieceImage(piece);
    // The moving piece passes over the others.
    sprite->raise();
    sprite->show();
    fOriginalX = fLastX = origin.x();
    fOriginalY = fLastY = origin.y();
    fTargetX = target.x();
    fTargetY = target.y();
    fTimeAtLastNudge = fTickSource();
    fAnimatingAMove = true;
    fAnimationTimer->start();
}

void TChessDiagram2D::AnimationTimerTick()
{
    // The second test stops a tick that arrives while a frame is still being handled, for example
    // from a nested event loop.
    if (!fAnimatingAMove || fDrawingAFrame)
        return;
    fDrawingAFrame = true;
    try {
        if (!DoAnimationFrame())
            EndMoveAnimation();
    } catch (...) {
        // A failed step ends the animation; otherwise the next tick would fail again.
        fDrawingAFrame = false;
        EndMoveAnimation();
        throw;
    }
    fDrawingAFrame = false;
}

// Moves the sprite one step and returns true while there is more to do. Both axes advance by the
// same amount until they arrive, so a knight's move first runs diagonally and then straight.
bool TChessDiagram2D::DoAnimationFrame()
{
    ++fNumberOfAnimationFramesRendered;
    const float dxT = std::fabs(fLastX - fTargetX), dyT = std::fabs(fLastY - fTargetY);
    const float dxO = std::fabs(fLastX - fOriginalX), dyO = std::fabs(fLastY - fOriginalY);
    const float slow = fSlowdownPixels;
    const std::uint64_t speed = Preferences().AnimationSpeed;
    std::uint64_t A;
    const std::uint32_t now = fTickSource();
    // Close to either end the piece goes one pixel per frame, which gives a slow start and
    // landing.
    if ((dxT <= slow && dyT <= slow) || (dxO <= slow && dyO <= slow)) {
        A = 1;
    } else {
        // Unsigned subtraction stays right when the 32-bit millisecond counter wraps around to
        // zero.
        const std::uint32_t elapsed = now - fTimeAtLastNudge;
        // At speed 1000 a tick of 36 ms gives 36 * 1000 / 4000 = 9 pixels.
        A = static_cast<std::uint64_t>(elapsed) * speed / 4000;
        // The time of the last step is deliberately left alone here, so short waits add up. At
        // speed 100 the first 36 ms give 0 pixels, and after 72 ms there is 1.
        if (A < 1)
            return true;
        // Limits the jump after a long pause, when the elapsed time is large.
        if (A > 60)
            A = 60;
    }
    fTimeAtLastNudge = now;
    const float step = static_cast<float>(A);
    float newX = fTargetX >= fLastX ? fLastX + std::min(step, dxT) : fLastX - std::min(step, dxT);
    float newY = fTargetY >= fLastY ? fLastY + std::min(step, dyT) : fLastY - std::min(step, dyT);
    // A long step that would land on the target stops 3 pixels short: from 280 to 300 with step 20
    // it goes to 297. The following frames cover the rest.
    if (std::fabs(newX - fTargetX) <= 3 && std::fabs(newY - fTargetY) <= 3) {
        if (dxT > 3)
            newX = fTargetX > fLastX ? fTargetX - 3 : fTargetX + 3;
        if (dyT > 3)
            newY = fTargetY > fLastY ? fTargetY - 3 : fTargetY + 3;
    }
    if (speed == 0) {
        newX = fTargetX;
        newY = fTargetY;
    }
    const int q = fSquareWidthAndHeight;
    if (newX < fBoardXOffset || newX > fBoardXOffset + 8 * q || newY < fBoardYOffset || newY > fBoardYOffset + 8 * q)
        InternalCheckFailure("Programmer Message: Unexpected values for NewX or NewY");
    // Without progress the target would never be reached and the timer would go on running.
    if (newX == fLastX && newY == fLastY)
        InternalCheckFailure("No progress in DoAnimationFrame()");
    fPieceSprites[fPieceSpriteBeingDragged]->move(Cut(newX), Cut(newY));
    fLastX = newX;
    fLastY = newY;
    // Exact comparison works because the positions are whole pixels and a step is never longer
    // than the distance left.
    return !(newX == fTargetX && newY == fTargetY);
}

// May be called at any time; when nothing is moving it only stops the timer. The flag is cleared
// first, so the promotion and arrow below run once per move.
void TChessDiagram2D::EndMoveAnimation()
{
    fAnimationTimer->stop();
    if (!fAnimatingAMove)
        return;
    fAnimatingAMove = false;
    if (fItsChessMove.PromotionPiece != 0)
        PutPieceOnSquare(fItsChessMove.PromotionPiece, fItsChessMove.ToSquare);
    if (Preferences().DrawLastMoveArrows) {
        // The moving sprite was raised above the overlay, so the overlay has to come up again for
        // the arrow to be seen.
        fTopLayer->raise();
        DrawArrow(fItsChessMove.FromSquare, fItsChessMove.ToSquare, false, 0xFFFFFF00, 0.9);
    }
}

// Completes a move from one drag or two clicks. A click on 14 with nothing selected selects it and
// returns false; a click on 34 then gives the move 14 to 34 and returns true. True means only that
// the squares are settled, not that the move is legal.
bool CompleteDiagramMove(TChessDiagram2D& diagram, TChessParser& parser, ChessMoveType& move)
{
    if (move.FromSquare == move.ToSquare) {
        // A press and release on one square may have left its sprite hidden, so it is shown in
        // place again.
        diagram.RefreshSquare(move.FromSquare);
        if (!diagram.HasSelectedSquare()) {
            diagram.SetSelectedSquare(move.FromSquare);
            return false;
        }
        move.FromSquare = diagram.GetSelectedSquare();
    }
    // Cleared only after the selected square has been read as the start of the move.
    diagram.SetSelectedSquare(kNoSelectedSquare);
    const PieceType piece = parser.PieceOnSquare(move.FromSquare);
    const bool lastRank = (piece == kWhitePawn && SquareRank(move.ToSquare) == 7) ||
                          (piece == kBlackPawn && SquareRank(move.ToSquare) == 0);
    // A dragged pawn usually brings its promotion piece along already, so this mostly serves moves
    // made by clicks.
    if (lastRank && move.PromotionPiece == 0) {
        ChessMoveType promoted = move;
        // A queen stands in as a trial. If the parser gives no notation for the move, the user is
        // not asked.
        promoted.PromotionPiece = kWhiteQueen + (piece == kBlackPawn ? 6 : 0);
        if (!parser.NotationFor(promoted).str().empty()) {
            const PieceType chosen = diagram.GetPromotionPieceFromUser();
            // Adding 6 turns the chosen white piece into the same black one.
            move.PromotionPiece = static_cast<PieceType>(chosen + (piece == kBlackPawn ? 6 : 0));
        }
    }
    return true;
}
