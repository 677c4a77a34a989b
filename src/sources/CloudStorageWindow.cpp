/*
 * Lists the ebooks of a local folder beside the files of a Dropbox account, and uploads, downloads
 * and deletes. Listing, transfers, deletion and the sign-in's code exchange go through RunCall,
 * which runs them on a worker thread while a nested event loop keeps the window alive; fContent is
 * disabled meanwhile, so no second command starts. Report then shows a failure or carries out a
 * close asked for during the call. Connecting is a chain: ConnectButtonClick, SignIn if needed,
 * ListAndShow, TMSFMXCloudDropBoxConnected. The cloud tree works on copies of the client's items,
 * found by path.
 */
#include "CloudStorageWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <thread>

#include "ApplicationMenu.h"
#include "DropboxSignIn.h"
#include "EbookWindow.h"
#include "EbookWindowRegistry.h"
#include "Globals.h"
#include "MainWindow.h"
#include "ModalRunner.h"
#include "HttpClient.h"
#include "Utils.h"

namespace fs = std::filesystem;

namespace {

template <typename T>
T* Named(T* widget, const char* name)
{
    widget->setObjectName(name);
    return widget;
}

QString Thousands(std::int64_t value)
{
    return QString::fromStdString(InsertThousandsSeparators(std::to_string(value)));
}

// The platform's short date, a blank and its long time.
QString DateAndTime(const QDateTime& when)
{
    const QLocale locale;
    return locale.toString(when.date(), QLocale::ShortFormat) + " " + locale.toString(when.time(), QLocale::LongFormat);
}

// The extension may stand anywhere in the name, so "a.4md-journal" passes the first test; the
// second takes such SQLite journals out again.
bool IsEbookName(const std::string& name)
{
    const bool ebook = name.find(".4MD") != std::string::npos || name.find(".4md") != std::string::npos;
    const bool journal = name.find(".4md-journal") != std::string::npos || name.find(".4MD-journal") != std::string::npos;
    return ebook && !journal;
}

// The token files and the temporaries of their rewriting and of downloads: a download must
// never replace them.
bool IsProgramFileName(const std::string& name)
{
    // Compared in lower case, so "Dropbox.INI" is caught too. The prefix test includes the dot:
    // "dropbox.ini.tmp" is refused, while "dropbox.initial" is allowed.
    const std::string lower = QString::fromStdString(name).toLower().toStdString();
    for (const char* tokens : {"dropbox.ini", "googledrive.ini"})
        if (lower == tokens || lower.starts_with(std::string(tokens) + "."))
            return true;
    return lower.starts_with(".dropbox-download-");
}

// A cloud name used as a local file name must stay one name inside the folder.
bool IsSafeLocalName(const std::string& name)
{
    // A slash would lead into another folder, "." and ".." name folders, and a zero byte would cut
    // the name short when it is passed as a C string.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

} // namespace

// Asks before a download overwrites a local file. Cancel is the default button and Escape rejects
// too, so only OK gives the Accepted that DownloadButtonClick requires.
TConfirmDownloadOverwriteFile::TConfirmDownloadOverwriteFile(QWidget* parent) : QDialog(parent)
{
    setObjectName("ConfirmDownloadOverwriteFile");
    setWindowTitle("Confirm");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* text = new QLabel("This file already exists. Is it OK to overwrite it with the file downloaded from the cloud?", this);
    text->setWordWrap(true);
    text->setMinimumWidth(360);
    OKButton = Named(new QPushButton("OK", this), "OKButton");
    CancelButton = Named(new QPushButton("Cancel", this), "CancelButton");
    CancelButton->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CancelButton);
    buttons->addWidget(OKButton);
    layout->addLayout(buttons);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Stands open while the user signs in in the browser. SignIn opens it, accepts it when the answer
// arrives and ends its wait on the finished signal; Close rejects it, which SignIn sees as no
// answer received. The address field is shown only when no browser could be started.
TAuthorizeDialog::TAuthorizeDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("AuthorizeDialog");
    setWindowTitle("Authorize");
    auto* text = new QLabel("Sign in to Dropbox in your web browser and allow Orvanta to use your files.\n"
                            "This window closes itself once the browser has handed the sign-in back.",
                            this);
    text->setWordWrap(true);
    SignInAddressLabel = Named(new QLabel("No web browser could be started. Open this address in a browser to sign in:", this),
                               "SignInAddressLabel");
    SignInAddressLabel->setWordWrap(true);
    SignInAddressEdit = Named(new QLineEdit(this), "SignInAddressEdit");
    SignInAddressEdit->setReadOnly(true);
    CloseButton = Named(new QPushButton("Close", this), "CloseButton");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(SignInAddressLabel);
    layout->addWidget(SignInAddressEdit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CloseButton);
    layout->addLayout(buttons);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    HideSignInAddress();
}

void TAuthorizeDialog::ShowSignInAddress(const std::string& address)
{
    SignInAddressEdit->setText(QString::fromStdString(address));
    SignInAddressEdit->setCursorPosition(0);
    SignInAddressLabel->show();
    SignInAddressEdit->show();
    SignInAddressEdit->selectAll();
    SignInAddressEdit->setFocus();
    setMinimumWidth(560);
}

void TAuthorizeDialog::HideSignInAddress()
{
    SignInAddressLabel->hide();
    SignInAddressEdit->hide();
    SignInAddressEdit->clear();
}

