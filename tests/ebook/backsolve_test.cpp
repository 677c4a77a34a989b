// Backsolving: the solve arithmetic, and the batch walk over fixture trees made with the
// store, checked against values worked out by hand.

#include "MovePathTestSupport.h"
#include "WholeEbookTestSupport.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>

#include <fstream>
#include <map>

#include "BacksolveDialogs.h"
#include "BacksolveRules.h"
#include "BookTreeWalker.h"
#include "DialogControls.h"
#include "ModalRunner.h"
#include "WalkProgressDialog.h"

using namespace movepathtest;

namespace {

// Builds a record from (rate, variation count, assessment) triples, one for each candidate.
// Candidates count from 1, so triple 0 goes into slot 1. The moves stay unset; the record is meant
// for the solve arithmetic alone and not for a walk.
TPositionInformation WithCandidates(const std::vector<std::tuple<InformantRateType, int, int>>& children)
{
    TPositionInformation record;
    record.NumberOfCandidates = static_cast<std::uint8_t>(children.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
        TCandidateRecord& c = record.CandidateArray[static_cast<int>(i) + 1];
        c.Rate = std::get<0>(children[i]);
        c.TotalPositions = static_cast<std::uint16_t>(std::get<1>(children[i]));
        c.NumericAssessment = static_cast<std::int16_t>(std::get<2>(children[i]));
    }
    return record;
}

TEST(BacksolveRulesTest, SolveTable)
{
    // A short name for the blank assessment, which differs from 0: the table expects a blank to
    // spread to the parent, while 0 is an ordinary value.
    const int none = kNoNumericAssessment;
    struct Case {
        const char* name;
        std::vector<std::tuple<InformantRateType, int, int>> children;
        bool whiteToMove;
        TBacksolveOptions options;
        InformantRateType rate;
        int assessment;
        int variations;
    };
    // The two option flags are, in order, to ignore blank rates and to favour unclear. Counts are
    // summed with 0 taken as 1, so 0, 0 and 5 give 1 + 1 + 5 = 7, and the sum is capped, so 30000
    // + 30000 gives 50000 and not 60000. A blank assessment wins wherever it stands among the
    // children, which is why it is tried both first and in the middle.
    const Case cases[] = {
        {"white takes the greatest", {{kEqual, 1, 35}, {kEqual, 1, -10}, {kEqual, 1, 20}}, true, {}, kEqual, 35, 3},
        {"black takes the smallest", {{kEqual, 1, 35}, {kEqual, 1, -10}, {kEqual, 1, 20}}, false, {}, kEqual, -10, 3},
        {"one blank makes it blank (first)", {{kEqual, 1, none}, {kEqual, 1, 20}}, true, {}, kEqual, none, 2},
        {"one blank makes it blank (later)", {{kEqual, 1, 35}, {kEqual, 1, none}, {kEqual, 1, 20}}, true, {}, kEqual,
         none, 3},
        {"counts add up to 50000", {{kEqual, 30000, 0}, {kEqual, 30000, 0}}, true, {}, kEqual, 0, 50000},
        {"a count of 0 counts 1", {{kEqual, 0, 0}, {kEqual, 0, 0}, {kEqual, 5, 0}}, true, {}, kEqual, 0, 7},
        {"white's rate", {{kEqual, 1, 0}, {kWhiteAd, 1, 0}}, true, {}, kWhiteAd, 0, 2},
        {"black's rate", {{kEqual, 1, 0}, {kWhiteAd, 1, 0}}, false, {}, kEqual, 0, 2},
        {"a blank rate wins", {{kWhiteAd, 1, 0}, {kNoRate, 1, 0}}, true, {}, kNoRate, 0, 2},
        {"a blank rate ignored", {{kWhiteAd, 1, 0}, {kNoRate, 1, 0}}, true, {true, false}, kWhiteAd, 0, 2},
        {"equal before unclear", {{kEqual, 1, 0}, {kUnclear, 1, 0}}, true, {}, kEqual, 0, 2},
        {"unclear favoured", {{kEqual, 1, 0}, {kUnclear, 1, 0}}, true, {false, true}, kUnclear, 0, 2},
    };
    for (const Case& c : cases) {
        const TBacksolvedValues v = SolvePositionValues(WithCandidates(c.children), c.whiteToMove, c.options);
        EXPECT_EQ(v.Rate, c.rate) << c.name;
        EXPECT_EQ(v.NumericAssessment, c.assessment) << c.name;
        EXPECT_EQ(v.Variations, c.variations) << c.name;
        // The leaf flags concern records without candidates, so they stay false even in the rows
        // whose solved rate or assessment is blank.
        EXPECT_FALSE(v.LeafWithBlankRate || v.LeafWithBlankAssessment) << c.name;
    }

    // A record without candidates takes its own static rate. The backsolved rate is set to a
    // different value here, so a solve that read the wrong field would return kEqual. The
    // assessment passes through unchanged and the variation count is 0.
    TPositionInformation leaf;
    leaf.StaticInformantRate = kBlackBetter;
    leaf.BacksolvedInformantRate = kEqual;
    leaf.NumericAssessment = -45;
    TBacksolvedValues v = SolvePositionValues(leaf, true, {});
    EXPECT_EQ(v.Rate, kBlackBetter);
    EXPECT_EQ(v.NumericAssessment, -45);
    EXPECT_EQ(v.Variations, 0);
    EXPECT_FALSE(v.LeafWithBlankRate || v.LeafWithBlankAssessment);
    // With both leaf values blank the two flags are raised; the results dialog's counts of blank
    // leaves are checked in the missing child test.
    leaf.StaticInformantRate = kNoRate;
    leaf.NumericAssessment = kNoNumericAssessment;
    v = SolvePositionValues(leaf, false, {});
    EXPECT_TRUE(v.LeafWithBlankRate && v.LeafWithBlankAssessment);
}

TEST(BacksolveRulesTest, LeafNodeNames)
{
    struct Case {
        std::string prefix;
        int number;
        std::string name;
    };
    // The number is padded to four digits and the whole name is held to 41 characters by cutting
    // the prefix, not the number: 36 + "-0001" and 35 + "-10000" both make 41. The forty letter
    // prefix is long enough to be cut in both cases.
    const std::string forty(40, 'a');
    const Case cases[] = {
        {"Sicilian", 7, "Sicilian-0007"},
        {"X", 9999, "X-9999"},
        {"X", 10000, "X-10000"},
        {forty, 1, forty.substr(0, 36) + "-0001"},
        {forty, 9999, forty.substr(0, 36) + "-9999"},
        {forty, 10000, forty.substr(0, 35) + "-10000"},
        {"", 3, "-0003"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormLeafNodeName(c.prefix, c.number), c.name) << c.prefix << " " << c.number;
        EXPECT_LE(FormLeafNodeName(c.prefix, c.number).size(), 41u);
    }
}

// A window test that answers every modal dialog: the options dialog by the given
// settings, every results dialog with OK (its labels are kept). Each test runs with the
// ebook's rows held in memory and on the reference path (rows through SQLite one by one,
// the visited marks in the ebook's tags).
struct BacksolveTest : EbookWindowTest, ::testing::WithParamInterface<bool> {
    // One entry for each results dialog, in the order they appeared, mapping a label's name to its
    // text. A run adds one for the start phase and a second if the named positions are solved too.
    std::vector<std::map<std::string, std::string>> results;
    // The modal runner and the walk settings outlive a single test, so the values found at set-up
    // are kept here and put back in TearDown.
    TModalRunner previous;
    TWalkSettings savedSettings;

