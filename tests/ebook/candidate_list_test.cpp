// The candidate list of the ebook window: sorting, reading stored candidates, adding,
// glyphs, colour codes, the position's annotations and the commands' messages.

#include "MovePathTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QListWidget>
#include <QSpinBox>

#include "CandidateListBoxItem.h"
#include "CandidateSort.h"
#include "EditAssessmentDialog.h"
#include "ModalRunner.h"
#include "RunProgram.h"
#include "SqliteDb.h"
#include "TreeBook01.h"

using namespace movepathtest;

namespace {

// Numbers the candidates from 1, as the candidate array is indexed, and gives each its starting
// place as notation, so a sorted list can be read as a permutation. Either vector may be shorter
// or empty; the fields it does not reach keep their defaults.
TCandidateArray MakeCandidates(const std::vector<std::pair<InformantRateType, int>>& rateAndTotal,
                               const std::vector<int>& assessments)
{
    TCandidateArray candidates;
    const std::size_t n = std::max(rateAndTotal.size(), assessments.size());
    for (std::size_t i = 0; i < n; ++i) {
        TCandidateRecord& c = candidates[static_cast<int>(i) + 1];
        c.Notation = Str255(std::to_string(i + 1));
        if (i < rateAndTotal.size()) {
            c.Rate = rateAndTotal[i].first;
            // The total is kept in 16 unsigned bits. The 40000 used below fits there, but would
            // turn negative in a signed 16-bit value and sort behind 3.
            c.TotalPositions = static_cast<std::uint16_t>(rateAndTotal[i].second);
        }
        if (i < assessments.size())
            c.NumericAssessment = static_cast<std::int16_t>(assessments[i]);
    }
    return candidates;
}

// Joins the notations of candidates 1 to n. With the one-digit names from MakeCandidates, "3142"
// means that the third candidate now stands first and the second one last.
std::string Order(const TCandidateArray& candidates, int n)
{
    std::string out;
    for (int i = 1; i <= n; ++i)
        out += candidates[i].Notation.str();
    return out;
}

TEST(CandidateSortTest, OrderForBothSidesToMove)
{
    const int none = kNoNumericAssessment;
    struct Case {
        const char* name;
        TSortCandidatesBy sortBy;
        bool whiteToMove;
        std::vector<std::pair<InformantRateType, int>> rates;
        std::vector<int> assessments;
        const char* order;
    };
    // For the assessments 0, none, 35, -20, White wants the highest first: 35, 0, -20, none, which
    // is "3142". Black gets the exact reverse, "2413", so a missing assessment ranks below every
    // number here and comes first for Black. The rate cases leave the assessments empty, and the
    // assessment cases leave the rates empty.
    const Case cases[] = {
        {"assessment, White", kSortCandidatesByNumericAssessment, true, {}, {0, none, 35, -20}, "3142"},
        {"assessment, Black", kSortCandidatesByNumericAssessment, false, {}, {0, none, 35, -20}, "2413"},
        {"equal assessments keep order", kSortCandidatesByNumericAssessment, true, {}, {5, 5}, "12"},
        {"equal rates, more variations first", kSortCandidatesByInformantRate, true,
         {{kEqual, 3}, {kEqual, 40000}}, {}, "21"},
        {"Black prefers black better", kSortCandidatesByInformantRate, false,
         {{kEqual, 9}, {kBlackBetter, 1}}, {}, "21"},
        {"White prefers white ahead", kSortCandidatesByInformantRate, true,
         {{kBlackAd, 5}, {kEqual, 1}, {kWhiteAd, 1}}, {}, "321"},
        {"not at all", kSortCandidatesNotAtAll, true, {}, {0, 35}, "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCandidateArray candidates = MakeCandidates(c.rates, c.assessments);
        const int n = static_cast<int>(std::max(c.rates.size(), c.assessments.size()));
        SortCandidates(candidates, n, c.sortBy, c.whiteToMove, false);
        EXPECT_EQ(Order(candidates, n), c.order);
    }
}

// The rate depends only on the entry's position in the box, so reordering the entries changes what
// a choice means. The checks cover entry 0, which stands for no rate, both winning ends and the
// equal entry.
TEST(InformantRateBoxTest, EntriesGiveRates)
{
    EXPECT_EQ(RateOfInformantRateBoxEntry(0), kNoRate);
    EXPECT_EQ(RateOfInformantRateBoxEntry(1), kWhiteWins);
    EXPECT_EQ(RateOfInformantRateBoxEntry(4), kEqual);
    EXPECT_EQ(RateOfInformantRateBoxEntry(9), kBlackWins);
}

// Adds list helpers to the window fixture. ListTexts reads what the pane holds, AddMove changes
// the position in memory, and StoredCandidateText reads the ebook file, so a test can tell shown,
// pending and stored candidates apart.
struct CandidateListTest : EbookWindowTest {
    std::vector<std::string> ListTexts() const
    {
        std::vector<std::string> out;
        for (int row = 0; row < window->CandidatePane->count(); ++row) {
            // qobject_cast gives null for a row with no widget or one of another class; such a row
            // contributes its plain item text instead, which keeps the result at one entry per
            // row.
            auto* item = qobject_cast<TCandidateListBoxItem*>(
                window->CandidatePane->itemWidget(window->CandidatePane->item(row)));
            out.push_back(item ? item->fMoveNotation : window->CandidatePane->item(row)->text().toStdString());
        }
        return out;
    }

    void AddMove(const char* san)
    {
        // The move is worked out in a separate parser, so the window stays on its position while
        // the candidate is added. A failing ASSERT leaves only this helper, not the test that
        // called it.
        TChessParser parser;
        parser.SetBoard(*window->fParser->GetBoard());
        parser.SetNotation(san);
        ASSERT_TRUE(parser.NotationIsLegal()) << san;
        window->AddCandidate(parser.GetChessMove(), Str255(san));
        // Marks the position as changed by hand, so that a later update of the book has something
        // to write.
        window->fBookNeedsUpdated = true;
    }

    std::string StoredCandidateText()
    {
        // Opens the ebook file through a database object of its own, so only what has reached the
        // file is seen, not the window's record in memory. Rows with no candidates are skipped, so
        // the result is clear only while a single position has some.
        TSqliteDatabase db;
        db.Open(window->GetFileName(), false, true);
        return db.QueryText("SELECT fcandidate_moves FROM tMainPosition WHERE fcandidate_moves <> ''");
    }
};

// Candidate 2 is e2 to e5, which is illegal from the starting position. It must go without taking
// d4 with it, and d4 must keep its glyph although it moves up from place 3 to place 2.
TEST_F(CandidateListTest, IllegalStoredCandidateDroppedAloneLaterOnesKept)
{
    {
        // The block ends this book object before the window opens the same file.
        TBook45 book;
        ASSERT_TRUE(book.CreateDatabase(File("bad.4MD")));
        book.OpenDatabase(File("bad.4MD"));
        TPositionInformation info;
        info.Board = TChessPosition::InitialBoard();
        info.NumberOfCandidates = 3;
        info.CandidateArray[1].Move = ChessMoveType{Sq("e2"), Sq("e4"), 0, kDiacriticNone};
        info.CandidateArray[2].Move = ChessMoveType{Sq("e2"), Sq("e5"), 0, kDiacriticNone};
        info.CandidateArray[3].Move = ChessMoveType{Sq("d2"), Sq("d4"), 0, 2};
        book.UpdateEverything(info);
        // Gives each legal candidate a row for the position it leads to; boards[1] is the board
        // after the first move of the line.
        for (const char* san : {"e4", "d4"}) {
            TPositionInformation child;
            child.Board = PlayLine({san}).boards[1];
            book.UpdateEverything(child);
        }
    }
    Open("bad.4MD", false);
    const std::vector<std::string> shown = ShownTexts();
    ASSERT_FALSE(shown.empty());
    // The message may come more than once, but no other text is accepted.
    for (const std::string& text : shown)
        EXPECT_EQ(text, "Illegal move found.");
    EXPECT_EQ(ListTexts(), (std::vector<std::string>{"e4", "d4!"}));
    // The test sets no changed flag itself, so dropping the bad candidate must be enough for this
    // call to store the shortened list.
    window->UpdateTheBook();
    TPositionInformation stored;
    stored.Board = TChessPosition::InitialBoard();
    window->fBook->FillInEverything(stored);
    EXPECT_EQ(stored.NumberOfCandidates, 2);
}

// The sqlite3 tool's output for one command on an ebook; a missing tool fails the test.
std::string Sqlite3(const std::string& file, const std::string& command)
{
    // EXPECT is used because the fatal ASSERT macros return without a value and so cannot stand in
    // a function that returns a string. After a failure here the function still runs on.
    const std::string sqlite3 = FindProgram({"sqlite3"});
    EXPECT_FALSE(sqlite3.empty()) << "sqlite3 is missing (Debian package sqlite3)";
    int status = -1;
    const std::string out = RunProgram(sqlite3, {file, command}, "", true, &status);
    EXPECT_EQ(status, 0) << out;
    return out;
}

// A store error met while the list is read (a damaged child row, a damaged reference tree)
// drops no candidate, comes once, and leaves the ebook's rows as they were.
TEST_F(CandidateListTest, StoreErrorsKeepEveryCandidateAndWriteNothing)
{
    struct Case {
        const char* name;
        bool damagedChild;
        bool damagedTree;
    };
    const Case cases[] = {{"damaged child row", true, false}, {"damaged reference tree", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets an ebook named after it, so the damage done in one cannot reach the
        // other.
        const std::string ebook = File(std::string(c.name) + ".4MD");
        {
            TBook45 book;
            ASSERT_TRUE(book.CreateDatabase(ebook));
            book.OpenDatabase(ebook);
            TPositionInformation root;
            root.Board = TChessPosition::InitialBoard();
            root.NumberOfCandidates = 3;
            root.TotalVariationsInTree = 3;
            root.CandidateArray[1].Move = ChessMoveType{Sq("e2"), Sq("e4"), 0, kDiacriticNone};
            root.CandidateArray[2].Move = ChessMoveType{Sq("d2"), Sq("d4"), 0, kDiacriticNone};
            root.CandidateArray[3].Move = ChessMoveType{Sq("c2"), Sq("c4"), 0, 2};
            book.UpdateEverything(root);
            // The order of writing matters: the root takes row 1 and the child after e4 row 2, and
            // the SQL statements below address these rows by number.
            for (const char* san : {"e4", "d4", "c4"}) {
                TPositionInformation child;
                child.Board = PlayLine({san}).boards[1];
                book.UpdateEverything(child);
            }
        }
        // The first child row (after e4) gets a rate no ebook holds.
        if (c.damagedChild)
            Sqlite3(ebook, "UPDATE tMainPosition SET fbacksolved_informant_rate = 99 WHERE rowid = 2");
        const std::string tree = File("damaged.TKT");
        if (c.damagedTree) {
            // The table has the expected name but only a column x, so the tree opens and a later
            // query for fboard fails. That is why the message is searched for that column name.
            Sqlite3(tree, "CREATE TABLE tMainPosition(x)");
            gTalliskTreeBook = new TTreeBook01;
            gTalliskTreeBook->OpenDatabase(tree);
        }

        const std::string name = std::string(c.name) + ".4MD";
        Open(name, false);
        const std::vector<std::string> shown = ShownTexts();
        // One message is expected although three candidates are read, so the error must not be
        // repeated for each of them.
        ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
        EXPECT_NE(shown[0].find(c.damagedChild ? "damaged" : "fboard"), std::string::npos) << shown[0];
        EXPECT_EQ(ListTexts(), (std::vector<std::string>{"e4", "d4", "c4!"}));
        EXPECT_TRUE(BoardsAreEqual(*window->fParser->GetBoard(), TChessPosition::InitialBoard()));

        // Leaving the position and closing the window write nothing to the root or the damaged row.
        const char* const rows = "SELECT * FROM tMainPosition WHERE rowid IN (1, 2)";
        // Taken after the list was read and the error shown, so the comparisons below cover
        // leaving the position and closing the window. The damaged rate is part of the text and
        // must survive as well.
        const std::string rowsBefore = Sqlite3(ebook, rows);
        DragLine("d2d4");
        EXPECT_EQ(Sqlite3(ebook, rows), rowsBefore);
        window->close();
        // Carries out pending deleteLater calls now instead of at some later turn of the event
        // loop, so anything written while the window is destroyed shows up in the next comparison.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(Sqlite3(ebook, rows), rowsBefore);

        // A glyph on the first candidate meets the error once and puts the board back.
        Open(name, false);
        window->JumpToBoard(TChessPosition::InitialBoard());
        // Taking the texts also empties the collection. Messages from opening and jumping are
        // thrown away here, so the count below belongs to the glyph alone.
        ShownTexts();
        window->CandidatePane->setCurrentRow(0);
        window->ChangeDiacriticTo(static_cast<DiacriticType>(3));
        EXPECT_EQ(ShownTexts().size(), 1u);
        EXPECT_EQ(window->fPositionInformation->NumberOfCandidates, 3);
        EXPECT_TRUE(BoardsAreEqual(*window->fParser->GetBoard(), TChessPosition::InitialBoard()));
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The closed window may have been destroyed by the deferred deletes, so the pointer is
        // cleared before the next round opens another one.
        window = nullptr;
        ShownTexts();
        // The tree goes only after the window that may read it is closed, and the global is reset
        // so that the next user does not find a deleted object. Deleting null does nothing, so the
        // case without a tree can pass here too.
        delete gTalliskTreeBook;
        gTalliskTreeBook = nullptr;
    }
}

TEST_F(CandidateListTest, NewChildInheritsFromParentAndLimitIsThirty)
{
    Open("new.4MD", true);
    // A reference to the window's own record: the assignments below edit the live position, and
    // the later checks see what AddCandidate did to it.
    TPositionInformation& info = *window->fPositionInformation;
    // The two rates differ, which lets the check on the candidate's Rate show that it comes from
    // the child's backsolved rate, kUnclear, and not from the static one.
    info.StaticInformantRate = kWhiteAd;
    info.BacksolvedInformantRate = kUnclear;
    info.OpeningCode = decltype(info.OpeningCode)("C20");
    info.Certainty = 2;
    AddMove("e4");
    EXPECT_TRUE(ShownTexts().empty());

    // Read back from the book by board. Rates, opening code and certainty come from the parent,
    // while the child starts with a total of 1 and no candidates of its own.
    TPositionInformation child;
    child.Board = PlayLine({"e4"}).boards[1];
    window->fBook->FillInEverything(child);
    EXPECT_EQ(child.StaticInformantRate, kWhiteAd);
    EXPECT_EQ(child.BacksolvedInformantRate, kUnclear);
    EXPECT_EQ(child.OpeningCode.str(), "C20");
    EXPECT_EQ(child.Certainty, 2);
    EXPECT_EQ(child.TotalVariationsInTree, 1);
    EXPECT_EQ(child.NumericAssessment, kNoNumericAssessment);
    EXPECT_EQ(child.NumberOfCandidates, 0);
    // The new candidate is annotated from the child at once.
    EXPECT_EQ(info.CandidateArray[1].Rate, kUnclear);
    EXPECT_EQ(info.CandidateArray[1].TotalPositions, 1);

    // An illegal move does not stay counted.
    window->AddCandidate(ChessMoveType{Sq("e2"), Sq("e5"), 0, kDiacriticNone}, Str255("e5"));
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"AddCandidate() Illegal move."});
    EXPECT_EQ(info.NumberOfCandidates, 1);

    // Only the count is raised; the entries behind it stay unfilled. The limit is therefore judged
    // by the count alone, and the refused d4 must leave it unchanged.
    info.NumberOfCandidates = kMaxCandidates;
    AddMove("d4");
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"AddCandidate() No more candidates can be added."});
    EXPECT_EQ(info.NumberOfCandidates, kMaxCandidates);
}