// Finds the item through the path that InitTreeView stored in the node; null for no node or an
// unknown path. The pointer leads into fItems, so it is valid only until the next Clear or
// InitTreeView, and callers that start a service call take a copy.
const TCloudItem* TCloudTreeViewAdapter::ItemOf(const QTreeWidgetItem* node) const
{
    if (!node)
        return nullptr;
    const auto found = fItems.find(node->data(0, Qt::UserRole).toString().toStdString());
    return found == fItems.end() ? nullptr : &found->second;
}

void TCloudTreeViewAdapter::Clear()
{
    // The tree goes first: its selection signals still find the old copy.
    TreeView->clear();
    fItems.clear();
}

// Rebuilds the tree in two passes. The first copies each item into fItems by its PathLower and
// notes its parent's path; the second walks the sorted map and makes the nodes. With "/books",
// "/books/a.4md" and "/c.4md", the folder's node comes first, its file goes under it and the last
// file goes to the top. Without Storage the tree stays empty.
void TCloudTreeViewAdapter::InitTreeView()
{
    Clear();
    if (!Storage)
        return;
    std::map<std::string, std::string> parentOf;
    for (const auto& item : Storage->Items()) {
        TCloudItem copy = *item;
        // The copied pointer leads to the client's own item; the second pass sets one into fItems
        // instead, so the copies do not depend on the client's list.
        copy.Parent = nullptr;
        parentOf[item->PathLower] = item->Parent ? item->Parent->PathLower : "";
        fItems.emplace(item->PathLower, std::move(copy));
    }
    // A folder's path is a prefix of its items' paths and so comes before them in the map:
    // every parent node exists when its children are made. Anything else goes to the top.
    std::map<std::string, QTreeWidgetItem*> nodes;
    for (auto& [path, item] : fItems) {
        const auto parent = nodes.find(parentOf[path]);
        const bool placed = parent != nodes.end() && parent->first != path;
        QTreeWidgetItem* node = placed ? new QTreeWidgetItem(parent->second) : new QTreeWidgetItem(TreeView);
        // Entries of a std::map do not move, so this pointer stays valid until fItems is cleared.
        if (placed)
            item.Parent = &fItems.at(parent->first);
        node->setText(0, QString::fromStdString(item.FileName));
        node->setData(0, Qt::UserRole, QString::fromStdString(path));
        if (item.Kind == ciFolder)
            nodes[path] = node;
    }
}

