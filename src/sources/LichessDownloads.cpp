/*
 * Downloads a Lichess player's last game on a worker thread and imports it into the ebook for the
 * colour played. LoadLastLichessGame starts the thread, which reports through a shared task
 * status; a timer reads that status, joins the thread and, after a success, goes through two short
 * pauses to ImportLastLichessGame. The game passes from one to the other in a single temporary PGN
 * file, so a new download is refused while one is running. Each start and each stop raises
 * fDownloadRun, which makes callbacks left over from an earlier run drop out.
 * TConfigureLichessDialog edits the settings, which are kept in gPreferences.
 */
#include "LichessDownloads.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ApplicationMenu.h"
#include "DialogControls.h"
#include "EbookWindow.h"
#include "EbookWindowRegistry.h"
#include "Globals.h"
#include "HttpClient.h"
#include "LichessShared.h"
#include "MainWindow.h"
#include "ModalRunner.h"
#include "Utils.h"
#include "ZarthFunctionDialogs.h"

namespace fs = std::filesystem;
using namespace lichess;
using dialog_controls::Named;

namespace {

// The status is looked at five times a second, so the dialog can lag behind the worker by about
// 200 ms.
constexpr int kPollIntervalMs = 200;
constexpr int kZarthPollIntervalMs = 1000;
// Used twice after a download, before "Importing game..." and again before the import itself, so
// that the event loop can show each message.
constexpr int kImportPauseMs = 100;
// libcurl would wait on a silent server for ever; these hold until the online-opponent
// preparation sets its own.
constexpr std::int64_t kInitialTimeoutMs = 60000;

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

std::string LichessServer()
{
    const char* setting = std::getenv("ORVANTA_LICHESS_SERVER");
    // A variable that is set but empty counts as not set. Slashes at the end are dropped below
    // because the callers add paths that begin with one.
    std::string server = setting && *setting ? setting : "https://lichess.org";
    while (server.ends_with('/'))
        server.pop_back();
    return server;
}

std::string LichessLastGameAddress(const std::string& handle)
{
    // The handle is percent-encoded so that no character in it can end the path or start a query;
    // max=1 limits the answer to one game.
    return LichessServer() + "/api/games/user/" + PercentEncode(handle) + "?max=1";
}

TLoadingLichessLastGameDialog::TLoadingLichessLastGameDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("LoadingLichessLastGameDialog");
    setWindowTitle("Loading Lichess Game");
    // These flags leave a title bar without a close button, so the dialog is left through its own
    // button, which TLichessDownloads connects to StopDownload.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    StatusText = Named(new QLabel(this), "StatusText");
    StatusText->setMinimumWidth(420);
    StatusText->setMinimumHeight(90);
    StatusText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    StatusText->setWordWrap(true);
    StopButton = Named(new QPushButton("Stop", this), "StopButton");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(StatusText, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(StopButton);
    layout->addLayout(buttons);
}

void TLoadingLichessLastGameDialog::SetStatus(const std::string& text)
{
    // Lines of messages are separated by "\r".
    std::string shown = text;
    std::replace(shown.begin(), shown.end(), '\r', '\n');
    StatusText->setText(QString::fromStdString(shown));
    // Paints at once instead of waiting for the event loop, so the message is seen even when long
    // work follows.
    StatusText->repaint();
}

TConfigureLichessDialog::TConfigureLichessDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("ConfigureLichessDialog");
    setWindowTitle("Configure Lichess For Loading Last Game");
    LichessHandleEdit = Named(new QLineEdit(this), "LichessHandleEdit");
    QGroupBox* white = FilePanel(this, "Ebook for White Games", WhiteFileNameLabel, "WhiteFileNameLabel",
                                 WhiteFolderLabel, "WhiteFolderLabel", EditWhiteGamesEbookSpeedButton,
                                 "EditWhiteGamesEbookSpeedButton");
    QGroupBox* black = FilePanel(this, "Ebook for Black Games", BlackFileNameLabel, "BlackFileNameLabel",
                                 BlackFolderLabel, "BlackFolderLabel", EditBlackGamesEbookSpeedButton,
                                 "EditBlackGamesEbookSpeedButton");
    QGroupBox* pgn = FilePanel(this, "PGN File for Games", PGNFileNameLabel, "PGNFileNameLabel", PGNFolderLabel,
                               "PGNFolderLabel", SpeedButton1, "SpeedButton1");
    AddGameToPGNFileCheckBox = Named(new QCheckBox("Add Games to PGN File", pgn), "AddGameToPGNFileCheckBox");
    // The cast relies on FilePanel giving its box a grid layout. The check box goes into the third
    // row, across both columns.
    static_cast<QGridLayout*>(pgn->layout())->addWidget(AddGameToPGNFileCheckBox, 2, 0, 1, 2);