    bool HeldRows() const { return GetParam(); }

    void SetUp() override
    {
        // The base set-up comes first: it resets the preferences that are changed below and
        // creates the folder used for the temporary files.
        EbookWindowTest::SetUp();
        savedSettings = WalkSettings();
        // A cap of 0 megabytes leaves no room for held rows and so forces the reference path.
        if (!HeldRows())
            WalkSettings().WalkMemoryCapMegabytes = 0;
        SetPausesBeforeHiding(false);
        // Solving while moving about is off, so the values a test finds come from the batch walk;
        // tests that need it turn it on themselves.
        gPreferences.WantsRealTimeBackSolving = false;
        gPreferences.WantsNumericAssessmentsBackSolved = true;
        gPreferences.WantsInformantRatesBackSolved = true;
        gPreferences.WantsAccumulationsBackSolved = true;
        gPreferences.BacksolveNamedPositions = true;
        gPreferences.StartSolvingFrom = kStartBackSolveFromStartingPosition;
        // The depth limit dump is written into the temporary folder, where the test looks for it
        // and TearDown removes it.
        gPreferences.TemporaryFolder = folder.string();
        // Dialogs are accepted without being shown, so the options dialog runs with the
        // preferences set above. The labels are copied out at once because the dialog belongs to
        // the caller. The lambda holds this, so it has to be uninstalled before the fixture goes
        // away.
        previous = SetModalRunner([this](QDialog& dialog) {
            if (auto* r = dynamic_cast<TWalkResultsDialog*>(&dialog))
                results.push_back(NamedLabelTexts(*r));
            return int(QDialog::Accepted);
        });
    }
    void TearDown() override
    {
        SetModalRunner(previous);
        WalkSettings() = savedSettings;
        EbookWindowTest::TearDown();
    }

    // Usable only between Open and the closing of the window, which holds the book.
    TBook45& Book() { return *window->fBook; }

