#pragma once
// The program's one HTTP client (libcurl). Every request verifies TLS, speaks only
// http and https, has its time-outs, can be cancelled from another thread at once and
// reports the answer's status; the body goes to memory (with a size cap) or is streamed
// to a file. One object runs one request at a time; Cancel may be called from any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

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
};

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

class THttpClient {
public:
    THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    // Time-outs in milliseconds; 0 is none. Connect: until the connection (and TLS) is
    // made. Stall: no byte sent or received for this long. Total: the whole request.
    std::int64_t ConnectTimeoutMs = 30000;
    std::int64_t StallTimeoutMs = 60000;
    std::int64_t TotalTimeoutMs = 0;
    // The most body bytes kept in memory; a larger answer fails. 0 is no cap. Bodies
    // streamed to a file are not capped.
    std::int64_t MaxBodyBytes = 0;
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

// The text as one URL path segment or query value: everything but unreserved characters
// (letters, digits, "-", ".", "_", "~") percent-encoded.
std::string PercentEncode(const std::string& text);