TEST_F(CandidateListTest, GlyphWithoutHighlightGoesToLastMoveAndIsStoredAtOnce)
{
    Open("new.4MD", true);
    DragLine("e2e4");
    ASSERT_EQ(window->fPositionInformation->NumberOfCandidates, 0);
    // The position after e4 has no candidates, so the glyph goes to the move that led here. That
    // move also becomes a candidate of the position before it, where none had been added.
    window->ChangeDiacriticTo(kDiacriticGood);
    EXPECT_TRUE(ShownTexts().empty());
    EXPECT_EQ(Notations(), std::vector<std::string>{"e4!"});

    TPositionInformation start;
    start.Board = TChessPosition::InitialBoard();
    // No call to UpdateTheBook comes before this read, so the glyph must have been written by
    // ChangeDiacriticTo itself.
    window->fBook->FillInEverything(start);
    ASSERT_EQ(start.NumberOfCandidates, 1);
    EXPECT_EQ(start.CandidateArray[1].Move.Diacritic, kDiacriticGood);

    window->BackOnePly();
    EXPECT_EQ(ListTexts(), std::vector<std::string>{"e4!"});
    // With a candidate highlighted the glyph goes to it.
    window->ChangeDiacriticTo(kDiacriticDubious);
    // The test selects no row after going back, so the list must highlight its first row by
    // itself. The new glyph replaces the old one: "e4!" becomes "e4?!", not "e4!?!".
    EXPECT_EQ(ListTexts(), std::vector<std::string>{"e4?!"});
}