    // A visited mark of the walk: a tag on the reference path; with rows held in memory the
    // tags table is left as it was (empty in these ebooks).
    void ExpectMarked(const ChessBoardType& board, bool marked)
    {
        EXPECT_EQ(Book().BoardTagExists(board), HeldRows() ? false : marked);
    }

    // Gives the last position of the line the values a leaf is solved from: the static rate, not
    // the backsolved one. The record is read first so that its other fields survive, and a
    // position not yet stored gets a row, as 1.d4 does in the missing child test.
    void SetLeaf(const std::vector<std::string>& line, InformantRateType rate, int assessment)
    {
        TPositionInformation info;
        info.Board = PlayLine(line).boards.back();
        Book().FillInEverything(info);
        info.StaticInformantRate = rate;
        info.NumericAssessment = assessment;
        Book().UpdateEverything(info);
    }

    // Reads from the ebook and not from the window's record in memory, so a test can tell a change
    // that is stored from one that is still pending.
    TPositionInformation Stored(const std::vector<std::string>& line)
    {
        TPositionInformation info;
        info.Board = PlayLine(line).boards.back();
        Book().FillInEverything(info);
        return info;
    }

    // Takes the same route as the window's command, with its dialogs, progress display and
    // restoring of the window, not just the walk.
    void Backsolve() { window->RunEbookCommand({TEbookCommand::kAskToBatchBacksolve}); }
};

TEST_P(BacksolveTest, ThreeLevelsBothSidesToMove)
{
    Open("three.4MD", true);
    // Makes nine positions: the start, 1.e4 with two replies, two moves after 1.e4 e5, and 1.d4
    // with two replies. Five of them are leaves.
    WriteTree(Book(), {{"e4", "e5", "Nf3"}, {"e4", "e5", "Bc4"}, {"e4", "c5"}, {"d4", "d5"}, {"d4", "Nf6"}});
    SetLeaf({"e4", "e5", "Nf3"}, kWhiteAd, 30);
    SetLeaf({"e4", "e5", "Bc4"}, kEqual, 15);
    SetLeaf({"e4", "c5"}, kUnclear, -20);
    SetLeaf({"d4", "d5"}, kWhiteBetter, 10);
    SetLeaf({"d4", "Nf6"}, kEqual, 50);
    Backsolve();

    // 1.e4 e5 (White): max(30, 15) = 30, rate kWhiteAd; 1.e4 (Black): min(30, -20) = -20;
    // 1.d4 (Black): min(10, 50) = 10; start (White): max(-20, 10) = 10.
    struct Row {
        std::vector<std::string> line;
        InformantRateType rate;
        int assessment;
        int variations;
    };
    // The third argument is true when White is to move. Expected rates are built level by level
    // with the rule function, so this test checks which children are combined and for which side,
    // not the rate table itself.
    const InformantRateType afterE4 = CombineInformantRates(kWhiteAd, kUnclear, false, false, false);
    const InformantRateType afterD4 = CombineInformantRates(kWhiteBetter, kEqual, false, false, false);
    // A leaf stores 0 variations but counts 1 for its parent: 1.e4 e5 has 1 + 1 = 2, 1.e4 has 2 +
    // 1 = 3, 1.d4 has 2, and the start 3 + 2 = 5.
    const Row rows[] = {
        {{"e4", "e5", "Nf3"}, kWhiteAd, 30, 0},
        {{"e4", "e5"}, CombineInformantRates(kWhiteAd, kEqual, true, false, false), 30, 2},
        {{"e4"}, afterE4, -20, 3},
        {{"d4"}, afterD4, 10, 2},
        {{}, CombineInformantRates(afterE4, afterD4, true, false, false), 10, 5},
    };
    for (const Row& row : rows) {
        const TPositionInformation info = Stored(row.line);
        EXPECT_EQ(info.BacksolvedInformantRate, row.rate) << row.line.size();
        EXPECT_EQ(info.NumericAssessment, row.assessment) << row.line.size();
        EXPECT_EQ(info.TotalVariationsInTree, row.variations) << row.line.size();
        ExpectMarked(PlayLine(row.line).boards.back(), true);
    }
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["PhaseLabel"], "Backsolved from the Starting Position");
    EXPECT_EQ(results[0]["TotalNumberLabel"], "9");
    EXPECT_EQ(results[0]["NumberProcessedLabel"], "9");
    EXPECT_EQ(results[0]["NumberLeafNodesWithBlankRatesLabel"], "0");
    EXPECT_TRUE(ShownTexts().empty());
    // The walk leaves the window on the start position, where it stood before the command.
    EXPECT_EQ(window->fNumberOfPliesPlayed, 0);
}

