// Both exports with the walk's visited marks held in memory write the same bytes as with
// every mark going through the store at once, and leave the same tags table, for every file
// of the small and malformed data sets imported into an ebook.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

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

std::vector<std::string> SmallAndMalformedFiles()
{
    std::vector<std::string> files;
    for (const char* folder : {"pgn-small", "malformed"})
        for (const auto& entry : fs::directory_iterator(std::string(ORVANTA_DATA_DIR) + "/" + folder))
            if (entry.path().extension() == ".pgn")
                files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

class ExportIdentity : public ::testing::TestWithParam<std::string> {};

TEST_P(ExportIdentity, MarksInMemoryWriteTheSameFilesAndTags)
{
    ScopedScriptedDialogs quiet;
    ScratchFolder folder;
    const std::string ebook = folder.File("book.4MD");
    {
        TBook45 book;
        book.CreateDatabase(ebook);
        book.OpenDatabase(ebook);
        TPGNImporterThreaded importer;
        QuietHost host;
        importer.SetStartingValues(&book, GetParam(), TNoveltyColorMarks{}, false, kImportWhiteAndBlackGames, Str80());
        importer.SetHost(&host);
        importer.Execute();
    }
    gPreferences.PGNExportAppendOrErase = kErase;
    struct Result {
        std::string tree, treeTags, lines, linesTags;
    };
    auto run = [&](bool inMemory) {
        Result r;
        TBook45 book;
        book.OpenDatabase(ebook);
        r.tree = ExportTree(book, folder.File("tree.pgn"), TChessPosition::InitialBoard(), nullptr, inMemory);
        book.CloseDatabase();
        r.treeTags = EbookTablesText(ebook);
        book.OpenDatabase(ebook);
        r.lines = ExportLines(book, folder.File("lines.pgn"), nullptr, inMemory);
        book.CloseDatabase();
        r.linesTags = EbookTablesText(ebook);
        return r;
    };
    const Result plain = run(false);
    const Result memory = run(true);
    EXPECT_FALSE(plain.tree.empty());
    EXPECT_TRUE(plain.tree == memory.tree) << FirstDifference(plain.tree, memory.tree);
    EXPECT_TRUE(plain.lines == memory.lines) << FirstDifference(plain.lines, memory.lines);
    EXPECT_TRUE(plain.treeTags == memory.treeTags) << FirstDifference(plain.treeTags, memory.treeTags);
    EXPECT_TRUE(plain.linesTags == memory.linesTags) << FirstDifference(plain.linesTags, memory.linesTags);
}

INSTANTIATE_TEST_SUITE_P(RealData, ExportIdentity, ::testing::ValuesIn(SmallAndMalformedFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = fs::path(info.param).stem().string();
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
