/*
 * Tests the piece palette and the dialog in which a user sets up a position, by sending them real
 * mouse clicks and button presses. The dialog fixture opens a book in a temporary folder and
 * replaces the modal loop with a script, so Execute runs from start to end without a user.
 * Questions the dialog asks are answered from a queue, which has to be filled before the click
 * that raises them. Afterwards a test looks at the result of Execute, the texts that were shown,
 * and the board and name the dialog returns. Squares are numbered rank * 10 + file from 0, so 14
 * is e2 and 74 is e8.
 */
#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <functional>
#include <unistd.h>

#include "Book45.h"
#include "DiagramFixture.h"
#include "GTypes.h"
#include "PositionInformation.h"
#include "SetupPositionDialog.h"
#include "UserDialogs.h"
#include "Utils.h"

namespace fs = std::filesystem;

namespace {

using SelectorTest = DiagramFixture;

TEST_F(SelectorTest, PaletteCellsAndChecks)
{
    // FAIL() is reached only if the call did not throw. The message texts are compared word for
    // word, including the class name in them.
    TPieceSelector selector;
    try {
        selector.Setup(nullptr);
        FAIL();
    } catch (const EInternalCheck& e) {
        EXPECT_STREQ(e.what(), "TChessDiagram2D.Setup() was passed a nil piece library.");
    }
    // The refused Setup left no library behind, so drawing must be refused too.
    try {
        selector.Draw();
        FAIL();
    } catch (const EInternalCheck& e) {
        EXPECT_STREQ(e.what(), "TChessDiagram2D.Draw() has a nil piece library.");
    }

    selector.Setup(library.get());
    // The palette is six cells wide and two high. In the bitmap a cell has the piece size of 150,
    // giving 900 by 300; on screen it is 38 pixels, giving 228 by 76.
    EXPECT_EQ(selector.fPieceWidthAndHeight, 150);
    EXPECT_EQ(selector.Bitmap().size(), QSize(900, 300));
    EXPECT_EQ(selector.geometry(), QRect(0, 0, 228, 76));
    selector.show();
    struct Row {
        QPoint at;
        PieceType piece;
    };
    // Points are in screen pixels, with White in the upper row and Black in the lower: (40, 40) is
    // column 40 / 38 = 1 in row 1, the black knight. (0, 0) and (227, 75) are the outermost
    // pixels.
    const Row rows[] = {{{40, 40}, kBlackKnight}, {{0, 0}, kWhitePawn}, {{227, 75}, kBlackKing}, {{190, 10}, kWhiteKing}};
    int downs = 0;
    // A direct connection runs the counter inside sendEvent, so the count is complete without an
    // event loop.
    QObject::connect(&selector, &TPieceSelector::MouseDownEvent, &selector,
                     [&](Qt::MouseButton, Qt::KeyboardModifiers, float, float) { ++downs; }, Qt::DirectConnection);
    for (const Row& r : rows) {
        // Sent by hand: QTest takes the point (0, 0) for the widget's centre.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(r.at), selector.mapToGlobal(QPointF(r.at)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&selector, &press);
        EXPECT_EQ(selector.fSelectedPiece, r.piece) << r.at.x() << "," << r.at.y();
    }
    // One signal for each of the four presses.
    EXPECT_EQ(downs, 4);
    // The selected cell (white king, top right) has a red background; the others white.
    EXPECT_EQ(selector.Bitmap().pixel(751, 1), qRgb(255, 0, 0));
    // The king's cell starts at 5 * 150 = 750, so the point (751, 1) lies just inside it. The
    // pawn's cell at (0, 0) was selected earlier in the loop and must be white again.
    EXPECT_EQ(selector.Bitmap().pixel(0, 0), qRgb(255, 255, 255));

    // The same library was accepted before. Setup has to look at the bitmaps again and refuse one
    // that is 150 by 140.
    library->fChessPieceBitmaps[kWhitePawn] = QImage(150, 140, QImage::Format_ARGB32);
    try {
        selector.Setup(library.get());
        FAIL();
    } catch (const EInternalCheck& e) {
        EXPECT_STREQ(e.what(), "Piece bitmaps are not square.");
    }
}

// Each test gets a new book file and a new dialog, but several calls of Run within a test share
// both.
struct SetupDialogTest : DiagramFixture {
    ScopedScriptedDialogs dialogs;
    fs::path dir;
    std::unique_ptr<TBook45> book;
    std::unique_ptr<TSetupPositionDialog> dialog;

