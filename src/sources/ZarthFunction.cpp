// The preparation against an online opponent: its download thread, the poll of its state
// and the import of the opponent's games into the temporary ebook that the repertoire
// window then compares with.

#include "LichessDownloads.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <filesystem>

#include "EbookWindow.h"
#include "EbookWindowRegistry.h"
#include "GameFilesForm.h"
#include "HttpClient.h"
#include "LichessShared.h"
#include "MainWindow.h"
#include "ModalRunner.h"
#include "Utils.h"
#include "ZarthFunctionDialogs.h"

namespace fs = std::filesystem;
using namespace lichess;

namespace {

// Time for the event loop to paint "Importing games..." before the import starts.
constexpr int kImportPauseMs = 100;

// The text for Failed is read from the shared error message, so the worker sets that message
// before it asks for this text.
std::string ZarthStatusText(TZarthFunctionLichessGameTaskStatus state)
{
    switch (state) {
    case kZarthFunctionLichessTaskStatusIdle: return "(Idle)";
    case kZarthFunctionLichessTaskStatusStarting: return "Starting...";
    case kZarthFunctionLichessTaskStatusWaiting: return "Waiting on Lichess...";
    case kZarthFunctionLichessTaskStatusComplete: return "Complete";
    case kZarthFunctionLichessTaskStatusFailed: return gZarthFunctionLichessErrorMessage.Get();
    }
    return "????????????";
}

} // namespace

// Builds the request from the preferences. Preparing White with a maximum of 50 and only blitz and
// rapid chosen gives "?max=50&color=black&perfType=blitz,rapid" after the escaped handle.
std::string ZarthFunctionLichessAddress(const TProgramPreferencesRecord& p)
{
    std::string query = "?max=" + std::to_string(p.ZarthGameMaximum);
    // The opponent's games with the other colour.
    query += p.ZarthPlayingWhite ? "&color=black" : "&color=white";
    std::string kinds;
    const std::pair<bool, const char*> words[] = {{p.ZarthIncludeBulletGames, "ultrabullet,bullet"},
                                                  {p.ZarthIncludeBlitzGames, "blitz"},
                                                  {p.ZarthIncludeRapidGames, "rapid"},
                                                  {p.ZarthIncludeClassicalGames, "classical"},
                                                  {p.ZarthIncludeCorrespondenceGames, "correspondence"}};
    for (const auto& [chosen, word] : words)
        if (chosen)
            kinds += (kinds.empty() ? "" : ",") + std::string(word);
    // With no kind chosen the parameter is left out instead of being sent empty, so the request
    // does not limit the time controls.
    if (!kinds.empty())
        query += "&perfType=" + kinds;
    return LichessServer() + "/api/games/user/" + PercentEncode(p.ZarthHandle) + query;
}

// Reuses the loading window of the last-game download under its own name and title. The button
// connected here only rejects the dialog; ending the worker takes StopZarthFunction.
TZarthFunctionLoadingLichessDialog::TZarthFunctionLoadingLichessDialog(QWidget* parent)
    : TLoadingLichessLastGameDialog(parent)
{
    setObjectName("ZarthFunctionLoadingLichessDialog");
    setWindowTitle("Loading Lichess Games");
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    connect(StopButton, &QPushButton::clicked, this, &QDialog::reject);
}

std::string TLichessDownloads::ZarthFunctionEbookFile() const
{
    return gPreferences.TemporaryFolder + "OnlineOpponent.4MD";
}

// Covers the run in three overlapping parts: a thread that has not been joined, even if its work
// is done, the timer that polls it, and the time from the finished download to the end of the
// import.
bool TLichessDownloads::ZarthFunctionBusy() const
{
    return fZarthFunctionLichessThread.joinable() || ZarthFunctionLichessTimer->isActive() || fZarthImportPending;
}

void TLichessDownloads::AskToZarthFunctionLichess()
{
    if (PreZarthFunctionLichessDialog->Execute())
        ZarthFunction();
}