TEST_P(BacksolveTest, TranspositionSolvedOnceAndReadByBothParents)
{
    Open("transpose.4MD", true);
    // Both orders end in the same position: the start, three positions of each line and the shared
    // last one make 1 + 3 + 3 + 1 = 8.
    WriteTree(Book(), {{"e4", "e5", "Nf3", "Nc6"}, {"Nf3", "Nc6", "e4", "e5"}});
    SetLeaf({"e4", "e5", "Nf3", "Nc6"}, kWhiteAd, 25);
    Backsolve();
    ASSERT_EQ(results.size(), 1u);
    // 8 positions stored, the shared one solved once.
    EXPECT_EQ(results[0]["NumberProcessedLabel"], "8");
    for (const auto& line : {std::vector<std::string>{"e4", "e5", "Nf3"}, {"Nf3", "Nc6", "e4"}}) {
        const TPositionInformation info = Stored(line);
        EXPECT_EQ(info.NumericAssessment, 25);
        EXPECT_EQ(info.BacksolvedInformantRate, kWhiteAd);
        EXPECT_EQ(info.TotalVariationsInTree, 1);
    }
    // The shared leaf is solved once but counted along both paths, so the start has 1 + 1
    // variations.
    EXPECT_EQ(Stored({}).TotalVariationsInTree, 2);
}

TEST_P(BacksolveTest, RepetitionOfAPositionOnTheStack)
{
    for (bool solveAssessments : {true, false}) {
        SCOPED_TRACE(solveAssessments);
        // Each round needs an ebook of its own, since the first walk leaves solved values and, on
        // the reference path, visited tags behind.
        Open(solveAssessments ? "loop1.4MD" : "loop2.4MD", true);
        // The knights go out and back (the start repeats); inside a branch 1.e4 e5 2.Ke2
        // Ke7 3.Ke1 Ke8 repeats the position after 1.e4 e5 but for castling rights, so
        // it is a new position; 2.Qh5 Ke7 3.Qd1 Ke8 is not a repetition either.
        WriteTree(Book(), {{"Nf3", "Nf6", "Ng1", "Ng8"}, {"e4", "e5", "Nc3", "Nc6", "Nb1", "Nb8"}, {"e4", "e5", "d4"}});
        SetLeaf({"e4", "e5", "d4"}, kWhiteAd, 40);
        gPreferences.WantsNumericAssessmentsBackSolved = solveAssessments;
        Backsolve();

        // The only reply, 2...Ng8, leads back to the start, which is still being solved at that
        // moment. The repetition therefore counts as a loop with assessment 0, and the single
        // candidate hands both to this position.
        const TPositionInformation afterNg1 = Stored({"Nf3", "Nf6", "Ng1"});
        EXPECT_EQ(afterNg1.BacksolvedInformantRate, kLoop);
        if (solveAssessments) {
            EXPECT_EQ(afterNg1.NumericAssessment, 0);
        }
        // After 1.e4 e5 (White): the loop through the knights and 2.d4 (kWhiteAd, 40).
        const TPositionInformation afterE5 = Stored({"e4", "e5"});
        EXPECT_EQ(afterE5.BacksolvedInformantRate, CombineInformantRates(kLoop, kWhiteAd, true, false, false));
        if (solveAssessments) {
            // White chooses between 0 from the knight loop and 40 from 2.d4, so 40 is expected.
            EXPECT_EQ(afterE5.NumericAssessment, 40);
        }
        // The repeated positions got the earlier occurrence's values when it was solved.
        const TPositionInformation start = Stored({});
        // The start is itself the repeated position. It may be given the loop rate for a while
        // during the walk, but its own solve has to replace that: White prefers the 40 that comes
        // up through 1.e4 to the 0 of 1.Nf3.
        EXPECT_NE(start.BacksolvedInformantRate, kLoop);
        ExpectMarked(PlayLine({}).boards[0], true);
        // With the option off the repetition's 0 stays: nothing else writes assessments.
        EXPECT_EQ(start.NumericAssessment, solveAssessments ? 40 : 0);
        EXPECT_EQ(Stored({"e4", "e5", "Nc3", "Nc6", "Nb1", "Nb8"}).NumericAssessment, solveAssessments ? 40 : 0);
        // Open overwrites the window pointer, so this window has to be gone first. The null keeps
        // TearDown from touching a destroyed window after the last round.
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window = nullptr;
        results.clear();
    }
}

