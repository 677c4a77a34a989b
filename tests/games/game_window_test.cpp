// The game window: the header, loading a game of the game list, the game-line test, the
// navigation and the moves made on the board.

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include "Book45.h"
#include "ChessPosition.h"
#include "GameWindowTestSupport.h"
#include "Utils.h"

using namespace gamewindowtest;

namespace {

// Three games parted by empty lines, loaded by row number 0 to 2. Row 0 has five plies and a
// variation at Black's first move, so the position after 1.e4 has two candidates, e5 and c5. Row 1
// stops after three plies with Black to move, and row 2 has a single move and no result, which
// makes it the last row for the Load Next Game steps.
const char* const kThreeGames =
    "[Event \"First\"]\n[Site \"Here\"]\n[Date \"1990.05.??\"]\n[Round \"3\"]\n[White \"Adams\"]\n"
    "[Black \"Brown\"]\n[Result \"1-0\"]\n[ECO \"C20\"]\n\n1.e4 e5 (1...c5 2.Nf3) 2.Nf3 Nc6 {main} 3.Bb5 1-0\n\n"
    "[Event \"Second\"]\n[White \"Clark\"]\n[Black \"?\"]\n[Result \"0-1\"]\n\n1.d4 d5 2.c4 0-1\n\n"
    "[Event \"Third\"]\n[Result \"*\"]\n\n1.c4 *\n";

struct HeaderCase {
    const char* name;
    TPGNHeader header;
    // Half-moves, while the result line counts full moves rounded up: 81 plies give "41 moves", 4
    // give 2 and 1 gives 1.
    std::int32_t plies;
    std::vector<std::string> lines;
};

TEST(GameWindowHeader, LinesLeaveOutUnknownParts)
{
    const HeaderCase cases[] = {
        {"AllParts",
         {"Event", "Site", "1990", "05", "07", "3", "Adams", "Brown", "C20", "", kWhiteWon},
         81,
         {"Site", "Event", "1990-05-07 Round 3", "W: Adams", "B: Brown", "1-0 in 41 moves", "C20"}},
        {"UnknownParts", {"?", "?", "????", "??", "??", "?", "?", "?", "", "", kGameResultUnknown}, 10, {}},
        {"MonthOnlyAndDraw", {"", "", "????", "04", "??", "", "", "Black", "", "", kDraw}, 4,
         {"-04", "B: Black", "1/2-1/2 in 2 moves"}},
        {"BlackWinAndFen", {"E", "?", "2001", "??", "??", "12", "W", "", "", "8/8/8/8/8/8/8/K1k5 b - -", kBlackWon}, 1,
         {"E", "2001 Round 12", "W: W", "0-1 in 1 moves", "8/8/8/8/8/8/8/K1k5 b - -"}},
    };
    for (const HeaderCase& c : cases)
        EXPECT_EQ(GameHeaderLines(c.header, c.plies), c.lines) << c.name;
}

using GameWindowLoad = GameWindowTest;

TEST_F(GameWindowLoad, ControlsCarryTheFormsNames)
{
    // findChild searches all descendants by object name, so a control may move to another panel
    // without failing here, but a changed object name fails and is printed.
    for (const char* name :
         {"PanelLeft", "PanelDiagram", "VCRStartButton", "VCRLastBranchButton", "VCRBackButton", "VCRPlayButton",
          "VCRNextBranchButton", "VCRForwardToEndButton", "PanelEngine", "EngineRightPanel", "EngineNicknameLabel",
          "EngineCopyrightLabel", "EngineNumericAssessmentLabel", "EngineInformantRateLabel", "DepthSignLabel",
          "EngineDepthLabel", "EngineNodeCountLabel", "StartEngineButton", "StopEngineButton",
          "EnginePlayEnginesBestMoveButton", "EnginePlayEnginesBestLineButton", "EnginepvMemo1", "EnginepvMemo2",
          "PanelRight", "CommandsPanel", "OnMovePane", "InformantRateBox", "CommandsButton", "StopAnimationButton",
          "HeaderMemo", "PastMovesPanel", "PastMovesGrid", "CandidatePanel", "CandidatePane", "CommentEditor",
          "SplitterFirst", "SplitterSecond", "SplitterThird", "SplitterFourth", "SplitterLeftRight",
          "SplitterDiagramToEngine", "SplitterEnginePanelLeftRight", "HiddenComments", "FENStagingInvisibleEdit",
          "AniIndicator"})
        EXPECT_NE(window->findChild<QWidget*>(name), nullptr) << name;
    // Texts and order are both compared, so a new, renamed or moved menu entry has to be entered
    // here too. Another test finds "Load Next Game" by its text.
    QStringList commands;
    for (QAction* action : window->CommandsPopupMenu->actions())
        commands << action->text();
    EXPECT_EQ(commands, (QStringList{"New Game", "Save Game...", "Load Next Game", "Animate Game...",
                                     "Search For Games...", "Select Game...", "Select Game Files..",
                                     "Make This the Last Position in the Game", "Copy FEN to Clipboard"}));
    EXPECT_EQ(window->windowTitle(), "Game");
    // isVisibleTo(window) tells whether the button would show if the window did, so the check
    // works while the window itself is still hidden.
    EXPECT_FALSE(window->StopAnimationButton->isVisibleTo(window));
    EXPECT_FALSE(window->StopEngineButton->isVisibleTo(window));
}

TEST_F(GameWindowLoad, LoadsTheListedGameWithItsVariationsAsCandidates)
{
    const fs::path pgn = folder / "three.pgn";
    WriteFile(pgn, kThreeGames);
    ListGames(pgn);
    LoadRow(0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Header(), "Here\nFirst\n1990-05 Round 3\nW: Adams\nB: Brown\n1-0 in 3 moves");
    // Only the main line counts: e4, e5, Nf3, Nc6, Bb5. The variation 1...c5 2.Nf3 is reachable
    // through the candidates but adds nothing to the number of moves.
    ASSERT_EQ(window->fGame.NumberOfMoves, 5);
    // Loading leaves the window at the starting position, with the game's first move waiting as a
    // candidate.
    EXPECT_EQ(window->fNumberOfPliesPlayed, 0);
    EXPECT_EQ(CandidateTexts(), std::vector<std::string>{"e4"});
    // The temporary copy holds the first game only.
    const std::string copy = ReadFile(temp / "$TEMP$.PGN");
    EXPECT_NE(copy.find("[Event \"First\"]"), std::string::npos);
    EXPECT_EQ(copy.find("Second"), std::string::npos);
    EXPECT_EQ(copy.find("\n\n"), std::string::npos) << "empty lines are not copied";

    window->VCRPlayButton->click();
    EXPECT_EQ(CandidateTexts(), (std::vector<std::string>{"e5", "c5"}));
    // SelectedCandidate counts from 1, whereas the rows of CandidatePane count from 0. The main
    // move e5 is candidate 1 and pane row 0.
    EXPECT_EQ(window->SelectedCandidate(), 1) << "the game's move is selected";
    window->VCRForwardToEndButton->click();
    EXPECT_EQ(window->fNumberOfPliesPlayed, 5);
    // The comment {main} stands after 2...Nc6, at ply 4. The last position, at ply 5, must not
    // carry it over.
    EXPECT_EQ(window->CommentEditor->toPlainText().toStdString(), "");
    // DelayedRefresh is called directly before the grid is read, so the checks do not depend on
    // when the event loop would get to it.
    window->DelayedRefresh();
    // Each row holds a full move, White in column 0 with the move number and Black in column 1.
    // Ply 4 is therefore row 1, column 1, and ply 5 is row 2, column 0.
    EXPECT_EQ(Cell(0, 0), "1.e4");
    EXPECT_EQ(Cell(1, 1), "Nc6");
    EXPECT_EQ(Cell(2, 0), "3.Bb5");
    // The current cell is the one the next move would fill, not that of the last move played:
    // after 5 plies that is row 5 / 2 = 2, column 5 % 2 = 1.
    EXPECT_EQ(window->PastMovesGrid->currentRow(), 2);
    EXPECT_EQ(window->PastMovesGrid->currentColumn(), 1);

    // Load Next Game moves down the list; on the last row it loads the same game again.
    window->LoadNextGame();
    // The unknown Black player leaves no line, and three plies make two moves.
    EXPECT_EQ(Header(), "Second\nW: Clark\n0-1 in 2 moves");
    window->LoadNextGame();
    window->LoadNextGame();
    // The second of these calls reaches row 2 and the third loads row 2 again. The result "*" adds
    // no line to the header.
    EXPECT_EQ(Header(), "Third");
    EXPECT_EQ(window->fGame.NumberOfMoves, 1);
    EXPECT_TRUE(Shown().empty());
}

TEST_F(GameWindowLoad, BlackToMoveFenStartsTheGridWithAnEllipsis)
{
    const fs::path pgn = folder / "fen.pgn";
    WriteFile(pgn, "[Event \"Set up\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1\"]\n\n1...Kd7 2.e4 Kd6 *\n");
    ListGames(pgn);
    LoadRow(0);
    // fPastBoards[0] is the position the game starts from, so it must come from the FEN and not
    // from the usual starting board.
    EXPECT_FALSE(window->fPastBoards[0].WhiteOnMove);
    EXPECT_EQ(Header(), "Set up\n4k3/8/8/8/8/8/4P3/4K3 b - - 0 1");
    window->ForwardToEndOfGame();
    window->DelayedRefresh();
    EXPECT_EQ(window->fNumberOfPliesPlayed, 3);
    // The ellipsis fills White's place in the first row, which shifts the plies by one cell: ply 1
    // is at row 0, column 1, and ply 2 at row 1, column 0.
    EXPECT_EQ(Cell(0, 0), "1. ...");
    EXPECT_EQ(Cell(0, 1), "Kd7");
    EXPECT_EQ(Cell(1, 0), "2.e4");
    EXPECT_EQ(Cell(1, 1), "Kd6");
    // The game-line test counts from the FEN position.
    const ChessBoardType start = window->fPastBoards[0];
    const auto moves = MovesOf({"Kd7", "e4", "Kd6"}, &start);
    // Plies are numbered from 1 at the FEN position whichever side moves first, so Black's Kd7 is
    // ply 1 and Kd6 is ply 3.
    EXPECT_TRUE(window->GameHasThisMove(1, moves[0]));
    EXPECT_TRUE(window->GameHasThisMove(3, moves[2]));
}

TEST_F(GameWindowLoad, GameHasThisMoveComparesSquaresAndPromotionOnly)
{
    const fs::path pgn = folder / "promo.pgn";
    WriteFile(pgn, "[Event \"Promotion\"]\n[FEN \"8/P6k/8/8/8/8/8/K7 w - - 0 1\"]\n\n1.a8=Q Kg6 *\n");
    ListGames(pgn);
    LoadRow(0);
    const ChessBoardType start = window->fPastBoards[0];
    const auto moves = MovesOf({"a8=Q", "Kg6"}, &start);
    // The same squares with another promotion piece must count as a different move.
    ChessMoveType knight = moves[0];
    knight.PromotionPiece = kWhiteKnight;
    // Here only the annotation glyph differs, which must not matter for the comparison.
    ChessMoveType glyph = moves[1];
    glyph.Diacritic = kDiacriticMistake;
    // The game has two plies, so 0, 3 and -1 lie just outside it. They must give false even with a
    // move that does occur in the game.
    const struct {
        const char* name;
        std::int32_t ply;
        ChessMoveType move;
        bool has;
    } cases[] = {
        {"PlyZero", 0, moves[0], false},      {"First", 1, moves[0], true},
        {"OtherPromotion", 1, knight, false}, {"LastWithOtherGlyph", 2, glyph, true},
        {"Beyond", 3, moves[1], false},       {"Negative", -1, moves[0], false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(window->GameHasThisMove(c.ply, c.move), c.has) << c.name;
}

TEST_F(GameWindowLoad, TalliskGameClearsTheGameWithItsMessage)
{
    const fs::path pgn = folder / "one.pgn";
    // The first game starts from a FEN on purpose: a board left over from it would differ from the
    // usual starting board, which the later comparison would notice.
    WriteFile(pgn, "[Event \"Shown\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]\n\n1.e4 *\n");
    ListGames(pgn);
    LoadRow(0);
    ASSERT_EQ(window->fGame.NumberOfMoves, 1);
    const fs::path tallisk = folder / "games.TKG";
    WriteFile(tallisk, "not a PGN file");
    GameFilesWindow().AddFile(tallisk.string());
    TTKHeader header;
    // The row is put into the list by hand, without indexing the Tallisk file. It follows the PGN
    // game and so becomes row 1.
    GameListWindow().AddThisGame(0, 1, header);
    LoadRow(1);
    EXPECT_EQ(Shown(), std::vector<std::string>{"Games of Tallisk game files cannot be shown in the game window."});
    // Refusing the game must also empty the window. The moves, header, board and candidates of the
    // game shown before are each checked.
    EXPECT_EQ(window->fGame.NumberOfMoves, 0);
    EXPECT_EQ(Header(), "");
    EXPECT_TRUE(BoardsAreEqual(window->fPastBoards[0], window->fStartingChessBoard)) << "the old FEN is gone";
    EXPECT_EQ(window->fPositionInformation.NumberOfCandidates, 0);
}

// The last game of a file whose size is a whole number of 2048-byte blocks, ending in a
// line end, is copied whole and nothing is read past the end.
TEST_F(GameWindowLoad, LastGameAtABlockBoundaryIsCopiedWhole)
{
    std::string text = "[Event \"One\"]\r\n\r\n1.e4 *\r\n\r\n[Event \"Two\"]\r\n[Annotator \"";
    const std::string tail = "\"]\r\n\r\n1.d4 d5 2.c4 *\r\n";
    // The annotator's name is filled with as many "x" as are missing, so head, filler and tail
    // together make exactly 4096 bytes, two blocks of 2048.
    text += std::string(4096 - text.size() - tail.size(), 'x') + tail;
    ASSERT_EQ(text.size() % 2048, 0u);
    const fs::path pgn = folder / "blocks.pgn";
    WriteFile(pgn, text);
    ListGames(pgn);
    // Row 1 is the game "Two", whose last line end is also the last byte of the file.
    LoadRow(1);
    EXPECT_EQ(window->fGame.NumberOfMoves, 3);
    EXPECT_EQ(Header(), "Two");
    const std::string copy = ReadFile(temp / "$TEMP$.PGN");
    // The tail is 16 characters: a line end, the 14 characters of the move text and the closing
    // line end. A lost or an extra character at the end would shift it and fail.
    EXPECT_EQ(copy.substr(copy.size() - 16), "\n1.d4 d5 2.c4 *\n");
    // The source has CR LF line ends, while the copy must have plain LF.
    EXPECT_EQ(copy.find('\r'), std::string::npos);
    EXPECT_TRUE(Shown().empty());
}

TEST_F(GameWindowLoad, MissingGameFileRaisesAndKeepsTheTemporaryCopyClosed)
{
    const fs::path pgn = folder / "gone.pgn";
    WriteFile(pgn, kThreeGames);
    ListGames(pgn);
    // The file goes only after it has been listed, so the list still has a row that points to it.
    fs::remove(pgn);
    GameListWindow().GameListGrid->selectRow(0);
    try {
        // LoadGame is called directly, so that its exception reaches the catch below where the
        // exact message is compared.
        window->LoadGame();
        FAIL() << "no exception";
    } catch (const EDatabaseProblem& e) {
        EXPECT_STREQ(e.what(), "There Was A Problem Opening the PGN File.");
    }
    EXPECT_TRUE(fs::exists(temp / "$TEMP$.PGN"));
}

TEST_F(GameWindowLoad, UnwritableTemporaryFolderStopsTheCommandsUntilALoadWorks)
{
    const fs::path pgn = folder / "three.pgn";
    WriteFile(pgn, kThreeGames);
    ListGames(pgn);
    // Neither "missing" nor its subfolder exists, so no file can be created there. The path ends
    // in a slash here and where the folder is set back below.
    gPreferences.TemporaryFolder = (folder / "missing" / "deeper").string() + "/";
    window->NewGame();
    EXPECT_EQ(Shown(), std::vector<std::string>{"Problem creating temporary book."});
    EXPECT_EQ(window->fBook, nullptr);
    window->SaveGame();
    window->ImportPGNGame(pgn.string());
    // Shown hands over the messages gathered since its last call and empties the list. These two
    // are therefore one for SaveGame and one for ImportPGNGame, without the one from NewGame.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Problem creating temporary book.", "Problem creating temporary book."}));
    EXPECT_TRUE(modalShown.empty()) << "no export dialog without the temporary ebook";
    // Navigation still works on the empty position.
    window->BackOnePly();
    window->ForwardToNextBranch();
    EXPECT_TRUE(Shown().empty());

    // The same window goes on with a usable folder: a load has to create the ebook again without
    // the window being rebuilt.
    gPreferences.TemporaryFolder = temp.string() + "/";
    LoadRow(0);
    ASSERT_NE(window->fBook, nullptr);
    EXPECT_EQ(window->fGame.NumberOfMoves, 5);
    EXPECT_TRUE(Shown().empty());
}

// A button whose store fails shows the failure once, though the store said it before it
// raised it, and the window stays usable.
TEST_F(GameWindowLoad, AStoreFailureUnderAButtonIsShownOnce)
{
    const fs::path pgn = folder / "three.pgn";
    WriteFile(pgn, kThreeGames);
    ListGames(pgn);
    LoadRow(0);
    {
        // A second connection changes the ebook file behind the window's back. Its block ends
        // before the click, so the connection is gone when the window next uses the store.
        TSqliteDatabase raw;
        raw.Open(window->fBook->GetFileName(), false);
        raw.Exec("DROP TABLE tMainPosition");
    }
    window->VCRForwardToEndButton->click();
    const std::vector<std::string> shown = Shown();
    // The count is asserted first because the next line reads shown[0], which must exist.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("tMainPosition"), std::string::npos) << shown[0];

    // Loading another game has to give the window a working store again, in spite of the dropped
    // table.
    LoadRow(1);
    window->VCRForwardToEndButton->click();
    EXPECT_EQ(window->fNumberOfPliesPlayed, window->fGame.NumberOfMoves);
    EXPECT_TRUE(Shown().empty());
}

TEST_F(GameWindowLoad, CopyFenGivesTheFourFieldsOfTheCurrentPosition)
{
    const fs::path pgn = folder / "three.pgn";
    WriteFile(pgn, kThreeGames);
    ListGames(pgn);
    LoadRow(1);
    window->ForwardToEndOfGame();
    // The halfmove clock and the move number are left out. The en passant field is "-" although
    // 2.c4 was a double step; no black pawn stands on b4 or d4 to take it.
    window->CopyFENToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              "rnbqkbnr/ppp1pppp/8/3p4/2PP4/8/PP2PPPP/RNBQKBNR b KQkq -");
}

using GameWindowMoves = GameWindowTest;

TEST_F(GameWindowMoves, NavigationFollowsTheGameAndItsBranches)
{
    const fs::path pgn = folder / "three.pgn";
    WriteFile(pgn, kThreeGames);
    ListGames(pgn);
    LoadRow(0);
    // Back at the start: nothing happens (a beep), and nothing is shown.
    window->BackOnePly();
    window->BackToLastBranch();
    EXPECT_EQ(window->fNumberOfPliesPlayed, 0);
    EXPECT_TRUE(Shown().empty());

    // Off the game (the variation 1...c5), forward to end goes to the next branch instead.
    window->PlaySelectedCandidateAndRefresh();
    // Pane rows count from 0, so row 1 is the variation move c5.
    window->CandidatePane->setCurrentRow(1);
    window->PlaySelectedCandidateAndRefresh();
    // fPastNotations is indexed by ply, so entry 2 is the move that led to the position after two
    // plies.
    ASSERT_EQ(window->fPastNotations[2].str(), "c5");
    window->ForwardToEndOfGame();
    // The variation has one more move, 2.Nf3, and no candidates after it, so the walk ends at ply
    // 3.
    EXPECT_EQ(window->fNumberOfPliesPlayed, 3);
    EXPECT_EQ(window->fPastNotations[3].str(), "Nf3");
    window->BackToLastBranch();
    // Ply 1 is the last position with a choice, e5 or c5. From there the window is on the game
    // again, and going to the end plays all five plies.
    EXPECT_EQ(window->fNumberOfPliesPlayed, 1);
    window->ForwardToEndOfGame();
    EXPECT_EQ(window->fNumberOfPliesPlayed, 5);
    EXPECT_EQ(window->fPastNotations[5].str(), "Bb5");
    window->BackToStart();
    EXPECT_EQ(window->fNumberOfPliesPlayed, 0);
    EXPECT_TRUE(Shown().empty());
}

TEST_F(GameWindowMoves, ForwardToNextBranchStopsAtTheLimitOnALongSingleChain)
{
    // 130 cycles of the knights going out and back: 520 plies of one candidate each; the
    // loader keeps 500 and the walk ends there instead of going round for ever.
    std::string moves;
    for (int i = 0; i < 130; ++i)
        moves += "Nf3 Nf6 Ng1 Ng8 ";
    const fs::path pgn = folder / "long.pgn";
    WriteFile(pgn, "[Event \"Long\"]\n\n" + moves + "*\n");
    ListGames(pgn);
    LoadRow(0);
    window->ForwardToNextBranch();
    EXPECT_LE(window->fNumberOfPliesPlayed, kMaxPlies);
    EXPECT_GE(window->fNumberOfPliesPlayed, 4) << "a repeated position ends the walk";
    // The counter is set to the limit by hand, which tests the guard by itself: at kMaxPlies
    // another step must leave the counter alone.
    window->fNumberOfPliesPlayed = kMaxPlies;
    const int before = window->fNumberOfPliesPlayed;
    window->ForwardToNextBranch();
    EXPECT_EQ(window->fNumberOfPliesPlayed, before);
}

TEST_F(GameWindowMoves, BoardMovesBecomeCandidatesWithTheParentsValues)
{
    const fs::path pgn = folder / "three.pgn";
    WriteFile(pgn, kThreeGames);
    ListGames(pgn);
    LoadRow(0);
    window->PlaySelectedCandidateAndRefresh();   // 1.e4: candidates e5, c5
    // The box index stands for a rate: in these tests 1 is kWhiteWins, 2 is kWhiteBetter and 4 is
    // kEqual.
    window->SetStaticRateFromBox(2);   // White better, inherited by the new position
    const auto d5 = MovesOf({"e4", "d5"});
    // AddCandidate appends the move and stores the new position but does not play it, so the
    // window stays at ply 1 for the checks that follow.
    window->AddCandidate(d5[1], Str255("d5"));
    EXPECT_EQ(CandidateTexts(), (std::vector<std::string>{"e5", "c5", "d5"}));
    TPositionInformation child;
    TChessParser parser;
    // The position after 1...d5 is built with a separate parser, set from the window's current
    // board, so the window's own parser is left as it was.
    parser.SetBoard(*window->fParser->GetBoard());
    parser.SetNotation("d5");
    ASSERT_TRUE(parser.NotationIsLegal());
    parser.MakeMoveNotation();
    // The ebook finds a position by its board, so the board has to be filled in before BoardExists
    // and FillInEverything are called.
    child.Board = *parser.GetBoard();
    ASSERT_TRUE(window->fBook->BoardExists(child.Board));
    window->fBook->FillInEverything(child);
    // Only the rate passes from parent to child. The new position starts without candidates and
    // without a numeric assessment.
    EXPECT_EQ(child.StaticInformantRate, kWhiteBetter);
    EXPECT_EQ(child.NumberOfCandidates, 0);
    EXPECT_EQ(child.NumericAssessment, kNoNumericAssessment);

    // An illegal move is refused before it is appended.
    const auto e4 = MovesOf({"e4"});
    // After 1.e4 it is Black's turn and the pawn has left e2, so e4 cannot be played again.
    window->AddCandidate(e4[0], Str255("e4"));
    EXPECT_EQ(Shown(), std::vector<std::string>{"TGameWindow.AddCandidate() has an illegal move. e4"});
    EXPECT_EQ(window->fPositionInformation.NumberOfCandidates, 3);
}

TEST_F(GameWindowMoves, DraggedMovesAndTheThirtyCandidateRefusal)
{
    const fs::path pgn = folder / "three.pgn";
    WriteFile(pgn, kThreeGames);
    ListGames(pgn);
    LoadRow(0);
    ShowForDragging();
    window->PlaySelectedCandidateAndRefresh();   // 1.e4: e5, c5
    Drag("e7", "e5");                            // already a candidate: nothing added
    EXPECT_EQ(window->fNumberOfPliesPlayed, 2);
    window->BackOnePly();
    EXPECT_EQ(CandidateTexts(), (std::vector<std::string>{"e5", "c5"}));
    Drag("d7", "d5");
    // A dragged move that is not yet a candidate is both added and played; after going back it
    // stands last in the list.
    EXPECT_EQ(window->fNumberOfPliesPlayed, 2);
    EXPECT_EQ(window->fPastNotations[2].str(), "d5");
    window->BackOnePly();
    EXPECT_EQ(CandidateTexts(), (std::vector<std::string>{"e5", "c5", "d5"}));

    // A position with 30 candidates (the store keeps what it is given) refuses a new one:
    // the piece goes back and nothing is played.
    TPositionInformation& info = window->fPositionInformation;
    const ChessMoveType a6 = MovesOf({"e4", "a6"})[1];
    // CandidateArray counts from 1, so the loop fills the free entries up to and including
    // kMaxCandidates. All get the same move, as only their number matters here.
    for (int i = info.NumberOfCandidates + 1; i <= kMaxCandidates; ++i)
        info.CandidateArray[i].Move = a6;
    info.NumberOfCandidates = kMaxCandidates;
    // h6 is legal but not among the candidates, so it would need a new entry. A move already
    // listed would not test the limit.
    Drag("h7", "h6");
    EXPECT_EQ(Shown(), std::vector<std::string>{"TGameWindow.AddCandidate() no more candidates can be added. "});
    EXPECT_EQ(window->fNumberOfPliesPlayed, 1);
    EXPECT_EQ(info.NumberOfCandidates, kMaxCandidates);
    EXPECT_EQ(TChessPosition::PieceAt(window->fChessDiagram->GetBoard(), SquareOf("h7")), kBlackPawn);
}

TEST_F(GameWindowMoves, AClickOnACandidatePlaysItAndTheEditButtonDoesNot)
{
    const fs::path pgn = folder / "three.pgn";
    WriteFile(pgn, kThreeGames);
    ListGames(pgn);
    LoadRow(0);
    ShowForDragging();
    window->PlaySelectedCandidateAndRefresh();
    QListWidget* pane = window->CandidatePane;
    ASSERT_EQ(pane->count(), 2);
    int menus = 0;
    // The hook takes the place of opening the menu, which would otherwise wait for a user. It
    // counts only calls made with the candidate menu.
    window->fPopupMenu = [&](QMenu* menu) { menus += menu == window->CandidateItemPopupMenu; };
    QWidget* item = pane->itemWidget(pane->item(1));
    auto* edit = item->findChild<QToolButton*>();
    ASSERT_NE(edit, nullptr);
    QTest::mouseClick(edit, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(window->fNumberOfPliesPlayed, 1);
    EXPECT_EQ(pane->currentRow(), 1) << "the edit button's candidate is selected";
    // An item view takes its mouse events on the viewport, and visualItemRect is in viewport
    // coordinates, so the click must be sent there.
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, pane->visualItemRect(pane->item(1)).center());
    QCoreApplication::processEvents();
    EXPECT_EQ(window->fNumberOfPliesPlayed, 2);
    EXPECT_EQ(window->fPastNotations[2].str(), "c5");
}

TEST_F(GameWindowMoves, MakeThisTheLastPositionEndsTheGame)
{
    const fs::path pgn = folder / "three.pgn";
    WriteFile(pgn, kThreeGames);
    ListGames(pgn);
    LoadRow(0);
    window->PlaySelectedCandidateAndRefresh();
    window->PlaySelectedCandidateAndRefresh();
    ASSERT_TRUE(window->GameContinuesHere());
    window->MakeThisTheLastPositionInTheGame();
    // The game is cut at the current ply: of its five plies, e4 and e5 remain. The checks below
    // ask for ply 2, which must still match, and ply 3, which must not.
    EXPECT_EQ(window->fGame.NumberOfMoves, 2);
    EXPECT_EQ(window->fPositionInformation.NumberOfCandidates, 0);
    EXPECT_EQ(window->CandidatePane->count(), 0);
    EXPECT_TRUE(window->fBookNeedsUpdated);
    EXPECT_FALSE(window->GameContinuesHere());
    const auto moves = MovesOf({"e4", "e5", "Nf3"});
    EXPECT_TRUE(window->GameHasThisMove(2, moves[1]));
    EXPECT_FALSE(window->GameHasThisMove(3, moves[2]));
    // The cut is stored with the position: going back and forward again ends there.
    window->BackToStart();
    window->ForwardToEndOfGame();
    EXPECT_EQ(window->fNumberOfPliesPlayed, 2);
}

TEST_F(GameWindowMoves, CommentsAndRateAreStoredWithThePosition)
{
    const fs::path pgn = folder / "three.pgn";
    WriteFile(pgn, kThreeGames);
    ListGames(pgn);
    LoadRow(0);
    window->PlaySelectedCandidateAndRefresh();
    window->CommentEditor->setPlainText("my note\nsecond line");
    window->SetStaticRateFromBox(4);
    // Leaving the position has to store the comment and the rate; playing the move again reads
    // them back from the ebook.
    window->BackOnePly();
    window->PlaySelectedCandidateAndRefresh();
    EXPECT_EQ(window->CommentEditor->toPlainText().toStdString(), "my note\nsecond line");
    EXPECT_EQ(window->fPositionInformation.StaticInformantRate, kEqual);
    EXPECT_EQ(window->InformantRateBox->currentIndex(), 4);
}

// A comment typed and a rate chosen, then the preferences applied (which read the position
// again) or "Load Next Game" with no game selected: the window's work stays.
TEST_F(GameWindowMoves, TypedWorkSurvivesAppliedPreferencesAndALoadWithNothingSelected)
{
    const fs::path pgn = folder / "three.pgn";
    WriteFile(pgn, kThreeGames);
    ListGames(pgn);
    LoadRow(0);
    window->VCRPlayButton->click();
    // The work is entered with key events, as a user would do it. QComboBox emits activated for a
    // user's choice but not for setCurrentIndex, so the index is only reset to 0 in code and the
    // Down key makes the choice.
    auto typeWork = [&](const char* text) {
        window->CommentEditor->clear();
        QTest::keyClicks(window->CommentEditor, text);
        window->InformantRateBox->setCurrentIndex(0);
        QTest::keyClick(window->InformantRateBox, Qt::Key_Down);   // item 1, kWhiteWins
    };
    // Each value is checked twice: as the window shows it now, and after a step back and forward,
    // which proves it was also stored.
    auto expectWork = [&](const char* text, const char* when) {
        EXPECT_EQ(window->CommentEditor->toPlainText().toStdString(), text) << when;
        EXPECT_EQ(window->fPositionInformation.StaticInformantRate, kWhiteWins) << when;
        window->VCRBackButton->click();
        window->VCRPlayButton->click();
        EXPECT_EQ(window->CommentEditor->toPlainText().toStdString(), text) << when << ", stored";
        EXPECT_EQ(window->fPositionInformation.StaticInformantRate, kWhiteWins) << when << ", stored";
    };

    typeWork("typed note");
    window->PreferencesChanged();
    expectWork("typed note", "preferences applied");

    typeWork("second note");
    // Without a selected row there is no game to load, so the command must give its message and
    // leave the ply, header and typed work alone.
    GameListWindow().GameListGrid->clearSelection();
    QAction* loadNext = nullptr;
    for (QAction* action : window->CommandsPopupMenu->actions())
        if (action->text() == "Load Next Game")
            loadNext = action;
    ASSERT_NE(loadNext, nullptr);
    // Triggering the action runs what is connected to the menu entry, not just the method behind
    // it.
    loadNext->trigger();
    EXPECT_EQ(Shown(), std::vector<std::string>{"No game is selected."});
    EXPECT_EQ(window->fNumberOfPliesPlayed, 1);
    EXPECT_EQ(Header(), "Here\nFirst\n1990-05 Round 3\nW: Adams\nB: Brown\n1-0 in 3 moves");
    expectWork("second note", "nothing to load");
    window->VCRStartButton->click();
    EXPECT_EQ(CandidateTexts(), std::vector<std::string>{"e4"}) << "the game's ebook is kept";
    EXPECT_TRUE(Shown().empty());
}

} // namespace
