#pragma once
// The Lichess downloads attached to the main window: the setup dialog and the download of
// the user's last game, merged into the repertoire ebook of the colour played. The
// download runs on a worker thread over the program's HTTP client; a 200 ms timer polls
// its state, shows it in the loading window and imports the game on the GUI thread.

#include <QDialog>
#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <thread>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class THttpClient;
class TORVMainForm;

// The Lichess server: the setting ORVANTA_LICHESS_SERVER in the environment, else the
// service itself.
std::string LichessServer();
// The last-game address for a handle; the handle is one encoded path segment.
std::string LichessLastGameAddress(const std::string& handle);

class TLoadingLichessLastGameDialog : public QDialog {
    Q_OBJECT
public:
    explicit TLoadingLichessLastGameDialog(QWidget* parent = nullptr);
    QLabel* StatusText = nullptr;
    // Cancels a running download; reads "Close" once one has failed.
    QPushButton* StopButton = nullptr;
    void SetStatus(const std::string& text);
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

    // The one HTTP client of both Lichess downloads.
    THttpClient& LichessNetHTTPRequest() { return *fLichessNetHTTPRequest; }
    bool DownloadRunning() const { return fLoadLichessLastGameThread.joinable(); }
    std::string TemporaryPGNFile() const;

    QTimer* LoadLastLichessGameTaskTimer = nullptr;
    TLoadingLichessLastGameDialog* LoadingLichessLastGameDialog = nullptr;
    TConfigureLichessDialog* ConfigureLichessDialog = nullptr;

private:
    void LastGameThreadExecute();
    void JoinThread();

    TORVMainForm& fMainWindow;
    std::unique_ptr<THttpClient> fLichessNetHTTPRequest;
    std::thread fLoadLichessLastGameThread;
    std::string fErrorMessage;   // written by the thread before it publishes Failed
    bool fLoadLichessLastGameTimerCalled = false;
};

// Registers the Lichess downloads with every main window made from now on.
void InstallLichessDownloads();
TLichessDownloads* LichessDownloadsOf(const TORVMainForm& mainWindow);
