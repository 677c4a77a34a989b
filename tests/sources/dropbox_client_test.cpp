// The Dropbox client against the loopback fake: listing in pages, uploads with and
// without sessions, downloads, deletion, the service's errors, token refresh and the
// private token file.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "DropboxClient.h"
#include "DropboxFake.h"
#include "ShellTestSupport.h"

using namespace dropboxtest;
using namespace shelltest;

namespace {

// The fixed seed makes the bytes the same on each run, so a failure can be repeated. The bytes
// range over all values, zero included, so a transfer that stopped at a zero byte or treated the
// content as text would show up in the comparisons.
std::string RandomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = char(random());
    return bytes;
}

// Gives the permission bits alone, since the mask 0777 drops the file type from st_mode. A file
// that cannot be examined gives -1, which equals no mode, so a missing file fails the comparison
// with 0600.
int ModeOf(const fs::path& file)
{
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// Each test gets a fake service, a folder and a connected client of its own. A test first arranges
// the fake's content or its failures, then calls the client, then looks at both sides: the
// client's Items and the fake's Files and Requests.
class DropboxClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process number and the test's name keep tests that run side by side out of each
        // other's folder. A folder left by an earlier run with the same number is cleared before
        // use.
        fFolder = fs::temp_directory_path() / ("orvanta-dropbox-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(fFolder);
        fs::create_directories(fFolder);
        TDropboxSettings settings;
        settings.AppKey = fFake.fAppKey;
        // The three server roles share one address, so the fake sees sign-in, API and content
        // calls in a single list of requests.
        settings.AuthorizeServer = settings.ApiServer = settings.ContentServer = fFake.BaseUrl();
        fClient = std::make_unique<TDropboxClient>(settings);
        fClient->TokenFileName = (fFolder / "dropbox.ini").string();
        // Signed in before: the tokens are in the file.
        WriteText(fClient->TokenFileName, "[TOKENS]\nACCESS_TOKEN=" + fFake.AccessToken() +
                                              "\nREFRESH_TOKEN=" + fFake.fRefreshToken + "\n");
        // TokenFileName and the file's content must be in place by now, because Connect takes the
        // tokens from that file. The test body does not run if this fails.
        ASSERT_TRUE(fClient->Connect());
    }
    void TearDown() override { fs::remove_all(fFolder); }

    // Compares the display path exactly, upper and lower case included, and gives nullptr for a
    // path that is not listed. The item still belongs to the client's list, so the pointer is good
    // only as long as the list keeps that item.
    const TCloudItem* Find(const std::string& pathDisplay)
    {
        for (const auto& item : fClient->Items())
            if (item->PathDisplay == pathDisplay)
                return item.get();
        return nullptr;
    }
    // Runs the call and hands back the message of the ECloudProblem it throws. A wrong kind is
    // recorded but the message is still returned, while a call that throws nothing is recorded as
    // a failure and gives an empty text. Exceptions of other types pass through.
    std::string Problem(const std::function<void()>& call, ECloudProblem::TKind kind = ECloudProblem::kFailed)
    {
        try {
            call();
        } catch (const ECloudProblem& problem) {
            EXPECT_EQ(problem.Kind(), kind) << problem.what();
            return problem.what();
        }
        ADD_FAILURE() << "no problem reported";
        return "";
    }

    // Members are destroyed in reverse order, so the client goes first and the fake it talks to is
    // still there while that happens.
    TDropboxFake fFake;
    fs::path fFolder;
    std::unique_ptr<TDropboxClient> fClient;
};

