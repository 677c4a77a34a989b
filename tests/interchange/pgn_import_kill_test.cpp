// An import killed part-way (SIGKILL, as a crash) loses at most its open batch: the
// ebook passes SQLite's integrity check, opens, and keeps every committed batch.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <chrono>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "Book45.h"
#include "SqliteDb.h"
#include "test_support.h"

extern char** environ;

namespace {

// Positions committed so far, read through a connection of its own (0 while the file is busy).
std::int64_t CommittedPositions(const std::string& ebook)
{
    try {
        TSqliteDatabase db;
        db.Open(ebook, false, true);
        return std::stoll("0" + db.QueryText("SELECT COUNT(*) FROM tMainPosition"));
    } catch (const std::exception&) {
        return 0;
    }
}

TEST(ImportKill, KilledImportKeepsCommittedBatchesAndASoundFile)
{
    ScratchFolder folder;
    const std::string ebook = folder.File("killed.4MD");
    {
        TBook45 book;
        book.CreateDatabase(ebook);
    }
    const std::string pgn = ORVANTA_DATA_DIR "/pgn-medium/gnuchess-book-medium.pgn";
    const std::string child = ORVANTA_IMPORT_CHILD;
    std::vector<char*> argv{const_cast<char*>(child.c_str()), const_cast<char*>(pgn.c_str()),
                            const_cast<char*>(ebook.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, child.c_str(), nullptr, nullptr, argv.data(), environ), 0);

    // The first batch of games committed, and the second one writing into the file (its
    // rollback journal exists): kill then.
    std::int64_t committed = 0;
    const std::string journal = ebook + "-journal";
    auto writing = [&] {
        std::error_code ec;
        return std::filesystem::file_size(journal, ec) > 0 && !ec;
    };
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (std::chrono::steady_clock::now() < limit) {
        if (committed == 0)
            committed = CommittedPositions(ebook);
        else if (writing())
            break;
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the import ended before its first commit";
        std::this_thread::yield();
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the import was not killed part-way";
    ASSERT_GT(committed, 0) << "no batch was committed in time";
    ASSERT_TRUE(writing()) << "the second batch did not write in time";

    {
        TSqliteDatabase db;
        db.Open(ebook, false);   // a hot journal is rolled back here
        EXPECT_EQ(db.QueryText("PRAGMA integrity_check"), "ok");
    }
    TBook45 book;
    ASSERT_NO_THROW(book.OpenDatabase(ebook));
    // The open batch is lost, every committed one kept: 20,678 games make a first batch of
    // 10,000 and a second of the rest, so the kill fell after the first.
    EXPECT_GE(book.NumberOfPositions(), committed);
    EXPECT_LT(book.NumberOfPositions(), 1274752);
    TPositionInformation start;
    start.Board = TChessPosition::InitialBoard();
    book.FillInEverything(start);
    EXPECT_GT(start.NumberOfCandidates, 0) << "the first position lost its moves";
}

} // namespace