    auto* layout = new QVBoxLayout(this);
    auto* handle = new QHBoxLayout;
    handle->addWidget(new QLabel("Lichess Player Name:", this));
    handle->addWidget(LichessHandleEdit, 1);
    layout->addLayout(handle);
    layout->addWidget(white);
    layout->addWidget(black);
    layout->addWidget(pgn);
    AddOKCancelRow(this, layout, OKButton, CancelButton);

    connect(OKButton, &QPushButton::clicked, this, &TConfigureLichessDialog::OKButtonClick);
    connect(EditWhiteGamesEbookSpeedButton, &QPushButton::clicked, this,
            &TConfigureLichessDialog::EditWhiteGamesEbookSpeedButtonClick);
    connect(EditBlackGamesEbookSpeedButton, &QPushButton::clicked, this,
            &TConfigureLichessDialog::EditBlackGamesEbookSpeedButtonClick);
    connect(SpeedButton1, &QPushButton::clicked, this, &TConfigureLichessDialog::SpeedButton1Click);
    // The three file buttons pick through this one function object, so replacing it changes how
    // all of them ask for a file.
    fPickFile = [this](const std::string& filter, const std::string& folder) { return QtPickFile(this, filter, folder); };
}

void TConfigureLichessDialog::Execute()
{
    LichessHandleEdit->setText(QString::fromStdString(gPreferences.LichessHandle));
    ShowStoredFile(gPreferences.LichessWhiteRepertoire, WhiteFileNameLabel, WhiteFolderLabel, false);
    ShowStoredFile(gPreferences.LichessBlackRepertoire, BlackFileNameLabel, BlackFolderLabel, false);
    ShowStoredFile(gPreferences.LichessPGNFile, PGNFileNameLabel, PGNFolderLabel, true);
    AddGameToPGNFileCheckBox->setChecked(gPreferences.LichessAddGamesToPGNFile);
    // The buttons change these copies and not the preferences, so Cancel leaves the stored
    // settings as they were. They are loaded anew at each opening, which also drops what an
    // earlier cancelled round had picked.
    fWhiteRepertoire = gPreferences.LichessWhiteRepertoire;
    fBlackRepertoire = gPreferences.LichessBlackRepertoire;
    fPGNFileName = gPreferences.LichessPGNFile;
    if (RunModalDialog(*this) != QDialog::Accepted)
        return;
    // Reached only after OKButtonClick has found the fields complete.
    gPreferences.LichessHandle = LichessHandleEdit->text().toStdString();
    gPreferences.LichessWhiteRepertoire = fWhiteRepertoire;
    gPreferences.LichessBlackRepertoire = fBlackRepertoire;
    gPreferences.LichessPGNFile = fPGNFileName;
    gPreferences.LichessAddGamesToPGNFile = AddGameToPGNFileCheckBox->isChecked();
}

void TConfigureLichessDialog::OKButtonClick()
{
    // The check box is passed along with the PGN file name because that file matters only when
    // games are to be added to it.
    if (SetupFieldsAreComplete(LichessHandleEdit, "The Lichess handle must be filled in.", fWhiteRepertoire,
                               fBlackRepertoire, AddGameToPGNFileCheckBox->isChecked(), fPGNFileName))
        accept();
}

void TConfigureLichessDialog::EditWhiteGamesEbookSpeedButtonClick()
{
    PickInto(fPickFile, "Orvanta Ebooks|*.4MD", gPreferences.BookFolder, WhiteFileNameLabel, WhiteFolderLabel,
             fWhiteRepertoire);
}

void TConfigureLichessDialog::EditBlackGamesEbookSpeedButtonClick()
{
    PickInto(fPickFile, "Orvanta Ebooks|*.4MD", gPreferences.BookFolder, BlackFileNameLabel, BlackFolderLabel,
             fBlackRepertoire);
}

void TConfigureLichessDialog::SpeedButton1Click()
{
    // Choosing a PGN file also ticks the box, as the file would have no use without it; a
    // cancelled choice leaves the box alone.
    if (PickInto(fPickFile, "PGN Game Files|*.PGN", gPreferences.PGNFolder, PGNFileNameLabel, PGNFolderLabel,
                 fPGNFileName))
        AddGameToPGNFileCheckBox->setChecked(true);
}