TCloudStorageWindow::TCloudStorageWindow(QWidget* parent)
    : QDialog(parent), fCloudStorage(std::make_unique<TDropboxClient>(TDropboxSettings::FromEnvironment()))
{
    // FormCreate
    setObjectName("CloudStorageWindow");
    setWindowTitle("Dropbox");
    resize(746, 583);
    auto tree = [this](const char* name) {
        auto* view = Named(new QTreeWidget(this), name);
        view->setColumnCount(1);
        view->setHeaderHidden(true);
        view->setSortingEnabled(true);
        view->sortByColumn(0, Qt::AscendingOrder);
        return view;
    };
    LocalFilesTreeView = tree("LocalFilesTreeView");
    CloudFilesTreeView = tree("CloudFilesTreeView");
    LocalFileSizeLabel = Named(new QLabel(this), "LocalFileSizeLabel");
    LocalFileCreatedLabel = Named(new QLabel(this), "LocalFileCreatedLabel");
    CloudFileSizeLabel = Named(new QLabel(this), "CloudFileSizeLabel");
    CloudFileCreatedLabel = Named(new QLabel(this), "CloudFileCreatedLabel");
    OverwiteCloudFileCheckBox = Named(new QCheckBox("Overwite the file in the cloud", this), "OverwiteCloudFileCheckBox");
    OverwiteCloudFileCheckBox->setChecked(true);
    ConnectButton = Named(new QPushButton("Connect", this), "ConnectButton");
    DisconnectButton = Named(new QPushButton("Disconnect", this), "DisconnectButton");
    UploadButton = Named(new QPushButton("Upload", this), "UploadButton");
    DownloadButton = Named(new QPushButton("Download", this), "DownloadButton");
    DeleteButton = Named(new QPushButton("Delete", this), "DeleteButton");
    ForgetTokenButton = Named(new QPushButton("Forget", this), "ForgetTokenButton");
    DoneButton = Named(new QPushButton("Done", this), "DoneButton");
    HelpButton = Named(new QPushButton("?", this), "HelpButton");
    HelpButton->setToolTip("Help");
    HelpButton->setFixedWidth(32);

    auto half = [this](const char* heading, QTreeWidget* view, QLabel* size, QLabel* created, QWidget* extra) {
        auto* box = new QWidget(this);
        auto* grid = new QGridLayout(box);
        grid->setContentsMargins(0, 0, 0, 0);
        auto* title = new QLabel(heading, box);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        grid->addWidget(title, 0, 0, 1, 2);
        grid->addWidget(view, 1, 0, 1, 2);
        grid->addWidget(new QLabel("Size:", box), 2, 0);
        grid->addWidget(size, 2, 1);
        grid->addWidget(new QLabel("Created:", box), 3, 0);
        grid->addWidget(created, 3, 1);
        if (extra)
            grid->addWidget(extra, 4, 0, 1, 2);
        grid->setColumnStretch(1, 1);
        grid->setRowStretch(1, 1);
        return box;
    };
    // Each half takes half the top area (the layout keeps them equal as the window grows).
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    // A blank as tall as the check box keeps the two halves' labels level.
    auto* level = new QWidget(this);
    level->setFixedHeight(OverwiteCloudFileCheckBox->sizeHint().height());
    top->addWidget(half("Files on this device", LocalFilesTreeView, LocalFileSizeLabel, LocalFileCreatedLabel, level), 1);
    top->addWidget(
        half("Files in Dropbox", CloudFilesTreeView, CloudFileSizeLabel, CloudFileCreatedLabel, OverwiteCloudFileCheckBox), 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(HelpButton);
    for (QPushButton* b : {ConnectButton, DisconnectButton, UploadButton, DownloadButton, DeleteButton, ForgetTokenButton})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(DoneButton);
    // Everything but the progress panel lies in one container, disabled while a call runs.
    fContent = new QWidget(this);
    auto* content = new QVBoxLayout(fContent);
    content->setContentsMargins(0, 0, 0, 0);
    // Adding the layouts makes fContent the parent of the widgets in them, so disabling it
    // disables them together.
    content->addLayout(top, 1);
    content->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fContent);

    // The progress panel floats over the top area while a transfer runs.
    DownloadProgressLayout = Named(new QFrame(this), "DownloadProgressLayout");
    DownloadProgressLayout->setFrameShape(QFrame::StyledPanel);
    DownloadProgressLayout->setAutoFillBackground(true);
    DownloadProgressBar = Named(new QProgressBar(DownloadProgressLayout), "DownloadProgressBar");
    // The bar counts in thousandths because its range is an int, which the byte count of a large
    // file would not fit.
    DownloadProgressBar->setRange(0, 1000);
    DownloadProgressBar->setTextVisible(false);
    DownloadProgressLabel = Named(new QLabel(DownloadProgressLayout), "DownloadProgressLabel");
    StopTransferButton = Named(new QPushButton("Stop", DownloadProgressLayout), "StopTransferButton");
    auto* panel = new QVBoxLayout(DownloadProgressLayout);
    panel->addWidget(DownloadProgressBar);
    auto* panelRow = new QHBoxLayout;
    panelRow->addWidget(DownloadProgressLabel, 1);
    panelRow->addWidget(StopTransferButton);
    panel->addLayout(panelRow);
    DownloadProgressLayout->setFixedSize(420, 84);
    DownloadProgressLayout->hide();

    ConfirmDownloadOverwriteFile = new TConfirmDownloadOverwriteFile(this);
    AuthorizeDialog = new TAuthorizeDialog(this);
    fListener = new TOAuthRedirectListener(this);
    TMSFMXCloudTreeViewAdapter.TreeView = CloudFilesTreeView;

    DisconnectedLook();
    for (QLabel* label : {LocalFileSizeLabel, LocalFileCreatedLabel, CloudFileSizeLabel, CloudFileCreatedLabel})
        label->clear();

    // fOpenURL returns whether the address could be opened, which SignIn needs to decide if it
    // must show the address. fEbookIsOpen answers no until InstallCloudStorageWindow replaces it.
    fOpenURL = [](const std::string& address) { return QDesktopServices::openUrl(QUrl(QString::fromStdString(address))); };
    fEbookIsOpen = [](const std::string&) { return false; };

    // The handlers reach files and the service: a failure is shown once and the window
    // stays usable.
    auto guarded = [this](void (TCloudStorageWindow::*handler)()) {
        return [this, handler] {
            try {
                (this->*handler)();
            } catch (const std::exception& failure) {
                ShowCommandFailure(failure);
            }
        };
    };
    connect(ConnectButton, &QPushButton::clicked, this, guarded(&TCloudStorageWindow::ConnectButtonClick));
    connect(DisconnectButton, &QPushButton::clicked, this, guarded(&TCloudStorageWindow::DisconnectButtonClick));
    connect(UploadButton, &QPushButton::clicked, this, guarded(&TCloudStorageWindow::UploadButtonClick));
    connect(DownloadButton, &QPushButton::clicked, this, guarded(&TCloudStorageWindow::DownloadButtonClick));
    connect(DeleteButton, &QPushButton::clicked, this, guarded(&TCloudStorageWindow::DeleteButtonClick));
    connect(ForgetTokenButton, &QPushButton::clicked, this, guarded(&TCloudStorageWindow::ForgetTokenButtonClick));
    connect(DoneButton, &QPushButton::clicked, this, &TCloudStorageWindow::DoneButtonClick);
    connect(HelpButton, &QPushButton::clicked, this, &TCloudStorageWindow::HelpButtonClick);
    // Stop only asks the client to cancel; RunCall returns once the worker has really ended, and
    // Report shows no message for kCancelled.
    connect(StopTransferButton, &QPushButton::clicked, this, [this] { fCloudStorage->Cancel(); });
    connect(LocalFilesTreeView, &QTreeWidget::itemSelectionChanged, this,
            guarded(&TCloudStorageWindow::LocalFilesTreeViewChange));
    connect(CloudFilesTreeView, &QTreeWidget::itemSelectionChanged, this,
            guarded(&TCloudStorageWindow::CloudFilesTreeViewChange));
}

