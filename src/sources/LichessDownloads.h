#pragma once
// The Lichess downloads attached to the main window: the setup dialog and the download of
// the user's last game, merged into the repertoire ebook of the colour played, and the
// preparation against an online opponent, whose recent games become a temporary ebook
// that the repertoire window compares its positions with. Each download runs on a worker
// thread over the program's one HTTP client, one at a time; a timer (200 ms for the last
// game, 1000 ms for the opponent's games) polls its state and imports on the GUI thread.

#include <QDialog>
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Globals.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class THttpClient;
class TORVMainForm;
class TPreZarthFunctionLichessDialog;
class TZarthFunctionHelpWithErrorDialog;

// The Lichess server: the setting ORVANTA_LICHESS_SERVER in the environment, else the
// service itself.
std::string LichessServer();
// The last-game address for a handle; the handle is one encoded path segment.
std::string LichessLastGameAddress(const std::string& handle);
// The address of the opponent's games the preparation asks for: up to ZarthGameMaximum
// games with the colour the user will not play, of the chosen kinds.
std::string ZarthFunctionLichessAddress(const TProgramPreferencesRecord& preferences);

class TLoadingLichessLastGameDialog : public QDialog {
    Q_OBJECT
public:
    explicit TLoadingLichessLastGameDialog(QWidget* parent = nullptr);
    QLabel* StatusText = nullptr;
    // Cancels a running download; reads "Close" once one has failed.
    QPushButton* StopButton = nullptr;
    void SetStatus(const std::string& text);
};

// The loading window of the preparation against an online opponent: as the last game's,
// with a close box, which stops the download as Stop does.
class TZarthFunctionLoadingLichessDialog : public TLoadingLichessLastGameDialog {
    Q_OBJECT
public:
    explicit TZarthFunctionLoadingLichessDialog(QWidget* parent = nullptr);
};

class TConfigureLichessDialog : public QDialog {
    Q_OBJECT
public:
    explicit TConfigureLichessDialog(QWidget* parent = nullptr);

    QLineEdit* LichessHandleEdit = nullptr;
    QLabel* WhiteFileNameLabel = nullptr;
    QLabel* WhiteFolderLabel = nullptr;
    QPushButton* EditWhiteGamesEbookSpeedButton = nullptr;
    QLabel* BlackFileNameLabel = nullptr;
    QLabel* BlackFolderLabel = nullptr;
    QPushButton* EditBlackGamesEbookSpeedButton = nullptr;
    QLabel* PGNFileNameLabel = nullptr;
    QLabel* PGNFolderLabel = nullptr;
    QPushButton* SpeedButton1 = nullptr;
    QCheckBox* AddGameToPGNFileCheckBox = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

    void Execute();
    void OKButtonClick();
    void EditWhiteGamesEbookSpeedButtonClick();
    void EditBlackGamesEbookSpeedButtonClick();
    void SpeedButton1Click();

    // The file pickers (filter, start folder → chosen file, "" on Cancel); tests replace it.
    std::function<std::string(const std::string& filter, const std::string& folder)> fPickFile;

private:
    std::string fWhiteRepertoire;
    std::string fBlackRepertoire;
    std::string fPGNFileName;
};

class TLichessDownloads : public QObject {
    Q_OBJECT
public:
    explicit TLichessDownloads(TORVMainForm& mainWindow);
    ~TLichessDownloads() override;

    void AskToConfigureLichess();
    void AskToLoadLastLichessGame();
    void LoadLastLichessGame();
    void LoadLastLichessGameTaskTimerTimer();
    void ImportLastLichessGame();
    // Stop on the loading window: cancels and joins a running download; nothing is imported.
    void StopDownload();

    // The preparation against an online opponent.
    void AskToZarthFunctionLichess();
    void ZarthFunction();
    void StartZarthFunctionLichessThread();
    void ZarthFunctionLichessTimerTimer();
    void ImportZarthFunctionGames();
    // Stop or the close box of its loading window: cancels and joins a running download.
    void StopZarthFunction();

