// The single-game loader: where it differs from the import.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <functional>

#include "Globals.h"
#include "PGNLoadSingleGame.h"
#include "UserDialogs.h"
#include "test_support.h"

namespace {

using Moves = std::vector<std::string>;

// What one load hands back. plies starts at -1, a count no load gives, so a loader that never
// wrote it could not pass for one that read no moves (0).
struct Loaded {
    MoveArrayType moves;
    std::int32_t plies = -1;
    TPGNHeader header;
};

// Builds a fresh loader for the call, so no loader state passes from one load to the next; only
// the book and the memo are shared. When Import throws, out is lost with it and the caller sees
// the exception alone.
Loaded Load(TBook45& book, QPlainTextEdit& memo, const std::string& path)
{
    Loaded out;
    TPGNSingleGameLoader loader;
    loader.Import(&book, &memo, path, out.moves, out.plies, out.header);
    return out;
}

// The knights go out and back, four legal plies that return to the initial position, so the text
// holds a legal line of 4 * cycles plies. 150 cycles make 600, 100 more than the 500 expected to
// be kept.
std::string KnightDance(int cycles)
{
    std::string s;
    for (int i = 0; i < cycles; ++i)
        s += "Nf3 Nf6 Ng1 Ng8 ";
    return s;
}

// Opens as many parentheses as levels says, the innermost with deepest and the others with 1.d4,
// then closes them all. Nested(2, "1.c4") gives "1.e4 (1.d4 (1.c4)) e5 *". The e5 behind the last
// parenthesis shows whether the main line goes on after the variations.
std::string Nested(int levels, const std::string& deepest)
{
    std::string s = "1.e4";
    for (int i = 1; i < levels; ++i)
        s += " (1.d4";
    s += " (" + deepest;
    for (int i = 0; i < levels; ++i)
        s += ")";
    return s + " e5 *";
}

struct LoadCase {
    // Becomes the suffix of the gtest name, so it must be unique in the list and hold only
    // letters, digits and underscores.
    const char* name;
    std::string pgn;
    std::function<void(TBook45&, const Loaded&, ScriptedDialogs&)> check;
};

class LoaderRules : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoaderRules, Loads)
{
    // Qt needs its application object before a widget is built, so this must come before the memo.
    TestApplication();
    ScopedScriptedDialogs dialogs;
    ScratchBook book;
    QPlainTextEdit memo;
    const std::string path = book.Folder().WriteFile("game.pgn", GetParam().pgn);
    const Loaded loaded = Load(*book, memo, path);
    // Checked before the case's own expectations: whatever the text held, the load must leave its
    // dialog hidden.
    EXPECT_FALSE(PGNLoadGameDialog().isVisible());
    GetParam().check(*book, loaded, *dialogs);
}

