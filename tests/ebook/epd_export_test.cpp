// The EPD menu's batch export, file choice, import and analysis refusals: fixture trees
// walked with each filter, a read-only copy, the real games of a PGN file beside
// pgn-extract's positions, and each exported line read back by stockfish.

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "BookTreeWalker.h"
#include "EPDBatchExporter.h"
#include "EPDExportDialogs.h"
#include "EPDImportDialogs.h"
#include "MovePathTestSupport.h"
#include "PGNImporterThreaded.h"
#include "RunProgram.h"
#include "ScriptedModals.h"
#include "TestFiles.h"
#include "WalkProgressDialog.h"

using namespace movepathtest;

namespace {

const std::string kFischer = ORVANTA_DATA_DIR "/pgn-small/pgn-extract-fischer.pgn";

std::string ReadFile(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

std::string Epd(const std::vector<std::string>& moves) { return EpdOf(PlayLine(moves).boards.back()); }

struct ExportSettings {
    bool leafOnly = false;
    bool named = false;
    bool skipNumeric = false;
    int beyond = 0;
    bool current = false;
    bool erase = true;
};

struct EPDExportTest : EbookWindowTest {
    std::string out;

    void SetUp() override
    {
        EbookWindowTest::SetUp();
        SetPausesBeforeHiding(false);
        gPreferences.WantsRealTimeBackSolving = false;
        out = File("EXPORT.EPD");
        gPreferences.EPDFileName = out;
    }
    void TearDown() override
    {
        SetPausesBeforeHiding(true);
        EbookWindowTest::TearDown();
    }
    TBook45& Book() { return *window->fBook; }
    // The tags table's rows, in key order.
    std::string Tags()
    {
        std::string rows;
        TSqliteStatement& q = Book().Connection().Prepare("SELECT fboard, ftag_number FROM tBoardTag ORDER BY fboard");
        while (q.Step())
            rows += q.Text("fboard") + " " + std::to_string(q.Int("ftag_number")) + "\n";
        q.Reset();
        return rows;
    }

    // Runs "Export Positions..." answering its dialog with these settings; gives the lines.
    std::vector<std::string> Export(const ExportSettings& s)
    {
        ScriptedModals modals;
        modals.Then([&](QDialog& d) {
            auto& options = dynamic_cast<TPreBatchEPDExportDialog&>(d);
            EXPECT_EQ(options.windowTitle(), "Export EPD");
            EXPECT_EQ(options.EPDFileNameLabel->text().toStdString(), out);
            (s.current ? options.CurrentPositionRadioButton : options.StartingPositionRadioButton)->setChecked(true);
            (s.erase ? options.EraseRadioButton : options.AppendRadioButton)->setChecked(true);
            options.ExportOnlyLeafNodesCheckBox->setChecked(s.leafOnly);
            options.ExportNamedPositionsCheckBox->setChecked(s.named);
            options.DoNotExportNumericAssessmentsCheckBox->setChecked(s.skipNumeric);
            options.BeyondMoveSpinEdit->setValue(s.beyond);
            d.setResult(QDialog::Accepted);
        });
        window->RunEbookCommand({TEbookCommand::kAskToBatchEPDExport});
        EXPECT_FALSE(window->WholeEbookCommandRunning());
        EXPECT_EQ(window->fEPDFile, nullptr);
        return Lines(ReadFile(out));
    }
};

TEST(EPDExportLineTest, FieldsBlankAndDebugOperations)
{
    const std::string epd = "8/8/8/8/8/8/8/K6k w - -";
    EXPECT_EQ(EPDExportLine(epd, kEqual, 25, false), epd + " \n");
    EXPECT_EQ(EPDExportLine(epd + " ", kEqual, 25, false), epd + " \n");
    EXPECT_EQ(EPDExportLine(epd, kEqual, 25, true), epd + " brc 3; ce 25; \n");
    EXPECT_EQ(EPDExportLine(epd, kNoRate, kNoNumericAssessment, true), epd + " brc ?; ce ?; \n");
    EXPECT_EQ(EPDExportLine(epd, kLoop, -140, true), epd + " brc ?; ce -140; \n");
    EXPECT_EQ(EPDExportLine(epd, kWhiteWins, 0, true), epd + " brc 0; ce 0; \n");
    EXPECT_EQ(EPDExportLine(epd, kBlackWins, 9999, true), epd + " brc 8; ce 9999; \n");
}

// 1.e4 e5 2.Nf3 Nc6 and 1.Nf3 Nc6 2.e4 e5 meet in one leaf; 1.d4 d5 is a leaf of its own.
const std::vector<std::vector<std::string>> kTree = {
    {"e4", "e5", "Nf3", "Nc6"}, {"Nf3", "Nc6", "e4", "e5"}, {"d4", "d5"}};

TEST_F(EPDExportTest, FiltersTranspositionsAndNamedWalks)
{
    Open("tree.4MD", true);
    WriteTree(Book(), kTree);
    window->GetPositionInformation();
    const std::string shared = Epd({"e4", "e5", "Nf3", "Nc6"}) + " ";
    const std::string queens = Epd({"d4", "d5"}) + " ";

    // Everything, each position once; the start last (post-order). On the reference path
    // (rows read one by one, marks in the tags) a writable ebook keeps the walk's tags:
    // every position it wrote.
    const TWalkSettings saved = WalkSettings();
    WalkSettings().WalkMemoryCapMegabytes = 0;
    const std::vector<std::string> reference = Export({});
    WalkSettings() = saved;
    for (const auto& line : kTree)
        for (const ChessBoardType& board : PlayLine(line).boards)
            EXPECT_TRUE(Book().BoardTagExists(board));
    // With the rows held in memory the same lines, and the tags table is left as it was.
    const std::string tagsBefore = Tags();
    std::vector<std::string> all = Export({});
    EXPECT_EQ(all, reference);
    EXPECT_EQ(Tags(), tagsBefore);
    EXPECT_EQ(static_cast<int>(all.size()), Book().NumberOfPositions());
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
    EXPECT_EQ(all.back(), Epd({}) + " ");

    // Leaves only: the transposed leaf once per walk.
    EXPECT_EQ(Export({.leafOnly = true}), (std::vector<std::string>{shared, queens}));

    // Beyond move 2: only positions four plies or more below the start.
    EXPECT_EQ(Export({.beyond = 2}), std::vector<std::string>{shared});

    // A numeric assessment keeps a position out when asked.
    TPositionInformation info;
    info.Board = PlayLine({"d4", "d5"}).boards.back();
    Book().FillInEverything(info);
    info.NumericAssessment = 25;
    info.StaticInformantRate = kEqual;
    Book().UpdateEverything(info);
    EXPECT_EQ(Export({.leafOnly = true, .skipNumeric = true}), std::vector<std::string>{shared});

    // Named positions: each walk starts afresh, so the leaf shared by the start's walk and
    // the two named subtrees is written three times; appended to what the file held.
    Book().UpdateBoardName(PlayLine({"e4"}).boards.back(), BoardNameType("King's pawn"));
    Book().UpdateBoardName(PlayLine({"Nf3"}).boards.back(), BoardNameType("Reti"));
    window->fBookNeedsUpdated = false;
    EXPECT_EQ(Export({.leafOnly = true, .named = true, .erase = false}),
              (std::vector<std::string>{shared, shared, queens, shared, shared}));
    EXPECT_EQ(gPreferences.EPDBatchExportAppendOrErase, kAppend);
    EXPECT_TRUE(gPreferences.EPDBatchExportExportNamedPositions);

    // From the current position, with the debug operations.
    gDebugMode = true;
    window->MoveEntryPane->setText("d4");
    window->PlayTypedMove();
    EXPECT_EQ(Export({.current = true}),
              (std::vector<std::string>{queens + "brc 3; ce 25; ", Epd({"d4"}) + " brc ?; ce ?; "}));
    EXPECT_EQ(window->fNumberOfPliesPlayed, 1);   // the board is given back
    EXPECT_EQ(EpdOf(*window->fParser->GetBoard()), Epd({"d4"}));
}

TEST_F(EPDExportTest, ReadOnlyEbookGivesTheSameBytesAndIsNotWritten)
{
    Open("ro.4MD", true);
    WriteTree(Book(), kTree);
    Book().UpdateBoardName(PlayLine({"Nf3"}).boards.back(), BoardNameType("Reti"));
    window->GetPositionInformation();
    Export({.named = true});
    const std::string writable = ReadFile(out);
    ASSERT_FALSE(writable.empty());

    window->SetReadOnly(true);
    Book().DeleteAllBoardTags();
    window->UpdateTheBook();
    const std::string file = File("ro.4MD");
    const std::string before = ReadFile(file);
    Export({.named = true});
    EXPECT_EQ(ReadFile(out), writable);
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_FALSE(Book().BoardTagExists(PlayLine({}).boards[0]));
}

TEST_F(EPDExportTest, UnwritablePathAndIllegalCandidateLeaveTheWindowWhole)
{
    Open("bad.4MD", true);
    WriteTree(Book(), {{"e4", "e5"}});
    window->GetPositionInformation();
    gPreferences.EPDFileName = out = File("no such folder/EXPORT.EPD");
    {
        ScriptedModals modals;
        modals.Then([](QDialog& d) { d.setResult(QDialog::Accepted); });
        try {
            window->RunEbookCommand({TEbookCommand::kAskToBatchEPDExport});
            ADD_FAILURE() << "no error";
        } catch (const EFileProblem& e) {
            EXPECT_STREQ(e.what(), "There was a problem opening the export file. Check the path");
        }
    }
    EXPECT_FALSE(window->WholeEbookCommandRunning());
    EXPECT_FALSE(std::filesystem::exists(out));

    // A stored candidate that is not legal ends the walk with a message; what was
    // written stays and the file is closed.
    gPreferences.EPDFileName = out = File("EXPORT.EPD");
    AddIllegalCandidateAtStart(Book());
    window->fBookNeedsUpdated = false;
    const std::vector<std::string> lines = Export({});
    const std::vector<std::string> shown = ShownTexts();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0], "GBSIFC Has an illegal move.");
    EXPECT_EQ(lines, (std::vector<std::string>{Epd({"e4", "e5"}) + " ", Epd({"e4"}) + " "}));
}

