#pragma once
// The "Animate Game" dialog: the seconds between two moves and what follows the game's end.
// A radio button stores its choice in the preferences at once (Cancel keeps it); OK stores
// the seconds.

#include <QDialog>

class QPushButton;
class QRadioButton;
class QSpinBox;

class TAnimateGameDialog : public QDialog {
    Q_OBJECT
public:
    explicit TAnimateGameDialog(QWidget* parent = nullptr);

    // True when closed with OK.
    bool Execute();

    QSpinBox* SecondsSpinBox;
    QRadioButton* RadioButtonStop;
    QRadioButton* RadioButtonAnimateThisGameAgain;
    QRadioButton* RadioButtonAnimateNextGame;
    QPushButton* OKButton;
    QPushButton* CancelButton;
};
