// The comparison ebook: candidates marked from another ebook's moves, the opponent's
// missing moves added to the repertoire, a file that cannot be opened, and the
// comparison file left exactly as it was.

#include "MovePathTestSupport.h"

#include <QListWidget>

#include <fstream>
#include <sstream>

#include "CandidateListBoxItem.h"
#include "PGNImporterThreaded.h"

using namespace movepathtest;

namespace {

// An ebook made by importing a short PGN text.
void ImportPGNText(const std::string& ebook, const std::string& pgn)
{
    const std::string pgnFile = ebook + ".pgn";
    std::ofstream(pgnFile) << pgn;
    TBook45 book;
    ASSERT_TRUE(book.CreateDatabase(ebook));
    book.OpenDatabase(ebook);
    TPGNImporterThreaded importer;
    importer.SetStartingValues(&book, pgnFile, TNoveltyColorMarks{}, false, kImportWhiteAndBlackGames, Str80(""));
    importer.Execute();
    ASSERT_FALSE(importer.Failed());
    book.CloseDatabase();
    std::filesystem::remove(pgnFile);
}

std::string FileBytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct ComparisonTest : EbookWindowTest {
    std::string opponent;

    void SetUp() override
    {
        EbookWindowTest::SetUp();
        gPreferences.SortCandidatesBy = kSortCandidatesNotAtAll;
        ImportPGNText(File("Repertoire.4MD"), "[Event \"a\"]\n\n1.e4 e5 *\n\n[Event \"b\"]\n\n1.d4 d5 *\n\n"
                                              "[Event \"c\"]\n\n1.c4 e5 *\n");
        opponent = File("Opponent.4MD");
        ImportPGNText(opponent, "[Event \"x\"]\n\n1.d4 Nf6 *\n\n[Event \"y\"]\n\n1.e4 c5 $1 *\n");
    }

    // "move:in/first" for every candidate shown, from the list items. Each row is drawn by
    // its item alone: the text the row keeps for finding the move is not painted under it.
    std::string Marks()
    {
        std::string out;
        for (int row = 0; row < window->CandidatePane->count(); ++row) {
            EXPECT_EQ(window->CandidatePane->item(row)->foreground().color().alpha(), 0) << "row " << row;
            auto* item = qobject_cast<TCandidateListBoxItem*>(
                window->CandidatePane->itemWidget(window->CandidatePane->item(row)));
            const TCandidateRecord& c = window->fPositionInformation->CandidateArray[row + 1];
            EXPECT_TRUE(item);
            if (item) {
                EXPECT_EQ(item->fIsInComparisonEbook, c.InComparisonEbook);
                EXPECT_EQ(item->fIsMostRecentInComparisonEbook, c.InComparisonEbookFirstCandidate);
            }
            out += (out.empty() ? "" : " ") + c.Notation.str() + ":" + (c.InComparisonEbook ? "1" : "0") +
                   (c.InComparisonEbookFirstCandidate ? "1" : "0");
        }
        return out;
    }

    void Play(const std::string& san)
    {
        for (int k = 1; k <= window->fPositionInformation->NumberOfCandidates; ++k) {
            if (window->fPositionInformation->CandidateArray[k].Notation.str() == san) {
                window->CandidatePane->setCurrentRow(k - 1);
                window->PlayHighlightedCandidate();
                return;
            }
        }
        ADD_FAILURE() << "no candidate " << san;
    }

    std::string StoredCandidates(const std::vector<std::string>& line)
    {
        TBook45 book;
        book.OpenDatabase(File("Repertoire.4MD"));
        TPositionInformation info;
        info.Board = PlayLine(line).boards.back();
        book.FillInEverything(info);
        TChessParser parser;
        parser.SetBoard(info.Board);
        std::string out;
        for (int k = 1; k <= info.NumberOfCandidates; ++k)
            out += (out.empty() ? "" : " ") + parser.NotationFor(info.CandidateArray[k].Move).str() +
                   std::to_string(info.CandidateArray[k].Move.Diacritic);
        book.CloseDatabase();
        return out;
    }
};

TEST_F(ComparisonTest, MarksFollowTheOpponentsCandidates)
{
    gPreferences.ZarthAddNewMovesToRepertoire = false;
    Open("Repertoire.4MD", false);
    EXPECT_EQ(Marks(), "e4:00 d4:00 c4:00");
    window->CompareWithThisEbook(opponent);
    // The opponent's first move there sets both flags, a later one only the first.
    EXPECT_EQ(Marks(), "e4:10 d4:11 c4:00");
    Play("e4");
    EXPECT_EQ(Marks(), "e5:00");   // the opponent plays c5 here: nothing added while the setting is off
    window->BackOnePly();
    Play("c4");
    EXPECT_EQ(Marks(), "e5:00");   // a position the opponent's ebook lacks
    window->StopComparisons();
    window->StopComparisons();   // nothing to stop
    window->BackOnePly();
    EXPECT_EQ(Marks(), "e4:00 d4:00 c4:00");
    EXPECT_EQ(StoredCandidates({"e4"}), "e51");
    EXPECT_TRUE(ShownTexts().empty());
}

TEST_F(ComparisonTest, OpponentsMissingMoveJoinsTheRepertoire)
{
    gPreferences.ZarthAddNewMovesToRepertoire = true;
    // Real-time backsolving would give the leaves their own values and so change them;
    // here only the comparison's additions mark a position changed.
    gPreferences.WantsRealTimeBackSolving = false;
    Open("Repertoire.4MD", false);
    window->CompareWithThisEbook(opponent);
    EXPECT_EQ(Marks(), "e4:10 d4:11 c4:00");
    Play("e4");
    // The opponent's c5 (with its glyph) becomes the last candidate and the position is to be written.
    EXPECT_EQ(Marks(), "e5:00 c5!:11");
    EXPECT_TRUE(window->fBookNeedsUpdated);
    EXPECT_EQ(StoredCandidates({"e4"}), "e51");
    window->BackOnePly();
    EXPECT_EQ(StoredCandidates({"e4"}), "e51 c52");
    Play("c4");
    EXPECT_EQ(Marks(), "e5:00");   // the opponent's ebook lacks the position: nothing added
    EXPECT_FALSE(window->fBookNeedsUpdated);
    window->BackOnePly();
    Play("d4");
    EXPECT_EQ(Marks(), "d5:00 Nf6:11");
    window->BackOnePly();
    EXPECT_EQ(StoredCandidates({"d4"}), "d51 Nf61");
    EXPECT_TRUE(ShownTexts().empty());
}

// The opponent's move missing at the position shown joins the list there, drawn once.
TEST_F(ComparisonTest, AMoveAddedWhereTheComparisonStartsIsDrawnByItsItemAlone)
{
    gPreferences.ZarthAddNewMovesToRepertoire = true;
    gPreferences.WantsRealTimeBackSolving = false;
    ImportPGNText(File("Other.4MD"), "[Event \"z\"]\n\n1.Nf3 d5 *\n");
    Open("Repertoire.4MD", false);
    window->CompareWithThisEbook(File("Other.4MD"));
    EXPECT_EQ(Marks(), "e4:00 d4:00 c4:00 Nf3:11");
}

TEST_F(ComparisonTest, UnopenableFileLeavesNoMarks)
{
    gPreferences.ZarthAddNewMovesToRepertoire = false;
    const std::string notAnEbook = File("Notes.4MD");
    std::ofstream(notAnEbook) << "plain text, not a database";
    Open("Repertoire.4MD", false);
    window->CompareWithThisEbook(opponent);
    EXPECT_EQ(Marks(), "e4:10 d4:11 c4:00");
    for (const std::string& file : {File("Missing.4MD"), notAnEbook}) {
        dialogs->Clear();
        window->CompareWithThisEbook(opponent);
        window->CompareWithThisEbook(file);
        std::vector<std::string> texts = ShownTexts();
        ASSERT_FALSE(texts.empty()) << file;
        EXPECT_EQ(texts.back(), "CompareWithThisEbook() failed to create ebook.") << file;
        EXPECT_EQ(window->fComparisonBook, nullptr);
        EXPECT_EQ(Marks(), "e4:00 d4:00 c4:00") << file;
    }
    EXPECT_EQ(FileBytes(notAnEbook), "plain text, not a database");
}

TEST_F(ComparisonTest, ComparisonFileIsNeverWritten)
{
    gPreferences.ZarthAddNewMovesToRepertoire = true;
    // An older data version would be upgraded by an ordinary open.
    {
        TSqliteDatabase db;
        db.Open(opponent, false);
        db.Exec("PRAGMA user_version = 105");
    }
    const std::string before = FileBytes(opponent);
    Open("Repertoire.4MD", false);
    window->CompareWithThisEbook(opponent);
    Play("e4");
    Play("c5!");
    window->BackOnePly();
    window->BackOnePly();
    Play("d4");
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window = nullptr;
    EXPECT_EQ(FileBytes(opponent), before);
    EXPECT_FALSE(std::filesystem::exists(opponent + "-journal"));
}

} // namespace
