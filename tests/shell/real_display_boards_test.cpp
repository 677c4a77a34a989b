// The board of every window and dialog under a real display (xcb, run by run-under-xvfb):
// each opened at its real size and at another, a move played with real mouse input (a drag,
// and a click on each square), and what the window shows follows. No message, no exception.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <memory>

#include "2DPieceLibraryPNG.h"
#include "ApplicationMenu.h"
#include "ChessDiagram2D.h"
#include "ChessSetupDiagram.h"
#include "EbookWindow.h"
#include "GameFilesForm.h"
#include "GameTreeFile.h"
#include "GameWindow.h"
#include "MainWindow.h"
#include "ModalRunner.h"
#include "MoveOrderDlg.h"
#include "MoveOrderForms.h"
#include "MoveOrderSearch.h"
#include "RealDisplay.h"
#include "ReferenceBooks.h"
#include "SearchDriving.h"
#include "SearchForGamesDlg.h"
#include "SetupPositionDialog.h"
#include "ShellTestSupport.h"
#include "SpeedLearningDialogs.h"
#include "UserDialogs.h"

using namespace shelltest;
using namespace realdisplay;

namespace {

// The boards after each move of a line from the initial position.
std::vector<ChessBoardType> BoardsAfter(const std::vector<std::string>& moves)
{
    TChessParser parser;
    std::vector<ChessBoardType> boards;
    for (const std::string& san : moves) {
        parser.SetNotation(san);
        EXPECT_TRUE(parser.NotationIsLegal()) << san;
        parser.MakeMoveNotation();
        boards.push_back(*parser.GetBoard());
    }
    return boards;
}

SquareType Sq(const char* name) { return static_cast<SquareType>((name[1] - '1') * 10 + (name[0] - 'a')); }

QPoint Centre(const TChessDiagram2D& board, const char* square)
{
    const int q = board.fSquareWidthAndHeight;
    return board.SquareTopLeft(Sq(square)) + QPoint(q / 2, q / 2);
}

void Drag(TChessDiagram2D& board, const char* from, const char* to)
{
    Press(&board, Centre(board, from));
    MoveTo(&board, (Centre(board, from) + Centre(board, to)) / 2);
    MoveTo(&board, Centre(board, to));
    Release(&board, Centre(board, to));
}

void ClickClick(TChessDiagram2D& board, const char* from, const char* to)
{
    Click(&board, Centre(board, from));
    Click(&board, Centre(board, to));
}

// The board is square, lies inside its window and shows every square.
void ExpectBoardFits(const TChessDiagram2D& board, const std::string& where)
{
    SCOPED_TRACE(where);
    EXPECT_EQ(board.width(), board.height());
    EXPECT_GT(board.fSquareWidthAndHeight, 20);
    const QRect inWindow(board.mapTo(board.window(), QPoint(0, 0)), board.size());
    EXPECT_TRUE(board.window()->rect().contains(inWindow)) << inWindow.x() << "," << inWindow.y() << " "
                                                           << inWindow.width() << " in " << board.window()->width()
                                                           << "x" << board.window()->height();
}

// Twelve games, one for each order of d4, c4 and Nf3 with ...Nf6 and ...e6 (then ...d5):
// twelve move orders into one position.
std::string TwelveOrders()
{
    const std::vector<std::vector<std::string>> white = {{"d4", "c4", "Nf3"}, {"d4", "Nf3", "c4"}, {"c4", "d4", "Nf3"},
                                                         {"c4", "Nf3", "d4"}, {"Nf3", "d4", "c4"}, {"Nf3", "c4", "d4"}};
    const std::vector<std::vector<std::string>> black = {{"Nf6", "e6", "d5"}, {"e6", "Nf6", "d5"}};
    std::string pgn;
    for (const auto& w : white)
        for (const auto& b : black)
            pgn += "[Result \"1-0\"]\n\n1." + w[0] + " " + b[0] + " 2." + w[1] + " " + b[1] + " 3." + w[2] + " " +
                   b[2] + " 1-0\n\n";
    return pgn;
}

// The candidates shown, in alphabetical order (equal counts keep the tree's order).
std::vector<std::string> PaneTexts(const QListWidget& pane)
{
    std::vector<std::string> texts;
    for (int i = 0; i < pane.count(); ++i)
        texts.push_back(pane.item(i)->text().toStdString());
    std::sort(texts.begin(), texts.end());
    return texts;
}

std::string GridCell(const QTableWidget& grid, int row, int column)
{
    const QTableWidgetItem* item = grid.item(row, column);
    return item ? item->text().toStdString() : std::string();
}

class RealDisplayBoards : public FreshAccount {
protected:
    void SetUp() override
    {
        FreshAccount::SetUp();
        fForm = std::make_unique<TORVMainForm>();
        fForm->move(10, 10);
        fForm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fForm.get()));
        fForm->FormActivate();
        if (fForm->StartupTaskTimer->isActive())
            fForm->StartupTaskTimerTimer();
        fDialogs->TakeShown();
        // From here every modal dialog runs its own loop, as in the program.
        fRunner = SetModalRunner({});
    }
    void TearDown() override
    {
        SetModalRunner(fRunner);
        fForm->close();
        fForm.reset();
        FreshAccount::TearDown();
    }
    std::vector<std::string> Shown() { return Texts(fDialogs->TakeShown()); }
    // A drag at the size the window opens with, then two clicks once it is larger: the
    // window plays both moves and its move grid (filled at once or at its delayed refresh)
    // shows them.
    template <class TWindow>
    static void PlayTwoMoves(TWindow& window, const char* drag[2], const char* clicks[2], const char* white,
                             const char* black)
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        TChessDiagram2D& board = *window.fChessDiagram;
        ExpectBoardFits(board, "as opened");
        Drag(board, drag[0], drag[1]);
        EXPECT_EQ(window.fNumberOfPliesPlayed, 1);
        const QSize before = window.size();
        const QWidget* panel = board.parentWidget();
        const QSize panelBefore = panel->size();
        window.resize(before + QSize(300, 200));
        EXPECT_TRUE(WaitFor([&] { return window.size() != before && panel->size() != panelBefore; }));
        QTest::qWait(50);
        ExpectBoardFits(board, "resized");
        ClickClick(board, clicks[0], clicks[1]);
        EXPECT_EQ(window.fNumberOfPliesPlayed, 2);
        EXPECT_TRUE(WaitFor([&] { return GridCell(*window.PastMovesGrid, 0, 1) == black; }));
        EXPECT_EQ(GridCell(*window.PastMovesGrid, 0, 0), white);
    }
    void OpenTree(const std::string& pgn)
    {
        const fs::path source = fRoot / "tree.pgn", tree = fRoot / "tree.TKT";
        WriteText(source, pgn);
        MakeTreeOfGames(source.string(), tree);
        ReplaceTalliskTreeBook(tree.string());
    }

    ScopedScriptedDialogs fDialogs;
    std::unique_ptr<TORVMainForm> fForm;
    TModalRunner fRunner;
};

