/*
 * Checks the PGN indexer from outside: a PGN file goes through TPGNIndexMaker::Convert, and the
 * .TK4 index it leaves beside the file is read back and compared with expectations written by
 * hand. Move codes in those expectations come from Code and Order, which share nothing with the
 * program, so an error in its encoder cannot hide in them. The IndexTest fixture supplies the
 * scratch folder, the recorded messages and the names of the modal dialogs shown. The progress and
 * results dialogs are reached through accessor functions, so a test can read them after Convert
 * has returned.
 */
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "GamesTestSupport.h"
#include "PGNIndexMakerDialogs.h"

using namespace gamestest;

namespace {

// The move code of coordinate moves ("e2e4", "b7a8Q"), built without the program's code:
// square = rank * 10 + file, character = square + 48; a promotion adds "/" and the
// piece + 48 (White's queen 5, rook 4, bishop 3, knight 2; Black's six more).
std::string Code(std::initializer_list<const char*> moves, bool whiteStarts = true)
{
    // The side to move alternates from whiteStarts on and matters for promotions alone. White's
    // "b7a8Q" gives squares 61 and 70, the characters "mv", and then "/5", because 5 + 48 is the
    // digit 5. A black queen would be 11 + 48 = 59, a semicolon.
    std::string code;
    bool white = whiteStarts;
    for (std::string m : moves) {
        // Two steps: the from square, then the to square, each read as file letter and rank digit.
        // "e2" gives (2 - 1) * 10 + 4 = 14, stored as character 62.
        for (int i = 0; i < 4; i += 2)
            code.push_back(static_cast<char>((m[i + 1] - '1') * 10 + (m[i] - 'a') + 48));
        if (m.size() == 5) {
            // The place in "NBRQ" plus 2 is White's piece number: N is 0 + 2 = 2, Q is 3 + 2 = 5.
            // The letter has to be one of these four, in either case.
            const int piece = std::string("NBRQ").find(static_cast<char>(std::toupper(m[4]))) + 2;
            code += '/';
            code.push_back(static_cast<char>((white ? piece : piece + 6) + 48));
        }
        white = !white;
    }
    return code;
}

// Brings a move code to the fixed 30 characters of a row's MoveOrder: longer codes are cut,
// shorter ones filled with '0'. As a square that character is 0, so the filling would read as a1
// to a1, which is no real move.
std::string Order(const std::string& code)
{
    std::string order = code.substr(0, std::min<std::size_t>(code.size(), 30));
    order.resize(30, '0');
    return order;
}

const std::string kNoMoves(30, '0');

// The offset in row starts as a placeholder 0, and the test puts in the place where startsAt is
// first found in the file's text. The text must therefore not occur earlier in the file.
struct ExpectedRow {
    const char* startsAt;   // text at the game's first tag line
    IndexRow row;           // FilePosition filled from startsAt
};

// One fixture file and the rows it must give, in the order of its games. The name becomes the end
// of the test's name, so GoogleTest needs it unique and made of letters, digits or underscores.
struct FixtureCase {
    const char* name;
    const char* file;
    std::vector<ExpectedRow> rows;
};

// WithParamInterface adds GetParam to the ordinary fixture, so these tests keep the scratch folder
// and the recorded messages of the plain ones.
class IndexMakerFixtures : public IndexTest, public ::testing::WithParamInterface<FixtureCase> {};

TEST_P(IndexMakerFixtures, GiveTheRowsOfEveryGame)
{
    const FixtureCase& c = GetParam();
    const fs::path pgn = CopyFixture(c.file);
    const std::string text = ReadText(pgn);
    TPGNIndexMaker maker;
    ASSERT_TRUE(maker.Convert(pgn.string()));
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_EQ(fDialogs->Count(), 0u) << fDialogs->AllShown().front().text;

    std::vector<IndexRow> expected;
    for (const ExpectedRow& e : c.rows) {
        IndexRow row = e.row;
        const std::size_t at = text.find(e.startsAt);
        ASSERT_NE(at, std::string::npos) << e.startsAt;
        row.FilePosition = static_cast<std::int64_t>(at);
        expected.push_back(row);
    }
    // replace_extension changes the path it is called on, hence the copy of pgn.
    const fs::path index = fs::path(pgn).replace_extension(".TK4");
    EXPECT_EQ(maker.fTK4FileName, index.string());
    EXPECT_EQ(ReadIndexRows(index), expected);
    EXPECT_EQ(maker.GamesImported, static_cast<std::int64_t>(expected.size()));
}

// Fifteen plies of two characters fill the 30 places exactly. Castling is coded as the king's
// move, e1g1.
const std::string kRuyLopez = Code({"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6", "b5a4", "g8f6", "e1g1", "f8e7",
                                    "f1e1", "b7b5", "a4b3", "d7d6", "c2c3"});
// The promotion on ply 9 adds two characters, so these 15 plies make 32, and Order cuts off
// exactly the last move, b1c3.
const std::string kPromotion = Code({"a2a4", "b7b5", "a4b5", "a7a6", "b5a6", "c8b7", "a6b7", "b8c6", "b7a8Q", "d8a8",
                                     "e2e4", "e7e5", "g1f3", "g8f6", "b1c3"});

INSTANTIATE_TEST_SUITE_P(
    Files, IndexMakerFixtures,
    ::testing::Values(
        // Offsets (first byte "[", "[" at a line start inside braces), names kept with
        // their leading blanks, tags in the wrong case or without the blank, variations,
        // a stray ")", "1...e5", a line comment.
        FixtureCase{"basic", "basic.pgn",
                    {{"[Event \"A\"]", {0, "  AB", "?", "C20", "19900115", "W", Order(Code({"e2e4", "e7e5", "g1f3"}))}},
                     {"[Event \"B\"]",
                      {0, "?", "?", "???", "1990????", "*",
                       Order(Code({"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "f8c5"}))}}}},
        // The date and result tables, games without moves, no final line feed.
        FixtureCase{"tables", "tables.pgn",
                    {{"[Event \"draw", {0, "?", "?", "???", "????????", "D", kNoMoves}},
                     {"[Event \"black", {0, "?", "?", "???", "????????", "B", kNoMoves}},
                     {"[Event \"half", {0, "?", "?", "???", "????????", "*", kNoMoves}},
                     {"[Event \"no tags", {0, "?", "?", "???", "????????", "*", Order(Code({"d2d4", "d7d5", "c2c4"}))}}}},
        // Over 15 plies, Unicode names upper-cased, a promotion, 13-deep variations.
        FixtureCase{"long", "long.pgn",
                    {{"[Event \"more", {0, "ÜBER STRASSE", "ΣΊΣΥΦΟΣ", "???", "????????", "*", Order(kRuyLopez)}},
                     {"[Event \"a promotion", {0, "?", "?", "???", "????????", "*", Order(kPromotion)}},
                     {"[Event \"thirteen", {0, "?", "?", "???", "????????", "*", Order(Code({"e2e4", "e7e5", "g1f3"}))}}}},
        // Set-up games get no move code; the next game starts from the initial position.
        FixtureCase{"fen", "fen.pgn",
                    {{"[Event \"set up\"]", {0, "?", "?", "???", "????????", "*", kNoMoves}},
                     {"[Event \"after", {0, "?", "?", "???", "????????", "*", Order(Code({"e2e4", "e7e5"}))}},
                     {"[Event \"unreadable", {0, "?", "?", "???", "????????", "*", kNoMoves}},
                     {"[Event \"set up as", {0, "?", "?", "???", "????????", "*", Order(Code({"d2d4"}))}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks the helpers themselves against numbers worked out by hand: e2 is 14 + 48 = 62, e4 is 34 +
// 48 = 82, g1 is 6 + 48 = 54. Six characters and 24 zeros make the 30.
TEST(IndexMoveCode, ThreeMovesGiveTheirSixCharactersAndZeros)
{
    const std::string expected = std::string{62, 82, 112, 92, 54, 73} + std::string(24, '0');
    EXPECT_EQ(Order(Code({"e2e4", "e7e5", "g1f3"})), expected);
}

TEST_F(IndexTest, ProgressReachesTheEndAndTheResultsAreShown)
{
    const fs::path pgn = CopyFixture("long.pgn");
    TPGNIndexMaker maker;
    ASSERT_TRUE(maker.Convert(pgn.string()));
    const TPGNIndexMakerProgressDialog& progress = PGNIndexMakerProgressDialog();
    EXPECT_EQ(progress.ProgressBar->value(), 100);
    EXPECT_FALSE(progress.isVisible());
    EXPECT_EQ(progress.ImportingFromLabel->text().toStdString(), pgn.string());
    EXPECT_EQ(fModalShown, std::vector<std::string>{"PGNIndexMakerResultsDialog"});
    const TPGNIndexMakerResultsDialog& results = PGNIndexMakerResultsDialog();
    // In spite of its name, this label shows the index file, not the PGN file.
    EXPECT_EQ(results.PGNFileNameLabel->text().toStdString(), fs::path(pgn).replace_extension(".TK4").string());
    EXPECT_EQ(results.GamesIndexedLabel->text(), "3");
    EXPECT_TRUE(results.TimeElapsedLabel->text().endsWith(" seconds"));
    // A file read in far less than the counters' 200 ms still gets its speed.
    EXPECT_GT(results.LinesPerSecondLabel->text().remove(',').toLongLong(), 0) << results.LinesPerSecondLabel->text().toStdString();
}

// Presses Stop while the second game ends.
class StoppingMaker : public TPGNIndexMaker {
protected:
    // The base class runs first, so the count tested here is the one it leaves after the game.
    // click() runs the button's handler at once, while Convert is still reading.
    void EndOfGame() override
    {
        TPGNIndexMaker::EndOfGame();
        if (GamesImported == 2)
            PGNIndexMakerProgressDialog().Button1->click();
    }
};

TEST_F(IndexTest, StopMidFileLeavesNoIndexAndTheNextRunIsNotStopped)
{
    const fs::path pgn = CopyFixture("long.pgn", "Games.PGN");
    const fs::path index = fRoot / "Games.TK4";
    // An index from an earlier run is put in place to show that a stopped run leaves neither a new
    // index nor the outdated one.
    WriteText(index, "an old index");
    StoppingMaker stopping;
    EXPECT_FALSE(stopping.Convert(pgn.string()));
    EXPECT_TRUE(stopping.fStopped);
    EXPECT_EQ(stopping.GamesImported, 2);
    EXPECT_EQ(fModalShown.size(), 1u);   // the results are still shown
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(fRoot))
        left.push_back(entry.path().filename().string());
    // Listing the whole folder, not just testing for the index, also catches a temporary file left
    // behind.
    EXPECT_EQ(left, std::vector<std::string>{"Games.PGN"});

    // The progress dialog is shared between runs, so the Stop pressed above must not carry over to
    // a new maker.
    TPGNIndexMaker again;
    ASSERT_TRUE(again.Convert(pgn.string()));
    EXPECT_EQ(ReadIndexRows(index).size(), 3u);
}

TEST_F(IndexTest, FilesThatCannotBeIndexedAreReportedAndMakeNoIndex)
{
    const fs::path empty = fRoot / "empty.pgn";
    WriteText(empty, "");
    const fs::path missing = fRoot / "missing.pgn";
    struct Row {
        fs::path file;
        std::string message;
    } rows[] = {
        {empty, "The PGN file " + empty.string() + " was empty."},
        {missing, "There was a problem opening the PGN file.\rNo such file or directory"},
    };
    for (const Row& row : rows) {
        TPGNIndexMaker maker;
        EXPECT_FALSE(maker.Convert(row.file.string()));
        // TakeShown also empties the record, so each row counts its own message alone.
        const auto shown = fDialogs->TakeShown();
        ASSERT_EQ(shown.size(), 1u) << row.file;
        EXPECT_EQ(shown[0].text, row.message);
        EXPECT_FALSE(fs::exists(fs::path(row.file).replace_extension(".TK4")));
    }
    EXPECT_TRUE(fModalShown.empty());
}

// Extensions match in either case, and folder names and inner extensions stay as they are. A name
// with another extension, or "PGN" without a dot, gives an empty string.
TEST(IndexFileName, OnlyTheFinalExtensionIsReplaced)
{
    const std::pair<std::string, std::string> rows[] = {
        {"/a/Games.pgn", "/a/Games.TK4"},
        {"/a/Games.PGN", "/a/Games.TK4"},
        {"/a.PGN/Games.pgn", "/a.PGN/Games.TK4"},
        {"/a/x.pgn.pgn", "/a/x.pgn.TK4"},
        {"/a/Coll.tkm", "/a/Coll.TK4"},
        {"/a/notes.txt", ""},
        {"/a/PGN", ""},
    };
    for (const auto& [name, index] : rows)
        EXPECT_EQ(IndexFileNameFor(name), index) << name;
}

TEST_F(IndexTest, EveryMalformedFileIndexesWithOffsetsAtTagLines)
{
    for (const fs::path& pgn : CopyMalformedFiles()) {
        const std::string text = ReadText(pgn);
        TPGNIndexMaker maker;
        // The result and the messages are ignored on purpose: a malformed file may be complained
        // about, but its index must still hold usable offsets.
        maker.Convert(pgn.string());
        fDialogs->TakeShown();
        const fs::path index = fs::path(pgn).replace_extension(".TK4");
        if (text.empty()) {
            EXPECT_FALSE(fs::exists(index));
            continue;
        }
        ASSERT_TRUE(fs::exists(index)) << pgn;
        for (const IndexRow& row : ReadIndexRows(index)) {
            const auto at = static_cast<std::size_t>(row.FilePosition);
            // This has to come before text[at] is read. A negative offset would become a huge
            // number in the cast and fail here too.
            ASSERT_LT(at, text.size()) << pgn;
            EXPECT_EQ(text[at], '[') << pgn << " at " << at;
            // A carriage return alone ends a line as a line feed does.
            EXPECT_TRUE(at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r' ||
                        (at == 3 && text.starts_with("\xEF\xBB\xBF")))
                << pgn << " at " << at;
            EXPECT_EQ(row.MoveOrder.size(), 30u);
        }
    }
}

} // namespace
