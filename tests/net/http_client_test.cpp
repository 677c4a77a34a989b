/*
 * Runs the HTTP client against small servers on this computer and checks what it reports for
 * answers, errors, time-outs, cancelling, size limits, uploads and certificates. Each test
 * registers its handlers, starts the server, sends requests through a THttpClient and then
 * inspects the THttpResult, in places also what the server recorded. Outcome tells success, HTTP
 * error, transfer error and cancellation apart, while ErrorName and ErrorText carry the detail.
 * Files go to one folder per process, so each test uses file names of its own.
 */
#include <gtest/gtest.h>

#include "HttpClient.h"
#include "LoopbackHttpServer.h"
#include "RunProgram.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A missing file reads as "", just like an empty one, so a test that expects "" accepts both.
std::string ReadWhole(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Returns the same folder on every call within a process; creating it again does no harm.
fs::path TempFolder()
{
    fs::path folder = fs::temp_directory_path() / ("orvanta-net-" + std::to_string(getpid()));
    fs::create_directories(folder);
    return folder;
}

// A generous limit for "at once": far below every time-out the requests are given.
constexpr auto kPrompt = 10s;

// Repeats the alphabet, so a lost or shifted piece changes the text unless the shift is a multiple
// of 26. Pattern(28) ends in "zab".
std::string Pattern(size_t size)
{
    std::string text(size, ' ');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + i % 26);
    return text;
}

} // namespace

TEST(HttpClient, GetSendsHeadersAndReadsTheAnswer)
{
    TLoopbackHttpServer server;
    server.Server().Get("/files/a.txt", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("X-Answer", "42");
        response.set_content("hello", "text/plain");
    });
    // Started after the handlers are in place, so no request can arrive before its route exists.
    server.Start();

    THttpClient client;
    client.UserAgent = "Orvanta test";
    THttpRequest request;
    request.Url = server.BaseUrl() + "/files/a.txt?x=1";
    request.Headers = {{"Accept", "text/plain"}};
    const THttpResult result = client.Perform(request);

    ASSERT_TRUE(result.Succeeded()) << result.ErrorText;
    EXPECT_EQ(result.Status, 200);
    EXPECT_EQ(result.Body, "hello");
    // The server sent "X-Answer": header names are looked up without regard to case.
    EXPECT_EQ(result.Header("x-answer"), "42");
    EXPECT_EQ(result.Reason(), "");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The server's record includes the query, so this shows that it was sent and not cut off.
    EXPECT_EQ(requests[0].Path, "/files/a.txt?x=1");
    EXPECT_EQ(requests[0].Header("User-Agent"), "Orvanta test");
    EXPECT_EQ(requests[0].Header("Accept"), "text/plain");
}

TEST(HttpClient, AnswersOtherThan2xxAreHttpErrorsWithTheirStatus)
{
    struct Row {
        const char* name;
        int status;
        const char* statusLine;
    };
    const Row rows[] = {
        {"not found", 404, "HTTP/1.1 404 Not Found"},
        {"too many requests", 429, "HTTP/1.1 429 Too Many Requests"},
        {"server error", 500, "HTTP/1.1 500 Internal Server Error"},
    };
    TLoopbackHttpServer server;
    // The number in the path picks the status: "/status/404" is answered with 404, so one handler
    // serves all the rows.
    server.Server().Get(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        response.status = std::stoi(request.matches[1]);
        response.set_content("AVAILABLE", "text/plain");
    });
    server.Start();
    const fs::path file = TempFolder() / "error-answer.txt";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        THttpClient client;
        const THttpResult result = client.Get(server.BaseUrl() + "/status/" + std::to_string(row.status));
        EXPECT_EQ(result.Outcome, THttpOutcome::kHttpError);
        EXPECT_EQ(result.Status, row.status);
        EXPECT_EQ(result.StatusLine, row.statusLine);
        EXPECT_EQ(result.ErrorName, "HTTP");
        EXPECT_EQ(result.ErrorText, row.statusLine);
        // Reason is the short form, "HTTP 404", where ErrorText holds the full status line.
        EXPECT_EQ(result.Reason(), "HTTP " + std::to_string(row.status));
        // The body of an error answer stays readable in memory, for services that explain the
        // error there.
        EXPECT_EQ(result.Body, "AVAILABLE");

        // An error page never lands in the file meant for the answer.
        const THttpResult streamed =
            client.GetToFile(server.BaseUrl() + "/status/" + std::to_string(row.status), file.string());
        EXPECT_EQ(streamed.Outcome, THttpOutcome::kHttpError);
        EXPECT_EQ(ReadWhole(file), "");
    }
}

