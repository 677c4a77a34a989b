#pragma once
// The update check of start-up: one GET of the update notice file on a worker thread, so
// the program stays responsive; the answer is handed to the GUI thread when it comes.

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class THttpClient;

// The notice file's path on the update server.
inline constexpr const char* kProgramUpdatePath = "/orvupdates/build136.txt";

// The update server: the setting ORVANTA_UPDATE_SERVER in the environment, else the
// maker's web site; an empty setting means no check ("").
std::string ProgramUpdateServer();

struct TProgramUpdateResult {
    enum TKind { kAvailable, kNone, kFailed };
    TKind Kind = kNone;
    std::string Reason;   // why it failed: libcurl's text or "HTTP " + status
};

// The first line of the notice text, without its line end (LF, CRLF or CR) or a UTF-8
// byte-order mark in front; "?????" when the text has no line.
std::string FirstLineOfUpdateNotice(const std::string& text);
// "AVAILABLE" exactly, as the first line, means an update is available.
TProgramUpdateResult::TKind UpdateNoticeKind(const std::string& text);

class TProgramUpdateCheck : public QObject {
    Q_OBJECT
public:
    explicit TProgramUpdateCheck(QObject* parent = nullptr);
    ~TProgramUpdateCheck() override;

    std::int64_t ConnectTimeoutMs = 5000;
    std::int64_t TotalTimeoutMs = 10000;

    // Starts the request for `url` on the worker thread; `finished` then runs on the GUI
    // thread with the result (unless the check is stopped first). One check at a time.
    void Start(const std::string& url, std::function<void(const TProgramUpdateResult&)> finished);
    // Cancels a running request and joins its thread; `finished` is not called.
    void Stop();
    bool Running() const { return fThread.joinable() && !fDone; }

private:
    void Deliver(std::uint64_t generation, const TProgramUpdateResult& result);

    std::unique_ptr<THttpClient> fClient;
    std::thread fThread;
    std::atomic<bool> fDone{false};
    std::uint64_t fGeneration = 0;   // of the running check; GUI thread only
    std::function<void(const TProgramUpdateResult&)> fFinished;
};
