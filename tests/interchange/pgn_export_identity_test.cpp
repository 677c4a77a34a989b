// Both exports with the walk's visited marks held in memory write the same bytes as with
// every mark going through the store at once, for every file of the small and malformed
// data sets imported into an ebook, and leave the ebook file's bytes as they were.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "DataSets.h"
#include "EbookTables.h"
#include "Globals.h"
#include "UserDialogs.h"
#include "PGNExportTestSupport.h"
#include "PGNImporterThreaded.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace pgnexporttest;

class QuietHost : public TPGNImportHost {
public:
    void ShowMessage(const std::string&) override {}
};

void ImportInto(const std::string& ebook, const std::string& pgn)
{
    TBook45 book;
    book.CreateDatabase(ebook);
    book.OpenDatabase(ebook);
    TPGNImporterThreaded importer;
    QuietHost host;
    importer.SetStartingValues(&book, pgn, TNoveltyColorMarks{}, false, kImportWhiteAndBlackGames, Str80());
    importer.SetHost(&host);
    importer.Execute();
}

// Both exports run on the open ebook; each must leave the file's bytes as they were.
void ExpectExportsLeaveTheFile(TBook45& book, const std::string& ebook, ScratchFolder& folder)
{
    const std::string before = ReadText(ebook);
    ASSERT_FALSE(before.empty());
    bool ok = false;
    EXPECT_FALSE(ExportTree(book, folder.File("tree.pgn"), TChessPosition::InitialBoard(), &ok).empty());
    EXPECT_TRUE(ok);
    std::string after = ReadText(ebook);
    EXPECT_EQ(after.size(), before.size()) << "tree export";
    EXPECT_TRUE(after == before) << "tree export: " << FirstDifference(before, after);
    EXPECT_FALSE(ExportLines(book, folder.File("lines.pgn"), &ok).empty());
    EXPECT_TRUE(ok);
    after = ReadText(ebook);
    EXPECT_EQ(after.size(), before.size()) << "line export";
    EXPECT_TRUE(after == before) << "line export: " << FirstDifference(before, after);
}

class ExportIdentity : public ::testing::TestWithParam<std::string> {};

TEST_P(ExportIdentity, MarksInMemoryWriteTheSameFilesAndLeaveTheEbook)
{
    ScopedScriptedDialogs quiet;
    ScratchFolder folder;
    const std::string ebook = folder.File("book.4MD");
    ImportInto(ebook, GetParam());
    gPreferences.PGNExportAppendOrErase = kErase;
    TBook45 book;
    book.OpenDatabase(ebook);
    const std::string tree = ExportTree(book, folder.File("tree.pgn"), TChessPosition::InitialBoard(), nullptr, false);
    const std::string lines = ExportLines(book, folder.File("lines.pgn"), nullptr, false);
    EXPECT_FALSE(tree.empty());
    const std::string before = ReadText(ebook);
    const std::string memoryTree = ExportTree(book, folder.File("tree.pgn"), TChessPosition::InitialBoard());
    const std::string memoryLines = ExportLines(book, folder.File("lines.pgn"));
    EXPECT_TRUE(tree == memoryTree) << FirstDifference(tree, memoryTree);
    EXPECT_TRUE(lines == memoryLines) << FirstDifference(lines, memoryLines);
    const std::string after = ReadText(ebook);
    EXPECT_TRUE(after == before) << FirstDifference(before, after);
}

// A real ebook, writable and then read-only: neither export changes a byte of it.
TEST(ExportLeavesTheEbook, WritableAndReadOnlyFromPgnMedium)
{
    ScopedScriptedDialogs quiet;
    ScratchFolder folder;
    const std::string ebook = folder.File("medium.4MD");
    const std::string pgn = std::string(ORVANTA_DATA_DIR) + "/pgn-medium";
    ASSERT_TRUE(fs::is_directory(pgn)) << "the data folder " << pgn << " is missing";
    std::string file;
    for (const auto& entry : fs::directory_iterator(pgn))
        if (entry.path().extension() == ".pgn" && (file.empty() || entry.path().string() < file))
            file = entry.path().string();
    ASSERT_FALSE(file.empty()) << "no PGN file in " << pgn;
    ImportInto(ebook, file);
    gPreferences.PGNExportAppendOrErase = kErase;
    TBook45 book;
    book.OpenDatabase(ebook);
    ExpectExportsLeaveTheFile(book, ebook, folder);
    book.SetReadOnly(true);
    ExpectExportsLeaveTheFile(book, ebook, folder);
}

INSTANTIATE_TEST_SUITE_P(RealData, ExportIdentity, ::testing::ValuesIn(SmallAndMalformedPgnFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return DataFileTestName(info.param); });

} // namespace