// Checks readiness first, then chooses by game source; only Lichess starts a download, the other
// values end in a message.
void TLichessDownloads::ZarthFunction()
{
    if (!ReadyForANewDownload(gPreferences.ZarthHandle))
        return;
    switch (gPreferences.ZarthGameSource) {
    case kZarthGameSourceLichess: StartZarthFunctionLichessThread(); break;
    case kZarthGameSourceOtherServer: ShowModalMessage("This game server is not supported."); break;
    default: ShowModalMessage("ZarthGameSource is hosed."); break;
    }
}

// Prepares all shared state before the thread exists, then starts the timer that watches it. The
// worker reports through gZarthFunctionLichessGameTaskStatus, and ZarthFunctionLichessTimerTimer
// acts on what it finds there.
void TLichessDownloads::StartZarthFunctionLichessThread()
{
    // Gives this run a new number, so a delayed import still queued from an earlier run sees the
    // difference and does nothing.
    ++fDownloadRun;
    // A previous run's final state is never acted on.
    gZarthFunctionLichessGameTaskStatus = kZarthFunctionLichessTaskStatusIdle;
    fZarthStopRequested = false;
    fLichessNetHTTPRequest->ResetCancel();
    const std::string address = ZarthFunctionLichessAddress(gPreferences);
    // A negative maximum counts as 0 games, so neither the time allowance nor the size limit falls
    // below its base value. Both grow with the number of games asked for.
    const std::int64_t games = std::max(0, gPreferences.ZarthGameMaximum);
    const std::int64_t extraTimeMs = games * ZarthTimePerGameMs;
    fLichessNetHTTPRequest->MaxBodyBytes = LastGameMaxBytes + games * ZarthMaxBytesPerGame;
    fBytesReceived = 0;
    // The address and the file name are worked out on the GUI thread and passed as copies, so the
    // worker does not read the preferences while a dialog may change them.
    fZarthFunctionLichessThread = std::thread([this, address, temporary = TemporaryPGNFile(), extraTimeMs] {
        ZarthFunctionThreadExecute(address, temporary, extraTimeMs);
    });
    TZarthFunctionLoadingLichessDialog& loading = *ZarthFunctionLoadingLichessDialog;
    loading.StopButton->setText("Stop");
    loading.SetStatus(ZarthStatusText(kZarthFunctionLichessTaskStatusIdle));
    ZarthFunctionLichessTimer->start();
    loading.adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        loading.move(screen->availableGeometry().center() - loading.rect().center());
    loading.show();
}

// Runs on the worker thread and touches widgets only through ShowZarthStatus. It removes the old
// temporary file before the request, so games of an earlier download cannot be taken for the new
// result.
void TLichessDownloads::ZarthFunctionThreadExecute(const std::string& address, const std::string& temporary,
                                                   std::int64_t extraTimeMs)
{
    gZarthFunctionLichessErrorMessage.Set("not assigned");
    gZarthFunctionLichessErrorMessage.Set("(no error)");
    gZarthFunctionLichessGameTaskStatus = kZarthFunctionLichessTaskStatusStarting;
    ShowZarthStatus(kZarthFunctionLichessTaskStatusStarting);
    std::error_code ignored;
    fs::remove(temporary, ignored);
    gZarthFunctionLichessGameTaskStatus = kZarthFunctionLichessTaskStatusWaiting;
    ShowZarthStatus(kZarthFunctionLichessTaskStatusWaiting);
    THttpClient& client = *fLichessNetHTTPRequest;
    client.ConnectTimeoutMs = ZarthConnectTimeoutMs;
    client.StallTimeoutMs = ZarthStallTimeoutMs;
    THttpRequest request;
    request.Url = address;
    request.ResponseFileName = temporary;
    request.ExtraTimeMs = extraTimeMs;
    const THttpResult result = client.Perform(request);
    TZarthFunctionLichessGameTaskStatus final = kZarthFunctionLichessTaskStatusComplete;
    if (!result.Succeeded()) {
        // An HTTP error is named by its status, so a 404 shows as "HTTP404"; other failures use
        // the client's own error name.
        const std::string className =
            result.Outcome == THttpOutcome::kHttpError ? "HTTP" + std::to_string(result.Status) : result.ErrorName;
        gZarthFunctionLichessErrorMessage.Set("Error Exception class name = " + className + "\r  message = " +
                                              result.ErrorText);
        final = kZarthFunctionLichessTaskStatusFailed;
    }
    // The final state is published after its pause, so the poll that acts on it finds the
    // thread ending and its join does not hold up the GUI.
    ShowZarthStatus(final);
    gZarthFunctionLichessGameTaskStatus = final;
}