TEST_P(BacksolveTest, MissingChildIsSolvedFromAnEmptyRecord)
{
    Open("missing.4MD", true);
    const LineBoards line = PlayLine({"e4"});
    // The root points to 1.e4, which has no row. It carries distinctive values of its own, so the
    // checks below would notice if any of them leaked into the record made for the child.
    TPositionInformation root;
    root.Board = line.boards[0];
    root.NumberOfCandidates = 1;
    root.CandidateArray[1].Move = line.moves[0];
    root.StaticInformantRate = kWhiteAd;
    root.BacksolvedInformantRate = kWhiteAd;
    root.Certainty = 2;
    root.OpeningCode = "B20";
    root.NumericAssessment = 70;
    Book().UpdateEverything(root);
    // A second stored position, so the walk runs.
    SetLeaf({"d4"}, kEqual, 0);
    // The case depends on the child being absent before the walk.
    ASSERT_FALSE(Book().BoardExists(line.boards[1]));
    Backsolve();

    ASSERT_TRUE(Book().BoardExists(line.boards[1]));
    const TPositionInformation child = Stored({"e4"});
    EXPECT_EQ(child.StaticInformantRate, kNoRate);
    EXPECT_EQ(child.BacksolvedInformantRate, kNoRate);
    EXPECT_EQ(child.NumericAssessment, kNoNumericAssessment);
    EXPECT_EQ(child.Certainty, 0);
    EXPECT_TRUE(child.OpeningCode.empty());
    // The blank child is the root's only candidate, so its blanks replace the root's earlier
    // kWhiteAd and 70.
    const TPositionInformation start = Stored({});
    EXPECT_EQ(start.BacksolvedInformantRate, kNoRate);
    EXPECT_EQ(start.NumericAssessment, kNoNumericAssessment);
    ASSERT_EQ(results.size(), 1u);
    // Only the leaf after 1.e4 is counted. The stored 1.d4 is no candidate of the root, so the
    // walk does not reach it.
    EXPECT_EQ(results[0]["NumberLeafNodesWithBlankRatesLabel"], "1");
    EXPECT_EQ(results[0]["NumberLeafNodesWithNoAssessmentsLabel"], "1");
}

TEST_P(BacksolveTest, IllegalCandidateEndsTheWalkKeepingSolvedPositions)
{
    Open("illegal.4MD", true);
    WriteTree(Book(), {{"e4", "e5"}});
    SetLeaf({"e4", "e5"}, kEqual, 5);
    TPositionInformation root = Stored({});
    // The illegal move goes into slot 2, behind the legal 1.e4, so the walk has solved the first
    // branch before it meets the bad one.
    root.NumberOfCandidates = 2;
    root.CandidateArray[2] = TCandidateRecord{};
    root.CandidateArray[2].Move = ChessMoveType{Sq("e2"), Sq("e5"), 0, kDiacriticNone};
    Book().UpdateEverything(root);
    Backsolve();

    const std::vector<std::string> shown = ShownTexts();
    // The walk's message, then the window's own when it reads the start position again.
    ASSERT_GE(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Programmer message: GBSIFC Has Illegal Move");
    // 1.e4 and its reply were solved before the walk ended and keep their values; the start was
    // still waiting for its second candidate and is not marked. That makes two processed
    // positions, and the results dialog still appears.
    EXPECT_EQ(Stored({"e4"}).NumericAssessment, 5);
    ExpectMarked(PlayLine({"e4"}).boards.back(), true);
    ExpectMarked(PlayLine({}).boards[0], false);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["NumberProcessedLabel"], "2");
}

TEST_P(BacksolveTest, NamedPositionsOutsideTheTreeAreSolvedInsideSkipped)
{
    Open("named.4MD", true);
    WriteTree(Book(), {{"e4", "e5"}});
    SetLeaf({"e4", "e5"}, kEqual, 5);
    // 1.d4 d5 is stored but not reachable from the start.
    const LineBoards outside = PlayLine({"d4", "d5"});
    // Stored directly and not through WriteTree, which would have made 1.d4 a candidate of the
    // start and so part of its tree.
    TPositionInformation d4;
    d4.Board = outside.boards[1];
    d4.NumberOfCandidates = 1;
    d4.CandidateArray[1].Move = outside.moves[1];
    Book().UpdateEverything(d4);
    SetLeaf({"d4", "d5"}, kWhiteAd, 33);
    // One name lies outside the start's tree and one inside it. The second phase should solve only
    // from the outside one, because the first phase has already dealt with the other.
    Book().UpdateBoardName(outside.boards[1], BoardNameType("Outside"));
    Book().UpdateBoardName(PlayLine({"e4"}).boards.back(), BoardNameType("Inside"));
    Backsolve();

    ASSERT_EQ(results.size(), 2u);
    // The start phase handles the start, 1.e4 and 1.e4 e5; the named phase handles 1.d4 and its
    // reply, which makes 2.
    EXPECT_EQ(results[0]["NumberProcessedLabel"], "3");
    EXPECT_EQ(results[1]["PhaseLabel"], "Backsolved the Named Positions");
    EXPECT_EQ(results[1]["NumberProcessedLabel"], "2");
    EXPECT_EQ(Stored({"d4"}).NumericAssessment, 33);
    EXPECT_EQ(Stored({"d4"}).BacksolvedInformantRate, kWhiteAd);
}

