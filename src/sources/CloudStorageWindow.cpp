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

bool IsEbookName(const std::string& name)
{
    const bool ebook = name.find(".4MD") != std::string::npos || name.find(".4md") != std::string::npos;
    const bool journal = name.find(".4md-journal") != std::string::npos || name.find(".4MD-journal") != std::string::npos;
    return ebook && !journal;
}

// A cloud name used as a local file name must stay one name inside the folder.
bool IsSafeLocalName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

} // namespace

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

TAuthorizeDialog::TAuthorizeDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("AuthorizeDialog");
    setWindowTitle("Authorize");
    auto* text = new QLabel("Sign in to Dropbox in your web browser and allow Orvanta to use your files.\n"
                            "This window closes itself once the browser has handed the sign-in back.",
                            this);
    text->setWordWrap(true);
    CloseButton = Named(new QPushButton("Close", this), "CloseButton");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CloseButton);
    layout->addLayout(buttons);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
}

TCloudItem* TCloudTreeViewAdapter::ItemOf(const QTreeWidgetItem* node)
{
    return node ? reinterpret_cast<TCloudItem*>(node->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

void TCloudTreeViewAdapter::InitTreeView()
{
    TreeView->clear();
    if (!Storage)
        return;
    std::map<const TCloudItem*, QTreeWidgetItem*> nodes;
    std::function<QTreeWidgetItem*(TCloudItem*)> nodeOf = [&](TCloudItem* item) -> QTreeWidgetItem* {
        if (auto found = nodes.find(item); found != nodes.end())
            return found->second;
        QTreeWidgetItem* node = item->Parent ? new QTreeWidgetItem(nodeOf(item->Parent)) : new QTreeWidgetItem(TreeView);
        node->setText(0, QString::fromStdString(item->FileName));
        node->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(item)));
        nodes[item] = node;
        return node;
    };
    for (const auto& item : Storage->Items())
        nodeOf(item.get());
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
    content->addLayout(top, 1);
    content->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fContent);

    // The progress panel floats over the top area while a transfer runs.
    DownloadProgressLayout = Named(new QFrame(this), "DownloadProgressLayout");
    DownloadProgressLayout->setFrameShape(QFrame::StyledPanel);
    DownloadProgressLayout->setAutoFillBackground(true);
    DownloadProgressBar = Named(new QProgressBar(DownloadProgressLayout), "DownloadProgressBar");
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

    fOpenURL = [](const std::string& address) { QDesktopServices::openUrl(QUrl(QString::fromStdString(address))); };
    fEbookIsOpen = [](const std::string&) { return false; };

    connect(ConnectButton, &QPushButton::clicked, this, &TCloudStorageWindow::ConnectButtonClick);
    connect(DisconnectButton, &QPushButton::clicked, this, &TCloudStorageWindow::DisconnectButtonClick);
    connect(UploadButton, &QPushButton::clicked, this, &TCloudStorageWindow::UploadButtonClick);
    connect(DownloadButton, &QPushButton::clicked, this, &TCloudStorageWindow::DownloadButtonClick);
    connect(DeleteButton, &QPushButton::clicked, this, &TCloudStorageWindow::DeleteButtonClick);
    connect(ForgetTokenButton, &QPushButton::clicked, this, &TCloudStorageWindow::ForgetTokenButtonClick);
    connect(DoneButton, &QPushButton::clicked, this, &TCloudStorageWindow::DoneButtonClick);
    connect(HelpButton, &QPushButton::clicked, this, &TCloudStorageWindow::HelpButtonClick);
    connect(StopTransferButton, &QPushButton::clicked, this, [this] { fCloudStorage->Cancel(); });
    connect(LocalFilesTreeView, &QTreeWidget::itemSelectionChanged, this, &TCloudStorageWindow::LocalFilesTreeViewChange);
    connect(CloudFilesTreeView, &QTreeWidget::itemSelectionChanged, this, &TCloudStorageWindow::CloudFilesTreeViewChange);
}

TCloudStorageWindow::~TCloudStorageWindow() = default;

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
    DownloadButton->setEnabled(true);
    DeleteButton->setEnabled(true);
    ForgetTokenButton->setEnabled(true);
    CloudFilesTreeViewChange();
}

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