TEST(HttpClient, TransferErrorsCarryCurlNameAndText)
{
    // Nothing listens: refused at once.
    {
        THttpClient client;
        // A steady clock is used for durations, since the system clock may be set while the test
        // runs.
        const auto start = std::chrono::steady_clock::now();
        const THttpResult result = client.Get("http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/x");
        EXPECT_LT(std::chrono::steady_clock::now() - start, kPrompt);
        EXPECT_EQ(result.Outcome, THttpOutcome::kTransferError);
        EXPECT_EQ(result.ErrorName, "CURLE_COULDNT_CONNECT");
        EXPECT_NE(result.ErrorText.find("connect"), std::string::npos) << result.ErrorText;
        // For transfer errors there is no status to name, so Reason falls back on the full text.
        EXPECT_EQ(result.Reason(), result.ErrorText);
    }
    // A body cut before its Content-Length.
    {
        // Promises 100 bytes, sends 3 and ends. The status is 200 all the same, so only the
        // missing bytes can tell that the answer is incomplete.
        TRawReplyServer server("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
        THttpClient client;
        const THttpResult result = client.Get(server.BaseUrl() + "/cut");
        EXPECT_EQ(result.Outcome, THttpOutcome::kTransferError);
        EXPECT_EQ(result.ErrorName, "CURLE_PARTIAL_FILE");
    }
    // Only https is spoken, and plain http to this computer alone.
    {
        THttpClient client;
        const THttpResult result = client.Get("file:///etc/passwd");
        EXPECT_EQ(result.Outcome, THttpOutcome::kTransferError);
        EXPECT_EQ(result.ErrorName, "CURLE_UNSUPPORTED_PROTOCOL");
        EXPECT_EQ(result.Body, "");
    }
}

// Scheme and host both decide: https may go anywhere, http only to localhost, [::1] or an address
// beginning with 127, and other schemes nowhere. The host is compared as a whole, so
// "127.0.0.1.example.com" is refused although it begins like a loopback address. Case does not
// matter in the scheme or in "localhost".
TEST(HttpClient, PlainHttpGoesOnlyToThisComputer)
{
    struct Row {
        const char* url;
        bool allowed;
    };
    const Row rows[] = {
        {"https://lichess.org/api/games/user/x", true},
        {"HTTPS://api.dropboxapi.com/2/files/list_folder", true},
        {"http://127.0.0.1:8080/x", true},
        {"http://127.1.2.3/x", true},
        {"http://localhost:9/x", true},
        {"http://LocalHost/x", true},
        {"http://[::1]:80/x", true},
        {"http://lichess.org/api/games/user/x", false},
        {"http://127.0.0.1.example.com/x", false},
        {"http://localhost.example.com/x", false},
        {"http://10.0.0.1/x", false},
        {"ftp://127.0.0.1/x", false},
        {"file:///etc/passwd", false},
        {"not an address", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsSecureOrLoopbackAddress(row.url), row.allowed) << row.url;

    // Refused before any connection: a server that would answer is never asked.
    TLoopbackHttpServer server;
    server.Server().Get("/x", [](const httplib::Request&, httplib::Response& r) { r.set_content("x", "text/plain"); });
    server.Start();
    THttpClient client;
    const THttpResult result = client.Get("http://user@10.255.255.1:" + std::to_string(server.Port()) + "/x?secret=1");
    EXPECT_EQ(result.ErrorName, "CURLE_UNSUPPORTED_PROTOCOL");
    // Error texts may end up on screen or in a log, so the query must not be repeated in them.
    EXPECT_EQ(result.ErrorText.find("secret"), std::string::npos) << result.ErrorText;
    EXPECT_EQ(client.Get(server.BaseUrl() + "/x").Body, "x");
    // The one request is the permitted one on the line before; the refused one never reached the
    // server.
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(HttpClient, SilentServerEndsAtTheStallOrTotalTimeOut)
{
    TLoopbackHttpServer server;
    // The request is accepted but left without an answer, so the client's own limits have to end
    // it.
    server.Server().Get("/silent", [&](const httplib::Request& r, httplib::Response& a) { server.HoldAnswer(r, a); });
    server.Start();

    struct Row {
        const char* name;
        std::int64_t stallMs, totalMs;
    };
    // Each row sets one limit and leaves the other at 0, which switches it off. The request can
    // then end only through the limit under test.
    for (const Row& row : {Row{"stall", 300, 0}, Row{"total", 0, 300}}) {
        SCOPED_TRACE(row.name);
        THttpClient client;
        client.StallTimeoutMs = row.stallMs;
        client.TotalTimeoutMs = row.totalMs;
        const auto start = std::chrono::steady_clock::now();
        const THttpResult result = client.Get(server.BaseUrl() + "/silent");
        const auto took = std::chrono::steady_clock::now() - start;
        // libcurl keeps its own millisecond clock and may end its total time-out a fraction
        // of a millisecond early: waited for the time-out, not failed at once.
        EXPECT_GE(took, 290ms);
        EXPECT_LT(took, kPrompt);
        EXPECT_EQ(result.Outcome, THttpOutcome::kTransferError);
        EXPECT_EQ(result.ErrorName, "CURLE_OPERATION_TIMEDOUT");
    }
}

// One byte every 50 ms keeps a 1 s stall limit from ever ending the request: the total
// limit ends it, stretched for a transfer of known size by the time its bytes may take.
TEST(HttpClient, SlowDripEndsAtTheTotalLimit)
{
    TLoopbackHttpServer server;
    server.Server().Get("/drip", [](const httplib::Request&, httplib::Response& response) {
        // The provider never calls done, so the body has no end of its own.
        response.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(50ms);
            return sink.write("x", 1);
        });
    });
    server.Start();
    const fs::path file = TempFolder() / "drip.txt";

    struct Row {
        const char* name;
        // -1 stands for a size that is not known, and then nothing is added to the limit for it.
        std::int64_t expectedBytes;
        std::int64_t extraMs;
        // 100 bytes at 200 bytes a second take 500 ms, so that row ends at 600 + 500 = 1100 ms.
        // Extra time is added as it stands: 600 + 400 = 1000 ms.
        std::int64_t limitMs;   // 600 ms + what the row adds
    };
    const Row rows[] = {
        {"unknown size", -1, 0, 600},
        {"known size: 100 bytes at 200 bytes a second", 100, 0, 1100},
        {"extra time", -1, 400, 1000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        THttpClient client;
        EXPECT_EQ(client.TotalTimeoutMs, 60000);   // every call has a limit by default
        // Twenty times the pause between two bytes, so the stall limit does not come into play.
        client.StallTimeoutMs = 1000;
        client.TotalTimeoutMs = 600;
        client.MinTransferBytesPerSecond = 200;
        THttpRequest request;
        request.Url = server.BaseUrl() + "/drip";
        request.ResponseFileName = file.string();
        request.ExpectedBodyBytes = row.expectedBytes;
        request.ExtraTimeMs = row.extraMs;
        const auto start = std::chrono::steady_clock::now();
        const THttpResult result = client.Perform(request);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, std::chrono::milliseconds(row.limitMs));
        // The margin of 2 s allows for a busy machine while still catching a request that runs on.
        EXPECT_LT(took, std::chrono::milliseconds(row.limitMs) + 2s);
        EXPECT_EQ(result.Outcome, THttpOutcome::kTransferError);
        EXPECT_EQ(result.ErrorName, "CURLE_OPERATION_TIMEDOUT");
        // The text names the limit that was in force, with the additions, and not the 600 ms that
        // were set.
        EXPECT_EQ(result.ErrorText, "The request took longer than " + std::to_string(row.limitMs) + " ms.");
        // Shows that the request was ended in the middle of a moving transfer and not while
        // waiting for the first byte.
        EXPECT_GT(result.BytesReceived, 0);
    }
}

TEST(HttpClient, CancelFromAnotherThreadEndsTheRequestAtOnce)
{
    TLoopbackHttpServer server;
    server.Server().Get("/silent", [&](const httplib::Request& r, httplib::Response& a) { server.HoldAnswer(r, a); });
    // An endless chunked body: only Cancel ends it.
    server.Server().Get("/endless", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
            static const std::string chunk(16 * 1024, 'x');
            // Returning the result of write lets the server give up the body once the client has
            // closed the connection.
            return sink.write(chunk.data(), chunk.size());
        });
    });
    server.Start();
    const fs::path file = TempFolder() / "endless.txt";

    for (const char* path : {"/silent", "/endless"}) {
        SCOPED_TRACE(path);
        THttpClient client;   // default time-outs: a minute of stall
        // Written by the callback during the transfer and read by the waiting test thread, hence
        // atomic.
        std::atomic<std::int64_t> received{0};
        client.OnDownloadProgress = [&](std::int64_t done, std::int64_t) { received = done; };
        // Taken before the request starts. The server is shared by both rows, so the arrival shows
        // only as an increase.
        const int arrivedBefore = server.ArrivedCount();
        // The future of std::async waits for its thread when it is destroyed. It is declared after
        // client and received, which the thread uses, so they outlive the thread even when an
        // ASSERT leaves the loop early.
        auto running = std::async(std::launch::async, [&] { return client.GetToFile(server.BaseUrl() + path, file.string()); });
        // Wait until the request is under way: the server has it, or bytes flow.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        auto underWay = [&] {
            // The silent path sends no bytes, so the arrival at the server is the sign there. For
            // the endless one it is 1 MiB received, 64 chunks of 16 KiB.
            return std::string(path) == "/silent" ? server.ArrivedCount() > arrivedBefore : received >= 1024 * 1024;
        };
        while (!underWay() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        // Cancelling earlier would prove less: a request that has not begun is refused by the
        // cancel flag alone.
        ASSERT_TRUE(underWay());
        const auto start = std::chrono::steady_clock::now();
        client.Cancel();
        // get would block for as long as the request runs, so the test stops here if it has not
        // ended in time.
        ASSERT_EQ(running.wait_for(kPrompt), std::future_status::ready);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kPrompt);
        const THttpResult result = running.get();
        EXPECT_EQ(result.Outcome, THttpOutcome::kCancelled);
        // Cancelled stays until reset: the next request does not start.
        EXPECT_EQ(client.Get(server.BaseUrl() + "/silent").Outcome, THttpOutcome::kCancelled);
        client.ResetCancel();
        EXPECT_FALSE(client.CancelRequested());
    }
}

