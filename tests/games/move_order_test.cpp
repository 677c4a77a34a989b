/*
 * Tests the search for all move orders into a position, first alone and then through the Move
 * Order dialog. Small PGN texts or rows written by hand become a tree file, OpenTree makes it the
 * global gTalliskTreeBook, and the search or the dialog reads it from there. Three fixtures build
 * on each other: MoveOrders owns the global tree, MoveOrderDialogTest adds a dialog driven by a
 * script, and MoveOrderDialogShown adds a piece library and real mouse events. Since the tree and
 * the preferences are global, a test has to set what it needs, and the teardown order matters.
 */
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QHeaderView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <memory>

#include "2DPieceLibraryPNG.h"
#include "BoardGlyphs.h"
#include "ChessDiagram2D.h"
#include "GameTreeFile.h"
#include "GamesTestSupport.h"
#include "Globals.h"
#include "MoveOrderDlg.h"
#include "MoveOrderForms.h"
#include "MoveOrderSearch.h"
#include "MoveCode.h"
#include "Utils.h"

using namespace gamestest;

namespace {

// A tree counted from the main lines of the games given as PGN text.
class MoveOrders : public IndexTest {
protected:
    // Sets the global tree aside for the length of a test. The pointer must be null afterwards, or
    // the first OpenTree would delete the tree that TearDown is to put back.
    void SetUp() override
    {
        IndexTest::SetUp();
        fPreviousTree = gTalliskTreeBook;
        gTalliskTreeBook = nullptr;
    }
    void TearDown() override
    {
        // Deletes whatever tree is open at the end, whether the test opened it or the dialog put
        // it there.
        delete gTalliskTreeBook;
        gTalliskTreeBook = fPreviousTree;
        IndexTest::TearDown();
    }
    // Writes the PGN text to the scratch folder and counts it into a tree file of the same name,
    // without opening it.
    fs::path Tree(const std::string& name, const std::string& pgn)
    {
        const fs::path source = fRoot / (name + ".pgn");
        WriteText(source, pgn);
        const fs::path tree = fRoot / (name + ".TKT");
        MakeTreeOfGames(source.string(), tree);
        return tree;
    }
    void OpenTree(const fs::path& tree)
    {
        // The global pointer owns its tree, so the old one is freed before it is replaced;
        // deleting null does nothing.
        delete gTalliskTreeBook;
        gTalliskTreeBook = new TTreeBook01;
        gTalliskTreeBook->OpenDatabase(tree.string());
    }
    // Plays SAN moves from the initial position: the boards after each and the undo records.
    static std::pair<ChessBoardType, std::vector<TUnMove>> Line(std::initializer_list<const char*> moves)
    {
        TChessParser parser;
        std::vector<TUnMove> line;
        for (const char* san : moves) {
            parser.SetNotation(san);
            // EXPECT and not ASSERT, because ASSERT returns without a value and this function has
            // to return one.
            EXPECT_TRUE(parser.NotationIsLegal()) << san;
            // Both are copied before the move is made: an undo record is built from the board as
            // it was, plus the refresh squares the parser has after the move.
            const ChessBoardType before = *parser.GetBoard();
            const ChessMoveType move = parser.GetChessMove();
            parser.MakeMoveNotation();
            line.push_back(MakeUnMove(before, move, parser.RefreshSquare1, parser.RefreshSquare2));
        }
        // The board returned is the one after the last move; with no moves it is the initial
        // position and the list of records is empty.
        return {*parser.GetBoard(), line};
    }
    // Runs the search for the position these moves lead to and returns the encoded orders. The
    // caller can also ask for the written orders and the memo lines by passing a vector; null
    // means not wanted.
    static std::vector<std::string> Walk(TTreeBook01& tree, std::initializer_list<const char*> moves,
                                         std::vector<std::string>* literal = nullptr,
                                         std::vector<std::string>* memo = nullptr)
    {
        TMoveOrderSearch search(tree);
        const auto [target, line] = Line(moves);
        search.Run(target, line);
        // The two lists run in parallel: one order has the same index in both, so their lengths
        // must agree.
        EXPECT_EQ(search.fEncodedMoveOrders.size(), search.fLiteralMoveOrders.size());
        if (literal)
            *literal = search.fLiteralMoveOrders;
        if (memo)
            *memo = search.fMemoLines;
        return search.fEncodedMoveOrders;
    }

