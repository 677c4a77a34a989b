// Merging ebooks: the merge rules as tables, Add Ebook and Import Ebook over fixture
// ebooks made with the store.

#include "MovePathTestSupport.h"
#include "WholeEbookTestSupport.h"

#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QSpinBox>

#include "MergeDialogs.h"
#include "MergeRules.h"
#include "ModalRunner.h"
#include "WalkProgressDialog.h"

using namespace movepathtest;

namespace {

TCandidateRecord Candidate(const ChessMoveType& move, bool green = false, bool yellow = false, bool red = false)
{
    TCandidateRecord c;
    c.Move = move;
    c.GreenHighlight = green;
    c.YellowHighlight = yellow;
    c.RedHighlight = red;
    return c;
}

TEST(MergeRulesTest, BlanksFilledValuesKept)
{
    TPositionInformation other;
    other.NumericAssessment = 40;
    other.StaticInformantRate = kWhiteAd;
    other.BacksolvedInformantRate = kWhiteBetter;
    other.OpeningCode = "C60";
    other.Certainty = 2;
    other.TotalVariationsInTree = 7;
    other.fScriptCommands = {"DA1234"};
    for (bool add : {true, false}) {
        SCOPED_TRACE(add);
        TPositionInformation blank;
        MakeEmptyPosition(blank, ChessBoardType{});
        blank.TotalVariationsInTree = 1;
        std::vector<std::string> mine{"B"};
        if (add)
            MergeForAdd(blank, mine, other, {"A"});
        else
            MergeForImport(blank, mine, true, other, {"A"});
        EXPECT_EQ(blank.NumericAssessment, 40);
        EXPECT_EQ(blank.StaticInformantRate, kWhiteAd);
        EXPECT_EQ(blank.BacksolvedInformantRate, kWhiteBetter);
        EXPECT_EQ(blank.OpeningCode.str(), "C60");
        EXPECT_EQ(blank.Certainty, 2);
        EXPECT_EQ(blank.fScriptCommands.size(), add ? 1u : 0u);
        EXPECT_EQ(blank.TotalVariationsInTree, add ? 1 : 7);
        EXPECT_EQ(mine, add ? (std::vector<std::string>{"B", "A"}) : (std::vector<std::string>{"A", "B"}));

        TPositionInformation kept;
        kept.NumericAssessment = -5;
        kept.StaticInformantRate = kEqual;
        kept.BacksolvedInformantRate = kEqual;
        kept.OpeningCode = "B20";
        kept.Certainty = 1;
        kept.TotalVariationsInTree = 3;
        kept.fScriptCommands = {"H144"};
        std::vector<std::string> none;
        if (add)
            MergeForAdd(kept, none, other, {});
        else
            MergeForImport(kept, none, false, other, {});
        EXPECT_EQ(kept.NumericAssessment, -5);
        EXPECT_EQ(kept.StaticInformantRate, kEqual);
        EXPECT_EQ(kept.BacksolvedInformantRate, kEqual);
        EXPECT_EQ(kept.OpeningCode.str(), "B20");
        EXPECT_EQ(kept.Certainty, 1);
        EXPECT_EQ(kept.TotalVariationsInTree, 3);
        EXPECT_EQ(kept.fScriptCommands, std::vector<std::string>{"H144"});
        EXPECT_TRUE(none.empty());
    }
}

TEST(MergeRulesTest, CandidatesAppendedUpToThirtyWithGlyphsAndMarks)
{
    TPositionInformation mine, other;
    for (int i = 1; i <= 28; ++i)
        mine.CandidateArray[i] = Candidate(ChessMoveType{static_cast<SquareType>(i), 40, 0, kDiacriticNone});
    mine.NumberOfCandidates = 28;
    // One the same move (other glyph), five new ones.
    other.CandidateArray[1] = Candidate(ChessMoveType{1, 40, 0, kDiacriticGood});
    for (int i = 2; i <= 6; ++i)
        other.CandidateArray[i] = Candidate(ChessMoveType{static_cast<SquareType>(i), 50, 0, kDiacriticGood}, true,
                                            false, true);
    other.NumberOfCandidates = 6;
    AppendMissingCandidates(mine, other);
    EXPECT_EQ(mine.NumberOfCandidates, 30);
    EXPECT_EQ(mine.CandidateArray[1].Move.Diacritic, kDiacriticNone);
    EXPECT_EQ(mine.CandidateArray[29].Move.ToSquare, 50);
    EXPECT_EQ(mine.CandidateArray[29].Move.Diacritic, kDiacriticGood);
    EXPECT_TRUE(mine.CandidateArray[29].GreenHighlight && mine.CandidateArray[29].RedHighlight);
    EXPECT_EQ(mine.CandidateArray[30].Move.FromSquare, 3);
}

TEST(MergeRulesTest, ColorFilter)
{
    struct Case {
        TColorFilter filter;
        const char* left;
    };
    const Case cases[] = {
        {{false, false, false}, "gyrn"}, {{true, false, false}, "yrn"}, {{false, true, false}, "grn"},
        {{false, false, true}, "gyn"},   {{true, true, true}, "n"},
    };
    for (const Case& c : cases) {
        TPositionInformation record;
        record.CandidateArray[1] = Candidate(ChessMoveType{1, 20, 0, kDiacriticNone}, true);
        record.CandidateArray[2] = Candidate(ChessMoveType{2, 20, 0, kDiacriticNone}, false, true);
        record.CandidateArray[3] = Candidate(ChessMoveType{3, 20, 0, kDiacriticNone}, false, false, true);
        record.CandidateArray[4] = Candidate(ChessMoveType{4, 20, 0, kDiacriticNone});
        record.NumberOfCandidates = 4;
        ApplyColorFilter(record, c.filter);
        std::string left;
        for (int i = 1; i <= record.NumberOfCandidates; ++i)
            left += "gyrn"[record.CandidateArray[i].Move.FromSquare - 1];
        EXPECT_EQ(left, c.left);
    }
}

struct MergeTest : EbookWindowTest {
    TModalRunner previous;
    std::string picked;
    void SetUp() override
    {
        EbookWindowTest::SetUp();
        SetPausesBeforeHiding(false);
        gPreferences.WantsRealTimeBackSolving = false;
        gPreferences.ImportBookAddNamedPositions = true;
        gPreferences.ImportBookIgnoreRedColorCode = false;
        gPreferences.ImportBookIgnoreYellowColorCode = false;
        gPreferences.ImportBookIgnoreGreenColorCode = false;
        gPreferences.ImportBookMaximumPlyDepth = 500;
        previous = SetModalRunner([this](QDialog& dialog) {
            if (auto* picker = dynamic_cast<QFileDialog*>(&dialog)) {
                picker->selectFile(QString::fromStdString(picked));
                return picked.empty() ? int(QDialog::Rejected) : int(QDialog::Accepted);
            }
            return int(QDialog::Accepted);
        });
    }
    void TearDown() override
    {
        SetModalRunner(previous);
        EbookWindowTest::TearDown();
    }
    TPositionInformation StoredIn(TBook45& book, const std::vector<std::string>& line)
    {
        TPositionInformation info;
        info.Board = PlayLine(line).boards.back();
        book.FillInEverything(info);
        return info;
    }
};

TEST_F(MergeTest, AddAndImportBringTheOtherTree)
{
    {
        TBook45 other;
        ASSERT_TRUE(other.CreateDatabase(File("other.4MD")));
        other.OpenDatabase(File("other.4MD"));
        WriteTree(other, {{"e4", "e5", "Nf3"}, {"d4", "d5"}});
        TPositionInformation leaf;
        leaf.Board = PlayLine({"d4", "d5"}).boards.back();
        other.FillInEverything(leaf);
        leaf.NumericAssessment = 17;
        other.UpdateEverything(leaf);
        other.UpdateBoardName(PlayLine({"d4"}).boards.back(), BoardNameType("Queen's pawn"));
        other.CloseDatabase();
    }
    for (TEbookCommand command : {TEbookCommand::kAskToAddBook, TEbookCommand::kAskToImportBook}) {
        SCOPED_TRACE(EbookCommandName(command));
        const std::string name = command == TEbookCommand::kAskToAddBook ? "add.4MD" : "import.4MD";
        Open(name, true);
        WriteTree(*window->fBook, {{"c4"}});
        window->GetPositionInformation();
        picked = File("other.4MD");
        window->RunEbookCommand({command});
        TBook45& book = *window->fBook;
        EXPECT_EQ(book.NumberOfPositions(), 7);
        EXPECT_EQ(StoredIn(book, {}).NumberOfCandidates, 3);
        EXPECT_EQ(StoredIn(book, {"d4", "d5"}).NumericAssessment, 17);
        if (command == TEbookCommand::kAskToImportBook) {
            BoardNameType named;
            EXPECT_TRUE(book.GetNameForThisBoard(PlayLine({"d4"}).boards.back(), named));
            EXPECT_EQ(named.str(), "Queen's pawn");
        }
        EXPECT_FALSE(window->WholeEbookCommandRunning());
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window = nullptr;
    }
}

TEST_F(MergeTest, RedMovesIgnoredPlyLimitAndSelfMergeRefused)
{
    {
        TBook45 other;
        ASSERT_TRUE(other.CreateDatabase(File("other.4MD")));
        other.OpenDatabase(File("other.4MD"));
        WriteTree(other, {{"e4", "e5", "Nf3", "Nc6"}, {"d4", "d5"}});
        TPositionInformation start;
        start.Board = PlayLine({}).boards[0];
        other.FillInEverything(start);
        for (int i = 1; i <= start.NumberOfCandidates; ++i)
            if (start.CandidateArray[i].Move.FromSquare == Sq("d2"))
                start.CandidateArray[i].RedHighlight = true;
        other.UpdateEverything(start);
        other.CloseDatabase();
    }
    Open("mine.4MD", true);
    window->UpdateTheBook();
    gPreferences.ImportBookIgnoreRedColorCode = true;
    gPreferences.ImportBookMaximumPlyDepth = 2;
    picked = File("other.4MD");
    window->RunEbookCommand({TEbookCommand::kAskToImportBook});
    TBook45& book = *window->fBook;
    EXPECT_FALSE(book.BoardExists(PlayLine({"d4"}).boards.back()));
    EXPECT_EQ(StoredIn(book, {}).NumberOfCandidates, 1);
    EXPECT_EQ(StoredIn(book, {"e4"}).NumberOfCandidates, 1);
    // The grandchild at the limit is added without candidates; nothing below it.
    EXPECT_TRUE(book.BoardExists(PlayLine({"e4", "e5"}).boards.back()));
    EXPECT_EQ(StoredIn(book, {"e4", "e5"}).NumberOfCandidates, 0);
    EXPECT_FALSE(book.BoardExists(PlayLine({"e4", "e5", "Nf3"}).boards.back()));

    picked = File("mine.4MD");
    dialogs->Clear();
    const int before = book.NumberOfPositions();
    window->RunEbookCommand({TEbookCommand::kAskToAddBook});
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"An ebook cannot be merged into itself."});
    EXPECT_EQ(book.NumberOfPositions(), before);
}

} // namespace