TEST(HttpClient, BodiesStreamToAFileOrStayInMemoryUpToTheCap)
{
    // The odd 17 bytes make 3145745, no multiple of a usual buffer size, so the last piece is a
    // partial one. A client that dropped it would be found out.
    const std::string big = Pattern(3 * 1024 * 1024 + 17);
    TLoopbackHttpServer server;
    server.Server().Get("/big", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(big, "application/octet-stream");
    });
    server.Server().Get("/chunked", [&](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/plain", [&](size_t offset, httplib::DataSink& sink) {
            // 314 pieces of 10000 bytes, then a last one of 5745.
            const size_t n = std::min<size_t>(10000, big.size() - offset);
            sink.write(big.data() + offset, n);
            // done closes the chunked body; without it the client would go on waiting for more.
            if (offset + n == big.size())
                sink.done();
            return true;
        });
    });
    server.Start();
    const fs::path file = TempFolder() / "big.bin";

    // The first path announces its length in a header and the second does not, so the cap has to
    // work both from the announcement and by counting the bytes that arrive.
    for (const char* path : {"/big", "/chunked"}) {
        SCOPED_TRACE(path);
        THttpClient client;
        EXPECT_EQ(client.MaxBodyBytes, 64 * 1024 * 1024);
        const THttpResult result = client.GetToFile(server.BaseUrl() + path, file.string());
        ASSERT_TRUE(result.Succeeded()) << result.ErrorText;
        EXPECT_EQ(result.Body, "");
        EXPECT_EQ(result.BytesReceived, static_cast<std::int64_t>(big.size()));
        // Compared inside EXPECT_TRUE, so a failure does not print megabytes of text.
        EXPECT_TRUE(ReadWhole(file) == big);

        // The cap holds in memory and in a file alike, and stops the answer as it passes it.
        client.MaxBodyBytes = 64 * 1024;
        const THttpResult capped = client.Get(server.BaseUrl() + path);
        EXPECT_EQ(capped.Outcome, THttpOutcome::kTransferError);
        EXPECT_EQ(capped.ErrorName, "CURLE_FILESIZE_EXCEEDED");
        EXPECT_EQ(capped.ErrorText, "The answer is larger than 65536 bytes.");
        const THttpResult cappedFile = client.GetToFile(server.BaseUrl() + path, file.string());
        EXPECT_EQ(cappedFile.ErrorText, "The answer is larger than 65536 bytes.");
        // What came in before the cap was passed may stay in the file, but never more than the
        // cap.
        EXPECT_LE(fs::file_size(file), 64u * 1024);

        // A known size caps the answer in its place; announced headers replace it.
        struct Row {
            const char* name;
            std::int64_t expected, announced;
            bool succeeds;
        };
        // client still has the 64 KiB cap from above. The first row succeeds with 3 MiB, so the
        // expected size replaces the cap and does not merely lower it. In the last row the
        // announced size in turn overrides an expected size of 10.
        const Row rows[] = {
            {"expected: the whole size", std::int64_t(big.size()), -1, true},
            {"expected: one byte less", std::int64_t(big.size()) - 1, -1, false},
            {"announced: one byte less", std::int64_t(big.size()), std::int64_t(big.size()) - 1, false},
            {"announced: the whole size", 10, std::int64_t(big.size()), true},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            THttpRequest request;
            request.Url = server.BaseUrl() + path;
            request.ResponseFileName = file.string();
            request.ExpectedBodyBytes = row.expected;
            bool askedWithHeaders = false;
            // With -1 the callback stays unset, and the expected size is what counts.
            if (row.announced >= 0)
                request.AnnouncedBodyBytes = [&](const THttpResult& headers) {
                    // The callback must run between headers and body: the header fields can be
                    // read, but no byte has been counted yet. Later would be too late to set the
                    // cap.
                    askedWithHeaders = !headers.Header("Content-Type").empty() && headers.BytesReceived == 0;
                    return row.announced;
                };
            const THttpResult answer = client.Perform(request);
            EXPECT_EQ(answer.Succeeded(), row.succeeds) << answer.ErrorText;
            EXPECT_EQ(askedWithHeaders, row.announced >= 0);
            if (!row.succeeds) {
                // The number in the text is the cap that applied: the announced size where there
                // is one, else the expected size.
                EXPECT_EQ(answer.ErrorText, "The answer is larger than " +
                                                std::to_string(row.announced >= 0 ? row.announced : row.expected) +
                                                " bytes.");
            }
        }
    }

    THttpClient client;
    // The cap is inclusive: an answer of exactly this size passes.
    client.MaxBodyBytes = static_cast<std::int64_t>(big.size());
    EXPECT_TRUE(client.Get(server.BaseUrl() + "/big").Body == big);

    // The parent folders do not exist, so the file cannot be created. The client reports this as a
    // failed write, not as an exception.
    const THttpResult unwritable = client.GetToFile(server.BaseUrl() + "/big", (TempFolder() / "no/such/folder").string());
    EXPECT_EQ(unwritable.Outcome, THttpOutcome::kTransferError);
    EXPECT_EQ(unwritable.ErrorName, "CURLE_WRITE_ERROR");
}