    void SetUp() override
    {
        // The dialog below takes its library from the base fixture, so that fixture is set up
        // first.
        DiagramFixture::SetUp();
        // The process id keeps test processes running at the same time out of each other's folder.
        dir = fs::temp_directory_path() / ("orvanta_setup_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        book = std::make_unique<TBook45>();
        book->CreateDatabase((dir / "Setup.4MD").string());
        book->OpenDatabase((dir / "Setup.4MD").string());
        dialog = std::make_unique<TSetupPositionDialog>(nullptr, library.get());
    }
    void TearDown() override
    {
        // The dialog goes before the book it was given in Execute, and the book before the folder
        // that holds its file.
        dialog.reset();
        book.reset();
        fs::remove_all(dir);
    }

    // Runs Execute with the script in place of the user; the script ends by pressing buttons.
    bool Run(const ChessBoardType& board, std::function<void(TSetupPositionDialog&)> script)
    {
        // The lambda refers to the script by reference, so it is good only during this call; the
        // next Run replaces it.
        dialog->fRunModal = [&](TSetupPositionDialog& d) {
            // The dialog is used again by later runs, so an accepted result from an earlier one
            // must not linger. A script that never closes the dialog counts as cancelled.
            d.setResult(QDialog::Rejected);
            d.show();
            script(d);
            // The result is read before hiding, so it reflects the script alone.
            const int result = d.result();
            d.hide();
            return result;
        };
        return dialog->Execute(book.get(), board);
    }

    void ClickSquare(TSetupPositionDialog& d, int square)
    {
        QTest::mouseClick(d.SetupDiagram, Qt::LeftButton, {}, Centre(*d.SetupDiagram, square));
    }
    void Click(TSetupPositionDialog& d, const char* name)
    {
        auto* b = d.findChild<QPushButton*>(name);
        // A wrong button name is reported here, but the ASSERT ends only this helper and the
        // script carries on.
        ASSERT_NE(b, nullptr) << name;
        b->click();
    }
    bool Checked(TSetupPositionDialog& d, const char* name) { return d.findChild<QCheckBox*>(name)->isChecked(); }
    std::vector<std::string> Questions()
    {
        std::vector<std::string> texts;
        // Taking the texts also clears them, so each call returns what was shown since the last
        // one. Plain messages are included as well as questions.
        for (auto& s : dialogs->TakeShown())
            texts.push_back(s.text);
        return texts;
    }
    // Puts a position into the open book and then gives it a name, for tests of the name lookup.
    void StorePosition(const ChessBoardType& board, const char* name)
    {
        TPositionInformation info;
        info.Board = board;
        book->UpdateEverything(info);
        book->UpdateBoardName(board, name);
    }
};

TEST_F(SetupDialogTest, InitialPositionRoundTrip)
{
    const ChessBoardType start = TChessPosition::InitialBoard();
    // Queued ahead of Run because the question comes up while OK is being pressed inside the
    // script.
    dialogs->QueueAnswer(TYesNoResult::kYes);
    bool ok = Run(start, [&](TSetupPositionDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Setup Position");
        EXPECT_EQ(d.SetupDiagram->objectName(), "SetupPositionDialog2DDiagram");
        EXPECT_EQ(d.SetupDiagram->geometry(), QRect(6, 6, 320, 320));
        EXPECT_EQ(d.PieceSelector1->geometry(), QRect(20, 10, 228, 76));
        EXPECT_EQ(d.PieceSelector1->fSelectedPiece, kWhitePawn);
        // The five boxes must follow the board passed in, which has White to move and all castling
        // rights.
        for (const char* box : {"WhiteToMoveCheckBox", "WhiteCanCastleKingsideCheckBox", "WhiteCanCastleQueensideCheckBox",
                                "BlackCanCastleKingsideCheckBox", "BlackCanCastleQueensideCheckBox"})
            EXPECT_TRUE(Checked(d, box)) << box;
        EXPECT_TRUE(d.EnPassantFileEditor->text().isEmpty());
        EXPECT_TRUE(d.PositionNameEditor->text().isEmpty());
        Click(d, "OKButton");
    });
    EXPECT_TRUE(ok);
    // With no name entered, OK asks first, and Yes lets the dialog close with the board unchanged.
    EXPECT_EQ(Questions(), std::vector<std::string>{"Are you sure you want to save this board without a name?"});
    EXPECT_TRUE(BoardsAreEqual(dialog->GetBoard(), start));
}

TEST_F(SetupDialogTest, TheNameQuestionKeepsTheDialogOpen)
{
    // The answers are used in order, No for the first OK and Cancel for the second. Neither may
    // close the dialog, and the Cancel button must not ask a third question.
    dialogs->QueueAnswer(TYesNoResult::kNo);
    dialogs->QueueAnswer(TYesNoResult::kCancel);
    bool ok = Run(TChessPosition::InitialBoard(), [&](TSetupPositionDialog& d) {
        Click(d, "OKButton");
        EXPECT_TRUE(d.isVisible());
        Click(d, "OKButton");
        EXPECT_TRUE(d.isVisible());
        Click(d, "CancelButton");
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(Questions().size(), 2u);
}

TEST_F(SetupDialogTest, ClicksPutAndRemovePieces)
{
    bool ok = Run(TChessPosition::InitialBoard(), [&](TSetupPositionDialog& d) {
        QTest::mouseClick(d.PieceSelector1, Qt::LeftButton, {}, QPoint(160, 40));   // black queen
        // Square 14 holds a white pawn at the start. The first click only removes it, and a second
        // click on the same square is needed to place the queen.
        ClickSquare(d, 14);   // occupied: emptied whatever the palette shows
        ClickSquare(d, 34);   // empty: the black queen
        ClickSquare(d, 14);   // now empty: the black queen again
        // A press and release on one square must not leave a drag going.
        EXPECT_FALSE(d.SetupDiagram->CurrentlyDraggingAPiece());
        d.PositionNameEditor->setText("Queens");
        Click(d, "OKButton");
    });
    ASSERT_TRUE(ok);
    const ChessBoardType b = dialog->GetBoard();
    EXPECT_EQ(TChessPosition::PieceAt(b, 34), kBlackQueen);
    EXPECT_EQ(TChessPosition::PieceAt(b, 14), kBlackQueen);
    EXPECT_EQ(dialog->GetBoardName(), "Queens");
    // A name that is new to the book raises no question.
    EXPECT_TRUE(Questions().empty());
}

TEST_F(SetupDialogTest, EnPassantField)
{
    struct Row {
        const char* name;
        bool whiteToMove;
        QString letter;
        std::vector<std::pair<int, PieceType>> pawns;
        int square;
    };
    // The board keeps the square of the pawn that can be taken, not the one it passed over: 44 is
    // e5. In both lists an enemy pawn stands beside it, on 43 (d5) or 35 (f4).
    const std::vector<std::pair<int, PieceType>> e5 = {{44, kBlackPawn}, {43, kWhitePawn}};
    const std::vector<std::pair<int, PieceType>> e4 = {{34, kWhitePawn}, {35, kBlackPawn}};
    // The side to move decides the rank: with White to move the letter e means 44, with Black 34.
    // Capital letters work too. An entry that does not fit is dropped, giving 0, and the dialog
    // still closes. For "d" the square 43 holds a white pawn, not a black one.
    const Row rows[] = {
        {"e with White to move", true, "e", e5, 44},
        {"E with Black to move", false, "E", e4, 34},
        {"x", true, "x", e5, 0},
        {"a digit", true, "4", e5, 0},
        {"empty", true, "", e5, 0},
        {"no pawn on the square", true, "d", e5, 0},
        {"no pawn to take it", true, "e", {{44, kBlackPawn}}, 0},
        {"the pawn of the wrong colour", false, "e", e5, 0},
    };
    for (const Row& r : rows) {
        ChessBoardType b = EmptyBoard(r.whiteToMove);
        // One king of each colour is needed, or OK would refuse the board before the en passant
        // entry matters.
        TChessPosition::PutPieceAt(b, kWhiteKing, 6);
        TChessPosition::PutPieceAt(b, kBlackKing, 76);
        for (auto [square, piece] : r.pawns)
            TChessPosition::PutPieceAt(b, piece, square);
        bool ok = Run(b, [&](TSetupPositionDialog& d) {
            d.EnPassantFileEditor->setText(r.letter);
            d.PositionNameEditor->setText("x");
            Click(d, "OKButton");
        });
        ASSERT_TRUE(ok) << r.name;
        EXPECT_EQ(dialog->GetBoard().EnPassantSquare, r.square) << r.name;
        EXPECT_EQ(dialog->GetBoard().WhiteOnMove, r.whiteToMove) << r.name;
    }
}

TEST_F(SetupDialogTest, BoardsWithoutOneKingEachAreRefused)
{
    struct Row {
        const char* name;
        std::vector<int> whiteKings, blackKings;
    };
    // Squares 4 and 6 are e1 and g1, and 74 is e8.
    const Row rows[] = {{"no kings", {}, {}}, {"two white kings", {4, 6}, {74}}, {"no black king", {4}, {}}};
    for (const Row& r : rows) {
        ChessBoardType b = EmptyBoard();
        for (int s : r.whiteKings)
            TChessPosition::PutPieceAt(b, kWhiteKing, s);
        for (int s : r.blackKings)
            TChessPosition::PutPieceAt(b, kBlackKing, s);
        bool ok = Run(b, [&](TSetupPositionDialog& d) {
            d.PositionNameEditor->setText("k");
            Click(d, "OKButton");
            EXPECT_TRUE(d.isVisible()) << r.name;
            Click(d, "CancelButton");
        });
        EXPECT_FALSE(ok) << r.name;
        auto shown = dialogs->TakeShown();
        // The refusal is a message without an answer to give, so nothing is queued. Only one may
        // appear, as Cancel adds none.
        ASSERT_EQ(shown.size(), 1u) << r.name;
        EXPECT_EQ(shown[0].kind, ScriptedDialogs::Kind::kMessage);
    }
}

// A position whose side not to move stands in check cannot arise; capturing the king would
// follow. It is refused as a missing king is; the side to move in check is fine.
TEST_F(SetupDialogTest, SideNotToMoveInCheckIsRefused)
{
    struct Row {
        const char* name;
        bool whiteOnMove;
        bool accepted;
    };
    // White rook on e1 and black king on e8 on the open file.
    for (const Row& r : {Row{"white to move, black in check", true, false}, Row{"black to move and in check", false, true}}) {
        // The rook on 4 reaches the king on 74 through the empty squares 14 to 64. Both rows use
        // this same board and differ only in the side to move.
        ChessBoardType b = EmptyBoard();
        TChessPosition::PutPieceAt(b, kWhiteKing, 6);
        TChessPosition::PutPieceAt(b, kWhiteRook, 4);
        TChessPosition::PutPieceAt(b, kBlackKing, 74);
        b.WhiteOnMove = r.whiteOnMove;
        bool ok = Run(b, [&](TSetupPositionDialog& d) {
            d.PositionNameEditor->setText("checked");
            Click(d, "OKButton");
            // An accepted dialog has already closed, and pressing Cancel then could replace its
            // result.
            if (d.isVisible())
                Click(d, "CancelButton");
        });
        EXPECT_EQ(ok, r.accepted) << r.name;
        const std::vector<std::string> shown = Questions();
        // The accepted row comes second, so its empty list also shows that the earlier message was
        // cleared.
        if (r.accepted)
            EXPECT_TRUE(shown.empty()) << r.name;
        else
            EXPECT_EQ(shown, std::vector<std::string>{
                                 "The side that is not to move is in check, so the position cannot arise."})
                << r.name;
    }
}

TEST_F(SetupDialogTest, StartCurrentAndClear)
{
    // Black is to move, so the white pawn on c4 can be taken by the black pawn beside it on d4
    // (33), and the field shows "c".
    ChessBoardType b = EmptyBoard(false);
    TChessPosition::PutPieceAt(b, kWhiteKing, 6);
    TChessPosition::PutPieceAt(b, kBlackKing, 76);
    TChessPosition::PutPieceAt(b, kWhitePawn, 32);
    TChessPosition::PutPieceAt(b, kBlackPawn, 33);
    b.EnPassantSquare = 32;   // c4
    b.WhiteCanCastleKingside = true;
    bool ok = Run(b, [&](TSetupPositionDialog& d) {
        EXPECT_EQ(d.EnPassantFileEditor->text(), "c");
        EXPECT_FALSE(Checked(d, "WhiteToMoveCheckBox"));
        Click(d, "StartButton");
        EXPECT_TRUE(Checked(d, "WhiteToMoveCheckBox"));
        EXPECT_TRUE(Checked(d, "BlackCanCastleQueensideCheckBox"));
        // Square 3 is d1, where the queen stands in the initial position.
        EXPECT_EQ(d.SetupDiagram->fChessPosition.PieceOnSquare(3), kWhiteQueen);
        // Current goes back to the board that was passed to Run, with its side to move and
        // castling rights.
        Click(d, "CurrentButton");
        EXPECT_EQ(d.EnPassantFileEditor->text(), "c");
        EXPECT_TRUE(Checked(d, "WhiteCanCastleKingsideCheckBox"));
        EXPECT_FALSE(Checked(d, "BlackCanCastleQueensideCheckBox"));
        d.PositionNameEditor->setText("kept");
        Click(d, "ClearButton");
        // Clear keeps the side to move, the en-passant letter and the name.
        EXPECT_EQ(d.EnPassantFileEditor->text(), "c");
        EXPECT_FALSE(Checked(d, "WhiteToMoveCheckBox"));
        EXPECT_FALSE(Checked(d, "WhiteCanCastleKingsideCheckBox"));
        EXPECT_EQ(d.PositionNameEditor->text(), "kept");
        EXPECT_FALSE(d.SetupDiagram->fChessPosition.SomethingOn(6));
        // Put back kings and the two pawns: the letter applies again.
        QTest::mouseClick(d.PieceSelector1, Qt::LeftButton, {}, QPoint(200, 10));
        // The palette points are columns 5 and 0 at 38 pixels each: x = 200 picks a king and x = 5
        // a pawn, while y below 38 gives White and above it Black.
        ClickSquare(d, 6);
        QTest::mouseClick(d.PieceSelector1, Qt::LeftButton, {}, QPoint(200, 50));
        ClickSquare(d, 76);
        QTest::mouseClick(d.PieceSelector1, Qt::LeftButton, {}, QPoint(5, 10));
        ClickSquare(d, 32);
        QTest::mouseClick(d.PieceSelector1, Qt::LeftButton, {}, QPoint(5, 50));
        // The black pawn now goes to b4, on the other side of c4, and the capture still counts.
        ClickSquare(d, 31);
        Click(d, "OKButton");
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(dialog->GetBoard().EnPassantSquare, 32);
    EXPECT_FALSE(dialog->GetBoard().WhiteCanCastleKingside);
    EXPECT_EQ(dialog->GetBoardName(), "kept");
}

TEST_F(SetupDialogTest, NamesFromTheEbook)
{
    const ChessBoardType start = TChessPosition::InitialBoard();
    // The name is stored for exactly the board that is opened, so the dialog can find it.
    StorePosition(start, "Opening position");
    // The name is shown, and OK asks about overwriting even for the very same position.
    dialogs->QueueAnswer(TYesNoResult::kNo);
    dialogs->QueueAnswer(TYesNoResult::kYes);
    bool ok = Run(start, [&](TSetupPositionDialog& d) {
        EXPECT_EQ(d.PositionNameEditor->text(), "Opening position");
        Click(d, "OKButton");
        EXPECT_TRUE(d.isVisible());
        Click(d, "ClearButton");
        Click(d, "StartButton");   // looks the name up again
        EXPECT_EQ(d.PositionNameEditor->text(), "Opening position");
        Click(d, "OKButton");
    });
    EXPECT_TRUE(ok);
    // The extra parentheses keep the comma between the two strings from splitting the macro's
    // arguments.
    EXPECT_EQ(Questions(), (std::vector<std::string>{"Do you want to overwrite the board with the same name?",
                                                     "Do you want to overwrite the board with the same name?"}));

    // A longer name is looked up as it will be stored, cut to 40 characters: a name that
    // another position holds in those 40 characters asks before it is taken over.
    const std::string forty(40, 'n');
    // The start position now holds the name of forty letters, while the two kings used below have
    // no name in the book.
    StorePosition(start, forty.c_str());
    dialogs->QueueAnswer(TYesNoResult::kYes);
    ChessBoardType other = EmptyBoard();
    TChessPosition::PutPieceAt(other, kWhiteKing, 4);
    TChessPosition::PutPieceAt(other, kBlackKing, 74);
    ok = Run(other, [&](TSetupPositionDialog& d) {
        EXPECT_TRUE(d.PositionNameEditor->text().isEmpty());
        // Cut to 40 characters, this text is the stored name exactly, so a lookup of the full text
        // would find nothing and ask nothing.
        d.PositionNameEditor->setText(QString::fromStdString(forty + "x and a different tail"));
        Click(d, "OKButton");
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(Questions(), std::vector<std::string>{"Do you want to overwrite the board with the same name?"});
    const std::string sixty(60, 'n');
    // The dialog returns the shortened name, not the text that was typed.
    EXPECT_EQ(dialog->GetBoardName(), sixty.substr(0, 40));
}

} // namespace
