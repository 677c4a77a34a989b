#pragma once
// The "Dropbox" window: ebooks of the local ebook folder on the left, the Dropbox account
// on the right; sign-in through the system browser, upload, download, delete and forgetting
// the account. Every call to the service runs on a worker thread while the window's event
// loop turns, with the progress panel shown: its "Stop" ends the call at once, and closing
// the window stops the call first.

#include <QDialog>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "DropboxClient.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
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
    // The sign-in page's address, shown to copy when no browser could be started.
    QLabel* SignInAddressLabel = nullptr;
    QLineEdit* SignInAddressEdit = nullptr;
    void ShowSignInAddress(const std::string& address);
    void HideSignInAddress();
};

// Fills a tree view from the storage's listing. The adapter keeps its own copy of the
// listing, taken on the GUI thread when the tree is built, and its nodes carry paths: the
// storage's list, which a call on the worker changes or frees, is never read through a node.
class TCloudTreeViewAdapter {
public:
    QTreeWidget* TreeView = nullptr;
    TDropboxClient* Storage = nullptr;
    void InitTreeView();
    // Empties the tree and the copy.
    void Clear();
    // The node's item in the adapter's copy (valid until the next rebuild), or nullptr.
    const TCloudItem* ItemOf(const QTreeWidgetItem* node) const;

private:
    std::map<std::string, TCloudItem> fItems;   // by path (PathLower)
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

    // Opens an address in the system browser (the sign-in page, help); false when no
    // browser could be started. Tests replace it.
    std::function<bool(const std::string&)> fOpenURL;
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
    // How a call on the worker ended.
    struct TCallOutcome {
        bool Succeeded = true;
        ECloudProblem::TKind Kind = ECloudProblem::kFailed;
        std::string Error;
    };
    // Runs the call on a worker thread while events are processed, with the progress panel
    // and its Stop shown (`what` in its label unless a transfer shows its own progress).
    TCallOutcome RunCall(const std::function<void()>& call, const QString& what);
    // Shows a failure's message (and the disconnected look when the sign-in is gone);
    // true when the call succeeded.
    bool Report(const TCallOutcome& outcome);
    bool RunOnWorker(const std::function<void()>& call, const QString& what = {});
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
    std::optional<TCloudItem> fSelectedCloudItem;   // a copy: the listing changes during the call
    bool Authenticated = false;
    bool IsDownloading = false;
    bool IsUploading = false;
    bool fBusy = false;
    bool fCloseWhenStopped = false;
    std::atomic<std::int64_t> fLastPosted{-1};
};

// Makes the window with every main window made from now on; "Dropbox..." shows it.
void InstallCloudStorageWindow();
TCloudStorageWindow* CloudStorageWindowOf(const TORVMainForm& mainWindow);