TCloudStorageWindow::~TCloudStorageWindow() = default;

// Prepares one showing of the window and runs it modally. The local list is read anew, but the
// cloud side is left as it was, so a connection made earlier holds across calls. helpTopic becomes
// the end of the help address and an empty one hides the help button; openEbookFileName is the
// file to preselect. Returns true when the window was closed with Done.
bool TCloudStorageWindow::Execute(const std::string& helpTopic, const std::string& documentsPath,
                                  const std::string& openEbookFileName)
{
    fHelpURL = helpTopic;
    fDocumentsPath = documentsPath;
    if (!fDocumentsPath.empty() && !fDocumentsPath.ends_with('/'))
        fDocumentsPath += '/';
    fOpenEbookFileName = openEbookFileName;
    HelpButton->setVisible(!fHelpURL.empty());
    FillLocalList();
    return RunModalDialog(*this) == QDialog::Accepted;
}

void TCloudStorageWindow::FillLocalList()
{
    LocalFilesTreeView->clear();
    std::error_code ec;
    for (fs::directory_iterator it(fDocumentsPath, ec), end; !ec && it != end; it.increment(ec)) {
        // A failure here sets ec, but the increment in the loop header sets it afresh, so one
        // unreadable entry is skipped and the listing goes on. A folder that cannot be opened
        // gives an empty list without a message.
        if (!it->is_regular_file(ec))
            continue;
        const std::string name = it->path().filename().string();
        if (!IsEbookName(name))
            continue;
        auto* node = new QTreeWidgetItem(LocalFilesTreeView);
        node->setText(0, QString::fromStdString(name));
        if (!fOpenEbookFileName.empty() && fDocumentsPath + name == fOpenEbookFileName)
            LocalFilesTreeView->setCurrentItem(node);
    }
    // Called directly because refilling the list need not change the selection, yet the labels and
    // the Upload button must match it.
    LocalFilesTreeViewChange();
}

void TCloudStorageWindow::DisconnectedLook()
{
    ConnectButton->setEnabled(true);
    for (QPushButton* b : {DisconnectButton, UploadButton, DownloadButton, DeleteButton, ForgetTokenButton})
        b->setEnabled(false);
}

void TCloudStorageWindow::ConnectedLook()
{
    ConnectButton->setEnabled(false);
    DisconnectButton->setEnabled(true);
    UploadButton->setEnabled(LocalFilesTreeView->currentItem() != nullptr);
    // CloudFilesTreeViewChange below narrows this to files; with nothing selected Download stays
    // enabled and a click just refreshes the local list.
    DownloadButton->setEnabled(true);
    DeleteButton->setEnabled(true);
    ForgetTokenButton->setEnabled(true);
    CloudFilesTreeViewChange();
}

// Shows the current local file's size and date. Upload is switched off first and comes back only
// when a file is current, can be examined and the window is connected, so each early return leaves
// it off.
void TCloudStorageWindow::LocalFilesTreeViewChange()
{
    UploadButton->setEnabled(false);
    LocalFileSizeLabel->clear();
    LocalFileCreatedLabel->clear();
    QTreeWidgetItem* node = LocalFilesTreeView->currentItem();
    if (!node)
        return;
    const std::string file = fDocumentsPath + node->text(0).toStdString();
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return;
    LocalFileSizeLabel->setText(Thousands(info.st_size));
    LocalFileCreatedLabel->setText(DateAndTime(QDateTime::fromSecsSinceEpoch(info.st_mtime)));
    if (Authenticated)
        UploadButton->setEnabled(true);
}

// Shows the current cloud item's size and date and allows Download for files only. CreationDate is
// used unless it is 0, then ModifiedDate; with both 0 the date stays blank.
void TCloudStorageWindow::CloudFilesTreeViewChange()
{
    const TCloudItem* item = TMSFMXCloudTreeViewAdapter.ItemOf(CloudFilesTreeView->currentItem());
    if (!item) {
        CloudFileSizeLabel->clear();
        CloudFileCreatedLabel->clear();
        return;
    }
    const std::int64_t date = item->CreationDate != 0 ? item->CreationDate : item->ModifiedDate;
    CloudFileCreatedLabel->setText(date != 0 ? DateAndTime(QDateTime::fromSecsSinceEpoch(date)) : QString());
    CloudFileSizeLabel->setText(item->Kind == ciFile ? Thousands(item->Size) : QString());
    DownloadButton->setEnabled(Authenticated && item->Kind == ciFile);
}