    // The one HTTP client of both Lichess downloads.
    THttpClient& LichessNetHTTPRequest() { return *fLichessNetHTTPRequest; }
    // True while either download's thread exists or its games wait for their import (the
    // temporary file is theirs until then).
    bool DownloadRunning() const
    {
        return fLoadLichessLastGameThread.joinable() || fZarthFunctionLichessThread.joinable() ||
               fLastGameImportPending || fZarthImportPending;
    }
    // True from the start of a preparation's download to the end of its import.
    bool ZarthFunctionBusy() const;
    std::string TemporaryPGNFile() const;
    std::string ZarthFunctionEbookFile() const;

    QTimer* LoadLastLichessGameTaskTimer = nullptr;
    TLoadingLichessLastGameDialog* LoadingLichessLastGameDialog = nullptr;
    TConfigureLichessDialog* ConfigureLichessDialog = nullptr;
    QTimer* ZarthFunctionLichessTimer = nullptr;
    TZarthFunctionLoadingLichessDialog* ZarthFunctionLoadingLichessDialog = nullptr;
    TZarthFunctionHelpWithErrorDialog* ZarthFunctionHelpWithErrorDialog = nullptr;
    TPreZarthFunctionLichessDialog* PreZarthFunctionLichessDialog = nullptr;

    // The time-outs the preparation sets on the client, kept there for later downloads:
    // connection, and no byte sent or received (the send and response time-outs).
    std::int64_t ZarthConnectTimeoutMs = 25000;
    std::int64_t ZarthStallTimeoutMs = 15000;
    // The preparation's download may take this much per game asked beyond the client's
    // total limit: Lichess streams a user's games at about 20 a second.
    std::int64_t ZarthTimePerGameMs = 100;
    // How long the download thread leaves each state it shows in the loading window.
    int ZarthStatusPauseMs = 1000;
    // The largest answers: the last game's, and the preparation's for each game asked beyond
    // that (a game as the service exports it, with clock comments, takes 1 to 3 KB). A
    // larger answer fails, so a server that never ends cannot fill the disk.
    std::int64_t LastGameMaxBytes = 4 * 1024 * 1024;
    std::int64_t ZarthMaxBytesPerGame = 32 * 1024;

private:
    // Refuses a start while a download runs or with a handle that is no Lichess name, and
    // deletes the temporary file; True when the download may start.
    bool ReadyForANewDownload(const std::string& handle);
    // The loading window's text for a state: with the bytes received so far once some came.
    std::string WithBytesReceived(const std::string& state) const;
    // A stopped or failed download's file is not the server's whole answer; another download
    // may be writing it meanwhile.
    void RemoveTemporaryFileUnlessInUse();
    void JoinThread();
    void ZarthFunctionThreadExecute(const std::string& address, const std::string& temporary, std::int64_t extraTimeMs);
    // Shows the state's text in the loading window (posted to the GUI thread), then waits
    // the status pause unless the download is stopped.
    void ShowZarthStatus(TZarthFunctionLichessGameTaskStatus state);
    void JoinZarthThread();

    TORVMainForm& fMainWindow;
    std::unique_ptr<THttpClient> fLichessNetHTTPRequest;
    std::atomic<std::int64_t> fBytesReceived{0};   // written by the download thread
    std::thread fLoadLichessLastGameThread;
    std::string fErrorMessage;   // written by the thread before it publishes Failed
    bool fLoadLichessLastGameTimerCalled = false;
    bool fLastGameImportPending = false;
    std::thread fZarthFunctionLichessThread;
    bool fZarthFunctionLichessTimerCalled = false;
    bool fZarthImportPending = false;
    // Raised by every start and every Stop: a pending import of an earlier download is dropped.
    unsigned fDownloadRun = 0;
    std::mutex fZarthStopMutex;
    std::condition_variable fZarthStopChanged;
    bool fZarthStopRequested = false;
};

// Registers the Lichess downloads with every main window made from now on.
void InstallLichessDownloads();
TLichessDownloads* LichessDownloadsOf(const TORVMainForm& mainWindow);
