/*
 * Runs HTTP requests on libcurl's multi interface and turns each outcome into a THttpResult.
 * Perform does the work: it refuses disallowed addresses, sets up the handle, then loops until the
 * transfer ends, is cancelled, stalls or runs out of time. During the loop libcurl calls the
 * static callbacks on the same thread, and they share one TTransfer with Perform, which holds the
 * files, the body cap, the activity clock and any error of their own. Cancel is the part meant for
 * other threads: it sets an atomic flag and wakes the loop through fRunning, which fRunningMutex
 * guards.
 */
#include "HttpClient.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// How often the transfer loop looks at the stall clock when nothing happens.
constexpr int kLoopPollMs = 50;

// Global set-up must not run twice at once in different threads, hence call_once. Both the
// client's constructor and IsSecureOrLoopbackAddress call this, since the latter can be used
// before a client exists.
void InitializeCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Gives a stable name for logs and callers. A code without a case here keeps its number, so 45
// becomes "CURLE_45".
std::string CurlCodeName(CURLcode code)
{
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL: return "CURLE_UNSUPPORTED_PROTOCOL";
    case CURLE_URL_MALFORMAT: return "CURLE_URL_MALFORMAT";
    case CURLE_COULDNT_RESOLVE_PROXY: return "CURLE_COULDNT_RESOLVE_PROXY";
    case CURLE_COULDNT_RESOLVE_HOST: return "CURLE_COULDNT_RESOLVE_HOST";
    case CURLE_COULDNT_CONNECT: return "CURLE_COULDNT_CONNECT";
    case CURLE_WEIRD_SERVER_REPLY: return "CURLE_WEIRD_SERVER_REPLY";
    case CURLE_PARTIAL_FILE: return "CURLE_PARTIAL_FILE";
    case CURLE_WRITE_ERROR: return "CURLE_WRITE_ERROR";
    case CURLE_READ_ERROR: return "CURLE_READ_ERROR";
    case CURLE_OUT_OF_MEMORY: return "CURLE_OUT_OF_MEMORY";
    case CURLE_OPERATION_TIMEDOUT: return "CURLE_OPERATION_TIMEDOUT";
    case CURLE_ABORTED_BY_CALLBACK: return "CURLE_ABORTED_BY_CALLBACK";
    case CURLE_TOO_MANY_REDIRECTS: return "CURLE_TOO_MANY_REDIRECTS";
    case CURLE_GOT_NOTHING: return "CURLE_GOT_NOTHING";
    case CURLE_SSL_CONNECT_ERROR: return "CURLE_SSL_CONNECT_ERROR";
    case CURLE_PEER_FAILED_VERIFICATION: return "CURLE_PEER_FAILED_VERIFICATION";
    case CURLE_SEND_ERROR: return "CURLE_SEND_ERROR";
    case CURLE_RECV_ERROR: return "CURLE_RECV_ERROR";
    case CURLE_SSL_CACERT_BADFILE: return "CURLE_SSL_CACERT_BADFILE";
    case CURLE_FILESIZE_EXCEEDED: return "CURLE_FILESIZE_EXCEEDED";
    case CURLE_HTTP2: return "CURLE_HTTP2";
    case CURLE_HTTP2_STREAM: return "CURLE_HTTP2_STREAM";
    default: return "CURLE_" + std::to_string(static_cast<int>(code));
    }
}

// Closes the file on every way out of Perform, early returns included; unique_ptr skips the call
// when it holds null.
struct TFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using TFile = std::unique_ptr<std::FILE, TFileCloser>;

// What the callbacks of one request share with the loop that drives it.
struct TTransfer {
    CURL* Easy = nullptr;
    THttpResult* Result = nullptr;
    const THttpClient* Client = nullptr;
    std::FILE* ResponseFile = nullptr;
    std::string ResponseFileName;
    std::FILE* BodyFile = nullptr;
    // Bytes of the upload file still to be handed to libcurl; ReadBody counts it down to 0, which
    // ends the body.
    std::int64_t BodyLeft = 0;
    // The most body bytes a success answer may carry; -1 none.
    std::int64_t BodyCap = -1;
    // Points at the request's function, which may itself be empty, so WithinCap tests both the
    // pointer and the function.
    const std::function<std::int64_t(const THttpResult&)>* AnnouncedBodyBytes = nullptr;
    bool BodyStarted = false;
    // Start of the current quiet spell, for the stall check. The body and header callbacks and
    // ConnectionMade move it forward.
    Clock::time_point LastActivity = Clock::now();
    // Until this is set the stall check is off, so a slow connection is judged by the connect
    // time-out and not as a stall.
    bool Connected = false;
    std::string OwnError;   // set by a callback that stopped the transfer
    std::string OwnErrorName;

