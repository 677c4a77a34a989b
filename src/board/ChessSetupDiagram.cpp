/*
 * Lets the user edit a board by clicking: the palette chooses a piece, the diagram puts it on an
 * empty square or clears an occupied one. The two classes don't know each other, so their owner
 * must copy the palette's choice into the diagram. The palette needs Setup, then Draw, before it
 * is shown.
 */
#include "ChessSetupDiagram.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "2DPieceLibraryPNG.h"
#include "GTypes.h"
#include "Utils.h"

TChessSetupDiagram::TChessSetupDiagram(QWidget* owner, T2DPieceLibraryPNG* library) : TChessDiagram2D(owner, library)
{
    fSelectedPiece = kWhitePawn;
    fAcceptPieceDragging = false;
}

void TChessSetupDiagram::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, float x, float y)
{
    // The base handler must run first: the setup dialog answers its MouseDownEvent by setting
    // fSelectedPiece, which is read below.
    TChessDiagram2D::MouseDown(button, shift, x, y);
    const int q = fSquareWidthAndHeight;
    if (button != Qt::LeftButton || !fAcceptClicks || q <= 0)
        return;
    x = std::clamp(x, float(fBoardXOffset), float(fBoardXOffset + 8 * q));
    y = std::clamp(y, float(fBoardYOffset), float(fBoardYOffset + 8 * q));
    const SquareType square = SquareAtPoint(x, y);
    PutPieceOnSquare(fChessPosition.SomethingOn(square) ? PieceType(kEmpty) : fSelectedPiece, square);
}

TPieceSelector::TPieceSelector(QWidget* owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("PieceSelector1"));
}

void TPieceSelector::Setup(T2DPieceLibraryPNG* library)
{
    if (!library)
        InternalCheckFailure("TChessDiagram2D.Setup() was passed a nil piece library.");
    const QImage& piece = library->fChessPieceBitmaps[kWhitePawn];
    if (piece.width() != piece.height())
        InternalCheckFailure("Piece bitmaps are not square.");
    fPieceLibrary = library;
    fPieceWidthAndHeight = piece.width();
    // The bitmap keeps the pieces' own size and paintEvent scales it to the widget. Its pixels are
    // undefined until Draw fills them.
    fBitmap = QImage(std::max(1, 6 * fPieceWidthAndHeight), std::max(1, 2 * fPieceWidthAndHeight),
                     QImage::Format_ARGB32_Premultiplied);
    setGeometry(0, 0, 228, 76);
}

void TPieceSelector::Draw()
{
    if (!fPieceLibrary)
        InternalCheckFailure("TChessDiagram2D.Draw() has a nil piece library.");
    const int P = fPieceWidthAndHeight;
    fBitmap.fill(QColor(0xFF, 0xFF, 0xFF));
    QPainter p(&fBitmap);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 6; ++c) {
            const PieceType piece = static_cast<PieceType>(r * 6 + c + 1);
            const QRect cell(c * P, r * P, P, P);
            // The fill goes under the piece, so it shows through the piece's transparent pixels.
            if (piece == fSelectedPiece)
                p.fillRect(cell, QColor::fromRgba(fFillBrush));
            p.drawImage(cell, fPieceLibrary->fChessPieceBitmaps[piece]);
        }
    }
    update();
}

void TPieceSelector::mousePressEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    RunGuarded([&] {
        emit MouseDownEvent(event->button(), event->modifiers(), float(at.x()), float(at.y()));
        // Cells are 228 / 6 = 76 / 2 = 38 wide and high. A press at (120, 50) gives row 1, column
        // 3, so code 1 * 6 + 3 + 1 = 10. The signal above still sees the previous choice.
        fSelectedPiece = static_cast<PieceType>((static_cast<int>(std::trunc(at.y())) / 38) * 6 +
                                                static_cast<int>(std::trunc(at.x())) / 38 + 1);
        Draw();
    });
}

void TPieceSelector::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(QRect(0, 0, width(), height()), fBitmap);
}