INSTANTIATE_TEST_SUITE_P(
    Loader, LoaderRules,
    ::testing::Values(
        LoadCase{"FirstGameOnlyWithItsHeader",
                 "[Event \"E\"]\n[Site \"S\"]\n[Date \"2016.05.07\"]\n[Round \"3\"]\n[White \"W\"]\n[Black \"B\"]\n"
                 "[ECO \"C20\"]\n[Result \"1-0\"]\n\n1.e4 e5 2.Nf3 1-0\n\n[Event \"second\"]\n\n1.d4 *\n",
                 [](TBook45& b, const Loaded& l, ScriptedDialogs&) {
                     // 1.d4 of the second game would make it four.
                     EXPECT_EQ(l.plies, 3);
                     EXPECT_EQ(l.header.Event, "E");
                     EXPECT_EQ(l.header.Site, "S");
                     EXPECT_EQ(l.header.Round, "3");
                     EXPECT_EQ(l.header.WhitePlayerName, "W");
                     EXPECT_EQ(l.header.BlackPlayerName, "B");
                     EXPECT_EQ(l.header.DateYear, "2016");
                     EXPECT_EQ(l.header.DateMonth, "05");
                     EXPECT_EQ(l.header.DateDay, "07");
                     // The text has an ECO tag, but the loader leaves this field empty.
                     EXPECT_EQ(l.header.ECO, "");
                     EXPECT_EQ(l.header.Result, kWhiteWon);
                     EXPECT_EQ(CandidatesAfter(b, {}), (Moves{"e4"}));
                     // The result is stored as the assessment of the last position of the main
                     // line, here the one after 2.Nf3.
                     EXPECT_EQ(PositionAfter(b, {"e4", "e5", "Nf3"}).StaticInformantRate, kWhiteWins);
                     // Candidates count from 1, so this is e4, the sole move stored from the
                     // initial position.
                     EXPECT_FALSE(PositionAfter(b, {}).CandidateArray[1].YellowHighlight);
                     // With three plies read, index 3 is the last of them, Nf3: the move array
                     // counts from 1 too.
                     EXPECT_EQ(l.moves[3].ToSquare, 25);
                 }},
        LoadCase{"DefaultsAndPartialDate", "[Date \"2016.??.??\"]\n\n1.e4 *\n",
                 [](TBook45&, const Loaded& l, ScriptedDialogs&) {
                     EXPECT_EQ(l.header.Event, "?");
                     EXPECT_EQ(l.header.WhitePlayerName, "?");
                     EXPECT_EQ(l.header.DateYear, "2016");
                     // Unknown parts keep the question marks of the tag; they are neither emptied
                     // nor turned into a number.
                     EXPECT_EQ(l.header.DateMonth, "??");
                     EXPECT_EQ(l.header.DateDay, "??");
                     EXPECT_EQ(l.header.Result, kGameResultUnknown);
                 }},
        LoadCase{"MainLineHoldsFiveHundredPlies", "[Event \"long\"]\n\n" + KnightDance(150) + "*\n",
                 [](TBook45&, const Loaded& l, ScriptedDialogs&) { EXPECT_EQ(l.plies, 500); }},
        LoadCase{"TwelveLevelsMerged", "[Event \"a\"]\n\n" + Nested(12, "1.c4") + "\n",
                 [](TBook45& b, const Loaded& l, ScriptedDialogs&) {
                     EXPECT_EQ(CandidatesAfter(b, {}), (Moves{"e4", "d4", "c4"}));
                     // Only main-line moves count, e4 and e5; the moves of the twelve variations
                     // go into the book without adding to plies.
                     EXPECT_EQ(l.plies, 2);
                 }},
        LoadCase{"ThirteenthLevelSkipped", "[Event \"a\"]\n\n" + Nested(13, "1.c4") + "\n",
                 [](TBook45& b, const Loaded& l, ScriptedDialogs&) {
                     // c4 stands at level 13 and is left out, while the d4 of the levels above it
                     // is still merged.
                     EXPECT_EQ(CandidatesAfter(b, {}), (Moves{"e4", "d4"}));
                     // The skipped level must be read up to its own closing parenthesis, or e5
                     // would not be found as the reply to e4.
                     EXPECT_EQ(CandidatesAfter(b, {"e4"}), (Moves{"e5"}));
                 }},
        LoadCase{"MoveThenParenthesis", "[Event \"a\"]\n\n1.e4(1.d4) e5 *\n",
                 [](TBook45& b, const Loaded&, ScriptedDialogs&) {
                     EXPECT_EQ(CandidatesAfter(b, {}), (Moves{"e4", "d4"}));
                 }},
        LoadCase{"SurplusParenthesisReportedAndReadOn", "[Event \"a\"]\n1.e4 ) e5 *\n",
                 [](TBook45& b, const Loaded& l, ScriptedDialogs& d) {
                     // Asserted, since the next line indexes the first dialog and would run past
                     // an empty list.
                     ASSERT_EQ(d.Count(), 1u);
                     EXPECT_EQ(d.AllShown()[0].text, "Corrupt nested variation on line 2");
                     EXPECT_EQ(l.plies, 2);
                 }},
        LoadCase{"CommentsThroughTheMemo", "[Event \"a\"]\n\n{Start} 1.e4 {} {Centre\npawn} $14 e5 *\n",
                 [](TBook45& b, const Loaded&, ScriptedDialogs&) {
                     // A comment ahead of the first move belongs to the initial position.
                     EXPECT_EQ(PositionAfter(b, {}).fComments, (Moves{"Start"}));
                     // The empty comment adds no line, and the line feed inside the second one
                     // becomes a blank.
                     EXPECT_EQ(PositionAfter(b, {"e4"}).fComments, (Moves{"Centre pawn"}));
                     EXPECT_EQ(PositionAfter(b, {"e4"}).StaticInformantRate, kWhiteAd);
                     // The NAG sets the static assessment alone; loading does not backsolve.
                     EXPECT_EQ(PositionAfter(b, {"e4"}).BacksolvedInformantRate, kNoRate);
                 }},
        LoadCase{"FENGame", "[FEN \"4k3/8/8/8/8/8/8/4K3 w - - 0 1\"]\n\n1.Kd2 Kd7 *\n",
                 [](TBook45& b, const Loaded& l, ScriptedDialogs&) {
                     EXPECT_EQ(l.plies, 2);
                     EXPECT_EQ(l.header.FEN, "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
                     // The lookup takes the first four FEN fields, without the move counters that
                     // the header keeps.
                     EXPECT_EQ(CandidatesAfter(b, {}, "4k3/8/8/8/8/8/8/4K3 w - -"), (Moves{"Kd2"}));
                 }},
        LoadCase{"NoHeaderReadsNothing", "1.e4 e5 *\n",
                 [](TBook45& b, const Loaded& l, ScriptedDialogs&) {
                     // Without a tag line no game is found, so the moves are not read; this is no
                     // error and nothing is thrown.
                     EXPECT_EQ(l.plies, 0);
                     EXPECT_EQ(l.header.Event, "?");
                     EXPECT_EQ(b.NumberOfPositions(), 0);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

class Loader : public ::testing::Test {
protected:
    // Members are constructed in the order they are declared. This one creates the application in
    // its constructor, so it must stay above memo, which is a widget.
    struct ApplicationFirst {
        ApplicationFirst() { TestApplication(); }
    } application;
    ScratchBook book;
    QPlainTextEdit memo;
};

TEST_F(Loader, ResultOfTheSecondLoadReplacesTheAssessment)
{
    struct Step {
        const char* result;
        InformantRateType rate;
    } steps[] = {{"1-0", kWhiteWins}, {"*", kNoRate}, {"1/2-1/2", kEqual}};
    // The steps share one book, so each load meets the assessment left by the one before. The "*"
    // step is the telling one: it must clear kWhiteWins to kNoRate, not leave it standing.
    for (const auto& s : steps) {
        const std::string path = book.Folder().WriteFile(
            "g.pgn", std::string("[Result \"") + s.result + "\"]\n\n1.e4 e5 " + s.result + "\n");
        Load(*book, memo, path);
        EXPECT_EQ(PositionAfter(*book, {"e4", "e5"}).StaticInformantRate, s.rate) << s.result;
    }
}

TEST_F(Loader, DuplicateCommentLinesAreNotAddedTwice)
{
    // With this preference on, the second load of the same file finds its comment line already
    // stored and drops it.
    gPreferences.ImportSuppressDuplicateCommentLines = true;
    const std::string path = book.Folder().WriteFile("g.pgn", "[Event \"a\"]\n\n1.e4 {Main idea} e5 *\n");
    Load(*book, memo, path);
    Load(*book, memo, path);
    EXPECT_EQ(PositionAfter(*book, {"e4"}).fComments, (Moves{"Main idea"}));
}

TEST_F(Loader, FailuresBeforeAnythingIsMerged)
{
    struct Case {
        const char* name;
        std::string file;
        std::string text;   // written unless the file is to be missing
        bool write;
    } cases[] = {
        {"Missing", "absent.pgn", "", false},
        {"Empty", "empty.pgn", "", true},
        {"UnreadableFEN", "fen.pgn", "[FEN \"no position here\"]\n\n1.e4 *\n", true},
    };
    for (const auto& c : cases) {
        // File only builds the path, so absent.pgn is never created.
        const std::string path = c.write ? book.Folder().WriteFile(c.file, c.text) : book.Folder().File(c.file);
        EXPECT_THROW(Load(*book, memo, path), EFileProblem) << c.name;
        // The cases share one book, so a position merged by an earlier case would show up here as
        // well.
        EXPECT_EQ(book->NumberOfPositions(), 0) << c.name;
        EXPECT_FALSE(PGNLoadGameDialog().isVisible()) << c.name;
    }
}

}  // namespace