TEST(HttpClient, PostSendsTextOrAPartOfAFile)
{
    TLoopbackHttpServer server;
    // Perform returns only after the answer has arrived, so the handler has finished writing by
    // the time the test reads this.
    std::string received;   // written by the handler before it answers
    server.Server().Post("/upload", [&](const httplib::Request& request, httplib::Response& response) {
        received = request.body;
        response.set_content(std::to_string(request.body.size()), "text/plain");
    });
    server.Start();
    const fs::path file = TempFolder() / "upload.bin";
    const std::string content = Pattern(200000);
    // The temporary stream is closed at the end of this statement, so the whole content is on disk
    // before the first upload.
    std::ofstream(file, std::ios::binary) << content;

    THttpClient client;
    std::int64_t uploaded = 0;
    client.OnUploadProgress = [&](std::int64_t done, std::int64_t) { uploaded = done; };
    struct Row {
        const char* name;
        std::string body;
        // A length of -1 means up to the end of the file: from offset 150000 that is 50000 of the
        // 200000 bytes.
        std::int64_t offset, length;
        std::string expected;
    };
    const Row rows[] = {
        {"text", "a=1&b=2", 0, -1, "a=1&b=2"},
        {"file range", "", 1000, 50000, content.substr(1000, 50000)},
        {"file to its end", "", 150000, -1, content.substr(150000)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        THttpRequest request;
        request.Method = "POST";
        request.Url = server.BaseUrl() + "/upload";
        request.Headers = {{"Content-Type", "application/octet-stream"}};
        request.Body = row.body;
        // An empty body marks the file rows. Only they name a file, so text and file are never
        // given together.
        if (row.body.empty()) {
            request.BodyFileName = file.string();
            request.BodyOffset = row.offset;
            request.BodyLength = row.length;
        }
        const THttpResult result = client.Perform(request);
        ASSERT_TRUE(result.Succeeded()) << result.ErrorText;
        EXPECT_EQ(result.Body, std::to_string(row.expected.size()));
        // Both file rows send 50000 bytes, so the size alone would not reveal a wrong offset. The
        // content does: offset 1000 begins with "m", offset 150000 with "g".
        EXPECT_TRUE(received == row.expected);
        // Progress counts the bytes of the part sent, not those of the whole file.
        EXPECT_EQ(uploaded, static_cast<std::int64_t>(row.expected.size()));
    }
}

TEST(HttpClient, TlsIsVerified)
{
    const TSelfSignedCertificate made = MakeSelfSignedCertificate(TempFolder());
    // The certificate is made by an outside program, so its absence is reported here by name and
    // not as a puzzling TLS error further down.
    ASSERT_TRUE(made.Made) << "openssl is missing or failed (Debian package openssl)";
    const std::string& certificate = made.Certificate;
    TLoopbackHttpServer server(std::make_unique<httplib::SSLServer>(certificate.c_str(), made.Key.c_str()));
    server.Server().Get("/secret", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("secret", "text/plain");
    });
    server.Start();

    THttpClient client;
    const THttpResult refused = client.Get(server.SecureBaseUrl() + "/secret");
    EXPECT_EQ(refused.Outcome, THttpOutcome::kTransferError);
    // No authority known to the client vouches for the certificate, so the connection ends before
    // any content is handed over.
    EXPECT_EQ(refused.ErrorName, "CURLE_PEER_FAILED_VERIFICATION") << refused.ErrorText;
    EXPECT_EQ(refused.Body, "");

    // The same server, once its certificate is trusted.
    client.CertificateAuthorityFile = certificate;
    const THttpResult trusted = client.Get(server.SecureBaseUrl() + "/secret");
    ASSERT_TRUE(trusted.Succeeded()) << trusted.ErrorText;
    EXPECT_EQ(trusted.Body, "secret");
}

// Letters, digits and "-", "_", ".", "~" stay as they are. The rest is encoded byte by byte, so a
// two-byte UTF-8 letter gives two escapes, and a blank becomes "%20", not "+". A "/" or "?" in a
// name therefore cannot start a new segment or a query.
TEST(HttpClient, PercentEncodeMakesOnePathSegment)
{
    EXPECT_EQ(PercentEncode("Magnus_1-a.b~"), "Magnus_1-a.b~");
    EXPECT_EQ(PercentEncode("a/b?max=9#x"), "a%2Fb%3Fmax%3D9%23x");
    EXPECT_EQ(PercentEncode("a b&c\xC3\xA9"), "a%20b%26c%C3%A9");
}
