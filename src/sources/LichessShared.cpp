/*
 * Builds the common parts of the Lichess dialogs and adds a downloaded file to the user's PGN
 * file. A dialog makes its panels here, fills them from the stored names, lets a picker change
 * them and has all fields checked on OK. After an import, its counts decide whether the download
 * is appended and which message comes back. Nothing is kept between calls: results go out through
 * return values, reference parameters and the labels themselves.
 */
#include "LichessShared.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "PGNImporterThreaded.h"
#include "SourcesFilePicker.h"
#include "Utils.h"

namespace fs = std::filesystem;

namespace lichess {

// The slash stays with the folder, so FolderPart followed by NamePart gives the whole name again.
// A name without a slash, "c.PGN", has the folder "" and is all name.
std::string FolderPart(const std::string& fileName)
{
    const std::size_t slash = fileName.find_last_of('/');
    return slash == std::string::npos ? "" : fileName.substr(0, slash + 1);
}

std::string NamePart(const std::string& fileName)
{
    const std::size_t slash = fileName.find_last_of('/');
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

bool FileExists(const std::string& fileName)
{
    // With the error code a failed query answers false instead of throwing. A folder of that name
    // does not count as a file.
    std::error_code ec;
    return !fileName.empty() && fs::is_regular_file(fileName, ec);
}

// The labels and the button are children of the box and go with it; the references only hand the
// caller pointers to them.
QGroupBox* FilePanel(QWidget* parent, const char* title, QLabel*& name, const char* nameId, QLabel*& folder,
                     const char* folderId, QPushButton*& button, const char* buttonId, const char* buttonText)
{
    auto* box = new QGroupBox(title, parent);
    name = new QLabel(box);
    name->setObjectName(nameId);
    folder = new QLabel(box);
    folder->setObjectName(folderId);
    button = new QPushButton(buttonText, box);
    button->setObjectName(buttonId);
    // In a dialog push buttons are auto-default, so without this Enter could press this button
    // instead of OK.
    button->setAutoDefault(false);
    auto* grid = new QGridLayout(box);
    grid->addWidget(name, 0, 0);
    grid->addWidget(button, 0, 1);
    grid->addWidget(folder, 1, 0, 1, 2);
    return box;
}

void AddOKCancelRow(QWidget* dialog, QVBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel)
{
    ok = new QPushButton("OK", dialog);
    ok->setObjectName("OKButton");
    ok->setDefault(true);
    cancel = new QPushButton("Cancel", dialog);
    cancel->setObjectName("CancelButton");
    cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    // reject() exists only on a QDialog; for another kind of widget Cancel stays unconnected, as
    // OK does in every case.
    if (auto* asDialog = qobject_cast<QDialog*>(dialog))
        QObject::connect(cancel, &QPushButton::clicked, asDialog, &QDialog::reject);
}

void ShowStoredFile(const std::string& file, QLabel* name, QLabel* folder, bool keepFolder)
{
    if (FileExists(file))
        return ShowChosenFile(file, name, folder);
    name->setText("<not set>");
    folder->setText(keepFolder ? QString::fromStdString(FolderPart(file)) : QString());
}

void ShowChosenFile(const std::string& file, QLabel* name, QLabel* folder)
{
    name->setText(QString::fromStdString(NamePart(file)));
    folder->setText(QString::fromStdString(FolderPart(file)));
}

// Labels and `file` change together and only for a name that is not empty, so Cancel keeps the
// earlier choice.
bool PickInto(const TPickFile& pick, const std::string& filter, const std::string& startFolder, QLabel* name,
              QLabel* folder, std::string& file)
{
    const std::string chosen = RefuseNameWithLineBreak(pick(filter, startFolder));
    if (chosen.empty())
        return false;
    ShowChosenFile(chosen, name, folder);
    file = chosen;
    return true;
}

bool LichessHandleIsValid(const std::string& handle)
{
    // Plain ASCII ranges do not depend on the locale, and each byte of an accented UTF-8 letter is
    // refused.
    return !handle.empty() && std::all_of(handle.begin(), handle.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

const char* const kInvalidLichessHandleMessage = "A Lichess name holds only letters, digits, \"_\" and \"-\".";

bool SetupFieldsAreComplete(QLineEdit* handleEdit, const char* noHandleMessage, const std::string& white,
                            const std::string& black, bool addGamesToPGNFile, const std::string& pgnFile)
{
    // Only the space character goes: "my name " becomes "myname", while a tab stays and fails the
    // validity check below.
    QString handle = handleEdit->text();
    handle.remove(' ');
    handleEdit->setText(handle);
    // The chain stops at the first problem, in the order handle, White, Black, PGN file. The PGN
    // name needs more than 4 characters, so ".PGN" alone is refused and "a.PGN" passes; it need
    // not exist, since the append can create it.
    const char* missing = nullptr;
    if (handle.isEmpty())
        missing = noHandleMessage;
    else if (!LichessHandleIsValid(handle.toStdString()))
        missing = kInvalidLichessHandleMessage;
    else if (!FileExists(white))
        missing = "The White repertoire ebook does not exist.";
    else if (!FileExists(black))
        missing = "The Black repertoire ebook does not exist.";
    else if (addGamesToPGNFile && pgnFile.size() <= 4)
        missing = "The PGN file must be set.";
    if (missing)
        ShowModalMessage(missing);
    return !missing;
}

namespace {

// "Caption|*.EXT" as the Qt filter "Caption (*.EXT)".
QString QtFilter(const std::string& filter)
{
    // "Ebooks|*.4MD" has its bar at 6 and gives "Ebooks (*.4MD)". Without a bar, npos + 1 wraps to
    // 0 and the whole text serves as both parts.
    const std::size_t bar = filter.find('|');
    return QString::fromStdString(filter.substr(0, bar) + " (" + filter.substr(bar + 1) + ")");
}

} // namespace

std::string QtPickFile(QWidget* parent, const std::string& filter, const std::string& folder)
{
    return QFileDialog::getOpenFileName(parent, QString(), QString::fromStdString(folder), QtFilter(filter))
        .toStdString();
}

std::string QtPickNewFile(QWidget* parent, const std::string& defaultExtension, const std::string& folder)
{
    // A dialog object is used because the static getSaveFileName takes no default suffix.
    QFileDialog dialog(parent, QString(), QString::fromStdString(folder));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QString::fromStdString(defaultExtension));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front().toStdString();
}

bool AppendToPGNFile(const std::string& fileName, const std::string& downloaded, bool emptyLineOnlyWhenItExists)
{
    // Taken before the file is opened, because opening for append creates a missing file; the undo
    // below needs to know which case it was.
    std::error_code ec;
    const bool existed = fs::exists(fileName, ec);
    const std::uintmax_t oldSize = existed ? fs::file_size(fileName, ec) : 0;
    // Declared outside the block so that both streams are closed before the file is cut back or
    // removed.
    bool written = false;
    {
        std::ifstream in(downloaded, std::ios::binary);
        std::ofstream out(fileName, std::ios::binary | std::ios::app);
        written = in && out;
        if (written && (existed || !emptyLineOnlyWhenItExists))
            written = static_cast<bool>(out.put('\n'));
        char buffer[64 * 1024];
        // Starting as a line end means an empty download gets no extra one.
        char last = '\n';
        while (written && in) {
            in.read(buffer, sizeof buffer);
            // The last read usually comes up short and sets the fail state, yet its bytes count:
            // 150 KB arrives as 64, 64 and 22 KB, and the 22 are written before the loop ends.
            const std::streamsize got = in.gcount();
            if (got > 0) {
                last = buffer[got - 1];
                written = static_cast<bool>(out.write(buffer, got));
            }
        }
        // The loop also ends on a read error; only reaching the end of the download counts as
        // success.
        written = written && in.eof() && !in.bad();
        if (written && last != '\n')
            written = static_cast<bool>(out.put('\n'));
        // Buffered bytes may meet a full disk only here, so the result is judged after the flush.
        written = written && out.flush();
    }
    if (!written) {
        if (existed)
            fs::resize_file(fileName, oldSize, ec);
        else
            fs::remove(fileName, ec);
    }
    return written;
}

// A message does not always mean that nothing was added: with 5 games imported and 1 refused the
// whole download is appended and the refusal still reported. With 0 imported the PGN file is not
// touched.
std::string AddDownloadToPGNFile(const std::string& pgnFile, const std::string& downloaded,
                                 bool emptyLineOnlyWhenItExists, const TDownloadImport& import)
{
    const std::string refused = GamesCutOrSkippedText(import.GamesCutOrSkipped, import.LineOfFirstGameCutOrSkipped);
    if (import.Ran && import.GamesImported == 0)
        return "No downloaded game could be imported, so none was added to this PGN file: " + FolderPart(pgnFile) +
               (refused.empty() ? "" : "\r" + refused);
    if (!AppendToPGNFile(pgnFile, downloaded, emptyLineOnlyWhenItExists))
        return "This PGN file could not be updated with this game: " + FolderPart(pgnFile);
    if (import.Ran && import.GamesCutOrSkipped > 0)
        return "Not every downloaded game could be imported: " + refused +
               "\rThe PGN file holds all of them as they were downloaded: " + FolderPart(pgnFile);
    return "";
}

} // namespace lichess
