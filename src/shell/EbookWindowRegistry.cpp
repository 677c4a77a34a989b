/*
 * Opens, tracks and closes ebook windows for the main window, and starts and stops the one chess
 * engine. The commands for opening and creating check the chosen name and then go through
 * OpenEbookWindow, which adds a window to the registry only after its database has opened. The
 * vector of windows and the rows of the list box run in parallel, so each add, remove and rename
 * must treat both alike. Windows report back through the host interface when they gain or lose
 * focus, change their name or leave, and the menus follow the focused window. Pickers, the replace
 * question and the window maker are function members that the constructor fills with the Qt
 * versions.
 */
#include "EbookWindowRegistry.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "ApplicationMenu.h"
#include "ChessEngineController.h"
#include "EbookWindow.h"
#include "Globals.h"
#include "Utils.h"

namespace fs = std::filesystem;

namespace {

// The cast to unsigned char matters: toupper is undefined for negative values, which the bytes of
// a UTF-8 name can be where char is signed.
std::string AsciiUpper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string WithoutFolder(const std::string& fileName) { return fs::path(fileName).filename().string(); }

// Restores the default cursor however the caller leaves.
struct TBusyCursor {
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
};

QString QtFilter(const std::string& filter)
{
    // "caption|patterns|caption|patterns" becomes "caption (patterns);;caption (patterns)".
    QStringList parts = QString::fromStdString(filter).split('|');
    QStringList entries;
    // The step of two takes a caption with its patterns; a last caption without patterns is
    // dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        entries << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
    return entries.join(";;");
}

} // namespace

std::string DebugCodeWord()
{
    const char* setting = std::getenv("ORVANTA_DEBUG_CODE_WORD");
    // An empty setting counts as unset. An empty word would be found in every file name, and each
    // attempt to open an ebook would switch on debug mode instead.
    return setting && *setting ? std::string(setting) : std::string(kDefaultDebugCodeWord);
}

// Symbolic links are resolved for the part of the path that exists and the rest is only
// normalised, so a file that is not there yet also gets a usable form. In the folder /home/u,
// "Books/../a.4MD" gives "/home/u/a.4MD" when Books is an ordinary folder. Errors don't throw: the
// fallback is the normalised absolute path, or the name as given if even that can't be made.
std::string CanonicalEbookPath(const std::string& fileName)
{
    std::error_code ec;
    fs::path absolute = fs::absolute(fileName, ec);
    if (ec)
        return fileName;
    fs::path canonical = fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal().string() : canonical.string();
}

// The registry is a child of the main window and is deleted with it. It makes itself the host that
// ebook windows report to, so it must exist before the first of them is opened. The list box and
// the button may be null; the code that uses them checks.
TEbookWindowRegistry::TEbookWindowRegistry(QWidget* mainWindow, QListWidget* ebookListBox,
                                           QPushButton* openGroupOfEbooksButton)
    : QObject(mainWindow),
      fRunFilePicker(RunQtEbookFilePicker),
      fRunConfirmReplace(RunQtConfirmReplaceEbookDialog),
      fMakeEbookWindow([] { return new TEbookWindow(nullptr); }),
      fMainWindow(mainWindow),
      fEbookListBox(ebookListBox),
      fOpenGroupOfEbooksButton(openGroupOfEbooksButton)
{
    SetMainFormEbookWindowHost(this);
    if (fEbookListBox)
        connect(fEbookListBox, &QListWidget::itemDoubleClicked, this,
                [this] { RunGuarded([this] { EbookListBoxDblClick(); }); });
}

// The host is cleared only if it is still this registry, so one that was installed later stays in
// place.
TEbookWindowRegistry::~TEbookWindowRegistry()
{
    if (MainFormEbookWindowHost() == this)
        SetMainFormEbookWindowHost(nullptr);
}

void TEbookWindowRegistry::BringForward(TEbookWindow* window)
{
    window->show();
    window->raise();
    window->activateWindow();
    // Without a window manager (or before it answers) no activation may follow: the window
    // in front is the focused one at once.
    MakeMeTheFocusedEbookWindow(window);
}

// The menu arrives later through SetApplicationMenu, so the calls to it here and in the menu
// switches do nothing until then.
void TEbookWindowRegistry::SetReadOnlyTick(bool ticked)
{
    if (fApplicationMenu)
        fApplicationMenu->SetReadOnlyTick(ticked);
}