TEST_F(DropboxClient, ListingOverSeveralPagesGivesTheWholeTreeWithParents)
{
    fFake.AddFolder("/Openings");
    fFake.AddFolder("/Openings/Sicilian");
    fFake.AddFile("/Openings/Sicilian/Najdorf.4MD", "najdorf", "2023-11-02T08:09:10Z");
    fFake.AddFile("/Openings/French.4MD", "french");
    fFake.AddFile("/top.4MD", std::string(12345, 'x'));
    // Five entries in pages of two make pages of 2, 2 and 1. The first comes from the opening call
    // and the other two from continue calls, which is the count of 2 checked at the end.
    fFake.fPageSize = 2;
    fClient->ListFolder();
    ASSERT_EQ(fClient->Items().size(), 5u);
    const TCloudItem* najdorf = Find("/Openings/Sicilian/Najdorf.4MD");
    ASSERT_NE(najdorf, nullptr);
    EXPECT_EQ(najdorf->FileName, "Najdorf.4MD");
    EXPECT_EQ(najdorf->Kind, ciFile);
    EXPECT_EQ(najdorf->Size, 7);
    // This is 2023-11-02T08:09:10Z in seconds since 1970, so the time must be read as UTC whatever
    // the machine's time zone.
    EXPECT_EQ(najdorf->ModifiedDate, 1698912550);
    EXPECT_EQ(najdorf->CreationDate, 0);
    ASSERT_NE(najdorf->Parent, nullptr);
    EXPECT_EQ(najdorf->Parent->PathDisplay, "/Openings/Sicilian");
    EXPECT_EQ(najdorf->Parent->Kind, ciFolder);
    // Pointers are compared here, not paths: a parent must be the very item that stands in the
    // list, not a copy of it. Items at the top level have a null parent, as there is no item for
    // the root.
    EXPECT_EQ(najdorf->Parent->Parent, Find("/Openings"));
    EXPECT_EQ(Find("/top.4MD")->Parent, nullptr);
    EXPECT_EQ(Find("/top.4MD")->Size, 12345);
    int continues = 0;
    for (const TRecordedRequest& r : fFake.Server().Requests())
        continues += r.Path == "/2/files/list_folder/continue";
    EXPECT_EQ(continues, 2);
}