TEST_F(CandidateListTest, ColourCodesStoredAsDigitsAndToggleBack)
{
    Open("new.4MD", true);
    AddMove("e4");
    window->FillCandidatePane();
    struct Step {
        TCandidateColorMark mark;
        const char* stored;
    };
    // The marks follow the closing brace as digits: 1 for green, 2 for yellow, 3 for red. Each
    // mark toggles on its own, so a second green turns "}123" into "}23", and after all six steps
    // only the brace is left.
    for (const Step& s : {Step{kMarkGreen, "}1"}, Step{kMarkYellow, "}12"}, Step{kMarkRed, "}123"},
                          Step{kMarkGreen, "}23"}, Step{kMarkYellow, "}3"}, Step{kMarkRed, "}"}}) {
        // Cleared before every step, so each mark has to set the flag again for UpdateTheBook to
        // store it.
        window->fBookNeedsUpdated = false;
        window->MarkSelectedCandidate(s.mark);
        EXPECT_TRUE(window->fBookNeedsUpdated);
        EXPECT_EQ(window->HighlightedCandidate(), 1);
        window->UpdateTheBook();
        const std::string text = StoredCandidateText();
        // Compares everything from the first brace to the end. Without a brace, substr would throw
        // and the test would fail.
        EXPECT_EQ(text.substr(text.find('}')), s.stored);
    }
    auto* item = qobject_cast<TCandidateListBoxItem*>(window->CandidatePane->itemWidget(window->CandidatePane->item(0)));
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->fColorCodeRed || item->fColorCodeGreen || item->fColorCodeYellow);
}