// Called on the worker. The text is queued to the GUI thread, and the worker then pauses so that
// the state can be read. A blocking call would deadlock here, because StopZarthFunction joins this
// thread from the GUI.
void TLichessDownloads::ShowZarthStatus(TZarthFunctionLichessGameTaskStatus state)
{
    const std::string text = ZarthStatusText(state);
    QMetaObject::invokeMethod(
        this, [this, text] { ZarthFunctionLoadingLichessDialog->SetStatus(text); }, Qt::QueuedConnection);
    std::unique_lock lock(fZarthStopMutex);
    // The predicate ends the pause as soon as a stop is requested, and skips it altogether when
    // the request came before the wait.
    fZarthStopChanged.wait_for(lock, std::chrono::milliseconds(ZarthStatusPauseMs), [this] { return fZarthStopRequested; });
}

void TLichessDownloads::JoinZarthThread()
{
    if (fZarthFunctionLichessThread.joinable())
        fZarthFunctionLichessThread.join();
}

// Wakes and cancels before it joins: without the notify the join would sit out the status pause,
// and without the cancel it could wait for the whole download. Raising the run number also disarms
// an import that is already queued.
void TLichessDownloads::StopZarthFunction()
{
    // Must be read before the join and the reset below, which clear both signs of a run. The
    // temporary file is removed only when there was one.
    const bool wasRunning = fZarthFunctionLichessThread.joinable() || fZarthImportPending;
    ++fDownloadRun;
    fZarthImportPending = false;
    ZarthFunctionLichessTimer->stop();
    {
        // The flag is set under the mutex so the worker cannot miss the notify between testing the
        // flag and going to sleep.
        std::lock_guard lock(fZarthStopMutex);
        fZarthStopRequested = true;
    }
    fZarthStopChanged.notify_all();
    fLichessNetHTTPRequest->Cancel();
    JoinZarthThread();
    if (wasRunning)
        RemoveTemporaryFileUnlessInUse();
    ZarthFunctionLoadingLichessDialog->hide();
}

// Polls the worker's state on the GUI thread. Complete and Failed both stop the timer and join the
// thread, so each is handled once per run; Waiting only refreshes the count of received bytes.
void TLichessDownloads::ZarthFunctionLichessTimerTimer()
{
    // A modal dialog runs its own event loop, in which a timer can fire again. The flag turns such
    // a nested call away.
    if (fZarthFunctionLichessTimerCalled)
        return;
    fZarthFunctionLichessTimerCalled = true;
    TZarthFunctionLoadingLichessDialog& loading = *ZarthFunctionLoadingLichessDialog;
    switch (gZarthFunctionLichessGameTaskStatus.load()) {
    case kZarthFunctionLichessTaskStatusComplete: {
        ZarthFunctionLichessTimer->stop();
        JoinZarthThread();
        loading.SetStatus("Importing games...");
        // Set before the delay so that ZarthFunctionBusy stays true although the thread is joined
        // and the timer stopped.
        fZarthImportPending = true;
        QPointer<TLichessDownloads> self = this;
        QTimer::singleShot(kImportPauseMs, this, [self, run = fDownloadRun] {
            // A stop or a new run during the pause changes fDownloadRun, and the import is then
            // dropped.
            if (!self || self->fDownloadRun != run)
                return;
            self->ZarthFunctionLoadingLichessDialog->hide();
            self->ImportZarthFunctionGames();
            self->fZarthImportPending = false;
        });
        break;
    }
    case kZarthFunctionLichessTaskStatusFailed:
        ZarthFunctionLichessTimer->stop();
        JoinZarthThread();
        RemoveTemporaryFileUnlessInUse();
        loading.SetStatus("The process failed with \r" + gZarthFunctionLichessErrorMessage.Get());
        // The worker has ended, so the button now only dismisses the window;
        // StartZarthFunctionLichessThread sets it back to "Stop".
        loading.StopButton->setText("Close");
        RunModalDialog(*ZarthFunctionHelpWithErrorDialog);
        break;
    case kZarthFunctionLichessTaskStatusWaiting:
        if (fBytesReceived > 0)
            loading.SetStatus(WithBytesReceived(ZarthStatusText(kZarthFunctionLichessTaskStatusWaiting)));
        break;
    default: break;
    }
    fZarthFunctionLichessTimerCalled = false;
}

