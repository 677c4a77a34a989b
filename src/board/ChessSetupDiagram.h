#pragma once
// Set-up boards: a diagram whose clicks put or remove pieces, and the palette of the twelve
// pieces from which the piece to put is chosen.

#include <QImage>
#include <QWidget>

#include "ChessDiagram2D.h"

class TChessSetupDiagram : public TChessDiagram2D {
    Q_OBJECT
public:
    explicit TChessSetupDiagram(QWidget* owner = nullptr, T2DPieceLibraryPNG* library = MainFormPieceLibrary());
    // A left click empties an occupied square and puts the selected piece on an empty one.
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, float x, float y) override;
    void SetSelectedPiece(PieceType piece) { fSelectedPiece = piece; }

    PieceType fSelectedPiece = kWhitePawn;
};

// Two rows of six cells (white pawn to king, then the black pieces), shown 228 x 76.
class TPieceSelector : public QWidget {
    Q_OBJECT
public:
    explicit TPieceSelector(QWidget* owner = nullptr);
    void Setup(T2DPieceLibraryPNG* library);
    void Draw();
    const QImage& Bitmap() const { return fBitmap; }

    std::int32_t fPieceWidthAndHeight = 0;
    T2DPieceLibraryPNG* fPieceLibrary = nullptr;
    TAlphaColor fFillBrush = 0xFFFF0000;
    PieceType fSelectedPiece = kEmpty;

signals:
    void MouseDownEvent(Qt::MouseButton button, Qt::KeyboardModifiers shift, float x, float y);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    QImage fBitmap;
};
