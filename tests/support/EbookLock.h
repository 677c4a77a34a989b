#pragma once
// Another program holding an ebook locked (the sqlite3 tool in a transaction of its own),
// and what the sqlite3 tool reads from a file.

#include <QProcess>
#include <QTest>

#include <string>

// What the sqlite3 tool prints for one statement on the file, one row a line.
inline std::string SqliteOutput(const std::string& file, const std::string& sql)
{
    QProcess sqlite;
    sqlite.start("sqlite3", {QString::fromStdString(file), QString::fromStdString(sql)});
    if (!sqlite.waitForFinished(30000))
        return "sqlite3 did not run";
    return sqlite.readAllStandardOutput().toStdString();
}

// Another program (the sqlite3 tool) holding the ebook locked until Release.
class TEbookLock {
public:
    explicit TEbookLock(const std::string& file)
    {
        fSqlite.start("sqlite3", {QString::fromStdString(file)});
        fSqlite.waitForStarted();
        fSqlite.write("BEGIN EXCLUSIVE;\nSELECT 'locked';\n");
        // Holds() tells whether the lock was taken in time.
        static_cast<void>(QTest::qWaitFor([this] {
            fSqlite.waitForReadyRead(50);
            fOutput += fSqlite.readAllStandardOutput().toStdString();
            return fOutput.find("locked") != std::string::npos;
        }, 10000));
    }
    ~TEbookLock() { Release(); }
    bool Holds() const { return fOutput.find("locked") != std::string::npos; }
    void Release()
    {
        if (fSqlite.state() == QProcess::NotRunning)
            return;
        fSqlite.write("COMMIT;\n.quit\n");
        fSqlite.closeWriteChannel();
        fSqlite.waitForFinished(10000);
    }

private:
    QProcess fSqlite;
    std::string fOutput;
};
