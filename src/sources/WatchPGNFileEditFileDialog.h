#pragma once
// The row editor of the watched PGN files: the watched file, the permanent PGN file the
// games are moved to, the ebook the moves go into and the player whose games are taken.

#include <QDialog>

#include <string>

#include "GTypes.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TWatchPGNFileEditFileDialog : public QDialog {
    Q_OBJECT
public:
    explicit TWatchPGNFileEditFileDialog(QWidget* parent = nullptr);
    // True when closed with OK; the row then holds the edited values.
    bool Execute(TWatchPGNFileRecord& row);

    void Button1Click();   // watched file
    void Button2Click();   // target PGN file
    void Button3Click();   // ebook
    void PlayerNameEditKeyUp();
    void ButtonOKClick();

    QLabel* WatchThisPGNFileLabel;
    QLabel* MoveGamesToThisPGNFileLabel;
    QLabel* ImportGamesIntoThisBookLabel;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QLineEdit* PlayerNameEdit;
    QRadioButton* RadioButtonAllGames;
    QRadioButton* RadioButtonOnlyWhiteGames;
    QRadioButton* RadioButtonOnlyBlackGames;
    QPushButton* ButtonOK;
    QPushButton* ButtonCancel;

    std::string fWatchThisPGNFile;
    std::string fMoveGamesToThisPGNFile;
    std::string fImportGamesIntoThisBook;

private:
    // The first of the three names that a row cannot hold whole, or nullptr.
    const std::string* NameTooLong() const;
};