// Builds a new ebook from the downloaded games, then has the repertoire window compare with it.
// The repertoire is opened first, so a wrong path is reported before the import is spent. The
// games are added to the PGN file last, and only when the comparison could be started.
void TLichessDownloads::ImportZarthFunctionGames()
{
    try {
        TEbookWindowRegistry& registry = *fMainWindow.EbookWindowRegistry();
        // Releases the temporary ebook of an earlier run, so it can be made anew.
        registry.StopComparisonsInAllEbookWindows();
        const std::string temporary = TemporaryPGNFile();
        std::error_code ec;
        // A player without matching games can leave an empty file, which is treated like a missing
        // one.
        if (!fs::is_regular_file(temporary, ec) || fs::file_size(temporary, ec) == 0) {
            ShowModalMessage("Nothing was downloaded from lichess. Check the player name.");
            return;
        }
        const TProgramPreferencesRecord& p = gPreferences;
        const std::string repertoire = p.ZarthPlayingWhite ? p.ZarthWhiteRepertoire : p.ZarthBlackRepertoire;
        try {
            registry.OpenEbook(repertoire);
        } catch (...) {
            ShowModalMessage("This ebook could not be opened: " + FolderPart(repertoire));
            return;
        }

        const std::string opponentEbook = ZarthFunctionEbookFile();
        TDownloadImport import;
        {
            auto window = std::make_unique<TEbookWindow>();
            bool opened = false;
            try {
                opened = window->OpenDatabase(opponentEbook, true);
            } catch (...) {
            }
            if (!opened) {
                // The window is destroyed before the message appears, so it does not stay alive
                // while the message waits for the user.
                window.reset();
                ShowModalMessage("There was a problem opening the temporary Zarth function database.");
                return;
            }
            try {
                window->ImportPGNThreaded(temporary, TNoveltyColorMarks{}, false, kImportWhiteAndBlackGames, "", false);
            } catch (...) {
                // Closes the window before passing the error to the outer handler, which shows it.
                window->FormClose();
                throw;
            }
            import.Ran = true;
            import.GamesImported = window->fLastImportGamesImported;
            import.GamesCutOrSkipped = window->fLastImportGamesCutOrSkipped;
            import.LineOfFirstGameCutOrSkipped = window->fLastImportLineOfFirstGameCutOrSkipped;
            // Closing stores the window's state in the temporary ebook and releases it.
            window->FormClose();
        }

        // Looked up again by file name after the import instead of being kept from OpenEbook, so a
        // window that is not found gets a message.
        if (TEbookWindow* window = registry.GetEbookWindowByFileName(repertoire))
            window->CompareWithThisEbook(opponentEbook);
        else {
            ShowModalMessage("This ebook could not be found: " + FolderPart(repertoire));
            return;
        }

        if (p.ZarthAddGamesToPGNFile) {
            const std::string message = AddDownloadToPGNFile(p.ZarthPGNFile, temporary, true, import);
            if (!message.empty())
                ShowModalMessage(message);
            GameFilesWindow().AddFile(p.ZarthPGNFile);
        }
    } catch (const std::exception& failure) {
        ShowCommandFailure(failure);
    }
}