    void Touch() { LastActivity = Clock::now(); }

    // Answers other than 2xx keep their body in memory, capped, for the error report.
    bool AnswerIsSuccess() const
    {
        // Asks libcurl for the latest status, because Result->Status is filled in only after the
        // loop has ended.
        long status = 0;
        curl_easy_getinfo(Easy, CURLINFO_RESPONSE_CODE, &status);
        return status >= 200 && status < 300;
    }
};

// Applies to stored error bodies only; WithinCap handles the cap for success answers.
constexpr std::int64_t kErrorBodyCap = 64 * 1024;

// Fails the transfer when the body would pass its cap.
bool WithinCap(TTransfer& t, size_t bytes)
{
    // The announced size is asked for once, at the first piece of the body, when the headers are
    // already in Result. A negative answer keeps the cap set by Perform; 0 is a real cap that lets
    // no byte through.
    if (!t.BodyStarted) {
        t.BodyStarted = true;
        if (t.AnnouncedBodyBytes && *t.AnnouncedBodyBytes) {
            const std::int64_t announced = (*t.AnnouncedBodyBytes)(*t.Result);
            if (announced >= 0)
                t.BodyCap = announced;
        }
    }
    // BytesReceived does not yet include this piece. With a cap of 1000 and 900 received, a piece
    // of 100 passes and one of 101 fails. The check comes before the write, so no byte beyond the
    // cap is stored.
    if (t.BodyCap < 0 || t.Result->BytesReceived + static_cast<std::int64_t>(bytes) <= t.BodyCap)
        return true;
    t.OwnErrorName = "CURLE_FILESIZE_EXCEEDED";
    t.OwnError = "The answer is larger than " + std::to_string(t.BodyCap) + " bytes.";
    return false;
}

// Takes one piece of the body. Returning fewer bytes than were offered makes libcurl stop with a
// write error; OwnError then carries the real reason to Perform.
size_t WriteBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<TTransfer*>(user);
    const size_t bytes = size * count;
    t->Touch();
    THttpResult& result = *t->Result;
    if (!t->AnswerIsSuccess()) {
        // An error page is kept in memory for the report, cut at its own cap.
        result.BytesReceived += static_cast<std::int64_t>(bytes);
        // The stored text stops at 65536 bytes while BytesReceived counts on. With 60000 stored, a
        // piece of 10000 adds 5536 to Body and 10000 to the count. All bytes are reported as
        // taken, so the transfer ends normally and the HTTP status becomes the error, not a write
        // failure.
        const size_t room = static_cast<size_t>(std::max<std::int64_t>(0, kErrorBodyCap - std::int64_t(result.Body.size())));
        result.Body.append(data, std::min(bytes, room));
        return bytes;
    }
    if (!WithinCap(*t, bytes))
        return 0;
    if (t->ResponseFile && std::fwrite(data, 1, bytes, t->ResponseFile) != bytes) {
        t->OwnErrorName = "CURLE_WRITE_ERROR";
        t->OwnError = "The answer could not be written to " + t->ResponseFileName + ".";
        return 0;
    }
    if (!t->ResponseFile)
        result.Body.append(data, bytes);
    // Counted only once the piece is stored, so pieces refused by the cap or by a failed write are
    // left out.
    result.BytesReceived += static_cast<std::int64_t>(bytes);
    return bytes;
}

