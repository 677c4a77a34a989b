/*
 * Fetches the update notice on a worker thread and turns its first line into a result for the GUI
 * thread. Start launches the thread, the worker queues Deliver, and Deliver joins the thread and
 * runs the callback. Stop cancels and joins instead, so the callback is dropped. Start, Stop and
 * Deliver share fThread, fFinished and fGeneration without a lock, so they belong on the GUI
 * thread.
 */
#include "ProgramUpdateCheck.h"

#include <QMetaObject>
#include <QPointer>

#include <cstdlib>

#include "ApplicationMenu.h"
#include "HttpClient.h"

namespace {

// The notice is one short line; anything longer is not a notice.
constexpr std::int64_t kMaxNoticeBytes = 64 * 1024;

} // namespace

std::string ProgramUpdateServer()
{
    if (const char* setting = std::getenv("ORVANTA_UPDATE_SERVER"))
        return setting;
    return MakerWebSite();
}

std::string FirstLineOfUpdateNotice(const std::string& text)
{
    std::string_view rest = text;
    if (rest.starts_with("\xEF\xBB\xBF"))
        rest.remove_prefix(3);
    if (rest.empty())
        return "?????";
    return std::string(rest.substr(0, rest.find_first_of("\r\n")));
}

TProgramUpdateResult::TKind UpdateNoticeKind(const std::string& text)
{
    return FirstLineOfUpdateNotice(text) == "AVAILABLE" ? TProgramUpdateResult::kAvailable
                                                         : TProgramUpdateResult::kNone;
}

TProgramUpdateCheck::TProgramUpdateCheck(QObject* parent) : QObject(parent), fClient(std::make_unique<THttpClient>()) {}

TProgramUpdateCheck::~TProgramUpdateCheck() { Stop(); }

void TProgramUpdateCheck::Start(const std::string& url, std::function<void(const TProgramUpdateResult&)> finished)
{
    // The old worker must be joined before its client's settings change and before fThread is
    // assigned, because assigning to a joinable std::thread terminates the program.
    Stop();
    fClient->ResetCancel();
    fClient->ConnectTimeoutMs = ConnectTimeoutMs;
    fClient->TotalTimeoutMs = TotalTimeoutMs;
    fClient->StallTimeoutMs = 0;
    fClient->MaxBodyBytes = kMaxNoticeBytes;
    fClient->UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
    fFinished = std::move(finished);
    fDone = false;
    const std::uint64_t generation = ++fGeneration;
    fThread = std::thread([this, url, generation] {
        THttpRequest request;
        request.Url = url;
        request.Headers = {{"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"}};
        const THttpResult answer = fClient->Perform(request);
        TProgramUpdateResult result;
        if (answer.Succeeded()) {
            result.Kind = UpdateNoticeKind(answer.Body);
        } else {
            result.Kind = TProgramUpdateResult::kFailed;
            result.Reason = answer.Reason();
        }
        fDone = true;
        if (answer.Outcome != THttpOutcome::kCancelled)
            QMetaObject::invokeMethod(
                this, [this, result, generation] { Deliver(generation, result); }, Qt::QueuedConnection);
    });
}

void TProgramUpdateCheck::Deliver(std::uint64_t generation, const TProgramUpdateResult& result)
{
    // The answer of a check that was stopped meanwhile is dropped.
    if (generation != fGeneration || !fThread.joinable())
        return;
    fThread.join();
    // The callback is moved out first, so it can call Start again and store a new one without this
    // call clearing it.
    if (auto finished = std::exchange(fFinished, nullptr))
        finished(result);
}

void TProgramUpdateCheck::Stop()
{
    if (!fThread.joinable())
        return;
    fClient->Cancel();
    fThread.join();
    fFinished = nullptr;
}