    TTreeBook01* fPreviousTree = nullptr;
};

// Both games reach the same position after three plies, 1.e4 e5 2.Nf3 and 1.Nf3 e5 2.e4, and again
// after 2...Nc6.
const char* kTwoOrders = "[Result \"1-0\"]\n\n1.e4 e5 2.Nf3 Nc6 1-0\n\n[Result \"0-1\"]\n\n1.Nf3 e5 2.e4 Nc6 0-1\n";

TEST_F(MoveOrders, TheWalkFindsEveryOrderIntoThePosition)
{
    OpenTree(Tree("two", kTwoOrders));
    std::vector<std::string> literal;
    // The initial position is reached by one order, the one without moves, and not by none.
    EXPECT_EQ(Walk(*gTalliskTreeBook, {}, &literal), std::vector<std::string>{""});
    EXPECT_EQ(literal, std::vector<std::string>{""});

    auto orders = Walk(*gTalliskTreeBook, {"e4", "e5", "Nf3"}, &literal);
    // The order in which the walk finds them is not part of this check, so both lists are sorted
    // first.
    std::sort(orders.begin(), orders.end());
    // Two characters a ply, each a square number plus 48: g1 is 6 and gives '6', f3 is 25 and
    // gives 'I', e7 and e5 are 64 and 44 and give "p\". The second code has the same three pairs
    // in another order.
    EXPECT_EQ(orders, (std::vector<std::string>{"6Ip\\>R", ">Rp\\6I"}));
    std::sort(literal.begin(), literal.end());
    EXPECT_EQ(literal, (std::vector<std::string>{"1.Nf3 e5 2.e4 ", "1.e4 e5 2.Nf3 "}));
}

TEST_F(MoveOrders, APositionTheTreeLacksIsFollowedBackAlongTheLine)
{
    OpenTree(Tree("two", kTwoOrders));
    std::vector<std::string> literal;
    // 3.Bb5 occurs in neither game, so the tree has no row for the target. The undo records of the
    // line lead back to the position after 2...Nc6, which the tree knows by two orders, and Bb5 is
    // added to both.
    Walk(*gTalliskTreeBook, {"e4", "e5", "Nf3", "Nc6", "Bb5"}, &literal);
    std::sort(literal.begin(), literal.end());
    EXPECT_EQ(literal, (std::vector<std::string>{"1.Nf3 e5 2.e4 Nc6 3.Bb5 ", "1.e4 e5 2.Nf3 Nc6 3.Bb5 "}));
}

TEST_F(MoveOrders, ARepetitionLeavesOnlyTheShorterOrderInTheLists)
{
    // The knights go out, back and out again: the target is reached after 2 and 6 plies.
    OpenTree(Tree("repeat", "[Result \"*\"]\n\n1.Nf3 Nf6 2.Ng1 Ng8 3.Nf3 Nf6 *\n"));
    std::vector<std::string> literal, memo;
    const auto orders = Walk(*gTalliskTreeBook, {"Nf3", "Nf6"}, &literal, &memo);
    // g1 to f3 is "6I" and g8 to f6 is "|g", from 76 + 48 = 124 and 55 + 48 = 103. The longer
    // orders start with these same four characters, so they have already passed the target after
    // two plies.
    EXPECT_EQ(orders, std::vector<std::string>{"6I|g"});
    EXPECT_EQ(literal, std::vector<std::string>{"1.Nf3 Nf6 "});
    // The longer orders through the repetition are met first (up to the repetition
    // limit): the memo keeps them, the lists only the shorter order found last.
    EXPECT_EQ(memo, (std::vector<std::string>{"1.Nf3 Nf6 2.Ng1 Ng8 3.Nf3 Nf6 4.Ng1 Ng8 5.Nf3 Nf6 ",
                                              "1.Nf3 Nf6 2.Ng1 Ng8 3.Nf3 Nf6 ", "1.Nf3 Nf6 "}));
}

TEST_F(MoveOrders, AnUnderPromotionIsEncodedAndWrittenWithItsPiece)
{
    // A single game gives a single order, which makes the check on the end of its code possible.
    OpenTree(Tree("promo", "[Result \"*\"]\n\n1.a4 b5 2.axb5 a6 3.bxa6 Bb7 4.axb7 Nc6 5.bxa8=N *\n"));
    std::vector<std::string> literal;
    const auto orders = Walk(*gTalliskTreeBook, {"a4", "b5", "axb5", "a6", "bxa6", "Bb7", "axb7", "Nc6", "bxa8=N"},
                             &literal);
    // The size has to be asserted before element 0 is read.
    ASSERT_EQ(orders.size(), 1u);
    // The last move goes from b7 (61 + 48, 'm') to a8 (70 + 48, 'v'); after the slash comes the
    // piece number plus 48.
    EXPECT_TRUE(orders[0].ends_with(std::string("mv/") + char('0' + kWhiteKnight))) << orders[0];
    ASSERT_EQ(literal.size(), 1u);
    EXPECT_NE(literal[0].find("5.bxa8=N "), std::string::npos) << literal[0];
}

TEST_F(MoveOrders, ADuplicateOrderMovesToTheEnd)
{
    // The same undo record twice in the tree's list gives the same order twice.
    const auto [target, line] = Line({"e4"});
    const ChessBoardType start = TChessPosition::InitialBoard();
    // EncodeUnCandidate turns the undo record of 1.e4 into the text a tree row keeps for the way
    // back to the position before.
    const std::string uncandidate = EncodeUnCandidate(line[0]);
    const fs::path tree = fRoot / "dup.TKT";
    // Each row holds the position, White's wins, Black's wins, draws, the year, the candidate
    // moves and the undo records. In the move, 14 and 34 are e2 and e4, and 0 means no promotion.
    MakeTree(tree, {{MakeStringFromChessBoard(start).str(), 1, 0, 0, 2000, EncodeCandidate(ChessMoveType{14, 34, 0, kDiacriticNone}), ""},
                    {MakeStringFromChessBoard(target).str(), 1, 0, 0, 2000, "", Join({uncandidate, uncandidate})}});
    OpenTree(tree);
    std::vector<std::string> memo;
    EXPECT_EQ(Walk(*gTalliskTreeBook, {"e4"}, nullptr, &memo), std::vector<std::string>{">R"});
    // The memo has a line for each time the order was met, while the list above holds it once.
    EXPECT_EQ(memo, (std::vector<std::string>{"1.e4 ", "1.e4 "}));
}

TEST_F(MoveOrders, EveryOrderOfARealTreeReachesTheTarget)
{
    // The lambda is called on the spot, so the tree file is complete before OpenTree receives its
    // path.
    OpenTree([&] {
        const fs::path tree = fRoot / "fischer.TKT";
        MakeTreeOfGames((DataDir() / "pgn-small" / "pgn-extract-fischer.pgn").string(), tree);
        return tree;
    }());
    const auto [target, line] = Line({"e4", "c5", "Nf3", "d6"});
    TMoveOrderSearch search(*gTalliskTreeBook);
    search.Run(target, line);
    ASSERT_FALSE(search.fEncodedMoveOrders.empty());
    // Each code is decoded and replayed from the initial position with a new parser, so the check
    // does not rest on the boards the walk itself used.
    for (const std::string& order : search.fEncodedMoveOrders) {
        std::vector<ChessMoveType> moves;
        ASSERT_TRUE(MovesFromMoveCode(order, moves)) << order;
        TChessParser parser;
        for (const ChessMoveType& m : moves) {
            // Before a move is played the parser must be able to write it in the current position;
            // an empty notation fails the test.
            ASSERT_FALSE(parser.NotationFor(m).str().empty()) << order;
            parser.PlayMove(m);
        }
        EXPECT_TRUE(BoardsAreEqual(*parser.GetBoard(), target)) << order;
    }
}

// The dialog, answered by a script in place of its modal loop.
class MoveOrderDialogTest : public MoveOrders {
protected:
    // Runs Execute with the script in the place of the user. The script gets the dialog and
    // returns Accepted or Rejected as the modal loop would, and the result tells whether the line
    // was accepted.
    bool RunDialog(const std::function<int(TMoveOrderDialog&)>& script, bool useEbook = false,
                   const TMoveOrderLineSource* window = nullptr)
    {
        SetModalRunner([&](QDialog& dialog) {
            fModalShown.push_back(dialog.objectName().toStdString());
            // Other modal windows, such as the list of move orders, come through the same runner.
            // Their names are recorded and they are simply accepted.
            if (auto* d = qobject_cast<TMoveOrderDialog*>(&dialog))
                return script(*d);
            return int(QDialog::Accepted);
        });
        return fDialog->Execute(useEbook, window);
    }
    // Plays a move through the dialog's own MakeMove, without the mouse. An illegal move fails the
    // test, but the ASSERT leaves only this function, and the calling script goes on.
    static void Play(TMoveOrderDialog& d, const char* san)
    {
        d.fParser.SetNotation(san);
        ASSERT_TRUE(d.fParser.NotationIsLegal()) << san;
        d.MakeMove(d.fParser.NotationFor(d.fParser.GetChessMove()).str(), d.fParser.GetChessMove(), false);
    }
    void SetUp() override
    {
        // The base class comes first, so the dialog is made while no tree is open.
        MoveOrders::SetUp();
        fDialog = std::make_unique<TMoveOrderDialog>();
    }
    void TearDown() override
    {
        // The dialog goes before the base class deletes the tree and puts the former one back.
        fDialog.reset();
        MoveOrders::TearDown();
    }
    std::unique_ptr<TMoveOrderDialog> fDialog;
};

// Stands in for the ebook window as the source of a line of moves.
struct FixedLine : TMoveOrderLineSource {
    std::vector<ChessMoveType> moves;
    void GetMoves(MoveArrayType& out, int& count) const override
    {
        count = static_cast<int>(moves.size());
        // The array counts from 1, so moves[0] goes to out[1] and out[0] is left alone. An empty
        // line gives count 0 and writes nothing.
        for (int i = 1; i <= count; ++i)
            out[i] = moves[static_cast<std::size_t>(i - 1)];
    }
};

TEST_F(MoveOrderDialogTest, OkGivesTheLineAndCancelPutsItBack)
{
    OpenTree(Tree("two", kTwoOrders));
    EXPECT_TRUE(RunDialog([](TMoveOrderDialog&) { return int(QDialog::Accepted); }));
    // Accepting without a move gives one empty order, as the search does for the initial position.
    EXPECT_EQ(fDialog->fEncodedMoveOrders, std::vector<std::string>{""});
    EXPECT_EQ(fDialog->fLiteralMoveOrders, std::vector<std::string>{""});

    EXPECT_TRUE(RunDialog([](TMoveOrderDialog& d) {
        for (const char* san : {"e4", "e5", "Nf3"})
            Play(d, san);
        return int(QDialog::Accepted);
    }));
    EXPECT_EQ(fDialog->fLiteralMoveOrders, std::vector<std::string>{"1.e4 e5 2.Nf3 "});
    // With the check box for all orders off, the result is just the line as played, even though
    // the tree knows a second order.
    EXPECT_EQ(fDialog->fEncodedMoveOrders, std::vector<std::string>{">Rp\\6I"});

    // The dialog still has the three plies accepted before. Nc6 makes four and going back twice
    // leaves two, so Cancel has to bring back a ply as well as drop one.
    EXPECT_FALSE(RunDialog([](TMoveOrderDialog& d) {
        Play(d, "Nc6");
        d.BackOnePly();
        d.BackOnePly();
        return int(QDialog::Rejected);
    }));
    EXPECT_EQ(fDialog->fNumberOfPliesPlayed, 3);
    // The notations are indexed by ply from 1, so index 3 is White's second move.
    EXPECT_EQ(fDialog->fPastNotations[3].str(), "Nf3");
    EXPECT_EQ(fDialog->fLiteralMoveOrders, std::vector<std::string>{"1.e4 e5 2.Nf3 "});

    // With all orders asked for, the walk runs and the Move Orders window lists them.
    EXPECT_TRUE(RunDialog([](TMoveOrderDialog& d) {
        // The line is kept from the accepted run, so no move has to be played again before asking
        // for all orders.
        d.AllPossibleMoveOrdersCheckBox->setChecked(true);
        return int(QDialog::Accepted);
    }));
    // Now both games of the tree count: the line played and its transposition.
    EXPECT_EQ(fDialog->fLiteralMoveOrders.size(), 2u);
    EXPECT_EQ(fModalShown.back(), "MoveOrderListForm");
    const QString memo = MoveOrderListForm().MoveOrdersMemo->toPlainText();
    EXPECT_TRUE(memo.contains("1.Nf3 e5 2.e4 ") && memo.contains("1.e4 e5 2.Nf3 ")) << memo.toStdString();
    MoveOrderListForm().ButtonCopyToClipboard->click();
    EXPECT_EQ(QApplication::clipboard()->text(), memo);
}

TEST_F(MoveOrderDialogTest, AnEbookLineIsReplayedAndOneNotFromTheStartGivesTheInitialPosition)
{
    OpenTree(Tree("two", kTwoOrders));
    FixedLine window;
    // e2 to e4 and e7 to e5 as square numbers; the last two values mean no promotion and no mark.
    window.moves = {{14, 34, 0, kDiacriticNone}, {64, 44, 0, kDiacriticNone}};
    EXPECT_TRUE(RunDialog([](TMoveOrderDialog&) { return int(QDialog::Accepted); }, true, &window));
    EXPECT_EQ(fDialog->fLiteralMoveOrders, std::vector<std::string>{"1.e4 e5 "});
    window.moves.clear();   // a line that does not start at the ebook's start gives no moves
    EXPECT_TRUE(RunDialog([](TMoveOrderDialog&) { return int(QDialog::Accepted); }, true, &window));
    // The two plies of the run before must be gone too, not kept as the starting line.
    EXPECT_EQ(fDialog->fNumberOfPliesPlayed, 0);
    // Asking for the ebook's line without giving a source for it is an error in the caller and
    // throws.
    EXPECT_THROW(fDialog->Execute(true, nullptr), EInternalCheck);
}

TEST_F(MoveOrderDialogTest, ResultsAndCandidatesComeFromTheTreeAndNothingWithoutOne)
{
    // SetUp left no tree open, so the pane is empty and the controls that depend on a tree are
    // disabled.
    EXPECT_TRUE(RunDialog([](TMoveOrderDialog& d) {
        EXPECT_EQ(d.CandidatePane->count(), 0);
        EXPECT_FALSE(d.AllPossibleMoveOrdersCheckBox->isEnabled());
        EXPECT_FALSE(d.SortByComboBox->isEnabled());
        return int(QDialog::Accepted);
    }));
    const ChessBoardType start = TChessPosition::InitialBoard();
    const fs::path tree = fRoot / "big.TKT";
    // One row with large and different numbers is enough: it shows the thousands separators and
    // that White's and Black's wins are not exchanged.
    MakeTree(tree, {{MakeStringFromChessBoard(start).str(), 1234567, 7654321, 1000, 2001, "", ""}});
    OpenTree(tree);
    EXPECT_TRUE(RunDialog([](TMoveOrderDialog& d) {
        EXPECT_EQ(d.WhiteWinsLabel->text(), "1,234,567");
        EXPECT_EQ(d.BlackWinsLabel->text(), "7,654,321");
        EXPECT_EQ(d.DrawsLabel->text(), "1,000");
        EXPECT_TRUE(d.AllPossibleMoveOrdersCheckBox->isEnabled());
        return int(QDialog::Accepted);
    }));
}

TEST_F(MoveOrderDialogTest, SortKeysFollowTheChosenStatistic)
{
    // Candidates from the initial position with (white wins, black wins, draws, year):
    // e4 (3,1,0,1990), d4 (1,1,2,2010), c4 (0,2,0,2000).
    std::string pgn;
    // Appends n copies of a one-move game, so the wins, losses and draws of a move are set by
    // repetition.
    auto games = [&](const char* moves, const char* result, int n, int year) {
        for (int i = 0; i < n; ++i)
            pgn += std::string("[Date \"") + std::to_string(year) + ".01.01\"]\n[Result \"" + result + "\"]\n\n" + moves +
                   " " + result + "\n\n";
    };
    games("1.e4", "1-0", 3, 1990);
    games("1.e4", "0-1", 1, 1990);
    games("1.d4", "1-0", 1, 2010);
    games("1.d4", "0-1", 1, 2010);
    games("1.d4", "1/2-1/2", 2, 2010);
    games("1.c4", "0-1", 2, 2000);
    const fs::path fromGames = Tree("sort", pgn);

    // Black to move after 1.Nf3, from a tree written by hand with (white wins, black wins,
    // draws, year): g6 (0,0,0,2020), c5 (0,2,0,2000), d5 (3,1,0,1990), Nf6 (1,1,3,2010).
    // g6 has no games (T = 0) but the latest year: first by year, last in both ratio sorts.
    const auto moveOf = [](std::initializer_list<const char*> before, const char* san) {
        TChessParser parser;
        // The parser starts from the board after the earlier moves, so the reply is read with the
        // right side to move.
        parser.SetBoard(Line(before).first);
        parser.SetNotation(san);
        EXPECT_TRUE(parser.NotationIsLegal()) << san;
        return parser.GetChessMove();
    };
    const auto key = [](const ChessBoardType& board) { return MakeStringFromChessBoard(board).str(); };
    // The rows for the initial position and for 1.Nf3. The second gets its candidates further
    // down, once the replies are encoded.
    std::vector<RawRow> rowsByHand = {{key(TChessPosition::InitialBoard()), 4, 4, 5, 2020, EncodeCandidate(moveOf({}, "Nf3")), ""},
                                      {key(Line({"Nf3"}).first), 4, 4, 5, 2020, "", ""}};
    const struct {
        const char* san;
        std::int64_t white, black, draws, year;
    } replies[] = {{"g6", 0, 0, 0, 2020}, {"c5", 0, 2, 0, 2000}, {"d5", 3, 1, 0, 1990}, {"Nf6", 1, 1, 3, 2010}};
    std::vector<std::string> candidates;
    for (const auto& r : replies) {
        candidates.push_back(EncodeCandidate(moveOf({"Nf3"}, r.san)));
        // A candidate holds only the move; its results and year stand in the row of the position
        // it leads to, so each reply needs a row of its own.
        rowsByHand.push_back({key(Line({"Nf3", r.san}).first), r.white, r.black, r.draws, r.year, "", ""});
    }
    rowsByHand[1].candidates = Join(candidates);
    const fs::path byHand = fRoot / "byhand.TKT";
    MakeTree(byHand, rowsByHand);

    // By wins, White's shares are 3/4 for e4, 1/4 for d4 and 0 for c4. Black's are 2/2 for c5, 1/4
    // for d5 and 1/5 for Nf6, so a list sorted by White's wins would fail. Counting draws lifts
    // Nf6, with three draws in five games, above d5. By games, e4 and d4 tie at four, and e4 is
    // expected first.
    const struct {
        TSortTalliskTreeCandidatesBy by;
        std::vector<std::string> whiteToMove;
        std::vector<std::string> blackToMoveAfterNf3;
    } rows[] = {
        {kSortMCCandidatesByNumberOfGames, {"e4", "d4", "c4"}, {"Nf6", "d5", "c5", "g6"}},
        {kSortMCCandidatesByYear, {"d4", "c4", "e4"}, {"g6", "Nf6", "c5", "d5"}},
        {kSortMCCandidatesByWins, {"e4", "d4", "c4"}, {"c5", "d5", "Nf6", "g6"}},
        {kSortMCCandidatesByWinsAndDraws, {"e4", "d4", "c4"}, {"c5", "Nf6", "d5", "g6"}},
    };
    const auto shown = [](TMoveOrderDialog& d) {
        std::vector<std::string> texts;
        for (int i = 0; i < d.CandidatePane->count(); ++i)
            texts.push_back(d.CandidatePane->item(i)->text().toStdString());
        return texts;
    };
    for (const auto& row : rows) {
        gPreferences.SortTalliskTreeCandidatesBy = row.by;
        OpenTree(fromGames);
        RunDialog([&](TMoveOrderDialog& d) {
            // The dialog keeps its line between runs, so the script first goes back to the initial
            // position.
            d.ResetClick();
            EXPECT_EQ(shown(d), row.whiteToMove) << int(row.by);
            return int(QDialog::Rejected);
        });
        OpenTree(byHand);
        RunDialog([&](TMoveOrderDialog& d) {
            d.ResetClick();
            Play(d, "Nf3");
            // Fills in the information for the position after Nf3, so that the pane read next
            // lists Black's replies.
            d.GetPositionInformation();
            EXPECT_EQ(shown(d), row.blackToMoveAfterNf3) << int(row.by);
            return int(QDialog::Rejected);
        });
    }
    // The preferences are global, so the usual sort is put back for the tests that follow.
    gPreferences.SortTalliskTreeCandidatesBy = kSortMCCandidatesByNumberOfGames;
}

TEST_F(MoveOrderDialogTest, AnotherTreeReplacesTheTreeOnlyWhenItOpens)
{
    const fs::path first = Tree("two", kTwoOrders);
    OpenTree(first);
    const fs::path second = Tree("other", "[Result \"1-0\"]\n\n1.d4 d5 1-0\n");
    const fs::path corrupt = fRoot / "corrupt.TKT";
    WriteText(corrupt, "no tree in here, only text long enough to look like a file header");
    std::string chosen;
    // Takes the place of the file picker. It holds chosen by reference, so giving the variable a
    // new value changes the next answer.
    fDialog->fRunTreeFilePicker = [&] { return chosen; };

    chosen = corrupt.string();
    // The button asks a question before it changes the tree, and the answer has to be queued
    // before the click.
    fDialogs->QueueAnswer(TYesNoResult::kYes);
    fDialog->TalliskTreeButton->click();
    EXPECT_FALSE(fDialogs->TakeShown().empty());
    ASSERT_NE(gTalliskTreeBook, nullptr);
    // The first tree is still open and can be read after the failed attempt: 1.e4 is in it.
    EXPECT_TRUE(gTalliskTreeBook->BoardExists(Line({"e4"}).first));
    EXPECT_NE(gPreferences.TalliskTreeFileName, corrupt.string());

    chosen = second.string();
    fDialogs->QueueAnswer(TYesNoResult::kYes);
    fDialog->TalliskTreeButton->click();
    ASSERT_NE(gTalliskTreeBook, nullptr);
    EXPECT_TRUE(gTalliskTreeBook->BoardExists(Line({"d4"}).first));
    // 1.e4 is known to the first tree alone, so its absence proves that the old tree is gone and
    // not merged with the new one.
    EXPECT_FALSE(gTalliskTreeBook->BoardExists(Line({"e4"}).first));
    EXPECT_EQ(gPreferences.TalliskTreeFileName, second.string());
    EXPECT_TRUE(fDialog->AllPossibleMoveOrdersCheckBox->isEnabled());
    // The pane was refreshed as well: the only game of the new tree begins with 1.d4.
    EXPECT_EQ(fDialog->CandidatePane->count(), 1);

    fDialogs->QueueAnswer(TYesNoResult::kNo);   // declining changes nothing
    chosen = first.string();
    fDialog->TalliskTreeButton->click();
    EXPECT_EQ(gPreferences.TalliskTreeFileName, second.string());

    // The preferences could not keep a name with a line break: refused when it is chosen.
    const fs::path broken = fRoot / "two\nlines.TKT";
    fs::copy_file(first, broken);
    chosen = broken.string();
    // Messages from the steps above are cleared, so that the two counted below are the question
    // and the refusal.
    fDialogs->TakeShown();
    fDialogs->QueueAnswer(TYesNoResult::kYes);
    fDialog->TalliskTreeButton->click();
    const auto shown = fDialogs->TakeShown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].text, kLineBreakRefused);
    EXPECT_EQ(gPreferences.TalliskTreeFileName, second.string());
    EXPECT_TRUE(gTalliskTreeBook->BoardExists(Line({"d4"}).first));
}

