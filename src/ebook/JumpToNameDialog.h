#pragma once
// The list of an ebook's position names: choose one to jump to, or rename or delete names.

#include <QDialog>

#include <string>

class QListWidget;
class QPushButton;
class TBook45;
class TEditPositionNameDialog;

class TJumpToNameDialog : public QDialog {
    Q_OBJECT
public:
    explicit TJumpToNameDialog(QWidget* parent = nullptr);
    // Fills the list with the ebook's names, the given one highlighted. Without names it
    // says so and returns False at once; otherwise True when the dialog closes with OK
    // while a name is highlighted.
    bool Execute(TBook45* book, const std::string& name);
    std::string GetBoardName() const { return fChosenName; }

    QListWidget* NameListBox = nullptr;
    QPushButton* RenameButton = nullptr;
    QPushButton* DeleteButton = nullptr;
    QPushButton* DeleteAllButton = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

    void RenameButtonClick();
    void DeleteButtonClick();
    void DeleteAllButtonClick();

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillList();
    bool RefusedAsReadOnly() const;
    TEditPositionNameDialog* EditDialog();

    TBook45* fBook = nullptr;
    std::string fName;
    std::string fChosenName;
    TEditPositionNameDialog* fEditDialog = nullptr;
};

// Trailing blanks off, then the checks of a new name (blank, the same as the old one):
// the message to show, or empty when the name can be given.
std::string CheckNewBoardName(std::string& name, const std::string& oldName);