TEST_F(EPDExportTest, ChangeTheFileForgetsTheLastAddedPosition)
{
    Open("change.4MD", true);
    window->AddCurrentPositionToTheEPDFile();
    const std::string chosen = File("OTHER.EPD");
    {
        ScriptedModals modals;
        modals.Then([&](QDialog& d) {
            auto& dialog = dynamic_cast<QFileDialog&>(d);
            EXPECT_EQ(dialog.windowTitle(), "Choose EPD File");
            EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
            EXPECT_EQ(dialog.directory().absolutePath().toStdString(), folder.string());
            dialog.selectFile(QString::fromStdString(chosen));
            d.setResult(QDialog::Accepted);
        });
        window->RunEbookCommand({TEbookCommand::kChangeTheEPDFile});
    }
    EXPECT_EQ(gPreferences.EPDFileName, chosen);
    window->AddCurrentPositionToTheEPDFile();
    EXPECT_TRUE(ShownTexts().empty());
    EXPECT_EQ(ReadFile(chosen), EpdOf(TChessPosition::InitialBoard()) + " \n");
}

// The preferences could not keep a chosen name with a line break: "Change the File..." and
// "Import Games..." refuse it when it is chosen and go no further.
TEST_F(EPDExportTest, ChosenNamesWithALineBreakAreRefused)
{
    Open("breaks.4MD", true);
    const std::string epd = File("two\nlines.EPD"), pgn = File("two\rlines.pgn");
    std::ofstream(epd, std::ios::binary) << "";
    std::ofstream(pgn, std::ios::binary) << "";
    const std::string pgnFolder = gPreferences.PGNFolder;
    const std::pair<TEbookCommand, std::string> commands[] = {{TEbookCommand::kChangeTheEPDFile, epd},
                                                              {TEbookCommand::kAskToImportPGN, pgn}};
    for (const auto& [command, chosen] : commands) {
        SCOPED_TRACE(chosen);
        ScriptedModals modals;
        modals.Then([&](QDialog& d) {
            auto& dialog = dynamic_cast<QFileDialog&>(d);
            dialog.selectFile(QString::fromStdString(chosen));
            ASSERT_EQ(dialog.selectedFiles().value(0).toStdString(), chosen);
            d.setResult(QDialog::Accepted);
        });
        window->RunEbookCommand({command});
        EXPECT_EQ(ShownTexts(), std::vector<std::string>{testfiles::kLineBreakRefused});
    }
    EXPECT_EQ(gPreferences.EPDFileName, out);
    EXPECT_EQ(gPreferences.PGNFolder, pgnFolder);
}