TEST_F(CandidateListTest, CommandMessages)
{
    // The cases for the locked book keep pointers into this string, so it has to outlive them.
    const std::string readOnly = "This book was opened \"read only.\"";
    Open("new.4MD", true);
    struct Case {
        const char* name;
        std::function<void(TEbookWindow&)> run;
        const char* message;
    };
    // Run on a new ebook with no candidates, no assessment and no other positions. Each command
    // must give exactly one message, so an extra one fails too.
    const Case empty[] = {
        {"delete", [](TEbookWindow& w) { w.DeleteHighlightedCandidate(); }, "No candidate is highlighted."},
        {"mark", [](TEbookWindow& w) { w.MarkSelectedCandidate(kMarkRed); }, "No candidate is highlighted."},
        {"up", [](TEbookWindow& w) { w.MoveCandidateUp(); }, "No candidate move is highlighted."},
        {"no assessment", [](TEbookWindow& w) { w.AskToDeleteAssessment(); },
         "This position has no numeric assessment."},
        {"no transpositions", [](TEbookWindow& w) { w.AddMovesThatTranspose(); },
         "No moves were found that transposed to any existing positions."},
        {"no tree", [](TEbookWindow& w) { w.AddMovesThatReachAncestraPositions(); },
         "The Ancestra database is not loaded."},
    };
    for (const Case& c : empty) {
        SCOPED_TRACE(c.name);
        c.run(*window);
        EXPECT_EQ(ShownTexts(), std::vector<std::string>{c.message});
    }

    AddMove("e4");
    AddMove("d4");
    window->FillCandidatePane();
    window->CandidatePane->setCurrentRow(0);
    window->MoveCandidateUp();
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"The candidate move is already on top."});
    // Moves e4 from place 1 to place 2, and the highlight goes with it. HighlightedCandidate
    // counts from 1 while the pane's rows count from 0, so row 1 is reported as 2.
    window->MoveCandidateDown();
    EXPECT_EQ(ListTexts(), (std::vector<std::string>{"d4", "e4"}));
    EXPECT_EQ(window->HighlightedCandidate(), 2);
    window->MoveCandidateDown();
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"The candidate move is already at the bottom."});

    window->SetReadOnly(true);
    ShownTexts();
    // Candidate 2 is still highlighted, so moving up or deleting would be possible in a writable
    // book, and the refusal comes from the lock alone. Deleting has a wording of its own.
    const Case locked[] = {
        {"up", [](TEbookWindow& w) { w.MoveCandidateUp(); }, readOnly.c_str()},
        {"glyph", [](TEbookWindow& w) { w.ChangeDiacriticTo(kDiacriticGood); }, readOnly.c_str()},
        {"mark", [](TEbookWindow& w) { w.MarkSelectedCandidate(kMarkGreen); }, readOnly.c_str()},
        {"assessment", [](TEbookWindow& w) { w.AskToEditAssessment(); }, readOnly.c_str()},
        {"transpose", [](TEbookWindow& w) { w.AddMovesThatTranspose(); }, readOnly.c_str()},
        {"delete", [](TEbookWindow& w) { w.DeleteHighlightedCandidate(); },
         "The ebook is currently \"Read Only\" so no changes will be made."},
    };
    for (const Case& c : locked) {
        SCOPED_TRACE(c.name);
        c.run(*window);
        EXPECT_EQ(ShownTexts(), std::vector<std::string>{c.message});
    }
    EXPECT_EQ(window->fPositionInformation->NumberOfCandidates, 2);
}

