#pragma once
// Import options asked before pasted PGN or a single game is imported; its settings are
// the import fields of gPreferences.

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

class TPrePGNClipboardImportDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPrePGNClipboardImportDialog(QWidget* parent = nullptr);

    // Shows the options; on OK they go into gPreferences and true comes back.
    bool Execute();

    QSpinBox* NumberOfPliesToImportSpinEdit;
    QLabel* Label1;
    QCheckBox* PutGameHeaderInLastCommentCheckBox;
    QLabel* Label2;
    QCheckBox* GreenCheckBox;
    QCheckBox* YellowCheckBox;
    QCheckBox* RedCheckBox;
    QPushButton* Button1;
    QPushButton* Button2;
    QCheckBox* DoNotImportDuplicateCommmentLinesCheckBox;
};