TEbookFilePickerRequest TEbookWindowRegistry::OpenEbookRequest(bool multi) const
{
    TEbookFilePickerRequest request;
    request.Title = "Open Ebook";
    request.InitialDir = gPreferences.BookFolder;
    request.Filter = "Orvanta Ebooks|*.4MD;*.2MD|Old Ebooks|*.2MD";
    request.AllowMultiSelect = multi;
    return request;
}

void TEbookWindowRegistry::AskToOpenEbook()
{
    const QStringList chosen = fRunFilePicker(OpenEbookRequest(true));
    if (chosen.isEmpty())
        return;
    // The session lists keep the name.
    const std::string fileName = RefuseNameWithLineBreak(chosen.first().toStdString());
    if (!fileName.empty())
        OpenEbook(fileName);
}

// Asks for a name, forces the .4MD extension, asks before replacing an existing file and then
// opens a window with createNew set. Cancel, a debug word or a refused replacement ends the
// command before any window is made.
void TEbookWindowRegistry::AskToCreateNewEbook()
{
    TEbookFilePickerRequest request;
    request.Save = true;
    request.Title = "New Ebook";
    request.DefaultExt = "4MD";
    request.InitialDir = gPreferences.BookFolder;
    request.FileName = "New Ebook";
    request.Filter = "Orvanta Ebooks|*.4MD";
    const QStringList chosen = fRunFilePicker(request);
    if (chosen.isEmpty())
        return;
    const std::string typed = RefuseNameWithLineBreak(chosen.first().toStdString());
    if (typed.empty())
        return;
    // Tested before the folder is stored, so typing the code word leaves the preferred book folder
    // alone.
    if (typed.find(DebugCodeWord()) != std::string::npos) {
        SwitchOnDebugMode();
        return;
    }
    fs::path path(typed);
    std::string folder = path.parent_path().string();
    // BookFolder is kept with a trailing slash. The root folder "/" already ends in one and is
    // stored as it is.
    if (!folder.empty())
        gPreferences.BookFolder = folder.back() == '/' ? folder : folder + "/";
    // The extension is replaced, not appended: "Lines" and "Lines.2MD" both become "Lines.4MD". A
    // path that ends in a slash has no file name and gives an empty string.
    std::string fileName = path.has_filename() ? fs::path(path).replace_extension(".4MD").string() : std::string();
    std::error_code ec;
    // The question is asked about the final name, after the extension was forced, because that is
    // the file which would be overwritten.
    if (!fileName.empty() && fs::exists(fileName, ec)) {
        TConfirmReplaceEbookRequest question{"Replace existing Ebook", "Replace the existing ebook with the same name?",
                                             WithoutFolder(fileName), gPreferences.BookFolder};
        if (!fRunConfirmReplace(question))
            return;
    }
    if (fileName.empty() || fileName <= " ")
        InternalCheckFailure("The file name cannot be blank.");
    if (TEbookWindow* window = OpenEbookWindow(fileName, true))
        SetReadOnlyTick(window->BookOpenedReadOnly());
}

// Runs the name through its checks in order: temporary file, debug word, existence, extension,
// length. Only then is the book folder remembered and the window opened, or an already open one
// brought forward. The debug word must be tested before existence, since such a name normally
// belongs to no file.
void TEbookWindowRegistry::OpenEbook(const std::string& fileName)
{
    if (fileName.find("$GAME$") != std::string::npos) {
        ShowModalMessage("This file is a temporary file used by the program.  It cannot be opened.\rEbooks are "
                         "usually kept in another folder.");
        return;
    }
    // Both sides are raised to upper case, so the word is found in any letter case and anywhere in
    // the path.
    if (AsciiUpper(fileName).find(AsciiUpper(DebugCodeWord())) != std::string::npos) {
        SwitchOnDebugMode();
        return;
    }
    std::error_code ec;
    if (!fs::exists(fileName, ec)) {
        ShowModalMessage("This file does not exist.");
        return;
    }
    std::string extension = AsciiUpper(fs::path(fileName).extension().string());
    if (extension == ".2MD") {
        ShowModalMessage("This file has the extension of the older Windows format.\rIt cannot be read by the "
                         "Macintosh version.\rUse the matching Windows version to convert this file to the current "
                         "format.");
        return;
    }
    if (extension != ".4MD")
        InternalCheckFailure("The file extension is not a ORV file extension. (4MD)");

    // The length is counted in bytes, not characters, and without the folder.
    if (WithoutFolder(fileName).size() > 255)
        InternalCheckFailure("OpenEbook() FileName longer than 255 characters");
    std::string folder = fs::path(fileName).parent_path().string();
    if (!folder.empty())
        folder += "/";
    // The slash is already counted here, so a one-letter relative folder such as "a/" has two
    // characters and leaves the preference as it was. Longer ones are cut to 255 bytes.
    if (folder.size() > 2)
        gPreferences.BookFolder = folder.substr(0, 255);

    // One file gets one window: a second request only activates the first.
    if (ThisBookIsOpen(fileName)) {
        ActivateThisOpenBook(fileName);
        return;
    }

    // The platform's file picker offers no read-only option here.
    const bool readOnlyOption = false;
    TEbookWindow* window = nullptr;
    // A database problem becomes a message and leaves the window pointer null, which ends the
    // command below. OpenEbookWindow has already freed the window by then. Other exceptions go on
    // to the caller.
    try {
        window = OpenEbookWindow(fileName, false);
    } catch (const EDatabaseProblem& e) {
        ShowModalMessage(e.what());
    }
    if (!window)
        return;
    if (readOnlyOption)
        window->SetReadOnly(true);
    if (window->BookOpenedReadOnly())
        ShowModalMessage("This ebook was opened \"Read Only.\"  \r" + WithoutFolder(fileName));
    BringForward(window);
    SetReadOnlyTick(window->BookOpenedReadOnly());
}

