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

// Imports the files in turn into the ebook (a new one unless keep); gives its tables and
// the messages shown.
std::string ImportAll(const std::vector<std::string>& files, Path path, const std::string& ebook, bool keep = false)
{
    if (!keep)
        fs::remove(ebook);
    std::string text;
    {
        TBook45 book;
        if (!keep)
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

// Rows that the store would write otherwise (marks out of order, script lines ended by CR LF,
// a long opening code, a number beyond 16 bits): a row read from the file keeps them where
// the import writes nothing and takes the store's conversion where it writes.
TEST(ImportIdentity, RowsStoredOtherwiseTakeTheStoresConversion)
{
    ScratchFolder folder;
    const std::string first = folder.WriteFile("first.pgn", "[Event \"a\"]\n\n1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 *\n\n"
                                                            "[Event \"b\"]\n\n1.d4 d5 2.c4 *\n");
    const std::string second = folder.WriteFile("second.pgn", "[Event \"c\"]\n\n1.e4 e5 2.Nf3 Nf6 *\n\n"
                                                              "[Event \"d\"]\n\n1.d4 d5 2.c4 e6 *\n\n"
                                                              "[Event \"e\"]\n\n1.e4 c5 2.Nf3 *\n");
    const std::string prepared = folder.File("prepared.4MD");
    ImportAll({first}, Path::kPlain, prepared);
    {
        TSqliteDatabase db;
        db.Open(prepared, false);
        db.Exec("UPDATE tMainPosition SET fcandidate_moves = replace(fcandidate_moves, '}1', '}11'), "
                "fscript_commands = 'a' || char(13) || char(10) || 'b' || char(13) || char(10), "
                "fopening_code = 'C60 LONG CODE', fnumeric_assessment = 70000");
    }
    auto importInto = [&](Path path, const std::string& name) {
        const std::string ebook = folder.File(name);
        fs::copy_file(prepared, ebook);
        return ImportAll({second}, path, ebook, true);
    };
    const std::string plain = importInto(Path::kPlain, "plain.4MD");
    ASSERT_NE(plain.find("}11"), std::string::npos) << "no row kept as it was";
    for (Path path : {Path::kCacheDefault, Path::kCacheTiny}) {
        const std::string cached = importInto(path, "cached" + std::to_string(static_cast<int>(path)) + ".4MD");
        EXPECT_TRUE(plain == cached) << "path " << static_cast<int>(path) << " differs at "
                                     << FirstDifference(plain, cached);
    }
}

// Large enough that the default cache fills, is written out and emptied several times.
TEST(ImportIdentityAll, MediumLeavesTheSameEbook)
{
    ExpectSameEbooks(PGNFiles("pgn-medium"), {Path::kCacheDefault});
}

} // namespace