TLichessDownloads::TLichessDownloads(TORVMainForm& mainWindow)
    : QObject(&mainWindow), fMainWindow(mainWindow), fLichessNetHTTPRequest(std::make_unique<THttpClient>())
{
    setObjectName("LichessDownloads");
    fLichessNetHTTPRequest->ConnectTimeoutMs = kInitialTimeoutMs;
    fLichessNetHTTPRequest->StallTimeoutMs = kInitialTimeoutMs;
    fLichessNetHTTPRequest->UserAgent = "Orvanta/136 (chess repertoire program)";
    // The callback just notes the byte count; the timer turns it into text for the dialog.
    fLichessNetHTTPRequest->OnDownloadProgress = [this](std::int64_t done, std::int64_t) { fBytesReceived = done; };
    // Both timers are only prepared here. This one is started by LoadLastLichessGame and stopped
    // as soon as the run has ended.
    LoadLastLichessGameTaskTimer = new QTimer(this);
    LoadLastLichessGameTaskTimer->setObjectName("LoadLastLichessGameTaskTimer");
    LoadLastLichessGameTaskTimer->setInterval(kPollIntervalMs);
    connect(LoadLastLichessGameTaskTimer, &QTimer::timeout, this, &TLichessDownloads::LoadLastLichessGameTaskTimerTimer);
    // The dialogs belong to the main window and not to this object, so they are not deleted along
    // with it.
    LoadingLichessLastGameDialog = new TLoadingLichessLastGameDialog(&mainWindow);
    connect(LoadingLichessLastGameDialog->StopButton, &QPushButton::clicked, this, &TLichessDownloads::StopDownload);
    ConfigureLichessDialog = new TConfigureLichessDialog(&mainWindow);
    ZarthFunctionLichessTimer = new QTimer(this);
    ZarthFunctionLichessTimer->setObjectName("ZarthFunctionLichessTimer");
    ZarthFunctionLichessTimer->setInterval(kZarthPollIntervalMs);
    connect(ZarthFunctionLichessTimer, &QTimer::timeout, this, &TLichessDownloads::ZarthFunctionLichessTimerTimer);
    ZarthFunctionLoadingLichessDialog = new TZarthFunctionLoadingLichessDialog(&mainWindow);
    connect(ZarthFunctionLoadingLichessDialog, &QDialog::rejected, this, &TLichessDownloads::StopZarthFunction);
    ZarthFunctionHelpWithErrorDialog = new TZarthFunctionHelpWithErrorDialog(&mainWindow);
    PreZarthFunctionLichessDialog = new TPreZarthFunctionLichessDialog(&mainWindow);

    TApplicationMenu* menu = mainWindow.ApplicationMenu();
    // The menu keeps handlers that capture this object, so it has to outlive their use; being a
    // child of the main window ties it to the window's life.
    menu->SetMainCommandHandler(TMainCommand::kLichessSetup, [this] { AskToConfigureLichess(); });
    menu->SetMainCommandHandler(TMainCommand::kLoadLastLichessGame, [this] { AskToLoadLastLichessGame(); });
    menu->SetMainCommandHandler(TMainCommand::kPrepareAgainstOnlineOpponent, [this] { AskToZarthFunctionLichess(); });
}

TLichessDownloads::~TLichessDownloads()
{
    // Quitting cancels a running download and waits for its thread.
    {
        // The flag is set under the mutex so that a thread about to wait on the condition cannot
        // miss the wake-up between its test and its wait.
        std::lock_guard lock(fZarthStopMutex);
        fZarthStopRequested = true;
    }
    fZarthStopChanged.notify_all();
    // Cancelling comes before the joins, which would otherwise last as long as the transfer does.
    fLichessNetHTTPRequest->Cancel();
    // Asked before the joins, as afterwards there is no running thread left to tell about. The
    // file is removed only after them, when no worker can still be writing it.
    const bool running = DownloadRunning();
    JoinThread();
    JoinZarthThread();
    std::error_code ignored;
    if (running)
        fs::remove(TemporaryPGNFile(), ignored);
}

std::string TLichessDownloads::TemporaryPGNFile() const { return gPreferences.TemporaryFolder + "$PGNIMPORT$.PGN"; }

void TLichessDownloads::AskToConfigureLichess() { ConfigureLichessDialog->Execute(); }

