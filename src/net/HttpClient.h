#pragma once
// The program's one HTTP client (libcurl). Every request verifies TLS, speaks only
// https (plain http only to a loopback host, as the tests' servers are), has a total time limit besides its connect and stall time-outs, can be
// cancelled from another thread at once and reports the answer's status; the body goes to
// memory or is streamed to a file, capped in size either way. One object runs one request
// at a time; Cancel may be called from any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

enum class THttpOutcome {
    kSuccess,         // a 2xx answer, whole
    kHttpError,       // an answer with another status; Body holds what it sent
    kTransferError,   // no whole answer: refused, time-out, cut body, TLS, file error
    kCancelled,
};

struct THttpResult {
    THttpOutcome Outcome = THttpOutcome::kTransferError;
    long Status = 0;                 // the HTTP status, 0 when none arrived
    std::string StatusLine;          // "HTTP/1.1 404 Not Found", without the line end
    std::string Body;                // the body, unless it went to a file
    std::vector<std::pair<std::string, std::string>> ResponseHeaders;
    std::int64_t BytesReceived = 0;  // body bytes received
    std::string ErrorName;           // libcurl's code name ("CURLE_COULDNT_CONNECT"), or "HTTP"
    std::string ErrorText;           // what went wrong, for the user or a log

    bool Succeeded() const { return Outcome == THttpOutcome::kSuccess; }
    // The first response header of this name (compared without regard to case), or "".
    std::string Header(const std::string& name) const;
    // "" on success; "HTTP " + status for an HTTP error; otherwise the error text.
    std::string Reason() const;
};

struct THttpRequest {
    std::string Method = "GET";   // GET or POST
    std::string Url;
    std::vector<std::pair<std::string, std::string>> Headers;
    // The body of a POST: this text, or when BodyFileName is set, BodyLength bytes of
    // that file from BodyOffset on (BodyLength -1: to the end of the file).
    std::string Body;
    std::string BodyFileName;
    std::int64_t BodyOffset = 0;
    std::int64_t BodyLength = -1;
    // When set, the answer's body is written to this file (created or truncated) in
    // place of THttpResult::Body.
    std::string ResponseFileName;
    // The size of the answer's body when it is known beforehand (a listed file), -1 when
    // not: a longer body fails as soon as it passes it (in place of the client's
    // MaxBodyBytes), and the request's time limit grows by the time these bytes take.
    std::int64_t ExpectedBodyBytes = -1;
    // When set, reads the answer's headers before the first byte of the body and returns
    // the body size they announce (-1: none), which then caps the body in place of
    // ExpectedBodyBytes; the time limit stays as it was.
    std::function<std::int64_t(const THttpResult& headers)> AnnouncedBodyBytes;
    // Time this request may take beyond the client's TotalTimeoutMs (an answer of many
    // parts that the server sends at its own pace).
    std::int64_t ExtraTimeMs = 0;
};

class THttpClient {
public:
    THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    static constexpr std::int64_t kDefaultTotalTimeoutMs = 60000;
    static constexpr std::int64_t kDefaultMinTransferBytesPerSecond = 32 * 1024;
    static constexpr std::int64_t kDefaultMaxBodyBytes = 64 * 1024 * 1024;

    // Time-outs in milliseconds; 0 is none. Connect: until the connection (and TLS) is
    // made. Stall: no byte sent or received for this long (each byte starts it again).
    // Total: the whole request, however the bytes trickle in. A transfer of known size
    // (an upload's body, a download's ExpectedBodyBytes) is given, beyond the total, the
    // time its bytes take at MinTransferBytesPerSecond.
    std::int64_t ConnectTimeoutMs = 30000;
    std::int64_t StallTimeoutMs = 60000;
    std::int64_t TotalTimeoutMs = kDefaultTotalTimeoutMs;
    std::int64_t MinTransferBytesPerSecond = kDefaultMinTransferBytesPerSecond;
    // The most body bytes of an answer of unknown size, in memory or streamed to a file; a
    // larger answer fails as soon as it passes the cap. 0 is no cap.
    std::int64_t MaxBodyBytes = kDefaultMaxBodyBytes;
    std::string UserAgent;
    bool FollowRedirects = false;
    // Where a test points the client for its certificate authorities; "" is the system's.
    std::string CertificateAuthorityFile;
    // Called on the requesting thread while data moves: bytes so far and the total
    // expected (0 when unknown), for the download or for the upload.
    std::function<void(std::int64_t done, std::int64_t total)> OnDownloadProgress;
    std::function<void(std::int64_t done, std::int64_t total)> OnUploadProgress;

    THttpResult Perform(const THttpRequest& request);
    THttpResult Get(const std::string& url);
    THttpResult GetToFile(const std::string& url, const std::string& fileName);

    // Ends the running request (and any started before ResetCancel) as Cancelled.
    void Cancel();
    void ResetCancel() { fCancelled = false; }
    bool CancelRequested() const { return fCancelled; }

private:
    std::atomic<bool> fCancelled{false};
    std::mutex fRunningMutex;
    void* fRunning = nullptr;   // the libcurl multi handle while a request runs
};

// True for an https address, and for an http one whose host is this computer ("localhost",
// 127.x.x.x, [::1]); every other address the client refuses before it connects.
bool IsSecureOrLoopbackAddress(const std::string& url);

// The text as one URL path segment or query value: everything but unreserved characters
// (letters, digits, "-", ".", "_", "~") percent-encoded.
std::string PercentEncode(const std::string& text);
