/*
 * Lists the sample ebooks and PGN files that come with the program and copies them into the user's
 * data folder. Execute fills the two text boxes from the sample folder and shows the dialog; the
 * Install button then uses the lines of those boxes as its work list, ebooks first and games after
 * them. Each file is copied to a temporary neighbour and renamed into place, so a failed copy
 * leaves an existing file as it was.
 */
#include "InstallSampleEbooksDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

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

// The names of the folder's files with this extension (exact case), sorted.
QStringList FilesWithExtension(const std::string& folder, const std::string& extension)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // A file named only ".4MD" is left out by the size test, and "a.pgn" does not match
        // ".PGN".
        if (entry.is_regular_file() && name.size() > extension.size() && name.ends_with(extension))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    QStringList list;
    for (const std::string& name : names)
        list << QString::fromStdString(name);
    return list;
}

std::string WithTrailingDelimiter(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// A new, empty temporary file in the folder of `target`.
fs::path MakeTemporaryBeside(const fs::path& target)
{
    // mkstemp replaces the six X's in this string, so it holds the real name afterwards:
    // "Lines.4MD" gives ".Lines.4MD." and six characters. Staying in the target's folder keeps the
    // later rename within one file system.
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        throw EFileProblem("A temporary file could not be made beside " + target.string() + ".");
    ::close(fd);
    return pattern;
}

} // namespace

// The subfolder is appended directly, so the resources folder has to end in a slash.
std::string SampleDataFolder() { return ProgramResourcesFolder() + "SampleData/"; }

TInstallSampleEbooksDialog::TInstallSampleEbooksDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("InstallSampleEbooksDialog");
    setWindowTitle("Install Sample Ebooks");
    resize(640, 430);
    EbooksLabel = Named(new QLabel("Sample Ebooks", this), "EbooksLabel");
    MemoEbookFiles = Named(new QPlainTextEdit(this), "MemoEbookFiles");
    MemoEbookFiles->setReadOnly(true);
    PGNFilesLabel = Named(new QLabel("Sample PGN Game Files", this), "PGNFilesLabel");
    MemoPGNFiles = Named(new QPlainTextEdit(this), "MemoPGNFiles");
    MemoPGNFiles->setReadOnly(true);
    InstallButton = Named(new QPushButton("Install...", this), "InstallButton");
    InstallButton->setDefault(true);
    Cancel = Named(new QPushButton("Cancel", this), "Cancel");
    connect(InstallButton, &QPushButton::clicked, this, &TInstallSampleEbooksDialog::InstallButtonClick);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Cancel);
    buttons->addWidget(InstallButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(EbooksLabel);
    layout->addWidget(MemoEbookFiles, 1);
    layout->addWidget(PGNFilesLabel);
    layout->addWidget(MemoPGNFiles, 1);
    layout->addLayout(buttons);

    // Overwriting must be allowed, since the temporary file already exists, empty, when the copy
    // starts. As a function member the copy step can be exchanged.
    fCopyFile = [](const fs::path& from, const fs::path& to) {
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    };
}

// Can be run repeatedly: the target folder is stored and both lists are read anew each time. A
// missing sample folder is an internal failure, raised before the dialog is shown.
bool TInstallSampleEbooksDialog::Execute(const std::string& targetFolder)
{
    fTargetDataFolder = targetFolder;
    MemoEbookFiles->clear();
    MemoPGNFiles->clear();
    fSampleDataFolder = SampleDataFolder();
    std::error_code ec;
    if (!fs::is_directory(fSampleDataFolder, ec))
        InternalCheckFailure("fSampleDataFolder does not exist.");
    // One name per line, the form InstallFiles splits again. The boxes are read-only, so the user
    // can't alter the list.
    MemoEbookFiles->setPlainText(FilesWithExtension(fSampleDataFolder, ".4MD").join('\n'));
    MemoPGNFiles->setPlainText(FilesWithExtension(fSampleDataFolder, ".PGN").join('\n'));
    return RunModalDialog(*this) == QDialog::Accepted;
}

// An exception, for instance from a target folder that can't be created, skips the remaining steps
// and is shown. The dialog is accepted either way, so a true result of Execute does not mean that
// every file was installed.
void TInstallSampleEbooksDialog::InstallButtonClick()
{
    try {
        const std::string target = WithTrailingDelimiter(fTargetDataFolder);
        const int ebooks = InstallFiles(
            MemoEbookFiles, target,
            "This ebook already exists in your ebooks folder. \r%1\rDo you want to overwrite the existing ebook with the "
            "original?",
            true);
        ShowModalMessage(std::to_string(ebooks) + " sample ebooks were installed.");
        const int games = InstallFiles(
            MemoPGNFiles, target + "Games/",
            "This PGN file already exists in your games folder. \r%1\rDo you want to overwrite the existing ebook with "
            "the original?",
            false);
        ShowModalMessage(std::to_string(games) + " sample PGN game files were installed.");
    } catch (const std::exception& e) {
        ShowModalMessage(e.what());
    }
    accept();
}

// Returns the number of files copied; those declined, open in a window or failed are not counted.
// With three names, one declined and one failed, the result is 1.
int TInstallSampleEbooksDialog::InstallFiles(QPlainTextEdit* memo, const std::string& targetFolder,
                                             const std::string& question, bool ebooks)
{
    std::error_code ec;
    if (!fs::is_directory(targetFolder, ec))
        fs::create_directories(targetFolder);
    int copied = 0;
    // An empty box would otherwise yield one empty name, and the folder itself would be taken as a
    // file to copy.
    for (const QString& line : memo->toPlainText().split('\n', Qt::SkipEmptyParts)) {
        const std::string name = line.toStdString();
        const fs::path source = fs::path(fSampleDataFolder) / name;
        const fs::path target = fs::path(targetFolder) / name;
        if (fs::exists(target, ec)) {
            // Asked before the overwrite question, because an open ebook is not replaced whatever
            // the answer. Without an fEbookIsOpen function this test is skipped.
            if (ebooks && fEbookIsOpen && fEbookIsOpen(target.string())) {
                ShowModalMessage("This ebook is open in a window, so it was not replaced: \r" + name);
                continue;
            }
            if (!AskYesNo(QString::fromStdString(question).arg(line).toStdString()))
                continue;
        }
        // The new file is complete before it replaces the old one.
        fs::path temporary;
        // The handler sits inside the loop, so one failing file is reported and the next is still
        // tried.
        try {
            temporary = MakeTemporaryBeside(target);
            fCopyFile(source, temporary);
            // mkstemp makes a file for its owner alone. The sample's own permissions are applied,
            // with owner write added so that a copy of a read-only sample can be changed.
            fs::permissions(temporary, fs::status(source).permissions() | fs::perms::owner_write);
            // The rename replaces an existing target in one step; until then the old file is
            // untouched.
            fs::rename(temporary, target);
            ++copied;
        } catch (...) {
            // The path is still empty if making the temporary file failed. The error code form
            // keeps a failed removal from throwing out of the handler.
            if (!temporary.empty())
                fs::remove(temporary, ec);
            ShowModalMessage("There was a problem installing " + name + ".");
        }
    }
    return copied;
}
