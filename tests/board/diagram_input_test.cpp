/*
 * Drives the chess diagram with synthetic mouse events and a hand-stepped clock, and checks what
 * it reports to its host. The base fixture owns one shown diagram and logs the press, move and
 * release signals; the move is read inside the release handler, as a host would do it. The
 * animation fixture adds a clock that moves only when a test advances it, so each step has an
 * exact length. Dragging leaves the piece's placement to the host, whereas AnimateMove changes the
 * position at once and then slides the sprite after it.
 */
#include <QApplication>
#include <QCursor>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

#include "DiagramFixture.h"
#include "GTypes.h"

namespace {

struct InputTest : DiagramFixture {
    std::unique_ptr<TChessDiagram2D> d;
    std::vector<std::string> calls;      // the host handlers, in order
    std::vector<ChessMoveType> reports;  // GetChessMove read in the mouse-up handler

    void SetUp() override
    {
        // The base has to run first, because the library it provides is passed to the diagram on
        // the next line.
        DiagramFixture::SetUp();
        d = std::make_unique<TChessDiagram2D>(nullptr, library.get());
        d->SetSize(-6, -6, 412, 412);   // 400 pixels, squares of 46 from (16, 16)
        Connect(*d);
        d->show();
    }

    // Direct connections run the handlers inside the diagram's own event handling. GetChessMove is
    // thus read while the release is being reported, and calls keeps the true order of the
    // signals. The diagram is also the context object, so the connections end with it.
    void Connect(TChessDiagram2D& diagram)
    {
        QObject::connect(&diagram, &TChessDiagram2D::MouseDownEvent, &diagram,
                         [this](Qt::MouseButton, Qt::KeyboardModifiers, float, float) { calls.push_back("down"); },
                         Qt::DirectConnection);
        QObject::connect(&diagram, &TChessDiagram2D::MouseMoveEvent, &diagram,
                         [this](Qt::KeyboardModifiers, float, float) { calls.push_back("move"); }, Qt::DirectConnection);
        QObject::connect(&diagram, &TChessDiagram2D::MouseUpEvent, &diagram,
                         [this, &diagram](Qt::MouseButton, Qt::KeyboardModifiers, float, float) {
                             calls.push_back("up");
                             reports.push_back(diagram.GetChessMove());
                         },
                         Qt::DirectConnection);
    }

    // Sends one press, one move and one release, each at a square's centre. If the release opens
    // the promotion question, this does not return until the question is answered, so
    // AnswerPromotion must be called before it.
    void Drag(int from, int to, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(d.get(), button, {}, Centre(*d, from));
        QTest::mouseMove(d.get(), Centre(*d, to));
        QTest::mouseRelease(d.get(), button, {}, Centre(*d, to));
    }

    // Answers the promotion question once it is shown, by a click on the named button (or
    // by closing it when the name is empty). Records where it appeared.
    QPoint promotionAt;
    QPoint cursorAt;
    void AnswerPromotion(const QString& button)
    {
        // The timer fires only once an event loop runs, which is the dialog's own loop during the
        // drag. If no promotion dialog is active yet, the function queues itself again and tries
        // on the next turn.
        QTimer::singleShot(0, [this, button] {
            auto* dialog = qobject_cast<TPromotionPieceDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                AnswerPromotion(button);
                return;
            }
            promotionAt = dialog->pos();
            cursorAt = QCursor::pos();
            EXPECT_EQ(dialog->windowTitle(), "Promotion Piece");
            if (button.isEmpty()) {
                // Closing without a choice is a case of its own; the promotion test expects a
                // queen from it.
                dialog->reject();
                return;
            }
            auto* b = dialog->findChild<QToolButton*>(button);
            ASSERT_NE(b, nullptr);
            b->click();
        });
    }

    static bool Same(const ChessMoveType& m, int from, int to, int promotion)
    {
        // Every expected report carries the Diacritic value 1, so it is checked here and not
        // passed in by the callers.
        return m.FromSquare == from && m.ToSquare == to && m.PromotionPiece == promotion && m.Diacritic == 1;
    }
};

