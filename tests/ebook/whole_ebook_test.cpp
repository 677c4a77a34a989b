// The whole-ebook commands in key order (the three clears, Find Leaf Nodes) on an ebook
// imported from real games, checked through the sqlite3 tool, and their frame: questions,
// read-only refusal, the window's board and line kept.

#include "MovePathTestSupport.h"
#include "WholeEbookTestSupport.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "../support/MoveTextReplay.h"
#include "../support/RunProgram.h"
#include "BookTreeWalker.h"
#include "ClearAndLeafDialogs.h"
#include "DialogControls.h"
#include "ModalRunner.h"
#include "PGNImporterThreaded.h"
#include "PreferencesFile.h"
#include "WalkProgressDialog.h"

using namespace movepathtest;

namespace {

// Adjacent string literals are joined at compile time, so the data folder macro has to expand to a
// string literal, and the slash comes from here.
const std::string kFischer = ORVANTA_DATA_DIR "/pgn-small/pgn-extract-fischer.pgn";

// Tries the fixed path first, then the bare name. An empty result means neither was found, which
// SetUp turns into a failure.
std::string Sqlite3() { return FindProgram({"/usr/bin/sqlite3", "sqlite3"}); }

// Runs whole-ebook commands without a user: a modal runner put in by SetUp answers each dialog,
// and the tests then look at the file from outside through a separate sqlite3 process. That
// process sees only what the window's connection has committed.
struct WholeEbookTest : EbookWindowTest {
    TModalRunner previous;
    // Ticks these check boxes of the next options dialog, then answers it.
    std::vector<std::string> tick;
    // Returned for every dialog except the results dialog, and kept until a test changes it.
    int answer = QDialog::Accepted;
    // Label texts by label name, replaced whole by each results dialog. Looking up a missing name
    // gives an empty text, so a wrong name fails the comparison.
    std::map<std::string, std::string> lastResults;

    void SetUp() override
    {
        EbookWindowTest::SetUp();
        ASSERT_FALSE(Sqlite3().empty()) << "the sqlite3 tool is missing (Debian package sqlite3)";
        SetPausesBeforeHiding(false);
        // The preferences are global, so the value is set here for each test instead of being
        // taken over from the one before.
        gPreferences.WantsRealTimeBackSolving = false;
        // The runner that was in place is kept so that TearDown can put it back.
        previous = SetModalRunner([this](QDialog& dialog) {
            // Checked before anything else, so a results dialog is accepted and read even while
            // the answer is Rejected. The texts are copied here because the runner has the dialog
            // only during this call.
            if (auto* r = dynamic_cast<TWalkResultsDialog*>(&dialog)) {
                lastResults = NamedLabelTexts(*r);
                return int(QDialog::Accepted);
            }
            // Names that the dialog does not have are skipped, and boxes are only ticked, never
            // unticked. The list is not emptied afterwards, so it also holds for later dialogs
            // until a test assigns a new one.
            for (const std::string& name : tick)
                if (auto* box = dialog.findChild<QCheckBox*>(QString::fromStdString(name)))
                    box->setChecked(true);
            return answer;
        });
    }
    void TearDown() override
    {
        // The runner's lambda captures this fixture, so it must be taken out before the fixture is
        // destroyed.
        SetModalRunner(previous);
        EbookWindowTest::TearDown();
    }

    // The fischer games imported into a new ebook, opened in the window.
    void OpenFischer()
    {
        {
            // The inner scope destroys the importer and then this book before the window opens the
            // same file. The importer is given the book's address, so it is declared after it and
            // goes first.
            TBook45 book;
            ASSERT_TRUE(book.CreateDatabase(File("fischer.4MD")));
            book.OpenDatabase(File("fischer.4MD"));
            TPGNImporterThreaded importer;
            importer.SetStartingValues(&book, kFischer, TNoveltyColorMarks{false, true, false}, false,
                                       kImportWhiteAndBlackGames, Str80());
            importer.Execute();
            ASSERT_FALSE(importer.Failed());
        }
        Open("fischer.4MD", false);
    }

