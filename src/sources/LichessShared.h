#pragma once
// What both Lichess commands share: the file panels of their dialogs (a file name label, a
// folder label and a button), the Qt file pickers behind them, the file-name parts the
// labels show and the append of downloaded games to the user's PGN file.

#include <cstdint>
#include <functional>
#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QPushButton;
class QWidget;

namespace lichess {

// "/a/b/c.PGN" → "/a/b/" and "c.PGN".
std::string FolderPart(const std::string& fileName);
std::string NamePart(const std::string& fileName);
bool FileExists(const std::string& fileName);

// A titled panel with the name label and button on one row and the folder label below.
QGroupBox* FilePanel(QWidget* parent, const char* title, QLabel*& name, const char* nameId, QLabel*& folder,
                     const char* folderId, QPushButton*& button, const char* buttonId,
                     const char* buttonText = "Edit Ebook");
// Cancel (which rejects) and the default OK, whose click the dialog handles, at the foot.
void AddOKCancelRow(QWidget* dialog, QVBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel);
// A stored file's labels: its name and folder when it exists, else "<not set>" and, with
// keepFolder, the folder part of the stored name.
void ShowStoredFile(const std::string& file, QLabel* name, QLabel* folder, bool keepFolder);
void ShowChosenFile(const std::string& file, QLabel* name, QLabel* folder);

// A picker of the dialogs: (filter, start folder) → the chosen file, "" on Cancel.
using TPickFile = std::function<std::string(const std::string& filter, const std::string& folder)>;
// Runs the picker; a chosen file is shown in the labels and kept in `file`. True when chosen.
bool PickInto(const TPickFile& pick, const std::string& filter, const std::string& startFolder, QLabel* name,
              QLabel* folder, std::string& file);

// A Lichess user name: letters, digits, "_" and "-" only (so "." and ".." cannot change the
// request's path).
bool LichessHandleIsValid(const std::string& handle);
extern const char* const kInvalidLichessHandleMessage;

// The checks of the dialogs' OK: every blank removed from the handle (the edit shows the
// result), then the message of the first field missing. True when every field is set.
bool SetupFieldsAreComplete(QLineEdit* handleEdit, const char* noHandleMessage, const std::string& white,
                            const std::string& black, bool addGamesToPGNFile, const std::string& pgnFile);

// The Qt pickers: an existing file ("Caption|*.EXT" filter) or a new file's name (the
// default extension added when none is typed); "" on Cancel.
std::string QtPickFile(QWidget* parent, const std::string& filter, const std::string& folder);
std::string QtPickNewFile(QWidget* parent, const std::string& defaultExtension, const std::string& folder);

// Appends the downloaded file to the PGN file piece by piece, after one empty line (with
// emptyLineOnlyWhenItExists only when the file exists) and ending with a line end; a
// failure leaves the PGN file as it was (a file made by the append is removed).
bool AppendToPGNFile(const std::string& fileName, const std::string& downloaded, bool emptyLineOnlyWhenItExists);

// What an import of the downloaded file took of its games.
struct TDownloadImport {
    bool Ran = false;   // false: refused (a read-only ebook) or its options cancelled
    std::int64_t GamesImported = 0;
    std::int64_t GamesCutOrSkipped = 0;
    std::int64_t LineOfFirstGameCutOrSkipped = 0;
};
// Adds the downloaded games to the user's PGN file after their import. A game the import
// refused (cut at a move it could not read, or skipped) would put a broken game into the
// file: when it took no game, nothing is added; when it refused some, the message says which.
// An import that did not run judged nothing, and every game is added. "" when all went
// well, else the message to show.
std::string AddDownloadToPGNFile(const std::string& pgnFile, const std::string& downloaded,
                                 bool emptyLineOnlyWhenItExists, const TDownloadImport& import);

} // namespace lichess