TEST_F(CandidateListTest, DeleteMovesHighlightAndKeepsChild)
{
    Open("new.4MD", true);
    for (const char* san : {"e4", "d4", "c4"})
        AddMove(san);
    window->FillCandidatePane();
    // Row 2 is c4, the last one. After its deletion the highlight falls back to the new last
    // candidate, number 2; after deleting the first row it stays on place 1, now d4.
    window->CandidatePane->setCurrentRow(2);
    window->DeleteHighlightedCandidate();
    EXPECT_EQ(ListTexts(), (std::vector<std::string>{"e4", "d4"}));
    EXPECT_EQ(window->HighlightedCandidate(), 2);
    window->CandidatePane->setCurrentRow(0);
    window->DeleteHighlightedCandidate();
    EXPECT_EQ(ListTexts(), std::vector<std::string>{"d4"});
    EXPECT_EQ(window->HighlightedCandidate(), 1);
    // Deleting a candidate removes the move from the list only; the position it led to stays in
    // the book.
    EXPECT_TRUE(window->fBook->BoardExists(PlayLine({"c4"}).boards[1]));
}

TEST_F(CandidateListTest, MovesThatTransposeJoinTheList)
{
    {
        TBook45 book;
        ASSERT_TRUE(book.CreateDatabase(File("tree.4MD")));
        book.OpenDatabase(File("tree.4MD"));
        // After d4 e6 the move e4 gives the same board as the end of the first line, e4 e6 d4.
        // That is the one transposition to be found.
        WriteTree(book, {{"e4", "e6", "d4"}, {"d4", "e6"}});
    }
    Open("tree.4MD", false);
    window->JumpToBoard(PlayLine({"d4", "e6"}).boards[2]);
    ASSERT_EQ(window->fPositionInformation->NumberOfCandidates, 0);
    window->AddMovesThatTranspose();
    EXPECT_TRUE(ShownTexts().empty());
    EXPECT_EQ(ListTexts(), std::vector<std::string>{"e4"});
    TPositionInformation stored;
    stored.Board = PlayLine({"d4", "e6"}).boards[2];
    // Read without an UpdateTheBook call, so the added move must already be stored. The second
    // search finds nothing, because e4 is in the list by then.
    window->fBook->FillInEverything(stored);
    EXPECT_EQ(stored.NumberOfCandidates, 1);
    window->AddMovesThatTranspose();
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"No moves were found that transposed to any existing positions."});
}