TEST_P(BacksolveTest, StopInTheStartPhaseShowsItsResultsAndSkipsTheNamedPhase)
{
    Open("stop.4MD", true);
    WriteTree(Book(), {{"e4", "e5"}, {"d4", "d5"}});
    // A named position is present, so a second phase would have work to do if Stop did not cancel
    // it.
    Book().UpdateBoardName(PlayLine({"d4"}).boards.back(), BoardNameType("Queen's pawn"));
    // The command uses this same shared dialog, so the test can fetch it beforehand and watch its
    // labels.
    TBatchBacksolveDialog& progress = dialog_controls::Instance<TBatchBacksolveDialog>();
    // Stop is pressed as soon as the start phase shows itself.
    QTimer stopper;
    // An interval of 0 fires whenever the walk lets events through. The phase text is compared so
    // that the click falls in the start phase and not in the preparation before it.
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        if (progress.Label("PhaseLabel")->text() == "BackSolving From Starting Position...")
            progress.DoneStopButton->click();
    });
    stopper.start(0);
    Backsolve();
    stopper.stop();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["PhaseLabel"], "Backsolved from the Starting Position");
    // The click arrives before the first position is finished, so the results show none processed.
    EXPECT_EQ(results[0]["NumberProcessedLabel"], "0");
    EXPECT_FALSE(progress.isVisible());
}

TEST_P(BacksolveTest, OnlyTheStartPositionAndTheRealTimeWarning)
{
    Open("single.4MD", true);
    // Stores the window's current position, the start, which becomes the ebook's only row.
    window->UpdateTheBook();
    ASSERT_EQ(Book().NumberOfPositions(), 1);
    gPreferences.WantsRealTimeBackSolving = true;
    Backsolve();
    const std::vector<std::string> shown = ShownTexts();
    ASSERT_EQ(shown.size(), 1u);
    // The warning appears because solving while moving is switched on. The text is compared whole,
    // with its \r line ends, so any change of wording in the program has to be made here too.
    EXPECT_EQ(shown[0], "The program preferences show Backsolving is set to \"Always Solve.\"\r"
                        "Backsolving overwrites numeric assessments based on the assessement\r"
                        "of the leaf node of each branch.");
    ASSERT_EQ(results.size(), 1u);
    // With a single stored position there is nothing to walk: the total is 1, none are processed,
    // and the results dialog is shown all the same.
    EXPECT_EQ(results[0]["TotalNumberLabel"], "1");
    EXPECT_EQ(results[0]["NumberProcessedLabel"], "0");
    EXPECT_FALSE(dialog_controls::Instance<TBatchBacksolveDialog>().isVisible());
}

TEST_P(BacksolveTest, StoreErrorKeepsWorkDoneAndRestoresTheWindow)
{
    Open("error.4MD", true);
    WriteTree(Book(), {{"e4", "e5", "Nf3"}, {"d4"}});
    SetLeaf({"e4", "e5", "Nf3"}, kWhiteAd, 12);
    // The window was opened before the tree was written, so it reads the start again before the
    // drag leaves that position.
    window->GetPositionInformation();
    DragLine("d2d4");
    // Anything the window still has pending is stored now, before the trigger starts to count the
    // updates.
    window->UpdateTheBook();
    // The third position written fails.
    Book().Connection().Exec("CREATE TABLE tFailAfter (n INT); INSERT INTO tFailAfter VALUES (0);");
    // The counter lives in a table so that it lasts from one update to the next; at the third
    // update n is 3, which exceeds 2. RAISE(FAIL) stops the statement without undoing the changes
    // made before it, so the two earlier updates can remain.
    Book().Connection().Exec("CREATE TRIGGER tFail BEFORE UPDATE ON tMainPosition BEGIN "
                             "UPDATE tFailAfter SET n = n + 1; "
                             "SELECT RAISE(FAIL, 'forced failure') WHERE (SELECT n FROM tFailAfter) > 2; END");
    // The solving order of this branch, leaf first. The values are recorded before the walk, and
    // reading them does not fire the trigger.
    const std::vector<std::vector<std::string>> lines = {{"e4", "e5", "Nf3"}, {"e4", "e5"}, {"e4"}, {}};
    std::vector<TPositionInformation> before;
    for (const auto& line : lines)
        before.push_back(Stored(line));
    EXPECT_ANY_THROW(Backsolve());
    Book().Connection().Exec("DROP TRIGGER tFail");
    EXPECT_FALSE(window->WholeEbookCommandRunning());
    EXPECT_FALSE(dialog_controls::Instance<TBatchBacksolveDialog>().isVisible());
    // The failure has to leave the window as it was, on the position after 1.d4 with one ply
    // played, although the walk itself began at the start position.
    EXPECT_EQ(window->fNumberOfPliesPlayed, 1);
    EXPECT_TRUE(BoardsAreEqual(*window->fParser->GetBoard(), PlayLine({"d4"}).boards.back()));
    if (!HeldRows()) {
        // The two positions solved before the failure stay, with their tags.
        EXPECT_EQ(Stored({"e4", "e5", "Nf3"}).BacksolvedInformantRate, kWhiteAd);
        ExpectMarked(PlayLine({"e4", "e5", "Nf3"}).boards.back(), true);
        // White's only candidate here is the leaf worth 12. The next write, for 1.e4, is the third
        // and fails, so that position has no mark.
        EXPECT_EQ(Stored({"e4", "e5"}).NumericAssessment, 12);
        ExpectMarked(PlayLine({"e4", "e5"}).boards.back(), true);
        ExpectMarked(PlayLine({"e4"}).boards.back(), false);
        return;
    }
    // Held rows are written in key order when the walk ends: the two written before the
    // failure stay, the others keep what they held.
    int changed = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TPositionInformation now = Stored(lines[i]);
        // Any of the three solved values differing counts as a change. Only the number of changed
        // positions is checked, because key order does not follow the order of the moves.
        changed += now.BacksolvedInformantRate != before[i].BacksolvedInformantRate ||
                   now.NumericAssessment != before[i].NumericAssessment ||
                   now.TotalVariationsInTree != before[i].TotalVariationsInTree;
    }
    EXPECT_EQ(changed, 2);
}

