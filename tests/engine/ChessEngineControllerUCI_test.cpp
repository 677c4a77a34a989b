/*
 * Exercises the UCI side of the engine controller without starting an engine. A subclass records
 * each command sent and takes text as if the engine had written it; that text goes through the
 * controller's own buffer and parser, and the results are read back through its getters. One table
 * checks how single analysis lines are parsed, a second plays whole conversations around stopped
 * searches, and separate tests cover the handshake, logging, disconnecting and failures. The usual
 * order is to connect, send a position and then feed output, because a position sent while
 * disconnected is dropped and lines after a stop are ignored.
 */
#include <gtest/gtest.h>

#include <regex>

#include "ChessEngineControllerUCI.h"
#include "EngineTestSupport.h"
#include "GTypes.h"
#include "UserDialogs.h"

using namespace enginetest;

namespace {

// These positions have the four EPD fields only. The two move counters of a full FEN are missing,
// and the controller adds them as " 0 1" when it sends the position.
const char* kInitial = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
const char* kAfterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -";
const char* kKings = "4k3/8/8/8/8/8/8/4K3 w - -";
// The pawn on e7 promotes on e8, on the same rank as the black king, so the move text needs both
// the promotion piece and the check sign.
const char* kPromotion = "7k/4P3/8/8/8/8/8/K7 w - -";

// The UCI layer over an in-memory engine: commands are recorded, output is fed in.
class TLoopbackController : public TChessEngineControllerUCI {
public:
    void SendCommand(const std::string& command) override
    {
        // The base class still does its own part; the record is only added to it.
        TChessEngineControllerUCI::SendCommand(command);
        fSent.push_back(command);
    }
    // There are no pipes to read from: engine output comes in through Feed alone.
    void CheckPipes() override {}
    bool StartEngineViaPipes() override { return fStartSucceeds; }
    void DisconnectViaPipes() override
    {
        // Only the flag changes here, under the same mutex that guards the output buffer.
        std::lock_guard lock(fMutex);
        fConnected = false;
    }
    // Takes any piece of output, even a part of a line. The lock is held for the append only and
    // is released before ProcessCommands runs.
    void Feed(const std::string& bytes)
    {
        {
            std::lock_guard lock(fMutex);
            EngineOutputBuffer += bytes;
        }
        ProcessCommands();
    }
    // Hands over the commands and empties the record, so each check sees only what was sent since
    // the last call.
    std::vector<std::string> TakeSent() { return std::exchange(fSent, {}); }
    void SetStoppedSearchWait(std::uint64_t milliseconds)
    {
        std::lock_guard lock(fMutex);
        fStoppedSearchWaitMilliseconds = milliseconds;
    }