void TLichessDownloads::AskToLoadLastLichessGame()
{
    const TProgramPreferencesRecord& p = gPreferences;
    // The PGN file is required only when games are to be added to it; the handle and both ebooks
    // are required in any case.
    const bool complete = !p.LichessWhiteRepertoire.empty() && !p.LichessBlackRepertoire.empty() &&
                          !p.LichessHandle.empty() && (!p.LichessAddGamesToPGNFile || !p.LichessPGNFile.empty());
    if (!complete) {
        ShowModalMessage("Lichess Load Last Game has not been set up yet.");
        AskToConfigureLichess();
        // The download does not follow by itself after the setup, which may have been cancelled;
        // the user gives the command again.
        return;
    }
    LoadLastLichessGame();
}

void TLichessDownloads::LoadLastLichessGame()
{
    if (!ReadyForANewDownload(gPreferences.LichessHandle))
        return;
    // Callbacks still queued from an earlier run carry the old number and do nothing when they
    // fire.
    ++fDownloadRun;
    const std::string temporary = TemporaryPGNFile();
    // A previous run's final state is never acted on.
    gLoadingLichessLastGameTaskStatus = kLoadingLichessLastGameTaskStatusIdle;
    // No worker of this kind is running yet, so what it will write can be reset here. StopDownload
    // may have cancelled the client, so that is reset as well before the client is used again.
    fErrorMessage.clear();
    fLichessNetHTTPRequest->ResetCancel();
    fLichessNetHTTPRequest->MaxBodyBytes = LastGameMaxBytes;
    fBytesReceived = 0;
    // The address and the file name are worked out here and copied into the thread, so the worker
    // does not read preferences that the user may be changing.
    const std::string address = LichessLastGameAddress(gPreferences.LichessHandle);
    fLoadLichessLastGameThread = std::thread([this, address, temporary] {
        gLoadingLichessLastGameTaskStatus = kLoadingLichessLastGameTaskStatusStarting;
        const THttpResult result = fLichessNetHTTPRequest->GetToFile(address, temporary);
        if (result.Succeeded()) {
            gLoadingLichessLastGameTaskStatus = kLoadingLichessLastGameTaskStatusComplete;
            return;
        }
        // An HTTP failure is named by its status, so status 404 gives "HTTP404"; other failures
        // use the client's own error name.
        const std::string className =
            result.Outcome == THttpOutcome::kHttpError ? "HTTP" + std::to_string(result.Status) : result.ErrorName;
        fErrorMessage = "Error Exception class name = " + className + "\r  message = " + result.ErrorText;
        // Set last: whoever sees the failed state finds the whole message in fErrorMessage.
        gLoadingLichessLastGameTaskStatus = kLoadingLichessLastGameTaskStatusFailed;
    });
    // A failed run before this one has left the button reading "Close".
    LoadingLichessLastGameDialog->StopButton->setText("Stop");
    LoadingLichessLastGameDialog->SetStatus("Idle...");
    LoadLastLichessGameTaskTimer->start();
    LoadingLichessLastGameDialog->show();
}

bool TLichessDownloads::ReadyForANewDownload(const std::string& handle)
{
    // Refusing here also protects the temporary file, which a running download may be writing. The
    // tests go from the cheapest to the one that changes the disk, so a refused handle leaves the
    // old file in place.
    if (DownloadRunning()) {
        ShowModalMessage("A Lichess download is already running.");
        return false;
    }
    // A handle from an edited preferences file is checked as the dialogs check it.
    if (!LichessHandleIsValid(handle)) {
        ShowModalMessage(kInvalidLichessHandleMessage);
        return false;
    }
    std::error_code ec;
    const std::string temporary = TemporaryPGNFile();
    // A file left from an earlier run must be gone before the download starts, or a failed
    // transfer could leave an old game to be taken for the new one.
    if (fs::exists(temporary, ec) && !fs::remove(temporary, ec)) {
        ShowModalMessage("The temporary PGN file could not be deleted.");
        return false;
    }
    return true;
}

void TLichessDownloads::JoinThread()
{
    // Joining a thread that was never started or is already joined would throw, so this may be
    // called at any time and more than once.
    if (fLoadLichessLastGameThread.joinable())
        fLoadLichessLastGameThread.join();
}

