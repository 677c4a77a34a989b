// The import through the store's write-back row cache leaves exactly the ebook the plain
// path leaves (every position read and written straight through SQLite): every table's
// rows, the schema and user_version, and the same messages, for every file of the real
// data sets, into an empty ebook and into one that already holds positions.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "EbookTables.h"
#include "PGNImporterThreaded.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

class RecordingHost : public TPGNImportHost {
public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

enum class Path { kPlain, kCacheDefault, kCacheTiny };

// Imports the files in turn into a new ebook; gives its tables and the messages shown.
std::string ImportAll(const std::vector<std::string>& files, Path path, const std::string& ebook)
{
    fs::remove(ebook);
    std::string text;
    {
        TBook45 book;
        book.CreateDatabase(ebook);
        book.OpenDatabase(ebook);
        for (const std::string& file : files) {
            TPGNImporterThreaded importer;
            RecordingHost host;
            importer.SetStartingValues(&book, file, TNoveltyColorMarks{true, false, false}, true,
                                       kImportWhiteAndBlackGames, Str80());
            importer.SetHost(&host);
            if (path == Path::kPlain)
                importer.SetRowCacheBytes(0);
            else if (path == Path::kCacheTiny)
                importer.SetRowCacheBytes(48 * 1024);   // flushed and emptied again and again
            importer.Execute();
            text += "games " + std::to_string(importer.GetNumberOfGamesImported()) + "\n";
            for (const std::string& m : host.messages)
                text += "message " + m + "\n";
        }
    }
    return text + EbookTablesText(ebook);
}

std::vector<std::string> PGNFiles(const std::string& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(std::string(ORVANTA_DATA_DIR) + "/" + folder))
        if (entry.path().extension() == ".pgn")
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

void ExpectSameEbooks(const std::vector<std::string>& files, std::initializer_list<Path> paths)
{
    ScratchFolder folder;
    const std::string plain = ImportAll(files, Path::kPlain, folder.File("plain.4MD"));
    ASSERT_NE(plain.find("== SELECT * FROM \"tMainPosition\""), std::string::npos);
    for (Path path : paths) {
        const std::string cached = ImportAll(files, path, folder.File("cached.4MD"));
        EXPECT_TRUE(plain == cached) << "path " << static_cast<int>(path) << " differs at "
                                     << FirstDifference(plain, cached);
    }
}

class ImportIdentity : public ::testing::TestWithParam<std::string> {};

// Each file twice into one ebook: the second import finds every row already there.
TEST_P(ImportIdentity, CachedImportLeavesTheSameEbook)
{
    ExpectSameEbooks({GetParam(), GetParam()}, {Path::kCacheDefault, Path::kCacheTiny});
}

std::vector<std::string> SmallFiles()
{
    std::vector<std::string> files = PGNFiles("pgn-small");
    for (const std::string& f : PGNFiles("malformed"))
        files.push_back(f);
    return files;
}

INSTANTIATE_TEST_SUITE_P(RealData, ImportIdentity, ::testing::ValuesIn(SmallFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = fs::path(info.param).stem().string();
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// Every small and malformed file one after another: later files meet earlier files' rows.
TEST(ImportIdentityAll, SmallFilesInTurnLeaveTheSameEbook)
{
    ExpectSameEbooks(SmallFiles(), {Path::kCacheDefault, Path::kCacheTiny});
}

// Large enough that the default cache fills, is written out and emptied several times.
TEST(ImportIdentityAll, MediumLeavesTheSameEbook)
{
    ExpectSameEbooks(PGNFiles("pgn-medium"), {Path::kCacheDefault});
}

} // namespace
