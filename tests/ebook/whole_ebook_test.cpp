// The whole-ebook commands in key order (the three clears, Find Leaf Nodes) on an ebook
// imported from real games, checked through the sqlite3 tool, and their frame: questions,
// read-only refusal, the window's board and line kept.

#include "MovePathTestSupport.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <fstream>
#include <map>

#include "../support/RunProgram.h"
#include "ClearAndLeafDialogs.h"
#include "DialogControls.h"
#include "ModalRunner.h"
#include "PGNImporterThreaded.h"
#include "PreferencesFile.h"
#include "WalkProgressDialog.h"

using namespace movepathtest;

namespace {

const std::string kFischer = ORVANTA_DATA_DIR "/pgn-small/pgn-extract-fischer.pgn";

std::string Sqlite3() { return FindProgram({"/usr/bin/sqlite3", "sqlite3"}); }

struct WholeEbookTest : EbookWindowTest {
    TModalRunner previous;
    // Ticks these check boxes of the next options dialog, then answers it.
    std::vector<std::string> tick;
    int answer = QDialog::Accepted;
    std::map<std::string, std::string> lastResults;

    void SetUp() override
    {
        EbookWindowTest::SetUp();
        ASSERT_FALSE(Sqlite3().empty()) << "the sqlite3 tool is missing (Debian package sqlite3)";
        SetPausesBeforeHiding(false);
        gPreferences.WantsRealTimeBackSolving = false;
        previous = SetModalRunner([this](QDialog& dialog) {
            if (auto* r = dynamic_cast<TWalkResultsDialog*>(&dialog)) {
                lastResults.clear();
                for (QLabel* label : r->findChildren<QLabel*>())
                    if (!label->objectName().isEmpty())
                        lastResults[label->objectName().toStdString()] = label->text().toStdString();
                return int(QDialog::Accepted);
            }
            for (const std::string& name : tick)
                if (auto* box = dialog.findChild<QCheckBox*>(QString::fromStdString(name)))
                    box->setChecked(true);
            return answer;
        });
    }
    void TearDown() override
    {
        SetModalRunner(previous);
        EbookWindowTest::TearDown();
    }

    // The fischer games imported into a new ebook, opened in the window.
    void OpenFischer()
    {
        {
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

    std::string Sql(const std::string& query) { return RunProgram(Sqlite3(), {File("fischer.4MD"), query}, ""); }
    std::string Dump() { return RunProgram(Sqlite3(), {File("fischer.4MD"), ".dump"}, ""); }
    void Run(TEbookCommand command) { window->RunEbookCommand({command}); }
};

TEST_F(WholeEbookTest, ClearAssessmentsAndRateSymbols)
{
    OpenFischer();
    // Give every position values to clear.
    window->fBook->Connection().Exec("UPDATE tMainPosition SET fnumeric_assessment = 25, fbacksolved_informant_rate = 3, "
                                 "fstatic_informant_rate = 2");
    const std::string positions = Sql("SELECT COUNT(*) FROM tMainPosition");
    ASSERT_GT(std::stoi(positions), 1000);

    Run(TEbookCommand::kAskToClearNumericAssessments);
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM tMainPosition WHERE fnumeric_assessment = -32768"), positions);
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM tMainPosition WHERE fbacksolved_informant_rate = 3"), positions);

    dialogs->QueueAnswer(true);
    Run(TEbookCommand::kAskToClearRateSymbols);
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM tMainPosition WHERE fbacksolved_informant_rate = " +
                  std::to_string(int(kNoRate))),
              positions);
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM tMainPosition WHERE fstatic_informant_rate = 2"), positions);
    const auto shown = dialogs->TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "This will delete all Informant rate symbols.\rAre you sure you want to do this?");

    // No to the question, Cancel in the dialog: nothing changes.
    const std::string before = Dump();
    Run(TEbookCommand::kAskToClearRateSymbols);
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
    EXPECT_EQ(progress.Label("NumberProcessedLabel")->text().toStdString(),
              progress.Label("TotalNumberLabel")->text().toStdString());
    EXPECT_FALSE(progress.isVisible());