// Extends the line one ply at a time with a random move whose resulting board has not occurred
// before. The same seed gives the same line, and the line comes back short if it runs into a
// position without such a move.
std::vector<std::string> RandomLineWithoutRepetition(int plies, std::uint32_t random)
{
    TChessParser parser;
    std::vector<ChessBoardType> seen{*parser.GetBoard()};
    std::vector<std::string> line;
    while (static_cast<int>(line.size()) < plies) {
        std::vector<std::string> fresh;
        // Large enough for any position: the most legal moves known in a reachable chess position
        // is 218.
        ChessMoveType moves[256];
        const int count = parser.GenerateLegalMoves(moves);
        for (int i = 0; i < count; ++i) {
            moves[i].Diacritic = kDiacriticNone;
            const std::string move = parser.NotationFor(moves[i]).str();
            // Each move is tried on a second parser, so the line's own position stays put until a
            // move has been chosen. Moves whose notation is not read back as legal are passed
            // over.
            TChessParser trial;
            trial.SetBoard(*parser.GetBoard());
            trial.SetNotation(move);
            if (!trial.NotationIsLegal())
                continue;
            trial.MakeMoveNotation();
            bool repeated = false;
            for (const ChessBoardType& b : seen)
                repeated = repeated || BoardsAreEqual(b, *trial.GetBoard());
            if (!repeated)
                fresh.push_back(move);
        }
        if (fresh.empty())
            break;
        // A linear congruential step that wraps at 32 bits. The choice drops the low 8 bits, since
        // the low bits of such a generator repeat after short periods.
        random = random * 1103515245u + 12345u;
        const std::string move = fresh[(random >> 8) % fresh.size()];
        parser.SetNotation(move);
        // The result is not needed, as the move passed this check in the trial; the call keeps the
        // sequence of setting, checking and making a move used throughout.
        parser.NotationIsLegal();
        parser.MakeMoveNotation();
        seen.push_back(*parser.GetBoard());
        line.push_back(move);
    }
    return line;
}

// A line of plies moves in which no position repeats: random legal moves, new seeds
// until one gets that far.
std::vector<std::string> LongLineWithoutRepetition(int plies)
{
    std::vector<std::string> line;
    // Stops at the first seed that reaches the full length. If none of the 199 does, the last
    // short line is returned, so the caller has to check the length.
    for (std::uint32_t seed = 1; seed < 200 && static_cast<int>(line.size()) < plies; ++seed)
        line = RandomLineWithoutRepetition(plies, seed);
    return line;
}