// libcurl passes one whole header line per call, without a terminating zero, hence the explicit
// length. Lines with no colon, such as the blank one that ends the headers, are ignored.
size_t ReadHeader(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<TTransfer*>(user);
    const size_t bytes = size * count;
    t->Touch();
    std::string line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    THttpResult& result = *t->Result;
    if (line.starts_with("HTTP/")) {
        // A new answer (after a redirect or "100 Continue") replaces the last one's headers.
        result.StatusLine = line;
        result.ResponseHeaders.clear();
    } else if (const size_t colon = line.find(':'); colon != std::string::npos) {
        // Drops the blanks after the colon but keeps the order and repeats of headers: "Length:
        // 12" becomes the pair "Length" and "12".
        size_t start = colon + 1;
        while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
            ++start;
        result.ResponseHeaders.emplace_back(line.substr(0, colon), line.substr(start));
    }
    return bytes;
}

// Feeds the upload file to libcurl. Returning 0 means the end of the body, so a read that yields
// nothing while bytes are still due must abort instead.
size_t ReadBody(char* buffer, size_t size, size_t count, void* user)
{
    auto* t = static_cast<TTransfer*>(user);
    t->Touch();
    // Never reads past the requested range, even when the file goes on: with 300 bytes left and a
    // buffer of 65536, it reads 300.
    const size_t wanted = std::min<std::int64_t>(static_cast<std::int64_t>(size * count), t->BodyLeft);
    if (wanted == 0)
        return 0;
    const size_t got = std::fread(buffer, 1, wanted, t->BodyFile);
    if (got == 0) {
        t->OwnErrorName = "CURLE_READ_ERROR";
        t->OwnError = "The file to send could not be read.";
        return CURL_READFUNC_ABORT;
    }
    t->BodyLeft -= static_cast<std::int64_t>(got);
    return got;
}

// libcurl calls this now and then even when nothing moves, so it must not call Touch; that would
// keep a stalled transfer alive. A non-zero return aborts with CURLE_ABORTED_BY_CALLBACK.
int Progress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow)
{
    auto* t = static_cast<TTransfer*>(user);
    if (t->Client->CancelRequested())
        return 1;
    if (t->Client->OnDownloadProgress && dlNow > 0)
        t->Client->OnDownloadProgress(dlNow, dlTotal);
    if (t->Client->OnUploadProgress && ulNow > 0)
        t->Client->OnUploadProgress(ulNow, ulTotal);
    return 0;
}

// Runs once the connection is ready and before the request goes out. The stall clock starts here,
// so time spent connecting does not count against it.
int ConnectionMade(void* user, char*, char*, int, int)
{
    auto* t = static_cast<TTransfer*>(user);
    t->Connected = true;
    t->Touch();
    return CURL_PREREQFUNC_OK;
}

struct TEasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct TMultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct TListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Builds the result for requests that fail before any transfer starts, so Status stays 0 and the
// body empty.
THttpResult TransferFailure(const std::string& name, const std::string& text)
{
    THttpResult result;
    result.Outcome = THttpOutcome::kTransferError;
    result.ErrorName = name;
    result.ErrorText = text;
    return result;
}

THttpResult CancelledResult()
{
    THttpResult result;
    result.Outcome = THttpOutcome::kCancelled;
    result.ErrorName = "Cancelled";
    result.ErrorText = "The transfer was cancelled.";
    return result;
}

} // namespace

// Compares byte by byte in lower case. The cast to unsigned char is needed because tolower is
// undefined for negative char values.
std::string THttpResult::Header(const std::string& name) const
{
    auto same = [](const std::string& a, const std::string& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    };
    for (const auto& [key, value] : ResponseHeaders)
        if (same(key, name))
            return value;
    return "";
}

std::string THttpResult::Reason() const
{
    switch (Outcome) {
    case THttpOutcome::kSuccess: return "";
    case THttpOutcome::kHttpError: return "HTTP " + std::to_string(Status);
    default: return ErrorText;
    }
}

THttpClient::THttpClient()
{
    InitializeCurlOnce();
}

// The flag is set before the lock is taken. If Perform has not published its handle yet, no
// wake-up is sent, but the loop sees the flag after its first pass. Holding the lock during the
// wake-up keeps the handle alive, as Perform clears fRunning under the same lock before destroying
// it.
void THttpClient::Cancel()
{
    fCancelled = true;
    std::lock_guard lock(fRunningMutex);
    if (fRunning)
        curl_multi_wakeup(static_cast<CURLM*>(fRunning));
}

