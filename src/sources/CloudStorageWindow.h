#pragma once
// The "Dropbox" window: ebooks of the local ebook folder on the left, the Dropbox account
// on the right; sign-in through the system browser, upload, download, delete and forgetting
// the account. Every call to the service runs on a worker thread while the window's event
// loop turns; a transfer shows its progress panel, whose "Stop" ends it at once.

#include <QDialog>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "DropboxClient.h"

class QCheckBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TOAuthRedirectListener;
class TORVMainForm;

class TConfirmDownloadOverwriteFile : public QDialog {
    Q_OBJECT
public:
    explicit TConfirmDownloadOverwriteFile(QWidget* parent = nullptr);
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
};

// The waiting window while the user signs in in the browser; "Close" abandons the sign-in.
class TAuthorizeDialog : public QDialog {
    Q_OBJECT
public:
    explicit TAuthorizeDialog(QWidget* parent = nullptr);
    QPushButton* CloseButton = nullptr;
};

// Fills a tree view from the storage's listing.
class TCloudTreeViewAdapter {
public:
    QTreeWidget* TreeView = nullptr;
    TDropboxClient* Storage = nullptr;
    void InitTreeView();
    static TCloudItem* ItemOf(const QTreeWidgetItem* node);
};

class TCloudStorageWindow : public QDialog {
    Q_OBJECT
public:
    explicit TCloudStorageWindow(QWidget* parent = nullptr);
    ~TCloudStorageWindow() override;

    // True when the window was closed with "Done".
    bool Execute(const std::string& helpTopic, const std::string& documentsPath, const std::string& openEbookFileName);

    QTreeWidget* LocalFilesTreeView = nullptr;
    QLabel* LocalFileSizeLabel = nullptr;
    QLabel* LocalFileCreatedLabel = nullptr;
    QTreeWidget* CloudFilesTreeView = nullptr;
    QLabel* CloudFileSizeLabel = nullptr;
    QLabel* CloudFileCreatedLabel = nullptr;
    QCheckBox* OverwiteCloudFileCheckBox = nullptr;
    QPushButton* ConnectButton = nullptr;
    QPushButton* DisconnectButton = nullptr;
    QPushButton* UploadButton = nullptr;
    QPushButton* DownloadButton = nullptr;
    QPushButton* DeleteButton = nullptr;
    QPushButton* ForgetTokenButton = nullptr;
    QPushButton* DoneButton = nullptr;
    QPushButton* HelpButton = nullptr;
    QFrame* DownloadProgressLayout = nullptr;
    QProgressBar* DownloadProgressBar = nullptr;
    QLabel* DownloadProgressLabel = nullptr;
    QPushButton* StopTransferButton = nullptr;
    TConfirmDownloadOverwriteFile* ConfirmDownloadOverwriteFile = nullptr;
    TAuthorizeDialog* AuthorizeDialog = nullptr;
    TCloudTreeViewAdapter TMSFMXCloudTreeViewAdapter;

    void ConnectButtonClick();
    void DisconnectButtonClick();
    void UploadButtonClick();
    void DownloadButtonClick();
    void DeleteButtonClick();
    void ForgetTokenButtonClick();
    void DoneButtonClick();
    void HelpButtonClick();
    void LocalFilesTreeViewChange();
    void CloudFilesTreeViewChange();
    void TMSFMXCloudDropBoxConnected();
    void TMSFMXCloudDropBoxAccessDenied();
    void TMSFMXCloudDropBoxAuthFormClose();
    void TMSFMXCloudDropBoxDownloadProgress(std::int64_t position, std::int64_t total);
    void TMSFMXCloudDropBoxUploadProgress(std::int64_t position, std::int64_t total);

    TDropboxClient& CloudStorage() { return *fCloudStorage; }
    bool IsAuthenticated() const { return Authenticated; }
    bool IsBusy() const { return fBusy; }

    // Opens an address in the system browser (the sign-in page, help); tests replace it.
    std::function<void(const std::string&)> fOpenURL;
    // Whether the ebook is open in a window of the program (a download never replaces it).
    std::function<bool(const std::string&)> fEbookIsOpen;

protected:
    void reject() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FillLocalList();
    void DisconnectedLook();
    void ConnectedLook();
    void Disconnect(bool keepTokens);
    void Reconnect();
    bool SignIn();
    void ListAndShow();
    // Runs the call on a worker thread while events are processed; false (after its
    // message) when it failed or was stopped.
    bool RunOnWorker(const std::function<void()>& call);
    void ShowProgressPanel();
    void HideProgressPanel();
    void PostProgress(std::int64_t position, std::int64_t total, bool download);
    void CenterProgressPanel();

    QWidget* fContent = nullptr;
    std::unique_ptr<TDropboxClient> fCloudStorage;
    TOAuthRedirectListener* fListener = nullptr;
    std::string fDocumentsPath;
    std::string fOpenEbookFileName;
    std::string fHelpURL;
    TCloudItem* fSelectedCloudItem = nullptr;
    bool Authenticated = false;
    bool IsDownloading = false;
    bool IsUploading = false;
    bool fBusy = false;
    std::atomic<std::int64_t> fLastPosted{-1};
};

// Makes the window with every main window made from now on; "Dropbox..." shows it.
void InstallCloudStorageWindow();
TCloudStorageWindow* CloudStorageWindowOf(const TORVMainForm& mainWindow);