    std::vector<std::string> fSent;
    // Set to false before connecting to play an engine that cannot be started.
    bool fStartSucceeds = true;
};

struct ParserRow {
    // Becomes part of the test's name, so it must be unique in the table and made of letters and
    // digits.
    const char* name;
    const char* epd;
    // Half-moves played before the position; they set the first move number. 20 plies with White
    // to move give 20/2 + 1 = 11. A count that does not fit the side to move is taken as one
    // higher: 3 plies with White to move number like 4, giving 3.
    int plies;
    std::vector<std::string> output;   // fed one piece after the other
    // The score is seen from White's side: "cp -35" with Black to move becomes 35. Mates become
    // 9999 or -9999: "mate 3" with Black to move is -9999, and "mate 0" with Black to move is
    // 9999, since Black is the one mated. -32768 means no score yet.
    std::int64_t score, depth, nodes;
    const char* principal;
    // The earlier main line, with its score and node count in brackets. It is filled when a new
    // line starts with another first move, and stays while later lines keep that new start.
    const char* secondary;
    // The same moves without numbers. Unlike the principal variation it survives a line whose
    // first move is illegal.
    const char* best;
    // The first move of the best line.
    const char* hint;
    // King, queen, rook, bishop and knight in this order. The letters change the move texts shown,
    // not the coordinates the engine sends.
    const char* letters = "KQRBN";
};

// A line without "pv" is dropped whole, so even its depth is not taken. An illegal first move
// empties both variations but still updates score, depth and nodes; an illegal later move only
// cuts the line short before it. Values that are not numbers leave the old ones in place while the
// moves are still read.
const ParserRow kParserRows[] = {
    {"CentipawnsBlackToMove", kAfterE4, 1,
     {"info depth 12 seldepth 18 score cp -35 nodes 120000 nps 900000 pv e7e5 g1f3\n"},
     35, 12, 120000, "1...e5 2.Nf3", "", "e5 Nf3", "e5"},
    {"CentipawnsWhiteToMove", kInitial, 0, {"info depth 5 score cp 20 nodes 100 pv e2e4 e7e5 g1f3\n"},
     20, 5, 100, "1.e4 e5 2.Nf3", "", "e4 e5 Nf3", "e4"},
    {"MateForWhiteWithBlackToMove", kAfterE4, 1, {"info depth 9 score mate 3 nodes 50 pv e7e5\n"},
     -9999, 9, 50, "1...e5", "", "e5", "e5"},
    {"MatedWhiteToMove", kInitial, 0, {"info depth 9 score mate -2 nodes 50 pv e2e4\n"},
     -9999, 9, 50, "1.e4", "", "e4", "e4"},
    {"MateZeroBlackToMove", kAfterE4, 1, {"info depth 1 score mate 0 nodes 1 pv e7e5\n"},
     9999, 1, 1, "1...e5", "", "e5", "e5"},
    {"MateForWhiteToMove", kInitial, 0, {"info depth 3 score mate 2 nodes 7 pv e2e4\n"},
     9999, 3, 7, "1.e4", "", "e4", "e4"},
    {"MoveNumbersFromPlyCount", kInitial, 20, {"info depth 5 score cp 1 nodes 2 pv e2e4 e7e5 g1f3\n"},
     1, 5, 2, "11.e4 e5 12.Nf3", "", "e4 e5 Nf3", "e4"},
    {"OddPlyCountWithWhiteToMove", kInitial, 3, {"info depth 5 score cp 1 nodes 2 pv e2e4 e7e5 g1f3\n"},
     1, 5, 2, "3.e4 e5 4.Nf3", "", "e4 e5 Nf3", "e4"},
    {"EvenPlyCountWithBlackToMove", kAfterE4, 0, {"info depth 5 score cp 1 nodes 2 pv e7e5 g1f3 b8c6\n"},
     -1, 5, 2, "1...e5 2.Nf3 Nc6", "", "e5 Nf3 Nc6", "e5"},
    {"LineWithoutVariationIsDropped", kInitial, 0, {"info depth 3 currmove e2e4 currmovenumber 1\n"},
     -32768, 0, 0, "", "", "", ""},
    {"NameOptionAndBestMoveChangeNothing", kInitial, 0,
     {"id name Some Engine\noption name Hash type spin default 16\nbestmove e2e4 ponder e7e5\n"},
     -32768, 0, 0, "", "", "", ""},
    {"IllegalFirstMoveEmptiesBothVariations", kInitial, 0,
     {"info depth 5 score cp 20 nodes 100 pv e2e4 e7e5 g1f3\n",
      "info depth 6 score cp 30 nodes 200 pv d2d4 d7d5\n",
      "info depth 7 score cp 25 nodes 300 pv a7a5 h2h3\n"},
     25, 7, 300, "", "", "d4 d5", "d4"},
    {"NewFirstMoveFillsSecondary", kInitial, 0,
     {"info depth 5 score cp 20 nodes 100 pv e2e4 e7e5 g1f3\n",
      "info depth 6 score cp 30 nodes 200 pv d2d4 d7d5\n"},
     30, 6, 200, "1.d4 d5", "1.e4 e5 2.Nf3 [20/100]", "d4 d5", "d4"},
    {"SameStartKeepsSecondary", kInitial, 0,
     {"info depth 5 score cp 20 nodes 100 pv e2e4 e7e5 g1f3\n",
      "info depth 6 score cp 30 nodes 200 pv d2d4 d7d5\n",
      "info depth 7 score cp 31 nodes 300 pv d2d4 d7d5 c2c4\n"},
     31, 7, 300, "1.d4 d5 2.c4", "1.e4 e5 2.Nf3 [20/100]", "d4 d5 c4", "d4"},
    {"LineEndsAtFirstMoveThatDoesNotConvert", kInitial, 0,
     {"info depth 5 score cp 20 nodes 100 pv e2e4 e7e5 e1e3 g1f3\n"},
     20, 5, 100, "1.e4 e5", "", "e4 e5", "e4"},
    {"UnreadableValues", kInitial, 0, {"info depth x score cp y nodes z pv e2e4\n"},
     -32768, 0, 0, "1.e4", "", "e4", "e4"},
    {"TranslatedLetters", kInitial, 0, {"info depth 5 score cp 20 nodes 100 pv e2e4 e7e5 g1f3 b8c6 f1b5\n"},
     20, 5, 100, "1.e4 e5 2.Sf3 Sc6 3.Lb5", "", "e4 e5 Sf3 Sc6 Lb5", "e4", "KDTLS"},
    {"LettersThatReuseEnglishOnes", kKings, 0, {"info depth 5 score cp 0 nodes 9 pv e1e2 e8e7\n"},
     0, 5, 9, "1.Re2 Re7", "", "Re2 Re7", "Re2", "RDTAC"},
    {"PromotionWithTranslatedLetters", kPromotion, 0, {"info depth 5 score cp 900 nodes 9 pv e7e8q h8h7\n"},
     900, 5, 9, "1.e8=D+ Rh7", "", "e8=D+ Rh7", "e8=D+", "RDTAC"},
    {"LineSplitAcrossReadsWithCRLF", kInitial, 0,
     {"info depth 4 score cp 9 nod", "es 77 pv e2e4 e7", "e5\r\n"},
     9, 4, 77, "1.e4 e5", "", "e4 e5", "e4"},
};

class ParserTable : public ::testing::TestWithParam<ParserRow> {};

} // namespace