    // The tool ends its output with a newline. Two results can be compared as they are, while a
    // literal or a label text needs "\n" added.
    std::string Sql(const std::string& query) { return RunProgram(Sqlite3(), {File("fischer.4MD"), query}, ""); }
    // The whole database as SQL text: two equal dumps mean that neither the schema nor any row
    // changed.
    std::string Dump() { return RunProgram(Sqlite3(), {File("fischer.4MD"), ".dump"}, ""); }
    void Run(TEbookCommand command) { window->RunEbookCommand({command}); }
};

TEST_F(WholeEbookTest, ClearAssessmentsAndRateSymbols)
{
    OpenFischer();
    // Give every position values to clear.
    window->fBook->Connection().Exec("UPDATE tMainPosition SET fnumeric_assessment = 25, fbacksolved_informant_rate = 3, "
                                 "fstatic_informant_rate = 2");
    // Keeps its trailing newline for the comparisons below; stoi stops reading there.
    const std::string positions = Sql("SELECT COUNT(*) FROM tMainPosition");
    // Without this floor an empty import would make every count below "0" and the comparisons
    // would pass for nothing.
    ASSERT_GT(std::stoi(positions), 1000);

    // This command asks through an options dialog, which the modal runner accepts. The rate
    // symbols command asks a yes/no question instead and needs an answer queued.
    Run(TEbookCommand::kAskToClearNumericAssessments);
    // -32768 stands for "no assessment". The next check shows that the rates were left alone by
    // this command.
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM tMainPosition WHERE fnumeric_assessment = -32768"), positions);
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM tMainPosition WHERE fbacksolved_informant_rate = 3"), positions);

    dialogs->QueueAnswer(true);
    Run(TEbookCommand::kAskToClearRateSymbols);
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM tMainPosition WHERE fbacksolved_informant_rate = " +
                  std::to_string(int(kNoRate))),
              positions);
    // Only the backsolved rate is cleared; the static rate keeps the 2 it was given above.
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM tMainPosition WHERE fstatic_informant_rate = 2"), positions);
    const auto shown = dialogs->TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "This will delete all Informant rate symbols.\rAre you sure you want to do this?");

    // No to the question, Cancel in the dialog: nothing changes.
    const std::string before = Dump();
    // Nothing is queued this time, and the question then counts as answered with No.
    Run(TEbookCommand::kAskToClearRateSymbols);
    // From here on the runner cancels the options dialogs of both commands below.
    answer = QDialog::Rejected;
    Run(TEbookCommand::kAskToClearNumericAssessments);
    Run(TEbookCommand::kAskToClearColorCodes);
    EXPECT_EQ(Dump(), before);
}