THttpResult THttpClient::Get(const std::string& url)
{
    THttpRequest request;
    request.Url = url;
    return Perform(request);
}

THttpResult THttpClient::GetToFile(const std::string& url, const std::string& fileName)
{
    THttpRequest request;
    request.Url = url;
    request.ResponseFileName = fileName;
    return Perform(request);
}

THttpResult THttpClient::Perform(const THttpRequest& request)
{
    THttpResult result;
    // A cancel stays in force until ResetCancel, so later requests end here without touching the
    // network or any file.
    if (fCancelled)
        return CancelledResult();
    // The message shows the address only up to the first "?" or "#", leaving the query out of
    // logs; without either, substr keeps it whole.
    if (!IsSecureOrLoopbackAddress(request.Url))
        return TransferFailure("CURLE_UNSUPPORTED_PROTOCOL",
                               "The address " + request.Url.substr(0, request.Url.find_first_of("?#")) +
                                   " is refused: only https is used (plain http only on this computer).");

    std::unique_ptr<CURL, TEasyCleanup> easy(curl_easy_init());
    std::unique_ptr<CURLM, TMultiCleanup> multi(curl_multi_init());
    if (!easy || !multi)
        return TransferFailure("CURLE_FAILED_INIT", "The HTTP client could not be started.");

    TTransfer t;
    t.Easy = easy.get();
    t.Result = &result;
    t.Client = this;
    // An expected size, even 0, wins over MaxBodyBytes; when neither gives a limit, -1 turns the
    // check off.
    t.BodyCap = request.ExpectedBodyBytes >= 0 ? request.ExpectedBodyBytes : MaxBodyBytes > 0 ? MaxBodyBytes : -1;
    t.AnnouncedBodyBytes = &request.AnnouncedBodyBytes;

    TFile responseFile;
    // Opening truncates the file before anything is sent, so a request that fails later leaves it
    // empty or partly filled. An HTTP error leaves it empty, as that body goes to memory.
    if (!request.ResponseFileName.empty()) {
        responseFile.reset(std::fopen(request.ResponseFileName.c_str(), "wb"));
        if (!responseFile)
            return TransferFailure("CURLE_WRITE_ERROR", "The file " + request.ResponseFileName + " could not be made.");
        t.ResponseFile = responseFile.get();
        t.ResponseFileName = request.ResponseFileName;
    }

    // Declared out here, not in the POST branch, because ReadBody uses the file while the loop
    // below runs.
    TFile bodyFile;
    CURL* e = easy.get();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(e, CURLOPT_URL, request.Url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, FollowRedirects ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!CertificateAuthorityFile.empty())
        curl_easy_setopt(e, CURLOPT_CAINFO, CertificateAuthorityFile.c_str());
    // Keeps libcurl from using signals for its time-outs, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
    if (ConnectTimeoutMs > 0)
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ConnectTimeoutMs));
    if (!UserAgent.empty())
        curl_easy_setopt(e, CURLOPT_USERAGENT, UserAgent.c_str());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, ReadHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    // The progress callback is off by default; without this line Progress would not be called.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, ConnectionMade);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, &t);

    std::unique_ptr<curl_slist, TListCleanup> headers;
    for (const auto& [name, value] : request.Headers) {
        // "Name:" alone would remove a header; "Name;" sends it empty.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        // Appending returns the head of the list, so ownership is released for the call and taken
        // back from its result. libcurl copies the text, so line may go out of scope.
        headers.reset(curl_slist_append(headers.release(), line.c_str()));
    }
    if (request.Method == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        if (!request.BodyFileName.empty()) {
            bodyFile.reset(std::fopen(request.BodyFileName.c_str(), "rb"));
            if (!bodyFile)
                return TransferFailure("CURLE_READ_ERROR", "The file " + request.BodyFileName + " could not be read.");
            std::int64_t length = request.BodyLength;
            // A negative length means up to the end of the file: 1000 bytes with an offset of 400
            // give 600, and an offset past the end gives 0.
            if (length < 0) {
                std::fseek(bodyFile.get(), 0, SEEK_END);
                length = std::max<std::int64_t>(0, ftello(bodyFile.get()) - request.BodyOffset);
            }
            // Measuring leaves the position at the end, so this seek must come after it.
            fseeko(bodyFile.get(), request.BodyOffset, SEEK_SET);
            t.BodyFile = bodyFile.get();
            t.BodyLeft = length;
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(length));
            curl_easy_setopt(e, CURLOPT_READFUNCTION, ReadBody);
            curl_easy_setopt(e, CURLOPT_READDATA, &t);
        } else {
            // The size has to be set before COPYPOSTFIELDS, which copies that many bytes at once.
            // Without it the text would be measured up to its first zero byte, cutting binary
            // bodies short.
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body.size()));
            curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, request.Body.c_str());
        }
        // No "Expect: 100-continue" pause before large bodies.
        headers.reset(curl_slist_append(headers.release(), "Expect:"));
    } else if (request.Method != "GET") {
        return TransferFailure("CURLE_UNSUPPORTED_PROTOCOL", "Unsupported HTTP method " + request.Method + ".");
    }
    // libcurl keeps the pointer and does not copy the list, so headers has to live until the
    // transfer is over.
    if (headers)
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());

    // The whole request's limit: the total, and for a transfer of known size the time its
    // bytes take at the slowest rate allowed.
    std::int64_t limitMs = 0;
    if (TotalTimeoutMs > 0) {
        std::int64_t transferBytes = std::max<std::int64_t>(0, request.ExpectedBodyBytes);
        if (request.Method == "POST")
            transferBytes += t.BodyFile ? t.BodyLeft : static_cast<std::int64_t>(request.Body.size());
        const std::int64_t rate = std::max<std::int64_t>(1, MinTransferBytesPerSecond);
        // Whole seconds and the remainder are worked out apart, so the byte count is not
        // multiplied by 1000 and cannot overflow that way. With 60000 ms, 1000000 expected bytes
        // and a rate of 32768, that is 60000 + 30 * 1000 + 517 = 90517 ms. The rate is at least 1,
        // which rules out division by zero.
        limitMs = TotalTimeoutMs + std::max<std::int64_t>(0, request.ExtraTimeMs) + transferBytes / rate * 1000 +
                  transferBytes % rate * 1000 / rate;
    }
    // With no limit this is simply the present moment; the tests of limitMs below keep it from
    // being used.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limitMs);

    curl_multi_add_handle(multi.get(), e);
    {
        // From here on Cancel can interrupt the poll; a cancel that came earlier is caught by the
        // flag check in the loop.
        std::lock_guard lock(fRunningMutex);
        fRunning = multi.get();
    }
    t.Touch();

    CURLcode code = CURLE_OK;
    bool done = false;
    bool stalled = false;
    bool overTime = false;
    bool cancelled = false;
    while (!done) {
        int running = 0;
        // A failure of the multi handle has no CURLcode of its own, so it is reported as a receive
        // error.
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            code = CURLE_RECV_ERROR;
            break;
        }
        int queued = 0;
        // Finished transfers are looked at before cancel and time limits, so an answer that is
        // complete in this pass is not thrown away as late or cancelled.
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued))
            if (message->msg == CURLMSG_DONE) {
                code = message->data.result;
                done = true;
            }
        if (done)
            break;
        if (fCancelled) {
            cancelled = true;
            break;
        }
        // Strictly longer than the limit counts as a stall; bytes handled by the pass above have
        // already moved LastActivity.
        if (StallTimeoutMs > 0 && t.Connected &&
            Clock::now() - t.LastActivity > std::chrono::milliseconds(StallTimeoutMs)) {
            stalled = true;
            break;
        }
        if (limitMs > 0 && Clock::now() >= deadline) {
            overTime = true;
            break;
        }
        int waitMs = kLoopPollMs;
        // Sleeps no longer than the deadline allows. The count is cut to whole milliseconds, so 1
        // is added: with 12.4 ms left it waits 13 and wakes after the deadline, not just before
        // it. The lower bound of 1 avoids a zero wait.
        if (limitMs > 0)
            waitMs = static_cast<int>(std::clamp<std::int64_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count() + 1, 1, kLoopPollMs));
        // Returns early on network activity or on the wake-up sent by Cancel, so a cancel need not
        // wait out the poll time.
        curl_multi_poll(multi.get(), nullptr, 0, waitMs, nullptr);
    }
    {
        // Must happen before multi is destroyed at the end of the function, or Cancel could wake a
        // dead handle.
        std::lock_guard lock(fRunningMutex);
        fRunning = nullptr;
    }
    curl_multi_remove_handle(multi.get(), e);

    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &result.Status);
    // Written bytes may still sit in the stdio buffer, and a full disk can show up only now.
    // Without this check a short file would be reported as a success. An earlier error keeps its
    // place.
    if (responseFile && std::fflush(responseFile.get()) != 0 && code == CURLE_OK) {
        t.OwnErrorName = "CURLE_WRITE_ERROR";
        t.OwnError = "The answer could not be written to " + request.ResponseFileName + ".";
        code = CURLE_WRITE_ERROR;
    }
    // ReadBody's abort gives the same libcurl code as a cancel, so the flag decides which it was.
    // The new result drops the partial body and headers but keeps the status and byte count.
    if (cancelled || (code == CURLE_ABORTED_BY_CALLBACK && fCancelled)) {
        THttpResult cancelledResult = CancelledResult();
        cancelledResult.Status = result.Status;
        cancelledResult.BytesReceived = result.BytesReceived;
        return cancelledResult;
    } else if (stalled) {
        result.Outcome = THttpOutcome::kTransferError;
        result.ErrorName = "CURLE_OPERATION_TIMEDOUT";
        result.ErrorText = "No data arrived for " + std::to_string(StallTimeoutMs) + " ms.";
    } else if (overTime) {
        result.Outcome = THttpOutcome::kTransferError;
        result.ErrorName = "CURLE_OPERATION_TIMEDOUT";
        result.ErrorText = "The request took longer than " + std::to_string(limitMs) + " ms.";
    } else if (code != CURLE_OK) {
        result.Outcome = THttpOutcome::kTransferError;
        // A callback's own reason comes first, since libcurl knows only that the callback stopped
        // the transfer.
        if (!t.OwnError.empty()) {
            result.ErrorName = t.OwnErrorName;
            result.ErrorText = t.OwnError;
        } else {
            result.ErrorName = CurlCodeName(code);
            result.ErrorText = curl_easy_strerror(code);
            if (errorBuffer[0])
                result.ErrorText += std::string(": ") + errorBuffer;
        }
    } else if (result.Status >= 200 && result.Status < 300) {
        result.Outcome = THttpOutcome::kSuccess;
    } else {
        // libcurl counts any complete answer as CURLE_OK, so a 404 ends up here, with its body
        // still in Body.
        result.Outcome = THttpOutcome::kHttpError;
        result.ErrorName = "HTTP";
        result.ErrorText = result.StatusLine.empty() ? "HTTP " + std::to_string(result.Status) : result.StatusLine;
    }
    return result;
}

// Uses libcurl's own URL parser, so the host tested here is read by the same rules as the
// transfer's. An address that does not parse, including one without a scheme, is refused.
bool IsSecureOrLoopbackAddress(const std::string& url)
{
    InitializeCurlOnce();
    CURLU* parsed = curl_url();
    if (!parsed)
        return false;
    bool allowed = false;
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        std::string name = host;
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::string kind = scheme;
        in_addr v4{};
        const bool loopbackV4 = ::inet_pton(AF_INET, name.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
        allowed = kind == "https" || (kind == "http" && (name == "localhost" || name == "[::1]" || loopbackV4));
    }
    // Either string may still be null when an earlier step failed; curl_free accepts that.
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(parsed);
    return allowed;
}

// Works on bytes, so a UTF-8 letter of two bytes becomes two escapes. "/" is escaped as well, so
// pass single segments or values and not a whole path.
std::string PercentEncode(const std::string& text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters for the shift below: byte 0xE9 gives 14 and 9, hence "%E9", while
    // a negative char would index outside the digit table.
    for (const unsigned char c : text) {
        const bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (alphanumeric || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}