void TCloudStorageWindow::CloudFilesTreeViewChange()
{
    const TCloudItem* item = TCloudTreeViewAdapter::ItemOf(CloudFilesTreeView->currentItem());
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

bool TCloudStorageWindow::RunOnWorker(const std::function<void()>& call)
{
    std::string error;
    ECloudProblem::TKind kind = ECloudProblem::kFailed;
    bool failed = false;
    std::atomic<bool> done{false};
    QEventLoop loop;
    fBusy = true;
    fContent->setEnabled(false);
    fCloudStorage->Http().ResetCancel();
    std::thread worker([&] {
        try {
            call();
        } catch (const ECloudProblem& problem) {
            failed = true;
            kind = problem.Kind();
            error = problem.what();
        } catch (const std::exception& problem) {
            failed = true;
            error = problem.what();
        }
        done = true;
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec();
    if (!done)
        fCloudStorage->Cancel();   // the application is quitting
    worker.join();
    fContent->setEnabled(true);
    fBusy = false;
    if (!failed)
        return true;
    if (kind == ECloudProblem::kSignedOut) {
        Disconnect(false);
        ShowModalErrorMessage(error);
    } else if (kind == ECloudProblem::kFailed) {
        ShowModalErrorMessage(error);
    }
    return false;
}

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

bool TCloudStorageWindow::SignIn()
{
    TDropboxClient& storage = *fCloudStorage;
    const std::string verifier = MakeCodeVerifier();
    const std::string state = MakeCodeVerifier();
    if (!fListener->Listen(storage.Settings.RedirectPort, state)) {
        ShowModalErrorMessage("The sign-in cannot receive its answer: port " + std::to_string(storage.Settings.RedirectPort) +
                              " of this computer is in use.");
        return false;
    }
    const std::string redirectUri = fListener->RedirectUri();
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
    AuthorizeDialog->open();
    fOpenURL(storage.AuthorizeAddress(redirectUri, state, CodeChallengeOf(verifier)));
    if (AuthorizeDialog->isVisible())
        loop.exec();
    disconnect(arrived);
    disconnect(closed);
    AuthorizeDialog->hide();
    fListener->Close();
    if (received && error == "access_denied")
        TMSFMXCloudDropBoxAccessDenied();
    else if (received && !error.empty())
        ShowModalErrorMessage("The Dropbox sign-in failed: " + error);
    if (!received || code.empty()) {
        TMSFMXCloudDropBoxAuthFormClose();
        return false;
    }
    return RunOnWorker([&] { storage.ExchangeCode(code, verifier, redirectUri); });
}

void TCloudStorageWindow::ListAndShow()
{
    CloudFilesTreeView->clear();
    if (RunOnWorker([this] { fCloudStorage->ListFolder(); }))
        TMSFMXCloudDropBoxConnected();
    else if (!Authenticated)
        Disconnect(true);
}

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

void TCloudStorageWindow::Disconnect(bool keepTokens)
{
    if (!keepTokens)
        fCloudStorage->Disconnect();
    Authenticated = false;
    fSelectedCloudItem = nullptr;
    TMSFMXCloudTreeViewAdapter.Storage = nullptr;
    CloudFilesTreeView->clear();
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
    DownloadProgressLayout->move((width() - DownloadProgressLayout->width()) / 2,
                                 (height() - DownloadProgressLayout->height()) / 3);
}

void TCloudStorageWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    CenterProgressPanel();
}

void TCloudStorageWindow::reject()
{
    // Closing waits for the running call; "Stop" ends a transfer.
    if (!fBusy)
        QDialog::reject();
}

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
    if (!IsDownloading)
        return;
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

void TCloudStorageWindow::DownloadButtonClick()
{
    TCloudItem* item = TCloudTreeViewAdapter::ItemOf(CloudFilesTreeView->currentItem());
    if (!item || item->Kind == ciFolder) {
        FillLocalList();
        return;
    }
    const std::string name = item->FileName;
    if (!IsSafeLocalName(name)) {
        ShowModalErrorMessage("This cloud file's name cannot be used as a file name here: " + name);
        return;
    }
    const std::string local = fDocumentsPath + name;
    std::error_code ec;
    const bool exists = fs::exists(local, ec);
    if (exists && fEbookIsOpen(local)) {
        ShowModalErrorMessage("Close this ebook before downloading over it.");
        return;
    }
    if (exists && RunModalDialog(*ConfirmDownloadOverwriteFile) != QDialog::Accepted)
        return;
    const std::int64_t date = item->CreationDate != 0 ? item->CreationDate : item->ModifiedDate;

    // The download goes into a temporary file beside the target, which replaces the target
    // only once it is complete.
    std::string temporary = fDocumentsPath + ".dropbox-download-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        ShowModalErrorMessage("The file " + local + " could not be written.");
        return;
    }
    struct stat old {};
    mode_t mode;
    if (exists && ::stat(local.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    ::close(fd);

    ShowProgressPanel();
    IsDownloading = true;
    TDropboxClient& storage = *fCloudStorage;
    storage.OnDownloadProgress = [this](std::int64_t p, std::int64_t t) { PostProgress(p, t, true); };
    const bool ok = RunOnWorker([&] { storage.Download(*item, temporary); });
    storage.OnDownloadProgress = nullptr;
    HideProgressPanel();
    IsDownloading = false;
    if (!ok) {
        fs::remove(temporary, ec);
        return;
    }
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

void TCloudStorageWindow::UploadButtonClick()
{
    QTreeWidgetItem* localNode = LocalFilesTreeView->currentItem();
    if (!localNode || !Authenticated)
        return;
    const std::string localName = localNode->text(0).toStdString();
    ShowProgressPanel();
    TCloudItem* selected = TCloudTreeViewAdapter::ItemOf(CloudFilesTreeView->currentItem());
    TCloudItem* folder = !selected ? nullptr : selected->Kind == ciFolder ? selected : selected->Parent;
    IsUploading = true;
    TDropboxClient& storage = *fCloudStorage;
    storage.UploadMode = OverwiteCloudFileCheckBox->isChecked() ? umOverwrite : umAdd;
    storage.OnUploadProgress = [this](std::int64_t p, std::int64_t t) { PostProgress(p, t, false); };
    TCloudItem* uploaded = nullptr;
    const bool ok = RunOnWorker([&] { uploaded = storage.Upload(folder, fDocumentsPath + localName); });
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

void TCloudStorageWindow::DeleteButtonClick()
{
    fSelectedCloudItem = TCloudTreeViewAdapter::ItemOf(CloudFilesTreeView->currentItem());
    if (!fSelectedCloudItem)
        return;
    if (!AskYesNo("Are you sure you want to delete \"" + fSelectedCloudItem->FileName + "\" from the cloud?"))
        return;
    TCloudItem* item = fSelectedCloudItem;
    const bool ok = RunOnWorker([&] { fCloudStorage->Delete(*item); });
    fSelectedCloudItem = nullptr;
    if (!ok)
        return;
    TMSFMXCloudTreeViewAdapter.InitTreeView();
    Reconnect();
}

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

const char* const kPropertyName = "orvantaCloudStorageWindow";

} // namespace

void InstallCloudStorageWindow()
{
    AddMainWindowExtension([](TORVMainForm& mainWindow) {
        auto* window = new TCloudStorageWindow(&mainWindow);
        mainWindow.setProperty(kPropertyName, QVariant::fromValue(static_cast<QObject*>(window)));
        QPointer<TORVMainForm> main = &mainWindow;
        window->fEbookIsOpen = [main](const std::string& fileName) {
            if (!main || !main->EbookWindowRegistry())
                return false;
            const std::string wanted = CanonicalEbookPath(fileName);
            for (TEbookWindow* open : main->EbookWindowRegistry()->EbookWindows())
                if (CanonicalEbookPath(open->GetFileName()) == wanted)
                    return true;
            return false;
        };
        mainWindow.ApplicationMenu()->SetMainCommandHandler(TMainCommand::kDropbox, [window] {
            window->Execute("dropbox-window", gPreferences.BookFolder, "");
        });
    });
}

TCloudStorageWindow* CloudStorageWindowOf(const TORVMainForm& mainWindow)
{
    return qobject_cast<TCloudStorageWindow*>(mainWindow.property(kPropertyName).value<QObject*>());
}
