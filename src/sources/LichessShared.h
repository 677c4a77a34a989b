#pragma once
// What both Lichess commands share: the file panels of their dialogs (a file name label, a
// folder label and a button), the Qt file pickers behind them, the file-name parts the
// labels show and the append of downloaded games to the user's PGN file.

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

// The checks of the dialogs' OK: every blank removed from the handle (the edit shows the
// result), then the message of the first field missing. True when every field is set.
bool SetupFieldsAreComplete(QLineEdit* handleEdit, const char* noHandleMessage, const std::string& white,
                            const std::string& black, bool addGamesToPGNFile, const std::string& pgnFile);

// The Qt pickers: an existing file ("Caption|*.EXT" filter) or a new file's name (the
// default extension added when none is typed); "" on Cancel.
std::string QtPickFile(QWidget* parent, const std::string& filter, const std::string& folder);
std::string QtPickNewFile(QWidget* parent, const std::string& defaultExtension, const std::string& folder);

// Appends the text to the PGN file in one write, after one empty line (with
// emptyLineOnlyWhenItExists only when the file exists); a failure leaves the file as it
// was (a file made by the append is removed).
bool AppendToPGNFile(const std::string& fileName, std::string text, bool emptyLineOnlyWhenItExists);

} // namespace lichess