// Makes the window, opens its database and registers it. Returns null when OpenDatabase reports
// failure and rethrows when something throws; in both cases the window is deleted and the registry
// is unchanged. Callers check for an open copy of the file themselves, as this method does not.
TEbookWindow* TEbookWindowRegistry::OpenEbookWindow(const std::string& fileName, bool createNew)
{
    TBusyCursor busy;
    TEbookWindow* window = fMakeEbookWindow();
    try {
        if (fApplicationMenu)
            fApplicationMenu->InstallIn(window);
        if (!window->OpenDatabase(fileName, createNew)) {
            delete window;
            return nullptr;
        }
        window->ProgramPreferencesChanged();
    } catch (...) {
        delete window;
        throw;
    }
    // The window and its row are appended together, which keeps index i of the vector equal to row
    // i of the list box. The double click, removal and renaming depend on that.
    fEbookWindowsList.push_back(window);
    if (fEbookListBox)
        fEbookListBox->addItem(QString::fromStdString(fs::path(fileName).stem().string()));
    // The new window comes to the front and is the focused ebook window at once, so its
    // menus work without a click; its candidate list takes the arrow keys.
    window->show();
    window->raise();
    window->activateWindow();
    // Called directly instead of waiting for an activation event, which may come late or not at
    // all.
    window->FormActivate();
    window->CandidatePane->setFocus();
    return window;
}

// Unlike OpenEbook, this checks neither the name nor whether the book is already open, and it lets
// a database problem reach the caller.
TEbookWindow* TEbookWindowRegistry::ReopenEbookFromLastSession(const std::string& fileName, bool readOnly)
{
    TEbookWindow* window = OpenEbookWindow(fileName, false);
    if (!window)
        return nullptr;
    if (readOnly && !window->BookOpenedReadOnly())
        window->SetReadOnly(true);
    SetReadOnlyTick(window->BookOpenedReadOnly());
    return window;
}

void TEbookWindowRegistry::CloseAllEbookWindows()
{
    // The loop runs over a copy, because a closing window can remove itself from the registry's
    // vector through RemoveEbookWindowFromListByWindow.
    const std::vector<TEbookWindow*> windows = fEbookWindowsList;
    for (TEbookWindow* window : windows) {
        // Read before the close, so the message in the handler does not have to touch a window
        // that failed halfway.
        const std::string fileName = window->GetFileName();
        try {
            window->close();
        } catch (...) {
            ShowModalMessage("Ebook had an error while closing.\r\r" + fileName);
        }
    }
}

void TEbookWindowRegistry::DeleteRemainingEbookWindows()
{
    // The vector and the list box are emptied before the first delete, so neither refers to a
    // window that is being freed. The clear after the move makes the emptiness certain.
    const std::vector<TEbookWindow*> windows = std::move(fEbookWindowsList);
    fEbookWindowsList.clear();
    if (fEbookListBox)
        fEbookListBox->clear();
    for (TEbookWindow* window : windows)
        delete window;
}

bool TEbookWindowRegistry::ThisBookIsOpen(const std::string& fileName) const
{
    return GetEbookWindowByFileName(fileName) != nullptr;
}