TEST_P(ParserTable, AnalysisValues)
{
    const ParserRow& row = GetParam();
    TLoopbackController controller;
    const std::string l = row.letters;
    // Set before any output is fed, since the moves are turned into text as the lines are parsed.
    controller.SetPieceLetters(l[0], l[1], l[2], l[3], l[4]);
    ASSERT_TRUE(controller.ConnectViaPipes());
    controller.SendEPDPositionToEngine(row.epd, row.plies, true, true);
    // Pieces are fed exactly as written, with no newline added, so a row can split a line
    // anywhere.
    for (const std::string& piece : row.output)
        controller.Feed(piece);
    EXPECT_EQ(controller.GetScore(), row.score);
    EXPECT_EQ(controller.GetDepth(), row.depth);
    EXPECT_EQ(controller.GetNodeCount(), row.nodes);
    EXPECT_EQ(controller.GetPrincipleVariation(), row.principal);
    EXPECT_EQ(controller.GetSecondaryVariation(), row.secondary);
    EXPECT_EQ(controller.GetBestLine(), row.best);
    EXPECT_EQ(controller.GetHintMove(), row.hint);
}

INSTANTIATE_TEST_SUITE_P(Lines, ParserTable, ::testing::ValuesIn(kParserRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UCIConversation, AuthorLineAndHandshakeFlags)
{
    TLoopbackController controller;
    controller.ConnectViaPipes();
    // No newline yet, so the half line has to wait in the buffer; decoding it now would break the
    // two-byte character.
    controller.Feed("id author J\xC3");   // a character split between two reads
    controller.Feed("\xB6rg Else\nuciok\n");
    EXPECT_EQ(controller.GetCopyright(), "J\xC3\xB6rg Else");
    // "uciok" alone does not make the engine ready; it takes "readyok", which is accepted in
    // capitals too.
    EXPECT_FALSE(controller.UCIReady());
    controller.Feed("READYOK\n");
    EXPECT_TRUE(controller.UCIReady());
}

TEST(UCIConversation, LongOutputIsNotCut)
{
    TLoopbackController controller;
    controller.ConnectViaPipes();
    controller.SendEPDPositionToEngine(kInitial, 0, true, true);
    // All 400 lines arrive in a single read. Depth 400 at the end shows that the whole buffer was
    // worked through, down to the last line.
    std::string output = "id name X\n";
    for (int depth = 1; depth <= 400; ++depth)
        output += "info depth " + std::to_string(depth) + " score cp 1 nodes 1 pv e2e4\n";
    controller.Feed(output);
    EXPECT_EQ(controller.GetDepth(), 400);
}

TEST(UCIConversation, PositionCommandsAndRepeats)
{
    TLoopbackController controller;
    controller.SendEPDPositionToEngine(kInitial, 0, true, true);
    EXPECT_TRUE(controller.TakeSent().empty());   // not connected

    controller.ConnectViaPipes();
    controller.SendEPDPositionToEngine(kInitial, 0, true, true);
    // The order matters: the old search is stopped before the new position is set, and the search
    // starts last.
    EXPECT_EQ(controller.TakeSent(),
              (std::vector<std::string>{"stop", std::string("position fen ") + kInitial + " 0 1", "go infinite"}));
    EXPECT_TRUE(controller.EngineIsAnalyzing());
    // The same position while it is already being analyzed sends nothing, so the running search is
    // not thrown away. With false as the last argument it is sent again all the same.
    controller.SendEPDPositionToEngine(kInitial, 0, true, true);
    EXPECT_TRUE(controller.TakeSent().empty());
    controller.SendEPDPositionToEngine(kInitial, 0, true, false);
    EXPECT_EQ(controller.TakeSent().size(), 3u);

    controller.StopAnalyzing();
    EXPECT_EQ(controller.TakeSent(), std::vector<std::string>{"stop"});
    EXPECT_FALSE(controller.EngineIsAnalyzing());
    // After a pause no search is running, so the same position is not treated as a repeat and all
    // three commands go out.
    controller.SendEPDPositionToEngine(kInitial, 0, true, true);
    EXPECT_EQ(controller.TakeSent().size(), 3u);
}

TEST(UCIConversation, LinesAfterStopChangeNothing)
{
    TLoopbackController controller;
    controller.ConnectViaPipes();
    controller.SendEPDPositionToEngine(kInitial, 0, true, true);
    controller.Feed("info depth 5 score cp 20 nodes 100 pv e2e4 e7e5\n");
    controller.StopAnalyzing();
    // Legal and deeper than the line before, so only the stop can be the reason it is not taken.
    controller.Feed("info depth 6 score cp 30 nodes 200 pv d2d4\n");
    EXPECT_EQ(controller.GetDepth(), 5);
    EXPECT_EQ(controller.GetPrincipleVariation(), "1.e4 e5");
}

// A search that was stopped may still report until its "bestmove"; each line of the rows
// below is legal on every board used, so only the conversation tells whose it is. Steps:
// X, Y, Z send a position; "stop" pauses; "reconnect" starts a new engine; "wait N" lets
// the controller wait N ms for a stopped search's answer; "sleep N"; "=D" checks that the
// values are those of the line of depth D (=0: none); anything else is engine output.
namespace {

struct StoppedSearchRow {
    const char* name;
    std::vector<std::string> steps;
};

// Both boards differ from the initial position by one missing black piece, which keeps the moves
// of the four lines below legal on all of them.
const char* kNoBlackQueen = "rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
const char* kNoBlackKnight = "r1bqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
// Each of the four lines has its own depth, so the depth read back tells which line was taken
// last.
const char* kEarly = "info depth 5 score cp 20 nodes 100 pv e2e4 e7e5";
const char* kLate = "info depth 18 score cp 25 nodes 9000 pv e2e4 e7e5";
const char* kLateToo = "info depth 19 score cp 26 nodes 9900 pv g1f3 g8f6";
const char* kNew = "info depth 2 score cp 880 nodes 50 pv d2d4 d7d5";

// Each search stopped while running owes one "bestmove", and lines are ignored until all of these
// have come. With X, Y and Z sent in a row two are owed: after the first "bestmove" kLateToo is
// still ignored, after the second kNew is taken. A search that has already given its "bestmove"
// owes nothing when it is stopped, and a new engine starts with no debt. With a wait of 100 ms, a
// sleep of 150 ms is enough for lines to count again without an answer.
const StoppedSearchRow kStoppedSearchRows[] = {
    {"AnotherPositionWhileSearching", {"X", kEarly, "=5", "Y", kLate, "=0", "bestmove e2e4", kNew, "=2"}},
    {"PauseThenAnotherPosition", {"X", kEarly, "stop", "Y", kLate, "=0", "bestmove e2e4", kNew, "=2"}},
    {"TwoSearchesStoppedBeforeEitherAnswers",
     {"X", "Y", "Z", kLate, "bestmove e2e4", kLateToo, "=0", "bestmove g1f3", kNew, "=2"}},
    {"StopWithoutSearchBringsNoAnswer", {"X", "stop", "bestmove e2e4", "stop", "Y", kNew, "=2"}},
    {"SearchThatEndedByItself", {"X", "bestmove e2e4", "Y", kNew, "=2"}},
    {"BestMoveWithoutMove", {"X", "Y", kLate, "bestmove", kNew, "=2"}},
    {"EngineThatNeverAnswersStop", {"wait 100", "X", "Y", kLate, "=0", "sleep 150", kNew, "=2"}},
    {"NewEngineOwesNothing", {"X", "Y", "reconnect", "X", kNew, "=2"}},
};

// GoogleTest finds this by the type's namespace, so it has to stay in the same one as the row.
// Failures then show the row's name instead of its bytes.
void PrintTo(const StoppedSearchRow& row, std::ostream* out)
{
    *out << row.name;
}

class StoppedSearchTable : public ::testing::TestWithParam<StoppedSearchRow> {};

} // namespace

TEST_P(StoppedSearchTable, LinesUpToItsBestMoveAreNotTaken)
{
    TLoopbackController controller;
    ASSERT_TRUE(controller.ConnectViaPipes());
    for (const std::string& step : GetParam().steps) {
        if (step == "X" || step == "Y" || step == "Z") {
            controller.SendEPDPositionToEngine(step == "X" ? kInitial : step == "Y" ? kNoBlackQueen : kNoBlackKnight,
                                               0, true, true);
        } else if (step == "stop") {
            controller.StopAnalyzing();
        } else if (step == "reconnect") {
            // The abort form of Disconnect, which sends no "quit".
            controller.Disconnect(true);
            ASSERT_TRUE(controller.ConnectViaPipes());
        } else if (step.rfind("wait ", 0) == 0) {
            // The number follows the five characters of "wait "; "sleep " below has six.
            controller.SetStoppedSearchWait(std::stoull(step.substr(5)));
        } else if (step.rfind("sleep ", 0) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(step.substr(6))));
        } else if (step[0] == '=') {
            const std::int64_t depth = std::stoll(step.substr(1));
            // The three values must agree: depth 0 goes with an empty variation and an empty hint,
            // so nothing of an earlier search may be left over.
            EXPECT_EQ(controller.GetDepth(), depth) << step;
            EXPECT_EQ(controller.GetPrincipleVariation().empty(), depth == 0) << step;
            EXPECT_EQ(controller.GetHintMove().empty(), depth == 0) << step;
        } else {
            // Output steps are stored without a line end, and only complete lines are processed.
            controller.Feed(step + "\n");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Conversations, StoppedSearchTable, ::testing::ValuesIn(kStoppedSearchRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UCIConversation, ProcessedLinesAreLogged)
{
    TempFolder folder;
    const auto path = folder.Path() / "log.txt";
    TLoopbackController controller;
    // Set before connecting, so that the log holds the conversation from its first command.
    controller.SetLogFileName(path.string());
    controller.ConnectViaPipes();
    controller.SendEPDPositionToEngine(kInitial, 0, true, true);
    // Covers the special cases of the log in one go: the "currmove" line is left out, the carriage
    // return is removed, and "part" is held back until the next piece completes it as "partial".
    controller.Feed("id name X\ninfo depth 3 currmove e2e4 currmovenumber 1\n"
                    "info depth 5 score cp 20 nodes 100 pv e2e4 e7e5 e1e3\r\nbestmove e2e4\npart");
    controller.Feed("ial\n");

    std::vector<std::string> texts;
    for (const std::string& line : ReadLines(path)) {
        std::smatch m;
        // Splits a log line into its arrow, a stamp of eight and three digits, and the text. The
        // stamp changes from run to run, so only the other two are kept.
        if (std::regex_match(line, m, std::regex(R"((<--|-->) \[\d{8}\.\d{3}\] (.*))")))
            texts.push_back(m[1].str() + " " + m[2].str());
    }
    // "-->" marks lines from the engine and "<--" the commands sent to it. The note about the
    // illegal e1e3 also carries "<--" and comes right after the line that caused it.
    const std::vector<std::string> expected = {
        "<-- stop",
        std::string("<-- position fen ") + kInitial + " 0 1",
        "<-- go infinite",
        "--> id name X",
        "--> info depth 5 score cp 20 nodes 100 pv e2e4 e7e5 e1e3",
        "<-- ParsePrincipleVariation() Notation is illegal. ><",
        "--> bestmove e2e4",
        "--> partial",
    };
    EXPECT_EQ(texts, expected);
}

TEST(UCIConversation, DisconnectEndsAnalysisAndResets)
{
    for (bool abort : {false, true}) {
        TLoopbackController controller;
        controller.ConnectViaPipes();
        controller.Feed("uciok\nreadyok\n");
        controller.SendEPDPositionToEngine(kInitial, 0, true, true);
        controller.Feed("info depth 5 score cp 20 nodes 100 pv e2e4\n");
        // Empties the record so that only what Disconnect sends is left for the check.
        controller.TakeSent();
        controller.Disconnect(abort);
        // A normal disconnect says "quit" to the engine; an aborted one sends nothing. The reset
        // of the flags and values below is the same for both.
        EXPECT_EQ(controller.TakeSent(), abort ? std::vector<std::string>{} : std::vector<std::string>{"quit"});
        EXPECT_FALSE(controller.Connected());
        EXPECT_FALSE(controller.EngineIsAnalyzing());
        EXPECT_FALSE(controller.UCIReady());
        EXPECT_EQ(controller.GetScore(), -32768);
        EXPECT_EQ(controller.GetPrincipleVariation(), "");
        EXPECT_EQ(controller.GetDepth(), 0);
    }
}

TEST(UCIConversation, InternalChecks)
{
    TLoopbackController controller;
    try {
        controller.Disconnect(false);
        // Reached only if Disconnect did not throw. FAIL records the failure and returns from the
        // test.
        FAIL() << "no internal check";
    } catch (const EInternalCheck& e) {
        EXPECT_STREQ(e.what(), "ChessEngineController.Disconnect() called when already disconnected.");
    }
    controller.ConnectViaPipes();
    // The second connect is refused without harm to the first: the controller is still connected
    // afterwards.
    EXPECT_THROW(controller.ConnectViaPipes(), EInternalCheck);
    EXPECT_TRUE(controller.Connected());
}

TEST(UCIConversation, StartFailureIsShownAndLeavesDisconnected)
{
    // Must be in place before Connect, so that the message is recorded instead of shown to a user.
    ScopedScriptedDialogs dialogs;
    TLoopbackController controller;
    controller.fStartSucceeds = false;
    controller.Connect("/usr/games/stockfish");
    EXPECT_FALSE(controller.Connected());
    // The file name is kept even though the start failed, and no command was sent.
    EXPECT_EQ(controller.GetEngineFileName(), "/usr/games/stockfish");
    auto shown = dialogs->TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Problem with ConnectViaPipes()");
    EXPECT_TRUE(controller.TakeSent().empty());
}
