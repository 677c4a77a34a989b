#pragma once
// The dialog that names or renames a position: one editor of at most 41 characters.

#include <QDialog>

#include <string>

class QLineEdit;
class TBook45;

class TEditPositionNameDialog : public QDialog {
    Q_OBJECT
public:
    explicit TEditPositionNameDialog(QWidget* parent = nullptr);
    // Shows the name modally; True when the dialog closes with OK.
    bool Execute(TBook45* book, const std::string& name);
    // The editor's text.
    std::string GetBoardName() const;

    QLineEdit* PositionNameEditor = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TBook45* fBook = nullptr;
    std::string fName;
};