// The book must be open already; an empty registry or an unknown name is an internal failure.
// OpenEbook and BringEbookWindowForward therefore ask ThisBookIsOpen first.
void TEbookWindowRegistry::ActivateThisOpenBook(const std::string& fileName)
{
    if (fEbookWindowsList.empty())
        InternalCheckFailure("ActivateThisOpenBook() - There are no ebooks in the list.");
    TEbookWindow* window = GetEbookWindowByFileName(fileName);
    if (!window)
        InternalCheckFailure("ActivateThisOpenBook() - The ebook is not open.");
    BringForward(window);
    SetReadOnlyTick(window->BookOpenedReadOnly());
}

// Both sides are made canonical at each call, so a relative path or a symbolic link finds the
// window that was opened under the full name. Returns null when no window matches.
TEbookWindow* TEbookWindowRegistry::GetEbookWindowByFileName(const std::string& fileName) const
{
    const std::string wanted = CanonicalEbookPath(fileName);
    for (TEbookWindow* window : fEbookWindowsList)
        if (CanonicalEbookPath(window->fFileName) == wanted)
            return window;
    return nullptr;
}

void TEbookWindowRegistry::RemoveEbookWindowFromListByWindow(TEbookWindow* window)
{
    if (fEbookWindowsList.empty() || (fEbookListBox && fEbookListBox->count() == 0))
        InternalCheckFailure("There are no ebooks in the list.");
    auto found = std::find(fEbookWindowsList.begin(), fEbookWindowsList.end(), window);
    // A window that was never registered, such as one whose database did not open, is ignored as
    // long as other ebooks are listed.
    if (found == fEbookWindowsList.end())
        return;
    int row = static_cast<int>(found - fEbookWindowsList.begin());
    if (fEbookListBox && row < fEbookListBox->count()) {
        fEbookListBox->setCurrentRow(row);
        // takeItem hands the item over to the caller, who has to delete it.
        delete fEbookListBox->takeItem(row);
    }
    fEbookWindowsList.erase(found);
}

void TEbookWindowRegistry::MakeMeTheFocusedEbookWindow(TEbookWindow* window)
{
    fFocusedEbookWindow = window;
    EnableEbookMenus();
    SetReadOnlyTick(window && window->BookOpenedReadOnly());
}

void TEbookWindowRegistry::DropMeAsTheFocusedEbookWindow(TEbookWindow* window)
{
    // Focus can pass to another window before the old one reports its loss. Such a late report
    // must not disable the menus of the window that now has the focus.
    if (window != fFocusedEbookWindow)
        return;
    fFocusedEbookWindow = nullptr;
    DisableEbookMenus();
    SetReadOnlyTick(false);
}

void TEbookWindowRegistry::EnableEbookMenus()
{
    if (fApplicationMenu)
        fApplicationMenu->SetEbookMenusEnabled(true);
}

void TEbookWindowRegistry::DisableEbookMenus()
{
    if (fApplicationMenu)
        fApplicationMenu->SetEbookMenusEnabled(false);
}

// Fills the list with the names of the other open ebooks that hold the board. Earlier contents are
// dropped, and the asking book is left out by its canonical path. In the condition HasThisBoard
// has to stay last: the import test before it keeps the query away from a database that is being
// written.
void TEbookWindowRegistry::GetOtherEbooksContainingThisBoard(const ChessBoardType& board, const std::string& fileName,
                                                             std::vector<std::string>& list) const
{
    list.clear();
    const std::string asking = CanonicalEbookPath(fileName);
    // An ebook being imported into is written by the import's thread on its connection;
    // it is not read from here meanwhile.
    for (TEbookWindow* window : fEbookWindowsList)
        if (CanonicalEbookPath(window->fFileName) != asking && !window->fImportRunning && window->HasThisBoard(board))
            list.push_back(window->fFileName);
}

void TEbookWindowRegistry::StopComparisonsInAllEbookWindows()
{
    for (TEbookWindow* window : fEbookWindowsList)
        window->StopComparisons();
}

void TEbookWindowRegistry::BringEbookWindowForward(const std::string& fileName)
{
    if (ThisBookIsOpen(fileName))
        ActivateThisOpenBook(fileName);
}

// An unregistered window is ignored. The row shows the name without folder and extension:
// "/books/Lines.4MD" appears as "Lines".
void TEbookWindowRegistry::EbookWindowFileNameChanged(TEbookWindow* window)
{
    auto found = std::find(fEbookWindowsList.begin(), fEbookWindowsList.end(), window);
    if (found == fEbookWindowsList.end() || !fEbookListBox)
        return;
    const int row = static_cast<int>(found - fEbookWindowsList.begin());
    if (QListWidgetItem* item = fEbookListBox->item(row))
        item->setText(QString::fromStdString(fs::path(window->GetFileName()).stem().string()));
}