std::string TLichessDownloads::WithBytesReceived(const std::string& state) const
{
    // The count is read once, so the test and the text use the same number even while the download
    // goes on. At zero the state stands alone; otherwise the count follows on a second line, which
    // SetStatus makes out of the "\r".
    const std::int64_t bytes = fBytesReceived;
    return bytes > 0 ? state + "\r" + InsertThousandsSeparators(std::to_string(bytes)) + " bytes received" : state;
}

void TLichessDownloads::RemoveTemporaryFileUnlessInUse()
{
    std::error_code ignored;
    // The file is left alone while a download runs, because that download may be the one writing
    // it.
    if (!DownloadRunning())
        fs::remove(TemporaryPGNFile(), ignored);
}

void TLichessDownloads::StopDownload()
{
    // Taken before the lines below clear both signs of a run. The pending flag covers the pauses
    // before the import, when the thread is already joined but the file still waits to be read.
    const bool wasRunning = fLoadLichessLastGameThread.joinable() || fLastGameImportPending;
    // With run 3 under way this makes it 4, so a delayed import that captured 3 finds a different
    // number and returns.
    ++fDownloadRun;
    fLastGameImportPending = false;
    LoadLastLichessGameTaskTimer->stop();
    // Cancel has to come before the join, or the window would stand still until the transfer ended
    // by itself.
    fLichessNetHTTPRequest->Cancel();
    JoinThread();
    if (wasRunning)
        RemoveTemporaryFileUnlessInUse();
    // After a failure the same button reads "Close"; nothing is left to stop then, and hiding the
    // dialog is all that shows.
    LoadingLichessLastGameDialog->hide();
}

void TLichessDownloads::LoadLastLichessGameTaskTimerTimer()
{
    // Guards against the handler being entered again while an earlier call has not returned. The
    // flag is cleared at the end of the method, so each case must break out of the switch and not
    // return.
    if (fLoadLichessLastGameTimerCalled) {
        ShowModalMessage("overcalled");
        return;
    }
    fLoadLichessLastGameTimerCalled = true;
    TLoadingLichessLastGameDialog& loading = *LoadingLichessLastGameDialog;
    switch (gLoadingLichessLastGameTaskStatus.load()) {
    case kLoadingLichessLastGameTaskStatusIdle: loading.SetStatus("Idle..."); break;
    case kLoadingLichessLastGameTaskStatusStarting: loading.SetStatus(WithBytesReceived("Starting...")); break;
    case kLoadingLichessLastGameTaskStatusComplete: {
        // The timer stops first, since the status stays at complete and the next tick would start
        // a second import.
        LoadLastLichessGameTaskTimer->stop();
        // The worker sets its status as its last act, so this join is short.
        JoinThread();
        loading.SetStatus("Completed download...");
        // From here until the import has run, StopDownload counts the run as going on and removes
        // the file.
        fLastGameImportPending = true;
        QPointer<TLichessDownloads> self = this;
        // The run number is captured by value and compared with the current one when the pause
        // ends, so a stop or a new start in the meantime calls the import off.
        QTimer::singleShot(kImportPauseMs, this, [self, run = fDownloadRun] {
            if (!self || self->fDownloadRun != run)
                return;
            self->LoadingLichessLastGameDialog->SetStatus("Importing game...");
            // A second pause lets "Importing game..." appear before the import keeps the event
            // loop busy. The run is checked again because Stop can be pressed during it.
            QTimer::singleShot(kImportPauseMs, self, [self, run] {
                if (!self || self->fDownloadRun != run)
                    return;
                self->ImportLastLichessGame();
                self->fLastGameImportPending = false;
            });
        });
        break;
    }
    case kLoadingLichessLastGameTaskStatusFailed:
        LoadLastLichessGameTaskTimer->stop();
        // Joined before fErrorMessage is read, so the worker has finished with the string.
        JoinThread();
        RemoveTemporaryFileUnlessInUse();
        loading.SetStatus("The process failed with \r" + fErrorMessage);
        loading.StopButton->setText("Close");
        break;
    default: break;
    }
    fLoadLichessLastGameTimerCalled = false;
}

namespace {

// The first line of the file holding the text (the line upper-cased for the comparison),
// read line by line; "" when none does.
std::string FirstLineHolding(std::istream& in, const std::string& upperText)
{
    // Only the line is upper-cased, so the text must be passed in upper case already. The line
    // comes back in its own letter case, which the caller needs when it looks for "[White" and
    // "[Black".
    std::string line;
    while (std::getline(in, line))
        if (Upper(line).find(upperText) != std::string::npos)
            return line;
    return "";
}

} // namespace

