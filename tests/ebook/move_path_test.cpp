// The move path of the ebook window: moves made on the diagram with the mouse, typed
// moves, the path limit, and navigation over a small fixture ebook.

#include "MovePathTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QListWidget>
#include <QTableWidget>

#include "SetupPositionDialog.h"

using namespace movepathtest;

namespace {

using MovePathTest = EbookWindowTest;

// One drag has to leave two linked records: the start board with e2-e4 as a candidate, and the
// board after it with the same move as one leading in. Both are read back through the database
// object itself, so the test sees what was stored and not what the window displays.
TEST_F(MovePathTest, DragInNewEbookStoresCandidateAndMoveLeadingIn)
{
    Open("new.4MD", true);
    Drag(Sq("e2"), Sq("e4"));
    ASSERT_EQ(Notations(), std::vector<std::string>{"e4"});
    // The checks below query the book directly, so whatever the window still holds for the
    // position reached is written first.
    window->UpdateTheBook();

    TBook45& book = *window->fBook;
    // Board is the key of the lookup: it is set by hand, and FillInEverything supplies the rest of
    // the record from the database.
    TPositionInformation start;
    start.Board = TChessPosition::InitialBoard();
    book.FillInEverything(start);
    ASSERT_EQ(start.NumberOfCandidates, 1);
    // Both move arrays count from 1, so with a count of 1 the single entry is at index 1.
    EXPECT_EQ(start.CandidateArray[1].Move.FromSquare, Sq("e2"));
    EXPECT_EQ(start.CandidateArray[1].Move.ToSquare, Sq("e4"));

    TPositionInformation child;
    child.Board = *window->fParser->GetBoard();
    // Asserted before the lookup so that a position that was not stored is reported as missing and
    // not as a wrong count of moves.
    ASSERT_TRUE(book.BoardExists(child.Board));
    book.FillInEverything(child);
    ASSERT_EQ(child.NumberOfUnCandidates, 1);
    EXPECT_EQ(child.UnCandidateArray[1].FromSquare, Sq("e2"));
    EXPECT_EQ(child.UnCandidateArray[1].ToSquare, Sq("e4"));
    EXPECT_EQ(child.UnCandidateArray[1].FromSquarePiece, kWhitePawn);
    EXPECT_TRUE(child.UnCandidateArray[1].WhiteOnMove);
    // The start board and the board after e4. A third position would mean that the drag stored
    // something besides the move.
    EXPECT_EQ(book.NumberOfPositions(), 2);
    EXPECT_EQ(window->fChessDiagram->GetBoard().Squares[0], window->fParser->GetBoard()->Squares[0]);
}

// Reverse drags, two clicks, and clicks that make no move.
TEST_F(MovePathTest, DragsAndClicks)
{
    struct Case {
        const char* name;
        const char* before;   // dragged first
        // A drag case reads just the first two entries, the square of the press and then the
        // square of the release. A click case clicks the entries in order.
        std::vector<const char*> clicks;   // squares clicked, or one pair dragged when drag is set
        bool drag;
        std::vector<std::string> expected;
        bool selectionLeft;
    };
    // In the first case White is to move after e4 d5, and nothing of White's stands on d5. The
    // pair d5-e4 is therefore read the other way round, as e4xd5. The two cases that end with no
    // move and no selection show that a second click clears the selection even when it plays
    // nothing.
    const Case cases[] = {
        {"reverse drag captures", "e2e4 d7d5", {"d5", "e4"}, true, {"e4", "d5", "exd5"}, false},
        {"click then click", "", {"g1", "f3"}, false, {"Nf3"}, false},
        {"same square twice", "", {"g1", "g1"}, false, {}, false},
        {"one click selects", "", {"b1"}, false, {}, true},
        {"illegal pair", "", {"g1", "g3"}, false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name doubles as the file name, so names must differ and each case starts from
        // an ebook of its own.
        Open(std::string(c.name) + ".4MD", true);
        DragLine(c.before);
        if (c.drag)
            Drag(Sq(c.clicks[0]), Sq(c.clicks[1]));
        else
            for (const char* square : c.clicks)
                Click(Sq(square));
        EXPECT_EQ(Notations(), c.expected);
        EXPECT_EQ(window->fChessDiagram->HasSelectedSquare(), c.selectionLeft);
        const ChessBoardType shown = window->fChessDiagram->GetBoard();
        // The first EPD field is the piece placement. Side to move, castling and en passant are
        // left out of the comparison with the diagram.
        EXPECT_EQ(FirstFields(EpdOf(shown), 1), FirstFields(EpdOf(*window->fParser->GetBoard()), 1));
        window->close();
        // Deferred deletes normally wait until control returns to the event loop, and this loop
        // never goes back there. Sending them now destroys the closed window before the next Open,
        // and the pointer is cleared because it no longer refers to a live window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window = nullptr;
    }
}

// Castling, en passant and promotion made by dragging: the diagram and the parser both
// show the position stockfish reaches with the same moves.
TEST_F(MovePathTest, SpecialMovesMatchStockfish)
{
    struct Case {
        const char* name;
        // Moves in coordinate form, from square then to square, with a fifth letter for the
        // promotion piece. The same string drives the drags and is given to stockfish.
        const char* line;
        // The expected beginning of the last move's notation; whatever follows it is ignored.
        const char* lastNotation;
    };
    // Castling is dragged as the king's own two-square move. In the en passant case the pawn goes
    // from e5 to the empty square d6 and the pawn on d5 must vanish. In the promotion cases
    // White's e-pawn captures on d5, c6, b7 and a8, so both reach the last rank on the ninth ply.
    const Case cases[] = {
        {"castling", "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1", "O-O"},
        {"long castling", "d2d4 d7d5 b1c3 b8c6 c1f4 c8f5 d1d2 d8d7 e1c1", "O-O-O"},
        {"en passant", "e2e4 a7a6 e4e5 d7d5 e5d6", "exd6"},
        {"black en passant", "g1f3 d7d5 b1c3 d5d4 e2e4 d4e3", "dxe3"},
        {"promotion", "e2e4 d7d5 e4d5 c7c6 d5c6 g8f6 c6b7 b8d7 b7a8q", "bxa8=Q"},
        {"promotion to knight", "e2e4 d7d5 e4d5 c7c6 d5c6 g8f6 c6b7 b8d7 b7a8n", "bxa8=N"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(std::string(c.name) + ".4MD", true);
        DragLine(c.line);
        ASSERT_FALSE(Notations().empty());
        // Cutting to the expected length lets a suffix pass. It also lets "O-O-O" pass for "O-O";
        // the comparison of positions below tells the two apart.
        EXPECT_EQ(Notations().back().substr(0, std::string(c.lastNotation).size()), c.lastNotation);
        const std::string fen = StockfishFen(c.line);
        ASSERT_FALSE(fen.empty()) << "stockfish gave no position";
        // Placement, side to move and castling rights are compared for the parser. The en passant
        // field and the move counters that follow in a FEN are left out, and the diagram is held
        // to the placement alone.
        EXPECT_EQ(FirstFields(EpdOf(*window->fParser->GetBoard()), 3), FirstFields(fen, 3));
        EXPECT_EQ(FirstFields(EpdOf(window->fChessDiagram->GetBoard()), 1), FirstFields(fen, 1));
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window = nullptr;
    }
}

// Fills the path to its limit and then tries one more move in three ways: by drag, by MakeMove and
// by typing. The move, e4, is legal on the board reached, so the refusals can come only from the
// limit.
TEST_F(MovePathTest, FiveHundredPliesAreTheLimit)
{
    Open("full.4MD", true);
    // Four plies bring both knights home, so the board is the initial one again after every fourth
    // ply. The last check of this test relies on kMaxPlies being a multiple of four.
    const char* shuffle[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
    // A second parser walks beside the window to supply the chess move that MakeMove takes along
    // with the notation. It advances after the window has accepted the ply, so the two stay on the
    // same board.
    TChessParser parser;
    for (int ply = 0; ply < kMaxPlies; ++ply) {
        parser.SetNotation(shuffle[ply % 4]);
        ASSERT_TRUE(parser.NotationIsLegal());
        ASSERT_TRUE(window->MakeMove(shuffle[ply % 4], parser.GetChessMove(), false));
        parser.MakeMoveNotation();
    }
    window->GetPositionInformation();
    ASSERT_EQ(window->fNumberOfPliesPlayed, kMaxPlies);
    // Drops anything shown while the path was filled, so that the list compared below holds the
    // three refusals alone.
    dialogs->Clear();

    Drag(Sq("e2"), Sq("e4"));
    parser.SetNotation("e4");
    ASSERT_TRUE(parser.NotationIsLegal());
    EXPECT_FALSE(window->MakeMove("e4", parser.GetChessMove(), true));
    window->MoveEntryPane->setText("e4");
    window->PlayTypedMove();
    // One message for each attempt, in the order they were made. The differing texts show which
    // route refused the move.
    EXPECT_EQ(ShownTexts(), (std::vector<std::string>{"HandleDraggedMove(), No more moves can be played",
                                                      "MakeMove() No more moves can be played.",
                                                      "No more moves can be played."}));
    // Three refused attempts must leave both the ply count and the board as they were.
    EXPECT_EQ(window->fNumberOfPliesPlayed, kMaxPlies);
    EXPECT_EQ(EpdOf(*window->fParser->GetBoard()), EpdOf(TChessPosition::InitialBoard()));
}

// Text typed in the entry pane and sent with Return. An accepted move goes into the path and the
// start position's candidates and empties the pane; a refused one changes neither and leaves the
// text there.
TEST_F(MovePathTest, TypedMoves)
{
    struct Case {
        const char* typed;
        std::vector<std::string> path;
        // Zero selects the branch that expects no candidate, so kDiacriticNone must itself differ
        // from zero: the g1f3 case expects a candidate that carries it.
        DiacriticType candidateGlyph;   // of the start position's first candidate; 0 when none
    };
    // Coordinates are accepted and appear in the path as normal notation, g1f3 as Nf3. Ke2 is well
    // formed but illegal, since White's own pawn stands on e2, and "e" names no complete move.
    const Case cases[] = {
        {"Nf3!", {"Nf3!"}, kDiacriticGood},
        {"g1f3", {"Nf3"}, kDiacriticNone},
        {"e4?!", {"e4?!"}, kDiacriticDubious},
        {"garbage", {}, 0},
        {"Ke2", {}, 0},
        {"e", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The file is numbered by the position of the case in the array, typed0 to typed5, since
        // typed text such as "e4?!" makes a poor file name. The subtraction needs c to be a
        // reference into the array; a copy would break it.
        Open(std::string("typed") + std::to_string(&c - cases) + ".4MD", true);
        window->MoveEntryPane->setText(c.typed);
        QTest::keyClick(window->MoveEntryPane, Qt::Key_Return);
        EXPECT_EQ(Notations(), c.path);
        // The candidate belongs to the position the move was played from, so the window has to
        // stand there again before its position information is read.
        window->BackToStart();
        const TPositionInformation& start = *window->fPositionInformation;
        if (c.candidateGlyph == 0) {
            EXPECT_EQ(start.NumberOfCandidates, 0);
            EXPECT_EQ(window->MoveEntryPane->text(), c.typed);
        } else {
            ASSERT_EQ(start.NumberOfCandidates, 1);
            EXPECT_EQ(start.CandidateArray[1].Move.Diacritic, c.candidateGlyph);
            EXPECT_TRUE(window->MoveEntryPane->text().isEmpty());
        }
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window = nullptr;
    }
}

// A typed move that is already a candidate keeps the candidate as it is.
TEST_F(MovePathTest, TypedGlyphOnExistingCandidateStaysInThePathOnly)
{
    // The drag records Nf3 without a glyph. After the step back, the typed Nf3!! finds that
    // candidate already present: the path shows the glyph, while the record still has one
    // candidate with its old one.
    Open("existing.4MD", true);
    Drag(Sq("g1"), Sq("f3"));
    window->BackOnePly();
    window->MoveEntryPane->setText("Nf3!!");
    window->PlayTypedMove();
    EXPECT_EQ(Notations(), std::vector<std::string>{"Nf3!!"});
    window->BackOnePly();
    ASSERT_EQ(window->fPositionInformation->NumberOfCandidates, 1);
    EXPECT_EQ(window->fPositionInformation->CandidateArray[1].Move.Diacritic, kDiacriticNone);
}

// The list of moves leading into a position holds 30; a 31st is not recorded.
TEST_F(MovePathTest, ThirtyMovesLeadingInAreTheLimit)
{
    const ChessBoardType afterNf3 = PlayLine({"Nf3"}).boards.back();
    {
        // The inner block ends the life of this book object before the window opens the same file.
        TBook45 book;
        ASSERT_TRUE(book.CreateDatabase(File("full-in.4MD")));
        book.OpenDatabase(File("full-in.4MD"));
        TPositionInformation info;
        info.Board = afterNf3;
        int square = 0;
        // Both counters advance in the loop header, and the inner loop skips square codes that lie
        // off the board. Since square only ever grows, the entries all have different from squares
        // and cannot be taken for one move repeated.
        for (int i = 1; i <= kMaxCandidates; ++i, ++square) {
            while (SquareIsOffBoard(static_cast<SquareType>(square)))
                ++square;
            TUnMove& un = info.UnCandidateArray[i];
            un = TUnMove{static_cast<SquareType>(square), 21, -1, -1, kWhiteKnight, kEmpty, 0, 0,
                         true, true, true, true, true, 0};
        }
        // The array was filled directly, so the count has to be set by hand to match it.
        info.NumberOfUnCandidates = kMaxCandidates;
        book.UpdateEverything(info);
    }
    // Real-time backsolving would give the leaf its own values (variation count 0) and so
    // change it; here only the moves leading in are looked at.
    gPreferences.WantsRealTimeBackSolving = false;
    Open("full-in.4MD", false);
    Drag(Sq("g1"), Sq("f3"));
    EXPECT_EQ(Notations(), std::vector<std::string>{"Nf3"});
    // The move itself is still played and shown in the path; only its entry in the full list is
    // dropped. With nothing added, the position is not marked as needing to be written.
    EXPECT_EQ(window->fPositionInformation->NumberOfUnCandidates, kMaxCandidates);
    EXPECT_FALSE(window->fBookNeedsUpdated);
}

// Writes a small ebook through a book object of its own, which is gone when WriteFixture returns,
// so the window can then open the file. A failed ASSERT_TRUE leaves just this helper: the test is
// marked as failed but its body goes on.
struct NavigationTest : EbookWindowTest {
    void WriteFixture(const std::string& name, const std::vector<std::vector<std::string>>& lines)
    {
        TBook45 book;
        ASSERT_TRUE(book.CreateDatabase(File(name)));
        book.OpenDatabase(File(name));
        WriteTree(book, lines);
    }
};

TEST_F(NavigationTest, ForwardAndBackAlongBranches)
{
    // Lines that share their first moves share those positions, so the tree branches twice: at the
    // start (e4 or d4) and after Nf3 (Nc6 or Nf6). The line listed first supplies the first
    // candidate.
    WriteFixture("tree.4MD", {{"e4", "e5", "Nf3", "Nc6", "Bb5", "a6"},
                              {"e4", "e5", "Nf3", "Nf6"},
                              {"d4", "d5"}});
    Open("tree.4MD", false);
    EXPECT_EQ(window->fPositionInformation->NumberOfCandidates, 2);

    // Plays the highlighted candidate, then goes on while the position reached has a single one.
    // e5 and Nf3 are such replies; the two after Nf3 end the walk at ply 3.
    window->ForwardToNextBranch();   // e4 highlighted first
    EXPECT_EQ(Notations(), (std::vector<std::string>{"e4", "e5", "Nf3"}));
    // Candidates played from the list do not record the move leading in.
    EXPECT_EQ(window->fPositionInformation->NumberOfUnCandidates, 0);
    window->ForwardToNextBranch();   // Nc6, then single candidates to the end
    EXPECT_EQ(Notations(), (std::vector<std::string>{"e4", "e5", "Nf3", "Nc6", "Bb5", "a6"}));
    dialogs->Clear();
    // At the end of a line the command shows a message and leaves the path at its six plies.
    window->ForwardToNextBranch();
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"VCRNextBranchButtonClick() - There are no candidates."});
    EXPECT_EQ(window->fNumberOfPliesPlayed, 6);

    // Takes back a6, Bb5 and Nc6. The positions before a6 and Bb5 have one candidate each, so the
    // walk stops at ply 3, where there are two.
    window->BackToLastBranch();
    EXPECT_EQ(window->fNumberOfPliesPlayed, 3);
    // The move taken back from the branch is highlighted.
    EXPECT_EQ(window->HighlightedCandidate(), 1);
    EXPECT_EQ(window->fPositionInformation->CandidateArray[1].Notation.str(), "Nc6");

    // A single step stops at ply 2 although that position has just one candidate.
    window->BackOnePly();
    EXPECT_EQ(window->fNumberOfPliesPlayed, 2);
    window->BackToStart();
    EXPECT_EQ(window->fNumberOfPliesPlayed, 0);
    EXPECT_EQ(window->fPositionInformation->CandidateArray[window->HighlightedCandidate()].Notation.str(), "e4");
    window->BackToStart();   // nothing to do: a beep
    EXPECT_EQ(window->fNumberOfPliesPlayed, 0);

    // Playing the second candidate through the list's Right-arrow key.
    window->CandidatePane->setCurrentRow(1);
    QTest::keyClick(window->CandidatePane, Qt::Key_Right);
    EXPECT_EQ(Notations(), std::vector<std::string>{"d4"});
    QTest::keyClick(window->CandidatePane, Qt::Key_Left);
    EXPECT_EQ(window->fNumberOfPliesPlayed, 0);
    // After the step back the highlight is on the move taken back, not on the first candidate.
    EXPECT_EQ(window->fPositionInformation->CandidateArray[window->HighlightedCandidate()].Notation.str(), "d4");
}

// Each position of this cycle has a single candidate, so the walk meets neither a branch nor the
// end of a line. Recognizing a repeated board is what stops it.
TEST_F(NavigationTest, ForwardStopsOnARepeatedPosition)
{
    WriteFixture("cycle.4MD", {{"Nf3", "Nf6", "Ng1", "Ng8"}});
    Open("cycle.4MD", false);
    window->ForwardToNextBranch();
    // Back at the start after four plies (the start board is not compared), then Nf3
    // repeats the board after the first ply.
    EXPECT_EQ(Notations(), (std::vector<std::string>{"Nf3", "Nf6", "Ng1", "Ng8", "Nf3"}));
}

TEST_F(NavigationTest, CandidateClicksEachPlayOneMove)
{
    WriteFixture("line.4MD", {{"e4", "e5", "Nf3", "Nc6"}});
    Open("line.4MD", false);
    QListWidget* pane = window->CandidatePane;
    // The item rectangle is in viewport coordinates, which is why the mouse events below go to the
    // viewport and not to the list itself.
    const QPoint at = pane->visualItemRect(pane->item(0)).center();
    // A double click as the window system delivers it: a click, then the second press
    // reported as a double click.
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(pane->viewport(), Qt::LeftButton, {}, at);
    // The presses are merely counted here; the moves are played when the timer fires.
    EXPECT_EQ(window->fNumberOfCandidateMoveClicks, 2);
    EXPECT_TRUE(window->PlayAMoveTimer->isActive());
    // Calling the handler directly avoids waiting for the timer. Two counted clicks play two
    // moves, e4 and then e5 from the position reached, after which the count is zero and the timer
    // stopped.
    window->PlayAMoveTimerTimer();
    EXPECT_EQ(Notations(), (std::vector<std::string>{"e4", "e5"}));
    EXPECT_EQ(window->fNumberOfCandidateMoveClicks, 0);
    EXPECT_FALSE(window->PlayAMoveTimer->isActive());
}

TEST_F(NavigationTest, JumpsToNamedAndSetUpPositions)
{
    WriteFixture("jumps.4MD", {{"e4", "c5", "Nf3", "d6"}});
    LineBoards line = PlayLine({"e4", "c5", "Nf3"});
    {
        TBook45 book;
        book.OpenDatabase(File("jumps.4MD"));
        // boards[0] is the board before the first move, so boards[2] is the one after e4 c5, with
        // White to move. That is why Nf3 is its candidate later on.
        book.UpdateBoardName(line.boards[2], BoardNameType("Sicilian"));
    }
    Open("jumps.4MD", false);
    // Gives the window a path of one ply, so that the jump has something to discard.
    DragLine("d2d4");

    ChessBoardType named{};
    ASSERT_TRUE(window->fBook->GetBoardForThisName(BoardNameType("Sicilian"), named));
    window->UpdateTheBook();
    window->JumpToBoard(named);
    EXPECT_EQ(window->fNumberOfPliesPlayed, 0);
    EXPECT_EQ(window->BoardNameLabel->text(), "Sicilian");
    EXPECT_EQ(window->fPositionInformation->CandidateArray[1].Notation.str(), "Nf3");
    MoveArrayType moves;
    // Starts at an impossible value, so that a zero afterwards shows GetMoves has set it.
    int count = -1;
    window->GetMoves(moves, count);
    EXPECT_EQ(count, 0);

    // A board the ebook does not hold shows the values a jump presets.
    TPositionInformation& info = *window->fPositionInformation;
    // These values differ from the ones expected after the jump, so any that were left over would
    // show. The reference is used again afterwards, which relies on the jump refilling the same
    // object and not replacing it.
    info.StaticInformantRate = kEqual;
    info.BacksolvedInformantRate = kWhiteAd;
    info.TotalVariationsInTree = 7;
    info.OpeningCode = OpeningCodeType("B20");
    const ChessBoardType unstored = PlayLine({"a4", "h5"}).boards.back();
    window->JumpToBoard(unstored);
    // Jumping to a board does not store it.
    EXPECT_FALSE(window->fBook->BoardExists(unstored));
    EXPECT_EQ(info.StaticInformantRate, kNoRate);
    EXPECT_EQ(info.BacksolvedInformantRate, kNoRate);
    EXPECT_EQ(info.TotalVariationsInTree, 0);   // emptied by the lookup; only rates, certainty and code are kept
    EXPECT_EQ(info.NumericAssessment, kNoNumericAssessment);
    EXPECT_TRUE(info.OpeningCode.str().empty());

    // A set-up position (Black to move after 1.e4 d5 2.exd5) with a name.
    const ChessBoardType setUp = PlayLine({"e4", "d5", "exd5"}).boards.back();
    // Stands in for running the dialog: it fills in the fields as a user would and returns
    // Accepted. It holds setUp by reference, so that board has to live until AskToSetupPosition
    // has returned.
    window->SetupPositionDialog()->fRunModal = [&](TSetupPositionDialog& dialog) {
        dialog.SetupDiagram->SetBoard(setUp);
        dialog.WhiteToMoveCheckBox->setChecked(false);
        dialog.PositionNameEditor->setText("Scandinavian");
        return int(QDialog::Accepted);
    };
    window->AskToSetupPosition();
    EXPECT_EQ(window->fNumberOfPliesPlayed, 0);
    // The set-up board becomes the first board of a new, empty path and, unlike the target of a
    // plain jump, is stored in the ebook at once.
    EXPECT_TRUE(BoardsAreEqual(window->fPastBoards[0], *window->fParser->GetBoard()));
    EXPECT_FALSE(window->fParser->WhiteOnMove());
    EXPECT_TRUE(window->fBook->BoardExists(*window->fParser->GetBoard()));
    BoardNameType name;
    ASSERT_TRUE(window->fBook->GetNameForThisBoard(setUp, name));
    EXPECT_EQ(name.str(), "Scandinavian");
    window->RefreshDisplays();
    EXPECT_EQ(window->BoardNameLabel->text(), "Scandinavian");
    // Setting up a position leaves fStartingChessBoard alone, so the jump to the starting position
    // below returns to the usual initial board.
    EXPECT_TRUE(BoardsAreEqual(window->fStartingChessBoard, TChessPosition::InitialBoard()));

    window->JumpToStartingPosition();
    EXPECT_TRUE(BoardsAreEqual(*window->fParser->GetBoard(), TChessPosition::InitialBoard()));
    DragLine("e2e4 c7c5");
    window->GetMoves(moves, count);
    ASSERT_EQ(count, 2);
    // The moves count from 1, so moves[2] is Black's c7-c5.
    EXPECT_EQ(moves[2].ToSquare, Sq("c5"));
}

TEST_F(NavigationTest, SetUpRefusedOnReadOnlyEbook)
{
    WriteFixture("ro.4MD", {{"e4"}});
    Open("ro.4MD", false);
    window->SetReadOnly(true);
    bool shown = false;
    // Records whether the dialog was reached at all. The refusal has to come before it, with the
    // message in its place.
    window->SetupPositionDialog()->fRunModal = [&](TSetupPositionDialog&) {
        shown = true;
        return int(QDialog::Rejected);
    };
    dialogs->Clear();
    window->AskToSetupPosition();
    EXPECT_FALSE(shown);
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"This book was opened \"read only.\""});
}

// The move grid for a path that starts with White and one that starts with Black, and a
// click on a move going back to the position where it was played.
TEST_F(NavigationTest, MoveGridRowsAndClicks)
{
    WriteFixture("grid.4MD", {{"e4", "e5", "Nf3", "Nc6"}});
    Open("grid.4MD", false);
    DragLine("e2e4 e7e5 g1f3");
    // Called directly, so the grid is filled before it is read without waiting for an event.
    window->DelayedRefresh();
    EXPECT_EQ(window->PastMovesGrid->rowCount(), 2);
    EXPECT_EQ(Cell(0, 0), "1.e4");
    EXPECT_EQ(Cell(0, 1), "e5");
    EXPECT_EQ(Cell(1, 0), "2.Nf3");
    EXPECT_EQ(Cell(1, 1), "");
    // The current cell is where the next move will go: after three plies from a White start that
    // is row 1, column 1, still empty.
    EXPECT_EQ(window->PastMovesGrid->currentRow(), 1);
    EXPECT_EQ(window->PastMovesGrid->currentColumn(), 1);

    // Within this test the name hides the Click helper that other tests call.
    struct Click {
        int row, column, pliesAfter;
        const char* highlighted;
    };
    // With White starting, a cell stands for ply row * 2 + column. Cell (5, 1) would be ply 11,
    // beyond the three played, so the path stays whole. Cell (0, 1) goes back to ply 1, with e5
    // next, and (0, 0) to ply 0. The clicks run in this order on one path, so each starts where
    // the last one ended.
    for (const Click& c : {Click{5, 1, 3, "Nc6"}, Click{0, 1, 1, "e5"}, Click{0, 0, 0, "e4"}}) {
        window->PastMovesGridCellClick(c.row, c.column);
        EXPECT_EQ(window->fNumberOfPliesPlayed, c.pliesAfter);
        EXPECT_EQ(window->fPositionInformation->CandidateArray[window->HighlightedCandidate()].Notation.str(),
                  c.highlighted);
    }

    const ChessBoardType afterE4 = PlayLine({"e4"}).boards.back();
    window->JumpToBoard(afterE4);
    DragLine("e7e5 g1f3");
    window->DelayedRefresh();
    EXPECT_EQ(window->PastMovesGrid->rowCount(), 2);
    // With Black starting, a filler takes White's cell and shifts the moves by one: e5, the first
    // ply, is in column 1, and the next free cell after two plies is again (1, 1).
    EXPECT_EQ(Cell(0, 0), "1. ...");
    EXPECT_EQ(Cell(0, 1), "e5");
    EXPECT_EQ(Cell(1, 0), "2.Nf3");
    EXPECT_EQ(Cell(1, 1), "");
    EXPECT_EQ(window->PastMovesGrid->currentRow(), 1);
    EXPECT_EQ(window->PastMovesGrid->currentColumn(), 1);
    window->PastMovesGridCellClick(0, 1);   // the move e5 was played at the start
    EXPECT_EQ(window->fNumberOfPliesPlayed, 0);
}

TEST_F(NavigationTest, BookmarkBringsTheLineBack)
{
    WriteFixture("mark.4MD", {{"e4", "e5", "Nf3"}});
    Open("mark.4MD", false);
    // Nc6 is not in the fixture, so the line that comes back must include a move added in this
    // window.
    DragLine("e2e4 e7e5 g1f3 b8c6");
    window->close();
    // The first window has to be destroyed before a second one opens the same ebook.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window = nullptr;
    Open("mark.4MD", false);
    EXPECT_EQ(Notations(), (std::vector<std::string>{"e4", "e5", "Nf3", "Nc6"}));
}

} // namespace