TEST_F(WholeEbookTest, ClearColorCodes)
{
    OpenFischer();
    const std::string before = Dump();
    // No box ticked: every position visited, none stored.
    Run(TEbookCommand::kAskToClearColorCodes);
    EXPECT_EQ(Dump(), before);
    auto& progress = dialog_controls::Instance<TClearColorCodesProgressDialog>();
    // The dialog instance is shared and keeps its last label texts after it is hidden, so the
    // counts can still be read once the command has ended.
    EXPECT_EQ(progress.Label("NumberProcessedLabel")->text().toStdString(),
              progress.Label("TotalNumberLabel")->text().toStdString());
    EXPECT_FALSE(progress.isVisible());

    // Clear Red with Mark Red: every candidate marked red afterwards.
    tick = {"ClearRedCheckBox", "MarkRedCheckBox"};
    // With both boxes ticked the marking has to win over the clearing, or the candidates would end
    // up without red.
    Run(TEbookCommand::kAskToClearColorCodes);
    TBook45& book = *window->fBook;
    ChessBoardType board{};
    int candidates = 0;
    // Visits the positions one after the other: each call replaces the board with the next one and
    // returns false when there is none left.
    for (bool more = book.GetFirstBoard(board); more; more = book.GetBoardAfter(board)) {
        TPositionInformation info;
        // The board is the key for the lookup, so it must be set before FillInEverything.
        info.Board = board;
        book.FillInEverything(info);
        // The candidate array counts from 1, so the last valid index is NumberOfCandidates itself.
        // The second counter runs on over all positions.
        for (int i = 1; i <= info.NumberOfCandidates; ++i, ++candidates)
            ASSERT_TRUE(info.CandidateArray[i].RedHighlight);
    }
    // Shows that the loop really checked candidates and did not pass on an empty book.
    EXPECT_GT(candidates, 1000);
    // Mark Green rewrites the positions that have candidates, and no leaf.
    TSqliteDatabase& db = book.Connection();
    // Temporary tables and triggers belong to one connection. They are made on the window's own
    // connection, because on another one they would not see the command's writes.
    db.Exec("CREATE TEMP TABLE written (fboard TEXT)");
    // A position may be stored by either kind of statement, so both are recorded. The table is
    // named with "main." because the trigger itself lives in the temp schema.
    for (const char* when : {"INSERT", "UPDATE"})
        db.Exec(std::string("CREATE TEMP TRIGGER written_on_") + when + " AFTER " + when +
                " ON main.tMainPosition BEGIN INSERT INTO written VALUES (NEW.fboard); END");
    tick = {"MarkGreenCheckBox"};
    Run(TEbookCommand::kAskToClearColorCodes);
    // DISTINCT, since one position may be recorded more than once. The count then equals the
    // number of positions that have candidates.
    EXPECT_EQ(db.QueryText("SELECT COUNT(DISTINCT fboard) FROM written"),
              db.QueryText("SELECT COUNT(*) FROM tMainPosition WHERE fcandidate_moves <> ''"));
    // Equal counts alone could hide a written leaf that makes up for a missed position, so leaves
    // among the written boards are counted separately.
    EXPECT_EQ(db.QueryText("SELECT COUNT(*) FROM written JOIN tMainPosition USING (fboard) "
                           "WHERE fcandidate_moves = ''"),
              "0");
    // There must be leaves in the book for the check above to mean anything.
    EXPECT_NE(db.QueryText("SELECT COUNT(*) FROM tMainPosition WHERE fcandidate_moves = ''"), "0");
    // The triggers go before the table they write to; left behind, they would make the next write
    // to tMainPosition fail.
    db.Exec("DROP TRIGGER written_on_INSERT; DROP TRIGGER written_on_UPDATE; DROP TABLE written");
    // Clear Red alone takes them away again.
    tick = {"ClearRedCheckBox"};
    Run(TEbookCommand::kAskToClearColorCodes);
    TPositionInformation start;
    start.Board = PlayLine({}).boards[0];
    book.FillInEverything(start);
    // Stops the test before index 1 is read from an empty candidate list.
    ASSERT_GT(start.NumberOfCandidates, 0);
    EXPECT_FALSE(start.CandidateArray[1].RedHighlight);
}

TEST_F(WholeEbookTest, ReadOnlyIsRefusedAfterTheQuestion)
{
    OpenFischer();
    // Read-only is set on the open book object and not on the file, so sqlite3 can still dump it.
    window->fBook->SetReadOnly(true);
    const std::string before = Dump();
    const std::string refusal = "This book was opened \"read only.\"";
    for (TEbookCommand command : {TEbookCommand::kAskToClearColorCodes, TEbookCommand::kAskToClearNumericAssessments,
                                  TEbookCommand::kAskToFindLeafNodes, TEbookCommand::kAskToBatchBacksolve}) {
        dialogs->Clear();
        Run(command);
        // The refusal is expected as the last message, whatever the command showed before it.
        const auto shown = dialogs->TakeShown();
        ASSERT_FALSE(shown.empty()) << EbookCommandName(command);
        EXPECT_EQ(shown.back().text, refusal) << EbookCommandName(command);
    }
    // Here the question is itself a recorded message: it comes first, is answered Yes, and the
    // refusal follows as the second.
    dialogs->QueueAnswer(true);
    Run(TEbookCommand::kAskToClearRateSymbols);
    const auto shown = dialogs->TakeShown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].text, refusal);
    EXPECT_EQ(Dump(), before);
}

// A walk's session on an ebook another connection holds locked fails to start, and no rows
// stay held for it (they would count into its memory after it is gone). Once the lock is
// gone a walk runs.
TEST_F(WholeEbookTest, AWalkSessionThatCannotStartOnALockedEbookLeavesNothingHeld)
{
    OpenFischer();
    window->fBook->Connection().Exec("UPDATE tMainPosition SET fnumeric_assessment = 25");
    // Waits at most about 20 ms for a lock, so the expected failure comes quickly.
    sqlite3_busy_timeout(window->fBook->Connection().Handle(), 20);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(File("fischer.4MD").c_str(), &other), SQLITE_OK);
    // EXCLUSIVE takes the lock at once and not at the first write, so the book is locked before
    // the session is tried.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // A constructor that throws never gets its destructor run, so it has to undo its own steps.
    // The next line checks that the walk cache was switched off again.
    EXPECT_THROW(TGroupedWrites writes(*window->fBook), EDatabaseProblem);
    EXPECT_FALSE(window->fBook->WalkCacheIsOn());
    // Ends the transaction and so gives up the lock; without this the command below would be
    // refused as well.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    Run(TEbookCommand::kAskToClearNumericAssessments);
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM tMainPosition WHERE fnumeric_assessment = 25"), "0\n");
}