// Runs one service call on a worker thread and returns how it ended, with exceptions turned into
// the outcome. The worker is joined before the return, so the call may use the caller's locals by
// reference. Meanwhile the nested loop still delivers events such as Stop, a resize or a close.
// The call must not touch widgets; transfers report through PostProgress.
TCloudStorageWindow::TCallOutcome TCloudStorageWindow::RunCall(const std::function<void()>& call, const QString& what)
{
    TCallOutcome outcome;
    std::atomic<bool> done{false};
    QEventLoop loop;
    fBusy = true;
    fContent->setEnabled(false);
    // Every call shows Stop; a transfer has shown the panel with its own progress.
    const bool ownPanel = DownloadProgressLayout->isHidden();
    if (ownPanel) {
        ShowProgressPanel();
        // A range of 0 to 0 makes the bar a busy indicator, for calls without a known length; the
        // transfers' range is restored afterwards.
        DownloadProgressBar->setRange(0, 0);
        DownloadProgressLabel->setText(what);
    }
    // Must come before the worker starts: a cancellation left from the last call would stop this
    // one, and one requested from here on must not be wiped out.
    fCloudStorage->Http().ResetCancel();
    std::thread worker([&] {
        try {
            call();
        } catch (const ECloudProblem& problem) {
            outcome.Succeeded = false;
            outcome.Kind = problem.Kind();
            outcome.Error = problem.what();
        } catch (const std::exception& problem) {
            outcome.Succeeded = false;
            outcome.Error = problem.what();
        }
        done = true;
        // The quit goes through the event queue, so it also works when the worker ends before exec
        // is entered; a direct quit would be lost then.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec();
    // Without the cancel, join would wait until the call had run its full course.
    if (!done)
        fCloudStorage->Cancel();   // the application is quitting
    worker.join();
    if (ownPanel) {
        HideProgressPanel();
        DownloadProgressBar->setRange(0, 1000);
    }
    fContent->setEnabled(true);
    fBusy = false;
    return outcome;
}

// Deals with the outcome of a call and passes on whether it succeeded. A kSignedOut failure
// disconnects without keeping the tokens, a cancelled call is silent, and other failures show
// their text. It must run after RunCall, when fBusy is false again and the content is enabled.
bool TCloudStorageWindow::Report(const TCallOutcome& outcome)
{
    if (outcome.Kind == ECloudProblem::kSignedOut && !outcome.Succeeded)
        Disconnect(false);
    if (!outcome.Succeeded && outcome.Kind != ECloudProblem::kCancelled)
        ShowModalErrorMessage(outcome.Error);
    // The user closed the window while the call ran: it has been stopped, so the window goes.
    if (fCloseWhenStopped) {
        // Cleared, so that the next showing of the window is not closed by its first call.
        fCloseWhenStopped = false;
        QDialog::reject();
    }
    return outcome.Succeeded;
}

bool TCloudStorageWindow::RunOnWorker(const std::function<void()>& call, const QString& what)
{
    return Report(RunCall(call, what));
}

// Settings are read afresh on each click, and the token file lies in the ebook folder. The browser
// sign-in runs only when Connect reports false, and the listing follows only when one of the two
// succeeded.
void TCloudStorageWindow::ConnectButtonClick()
{
    TDropboxClient& storage = *fCloudStorage;
    storage.Settings = TDropboxSettings::FromEnvironment();
    storage.TokenFileName = fDocumentsPath + "dropbox.ini";
    if (storage.Settings.AppKey.empty()) {
        ShowModalErrorMessage("No Dropbox application key is set (ORVANTA_DROPBOX_APP_KEY).");
        return;
    }
    if (!storage.Connect() && !SignIn())
        return;
    ListAndShow();
}

// Runs the browser sign-in, OAuth with a PKCE verifier, and returns true once the code has been
// exchanged. Only the verifier's challenge goes into the address; the verifier itself is sent with
// the exchange, which ties the code to this attempt. The listener must be ready before the browser
// opens, or the redirect would find nothing to answer it. A nested loop waits until the listener
// reports or the user closes the dialog.
bool TCloudStorageWindow::SignIn()
{
    TDropboxClient& storage = *fCloudStorage;
    // The browser would follow any address; the sign-in page is the service's own, over https.
    if (!IsSecureOrLoopbackAddress(storage.Settings.AuthorizeServer + "/")) {
        ShowModalErrorMessage("The Dropbox sign-in address " + storage.Settings.AuthorizeServer +
                              " is refused: only https is used (plain http only on this computer).");
        return false;
    }
    const std::string verifier = MakeCodeVerifier();
    const std::string state = MakeCodeVerifier();
    if (!fListener->Listen(storage.Settings.RedirectPort, state)) {
        ShowModalErrorMessage("The sign-in cannot receive its answer: port " + std::to_string(storage.Settings.RedirectPort) +
                              " of this computer is in use.");
        return false;
    }
    // OAuth expects the exchange to name the same redirect address as the sign-in page, so one
    // value serves both.
    const std::string redirectUri = fListener->RedirectUri();
    const std::string address = storage.AuthorizeAddress(redirectUri, state, CodeChallengeOf(verifier));
    std::string code, error;
    bool received = false;
    QEventLoop loop;
    auto arrived = connect(fListener, &TOAuthRedirectListener::Received, this,
                           [&](const std::string& c, const std::string& e) {
                               code = c;
                               error = e;
                               received = true;
                               AuthorizeDialog->accept();
                           });
    auto closed = connect(AuthorizeDialog, &QDialog::finished, &loop, &QEventLoop::quit);
    AuthorizeDialog->HideSignInAddress();
    AuthorizeDialog->open();
    if (!fOpenURL(address))
        AuthorizeDialog->ShowSignInAddress(address);
    // If the dialog is already closed, finished has fired and exec would wait with nothing left to
    // end it.
    if (AuthorizeDialog->isVisible())
        loop.exec();
    // The lambda holds references to locals of this method and the listener outlives them, so the
    // connection must be cut.
    disconnect(arrived);
    disconnect(closed);
    AuthorizeDialog->hide();
    fListener->Close();
    if (received && !error.empty())
        fListener->Finish("Orvanta was not given access to Dropbox. You can close this page.");
    if (received && error == "access_denied")
        TMSFMXCloudDropBoxAccessDenied();
    else if (received && !error.empty())
        ShowModalErrorMessage("The Dropbox sign-in failed: " + error);
    if (!received || code.empty()) {
        TMSFMXCloudDropBoxAuthFormClose();
        return false;
    }
    // The browser waits for the outcome of the exchange and shows it.
    const TCallOutcome outcome =
        RunCall([&] { storage.ExchangeCode(code, verifier, redirectUri); }, "Signing in to Dropbox...");
    if (outcome.Succeeded)
        fListener->Finish("Orvanta is signed in to Dropbox. You can close this page.");
    else if (outcome.Kind == ECloudProblem::kCancelled)
        fListener->Finish("The sign-in was stopped in Orvanta. You can close this page.");
    else
        fListener->Finish("Orvanta could not sign in to Dropbox: " + outcome.Error);
    // Report comes last because it may show a message or close the window, and the browser page
    // should have its answer first.
    return Report(outcome);
}

// Loads the account's items and shows them. When the first listing fails, the window goes back to
// disconnected but the client keeps its tokens for another try; after a kSignedOut failure, Report
// has already disconnected without keeping them.
void TCloudStorageWindow::ListAndShow()
{
    TMSFMXCloudTreeViewAdapter.Clear();
    if (RunOnWorker([this] { fCloudStorage->ListFolder(); }, "Listing your Dropbox..."))
        TMSFMXCloudDropBoxConnected();
    else if (!Authenticated)
        Disconnect(true);
}

// The tokens are saved only after a listing has succeeded. A failure to save is shown but does not
// undo the connection. Storage must be set before InitTreeView, which otherwise leaves the tree
// empty.
void TCloudStorageWindow::TMSFMXCloudDropBoxConnected()
{
    Authenticated = true;
    try {
        fCloudStorage->SaveTokens();
    } catch (const std::exception& problem) {
        ShowModalErrorMessage(problem.what());
    }
    TMSFMXCloudTreeViewAdapter.Storage = fCloudStorage.get();
    TMSFMXCloudTreeViewAdapter.InitTreeView();
    ConnectedLook();
}

void TCloudStorageWindow::TMSFMXCloudDropBoxAccessDenied() { ShowModalErrorMessage("Dropbox access denied"); }

void TCloudStorageWindow::TMSFMXCloudDropBoxAuthFormClose()
{
    if (!Authenticated)
        Disconnect(false);
}

// Returns the window to its disconnected state. keepTokens decides only whether the client is
// disconnected too; the window side is cleared in either case. Storage becomes null, so
// InitTreeView shows nothing until a new listing has succeeded.
void TCloudStorageWindow::Disconnect(bool keepTokens)
{
    if (!keepTokens)
        fCloudStorage->Disconnect();
    Authenticated = false;
    fSelectedCloudItem.reset();
    TMSFMXCloudTreeViewAdapter.Storage = nullptr;
    TMSFMXCloudTreeViewAdapter.Clear();
    DisconnectedLook();
    CloudFileSizeLabel->clear();
    CloudFileCreatedLabel->clear();
}

void TCloudStorageWindow::DisconnectButtonClick() { Disconnect(false); }

// After an upload or a deletion: the disconnected look, then the account listed afresh
// with the tokens in hand (they may have been forgotten in the file meanwhile).
void TCloudStorageWindow::Reconnect()
{
    Disconnect(true);
    ListAndShow();
}

void TCloudStorageWindow::ShowProgressPanel()
{
    DownloadProgressBar->setValue(0);
    DownloadProgressLabel->clear();
    // -1 means nothing has been posted yet, so the first progress of each transfer goes out.
    fLastPosted = -1;
    CenterProgressPanel();
    DownloadProgressLayout->show();
    DownloadProgressLayout->raise();
}

void TCloudStorageWindow::HideProgressPanel()
{
    DownloadProgressLayout->hide();
    DownloadProgressLabel->clear();
}

void TCloudStorageWindow::CenterProgressPanel()
{
    // A third of the spare height puts the panel above the middle: in a window 583 pixels high,
    // the 84 pixel panel sits at (583 - 84) / 3 = 166.
    DownloadProgressLayout->move((width() - DownloadProgressLayout->width()) / 2,
                                 (height() - DownloadProgressLayout->height()) / 3);
}

void TCloudStorageWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    CenterProgressPanel();
}

// Escape and the window's close button arrive here. During a call the base version must not run,
// since RunCall still waits in its nested loop; Report picks up the flag afterwards.
void TCloudStorageWindow::reject()
{
    // Closing stops the running call; the window goes once it has ended.
    if (!fBusy) {
        QDialog::reject();
        return;
    }
    fCloseWhenStopped = true;
    fCloudStorage->Cancel();
}

// The client's progress callbacks call this during a transfer on the worker thread, so it touches
// no widget and queues the update.
void TCloudStorageWindow::PostProgress(std::int64_t position, std::int64_t total, bool download)
{
    // At most one update per 0.5 % (and the last), so the GUI thread is not flooded.
    const std::int64_t step = std::max<std::int64_t>(1, total / 200);
    const std::int64_t last = fLastPosted;
    if (last >= 0 && position - last < step && position != total)
        return;
    fLastPosted = position;
    QMetaObject::invokeMethod(
        this,
        [this, position, total, download] {
            if (download)
                TMSFMXCloudDropBoxDownloadProgress(position, total);
            else
                TMSFMXCloudDropBoxUploadProgress(position, total);
        },
        Qt::QueuedConnection);
}

void TCloudStorageWindow::TMSFMXCloudDropBoxDownloadProgress(std::int64_t position, std::int64_t total)
{
    // Queued updates can arrive after the transfer has ended; the flag keeps them from writing to
    // a panel that is hidden or used by another call.
    if (!IsDownloading)
        return;
    // With 250,000 of 1,000,000 bytes the bar stands at 250; a total of 0 gives 0 and avoids the
    // division.
    DownloadProgressBar->setValue(total > 0 ? int(position * 1000 / total) : 0);
    DownloadProgressLabel->setText(Thousands(position) + " of " + Thousands(total) + " downloaded");
}

void TCloudStorageWindow::TMSFMXCloudDropBoxUploadProgress(std::int64_t position, std::int64_t total)
{
    if (!IsUploading)
        return;
    DownloadProgressBar->setValue(total > 0 ? int(position * 1000 / total) : 0);
    DownloadProgressLabel->setText(Thousands(position) + " of " + Thousands(total) + " uploaded");
}

// Downloads the current cloud file into the ebook folder. The checks come first, and each one that
// fails returns before anything is written. Then a temporary file gets its mode, the content and
// the cloud item's date, and is renamed over the target, so the old file stays whole until the new
// one is complete.
void TCloudStorageWindow::DownloadButtonClick()
{
    const TCloudItem* selected = TMSFMXCloudTreeViewAdapter.ItemOf(CloudFilesTreeView->currentItem());
    if (!selected || selected->Kind == ciFolder) {
        FillLocalList();
        return;
    }
    // The pointer leads into the adapter's map, which a Disconnect empties; the copy stays valid
    // throughout.
    const TCloudItem item = *selected;
    const std::string name = item.FileName;
    if (!IsSafeLocalName(name)) {
        ShowModalErrorMessage("This cloud file's name cannot be used as a file name here: " + name);
        return;
    }
    if (IsProgramFileName(name)) {
        ShowModalErrorMessage("The file " + name + " is one of Orvanta's own files in this folder; a cloud file of "
                              "that name is not downloaded.");
        return;
    }
    const std::string local = fDocumentsPath + name;
    std::error_code ec;
    // SQLite would play a journal left beside the ebook into the new file and damage it.
    for (const char* companion : {"-journal", "-wal"}) {
        if (fs::exists(local + companion, ec)) {
            ShowModalErrorMessage(name + " cannot be replaced now: " + name + companion +
                                  " lies beside it (the ebook is open in a program, or was not closed cleanly). "
                                  "Open and close the ebook in Orvanta, then download again.");
            return;
        }
    }
    const bool exists = fs::exists(local, ec);
    if (exists && fEbookIsOpen(local)) {
        ShowModalErrorMessage("Close this ebook before downloading over it.");
        return;
    }
    if (exists && RunModalDialog(*ConfirmDownloadOverwriteFile) != QDialog::Accepted)
        return;
    const std::int64_t date = item.CreationDate != 0 ? item.CreationDate : item.ModifiedDate;

    // The download goes into a temporary file beside the target, which replaces the target
    // only once it is complete.
    std::string temporary = fDocumentsPath + ".dropbox-download-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        ShowModalErrorMessage("The file " + local + " could not be written.");
        return;
    }
    // mkstemp creates a file that only its owner can use, so the mode is set by hand: that of the
    // file being replaced, or NewFileMode for a new one.
    struct stat old {};
    mode_t mode;
    if (exists && ::stat(local.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        mode = static_cast<mode_t>(NewFileMode());
    }
    ::fchmod(fd, mode);
    ::close(fd);

    // Shown before RunOnWorker, so that RunCall finds the panel visible and leaves its range and
    // text to the progress handlers.
    ShowProgressPanel();
    IsDownloading = true;
    TDropboxClient& storage = *fCloudStorage;
    storage.OnDownloadProgress = [this](std::int64_t p, std::int64_t t) { PostProgress(p, t, true); };
    const bool ok = RunOnWorker([&] { storage.Download(item, temporary); });
    storage.OnDownloadProgress = nullptr;
    HideProgressPanel();
    IsDownloading = false;
    if (!ok) {
        fs::remove(temporary, ec);
        return;
    }
    // Set after the download, because writing changes the file's time; the rename keeps it.
    if (date != 0) {
        const timespec times[2] = {{time_t(date), 0}, {time_t(date), 0}};
        ::utimensat(AT_FDCWD, temporary.c_str(), times, 0);
    }
    fs::rename(temporary, local, ec);
    if (ec) {
        fs::remove(temporary, ec);
        ShowModalErrorMessage("The file " + local + " could not be replaced.");
        return;
    }
    ShowModalMessage("File " + name + " downloaded");
    FillLocalList();
}

// Sends the current local file to the cloud folder that is selected, or to the parent of the
// selected file; with nothing selected, or a file without a parent, Upload gets no folder. After a
// success Reconnect lists the account afresh.
void TCloudStorageWindow::UploadButtonClick()
{
    QTreeWidgetItem* localNode = LocalFilesTreeView->currentItem();
    if (!localNode || !Authenticated)
        return;
    const std::string localName = localNode->text(0).toStdString();
    ShowProgressPanel();
    const TCloudItem* selected = TMSFMXCloudTreeViewAdapter.ItemOf(CloudFilesTreeView->currentItem());
    const TCloudItem* target = !selected ? nullptr : selected->Kind == ciFolder ? selected : selected->Parent;
    // A copy: the adapter's list is rebuilt below while the upload's item is in use.
    const std::optional<TCloudItem> folder = target ? std::optional<TCloudItem>(*target) : std::nullopt;
    IsUploading = true;
    TDropboxClient& storage = *fCloudStorage;
    storage.UploadMode = OverwiteCloudFileCheckBox->isChecked() ? umOverwrite : umAdd;
    storage.OnUploadProgress = [this](std::int64_t p, std::int64_t t) { PostProgress(p, t, false); };
    TCloudItem* uploaded = nullptr;
    const bool ok =
        RunOnWorker([&] { uploaded = storage.Upload(folder ? &*folder : nullptr, fDocumentsPath + localName); });
    storage.OnUploadProgress = nullptr;
    if (ok && uploaded)
        TMSFMXCloudTreeViewAdapter.InitTreeView();
    IsUploading = false;
    HideProgressPanel();
    if (!ok || !uploaded)
        return;
    ShowModalMessage("File " + localName + " uploaded");
    Reconnect();
}

// Deletes the current cloud item after a question, then lists the account afresh. The item is
// copied into fSelectedCloudItem, so the worker does not depend on the tree. The reference to that
// copy must not be used after RunOnWorker: a kSignedOut failure disconnects, which resets it.
void TCloudStorageWindow::DeleteButtonClick()
{
    const TCloudItem* selected = TMSFMXCloudTreeViewAdapter.ItemOf(CloudFilesTreeView->currentItem());
    if (!selected)
        return;
    fSelectedCloudItem = *selected;
    const TCloudItem& item = *fSelectedCloudItem;
    if (!AskYesNo("Are you sure you want to delete \"" + item.FileName + "\" from the cloud?"))
        return;
    const bool ok = RunOnWorker([&] { fCloudStorage->Delete(item); },
                                QString::fromStdString("Deleting " + item.FileName + "..."));
    fSelectedCloudItem.reset();
    if (!ok)
        return;
    TMSFMXCloudTreeViewAdapter.InitTreeView();
    Reconnect();
}

// Clears the stored account after a question. The window stays connected, because neither
// Authenticated nor the tree changes, and the tokens in hand can still serve Reconnect.
void TCloudStorageWindow::ForgetTokenButtonClick()
{
    if (!AskYesNo("Are you sure you want to forget this Dropbox account?"))
        return;
    try {
        fCloudStorage->ClearTokens();
    } catch (const std::exception& problem) {
        ShowModalErrorMessage(problem.what());
        return;
    }
    ShowModalMessage("Dropbox account information has been cleared.");
}

void TCloudStorageWindow::DoneButtonClick() { accept(); }

void TCloudStorageWindow::HelpButtonClick() { fOpenURL(MakerWebSite() + "/orvanta-desktop/" + fHelpURL); }

namespace {

// The main window carries its cloud window as a dynamic property of this name, which
// CloudStorageWindowOf reads back.
const char* const kPropertyName = "orvantaCloudStorageWindow";

} // namespace

// Registers a function that gives a main window its own cloud window, stores it there and ties the
// menu command to it. The main window is the Qt parent and so deletes it, which keeps the raw
// pointer in the command handler valid while that window lives.
void InstallCloudStorageWindow()
{
    AddMainWindowExtension([](TORVMainForm& mainWindow) {
        auto* window = new TCloudStorageWindow(&mainWindow);
        mainWindow.setProperty(kPropertyName, QVariant::fromValue(static_cast<QObject*>(window)));
        // The QPointer turns null when the main window is destroyed; the callback then answers no
        // instead of using a dangling pointer.
        QPointer<TORVMainForm> main = &mainWindow;
        window->fEbookIsOpen = [main](const std::string& fileName) {
            if (!main || !main->EbookWindowRegistry())
                return false;
            // Both names go through CanonicalEbookPath, so that the comparison does not hang on
            // how a path was spelled.
            const std::string wanted = CanonicalEbookPath(fileName);
            for (TEbookWindow* open : main->EbookWindowRegistry()->EbookWindows())
                if (CanonicalEbookPath(open->GetFileName()) == wanted)
                    return true;
            return false;
        };
        // The folder is read from the preferences at each command, so a change there counts at the
        // next opening; the empty last argument preselects no ebook.
        mainWindow.ApplicationMenu()->SetMainCommandHandler(TMainCommand::kDropbox, [window] {
            window->Execute("dropbox-window", gPreferences.BookFolder, "");
        });
    });
}

// Null when no cloud window was installed, because an unset property gives a null pointer and
// qobject_cast passes null through.
TCloudStorageWindow* CloudStorageWindowOf(const TORVMainForm& mainWindow)
{
    return qobject_cast<TCloudStorageWindow*>(mainWindow.property(kPropertyName).value<QObject*>());
}