    // Clear Red with Mark Red: every candidate marked red afterwards.
    tick = {"ClearRedCheckBox", "MarkRedCheckBox"};
    Run(TEbookCommand::kAskToClearColorCodes);
    TBook45& book = *window->fBook;
    ChessBoardType board{};
    int candidates = 0;
    for (bool more = book.GetFirstBoard(board); more; more = book.GetBoardAfter(board)) {
        TPositionInformation info;
        info.Board = board;
        book.FillInEverything(info);
        for (int i = 1; i <= info.NumberOfCandidates; ++i, ++candidates)
            ASSERT_TRUE(info.CandidateArray[i].RedHighlight);
    }
    EXPECT_GT(candidates, 1000);
    // Clear Red alone takes them away again.
    tick = {"ClearRedCheckBox"};
    Run(TEbookCommand::kAskToClearColorCodes);
    TPositionInformation start;
    start.Board = PlayLine({}).boards[0];
    book.FillInEverything(start);
    ASSERT_GT(start.NumberOfCandidates, 0);
    EXPECT_FALSE(start.CandidateArray[1].RedHighlight);
}

TEST_F(WholeEbookTest, ReadOnlyIsRefusedAfterTheQuestion)
{
    OpenFischer();
    window->fBook->SetReadOnly(true);
    const std::string before = Dump();
    const std::string refusal = "This book was opened \"read only.\"";
    for (TEbookCommand command : {TEbookCommand::kAskToClearColorCodes, TEbookCommand::kAskToClearNumericAssessments,
                                  TEbookCommand::kAskToFindLeafNodes, TEbookCommand::kAskToBatchBacksolve}) {
        dialogs->Clear();
        Run(command);
        const auto shown = dialogs->TakeShown();
        ASSERT_FALSE(shown.empty()) << EbookCommandName(command);
        EXPECT_EQ(shown.back().text, refusal) << EbookCommandName(command);
    }
    dialogs->QueueAnswer(true);
    Run(TEbookCommand::kAskToClearRateSymbols);
    const auto shown = dialogs->TakeShown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].text, refusal);
    EXPECT_EQ(Dump(), before);
}

TEST_F(WholeEbookTest, FindLeafNodesNamesExactlyThePositionsWithoutCandidates)
{
    OpenFischer();
    gPreferences.LeafNodeFinderMaximumPositions = 10000;
    gPreferences.LeafNodeFinderStartingSequentialName = "Leaf";
    gPreferences.LeafNodeFinderStartingSequentialNumber = 1;
    Run(TEbookCommand::kAskToFindLeafNodes);
    const std::string leaves = Sql("SELECT COUNT(*) FROM tMainPosition WHERE fcandidate_moves = ''");
    ASSERT_GT(std::stoi(leaves), 10);
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM tBoardName"), leaves);
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM tBoardName n JOIN tMainPosition p ON p.fboard = n.fboard "
                  "WHERE p.fcandidate_moves = ''"),
              leaves);
    EXPECT_EQ(lastResults["PositionsFoundLabel"] + "\n", leaves);
    EXPECT_EQ(lastResults["StartingBoardNameLabel"], "Leaf-0001");
    EXPECT_EQ(gPreferences.LeafNodeFinderStartingSequentialNumber, std::stoi(leaves) + 1);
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
    gPreferences.LeafNodeFinderMaximumPositions = 1;
    gPreferences.LeafNodeFinderStartingSequentialName = "X";
    gPreferences.LeafNodeFinderStartingSequentialNumber = 1;
    gPreferences.LeafNodeFinderDoNotOverwriteExistingNames = true;
    Run(TEbookCommand::kAskToFindLeafNodes);
    EXPECT_EQ(lastResults["PositionsFoundLabel"], "1");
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
    const ChessBoardType before = *window->fParser->GetBoard();
    tick = {"MarkGreenCheckBox"};
    Run(TEbookCommand::kAskToClearColorCodes);
    dialogs->QueueAnswer(true);
    Run(TEbookCommand::kAskToClearRateSymbols);
    EXPECT_EQ(window->fNumberOfPliesPlayed, 2);
    EXPECT_TRUE(BoardsAreEqual(*window->fParser->GetBoard(), before));
    EXPECT_TRUE(BoardsAreEqual(window->fPositionInformation->Board, before));
    ASSERT_GT(window->fPositionInformation->NumberOfCandidates, 0);
    EXPECT_TRUE(window->fPositionInformation->CandidateArray[1].GreenHighlight);
    EXPECT_FALSE(window->WholeEbookCommandRunning());
}

} // namespace
