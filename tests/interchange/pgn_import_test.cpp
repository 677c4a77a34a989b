/*
 * Runs PGN text through the threaded importer into a scratch book and checks what the book then
 * holds, what the importer counted and what it told its host. Most tests are table rows: each
 * carries a PGN text, import options and a check, and one parameterized test body writes the text
 * to a file, imports it and calls the check. RunImport is the path shared by the table and the
 * separate tests; it wires a recording host to the importer, calls Execute and copies the counters
 * out before the importer is destroyed. Expected lists are compared in stored order, so the order
 * of games and moves in a text matters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "PGNImporterThreaded.h"
#include "Utils.h"
#include "test_support.h"

namespace {

using Moves = std::vector<std::string>;

// Records what the import shows; answers the naming question; can stop at a progress report.
class RecordingHost : public TPGNImportHost {
public:
    void UpdateFromImporterThread(const TPGNImportProgress& p) override
    {
        // The report is stored before the count is compared, so stopAtReport is 1-based: 1 asks
        // for the stop during the first report, and that report stays in the list. With 0 the host
        // does not ask for a stop.
        progress.push_back(p);
        if (stopAtReport && static_cast<int>(progress.size()) == stopAtReport)
            importer->AskToStop();
    }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    // Returning false cancels the import, as NamingCancelStops shows. The settings are left as
    // they came, so a true answer lets the import go on with the naming rule the test case chose.
    bool AskForFENNamingInstructions(const std::string& white, const std::string& black, const std::string& fen,
                                     TPGNImportSettings& settings) override
    {
        ++namingQuestions;
        namingWhite = white;
        return namingAnswer;
    }
    // Keeps the settings as the importer hands them back, because the import changes them:
    // SequentialNames reads the last number used from here. The counter lets RunImport check that
    // the end is reported exactly once.
    void ImportingThreadFinished(const TPGNImportSettings& s) override
    {
        ++finished;
        settings = s;
    }

    std::vector<TPGNImportProgress> progress;
    std::vector<std::string> messages;
    TPGNImportSettings settings;
    int namingQuestions = 0;
    std::string namingWhite;
    bool namingAnswer = true;
    int finished = 0;
    int stopAtReport = 0;
    // Not owned. RunImport points it at its own local importer, so it may be used only while
    // Execute runs, not from a check afterwards.
    TPGNImporterThreaded* importer = nullptr;
};

// Input of one import. With() and Plain() fill the settings through Settings(), so build options
// with them to get the same starting point as the other cases.
struct ImportOptions {
    TPGNImportSettings settings;
    // With these marks MainLineAndVariations expects a first move that is new to the book to be
    // highlighted yellow and not green.
    TNoveltyColorMarks marks{false, true, false};
    bool saveBookmark = false;
    TWatchPGNGamesToImport games = kImportWhiteAndBlackGames;
    std::string player;
    int stopAtReport = 0;
    bool namingAnswer = true;
};

// What is left of an import once the importer is gone. Use a fresh one for each run: the host
// inside it adds up its messages, reports and finish count, and a second run into the same object
// would break the finish check in RunImport.
struct ImportResult {
    std::int64_t games = 0;
    std::int64_t cutOrSkipped = 0;
    std::int64_t lineOfFirstCutOrSkipped = 0;
    std::int64_t lines = 0;
    bool failed = false;
    RecordingHost host;
};

// The host must be fully set up before Execute, since the callbacks arrive during that call. The
// result is passed in by reference so the host inside it keeps one address while the importer
// points to it.
void RunImport(TBook45& book, const std::string& path, const ImportOptions& options, ImportResult& result)
{
    TPGNImporterThreaded importer;
    result.host.importer = &importer;
    result.host.stopAtReport = options.stopAtReport;
    result.host.namingAnswer = options.namingAnswer;
    importer.SetStartingValues(&book, path, options.marks, options.saveBookmark, options.games,
                               Str80(options.player));
    importer.SetSettings(options.settings);
    importer.SetHost(&result.host);
    importer.Execute();
    result.games = importer.GetNumberOfGamesImported();
    result.cutOrSkipped = importer.GetNumberOfGamesCutOrSkipped();
    result.lineOfFirstCutOrSkipped = importer.GetLineOfFirstGameCutOrSkipped();
    result.lines = importer.GetNumberOfLinesRead();
    result.failed = importer.Failed();
    // Holds for every way an import can end here: normal, stopped at a report, cancelled at the
    // naming question, missing file or refused write.
    EXPECT_EQ(result.host.finished, 1);
}

// Turns the game header comment off first, so position comments hold just what the PGN text put
// there; a change applied afterwards can turn it on again. The null test matters because calling
// an empty std::function throws.
TPGNImportSettings Settings(std::function<void(TPGNImportSettings&)> change = nullptr)
{
    TPGNImportSettings s;
    s.ImportPutGameHeaderInLastPositionComment = false;
    if (change)
        change(s);
    return s;
}

const char* kKingsFEN = "4k3/8/8/8/8/8/8/4K3 w - -";
const char* kQueenFEN = "k7/8/8/8/3Q4/8/8/K6R w - -";

// One table row. The name becomes part of the test name, so it must be unique within its suite
// instance and use characters GoogleTest accepts, with no spaces or dashes.
struct ImportCase {
    const char* name;
    std::string pgn;
    ImportOptions options;
    std::function<void(TBook45&, const ImportResult&)> check;
};

class ImportRules : public ::testing::TestWithParam<ImportCase> {};

// Each row gets its own scratch book and file, so no row sees positions from another. The checks
// take the book by non-const reference and may call what they like on it.
TEST_P(ImportRules, Imports)
{
    ScratchBook book;
    const std::string path = book.Folder().WriteFile("in.pgn", GetParam().pgn);
    ImportResult result;
    RunImport(*book, path, GetParam().options, result);
    GetParam().check(*book, result);
}

// The change runs after the base settings are in place, so a row states only what differs from
// them.
ImportOptions With(std::function<void(ImportOptions&)> change)
{
    ImportOptions o;
    o.settings = Settings();
    change(o);
    return o;
}

ImportOptions Plain() { return With([](ImportOptions&) {}); }

std::string Game(const std::string& tags, const std::string& moves)
{
    return tags + "\n" + moves + "\n\n";
}

std::string FENGame(const std::string& white, const std::string& fen, const std::string& moves)
{
    return Game("[White \"" + white + "\"]\n[FEN \"" + fen + "\"]\n[SetUp \"1\"]", moves);
}

// Opens 120 levels that each replace the first move by d4, then a 121st that replaces it by c4,
// and closes all 121. Every level offers a move for the starting position, so c4 would turn up as
// a third candidate there if the deepest level were followed.
std::string NestedVariations()
{
    std::string s = "[Event \"deep\"]\n\n1.e4";
    for (int i = 0; i < 120; ++i)
        s += " (1.d4";
    s += " (1.c4";
    for (int i = 0; i < 121; ++i)
        s += ")";
    return s + " 1...e5 *\n";
}

// Builds up to 31 games from one position, each with a different legal first move taken from the
// parser's own move list, which is read from index 1. Only the 31st game has a reply, so its text
// goes on after the move for which the position has no room left.
std::string ThirtyOneFirstMoves()
{
    TChessParser parser;
    ChessBoardType board;
    TChessPosition position;
    position.MakeBoardFromEPD(board, kQueenFEN);
    parser.SetBoard(board);
    parser.SetIndicateChecks(false);
    int count = 0;
    TChessNotationArray list;
    parser.GetMoveList(count, list);
    std::string pgn;
    for (int i = 1; i <= 31 && i <= count; ++i)
        pgn += FENGame("W" + std::to_string(i), kQueenFEN, "1." + list[i].str() + (i == 31 ? " Kb7 *" : " *"));
    return pgn;
}

INSTANTIATE_TEST_SUITE_P(
    Engine, ImportRules,
    ::testing::Values(
        ImportCase{"MainLineAndVariations",
                   Game("[Event \"a\"]", "1.e4 (1.d4 d5 (1...Nf6 2.c4) 2.c4) 1...e5 2.Nf3 *"), Plain(),
                   [](TBook45& b, const ImportResult& r) {
                       EXPECT_EQ(r.games, 1);
                       // An opening parenthesis takes back the last move, so d4 stands beside e4
                       // and Nf6 beside d5. A closing one restores the line before it: 2.c4
                       // follows d5 again, and 1...e5 follows e4.
                       EXPECT_EQ(CandidatesAfter(b, {}), (Moves{"e4", "d4"}));
                       EXPECT_EQ(CandidatesAfter(b, {"d4"}), (Moves{"d5", "Nf6"}));
                       EXPECT_EQ(CandidatesAfter(b, {"d4", "d5"}), (Moves{"c4"}));
                       EXPECT_EQ(CandidatesAfter(b, {"d4", "Nf6"}), (Moves{"c4"}));
                       EXPECT_EQ(CandidatesAfter(b, {"e4"}), (Moves{"e5"}));
                       EXPECT_EQ(CandidatesAfter(b, {"e4", "e5"}), (Moves{"Nf3"}));
                       // The last position of a line is stored too, although it has no candidates
                       // of its own.
                       EXPECT_TRUE(b.BoardExists(BoardAfter({"e4", "e5", "Nf3"})));
                       EXPECT_TRUE(b.BoardExists(BoardAfter({"d4", "Nf6", "c4"})));
                       TPositionInformation start = PositionAfter(b, {});
                       EXPECT_TRUE(start.CandidateArray[1].YellowHighlight);
                       EXPECT_FALSE(start.CandidateArray[1].GreenHighlight);
                   }},
        ImportCase{"TokensCastlingAndMoveNumbers",
                   Game("[Event \"a\"]", "1. e4 1... e5 2.Nf3 Nc6 3.Bc4\tBc5 4.0-0 Nf6 5.d3 o-o 6.c3 -- * 1/2-1/2"),
                   Plain(),
                   [](TBook45& b, const ImportResult&) {
                       // A move number standing alone, as in "1. e4 1... e5", is passed over and
                       // does not count as a move.
                       EXPECT_EQ(CandidatesAfter(b, {"e4"}), (Moves{"e5"}));
                       // A tab does not end a token: "Bc4<tab>Bc5" is not two moves.
                       EXPECT_FALSE(b.BoardExists(BoardAfter({"e4", "e5", "Nf3", "Nc6", "Bc4", "Bc5"})));
                   }},
        ImportCase{"CastlingBothSpellings",
                   Game("[Event \"a\"]", "1.e4 e5 2.Nf3 Nc6 3.Bc4 Bc5 4.0-0 Nf6 5.d3 o-o *"), Plain(),
                   [](TBook45& b, const ImportResult&) {
                       // Zeros and lower-case letters both come back as the one stored spelling,
                       // O-O. The moves are the same as in the tab case but separated by spaces,
                       // so here the line is read to its end.
                       EXPECT_EQ(CandidatesAfter(b, {"e4", "e5", "Nf3", "Nc6", "Bc4", "Bc5"}), (Moves{"O-O"}));
                       EXPECT_EQ(CandidatesAfter(b, {"e4", "e5", "Nf3", "Nc6", "Bc4", "Bc5", "O-O", "Nf6", "d3"}),
                                 (Moves{"O-O"}));
                   }},
        ImportCase{"PromotionWithTrailingGlyph", FENGame("x", "3rk3/4P3/8/8/8/8/8/4K3 w - -", "1.exd8=Q+! *"),
                   With([](ImportOptions& o) { o.settings.FENImportNamingInstruction = 1; }),
                   [](TBook45& b, const ImportResult&) {
                       TPositionInformation p = PositionAfter(b, {}, "3rk3/4P3/8/8/8/8/8/4K3 w - -");
                       // An assertion rather than an expectation, since the next line reads the
                       // candidate at index 1; candidate arrays are 1-based.
                       ASSERT_EQ(p.NumberOfCandidates, 1);
                       EXPECT_EQ(p.CandidateArray[1].Move.PromotionPiece, kWhiteQueen);
                   }},
        ImportCase{"NAGs", Game("[Event \"a\"]", "1.e4 $1 e5 $2 $6 2.Nf3 $14 *"), Plain(),
                   [](TBook45& b, const ImportResult&) {
                       EXPECT_EQ(PositionAfter(b, {}).CandidateArray[1].Move.Diacritic, kDiacriticGood);
                       // Two glyphs follow e5, $2 and then $6, and the later one stays.
                       EXPECT_EQ(PositionAfter(b, {"e4"}).CandidateArray[1].Move.Diacritic, kDiacriticDubious);
                       TPositionInformation last = PositionAfter(b, {"e4", "e5", "Nf3"});
                       // $14 judges the position, not the move, so it lands on the position after
                       // Nf3. As that is the end of the line, both the static and the backsolved
                       // rate show it.
                       EXPECT_EQ(last.StaticInformantRate, kWhiteAd);
                       EXPECT_EQ(last.BacksolvedInformantRate, kWhiteAd);
                   }},
        ImportCase{"NAGClearsAndNoMoveYet", Game("[Event \"a\"]", "$1 1.e4 $1 $7 e5 $14 $36 *"), Plain(),
                   [](TBook45& b, const ImportResult&) {
                       // The leading $1 has no move to mark. After e4, $7 wipes out the $1 before
                       // it, and in the same way $36 wipes out the rate that $14 gave the last
                       // position.
                       EXPECT_EQ(PositionAfter(b, {}).CandidateArray[1].Move.Diacritic, kDiacriticNone);
                       EXPECT_EQ(PositionAfter(b, {"e4", "e5"}).StaticInformantRate, kNoRate);
                   }},
        ImportCase{"NAGAfterVariationMarksMainLineMove", Game("[Event \"a\"]", "1.e4 (1.d4) $1 *"), Plain(),
                   [](TBook45& b, const ImportResult&) {
                       TPositionInformation start = PositionAfter(b, {});
                       ASSERT_EQ(start.NumberOfCandidates, 2);
                       // Closing the variation makes e4 the current move again, so the glyph
                       // belongs to e4 and not to d4, the move read last.
                       EXPECT_EQ(start.CandidateArray[1].Move.Diacritic, kDiacriticGood);
                       EXPECT_EQ(start.CandidateArray[2].Move.Diacritic, kDiacriticNone);
                   }},
        ImportCase{"Results",
                   Game("[Result \"1-0\"]", "1.e4 1-0") + Game("[Event \"no result\"]", "1.d4") +
                       Game("[Result \"Draw\"]", "1.c4") + Game("[Result \"1/2\"]", "1.Nf3") +
                       Game("[Result \"(0-1)\"]", "1.b3") + Game("[Result \"1-0\"]", "1.g3 $14 1-0"),
                   Plain(),
                   [](TBook45& b, const ImportResult& r) {
                       // Four of the games have no result in their moves and are ended by the next
                       // tag line; they count like the others.
                       EXPECT_EQ(r.games, 6);
                       EXPECT_EQ(PositionAfter(b, {"e4"}).StaticInformantRate, kWhiteWins);
                       EXPECT_EQ(PositionAfter(b, {"d4"}).StaticInformantRate, kNoRate);
                       // A result text that is not recognised, here "Draw", leaves the position
                       // without a rate, while "1/2" and a result in parentheses are understood.
                       EXPECT_EQ(PositionAfter(b, {"c4"}).StaticInformantRate, kNoRate);
                       EXPECT_EQ(PositionAfter(b, {"Nf3"}).StaticInformantRate, kEqual);
                       EXPECT_EQ(PositionAfter(b, {"b3"}).StaticInformantRate, kBlackWins);
                       // The rate from $14 is kept: the result of the game fills in a rate only
                       // where the last position has none.
                       EXPECT_EQ(PositionAfter(b, {"g3"}).StaticInformantRate, kWhiteAd);
                   }},
        ImportCase{"PlyLimit", Game("[Event \"a\"]", "1.e4 (1.d4 d5 c4) e5 2.Nf3 Nc6 *"),
                   With([](ImportOptions& o) { o.settings.ImportNumberOfPlies = 2; }),
                   [](TBook45& b, const ImportResult&) {
                       // The limit of 2 cuts the main line after e4 e5, but c4, the third ply of
                       // the variation, is still stored. The limit therefore does not apply inside
                       // variations.
                       EXPECT_EQ(CandidatesAfter(b, {"d4", "d5"}), (Moves{"c4"}));
                       EXPECT_EQ(CandidatesAfter(b, {"e4", "e5"}), (Moves{}));
                       EXPECT_FALSE(b.BoardExists(BoardAfter({"e4", "e5", "Nf3"})));
                   }},
        ImportCase{"PlyLimitNotBelowOne", Game("[Event \"a\"]", "1.e4 e5 *"),
                   With([](ImportOptions& o) { o.settings.ImportNumberOfPlies = -5; }),
                   [](TBook45& b, const ImportResult&) {
                       // A limit of -5 acts as 1: the first move is stored and the second is not.
                       EXPECT_EQ(CandidatesAfter(b, {}), (Moves{"e4"}));
                       EXPECT_EQ(CandidatesAfter(b, {"e4"}), (Moves{}));
                   }},
        ImportCase{"VariationDepthLimit", NestedVariations(), Plain(),
                   [](TBook45& b, const ImportResult& r) {
                       EXPECT_EQ(CandidatesAfter(b, {}), (Moves{"e4", "d4"}));
                       // The reply e5 must still attach to e4. This works only if the parentheses
                       // of the level that is not followed are counted as well, so that all 121
                       // closings match.
                       EXPECT_EQ(CandidatesAfter(b, {"e4"}), (Moves{"e5"}));
                       EXPECT_TRUE(r.host.messages.empty());
                   }},
        ImportCase{"SurplusClosingParenthesis", Game("[Event \"a\"]", "1.e4 ) e5 *"), Plain(),
                   [](TBook45& b, const ImportResult& r) {
                       // The stray parenthesis is reported with its line, and reading goes on with
                       // the same game: e5 is still stored after e4.
                       EXPECT_EQ(r.host.messages, (Moves{"Corrupt nested variation on line 2"}));
                       EXPECT_EQ(CandidatesAfter(b, {"e4"}), (Moves{"e5"}));
                   }},
        ImportCase{"OpenVariationDoesNotReachNextGame",
                   Game("[Event \"a\"]", "1.e4 (1.d4 d5") + Game("[Event \"b\"]", "1.c4 *"), Plain(),
                   [](TBook45& b, const ImportResult& r) {
                       EXPECT_EQ(r.games, 2);
                       // The first game ends with its variation open. c4 must join the candidates
                       // of the starting position, which shows that the next game starts from a
                       // clean state and not inside the old variation.
                       EXPECT_EQ(CandidatesAfter(b, {}), (Moves{"e4", "d4", "c4"}));
                   }},
        ImportCase{"ThirtyCandidates", ThirtyOneFirstMoves(),
                   With([](ImportOptions& o) { o.settings.FENImportNamingInstruction = 1; }),
                   [](TBook45& b, const ImportResult& r) {
                       EXPECT_EQ(r.games, 31);
                       // The 31st first move is left out, yet its game is still counted as
                       // imported.
                       EXPECT_EQ(PositionAfter(b, {}, kQueenFEN).NumberOfCandidates, 30);
                       EXPECT_EQ(r.host.namingQuestions, 1);
                   }},
        ImportCase{"PlayerFilter",
                   Game("[White \"Carlsen\"]", "1.e4 *") +
                       Game("[White \"Other\"]\n[FEN \"" + std::string(kKingsFEN) + "\"]", "1.Kd2 *") +
                       Game("[White \"carlsen\"]", "1.c4 *") + Game("[Black \"Carlsen\"]", "1.d4 *"),
                   With([](ImportOptions& o) {
                       o.games = kImportWhiteGamesOnly;
                       o.player = "CARLSEN";
                   }),
                   [](TBook45& b, const ImportResult& r) {
                       // The name is matched without regard to case, and the fourth game is left
                       // out because the player has Black there. The second game has a FEN but no
                       // naming question is asked, so the filter runs before the naming.
                       EXPECT_EQ(r.games, 2);
                       EXPECT_EQ(CandidatesAfter(b, {}), (Moves{"e4", "c4"}));
                       EXPECT_EQ(r.host.namingQuestions, 0);
                       EXPECT_EQ(r.host.progress.size(), 5u);   // four games and the end
                   }},
        ImportCase{"SequentialNames",
                   FENGame("A", kKingsFEN, "1.Kd2 *") + FENGame("B", "4k3/8/8/8/8/8/8/3K4 w - -", "1.Kd2 *") +
                       FENGame("C", "4k3/8/8/8/8/8/8/2K5 w - -", "1.Kd2 *"),
                   Plain(),
                   [](TBook45& b, const ImportResult& r) {
                       // The question is put once per import, with the White player of the first
                       // FEN game; its answer serves the later ones.
                       EXPECT_EQ(r.host.namingQuestions, 1);
                       EXPECT_EQ(r.host.namingWhite, "A");
                       BoardNameType name;
                       ASSERT_TRUE(b.GetNameForThisBoard(BoardAfter({}, kKingsFEN), name));
                       EXPECT_EQ(name, "Puzzle-0001");
                       ASSERT_TRUE(b.GetNameForThisBoard(BoardAfter({}, "4k3/8/8/8/8/8/8/2K5 w - -"), name));
                       EXPECT_EQ(name, "Puzzle-0003");
                       // The setting comes back as the last number given, 3 for three positions,
                       // not as the next free one.
                       EXPECT_EQ(r.host.settings.FENImportStartingSequentialNumber, 3);
                   }},
        ImportCase{"PlayerNamesGetCounters",
                   FENGame("Smith", kKingsFEN, "*") + FENGame("Smith", "4k3/8/8/8/8/8/8/3K4 w - -", "*") +
                       FENGame("Smith", "4k3/8/8/8/8/8/8/2K5 w - -", "*"),
                   With([](ImportOptions& o) { o.settings.FENImportNamingInstruction = 3; }),
                   [](TBook45& b, const ImportResult&) {
                       BoardNameType name;
                       ASSERT_TRUE(b.GetNameForThisBoard(BoardAfter({}, kKingsFEN), name));
                       // The first position gets the bare name and repeats get a counter, so the
                       // third ends in (3). These games have no moves; the starting position is
                       // named all the same.
                       EXPECT_EQ(name, "Smith");
                       ASSERT_TRUE(b.GetNameForThisBoard(BoardAfter({}, "4k3/8/8/8/8/8/8/2K5 w - -"), name));
                       EXPECT_EQ(name, "Smith(3)");
                   }},
        ImportCase{"NamingCancelStops", FENGame("A", kKingsFEN, "1.Kd2 *") + Game("[Event \"b\"]", "1.e4 *"),
                   With([](ImportOptions& o) { o.namingAnswer = false; }),
                   [](TBook45& b, const ImportResult& r) {
                       // Cancelling ends the whole import, not just the game asked about: the
                       // second game needs no name and is not stored either.
                       EXPECT_EQ(r.games, 0);
                       EXPECT_EQ(b.NumberOfPositions(), 0);
                   }},
        ImportCase{"UnreadableFENSkipsGame",
                   Game("[Event \"a\"]\n[FEN \"not a position\"]", "1.e4 *") + Game("[Event \"b\"]", "1.d4 *"),
                   Plain(),
                   [](TBook45& b, const ImportResult& r) {
                       EXPECT_EQ(r.games, 1);
                       // A FEN that cannot be read costs only its own game. The import goes on,
                       // reports one message and does not count as failed.
                       EXPECT_FALSE(r.failed);
                       ASSERT_EQ(r.host.messages.size(), 1u);
                       EXPECT_NE(r.host.messages[0].find("line 2"), std::string::npos) << r.host.messages[0];
                       EXPECT_EQ(CandidatesAfter(b, {}), (Moves{"d4"}));
                   }},
        ImportCase{"BlankLineEndsTags", "[Event \"a\"]\n\n[Site \"b\"]\n1.e4 *\n", Plain(),
                   [](TBook45& b, const ImportResult& r) {
                       // The blank line closes the tags of the first game, so the Site tag opens a
                       // second one. The first game has no moves but is still counted.
                       EXPECT_EQ(r.games, 2);
                       EXPECT_EQ(CandidatesAfter(b, {}), (Moves{"e4"}));
                   }},
        ImportCase{"Comments",
                   Game("[Event \"a\"]", "{Intro} 1.e4 {A good\nmove} e5 ; not stored\n2.Nf3 {} *"), Plain(),
                   [](TBook45& b, const ImportResult& r) {
                       EXPECT_EQ(PositionAfter(b, {}).fComments, (Moves{"Intro"}));
                       // A comment running over a line end is joined with a space. Text before the
                       // first move belongs to the starting position, and text after a semicolon
                       // is dropped up to the end of its line.
                       EXPECT_EQ(PositionAfter(b, {"e4"}).fComments, (Moves{"A good move"}));
                       EXPECT_EQ(PositionAfter(b, {"e4", "e5"}).fComments, (Moves{}));
                       EXPECT_EQ(CandidatesAfter(b, {"e4", "e5"}), (Moves{"Nf3"}));
                       // The text holds five line feeds; the empty piece after the last one counts
                       // as a line as well.
                       EXPECT_EQ(r.lines, 6);
                   }},
        ImportCase{"HeaderInLastPositionComment",
                   Game("[Event \"X\"]\n[Site \"X\"]\n[Date \"1995.03.12\"]\n[Round \"5\"]\n[White \"A\"]\n"
                        "[Black \"B\"]\n[Result \"1-0\"]",
                        "1.e4 1-0") +
                       Game("[White \"A\"]\n[Black \"B\"]", "1.d4 *"),
                   With([](ImportOptions& o) { o.settings.ImportPutGameHeaderInLastPositionComment = true; }),
                   [](TBook45& b, const ImportResult&) {
                       // The header takes two comment lines: players and event, then result, site,
                       // round and date, with the dots of the date turned into dashes. Each item
                       // is followed by a space.
                       EXPECT_EQ(PositionAfter(b, {"e4"}).fComments, (Moves{"A-B X ", "1-0 X Round 5 1995-03-12 "}));
                       // With no result, site, round or date the second line is empty, but it is
                       // still stored.
                       EXPECT_EQ(PositionAfter(b, {"d4"}).fComments, (Moves{"A-B ", ""}));
                   }},
        ImportCase{"NoveltyBookmark",
                   Game("[Event \"a\"]", "1.e4 e5 *") + FENGame("x", kKingsFEN, "1.Kd2 Kd7 *") +
                       Game("[Event \"c\"]", "1.e4 e5 *"),
                   With([](ImportOptions& o) {
                       o.saveBookmark = true;
                       o.settings.FENImportNamingInstruction = 1;
                   }),
                   [](TBook45& b, const ImportResult&) {
                       ChessBoardType board;
                       ASSERT_TRUE(b.ReadBookmarkPosition(board));
                       // The third game only repeats the first and adds nothing new, so the
                       // bookmark stays on the second game and its FEN position.
                       EXPECT_TRUE(BoardsAreEqual(board, BoardAfter({}, kKingsFEN)));
                       ChessMoveType move;
                       ASSERT_TRUE(b.ReadBookmarkPastMove(1, move));
                       // The one past move is Kd2. The numbers fit squares counted from h1 = 1
                       // towards a1 = 8 and then up the ranks: e1 is 4 and d2 is 8 + 5 = 13. The
                       // reply Kd7 is not part of the bookmark.
                       EXPECT_EQ(move.FromSquare, 4);
                       EXPECT_EQ(move.ToSquare, 13);
                       EXPECT_FALSE(b.ReadBookmarkPastMove(2, move));
                   }},
        ImportCase{"StopAfterFirstTags", Game("[Event \"a\"]", "1.e4 e5 *") + Game("[Event \"b\"]", "1.d4 *"),
                   With([](ImportOptions& o) { o.stopAtReport = 1; }),
                   [](TBook45& b, const ImportResult& r) {
                       // The first report comes before any move of its game is written, so a stop
                       // asked for there leaves the book empty. The second report is the closing
                       // one.
                       EXPECT_EQ(r.games, 0);
                       EXPECT_EQ(b.NumberOfPositions(), 0);
                       EXPECT_EQ(r.host.progress.size(), 2u);
                   }},
        ImportCase{"EmptyFile", "", Plain(),
                   [](TBook45& b, const ImportResult& r) {
                       // A file without content is a normal import of zero games, unlike a missing
                       // file, which fails.
                       EXPECT_FALSE(r.failed);
                       EXPECT_EQ(r.games, 0);
                       EXPECT_TRUE(r.host.messages.empty());
                       EXPECT_EQ(b.NumberOfPositions(), 0);
                   }},
        ImportCase{"ByteOrderMarkAndUtf8Names", "\xEF\xBB\xBF[White \"J\xC3\xBCrgen\"]\n[Black \"M\xFCller\"]\n\n1.e4 *\n",
                   Plain(),
                   [](TBook45& b, const ImportResult& r) {
                       EXPECT_EQ(r.games, 1);
                       ASSERT_FALSE(r.host.progress.empty());
                       // The name already in UTF-8 passes unchanged, while the lone byte FC, which
                       // is not valid UTF-8, is converted. In these literals a hex escape takes in
                       // every hex digit after it, so the character that follows must not be one.
                       EXPECT_EQ(r.host.progress[0].WhitePlayer, "J\xC3\xBCrgen");
                       EXPECT_EQ(r.host.progress[0].BlackPlayer, "M\xC3\xBCller");
                       // The final report must reach the full file size, which includes the three
                       // bytes of the byte order mark.
                       EXPECT_EQ(r.host.progress.back().BytesReadSoFar, r.host.progress.back().FileSizeInBytes);
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// Line ends, cut headers and games that cannot be read: what is imported, what is counted
// apart, and the line named for the first of those.
INSTANTIATE_TEST_SUITE_P(
    Reading, ImportRules,
    ::testing::Values(
        ImportCase{"LoneCarriageReturnsEndLines",
                   "[Event \"a\"]\r[White \"W\"]\r\r1.e4 e5 2.Nf3 *\r\r[Event \"b\"]\r\r1.d4 *\r", Plain(),
                   [](TBook45& b, const ImportResult& r) {
                       EXPECT_EQ(r.games, 2);
                       EXPECT_EQ(r.cutOrSkipped, 0);
                       // Two carriage returns in a row act as a blank line, so tags and games are
                       // separated just as with line feeds.
                       EXPECT_EQ(CandidatesAfter(b, {}), (Moves{"e4", "d4"}));
                       EXPECT_EQ(CandidatesAfter(b, {"e4", "e5"}), (Moves{"Nf3"}));
                   }},
        ImportCase{"CarriageReturnLineFeedAndMixedEnds",
                   "[Event \"a\"]\r\n\r\n1.e4 e5\r\n2.Nf3 *\r\n\r\n[Event \"b\"]\n\r1.d4\rd5 *\n", Plain(),
                   [](TBook45& b, const ImportResult& r) {
                       EXPECT_EQ(r.games, 2);
                       EXPECT_EQ(CandidatesAfter(b, {"e4", "e5"}), (Moves{"Nf3"}));
                       // Here a line feed ends the tag and the carriage return after it makes the
                       // blank line. The single one between d4 and d5 ends a token.
                       EXPECT_EQ(CandidatesAfter(b, {"d4"}), (Moves{"d5"}));
                   }},
        ImportCase{"HeaderCutByTheEndOfTheFileWritesNothing",
                   Game("[Event \"a\"]", "1.e4 *") + "[Event \"?\"]\n[Site \"Hast",
                   With([](ImportOptions& o) { o.settings.ImportPutGameHeaderInLastPositionComment = true; }),
                   [](TBook45& b, const ImportResult& r) {
                       EXPECT_EQ(r.games, 1);
                       EXPECT_EQ(r.cutOrSkipped, 1);
                       EXPECT_EQ(r.lineOfFirstCutOrSkipped, 4);
                       // A game without moves puts its header on the starting position when this
                       // option is on, as the later cases with two "h" games show. A header cut
                       // short must not do so.
                       EXPECT_TRUE(PositionAfter(b, {}).fComments.empty());
                       EXPECT_EQ(PositionAfter(b, {"e4"}).fComments, (Moves{"?-? a ", ""}));
                       EXPECT_EQ(b.NumberOfPositions(), 2);
                   }},
        ImportCase{"GameWithAFENThatIsNoPositionIsSkipped",
                   FENGame("x", "8/8/8/8/8/8/8/4K3 w - -", "1.Ke2 *") + Game("[Event \"b\"]", "1.e4 *"), Plain(),
                   [](TBook45& b, const ImportResult& r) {
                       EXPECT_FALSE(r.failed);
                       EXPECT_EQ(r.games, 1);
                       EXPECT_EQ(r.cutOrSkipped, 1);
                       // The line is that of the FEN tag, not of the first tag of the game. The
                       // position is refused because Black has no king.
                       EXPECT_EQ(r.lineOfFirstCutOrSkipped, 2);
                       EXPECT_EQ(r.host.messages,
                                 (Moves{"The [FEN] tag on line 2 could not be read; that game was skipped."}));
                       EXPECT_EQ(CandidatesAfter(b, {}), (Moves{"e4"}));
                   }},
        ImportCase{"FENsThatAreNoPositionsAreSkipped",
                   FENGame("check", "4k3/8/8/8/8/8/8/4R1K1 w - -", "1.Kf2 *") +
                       FENGame("pawn", "4k2P/8/8/8/8/8/8/4K3 w - -", "1.Kf2 *") +
                       FENGame("rank", "4k3/8/8/8/8/8/8/4K3R w - -", "1.Kf2 *") + Game("[Event \"b\"]", "1.e4 *"),
                   Plain(),
                   [](TBook45& b, const ImportResult& r) {
                       EXPECT_EQ(r.games, 1);
                       // The three faults: White is to move while the black king is in check, a
                       // pawn stands on the last rank, and the first rank describes nine squares.
                       EXPECT_EQ(r.cutOrSkipped, 3);
                       EXPECT_EQ(r.host.messages.size(), 3u);
                       // Only the starting position and the one after e4 exist, so the refused
                       // games left no position behind.
                       EXPECT_EQ(b.NumberOfPositions(), 2);
                   }},
        ImportCase{"CommentLinesOnOnePositionWithTheDuplicateRule",
                   Game("[Event \"a\"]", "1.e4 {a} {b} e5 *") + Game("[Event \"b\"]", "1.e4 {b} {c} {a} e5 *") +
                       Game("[Event \"h\"]", "*") + Game("[Event \"h\"]", "*"),
                   With([](ImportOptions& o) { o.settings.ImportPutGameHeaderInLastPositionComment = true; }),
                   [](TBook45& b, const ImportResult& r) {
                       EXPECT_EQ(r.games, 4);
                       // The second game brings b, c and a; only c is new and is added at the end.
                       EXPECT_EQ(PositionAfter(b, {"e4"}).fComments, (Moves{"a", "b", "c"}));
                       EXPECT_EQ(PositionAfter(b, {}).fComments, (Moves{"?-? h ", ""}));
                       // The rule works line by line, not on whole headers: the empty second line
                       // of game "b" is dropped because game "a" already left an empty line there.
                       EXPECT_EQ(PositionAfter(b, {"e4", "e5"}).fComments, (Moves{"?-? a ", "", "?-? b "}));
                   }},
        ImportCase{"CommentLinesOnOnePositionWithoutTheRuleOrTheRowCache",
                   Game("[Event \"a\"]", "1.e4 {a} {b} e5 *") + Game("[Event \"b\"]", "1.e4 {b} {c} {a} e5 *") +
                       Game("[Event \"h\"]", "*") + Game("[Event \"h\"]", "*"),
                   With([](ImportOptions& o) {
                       o.settings.ImportPutGameHeaderInLastPositionComment = true;
                       o.settings.ImportSuppressDuplicateCommentLines = false;
                       o.settings.ImportMemoryCapMegabytes = 0;
                   }),
                   [](TBook45& b, const ImportResult& r) {
                       // Same games as in the case above. With the rule off, the two and three
                       // comment lines are simply strung together in the order read, repeats
                       // included.
                       EXPECT_EQ(PositionAfter(b, {"e4"}).fComments, (Moves{"a", "b", "b", "c", "a"}));
                       EXPECT_EQ(PositionAfter(b, {}).fComments, (Moves{"?-? h ", "", "?-? h ", ""}));
                       EXPECT_EQ(PositionAfter(b, {"e4", "e5"}).fComments, (Moves{"?-? a ", "", "?-? b ", ""}));
                   }},
        ImportCase{"IllegalMainLineMoveCutsTheGame",
                   Game("[Event \"a\"]", "1.e4 e5 2.Ke3 Nc6 *") + Game("[Event \"b\"]", "1.d4 (1.Qh5 Qh4) d5 0-1"),
                   Plain(),
                   [](TBook45& b, const ImportResult& r) {
                       EXPECT_EQ(r.games, 1);   // a variation that cannot be followed does not cut its game
                       // The cut game is counted here and not among the imported games, so the two
                       // counts do not overlap.
                       EXPECT_EQ(r.cutOrSkipped, 1);
                       EXPECT_EQ(r.lineOfFirstCutOrSkipped, 2);
                       // The king cannot reach e3 from e1, and nothing after that move is stored,
                       // not even the legal Nc6.
                       EXPECT_TRUE(CandidatesAfter(b, {"e4", "e5"}).empty());
                       EXPECT_EQ(CandidatesAfter(b, {"d4"}), (Moves{"d5"}));
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Import, CutOrSkippedGamesInTheSummary)
{
    // No games give an empty text, so a caller can append it without a test of its own. The
    // wording changes between one game and several, and both the count and the line number get
    // thousands separators.
    EXPECT_EQ(GamesCutOrSkippedText(0, 0), "");
    EXPECT_EQ(GamesCutOrSkippedText(1, 12), "1 game was cut at a move that could not be read, or skipped; the first on line 12.");
    EXPECT_EQ(GamesCutOrSkippedText(1200, 34567),
              "1,200 games were cut at a move that could not be read, or skipped; the first on line 34,567.");
}

TEST(Import, MissingFileFailsWithOneMessage)
{
    ScratchBook book;
    ImportResult result;
    // File() is used here instead of WriteFile(), so the path names a file that was not written.
    // RunImport still expects the finish call for it.
    RunImport(*book, book.Folder().File("absent.pgn"), Plain(), result);
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.host.messages.size(), 1u);
    EXPECT_EQ(book->NumberOfPositions(), 0);
}

TEST(Import, SameFileTwiceAddsNoCommentLine)
{
    ScratchBook book;
    const std::string path = book.Folder().WriteFile(
        "in.pgn", Game("[White \"A\"]\n[Black \"B\"]\n[Result \"1-0\"]", "1.e4 {Note one} {Note one} e5 1-0"));
    ImportOptions options = With([](ImportOptions& o) { o.settings.ImportPutGameHeaderInLastPositionComment = true; });
    for (int i = 0; i < 2; ++i) {
        // Declared inside the loop so that the finish count starts at 0 for each pass.
        ImportResult result;
        RunImport(*book, path, options, result);
    }
    // The note stands twice in the game and the game is imported twice, which makes four chances
    // to add it; one line remains. The header lines are held to the same rule.
    EXPECT_EQ(PositionAfter(*book, {"e4"}).fComments, (Moves{"Note one"}));
    EXPECT_EQ(PositionAfter(*book, {"e4", "e5"}).fComments, (Moves{"A-B ", "1-0 "}));
}

}  // namespace

namespace {

// A refused write ends the import: shown once, and the import counts as failed.
TEST(Import, RefusedWriteEndsTheImportOnce)
{
    ScratchBook book;
    const std::string path = book.Folder().WriteFile("in.pgn", "[Event \"a\"]\n\n1.e4 e5 *\n\n[Event \"b\"]\n\n1.d4 *\n");
    // Set after the book is created and before the import, so the first write of the import is the
    // one refused.
    book->SetReadOnly(true);
    ImportResult result;
    RunImport(*book, path, Plain(), result);
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.games, 0);
    // The file has two games on purpose: if the import went on after the refusal, the second game
    // could bring a second message.
    ASSERT_EQ(result.host.messages.size(), 1u);
    EXPECT_NE(result.host.messages[0].find("Read Only"), std::string::npos) << result.host.messages[0];
}

}  // namespace