TEST_F(EPDExportTest, ImportTakesTheChosenFileAndAnalysisRefuses)
{
    Open("import.4MD", true);
    WriteTree(Book(), {{"e4", "e5"}});
    window->GetPositionInformation();
    const std::string epd = File("ANALYSED.EPD");
    {
        std::ofstream file(epd, std::ios::binary);
        file << Epd({"e4"}) << " ce 35; pv e5 Nf3;\n";
    }
    gPreferences.EPDPositiveCEFavorsWhite = true;
    window->MoveEntryPane->setText("e4");
    window->PlayTypedMove();
    window->MoveEntryPane->setText("e5");
    window->PlayTypedMove();
    {
        ScriptedModals modals;
        modals.Then([&](QDialog& d) {
            auto& dialog = dynamic_cast<QFileDialog&>(d);
            EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
            dialog.selectFile(QString::fromStdString(epd));
            d.setResult(QDialog::Accepted);
        });
        modals.Then([](QDialog& d) {
            dynamic_cast<TPreImportEPDDialog&>(d).AnalysisTagEdit->setText("Tag A");
            d.setResult(QDialog::Accepted);
        });
        window->RunEbookCommand({TEbookCommand::kAskToImportEPD});
    }
    EXPECT_EQ(gPreferences.EPDFileName, epd);
    EXPECT_EQ(window->fNumberOfPliesPlayed, 2);
    TPositionInformation info;
    info.Board = PlayLine({"e4"}).boards.back();
    std::vector<std::string> comments;
    Book().FillInEverything(info, &comments);
    EXPECT_EQ(info.NumericAssessment, 35);
    ASSERT_FALSE(comments.empty());
    EXPECT_EQ(comments[0], "pv e5 Nf3 +35 Tag A");

    // Analysis needs this window's engine; both refuse a read-only ebook.
    window->RunEbookCommand({TEbookCommand::kAskToAnalyzeEPD});
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"You must start a chess engine first."});
    window->SetReadOnly(true);
    window->RunEbookCommand({TEbookCommand::kAskToImportEPD});
    window->RunEbookCommand({TEbookCommand::kAskToAnalyzeEPD});
    EXPECT_EQ(ShownTexts(), (std::vector<std::string>{"This book was opened \"read only.\"",
                                                      "This book was opened \"read only.\""}));
}