TEST_F(CandidateListTest, PositionAnnotations)
{
    Open("new.4MD", true);
    // A leaf position: the static rate sets the backsolved rate too.
    window->InformantRateBox->setCurrentIndex(3);
    // Setting the index from code does not emit activated, which Qt sends only for a choice by the
    // user, so the signal is emitted by hand.
    emit window->InformantRateBox->activated(3);
    EXPECT_EQ(window->fPositionInformation->StaticInformantRate, kWhiteAd);
    EXPECT_EQ(window->fPositionInformation->BacksolvedInformantRate, kWhiteAd);
    EXPECT_EQ(window->BacksolvedInformantRateLabel->property("InformantLetter").toString(), "k");
    EXPECT_FALSE(window->BacksolvedInformantRateLabel->pixmap().isNull());
    EXPECT_EQ(window->InformantRateBox->itemData(3).toString(), "k");
    EXPECT_TRUE(window->fBookNeedsUpdated);

    window->CertaintyTrackBar->setValue(2);
    EXPECT_EQ(window->fPositionInformation->Certainty, 2);

    int minimum = 0, maximum = 0;
    // Stands in for the user, so the dialog does not block the test. The cast is unchecked and
    // relies on the assessment dialog being the one run, so the previous runner is put back right
    // after the call.
    const TModalRunner previous = SetModalRunner([&](QDialog& d) {
        auto* dialog = static_cast<TEditAssessmentDialog*>(&d);
        EXPECT_EQ(dialog->windowTitle(), "Edit Numeric Assessment");
        minimum = dialog->NumericAssessmentSpinEdit->minimum();
        maximum = dialog->NumericAssessmentSpinEdit->maximum();
        EXPECT_EQ(dialog->NumericAssessmentSpinEdit->value(), 0);
        dialog->NumericAssessmentSpinEdit->setValue(35);
        return int(QDialog::Accepted);
    });
    window->AskToEditAssessment();
    SetModalRunner(previous);
    // The range is symmetric and leaves out -32768, the lowest signed 16-bit value.
    EXPECT_EQ(minimum, -32767);
    EXPECT_EQ(maximum, 32767);
    EXPECT_EQ(window->fPositionInformation->NumericAssessment, 35);
    EXPECT_EQ(window->NumericAssessmentPane->text(), "+35");

    // Answers are queued before the command that asks. No must keep the 35; Yes must put back the
    // marker for a missing assessment and empty the pane. Both questions are collected and checked
    // together afterwards.
    dialogs->QueueAnswer(TYesNoResult::kNo);
    window->AskToDeleteAssessment();
    EXPECT_EQ(window->fPositionInformation->NumericAssessment, 35);
    dialogs->QueueAnswer(TYesNoResult::kYes);
    window->AskToDeleteAssessment();
    EXPECT_EQ(window->fPositionInformation->NumericAssessment, kNoNumericAssessment);
    EXPECT_EQ(window->NumericAssessmentPane->text(), "");
    EXPECT_EQ(ShownTexts(), std::vector<std::string>(2, "Are you sure you want to delete the assessment?"));

    window->UpdateTheBook();
    TPositionInformation stored;
    stored.Board = TChessPosition::InitialBoard();
    window->fBook->FillInEverything(stored);
    EXPECT_EQ(stored.StaticInformantRate, kWhiteAd);
    EXPECT_EQ(stored.Certainty, 2);
}

