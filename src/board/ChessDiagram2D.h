#pragma once
// The chessboard control of every board in the program. Its own bitmap holds the frame,
// squares, highlights, selection outline and coordinates; the pieces are 64 child sprites
// laid over it and arrows go on a transparent overlay above them. It draws from the shared
// piece-set library, which it reads but does not own. Mouse input is reported to the host
// through signals (connect them directly); what a move means is the host's business.

#include <QDialog>
#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ChessPosition.h"
#include "Diagram2DPreferences.h"
#include "DiagramTypes.h"

class QTimer;
class T2DPieceLibraryPNG;

// The main window's library (its fPieceLibrary), the default source of every diagram and
// the set-up dialog; null until the main window has made it.
T2DPieceLibraryPNG* MainFormPieceLibrary();
void SetMainFormPieceLibrary(T2DPieceLibraryPNG* library);

inline constexpr SquareType kNoSelectedSquare = -21;

// A child rectangle that shows one image stretched to its size and ignores the mouse.
class TDiagramLayer : public QWidget {
    Q_OBJECT
public:
    explicit TDiagramLayer(QWidget* parent);
    QImage fImage;

protected:
    void paintEvent(QPaintEvent*) override;
};

// The promotion question: four buttons, queen, rook, bishop, knight. The answer is the
// white piece's code whatever the colour on move.
class TPromotionPieceDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPromotionPieceDialog(QWidget* owner = nullptr);
    PieceType GetPiece() const { return fChosenPiece; }
    void FormCreate() { fChosenPiece = kWhiteQueen; }
    void SpeedButton1Click() { Choose(kWhiteQueen); }
    void SpeedButton2Click() { Choose(kWhiteRook); }
    void SpeedButton4Click() { Choose(kWhiteBishop); }
    void SpeedButton3Click() { Choose(kWhiteKnight); }

    PieceType fChosenPiece = kWhiteQueen;

private:
    void Choose(PieceType piece);
};

class TChessDiagram2D : public QWidget {
    Q_OBJECT
public:
    explicit TChessDiagram2D(QWidget* owner = nullptr, T2DPieceLibraryPNG* library = MainFormPieceLibrary());
    ~TChessDiagram2D() override;

    // The library drawn from (not owned); null draws nothing.
    void SetPieceLibrary(T2DPieceLibraryPNG* library) { fPieceLibrary = library; }
    T2DPieceLibraryPNG* GetPieceLibrary() const { return fPieceLibrary; }

    void SetSize(float x, float y, float width, float height);
    void SetPosition(float x, float y, float width, float height);
    void CalculateOffsetsAndSize();
    void Draw();

    void SetBoard(const ChessBoardType& board);
    ChessBoardType GetBoard() const { return *fChessPosition.GetBoard(); }
    // Every piece takes its image from the library again (after a change of piece set);
    // the board, its commands and arrows stay.
    void RefreshPieceImages();
    void PutPieceOnSquare(PieceType piece, SquareType square);
    void RefreshSquare(SquareType square);

    bool GetWhiteIsAtBottom() const { return fWhiteIsAtBottom; }
    void SetWhiteIsAtBottom(bool value) { fWhiteIsAtBottom = value; }
    SquareType GetSelectedSquare() const { return fSelectedSquare; }
    bool HasSelectedSquare() const { return fSelectedSquare != kNoSelectedSquare; }
    void SetSelectedSquare(SquareType square);

    void ClearTopLayer();
    void AddCommand(const std::string& command);
    virtual bool HasCommand(const std::string& command) const;
    void RemoveAllCommands() { fDiagramCommands.clear(); }
    const std::vector<std::string>& GetCommands() const { return fDiagramCommands; }
    std::uint32_t TestSpeedOfPieceDrawing();

    // One arrow on the overlay; nothing for from = to or a square off the board.
    void DrawArrow(SquareType from, SquareType to, bool largeHead, TAlphaColor colour, double opacity);