TEST_F(WholeEbookTest, FindLeafNodesNamesExactlyThePositionsWithoutCandidates)
{
    OpenFischer();
    // Far more than the leaves expected here, so the maximum does not cut the scan short.
    gPreferences.LeafNodeFinderMaximumPositions = 10000;
    gPreferences.LeafNodeFinderStartingSequentialName = "Leaf";
    gPreferences.LeafNodeFinderStartingSequentialNumber = 1;
    Run(TEbookCommand::kAskToFindLeafNodes);
    const std::string leaves = Sql("SELECT COUNT(*) FROM tMainPosition WHERE fcandidate_moves = ''");
    ASSERT_GT(std::stoi(leaves), 10);
    // As many names as leaves, and below as many named leaves as leaves: together they prove that
    // each leaf has a name and no other position has one.
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM tBoardName"), leaves);
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM tBoardName n JOIN tMainPosition p ON p.fboard = n.fboard "
                  "WHERE p.fcandidate_moves = ''"),
              leaves);
    EXPECT_EQ(lastResults["PositionsFoundLabel"] + "\n", leaves);
    EXPECT_EQ(lastResults["StartingBoardNameLabel"], "Leaf-0001");
    // The preference moves on to the next number to use: 250 leaves starting from 1 leave it at
    // 251.
    EXPECT_EQ(gPreferences.LeafNodeFinderStartingSequentialNumber, std::stoi(leaves) + 1);
    // Zero padding makes text order follow number order up to 9999, so MAX finds the last name.
    // For 250 leaves one zero is added, giving "Leaf-0250"; the min keeps the unsigned subtraction
    // from wrapping when there are five digits.
    EXPECT_EQ(Sql("SELECT MAX(fboard_name) FROM tBoardName"),
              "Leaf-" + std::string(4 - std::min<std::size_t>(4, std::to_string(std::stoi(leaves)).size()), '0') +
                  std::to_string(std::stoi(leaves)) + "\n");
}

TEST_F(WholeEbookTest, FindLeafNodesMaximumAndNamesInUse)
{
    OpenFischer();
    TBook45& book = *window->fBook;
    // Two names in use on positions with candidates.
    book.UpdateBoardName(PlayLine({}).boards[0], BoardNameType("X-0001"));
    book.UpdateBoardName(PlayLine({"e4"}).boards.back(), BoardNameType("X-0002"));
    // One leaf is enough to end the scan.
    gPreferences.LeafNodeFinderMaximumPositions = 1;
    gPreferences.LeafNodeFinderStartingSequentialName = "X";
    gPreferences.LeafNodeFinderStartingSequentialNumber = 1;
    gPreferences.LeafNodeFinderDoNotOverwriteExistingNames = true;
    Run(TEbookCommand::kAskToFindLeafNodes);
    EXPECT_EQ(lastResults["PositionsFoundLabel"], "1");
    // X-0001 and X-0002 are taken, so the first free name is X-0003 and the next number is 4. The
    // table then holds the two old names and the new one.
    EXPECT_EQ(lastResults["StartingBoardNameLabel"], "X-0003");
    EXPECT_EQ(gPreferences.LeafNodeFinderStartingSequentialNumber, 4);
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM tBoardName"), "3\n");
    // The scan ended before reading the next position.
    auto& progress = dialog_controls::Instance<TFindLeafNodesDialog>();
    EXPECT_EQ(progress.Label("TotalFoundLabel")->text(), "1");
    EXPECT_LT(window->fBBSolvedPositions, book.NumberOfPositions());

    // The advanced number goes into the preferences file written at shut-down.
    const std::string savedFolder = gProgramSettingsFolder;
    gProgramSettingsFolder = folder.string() + "/";
    SavePreferencesToINIFile();
    gProgramSettingsFolder = savedFolder;
    std::ifstream in(File(kPreferencesFileName));
    std::string line;
    // Set once a line begins with the key and value; rfind with position 0 looks at the start of
    // the line only.
    bool written = false;
    while (std::getline(in, line))
        written = written || line.rfind("LeafNodeFinderStartingSequentialNumber=4", 0) == 0;
    EXPECT_TRUE(written);
}