TEST_P(BacksolveTest, DepthLimitWritesTheDumpAndMarksTheDeepestPositionALoop)
{
    // Six plies more than the 500 the walk goes down, so stored positions remain beyond the limit.
    const std::vector<std::string> line = LongLineWithoutRepetition(506);
    ASSERT_EQ(line.size(), 506u) << "no line without repetition found";
    Open("deep.4MD", true);
    WriteTree(Book(), {line});
    Backsolve();

    std::ifstream dump(folder / "BackSolve Dump.TXT");
    ASSERT_TRUE(dump.good());
    std::vector<std::string> lines;
    for (std::string text; std::getline(dump, text);)
        lines.push_back(text);
    ASSERT_EQ(lines.size(), 250u);
    TChessParser parser;
    std::vector<std::string> written;
    for (const std::string& move : line) {
        parser.SetNotation(move);
        ASSERT_TRUE(parser.NotationIsLegal());
        // The dump is compared with the parser's own notation for the move, which has to be taken
        // before the move is made.
        written.push_back(parser.NotationFor(parser.GetChessMove()).str());
        parser.MakeMoveNotation();
    }
    EXPECT_EQ(lines[0], "1. " + written[0] + " " + written[1]);
    // The dump has one line for each full move, so 500 plies fill 250 lines and the last holds the
    // moves at indexes 498 and 499.
    EXPECT_EQ(lines[249], "250. " + written[498] + " " + written[499]);

    const std::vector<std::string> to500(line.begin(), line.begin() + 500);
    // The position after 500 plies gets the loop rate and 0 although nothing repeats. It is not
    // marked, because it was cut off and not solved.
    const TPositionInformation deepest = Stored(to500);
    EXPECT_EQ(deepest.BacksolvedInformantRate, kLoop);
    EXPECT_EQ(deepest.NumericAssessment, 0);
    ExpectMarked(PlayLine(to500).boards.back(), false);
    // Beyond the limit nothing was walked.
    const std::vector<std::string> to501(line.begin(), line.begin() + 501);
    ExpectMarked(PlayLine(to501).boards.back(), false);
    // Each position above has a single candidate, so the loop rate travels unchanged up to the
    // start.
    EXPECT_EQ(Stored({}).BacksolvedInformantRate, kLoop);
}

TEST_P(BacksolveTest, RealTimeRecomputesAfterADeletionAndStoresOnLeaving)
{
    Open("realtime.4MD", true);
    WriteTree(Book(), {{"e4", "e5"}, {"d4", "d5"}});
    SetLeaf({"e4", "e5"}, kWhiteAd, 30);
    SetLeaf({"d4", "d5"}, kEqual, 10);
    Backsolve();
    // White takes the larger of 30 from 1.e4 and 10 from 1.d4.
    ASSERT_EQ(Stored({}).NumericAssessment, 30);
    gPreferences.WantsRealTimeBackSolving = true;
    // Makes the window read the start again, now with the values the batch walk stored.
    window->RunEbookCommand({TEbookCommand::kBackToStart});
    ASSERT_EQ(window->fPositionInformation->NumericAssessment, 30);

    // Training: nothing is recomputed.
    window->fTraining = true;
    // The changed candidate would alter the result if it were solved, so an unchanged 30 shows
    // that training skips the work. The record is read again afterwards to drop the -99.
    window->fPositionInformation->CandidateArray[1].NumericAssessment = -99;
    window->RealTimeBacksolveCurrentPosition();
    EXPECT_EQ(window->fPositionInformation->NumericAssessment, 30);
    window->fTraining = false;
    window->GetPositionInformation();

    // The candidate is found by its value of 30, so the test does not depend on the order in which
    // candidates are stored. Slot numbers start at 1, so 0 means not found.
    int best = 0;
    for (int i = 1; i <= window->fPositionInformation->NumberOfCandidates; ++i)
        if (window->fPositionInformation->CandidateArray[i].NumericAssessment == 30)
            best = i;
    ASSERT_GT(best, 0);
    window->DeleteCandidate(best);
    // Only 1.d4 is left, with kEqual, 10 and one variation.
    EXPECT_EQ(window->fPositionInformation->NumericAssessment, 10);
    EXPECT_EQ(window->fPositionInformation->BacksolvedInformantRate, kEqual);
    EXPECT_EQ(window->fPositionInformation->TotalVariationsInTree, 1);
    // The new values exist only in memory so far: the flag is set while the ebook still holds 30.
    // Playing a move leaves the position, and that stores it.
    EXPECT_TRUE(window->fBookNeedsUpdated);
    EXPECT_EQ(Stored({}).NumericAssessment, 30);
    DragLine("d2d4");
    EXPECT_EQ(Stored({}).NumericAssessment, 10);
    EXPECT_EQ(Stored({}).NumberOfCandidates, 1);

    // Read only: the record may change in memory, the ebook never.
    window->RunEbookCommand({TEbookCommand::kBackToStart});
    // Deleting the last candidate and moving away would store an empty list if writing were
    // allowed; the stored 10 and the one candidate have to remain.
    Book().SetReadOnly(true);
    window->DeleteCandidate(1);
    DragLine("e2e4");
    EXPECT_EQ(Stored({}).NumericAssessment, 10);
    EXPECT_EQ(Stored({}).NumberOfCandidates, 1);
}

// Runs each BacksolveTest twice, with true as HeldRows and false as Reference. The suffix follows
// a '/' in the test name, which the base set-up turns into '_' for the folder, so the two runs use
// separate folders.
INSTANTIATE_TEST_SUITE_P(Paths, BacksolveTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "HeldRows" : "Reference"; });

} // namespace
