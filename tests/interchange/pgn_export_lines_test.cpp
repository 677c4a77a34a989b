// The one-game-per-line exporter: one game per line end, transpositions ending a line,
// glyphs, the fixed header, line widths, illegal stored moves, Stop and the tags left.

#include <gtest/gtest.h>

#include <QPushButton>

#include <sstream>

#include "BookToPGNProgressDialog.h"
#include "PGNExportTestSupport.h"
#include "Utils.h"

using namespace pgnexporttest;

namespace {

const std::string kHeader = "[Event \"?\"]\n[Site \"?\"]\n[Date \"2000.??.??\"]\n[Round \"?\"]\n[White \"?\"]\n"
                            "[Black \"?\"]\n[Result \"*\"]\n\n";

class LinesExport : public ::testing::Test {
protected:
    void SetUp() override { ResetExportPreferences(); }
    std::string Export(bool* result = nullptr) { return ExportLines(*book, book.Folder().File("lines.pgn"), result); }
    ScratchBook book;
    ScopedScriptedDialogs dialogs;
};

TEST_F(LinesExport, InitialPositionWithoutCandidatesGivesOneEmptyGame)
{
    bool ok = false;
    EXPECT_EQ(Export(&ok), kHeader + "*\n\n");
    EXPECT_TRUE(ok);
}

TEST_F(LinesExport, EveryLineEndIsAGameAndTransposedLinesStop)
{
    // Header values of the tree export are not used here.
    gPreferences.PGNExportEvent = "Ignored";
    Store(*book, {{}, {"e4", "Nf3!?"}});
    Store(*book, {{"e4"}, {"e5", "c5"}});
    Store(*book, {{"e4", "e5"}, {"Nf3"}});
    Store(*book, {{"e4", "e5", "Nf3"}, {"Nc6"}});
    Store(*book, {{"Nf3"}, {"Nc6"}});
    Store(*book, {{"Nf3", "Nc6"}, {"e4"}});
    Store(*book, {{"Nf3", "Nc6", "e4"}, {"e5"}});
    Store(*book, {{"Nf3", "Nc6", "e4", "e5"}, {"Bb5"}});
    const std::string games = kHeader + "1. e4 e5 2. Nf3 Nc6 3. Bb5 *\n\n" + kHeader + "1. e4 c5 *\n\n" + kHeader
                              + "1. Nf3!? Nc6 2. e4 e5 *\n\n";
    EXPECT_EQ(Export(), games);
    EXPECT_FALSE(book->BoardTagExists(BoardAfter({"e4", "e5", "Nf3", "Nc6"})));
    // With the marks in the file, a position's tag is the number of the line that reached it first.
    EXPECT_EQ(ExportLines(*book, book.Folder().File("lines.pgn"), nullptr, false), games);
    EXPECT_EQ(book->GetTagForBoard(BoardAfter({"e4", "e5", "Nf3", "Nc6"})), 1);
    EXPECT_EQ(book->GetTagForBoard(BoardAfter({"e4", "c5"})), 2);
    EXPECT_EQ(book->GetTagForBoard(BoardAfter({"Nf3", "Nc6"})), 3);
    EXPECT_FALSE(book->BoardTagExists(TChessPosition::InitialBoard()));
}

TEST_F(LinesExport, LongLinesWrapAt79Characters)
{
    // One long line of a real opening.
    std::vector<std::string> path;
    const std::vector<std::string> line = {"e4", "e5", "Nf3", "Nc6", "Bb5", "a6", "Ba4", "Nf6", "O-O", "Be7",
                                           "Re1", "b5", "Bb3", "d6", "c3", "O-O", "h3", "Nb8", "d4", "Nbd7",
                                           "c4", "c6", "cxb5", "axb5", "Nc3", "Bb7", "Bg5", "b4", "Nb1", "h6",
                                           "Bh4", "c5", "dxe5", "Nxe4", "Bxe7", "Qxe7", "exd6", "Qf6", "Nbd2",
                                           "Nxd6"};
    for (const std::string& move : line) {
        Store(*book, {path, {move}});
        path.push_back(move);
    }
    const std::string text = Export();
    std::istringstream lines(text);
    std::string row;
    std::size_t widest = 0;
    while (std::getline(lines, row))
        widest = std::max(widest, row.size());
    EXPECT_LE(widest, 79u);
    EXPECT_GE(widest, 72u);
    EXPECT_NE(text.find("20. Nbd2 Nxd6 *\n\n"), std::string::npos) << text;
}

TEST_F(LinesExport, IllegalStoredMoveIsShownSkippedAndTheWalkGoesOn)
{
    Store(*book, {{}, {"e4"}});
    StoreRawCandidate(*book, {}, ChessMoveType{33, 44, 0, kDiacriticNone});
    Store(*book, {{}, {"e4", "d4"}});   // d4 after the illegal one
    StoreRawCandidate(*book, {}, ChessMoveType{33, 44, 0, kDiacriticNone});
    bool ok = false;
    const std::string text = Export(&ok);
    EXPECT_TRUE(ok);
    const auto shown = dialogs->TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.starts_with("TBookToPGNLinesExporter.DoAVariation()\rIllegal move found (")) << shown[0].text;
    EXPECT_EQ(text, kHeader + "1. e4 *\n\n" + kHeader + "1. d4 *\n\n");
}

TEST_F(LinesExport, UnwritablePathShowsTheMessage)
{
    TestApplication();
    TBookToPGNLinesExporter exporter;
    EXPECT_FALSE(exporter.ExportToPGN(*book, book.Folder().File("missing/dir/lines.pgn")));
    const auto shown = dialogs->TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "TBookToPGNLinesExporter.ExportToPGN()\rThere was a problem opening the export file.");
}

class StoppingBook : public TBook45 {
public:
    int stopAfter = 0;
    void AddBoardTag(const ChessBoardType& board, std::int32_t tag) override
    {
        TBook45::AddBoardTag(board, tag);
        if (--stopAfter == 0)
            BookToPGNProgressDialog().ButtonStop->click();
    }
};

TEST_F(LinesExport, StopKeepsTheGamesWritten)
{
    StoppingBook stopping;
    const std::string path = book.Folder().File("stop.4MD");
    stopping.CreateDatabase(path);
    stopping.OpenDatabase(path);
    Store(stopping, {{}, {"e4", "d4", "c4"}});
    Store(stopping, {{"d4"}, {"d5"}});
    stopping.stopAfter = 3;   // e4, then d4 and d5: stop within the second line
    // The book stops the walk from its tag writer, so marks go through it one by one.
    const std::string text = ExportLines(stopping, book.Folder().File("lines.pgn"), nullptr, false);
    EXPECT_EQ(text, kHeader + "1. e4 *\n\n");
}

} // namespace
