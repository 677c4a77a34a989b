/*
 * Runs the SQLite wrapper against real files in the temp directory. The fixture gives each of its
 * tests a fresh table t whose text key must be unique; the tests then try bound values, nested
 * transactions and the error guard on it. The last test works on a file of its own and reads the
 * version number and library name.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "SqliteDb.h"
#include "UserDialogs.h"

namespace {

struct TempDb : ::testing::Test {
    std::filesystem::path path = std::filesystem::temp_directory_path()
                                 / ("orv_sqlite_" + std::to_string(::getpid()) + ".db");
    TSqliteDatabase db;
    void SetUp() override
    {
        // A run that died before TearDown may have left its file, and CREATE TABLE would fail on
        // the t in it.
        std::filesystem::remove(path);
        db.Open(path.string(), true);
        db.Exec("CREATE TABLE t (fk CHAR(70) PRIMARY KEY, fv INT)");
    }
    void TearDown() override
    {
        db.Close();
        std::filesystem::remove(path);
    }
};

TEST_F(TempDb, BoundValuesNeverChangeTheStatement)
{
    // Pasted into the statement, the quote would end the literal and the rest would drop t.
    // Finding the row again under the same text shows that it was stored as plain data.
    const std::string hostile = "x'); DROP TABLE t; --";
    db.Prepare("INSERT INTO t (fk, fv) VALUES (:fk, :fv)").Bind(":fk", hostile).Bind(":fv", 7).Execute();
    auto& q = db.Prepare("SELECT fv FROM t WHERE fk = :fk");
    q.Bind(":fk", hostile);
    ASSERT_TRUE(q.Step());
    EXPECT_EQ(q.Int("fv"), 7);
    q.Reset();
    EXPECT_TRUE(db.TableExists("t"));
    EXPECT_FALSE(db.TableExists("t' OR '1'='1"));
}

TEST_F(TempDb, TransactionRollsBackUnlessCommitted)
{
    {
        // Nothing commits before the block ends, so the destructor has to undo the insert.
        TSqliteTransaction tr(db);
        db.Prepare("INSERT INTO t (fk, fv) VALUES (:fk, 1)").Bind(":fk", "a").Execute();
    }
    EXPECT_EQ(db.Prepare("SELECT * FROM t").CountRows(), 0);
    {
        TSqliteTransaction outer(db);
        {
            TSqliteTransaction inner(db);   // joins the outer one
            db.Prepare("INSERT INTO t (fk, fv) VALUES (:fk, 1)").Bind(":fk", "b").Execute();
            // The joined commit ends nothing yet: the transaction stays open until the outer one
            // commits.
            inner.Commit();
        }
        EXPECT_TRUE(db.InTransaction());
        outer.Commit();
    }
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(db.Prepare("SELECT * FROM t").CountRows(), 1);
}

TEST_F(TempDb, ErrorsRaiseAndTheGuardShowsThem)
{
    ScopedScriptedDialogs dialogs;
    auto& ins = db.Prepare("INSERT INTO t (fk, fv) VALUES (:fk, 1)");
    ins.Bind(":fk", "dup").Execute();
    // The second "dup" breaks the primary key. The guard must both show the message and let the
    // exception through.
    EXPECT_THROW(WithErrorGuard([&] { db.Prepare("INSERT INTO t (fk, fv) VALUES (:fk, 1)").Bind(":fk", "dup").Execute(); }),
                 EDatabaseProblem);
    auto shown = dialogs->TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find("UNIQUE"), std::string::npos);
    EXPECT_THROW(CheckNotReadOnly(true, "UpdateEverything"), EInternalCheck);
    try {
        CheckNotReadOnly(true, "UpdateEverything");
    } catch (const EInternalCheck& e) {
        EXPECT_STREQ(e.what(), "UpdateEverything() Ebook was opened \"Read Only\"");
    }
    EXPECT_THROW(CheckZeroOrOneRow(2, "FillInEverything()"), EInternalCheck);
}

TEST(SqliteDb, UserVersionAndLibraryName)
{
    auto path = std::filesystem::temp_directory_path() / "orv_sqlite_version.db";
    std::filesystem::remove(path);
    TSqliteDatabase db;
    db.Open(path.string(), true);
    EXPECT_EQ(db.UserVersion(), 0);
    db.SetUserVersion(106);
    EXPECT_EQ(db.UserVersion(), 106);
    // rfind with start position 0 can match only at the very beginning, so this is a prefix test.
    EXPECT_EQ(SqliteLibraryName().rfind("SQLite 3.", 0), 0u);
    db.Close();
    // With false as second argument a missing file is an error and is not created.
    EXPECT_THROW(db.Open((path.string() + ".missing"), false), EDatabaseProblem);
    std::filesystem::remove(path);
}

} // namespace