TEST_F(WholeEbookTest, BoardAndLineKeptAcrossTheCommands)
{
    OpenFischer();
    DragLine("e2e4 c7c6");
    ASSERT_EQ(window->fNumberOfPliesPlayed, 2);
    ASSERT_GT(window->fPositionInformation->NumberOfCandidates, 0);
    // A copy of the board, not a reference, so it stays as it was whatever the parser does later.
    const ChessBoardType before = *window->fParser->GetBoard();
    tick = {"MarkGreenCheckBox"};
    Run(TEbookCommand::kAskToClearColorCodes);
    dialogs->QueueAnswer(true);
    Run(TEbookCommand::kAskToClearRateSymbols);
    EXPECT_EQ(window->fNumberOfPliesPlayed, 2);
    EXPECT_TRUE(BoardsAreEqual(*window->fParser->GetBoard(), before));
    EXPECT_TRUE(BoardsAreEqual(window->fPositionInformation->Board, before));
    ASSERT_GT(window->fPositionInformation->NumberOfCandidates, 0);
    // The green mark was written to the book by the command, so finding it here shows that the
    // window read its position again afterwards.
    EXPECT_TRUE(window->fPositionInformation->CandidateArray[1].GreenHighlight);
    EXPECT_FALSE(window->WholeEbookCommandRunning());
}