// The real games: an ebook imported with a plies limit, exported whole, holds exactly the
// positions pgn-extract lists for the same games cut at that limit, and stockfish reads
// every exported line back to the same fields.
TEST_F(EPDExportTest, FischerGamesMatchPgnExtractAndStockfish)
{
    const std::string pgnExtract = "/usr/games/pgn-extract";
    const std::string stockfish = "/usr/games/stockfish";
    ASSERT_TRUE(std::filesystem::exists(pgnExtract)) << "install the Debian package pgn-extract";
    ASSERT_TRUE(std::filesystem::exists(stockfish)) << "install the Debian package stockfish";
    ASSERT_TRUE(std::filesystem::exists(kFischer)) << "missing " << kFischer << " (../shared/data)";
    constexpr int kPlies = 12;
    {
        TBook45 book;
        ASSERT_TRUE(book.CreateDatabase(File("fischer.4MD")));
        book.OpenDatabase(File("fischer.4MD"));
        TPGNImporterThreaded importer;
        TPGNImportSettings settings;
        settings.ImportNumberOfPlies = kPlies;
        importer.SetSettings(settings);
        importer.SetStartingValues(&book, kFischer, TNoveltyColorMarks{false, true, false}, false,
                                   kImportWhiteAndBlackGames, Str80());
        importer.Execute();
        ASSERT_FALSE(importer.Failed());
    }
    Open("fischer.4MD", false);
    const std::vector<std::string> exported = Export({});
    ASSERT_EQ(static_cast<int>(exported.size()), Book().NumberOfPositions());

    auto firstThree = [](const std::vector<std::string>& lines) {
        std::set<std::string> fields;
        for (const std::string& line : lines)
            fields.insert(FirstFields(line, 3));
        return fields;
    };
    RunProgram(pgnExtract, {"--plylimit", std::to_string(kPlies), "-s", "-o", File("cut.pgn"), kFischer}, "");
    const std::string reference = RunProgram(pgnExtract, {"-Wepd", "-s", File("cut.pgn")}, "");
    ASSERT_FALSE(reference.empty()) << "pgn-extract gave nothing";
    EXPECT_EQ(firstThree(exported), firstThree(Lines(reference)));

    std::string commands;
    for (const std::string& line : exported)
        commands += "position fen " + line + "0 1\nd\n";
    const std::string answers = RunProgram(stockfish, {}, commands + "quit\n");
    std::vector<std::string> fens;
    for (std::size_t at = answers.find("Fen: "); at != std::string::npos; at = answers.find("Fen: ", at + 1))
        fens.push_back(answers.substr(at + 5, answers.find('\n', at) - at - 5));
    ASSERT_EQ(fens.size(), exported.size());
    for (std::size_t i = 0; i < fens.size(); ++i)
        EXPECT_EQ(FirstFields(fens[i], 4), FirstFields(exported[i], 4)) << i;
}

} // namespace