// Also serves as a restart: a connected engine is stopped first. The nickname is set only once the
// new connection stands, and it comes from the preference that belongs to the engine kind.
void TEbookWindowRegistry::StartChessEngine()
{
    if (!gChessEngineController)
        return;
    if (gChessEngineController->Connected())
        StopChessEngine();
    const std::string engine = gPreferences.ChessEngineUCIFileName;
    std::error_code ec;
    if (!fs::exists(engine, ec)) {
        ShowModalMessage("The engine file does not exist.\n" + engine);
        return;
    }
    gChessEngineController->Connect(engine);
    // Success is read from the controller's state after Connect.
    if (!gChessEngineController->Connected()) {
        ShowModalMessage("There was a problem connecting with the engine");
        return;
    }
    switch (gPreferences.ChessEngineKind) {
    case kChessEngineWinboard: gChessEngineController->SetEngineNickname(gPreferences.ChessEngineNicknameWinboard); break;
    case kChessEngineUCI: gChessEngineController->SetEngineNickname(gPreferences.ChessEngineNicknameUCI); break;
    default: InternalCheckFailure("TORVMainForm.StartChessEngine() has an incorrect engine type.");
    }
}

// Errors while disconnecting are swallowed, so a failing old engine does not keep StartChessEngine
// from going on to the new one.
void TEbookWindowRegistry::StopChessEngine()
{
    try {
        if (gChessEngineController && gChessEngineController->Connected())
            gChessEngineController->Disconnect(false);
    } catch (...) {
    }
}

// Reached from both the open and the new-ebook command when the name holds the code word. The
// button and the information dialog are optional.
void TEbookWindowRegistry::SwitchOnDebugMode()
{
    gDebugMode = true;
    if (fOpenGroupOfEbooksButton)
        fOpenGroupOfEbooksButton->show();
    if (fShowDebugInformation)
        fShowDebugInformation();
}

void TEbookWindowRegistry::EbookListBoxDblClick()
{
    if (!fEbookListBox)
        return;
    int row = fEbookListBox->currentRow();
    // The current row is -1 when nothing is selected. The bounds test also covers a list box with
    // more rows than there are windows.
    if (row >= 0 && row < static_cast<int>(fEbookWindowsList.size()))
        BringForward(fEbookWindowsList[static_cast<std::size_t>(row)]);
}

void TEbookWindowRegistry::OpenGroupOfEbooksButtonClick() { fRunFilePicker(OpenEbookRequest(true)); }

// Returns the chosen names, or an empty list when the dialog is cancelled, which callers take as
// the end of the command.
QStringList RunQtEbookFilePicker(const TEbookFilePickerRequest& request)
{
    QFileDialog dialog(nullptr, QString::fromStdString(request.Title), QString::fromStdString(request.InitialDir),
                       QtFilter(request.Filter));
    dialog.setAcceptMode(request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.Save ? QFileDialog::AnyFile
                                    : (request.AllowMultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile));
    // The registry asks its own replace question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    // Qt adds the suffix to a typed name without one, so "Lines" comes back as "Lines.4MD".
    if (!request.DefaultExt.empty())
        dialog.setDefaultSuffix(QString::fromStdString(request.DefaultExt));
    if (!request.FileName.empty())
        dialog.selectFile(QString::fromStdString(request.FileName));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

// The dialog lives on the stack and owns its widgets, so they all go when it returns. Closing it
// by Escape or the window frame counts as Cancel, and the file is not replaced.
bool RunQtConfirmReplaceEbookDialog(const TConfirmReplaceEbookRequest& request)
{
    QDialog dialog;
    dialog.setObjectName("ConfirmReplaceEbookDialog");
    dialog.setWindowTitle(QString::fromStdString(request.Caption));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QString::fromStdString(request.Text), &dialog));
    auto* name = new QLabel(QString::fromStdString(request.FileNameLabel), &dialog);
    name->setObjectName("FileNameLabel");
    auto* path = new QLabel(QString::fromStdString(request.FilePathLabel), &dialog);
    path->setObjectName("FilePathLabel");
    layout->addWidget(name);
    layout->addWidget(path);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton("Replace", QDialogButtonBox::AcceptRole)->setObjectName("ReplaceButton");
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole)->setObjectName("CancelButton");
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return dialog.exec() == QDialog::Accepted;
}