TEST_F(CandidateListTest, EditButtonPopsUpTheCandidateMenu)
{
    Open("new.4MD", true);
    AddMove("e4");
    AddMove("d4");
    window->FillCandidatePane();
    QStringList entries;
    for (QAction* action : window->CandidateItemPopupMenu->actions())
        entries << (action->isSeparator() ? "-" : action->text());
    // Separators count as actions, so the order fixes the indexes: actions()[1], triggered below,
    // is "!".
    EXPECT_EQ(entries.join("|").toStdString(),
              "(none)|!|!?|!!|?|?!|??|-|Move Down|Move Up|Delete Candidate|-|Color Code Red|Color Code Yellow|"
              "Color Code Green");
    auto* second = qobject_cast<TCandidateListBoxItem*>(window->CandidatePane->itemWidget(window->CandidatePane->item(1)));
    ASSERT_NE(second, nullptr);
    // No row is selected beforehand. The click must highlight the button's own row as well as open
    // the menu, or the glyph would go to another candidate than d4.
    second->fCandidateEditButton->click();
    EXPECT_TRUE(window->CandidateItemPopupMenu->isVisible());
    EXPECT_EQ(window->HighlightedCandidate(), 2);
    window->CandidateItemPopupMenu->actions()[1]->trigger();
    // Triggering an action from code does not close the menu, so it is hidden by hand.
    window->CandidateItemPopupMenu->hide();
    EXPECT_EQ(ListTexts(), (std::vector<std::string>{"e4", "d4!"}));
}

} // namespace