TEST_F(InputTest, DragReportsTheMove)
{
    d->SetBoard(TChessPosition::InitialBoard());
    d->Draw();
    Drag(14, 34);   // e2-e4
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(Same(reports[0], 14, 34, 0));
    EXPECT_EQ(calls.front(), "down");
    EXPECT_EQ(calls.back(), "up");
    // The press already causes one move call, because the piece jumps under the pointer, so a
    // single mouse move gives at least two.
    EXPECT_GE(std::count(calls.begin(), calls.end(), "move"), 2);   // the jump under the pointer and the move
    EXPECT_FALSE(d->CurrentlyDraggingAPiece());
    // Sprite 12 is e2, 1 * 8 + 4. It is hidden after the drop, and the diagram does not put the
    // pawn on e4 by itself.
    EXPECT_TRUE(d->PieceSprite(12)->isHidden());   // the host decides where the piece appears
}

// A dragged sprite is held within the eight by eight squares even when the pointer is over the
// frame or outside the widget. The release uses the same limits, so a drop at (-30, -30) counts as
// a8, which is 70.
TEST_F(InputTest, DragsStayOnTheBoard)
{
    d->SetBoard(TChessPosition::InitialBoard());
    d->Draw();
    QTest::mousePress(d.get(), Qt::LeftButton, {}, Centre(*d, 7));
    QTest::mouseMove(d.get(), QPoint(399, 399));
    EXPECT_EQ(d->PieceSprite(7)->pos(), d->SquareTopLeft(7));
    QTest::mouseMove(d.get(), QPoint(-30, -30));
    EXPECT_EQ(d->PieceSprite(7)->pos(), d->SquareTopLeft(70));
    QTest::mouseRelease(d.get(), Qt::LeftButton, {}, QPoint(-30, -30));
    EXPECT_TRUE(Same(reports.back(), 7, 70, 0));
}

// A click that moves nothing is reported as a move from a square to itself, whether the square is
// empty, dragging is off or the piece is let go where it stood. The host can tell a click from a
// move by comparing the two squares.
TEST_F(InputTest, ClicksReportEqualSquares)
{
    struct Row {
        const char* name;
        bool dragging;
        int square;
    };
    const Row rows[] = {{"empty square", true, 35}, {"piece, dragging off", false, 14}, {"piece, released on its square", true, 14}};
    for (const Row& r : rows) {
        d->SetBoard(TChessPosition::InitialBoard());
        d->Draw();
        d->fAcceptPieceDragging = r.dragging;
        QTest::mouseClick(d.get(), Qt::LeftButton, {}, Centre(*d, r.square));
        ASSERT_FALSE(reports.empty()) << r.name;
        EXPECT_TRUE(Same(reports.back(), r.square, r.square, 0)) << r.name;
        // The drag that was begun must leave no trace in the position: the piece is back on its
        // square.
        EXPECT_EQ(d->fChessPosition.PieceOnSquare(r.square), TChessPosition::PieceAt(TChessPosition::InitialBoard(), r.square))
            << r.name;
    }
    // The diagram never selects a square itself.
    EXPECT_FALSE(d->HasSelectedSquare());
}

TEST_F(InputTest, PromotionQuestion)
{
    struct Row {
        const char* name;
        PieceType pawn;
        int from, to;
        QString button;
        int promotion;
    };
    // The buttons 1 to 4 stand for queen, rook, knight and bishop. The reported number depends on
    // the pawn's colour, with Black's pieces 6 above White's: a rook is 4 for White and 10 for
    // Black. Closing the dialog with a white pawn yields 5, the white queen.
    const Row rows[] = {
        {"white knight", kWhitePawn, 64, 74, "SpeedButton3", 2},
        {"black rook", kBlackPawn, 13, 3, "SpeedButton2", 10},
        {"white bishop", kWhitePawn, 60, 70, "SpeedButton4", 3},
        {"black queen", kBlackPawn, 17, 7, "SpeedButton1", 11},
        {"closed without a choice", kWhitePawn, 64, 74, "", 5},
    };
    for (const Row& r : rows) {
        ChessBoardType b = EmptyBoard();
        TChessPosition::PutPieceAt(b, r.pawn, r.from);
        d->SetBoard(b);
        d->Draw();
        // Has to be set up before the drag, which blocks while the question is open.
        AnswerPromotion(r.button);
        Drag(r.from, r.to);
        ASSERT_FALSE(reports.empty());
        EXPECT_TRUE(Same(reports.back(), r.from, r.to, r.promotion))
            << r.name << ": " << int(reports.back().ToSquare) << " " << int(reports.back().PromotionPiece);
        // The question appears at the mouse pointer; both positions were recorded while it was
        // open.
        EXPECT_EQ(promotionAt, cursorAt) << r.name;
    }
    // Without the question the stored piece is used.
    d->fAskForPromotionPiece = false;
    d->fPromotionPiece = kWhiteRook;
    ChessBoardType b = EmptyBoard();
    TChessPosition::PutPieceAt(b, kWhitePawn, 66);
    TChessPosition::PutPieceAt(b, kWhitePawn, 14);
    d->SetBoard(b);
    d->Draw();
    Drag(66, 76);
    EXPECT_TRUE(Same(reports.back(), 66, 76, 4));
    // A pawn that does not reach the last rank asks nothing.
    d->fAskForPromotionPiece = true;
    // No answer has been prepared here, so a question shown by mistake would stay open and hold up
    // the test.
    Drag(14, 24);
    EXPECT_TRUE(Same(reports.back(), 14, 24, 0));
}