TEST_F(MoveOrderDialogTest, StopDuringALongWalkKeepsTheFirstOrdersFound)
{
    const fs::path tree = fRoot / "medium.TKT";
    MakeTreeOfGames((DataDir() / "pgn-medium" / "gnuchess-book-medium.pgn").string(), tree);
    OpenTree(tree);
    const auto memoLines = [] {
        std::vector<std::string> lines;
        // Skipping empty parts keeps a line feed at the end of the text from counting as another
        // order.
        for (const QString& line : MoveOrderListForm().MoveOrdersMemo->toPlainText().split('\n', Qt::SkipEmptyParts))
            lines.push_back(line.toStdString());
        return lines;
    };
    RunDialog([](TMoveOrderDialog& d) {
        // Twelve plies that can be played in many orders, so the walk is long enough to be stopped
        // on the way.
        for (const char* san : {"d4", "Nf6", "c4", "e6", "Nc3", "Bb4", "e3", "O-O", "Bd3", "d5", "Nf3", "c5"})
            Play(d, san);
        d.AllPossibleMoveOrdersCheckBox->setChecked(true);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(fDialog->fEncodedMoveOrders.size(), fDialog->fLiteralMoveOrders.size());
    const std::vector<std::string> whole = memoLines();
    // The stopped run is to give two lines, so the full list must be clearly longer for the
    // difference to show.
    ASSERT_GT(whole.size(), 3u);
    // Stop from the walk's third event processing, after the second order found.
    int events = 0;
    // The walk calls this hook while it runs. Stop is pressed on the third call, and the real
    // event processing follows, as it would without the hook.
    fDialog->fProcessEvents = [&] {
        if (++events == 3)
            MoveOrderProgressDialog().StopButton->click();
        QCoreApplication::processEvents();
    };
    // The dialog still has the twelve plies, so the same walk runs again with only the stop added.
    RunDialog([](TMoveOrderDialog& d) {
        d.AllPossibleMoveOrdersCheckBox->setChecked(true);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(fDialog->fEncodedMoveOrders.size(), fDialog->fLiteralMoveOrders.size());
    // The kept orders must be the first two of the full walk in the same sequence, not just two of
    // them.
    EXPECT_EQ(memoLines(), std::vector<std::string>(whole.begin(), whole.begin() + 2));
    EXPECT_FALSE(MoveOrderProgressDialog().isVisible());
}

using testfiles::Texts;

// The dialog shown, with a piece library, as the program shows it.
class MoveOrderDialogShown : public MoveOrderDialogTest {
protected:
    void SetUp() override
    {
        // The base class makes the dialog first; the piece library must be in place before the
        // dialog is shown, not before it is made.
        MoveOrderDialogTest::SetUp();
        fLibrary = std::make_unique<T2DPieceLibraryPNG>();
        fLibrary->Setup();
        fLibrary->SetAnimationSpeed(0);
        SetMainFormPieceLibrary(fLibrary.get());
    }
    void TearDown() override
    {
        // The dialog is destroyed while the library still exists. Then the global pointer to the
        // library is cleared, since the fixture frees the library right after TearDown, and the
        // preferences go back to their defaults because a test changes a piece letter.
        fDialog.reset();
        SetMainFormPieceLibrary(nullptr);
        InitializeGlobalPreferences();
        MoveOrderDialogTest::TearDown();
    }
    static void Show(TMoveOrderDialog& d)
    {
        // A fixed size and a round of event processing settle the layout, so the squares and list
        // items have their places before the mouse events that follow.
        d.resize(800, 600);
        d.show();
        QCoreApplication::processEvents();
    }
    static std::vector<std::string> Pane(const TMoveOrderDialog& d)
    {
        std::vector<std::string> texts;
        for (int i = 0; i < d.CandidatePane->count(); ++i)
            texts.push_back(d.CandidatePane->item(i)->text().toStdString());
        return texts;
    }
    // Clicks the middle of the one item with exactly this text. Item rectangles are given in the
    // coordinates of the viewport, so the click goes there and not to the list widget.
    static void ClickCandidate(TMoveOrderDialog& d, const char* text)
    {
        const QList<QListWidgetItem*> found = d.CandidatePane->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text;
        QTest::mouseClick(d.CandidatePane->viewport(), Qt::LeftButton, {},
                          d.CandidatePane->visualItemRect(found.front()).center());
    }
    static void Drag(TMoveOrderDialog& d, SquareType from, SquareType to)
    {
        TChessDiagram2D& board = *d.fChessDiagram;
        const int q = board.fSquareWidthAndHeight;
        // Half a square is added to each corner so that the press and the release fall in the
        // middle of their squares. 13 to 33 drags from d2 to d4.
        const QPoint a = board.SquareTopLeft(from) + QPoint(q / 2, q / 2), b = board.SquareTopLeft(to) + QPoint(q / 2, q / 2);
        QTest::mousePress(&board, Qt::LeftButton, {}, a);
        QTest::mouseMove(&board, b);
        QTest::mouseRelease(&board, Qt::LeftButton, {}, b);
    }
    std::unique_ptr<T2DPieceLibraryPNG> fLibrary;
};

// A tree candidate that is not legal in its position is reported and kept out of the pane;
// a tree row that cannot be read (after 1.e4) is reported once and the dialog goes on from
// its line: Back, the pane and the board still work.
TEST_F(MoveOrderDialogShown, ACandidateThatCannotBePlayedIsLeftOutAndATreeFailureLeavesTheDialogUsable)
{
    const ChessBoardType start = TChessPosition::InitialBoard();
    const auto [afterE4, line] = Line({"e4"});
    const auto key = [](const ChessBoardType& board) { return MakeStringFromChessBoard(board).str(); };
    const fs::path tree = fRoot / "damaged.TKT";
    // The start has three candidates: e2 to e4, e2 to e5, which no pawn can play, and d2 to d4. In
    // the row after 1.e4, "#" takes the place of the candidates and cannot be read.
    MakeTree(tree, {{key(start), 3, 0, 0, 2000,
                     Join({EncodeCandidate({14, 34, 0, kDiacriticNone}), EncodeCandidate({14, 44, 0, kDiacriticNone}),
                           EncodeCandidate({13, 33, 0, kDiacriticNone})}),
                     ""},
                    {key(afterE4), 2, 0, 0, 2000, "#", EncodeUnCandidate(line[0])},
                    {key(Line({"d4"}).first), 1, 0, 0, 2000, "", ""}});
    OpenTree(tree);
    std::vector<std::string> shown;
    RunDialog([&](TMoveOrderDialog& d) {
        Show(d);
        EXPECT_EQ(Pane(d), (std::vector<std::string>{"e4", "d4"}));
        // The messages are taken now, so the list checked after the click holds only what the
        // click caused. They are compared once the dialog has closed.
        shown = Texts(fDialogs->TakeShown());
        ClickCandidate(d, "e4");
        // The move stays played although reading the candidates of the new position failed.
        EXPECT_EQ(d.fNumberOfPliesPlayed, 1);
        EXPECT_EQ(Texts(fDialogs->TakeShown()), std::vector<std::string>{kCommandFailedText});
        EXPECT_EQ(d.CandidatePane->count(), 0);
        QTest::mouseClick(d.ButtonBack, Qt::LeftButton);
        EXPECT_EQ(d.fNumberOfPliesPlayed, 0);
        EXPECT_EQ(Pane(d), (std::vector<std::string>{"e4", "d4"}));
        // After the failure and the step back, a move made on the board must still reach the line,
        // the grid and the diagram.
        Drag(d, 13, 33);
        EXPECT_EQ(d.fNumberOfPliesPlayed, 1);
        EXPECT_EQ(d.PastMovesGrid->item(0, 0)->text(), "1.d4");
        EXPECT_TRUE(BoardsAreEqual(d.fChessDiagram->GetBoard(), Line({"d4"}).first));
        d.hide();
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(shown, std::vector<std::string>{"Illegal candidate move ><"});
}

// The grid has the game window's notation font; candidates read and play with the piece
// letters of the preferences in force when the dialog opens, not those it was made with.
TEST_F(MoveOrderDialogShown, TheGridFontAndThePieceLettersOfToday)
{
    OpenTree(Tree("two", kTwoOrders));
    EXPECT_EQ(fDialog->PastMovesGrid->font().family(), NotationFontFamily());
    EXPECT_EQ(fDialog->PastMovesGrid->font().pixelSize(), 22);
    EXPECT_EQ(fDialog->PastMovesGrid->verticalHeader()->defaultSectionSize(), 30);
    // SetUp has already made the dialog, so this letter can only appear if the dialog reads the
    // preferences again when it opens.
    gPreferences.KnightLetter = 'S';
    RunDialog([&](TMoveOrderDialog& d) {
        Show(d);
        std::vector<std::string> pane = Pane(d);
        // Sorted because the order in the pane is not the point here; capital S comes before small
        // e.
        std::sort(pane.begin(), pane.end());
        EXPECT_EQ(pane, (std::vector<std::string>{"Sf3", "e4"}));
        // The text shown has to be playable as well: a click on "Sf3" must be understood as the
        // knight's move.
        ClickCandidate(d, "Sf3");
        EXPECT_EQ(d.fNumberOfPliesPlayed, 1);
        EXPECT_EQ(d.PastMovesGrid->item(0, 0)->text(), "1.Sf3");
        d.hide();
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(fDialogs->TakeShown().size(), 0u);
}

} // namespace