// The list keeps its rows and item widgets from one position to the next: each shown row
// must show the new position's candidate, its marks included, and extra rows must go.
TEST_F(CandidateListTest, RowsRefilledAtEveryMoveShowTheNewCandidates)
{
    {
        TBook45 book;
        ASSERT_TRUE(book.CreateDatabase(File("rows.4MD")));
        book.OpenDatabase(File("rows.4MD"));
        // The positions visited have 2, 3, 1, 3 and 2 candidates in turn, so rows have to be both
        // added and removed along the way.
        WriteTree(book, {{"e4", "e5", "Nf3"}, {"e4", "c5"}, {"e4", "e6"}, {"d4"}});
        book.CloseDatabase();
    }
    Open("rows.4MD", false);
    // Turns sorting off, so the expected lists follow the stored order. The pane is filled again
    // afterwards to apply it.
    gPreferences.SortCandidatesBy = kSortCandidatesNotAtAll;
    auto shown = [&] {
        std::vector<std::string> out;
        for (int row = 0; row < window->CandidatePane->count(); ++row) {
            auto* item = qobject_cast<TCandidateListBoxItem*>(
                window->CandidatePane->itemWidget(window->CandidatePane->item(row)));
            // Returns a text that matches no expected list, so a row without its widget shows up
            // plainly in the failure.
            if (!item)
                return std::vector<std::string>{"no item widget"};
            QCoreApplication::processEvents();
            // The notation part's text is what the row paints; a green mark shows as "+".
            out.push_back(item->fNotationText->fText + (item->fColorCodeGreenRoundRect->isVisibleTo(item) ? "+" : ""));
        }
        return out;
    };
    window->FillCandidatePane();
    EXPECT_EQ(shown(), (std::vector<std::string>{"e4", "d4"}));
    window->CandidatePane->setCurrentRow(0);
    window->PlayHighlightedCandidate();
    window->CandidatePane->setCurrentRow(1);
    window->MarkSelectedCandidate(kMarkGreen);
    window->FillCandidatePane();
    EXPECT_EQ(shown(), (std::vector<std::string>{"...e5", "...c5+", "...e6"}));
    window->CandidatePane->setCurrentRow(0);
    window->PlayHighlightedCandidate();
    // The marked second row must be gone here. Back at the three replies, the mark has to return
    // on c5 and on no other row, though the test never calls UpdateTheBook itself.
    EXPECT_EQ(shown(), std::vector<std::string>{"Nf3"});
    window->BackOnePly();
    EXPECT_EQ(shown(), (std::vector<std::string>{"...e5", "...c5+", "...e6"}));
    window->BackOnePly();
    EXPECT_EQ(shown(), (std::vector<std::string>{"e4", "d4"}));
    EXPECT_EQ(window->CandidatePane->currentRow(), 0);
}