// A right click passes press and release on to the host but does not record a move of its own. It
// also ends a running animation, and the report still holds the move given to AnimateMove, not the
// clicked square 50.
TEST_F(InputTest, RightButtonCallsTheHostAndKeepsTheReport)
{
    d->SetBoard(TChessPosition::InitialBoard());
    d->Draw();
    Drag(14, 34);
    // Removes the calls of the left-button drag, so that the comparison below covers the right
    // click alone.
    calls.clear();
    d->AnimateMove({6, 25, 0, 1});   // g1-f3
    ASSERT_TRUE(d->fAnimatingAMove);
    QTest::mouseClick(d.get(), Qt::RightButton, {}, Centre(*d, 50));
    EXPECT_EQ(calls, (std::vector<std::string>{"down", "up"}));
    EXPECT_FALSE(d->fAnimatingAMove);
    EXPECT_TRUE(Same(reports.back(), 6, 25, 0));   // as AnimateMove left it
}

TEST_F(InputTest, BlackAtTheBottom)
{
    d->SetWhiteIsAtBottom(false);
    d->SetBoard(TChessPosition::InitialBoard());
    d->Draw();
    // The point is in the left column and the bottom row. Seen from Black's side that is file h
    // and rank 8, hence 77; with White at the bottom it would be a1.
    QTest::mouseClick(d.get(), Qt::LeftButton, {}, QPoint(20, 380));
    EXPECT_TRUE(Same(reports.back(), 77, 77, 0));
    Drag(63, 43);   // d7-d5 seen from Black's side
    EXPECT_TRUE(Same(reports.back(), 63, 43, 0));
}

// With clicks refused the host still hears of the press, but the moves and the release are not
// passed on and no report is made.
TEST_F(InputTest, NoClicksAccepted)
{
    d->fAcceptClicks = false;
    Drag(14, 34);
    EXPECT_EQ(calls, (std::vector<std::string>{"down"}));
    EXPECT_TRUE(reports.empty());
}

// ---- animation, with the clock stepped by hand ----

struct AnimationTest : InputTest {
    // Time in milliseconds as the diagram sees it. It stands still between ticks unless a test
    // adds to it.
    std::uint32_t now = 1000;
    void SetUp() override
    {
        InputTest::SetUp();
        // The clock is replaced after the base has created the diagram and before an animation
        // starts, so that no step is measured against the real time.
        d->SetTickSource([this] { return now; });
    }
    // Runs timer ticks 36 ms apart until the animation ends; returns the steps taken.
    int RunToTheEnd()
    {
        int ticks = 0;
        // The limit of 1000 ticks ends the loop if an animation fails to finish.
        while (d->fAnimatingAMove && ticks < 1000) {
            now += 36;
            d->AnimationTimerTick();
            ++ticks;
        }
        return d->fNumberOfAnimationFramesRendered;
    }
};