    // Input.
    SquareType SquareAtPoint(float x, float y) const;
    ChessMoveType GetChessMove() const { return fItsChessMove; }
    bool CurrentlyDraggingAPiece() const { return fDraggingAPiece; }
    virtual void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, float x, float y);
    virtual void MouseMove(Qt::KeyboardModifiers shift, float x, float y);
    virtual void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, float x, float y);
    PieceType GetPromotionPieceFromUser();

    // Animation.
    void AnimateMove(const ChessMoveType& move);
    void BeginMoveAnimation(PieceType piece, SquareType from, SquareType to);
    bool DoAnimationFrame();
    void EndMoveAnimation();
    void AnimationTimerTick();
    // The millisecond clock of the animation (tests step it by hand).
    void SetTickSource(std::function<std::uint32_t()> source);

    // Screen position of a square's top-left corner, orientation applied.
    QPoint SquareTopLeft(SquareType square) const;
    // The board layer as last drawn, and the overlay.
    const QImage& BoardBitmap() const { return fBitmap; }
    const QImage& TopLayerBitmap() const { return fTopLayer->fImage; }
    TDiagramLayer* PieceSprite(int index) const { return fPieceSprites[static_cast<std::size_t>(index)]; }
    TDiagramLayer* TopLayer() const { return fTopLayer; }
    QTimer* AnimationTimer() const { return fAnimationTimer; }

    // Fields, as the host windows and the set-up diagram read them.
    T2DPieceLibraryPNG* fPieceLibrary;
    TAlphaColor fStrokeBrush = 0xFFFF0000;
    TAlphaColor fFillBrush = 0xFF0000FF;
    QTimer* fAnimationTimer;
    std::vector<TDiagramLayer*> fPieceSprites;
    TDiagramLayer* fTopLayer;
    std::string fVersion = "1.0.7";
    bool fWhiteIsAtBottom = true;
    TChessPosition fChessPosition;
    SquareType fSelectedSquare = kNoSelectedSquare;
    bool fDraggingAPiece = false;
    PieceType fPromotionPiece = kWhiteQueen;
    std::int32_t fBoardXOffset = 0, fBoardYOffset = 0;
    std::int32_t fFrameWidthRight = 0, fFrameHeightTop = 0;
    bool fAskForPromotionPiece = true;
    std::int32_t fAlgebraicHintAreaLeft = 0, fAlgebraicHintAreaBottom = 0;
    std::int32_t fSquareWidthAndHeight = 0;
    std::vector<std::string> fDiagramCommands;
    bool fDrawProcIsCalled = false;
    ChessMoveType fItsChessMove{0, 0, 0, kDiacriticNone};
    bool fAnimatingAMove = false, fDrawingAFrame = false;
    PieceType fPieceBeingDragged = kWhitePawn;
    std::uint8_t fPieceSpriteBeingDragged = 0;
    SquareType fOriginalSquare = 0, fTargetSquare = 0;
    float fLastX = 0, fLastY = 0, fTargetX = 0, fTargetY = 0, fOriginalX = 0, fOriginalY = 0;
    std::uint32_t fTimeAtLastNudge = 0;
    std::int32_t fSlowdownPixels = 3;
    bool fAcceptClicks = true;
    bool fAcceptPieceDragging = true;
    std::int32_t fNumberOfAnimationFramesRendered = 0;
    std::int32_t fDebugDrawProcCalls = 0;

signals:
    // The host's handlers, called where the framework would call them.
    void MouseDownEvent(Qt::MouseButton button, Qt::KeyboardModifiers shift, float x, float y);
    void MouseMoveEvent(Qt::KeyboardModifiers shift, float x, float y);
    void MouseUpEvent(Qt::MouseButton button, Qt::KeyboardModifiers shift, float x, float y);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    const TDiagram2DPreferences& Preferences() const;
    QImage PieceImage(PieceType piece) const;
    static int SpriteIndex(SquareType square) { return SquareRank(square) * 8 + SquareFile(square); }
    void DrawBoardLayer();
    void DrawCommandArrows();
    void DropDraggedPiece();

private:
    // Everything the board layer is drawn from: Draw draws it again only when one changes.
    struct TBoardLayerKey {
        QSize Size;
        std::int32_t Square = 0, XOffset = 0, YOffset = 0, HintBottom = 0;
        bool WhiteAtBottom = true;
        SquareType Selected = kNoSelectedSquare;
        std::array<std::uint8_t, 64> Highlights{};   // 0 none, 1 or 2: the highlight colour
        TDiagram2DPreferences Preferences;
        qint64 Frame = 0, LightSquare = 0, DarkSquare = 0;
        QString HintFont;
        bool operator==(const TBoardLayerKey&) const = default;
    };
    TBoardLayerKey BoardLayerKey() const;
    void ResetTopLayer();

    QImage fBitmap;
    std::optional<TBoardLayerKey> fBoardLayerDrawnFrom;
    bool fTopLayerIsClear = true;   // nothing drawn on the overlay since it was last cleared
    std::function<std::uint32_t()> fTickSource;
};

class TChessParser;
// Completes the move of the diagram's last drag or click for a window that plays it on the
// parser: a click on a square only selects it (false: no move yet) and the next click names
// the target; a pawn brought to the last rank by clicks gets the piece the user picks.
bool CompleteDiagramMove(TChessDiagram2D& diagram, TChessParser& parser, ChessMoveType& move);
