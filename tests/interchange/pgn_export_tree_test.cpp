// The ebook tree exporter: header rules, movetext with variations and NAGs, transpositions,
// comments and line widths, the file modes and the failures.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <sstream>

#include "BookToPGNProgressDialog.h"
#include "PGNExportTestSupport.h"
#include "Utils.h"

using namespace pgnexporttest;

namespace {

// Exports small scratch ebooks to PGN with the tree exporter and compares the text written with
// text worked out by hand. A test stores positions, adjusts the global export preferences, runs
// the export and then looks at the file text, the returned flag, the messages collected by the
// scripted dialogs and the tags left in the ebook. The fixture resets the preferences before each
// test, because they are shared by the whole program. The progress window is shared too, so
// several tests check that it is hidden again afterwards.
const ChessBoardType kInitial = TChessPosition::InitialBoard();

class TreeExport : public ::testing::Test {
protected:
    void SetUp() override { ResetExportPreferences(); }
    std::string File() const { return book.Folder().File("out.pgn"); }
    // Each call writes to the same out.pgn, so a second export within one test meets the first
    // one's output; the erase and append test depends on this.
    std::string Export(const ChessBoardType& start = kInitial, bool* result = nullptr)
    {
        return ExportTree(*book, File(), start, result);
    }
    ScratchBook book;
    ScopedScriptedDialogs dialogs;
};

TEST_F(TreeExport, StartWithoutCandidatesGivesHeaderCommentAndResult)
{
    // The first list is the path of moves from the initial position, the second the candidates
    // there, then the assessment and the comment lines. An empty path means the initial position
    // itself.
    Store(*book, {{}, {}, kNoRate, {"Only a note"}});
    bool ok = false;
    // The text begins with a line feed, so that a game appended to an existing file is set off by
    // a blank line.
    EXPECT_EQ(Export(kInitial, &ok),
              "\n[Event \"?\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n[White \"?\"]\n[Black \"?\"]\n"
              "[Result \"*\"]\n\n{Only a note} *\n");
    EXPECT_TRUE(ok);
    EXPECT_EQ(dialogs->Count(), 0u);
    EXPECT_FALSE(BookToPGNProgressDialog().isVisible());
}

struct HeaderCase {
    // Becomes the last part of the test's name, so GoogleTest needs it to be unique and free of
    // blanks and punctuation.
    const char* name;
    const char* year;
    const char* month;
    const char* day;
    const char* round;
    const char* eco;
    GameResultType result;
    const char* date;        // expected Date value
    const char* roundValue;  // expected Round value
    const char* ecoLine;     // expected ECO line, "" for none
    const char* resultValue;
};

// TreeExport already derives from ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in Test a second time.
class TreeHeader : public TreeExport, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(TreeHeader, ValidatesDateRoundEcoAndResult)
{
    const HeaderCase& c = GetParam();
    gPreferences.PGNExportDateYear = c.year;
    gPreferences.PGNExportDateMonth = c.month;
    gPreferences.PGNExportDateDay = c.day;
    gPreferences.PGNExportRound = c.round;
    gPreferences.PGNExportECO = c.eco;
    gPreferences.PGNExportGameResult = c.result;
    const std::string text = Export();
    EXPECT_NE(text.find(std::string("[Date \"") + c.date + "\"]\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("[Round \"") + c.roundValue + "\"]\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("[Result \"") + c.resultValue + "\"]\n"), std::string::npos) << text;
    if (*c.ecoLine)
        EXPECT_NE(text.find(c.ecoLine), std::string::npos) << text;
    else
        EXPECT_EQ(text.find("[ECO"), std::string::npos) << text;
    // The result token ends the movetext as well.
    EXPECT_TRUE(text.ends_with(std::string("\n") + c.resultValue + "\n")) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TreeHeader,
    ::testing::Values(
        HeaderCase{"Empty", "", "", "", "", "", kGameResultUnknown, "????.??.??", "?", "", "*"},
        HeaderCase{"Year1399", "1399", "12", "31", "1", "?", kWhiteWon, "????.12.31", "1", "", "1-0"},
        HeaderCase{"Year1400", "1400", "13", "0", " 3", "B12", kBlackWon, "1400.??.??", "3", "[ECO \"B12\"]\n",
                   "0-1"},
        HeaderCase{"BlankBeforeMonth", "2024", " 5", "7 ", "  ", "C", kDraw, "2024.5.7", "?", "[ECO \"C\"]\n",
                   "1/2-1/2"},
        HeaderCase{"NotNumbers", "20x4", "1a", "-3", "ab", "", kGameResultUnknown, "????.??.??", "ab", "", "*"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TreeExport, HeaderNamesCutTo80CharactersAndNoSetUpForTheInitialPosition)
{
    // The accented letter is the 80th character but takes bytes 80 and 81. A cut by bytes would
    // split it; a cut by characters keeps it and drops "tail".
    gPreferences.PGNExportEvent = std::string(79, 'e') + "\xC3\xA9" + "tail";
    gPreferences.PGNExportWhite = "Carlsen, M";
    // Both knights go out and come home, so the board equals the initial one although moves were
    // played to reach it.
    const std::string text = Export(BoardAfter({"Nf3", "Nf6", "Ng1", "Ng8"}));
    EXPECT_NE(text.find("[Event \"" + std::string(79, 'e') + "\xC3\xA9\"]"), std::string::npos) << text;
    EXPECT_NE(text.find("[White \"Carlsen, M\"]"), std::string::npos);
    EXPECT_EQ(text.find("[SetUp"), std::string::npos);
    EXPECT_EQ(text.find("[FEN"), std::string::npos);
}

TEST_F(TreeExport, VariationsNagsAndAssessments)
{
    Store(*book, {{}, {"e4!", "d4"}});
    Store(*book, {{"e4"}, {"e5"}});
    // An assessment belongs to a position and is written after the move that reaches it: this
    // kWhiteAd appears as $14 behind 1. d4, while the ?! of the candidate d5 becomes $6.
    Store(*book, {{"d4"}, {"d5?!"}, kWhiteAd});
    Store(*book, {{"d4", "d5"}, {}, kEqual});
    Store(*book, {{"e4", "e5"}, {"Nf3", "Bc4!?", "f4??"}, kUnclear});
    Store(*book, {{"e4", "e5", "f4"}, {}, kBlackBetter});
    // The main move of a position with two or more candidates carries its glyph only; after
    // a single candidate and after every variation move the assessment follows.
    EXPECT_EQ(MoveText(Export()),
              "1. e4 $1 (1. d4 $14 d5 $6 $11) e5 $13 2. Nf3 (2. Bc4 $5) (2. f4 $4 $17) *");
}

TEST_F(TreeExport, TranspositionWrittenOnceAndReturnToThePathStops)
{
    Store(*book, {{}, {"e4", "Nf3"}});
    Store(*book, {{"e4"}, {"e5"}});
    Store(*book, {{"e4", "e5"}, {"Nf3"}});
    Store(*book, {{"e4", "e5", "Nf3"}, {"Nc6"}});
    // Two move orders lead here. Variations are walked before the main line goes on, so 1. Nf3 Nc6
    // 2. e4 e5 arrives first and gets 3. Bb5; the main line later ends at 2...Nc6 with just the
    // $14.
    Store(*book, {{"e4", "e5", "Nf3", "Nc6"}, {"Bb5"}, kWhiteAd});
    Store(*book, {{"Nf3"}, {"Nc6", "Nf6"}});
    Store(*book, {{"Nf3", "Nc6"}, {"e4"}});
    Store(*book, {{"Nf3", "Nc6", "e4"}, {"e5"}});
    Store(*book, {{"Nf3", "Nf6"}, {"Ng1"}});
    Store(*book, {{"Nf3", "Nf6", "Ng1"}, {"Ng8"}});
    const char* const text = "1. e4 (1. Nf3 Nc6 (1...Nf6 2. Ng1 Ng8) 2. e4 e5 $14 3. Bb5) e5 2. Nf3 Nc6 $14 *";
    // The positions are the start, four along 1. e4 e5 2. Nf3 Nc6, the one after 3. Bb5, and five
    // more from 1. Nf3: itself, Nc6, Nc6 2. e4, Nf6 and Nf6 2. Ng1.
    std::int64_t reads = 0;
    EXPECT_EQ(MoveText(ExportTree(*book, File(), kInitial, nullptr, true, &reads)), text);
    // Each of the 11 positions reached is read once: not again on returning to the start or
    // to 1. Nf3 for the next move, nor for the transposed position's rate or the start reached
    // once more by 2. Ng1 Ng8.
    EXPECT_EQ(reads, 11);
    // The export above, run with true, leaves no tag in the ebook; the next one, run with false,
    // leaves its marks there as tags. This check therefore has to stand between the two.
    EXPECT_FALSE(book->BoardTagExists(BoardAfter({"e4", "e5", "Nf3", "Nc6"})));
    EXPECT_EQ(MoveText(ExportTree(*book, File(), kInitial, nullptr, false)), text);
    EXPECT_EQ(book->GetTagForBoard(BoardAfter({"e4", "e5", "Nf3", "Nc6"})), 1);
}

TEST_F(TreeExport, BlackToMoveStartWritesSetUpFenAndMoveNumbers)
{
    const ChessBoardType start = BoardAfter({"e4"});
    Store(*book, {{"e4"}, {"e5", "c5"}});
    Store(*book, {{"e4", "e5"}, {"Nf3"}});
    Store(*book, {{"e4", "c5"}, {"Nf3"}});
    Store(*book, {{"e4", "c5", "Nf3"}, {"d6"}});
    const std::string text = Export(start);
    TChessPosition position;
    position.SetBoard(start);
    // An EPD string has no move counters, so the FEN adds a halfmove clock of 0 and move number 1.
    // That is why the movetext starts at 1... whatever was played before.
    EXPECT_NE(text.find("[SetUp \"1\"]\n[FEN \"" + position.GetEPDString().str() + " 0 1\"]\n\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(MoveText(text), "1... e5 (1...c5 2. Nf3 d6) 2. Nf3 *");
}

TEST_F(TreeExport, CommentsKeepTheirWordsInBraces)
{
    // A closing brace inside a PGN comment would end it early, so inner braces are written as
    // square brackets.
    Store(*book, {{}, {"e4"}, kNoRate, {"see {note}"}});
    Store(*book, {{"e4"}, {"e5"}, kNoRate, {"first line", "a ( b )"}});
    // A comment made up of empty lines writes no braces at all: e5 is followed directly by the
    // result.
    Store(*book, {{"e4", "e5"}, {}, kNoRate, {"", ""}});
    EXPECT_EQ(MoveText(Export()), "{see [note]} 1. e4 {first line a ( b ) } e5 *");
}

TEST_F(TreeExport, LinesHoldAtMost78CharactersAndALongWordStandsAlone)
{
    std::string comment;
    // The 60 words make 410 characters with their blanks, enough to fill several lines.
    for (int i = 0; i < 60; ++i)
        comment += "word" + std::to_string(i) + " ";
    const std::string longWord(90, 'x');
    // The word after the long one takes the closing brace, so the long word's line can be compared
    // with longWord exactly.
    comment += longWord + " end";
    Store(*book, {{}, {"e4"}, kNoRate, {comment}});
    const std::string text = Export();
    // The first blank line ends the header; the line feed that opens the text is a single one and
    // does not match.
    std::istringstream lines(text.substr(text.find("\n\n") + 2));
    std::string line;
    bool sawLongWord = false;
    std::size_t widest = 0;
    while (std::getline(lines, line)) {
        EXPECT_FALSE(line.empty());
        if (line == longWord)
            sawLongWord = true;
        else
            widest = std::max(widest, line.size());
    }
    EXPECT_TRUE(sawLongWord) << text;
    EXPECT_LE(widest, 78u);
    // No numbered word is longer than 6 characters, so a line is full only from 72 on. A smaller
    // widest line would mean breaking too early.
    EXPECT_GE(widest, 70u);
}

TEST_F(TreeExport, EraseReplacesAppendAddsOrCreates)
{
    Store(*book, {{}, {"e4"}});
    {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the export opens the file.
        std::ofstream(File()) << "old\n";
    }
    gPreferences.PGNExportAppendOrErase = kAppend;
    const std::string appended = Export();
    EXPECT_TRUE(appended.starts_with("old\n\n[Event")) << appended;
    gPreferences.PGNExportAppendOrErase = kErase;
    EXPECT_TRUE(Export().starts_with("\n[Event"));
    // With the file gone, append mode has to create it.
    std::filesystem::remove(File());
    gPreferences.PGNExportAppendOrErase = kAppend;
    EXPECT_TRUE(Export().starts_with("\n[Event"));
}

TEST_F(TreeExport, UnwritablePathShowsTheMessageAndKeepsTheTags)
{
    Store(*book, {{}, {"e4"}});
    // A tag set beforehand shows whether the failed export touched the ebook.
    book->AddBoardTag(kInitial, 7);
    TestApplication();
    TBookToPGNExporter exporter;
    exporter.SetClosingPauseMilliseconds(0);
    EXPECT_FALSE(exporter.ExportToPGN(*book, kInitial, book.Folder().File("missing/dir/out.pgn")));
    const auto shown = dialogs->TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "TBookToPGNExporter.ExportToPGN()\rThere was a problem opening the export file.");
    EXPECT_EQ(book->GetTagForBoard(kInitial), 7);
    EXPECT_FALSE(BookToPGNProgressDialog().isVisible());
}

// A full disk: both exports raise the file problem rather than report success.
TEST_F(TreeExport, FullDiskIsAFileProblemForBothExports)
{
    Store(*book, {{}, {"e4"}});
    gPreferences.PGNExportAppendOrErase = kErase;
    // Opening /dev/full succeeds on Linux and writing to it fails, so this reaches the write error
    // and not the message for a file that cannot be opened.
    for (bool lines : {false, true}) {
        SCOPED_TRACE(lines ? "lines" : "tree");
        bool ok = true;
        try {
            if (lines)
                ExportLines(*book, "/dev/full", &ok);
            else
                ExportTree(*book, "/dev/full", kInitial, &ok);
            ADD_FAILURE() << "no file problem raised";
        } catch (const EFileProblem& problem) {
            EXPECT_STREQ(problem.what(), "Writing /dev/full failed: No space left on device");
        }
        EXPECT_FALSE(BookToPGNProgressDialog().isVisible());
    }
}

TEST_F(TreeExport, IllegalStoredMoveIsShownAndTheWalkGoesOn)
{
    Store(*book, {{}, {"e4"}});
    // A rook move from an empty square: the second candidate cannot be played.
    StoreRawCandidate(*book, {}, ChessMoveType{33, 44, 0, kDiacriticNone});
    // The reply e5 shows that the main line continues after the variation that could not be
    // played.
    Store(*book, {{"e4"}, {"e5"}});
    bool ok = false;
    const std::string text = MoveText(Export(kInitial, &ok));
    EXPECT_TRUE(ok);
    const auto shown = dialogs->TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "TBookToPGNExporter.DoANode() 2\rIllegal move found.");
    // Just the start and end are compared; how the illegal move itself is written is left open.
    EXPECT_TRUE(text.starts_with("1. e4 (1. ")) << text;
    EXPECT_TRUE(text.ends_with(") e5 *")) << text;
}

TEST_F(TreeExport, WorksOnAReadOnlyEbook)
{
    Store(*book, {{}, {"e4"}});
    Store(*book, {{"e4"}, {"e5"}});
    // Set after the Store calls, which have to write to the ebook.
    book->SetReadOnly(true);
    EXPECT_EQ(MoveText(Export()), "1. e4 e5 *");
    EXPECT_FALSE(book->BoardTagExists(BoardAfter({"e4", "e5"})));
}

// An ebook that presses Stop when it has tagged a given number of positions.
class StoppingBook : public TBook45 {
public:
    int stopAfter = 0;
    // The tag is stored before the countdown, and click() runs the button's handler at once, so
    // the stop request arrives in the middle of the walk.
    void AddBoardTag(const ChessBoardType& board, std::int32_t tag) override
    {
        TBook45::AddBoardTag(board, tag);
        if (--stopAfter == 0)
            BookToPGNProgressDialog().ButtonStop->click();
    }
};

TEST_F(TreeExport, StopLeavesVariationsOpenAndWritesTheResult)
{
    StoppingBook stopping;
    const std::string path = book.Folder().File("stop.4MD");
    stopping.CreateDatabase(path);
    stopping.OpenDatabase(path);
    Store(stopping, {{}, {"e4", "d4"}});
    Store(stopping, {{"d4"}, {"d5", "Nf6"}});
    Store(stopping, {{"d4", "Nf6"}, {"c4"}});
    Store(stopping, {{"e4"}, {"e5"}});
    stopping.stopAfter = 2;
    bool ok = false;
    // The book stops the walk from its tag writer, so marks go through it one by one.
    const std::string text = MoveText(ExportTree(stopping, File(), kInitial, &ok, false));
    EXPECT_TRUE(ok);
    // Neither open variation gets its closing parenthesis and the main line's 1...e5 is missing,
    // but the result token is still written.
    EXPECT_EQ(text, "1. e4 (1. d4 d5 (1...Nf6 2. c4 *");
}

TEST_F(TreeExport, ClosingPauseKeepsTheDialogShownAndAnswering)
{
    Store(*book, {{}, {"e4"}});
    TestApplication();
    TBookToPGNExporter exporter;
    exporter.SetClosingPauseMilliseconds(300);
    bool shownDuringPause = false;
    // The timer can fire only if events are handled while ExportToPGN is still running; a pause
    // that merely slept would leave the flag false. The expected "2" counts the start and the
    // position after 1. e4.
    QTimer::singleShot(100, [&] {
        shownDuringPause = BookToPGNProgressDialog().isVisible()
                           && BookToPGNProgressDialog().PositionsProcessedLabel->text() == "2";
    });
    EXPECT_TRUE(exporter.ExportToPGN(*book, kInitial, File()));
    EXPECT_TRUE(shownDuringPause);
    EXPECT_FALSE(BookToPGNProgressDialog().isVisible());
}

TEST_F(TreeExport, DamagedStartPositionIsShownAndNotReportedAsSuccess)
{
    Store(*book, {{}, {"e4"}});
    // Written by direct SQL, past the store's own writing code.
    book->Connection().Exec("UPDATE tMainPosition SET fstatic_informant_rate = 99");
    bool ok = true;
    const std::string text = Export(kInitial, &ok);
    EXPECT_FALSE(ok);
    EXPECT_GE(dialogs->Count(), 1u);
    // The header is complete, but no move follows it, not even the stored e4.
    EXPECT_TRUE(text.ends_with("]\n\n*\n")) << text;
}

} // namespace