TEST_F(AnimationTest, AMoveOfFourSquares)
{
    // 60-pixel squares: a 522-pixel board has 21-pixel areas left and right.
    d->SetSize(-6, -6, 534, 534);
    ASSERT_EQ(d->fSquareWidthAndHeight, 60);
    ChessBoardType b = EmptyBoard();
    TChessPosition::PutPieceAt(b, kWhiteRook, 0);
    TChessPosition::PutPieceAt(b, kBlackKnight, 40);
    d->SetBoard(b);
    d->AddCommand("DA0040");
    d->Draw();
    d->AnimateMove({0, 40, 0, 1});
    // The model holds the position after the move at once; the captured knight is gone.
    EXPECT_EQ(d->fChessPosition.PieceOnSquare(40), kWhiteRook);
    EXPECT_FALSE(d->fChessPosition.SomethingOn(0));
    EXPECT_TRUE(d->GetCommands().empty());
    // The sprite of the target square does the sliding: number 32 is a5, 4 * 8 + 0. It takes over
    // the rook's image and starts from a1, while the sprite of a1 is hidden.
    EXPECT_EQ(d->PieceSprite(32)->pos(), d->SquareTopLeft(0));
    EXPECT_EQ(d->PieceSprite(32)->fImage, library->fChessPieceBitmaps[kWhiteRook]);
    EXPECT_TRUE(d->PieceSprite(0)->isHidden());
    EXPECT_TRUE(d->AnimationTimer()->isActive());

    std::vector<float> ys;
    float last = d->fLastY;
    while (d->fAnimatingAMove) {
        now += 36;
        d->AnimationTimerTick();
        // Moving up the board makes y smaller, so the earlier value minus the new one gives a
        // positive step.
        ys.push_back(last - d->fLastY);
        last = d->fLastY;
    }
    // 4 single pixels, 9 steps of up to 27 pixels, the last one stopping 3 short, then 3 single pixels.
    const std::vector<float> expected = {1, 1, 1, 1, 27, 27, 27, 27, 27, 27, 27, 27, 17, 1, 1, 1};
    EXPECT_EQ(ys, expected);
    EXPECT_EQ(d->PieceSprite(32)->pos(), d->SquareTopLeft(40));
    EXPECT_FALSE(d->AnimationTimer()->isActive());
    // The last-move arrow, yellow at 0.9.
    QRgb arrow = d->TopLayerBitmap().pixel(Centre(*d, 20));
    // An opacity of 0.9 gives 0.9 * 255, about 229. The arrow replaces the red one given as a
    // command, which AnimateMove dropped from the list.
    EXPECT_NEAR(qAlpha(arrow), 229, 2);
    EXPECT_GT(qGreen(arrow), 200);
}

TEST_F(AnimationTest, StepsGrowWithTimeAndAccumulate)
{
    d->SetSize(-6, -6, 534, 534);
    d->SetBoard(TChessPosition::InitialBoard());
    d->Draw();
    // The knight goes 60 pixels sideways and 120 up. The vertical way is the longer one, so y
    // shows the full length of each step.
    d->AnimateMove({1, 22, 0, 1});   // b1-c3
    for (int i = 0; i < 4; ++i)
        d->AnimationTimerTick();   // single pixels whatever the clock
    float y = d->fLastY;
    now += 1;   // 1 ms: 0.75 pixel, no step, the time is kept
    d->AnimationTimerTick();
    EXPECT_EQ(d->fLastY, y);
    // Together the two milliseconds make 1.5 pixels, enough for one whole pixel. If the first one
    // had been discarded, frequent ticks could leave the sprite standing still.
    now += 1;
    d->AnimationTimerTick();
    EXPECT_EQ(y - d->fLastY, 1);
    // 500 ms would be 375 pixels. The limit keeps a long pause from throwing the sprite past its
    // target; 60 more pixels after the single one make 61.
    now += 500;   // capped at 60 pixels
    d->AnimationTimerTick();
    EXPECT_EQ(y - d->fLastY, 61);
    RunToTheEnd();
    // Whatever the rounding on the way, the sprite must end exactly on the corner of the target
    // square.
    EXPECT_EQ(QPointF(d->fLastX, d->fLastY), QPointF(d->SquareTopLeft(22)));
}

TEST_F(AnimationTest, MovesThatAreNotAnimated)
{
    d->SetBoard(TChessPosition::InitialBoard());
    d->AddCommand("H133");
    d->Draw();
    const int draws = d->fDebugDrawProcCalls;
    // From an empty square, to the same square or off the board: nothing at all.
    d->AnimateMove({33, 43, 0, 1});
    d->AnimateMove({14, 14, 0, 1});
    d->AnimateMove({14, 38, 0, 1});
    d->AnimateMove({14, 78, 0, 1});
    EXPECT_EQ(d->fDebugDrawProcCalls, draws);
    EXPECT_TRUE(d->HasCommand("H133"));
    EXPECT_FALSE(d->fAnimatingAMove);

    // Speed 0: the promotion piece stands on the to-square at once.
    library->fPreferences.AnimationSpeed = 0;
    ChessBoardType b = EmptyBoard();
    TChessPosition::PutPieceAt(b, kBlackPawn, 12);
    d->SetBoard(b);
    d->Draw();
    d->AnimateMove({12, 2, kBlackKnight, 1});
    EXPECT_FALSE(d->fAnimatingAMove);
    EXPECT_EQ(d->fChessPosition.PieceOnSquare(2), kBlackKnight);
    EXPECT_EQ(d->PieceSprite(2)->fImage, library->fChessPieceBitmaps[kBlackKnight]);
    EXPECT_FALSE(d->PieceSprite(2)->isHidden());
    EXPECT_EQ(qAlpha(d->TopLayerBitmap().pixel(Centre(*d, 2))), 0);   // no last-move arrow
}