// Backsolving the games with their ends rated by their results gives every position the
// rate and variation count of a minimax over an in-memory tree of the same games.
TEST_F(WholeEbookTest, BacksolvedGamesMatchAMinimaxOverTheirResults)
{
    const std::string pgn = ReadWholeFile(kFischer);
    ASSERT_FALSE(pgn.empty()) << "missing " << kFischer;
    // One position of the expected tree. The children are keys into the same map, and leafRate
    // counts only where there are no children.
    struct Node {
        ChessBoardType board{};
        std::vector<std::string> children;
        InformantRateType leafRate = kNoRate;
    };
    // Keyed by EPD text, so a position reached by different move orders is one node with the
    // children of all its games.
    std::map<std::string, Node> tree;
    const std::string startKey = EpdOf(PlayLine({}).boards[0]);
    std::string kept;
    std::vector<std::pair<ChessBoardType, InformantRateType>> ends;
    MoveTextReader reader(pgn);
    std::vector<MoveTextGame> games;
    for (MoveTextGame game; reader.NextGame(game);)
        games.push_back(game);
    int left = 0;
    for (std::size_t g = 0; g < games.size(); ++g) {
        const MoveTextGame& game = games[g];
        TChessParser parser;
        std::vector<ChessBoardType> boards{*parser.GetBoard()};
        // A game that comes back to an earlier position would put a cycle into the tree, which the
        // recursive solver below cannot handle. Such games are left out of both the tree and the
        // imported file.
        bool repeats = false;
        for (std::string_view move : MainLineMoves(game)) {
            parser.SetNotation(move);
            ASSERT_TRUE(parser.NotationIsLegal()) << move;
            parser.MakeMoveNotation();
            // The new board is compared before it is added, or it would match itself.
            for (const ChessBoardType& b : boards)
                repeats = repeats || BoardsAreEqual(b, *parser.GetBoard());
            boards.push_back(*parser.GetBoard());
        }
        // A game's text runs up to the offset of the next game, or to the end of the file for the
        // last one.
        const std::size_t end = g + 1 < games.size() ? games[g + 1].offset : pgn.size();
        if (repeats) {
            ++left;
            continue;
        }
        kept += pgn.substr(game.offset, end - game.offset);
        for (std::size_t i = 0; i < boards.size(); ++i) {
            Node& node = tree[EpdOf(boards[i])];
            node.board = boards[i];
            if (i + 1 < boards.size()) {
                // The same move played in several games adds its child only once, otherwise its
                // variations would be counted again.
                const std::string child = EpdOf(boards[i + 1]);
                if (std::find(node.children.begin(), node.children.end(), child) == node.children.end())
                    node.children.push_back(child);
            }
        }
        const InformantRateType rate = game.result == "1-0" ? kWhiteWins
                                       : game.result == "0-1" ? kBlackWins
                                       : game.result == "1/2-1/2" ? kEqual
                                                                  : kNoRate;
        // When several games end in one position the last result stands. The ends list keeps the
        // same order, so the book receives the same final rate.
        tree[EpdOf(boards.back())].leafRate = rate;
        ends.emplace_back(boards.back(), rate);
    }
    ASSERT_GT(kept.size(), pgn.size() / 2);
    {
        // The stream is closed at the end of this scope, so the text is on disk before the
        // importer reads it.
        std::ofstream out(File("kept.pgn"), std::ios::binary);
        out << kept;
    }
    {
        TBook45 book;
        ASSERT_TRUE(book.CreateDatabase(File("fischer.4MD")));
        book.OpenDatabase(File("fischer.4MD"));
        TPGNImporterThreaded importer;
        importer.SetStartingValues(&book, File("kept.pgn"), TNoveltyColorMarks{false, true, false}, false,
                                   kImportWhiteAndBlackGames, Str80());
        importer.Execute();
        ASSERT_FALSE(importer.Failed());
        // The book and the tree must agree on which positions are the same, or the comparison
        // further down has no basis.
        ASSERT_EQ(book.NumberOfPositions(), static_cast<int>(tree.size()));
        for (const auto& [board, rate] : ends) {
            TPositionInformation info;
            info.Board = board;
            // The whole record is loaded first because UpdateEverything writes it all back; only
            // the static rate is meant to change.
            book.FillInEverything(info);
            info.StaticInformantRate = rate;
            book.UpdateEverything(info);
        }
    }
    Open("fischer.4MD", false);
    gPreferences.StartSolvingFrom = kStartBackSolveFromStartingPosition;
    gPreferences.BacksolveNamedPositions = false;
    gPreferences.WantsInformantRatesBackSolved = true;
    gPreferences.WantsAccumulationsBackSolved = true;
    Run(TEbookCommand::kAskToBatchBacksolve);

    struct Solved {
        InformantRateType rate;
        int variations;
    };
    std::map<std::string, Solved> memo;
    std::set<std::string> onStack;
    std::function<Solved(const std::string&)> solve = [&](const std::string& key) -> Solved {
        // Positions shared by several lines are solved once and then taken from here.
        if (auto it = memo.find(key); it != memo.end())
            return it->second;
        // A key that is already being solved further up the recursion means a cycle.
        EXPECT_TRUE(onStack.insert(key).second) << "the games make a cycle through " << key;
        const Node& node = tree.at(key);
        Solved result{node.leafRate, 0};
        // The side to move stands between spaces in the EPD text, so " w " means White is to move.
        const bool white = EpdOf(node.board).find(" w ") != std::string::npos;
        for (std::size_t i = 0; i < node.children.size(); ++i) {
            const Solved child = solve(node.children[i]);
            // A leaf has 0 variations of its own but counts as one line for its parent: children
            // with 0 and 3 give 1 + 3 = 4.
            const int v = child.variations == 0 ? 1 : child.variations;
            // The first child replaces the node's own rate, so a result given to a position where
            // one game ended is ignored if another game went on from it.
            if (i == 0) {
                result = {child.rate, v};
                continue;
            }
            // The sum is capped at each step: 49999 + 3 becomes 50000.
            result.variations = std::min(result.variations + v, 50000);
            result.rate = CombineInformantRates(result.rate, child.rate, white, false, false);
        }
        // Taken off on the way out, so meeting the position again by another path is not mistaken
        // for a cycle.
        onStack.erase(key);
        memo[key] = result;
        return result;
    };
    const Solved root = solve(startKey);
    TBook45& book = *window->fBook;
    TPositionInformation start;
    start.Board = PlayLine({}).boards[0];
    book.FillInEverything(start);
    EXPECT_EQ(start.BacksolvedInformantRate, root.rate);
    EXPECT_EQ(start.TotalVariationsInTree, root.variations);
    // The source must contain games with repeated positions, so that leaving them out was really
    // put to use.
    EXPECT_GT(left, 0);
    int compared = 0;
    for (const auto& [key, node] : tree) {
        TPositionInformation info;
        info.Board = node.board;
        book.FillInEverything(info);
        const Solved expected = solve(key);
        ASSERT_EQ(info.BacksolvedInformantRate, expected.rate) << key;
        ASSERT_EQ(info.TotalVariationsInTree, expected.variations) << key;
        ++compared;
    }
    EXPECT_EQ(compared, book.NumberOfPositions());
}

} // namespace