// The move-order dialog from the search dialog's "Set Move Order...", at the size it opens
// with and larger: a drag and two clicks play moves, and the grid, the candidates and the
// results follow; a candidate clicked plays; after Cancel it opens again and plays again;
// Preferences... works afterwards.
TEST_F(RealDisplayBoards, TheMoveOrderDialogFromTheSearchDialog)
{
    OpenTree(TwelveOrders());
    const fs::path games = fRoot / "games.pgn";
    WriteText(games, TwelveOrders());
    GameFilesWindow().AddFile(games.string());
    TMoveOrderDialog& dialog = MoveOrderDialog();
    auto playOnBoard = [&](QDialog&) {
        TChessDiagram2D& board = *dialog.fChessDiagram;
        ExpectBoardFits(board, "as opened");
        EXPECT_EQ(PaneTexts(*dialog.CandidatePane), (std::vector<std::string>{"Nf3", "c4", "d4"}));
        Drag(board, "d2", "d4");
        EXPECT_EQ(dialog.fNumberOfPliesPlayed, 1);
        EXPECT_EQ(GridCell(*dialog.PastMovesGrid, 0, 0), "1.d4");
        EXPECT_EQ(PaneTexts(*dialog.CandidatePane), (std::vector<std::string>{"Nf6", "e6"}));
        EXPECT_EQ(dialog.WhiteWinsLabel->text(), "4");
        const int side = board.width();
        dialog.resize(dialog.width() + 300, dialog.height() + 200);
        EXPECT_TRUE(WaitFor([&] { return board.width() > side; })) << side;
        ExpectBoardFits(board, "resized");
        ClickClick(board, "g8", "f6");
        EXPECT_EQ(dialog.fNumberOfPliesPlayed, 2);
        EXPECT_EQ(GridCell(*dialog.PastMovesGrid, 0, 1), "Nf6");
        EXPECT_EQ(PaneTexts(*dialog.CandidatePane), (std::vector<std::string>{"Nf3", "c4"}));
        EXPECT_EQ(dialog.WhiteWinsLabel->text(), "2");
        const QList<QListWidgetItem*> found = dialog.CandidatePane->findItems("c4", Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        QListWidgetItem* c4 = found.front();
        Click(dialog.CandidatePane->viewport(), dialog.CandidatePane->visualItemRect(c4).center());
        EXPECT_TRUE(WaitFor([&] { return !board.fAnimatingAMove; }));
        EXPECT_EQ(dialog.fNumberOfPliesPlayed, 3);
        EXPECT_EQ(GridCell(*dialog.PastMovesGrid, 1, 0), "2.c4");
        EXPECT_EQ(PaneTexts(*dialog.CandidatePane), std::vector<std::string>{"e6"});
        EXPECT_EQ(Shown(), std::vector<std::string>{});
    };
    auto cancel = [&](QDialog&) { Click(dialog.Button1); };
    auto setMoveOrder = [&](QDialog& search) { Click(static_cast<TSearchForGamesDialog&>(search).SetMoveOrderButton); };
    TModalScript script;
    script.Then("SearchForGamesDialog", {}, setMoveOrder)
        .Then("MoveOrderDialog", playOnBoard, cancel)
        .Then("SearchForGamesDialog", {}, setMoveOrder)
        .Then("MoveOrderDialog", [&](QDialog& d) {
            EXPECT_EQ(dialog.fNumberOfPliesPlayed, 0);
            playOnBoard(d);
        }, cancel)
        .Then("SearchForGamesDialog", {}, [](QDialog& search) { Click(static_cast<TSearchForGamesDialog&>(search).CancelBtn); })
        .Then("ProgramPreferencesDialog", {}, [](QDialog& preferences) { preferences.reject(); });
    script.Start();
    fForm->ApplicationMenu()->Action("MacMenuGamesSearchForGames")->trigger();
    fForm->ApplicationMenu()->Action("MacMenuApplicationPreferences")->trigger();
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(Shown(), std::vector<std::string>{});
}

// "All Possible Move Orders" from the search dialog: the progress window's Stop, pressed
// while the walk runs, is taken although the search dialog is modal, and the orders kept are
// the first ones of the whole walk.
TEST_F(RealDisplayBoards, StopOfFindAllMoveOrdersFromTheSearchDialog)
{
    OpenTree(TwelveOrders());
    const fs::path games = fRoot / "games.pgn";
    WriteText(games, TwelveOrders());
    GameFilesWindow().AddFile(games.string());
    const std::vector<std::string> line = {"d4", "Nf6", "c4", "e6", "Nf3", "d5"};
    TMoveOrderDialog& dialog = MoveOrderDialog();
    // The whole walk from the line's position, without Stop.
    std::vector<std::string> whole;
    auto walkWhole = [&] {
        TMoveOrderSearch search(*gTalliskTreeBook);
        std::vector<TUnMove> undo;
        for (int ply = 1; ply <= dialog.fNumberOfPliesPlayed; ++ply)
            undo.push_back(dialog.fPastUnMoves[ply]);
        search.Run(dialog.fPastBoards[dialog.fNumberOfPliesPlayed], undo);
        whole = search.fMemoLines;
    };

    TMoveOrderProgressDialog& progress = MoveOrderProgressDialog();
    int events = 0;
    dialog.fProcessEvents = [&] {
        // After the second order found, the user presses Stop.
        if (++events == 3 && QTest::qWaitForWindowExposed(&progress))
            Click(progress.StopButton);
        QCoreApplication::processEvents();
    };
    std::vector<std::string> memo;
    TModalScript script;
    script.Then("SearchForGamesDialog", {}, [](QDialog& search) { Click(static_cast<TSearchForGamesDialog&>(search).SetMoveOrderButton); })
        .Then("MoveOrderDialog", [&](QDialog&) {
            ASSERT_TRUE(PlayOnMoveOrderDialog(dialog, line));
            walkWhole();
            Click(dialog.AllPossibleMoveOrdersCheckBox);
        },
              [&](QDialog&) { Click(dialog.OkBtn); })
        .Then("MoveOrderListForm", [&](QDialog&) {
            const QStringList lines = MoveOrderListForm().MoveOrdersMemo->toPlainText().split('\n', Qt::SkipEmptyParts);
            for (const QString& l : lines)
                memo.push_back(l.toStdString());
        }, [](QDialog&) { Click(MoveOrderListForm().ButtonOK); })
        .Then("SearchForGamesDialog", {}, [](QDialog& search) { Click(static_cast<TSearchForGamesDialog&>(search).CancelBtn); });
    script.Start();
    fForm->ApplicationMenu()->Action("MacMenuGamesSearchForGames")->trigger();
    dialog.fProcessEvents = {};
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(dialog.AllPossibleMoveOrdersCheckBox->isChecked());
    ASSERT_EQ(whole.size(), 12u);
    const std::vector<std::string> first(whole.begin(), whole.begin() + 2);
    EXPECT_EQ(memo, first);
    EXPECT_EQ(dialog.fLiteralMoveOrders, first);
    EXPECT_FALSE(progress.isVisible());
    EXPECT_EQ(Shown(), std::vector<std::string>{});
}

// The ebook window's board, then its set-up dialog and the speed-learning playback, both
// opened by their commands.
TEST_F(RealDisplayBoards, TheEbookWindowItsSetUpDialogAndSpeedLearning)
{
    TEbookWindow* window = NewEbookByMenu(*fForm, (DataFolder() / "Ebooks" / "Boards.4MD").string());
    ASSERT_NE(window, nullptr);
    const char* drag[] = {"e2", "e4"};
    const char* clicks[] = {"e7", "e5"};
    PlayTwoMoves(*window, drag, clicks, "1.e4", "e5");
    EXPECT_EQ(Shown(), std::vector<std::string>{});

    TModalScript setup;
    setup.Then("SetupPositionDialog", [&](QDialog& d) {
        TChessSetupDiagram& diagram = *static_cast<TSetupPositionDialog&>(d).SetupDiagram;
        ExpectBoardFits(diagram, "set-up board");
        Click(&diagram, Centre(diagram, "d4"));   // puts the selected piece, a white pawn
        EXPECT_EQ(TChessPosition::PieceAt(diagram.GetBoard(), Sq("d4")), kWhitePawn);
        Drag(diagram, "e4", "e6");   // takes the pawn away where the button went down
        EXPECT_EQ(TChessPosition::PieceAt(diagram.GetBoard(), Sq("e4")), kEmpty);
    }, [](QDialog& d) { Click(static_cast<TSetupPositionDialog&>(d).CancelButton); });
    setup.Start();
    fForm->ApplicationMenu()->Action("MacMenuCommandsSetupPosition")->trigger();
    EXPECT_TRUE(setup.Finished());
    EXPECT_EQ(window->fNumberOfPliesPlayed, 2);

    const auto boards = BoardsAfter({"e4", "e5"});
    window->fBook->AddSpeedLearningBoard(boards[0], ChessMoveType{Sq("e2"), Sq("e4"), 0, kDiacriticNone});
    window->fBook->AddSpeedLearningBoard(boards[1], ChessMoveType{Sq("e7"), Sq("e5"), 0, kDiacriticNone});
    gPreferences.SpeedLearningTimeBeforeArrow = 0;
    gPreferences.SpeedLearningTimeAfterArrow = 0;
    gPreferences.SpeedLearningTimeBetweenDiagrams = 0;
    TModalScript playback;
    playback.Then("SpeedLearningDialog", [&](QDialog& d) {
        auto& dialog = static_cast<TSpeedLearningDialog&>(d);
        TChessSetupDiagram& diagram = *dialog.fSetupDiagram;
        for (int size = 0; size < 2; ++size) {
            if (size == 1)
                dialog.resize(dialog.width() + 300, dialog.height() + 200);
            ASSERT_TRUE(WaitFor([&] { return diagram.isVisible(); }));
            ExpectBoardFits(diagram, size == 0 ? "playback" : "playback resized");
            Click(&diagram, Centre(diagram, "d5"));
            Drag(diagram, "b1", "c3");
        }
    }, [](QDialog& d) { Click(static_cast<TSpeedLearningDialog&>(d).DoneButton); });
    playback.Start();
    fForm->ApplicationMenu()->Action("MacMenuCommandsStartSpeedLearning")->trigger();
    EXPECT_TRUE(playback.Finished());
    EXPECT_EQ(Shown(), std::vector<std::string>{});
}

// The game window's board.
TEST_F(RealDisplayBoards, TheGameWindow)
{
    fForm->ApplicationMenu()->Action("MacMenuGamesShowGameWindow")->trigger();
    TGameWindow* window = ExistingGameWindow();
    ASSERT_NE(window, nullptr);
    const char* drag[] = {"d2", "d4"};
    const char* clicks[] = {"g8", "f6"};
    PlayTwoMoves(*window, drag, clicks, "1.d4", "Nf6");
    EXPECT_EQ(Shown(), std::vector<std::string>{});
}

} // namespace