void TLichessDownloads::ImportLastLichessGame()
{
    TLoadingLichessLastGameDialog& loading = *LoadingLichessLastGameDialog;
    const std::string temporary = TemporaryPGNFile();
    const std::string handle = gPreferences.LichessHandle;
    std::string found;
    {
        // The inner block closes the file before the import opens it by name.
        std::ifstream in(temporary, std::ios::binary);
        if (!in) {
            loading.hide();
            ShowModalMessage("Nothing was downloaded from lichess.");
            return;
        }
        // The first line holding the quoted handle (letter case aside) must be a White or
        // Black tag.
        found = FirstLineHolding(in, Upper("\"" + handle + "\""));
    }
    // Only the first line with the quoted handle is judged. For the handle "Ann", the line [Black
    // "ann"] passes, while a game in which the name stands only inside a longer one, as in
    // "Annabel", is refused because the closing quote does not match.
    if (found.empty() || (found.find("[White") == std::string::npos && found.find("[Black") == std::string::npos)) {
        loading.hide();
        ShowModalMessage("The downloaded file does not contain a game played by " + handle + ".");
        return;
    }
    // The colour decides the ebook: [White "ann"] leads to the White repertoire, and a line
    // without "[White" must hold "[Black" after the test above.
    const std::string ebook = found.find("[White") != std::string::npos ? gPreferences.LichessWhiteRepertoire
                                                                        : gPreferences.LichessBlackRepertoire;
    TEbookWindowRegistry& registry = *fMainWindow.EbookWindowRegistry();
    try {
        // Any exception from opening is turned into a message here, as this method runs from a
        // timer callback with no caller to handle it.
        registry.OpenEbook(ebook);
    } catch (...) {
        loading.hide();
        ShowModalMessage("This ebook could not be opened: " + FolderPart(ebook));
        return;
    }
    TEbookWindow* window = nullptr;
    // The window is looked up by its file, and both paths are brought to the same form first, so
    // that two spellings of one path still match.
    const std::string wanted = CanonicalEbookPath(ebook);
    for (TEbookWindow* candidate : registry.EbookWindows())
        if (CanonicalEbookPath(candidate->GetFileName()) == wanted)
            window = candidate;
    if (!window) {
        loading.hide();
        ShowModalMessage("This ebook could not be found: " + FolderPart(ebook));
        return;
    }
    loading.hide();
    window->raise();
    window->activateWindow();
    // The import may end with the window closed and deleted; the QPointer then turns null, the
    // import counts as not run and the window's counters are not read.
    const QPointer<TEbookWindow> importing = window;
    // Tells AddDownloadToPGNFile how the import went. When it did not run, the counts keep their
    // defaults.
    TDownloadImport import;
    import.Ran = window->ImportPGNGameFrom(temporary) && importing;
    if (import.Ran) {
        import.GamesImported = importing->fLastImportGamesImported;
        import.GamesCutOrSkipped = importing->fLastImportGamesCutOrSkipped;
        import.LineOfFirstGameCutOrSkipped = importing->fLastImportLineOfFirstGameCutOrSkipped;
    }
    // The import into the ebook stands by itself; adding the game to a PGN file is a separate wish
    // of the user.
    if (!gPreferences.LichessAddGamesToPGNFile)
        return;
    const std::string message = AddDownloadToPGNFile(gPreferences.LichessPGNFile, temporary, false, import);
    // An empty message means there is nothing to tell the user.
    if (!message.empty())
        ShowModalMessage(message);
}

namespace {

// The key under which the object is stored on the main window; the installer and the lookup must
// use the same one.
const char* const kPropertyName = "orvantaLichessDownloads";

} // namespace

void InstallLichessDownloads()
{
    AddMainWindowExtension([](TORVMainForm& mainWindow) {
        // Not deleted here: the constructor makes the main window its parent, and Qt deletes it
        // with the window.
        auto* downloads = new TLichessDownloads(mainWindow);
        // Stored as a plain QObject pointer, the type that LichessDownloadsOf asks the variant
        // for; another type here would make the lookup fail.
        mainWindow.setProperty(kPropertyName, QVariant::fromValue(static_cast<QObject*>(downloads)));
    });
}

TLichessDownloads* LichessDownloadsOf(const TORVMainForm& mainWindow)
{
    // Null when nothing was installed on this window: a missing property gives a null pointer, and
    // qobject_cast passes it on.
    return qobject_cast<TLichessDownloads*>(mainWindow.property(kPropertyName).value<QObject*>());
}