// A press finishes the animation early: the timer stops, and the last-move arrow is drawn if the
// preference asks for it. For a promotion the new piece is put on its square at once; otherwise
// only the position is final, and the sprite waits for the next Draw.
TEST_F(AnimationTest, APressEndsTheAnimationAtOnce)
{
    struct Row {
        const char* name;
        PieceType piece;
        ChessMoveType move;
        bool arrows;
    };
    const Row rows[] = {
        {"promotion with the last-move arrow", kWhitePawn, {64, 74, kWhiteQueen, 1}, true},
        {"rook without the arrow", kWhiteRook, {0, 40, 0, 1}, false},
    };
    for (const Row& r : rows) {
        library->fPreferences.DrawLastMoveArrows = r.arrows;
        ChessBoardType b = EmptyBoard();
        TChessPosition::PutPieceAt(b, r.piece, r.move.FromSquare);
        d->SetBoard(b);
        d->Draw();
        d->AnimateMove(r.move);
        // Six ticks leave both moves unfinished, since four go on single pixels at the start and
        // the last three pixels are taken singly as well.
        for (int i = 0; i < 6; ++i) {
            now += 36;
            d->AnimationTimerTick();
        }
        ASSERT_TRUE(d->fAnimatingAMove) << r.name;
        TDiagramLayer* sprite = d->PieceSprite(r.move.ToSquare / 10 * 8 + r.move.ToSquare % 10);
        const QPoint where = sprite->pos();
        QTest::mouseClick(d.get(), Qt::RightButton, {}, Centre(*d, 77));
        EXPECT_FALSE(d->fAnimatingAMove) << r.name;
        EXPECT_FALSE(d->AnimationTimer()->isActive()) << r.name;
        // The shaft starts a third of a square, 15 pixels, from the centre. Both moves go up the
        // board, so a point 20 pixels above the centre lies on the shaft.
        const QPoint onShaft = Centre(*d, r.move.FromSquare) + QPoint(0, -20);
        EXPECT_EQ(qAlpha(d->TopLayerBitmap().pixel(onShaft)) > 0, r.arrows) << r.name;
        if (r.move.PromotionPiece) {
            EXPECT_EQ(d->fChessPosition.PieceOnSquare(r.move.ToSquare), r.move.PromotionPiece);
            EXPECT_EQ(sprite->fImage, library->fChessPieceBitmaps[r.move.PromotionPiece]);
        } else {
            // The sprite that was moving stays where it was until the host redraws.
            EXPECT_EQ(sprite->pos(), where);
            EXPECT_NE(where, d->SquareTopLeft(r.move.ToSquare));
            d->Draw();
            EXPECT_EQ(sprite->pos(), d->SquareTopLeft(r.move.ToSquare));
        }
    }
}

TEST_F(AnimationTest, AStepThatCannotProgressIsAnInternalCheck)
{
    d->SetBoard(TChessPosition::InitialBoard());
    d->Draw();
    d->AnimateMove({14, 34, 0, 1});
    // With the target on the sprite and the start 100 pixels away on both axes, there is no
    // distance left to go and a step cannot bring the sprite nearer.
    d->fTargetX = d->fLastX;   // as if the target were where the sprite is
    d->fTargetY = d->fLastY;
    d->fOriginalY = d->fLastY - 100;
    d->fOriginalX = d->fLastX - 100;
    try {
        d->AnimationTimerTick();
        FAIL();
    } catch (const EInternalCheck& e) {
        EXPECT_STREQ(e.what(), "No progress in DoAnimationFrame()");
    }
    // Both flags must be cleared although the tick ended in an exception, so that the diagram does
    // not go on counting as animating or as drawing a frame.
    EXPECT_FALSE(d->fAnimatingAMove);
    EXPECT_FALSE(d->fDrawingAFrame);
}

} // namespace