TEST_F(DropboxClient, UploadsAddOrOverwriteAndSessionsReassembleTheFile)
{
    const fs::path local = fFolder / "Grünfeld.4MD";
    WriteText(local, "first");
    // The two entries are the access and the modification time. Each later WriteText gives the
    // file a new time, so the date is checked on the first upload alone.
    const timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ::utimensat(AT_FDCWD, local.c_str(), times, 0);
    fFake.AddFolder("/Books");
    fClient->ListFolder();
    // The pointer is used for three uploads and compared with the new item's Parent, so the client
    // must keep this item in place while it adds others.
    TCloudItem* folder = const_cast<TCloudItem*>(Find("/Books"));

    fClient->UploadMode = umAdd;
    const TCloudItem* first = fClient->Upload(folder, local.string());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->PathDisplay, "/Books/Grünfeld.4MD");
    EXPECT_EQ(first->ModifiedDate, 1700000000);   // sent as the file's time
    EXPECT_EQ(first->Parent, folder);
    // Adding again keeps both; overwriting replaces.
    WriteText(local, "second");
    EXPECT_EQ(fClient->Upload(folder, local.string())->PathDisplay, "/Books/Grünfeld (1).4MD");
    fClient->UploadMode = umOverwrite;
    WriteText(local, "third");
    fClient->Upload(folder, local.string());
    auto files = fFake.Files();
    EXPECT_EQ(files.size(), 2u);
    // The fake's files are looked up by lower-case path, while the items show the name as it was
    // typed.
    EXPECT_EQ(files[Lower("/Books/Grünfeld.4MD")].Bytes, "third");
    EXPECT_EQ(files[Lower("/Books/Grünfeld (1).4MD")].Bytes, "second");

    // Above the threshold: start, appends and finish, with progress to the whole size.
    const std::string big = RandomBytes(100'000, 7);
    WriteText(local, big);
    fClient->UploadSessionThreshold = 30'000;
    fClient->UploadChunkSize = 16'384;
    std::int64_t lastDone = 0, lastTotal = 0;
    bool backwards = false;
    // The callback refers to local variables, so it may run only while this test does. It notes a
    // step backwards at any point, as the final values alone would not reveal one.
    fClient->OnUploadProgress = [&](std::int64_t done, std::int64_t total) {
        backwards |= done < lastDone;
        lastDone = done;
        lastTotal = total;
    };
    // Without a folder the file goes to the root, so its path is a slash and the name.
    const TCloudItem* top = fClient->Upload(nullptr, local.string());
    EXPECT_EQ(top->PathDisplay, "/Grünfeld.4MD");
    EXPECT_EQ(top->Size, 100'000);
    EXPECT_EQ(fFake.Files()[Lower("/Grünfeld.4MD")].Bytes, big);
    EXPECT_EQ(lastDone, 100'000);
    EXPECT_EQ(lastTotal, 100'000);
    EXPECT_FALSE(backwards);
    int appends = 0;
    for (const TRecordedRequest& r : fFake.Server().Requests()) {
        appends += r.Path == "/2/files/upload_session/append_v2";
        EXPECT_EQ(r.Header("Dropbox-API-Arg").find("ü"), std::string::npos) << "the header must be ASCII";
    }
    // The start call takes the first of the six full chunks, which leaves five for the appends.
    // The finish call carries the last 1,696 bytes.
    EXPECT_EQ(appends, 5);   // 16384 × 6 = 98304, then the rest with finish
}

TEST_F(DropboxClient, FailuresReportStatusAndSummaryAndLeaveNoFile)
{
    const fs::path local = fFolder / "a.4MD";
    WriteText(local, RandomBytes(50'000, 3));
    struct Case {
        const char* Name;
        std::string Endpoint;
        int Status;
        bool DropAppend;
        std::string Expected;
    };
    const Case cases[] = {
        {"conflict", "files/upload", 409, false, "Dropbox answered HTTP 409: path/conflict/file/.."},
        {"too many requests", "files/upload", 429, false, "Dropbox answered HTTP 429: too_many_requests/.."},
        {"server error", "files/upload", 500, false, "Dropbox answered HTTP 500: internal_error/"},
        {"session finish refused", "files/upload_session/finish", 500, false, "Dropbox answered HTTP 500"},
        {"connection dropped in a session", "", 0, true, "The connection to Dropbox failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        fFake.FailAt(c.Endpoint, c.Status);
        fFake.fDropAppend = c.DropAppend;
        // The file has 50,000 bytes. Against a threshold of 1,000,000 it goes up in one request,
        // and against 10,000 it goes through a session, so each case reaches the endpoint that is
        // to fail.
        fClient->UploadSessionThreshold = c.Endpoint == "files/upload" ? 1'000'000 : 10'000;
        fClient->UploadChunkSize = 10'000;
        const std::string text = Problem([&] { fClient->Upload(nullptr, local.string()); });
        // Finding the text at position 0 means that the message begins with it, which leaves room
        // for details after it.
        EXPECT_EQ(text.rfind(c.Expected, 0), 0u) << text;
        EXPECT_TRUE(fFake.Files().empty());
    }
    // Both faults are switched off, so that the errors below come from the missing file and the
    // closed port.
    fFake.FailAt("", 0);
    fFake.fDropAppend = false;
    // Not found, on download and delete.
    TCloudItem ghost;
    // This item comes from no listing, so the paths the calls need are filled in by hand.
    ghost.FileName = "ghost.4MD";
    ghost.PathDisplay = ghost.PathLower = "/ghost.4md";
    EXPECT_EQ(Problem([&] { fClient->Download(ghost, (fFolder / "g").string()); }),
              "Dropbox answered HTTP 409: path/not_found/");
    EXPECT_EQ(Problem([&] { fClient->Delete(ghost); }), "Dropbox answered HTTP 409: path_lookup/not_found/");
    // Nothing listens.
    fClient->Settings.ApiServer = "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort());
    EXPECT_EQ(Problem([&] { fClient->ListFolder(); }).rfind("The connection to Dropbox failed: ", 0), 0u);
}

TEST_F(DropboxClient, DownloadWritesTheBytesAndACutOneFails)
{
    const std::string bytes = RandomBytes(300'000, 11);
    fFake.AddFile("/x.4MD", bytes);
    fClient->ListFolder();
    const fs::path target = fFolder / "x.4MD";
    std::int64_t lastDone = 0, lastTotal = 0;
    fClient->OnDownloadProgress = [&](std::int64_t done, std::int64_t total) {
        lastDone = done;
        lastTotal = total;
    };
    fClient->Download(*Find("/x.4MD"), target.string());
    EXPECT_EQ(ReadText(target), bytes);
    EXPECT_EQ(lastDone, 300'000);
    EXPECT_EQ(lastTotal, 300'000);
    // The connection now ends before the whole body has arrived. That has to be reported as a
    // failed connection, not taken for a finished, shorter file.
    fFake.fCutDownload = true;
    EXPECT_EQ(Problem([&] { fClient->Download(*Find("/x.4MD"), (fFolder / "cut").string()); })
                  .rfind("The connection to Dropbox failed", 0),
              0u);
}

TEST_F(DropboxClient, DeleteRemovesTheItemAndAFolderWithItsContents)
{
    fFake.AddFolder("/F");
    fFake.AddFile("/F/in.4MD", "1");
    fFake.AddFile("/out.4MD", "2");
    fClient->ListFolder();
    fClient->Delete(*Find("/F"));
    // There is no second listing here: the client itself must drop both the folder and the file
    // inside it from Items.
    ASSERT_EQ(fClient->Items().size(), 1u);
    EXPECT_EQ(fClient->Items()[0]->PathDisplay, "/out.4MD");
    EXPECT_EQ(fFake.Files().size(), 1u);
    const TRecordedRequest last = fFake.Server().Requests().back();
    EXPECT_EQ(last.Path, "/2/files/delete_v2");
    // The request names the item by its lower-case path, so "/F" is sent as "/f".
    EXPECT_EQ(ParseJson(last.Body).value("path").toString(), "/f");
}

TEST_F(DropboxClient, AnExpiredTokenIsRefreshedOnceAndARevokedOneIsForgotten)
{
    fFake.AddFile("/a.4MD", "a");
    fFake.ExpireAccessToken();
    // The expired token is turned down, the client fetches a new one and the listing still
    // succeeds, so the caller notices nothing.
    fClient->ListFolder();
    EXPECT_EQ(fFake.fRefreshes, 1);
    EXPECT_EQ(fClient->Items().size(), 1u);
    // The new access token is stored; the file stays private.
    EXPECT_NE(ReadText(fClient->TokenFileName).find(fFake.AccessToken()), std::string::npos);
    EXPECT_EQ(ModeOf(fClient->TokenFileName), 0600);

    fFake.ExpireAccessToken();
    fFake.fRevoked = true;
    const std::string text = Problem([&] { fClient->ListFolder(); }, ECloudProblem::kSignedOut);
    // The client did try to refresh, which raises the count to 2. When that is refused it drops
    // its tokens from memory and from the file and reports kSignedOut instead of kFailed.
    EXPECT_EQ(fFake.fRefreshes, 2);
    EXPECT_FALSE(fClient->HasTokens());
    const std::string file = ReadText(fClient->TokenFileName);
    EXPECT_EQ(file.find("SECRET"), std::string::npos) << file;
    EXPECT_EQ(text.find("SECRET"), std::string::npos);
}

TEST_F(DropboxClient, TokenFileIsPrivateAlsoWhenItExistedOpen)
{
    ::chmod(fClient->TokenFileName.c_str(), 0644);
    // A mode given when a file is opened applies to newly created files only, so an existing file
    // with 0644 needs its mode changed as well. The second save, after the removal, covers the new
    // file.
    fClient->SaveTokens();
    EXPECT_EQ(ModeOf(fClient->TokenFileName), 0600);
    fs::remove(fClient->TokenFileName);
    fClient->SaveTokens();
    EXPECT_EQ(ModeOf(fClient->TokenFileName), 0600);
    EXPECT_NE(ReadText(fClient->TokenFileName).find("[TOKENS]"), std::string::npos);
    fClient->ClearTokens();
    EXPECT_EQ(ReadText(fClient->TokenFileName).find("SECRET"), std::string::npos);
    EXPECT_TRUE(fClient->HasTokens());   // the connection stays
    // ClearTokens empties the file but not the running client. A new client with the same settings
    // has just the file to go by and therefore cannot connect.
    TDropboxClient again(fClient->Settings);
    again.TokenFileName = fClient->TokenFileName;
    EXPECT_FALSE(again.Connect());
}

TEST_F(DropboxClient, StopEndsASlowDownloadAtOnce)
{
    fFake.AddFile("/slow.4MD", RandomBytes(2'000'000, 5));
    fFake.fSlowDownload = true;
    fClient->ListFolder();
    // The callback sets this on the worker's thread while the test's thread reads it, hence the
    // atomic. The text needs none, as it is read after the join.
    std::atomic<bool> started{false};
    fClient->OnDownloadProgress = [&](std::int64_t done, std::int64_t) { started = started || done > 0; };
    std::string text;
    std::thread worker([&] {
        text = Problem([&] { fClient->Download(*Find("/slow.4MD"), (fFolder / "slow").string()); },
                       ECloudProblem::kCancelled);
    });
    // The wait is limited, so a download that never delivers a byte fails the test and does not
    // hang it.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!started && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    ASSERT_TRUE(started);
    const auto asked = std::chrono::steady_clock::now();
    fClient->Cancel();
    worker.join();
    // The two seconds include the join, so Download must have returned by then, not merely have
    // taken note of the stop.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
    EXPECT_EQ(text, "The transfer was stopped.");
}

TEST_F(DropboxClient, ScrubHidesTokensInOnePassAndLeavesTooShortOnesAlone)
{
    struct Row {
        const char* Name;
        std::string Access, Refresh, Text, Expected;
    };
    // In the last row 17 letters hold the eight-letter token twice, which gives six dots and one
    // letter left over. The rows with dots show why short tokens are left alone: replacing "." by
    // "..." would spoil ordinary messages.
    const Row rows[] = {
        {"real tokens", "ACCESS-SECRET-0", "REFRESH-SECRET-7f3a", "x ACCESS-SECRET-0 y REFRESH-SECRET-7f3a ACCESS-SECRET-0",
         "x ... y ... ..."},
        {"one and two dots", ".", "..", "path/conflict/file/..", "path/conflict/file/.."},
        {"three and four dots", "...", "....", "path/conflict/file/...", "path/conflict/file/..."},
        {"a token that the replacement would make again", "aaaaaaaa", "REFRESH-SECRET-7f3a", std::string(17, 'a'),
         "......a"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        WriteText(fClient->TokenFileName, "[TOKENS]\nACCESS_TOKEN=" + row.Access + "\nREFRESH_TOKEN=" + row.Refresh + "\n");
        // Tokens enter a client through Connect, so each row writes the file first and then makes
        // a new client.
        TDropboxClient client(fClient->Settings);
        client.TokenFileName = fClient->TokenFileName;
        ASSERT_TRUE(client.Connect());
        EXPECT_EQ(client.Scrub(row.Text), row.Expected);
    }
    // A failed call whose message holds dots, with a token of dots: the message comes back.
    fFake.fRefreshToken = "...";
    WriteText(fClient->TokenFileName, "[TOKENS]\nACCESS_TOKEN=" + fFake.AccessToken() + "\nREFRESH_TOKEN=...\n");
    TDropboxClient client(fClient->Settings);
    client.TokenFileName = fClient->TokenFileName;
    ASSERT_TRUE(client.Connect());
    fFake.FailAt("files/list_folder", 409);
    EXPECT_EQ(Problem([&] { client.ListFolder(); }), "Dropbox answered HTTP 409: path/conflict/file/..");
}

TEST(DropboxHelpers, PkceAndHeaderJson)
{
    // The example of RFC 7636, appendix B.
    EXPECT_EQ(CodeChallengeOf("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    const std::string v = MakeCodeVerifier();
    EXPECT_EQ(v.size(), 43u);
    // Two calls must differ, because each sign-in needs a verifier of its own.
    EXPECT_NE(v, MakeCodeVerifier());
    EXPECT_EQ(HeaderSafeJson(R"({"path":"/Grünfeld ♞.4MD"})"), R"({"path":"/Gr\u00fcnfeld \u265e.4MD"})");
}

} // namespace
