#pragma once
// The options asked before a PGN file is imported into an ebook, and the summary shown
// after the import.

#include <QDialog>

#include <string>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

class TPrePGNImportDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPrePGNImportDialog(QWidget* parent = nullptr);
    // Shows the import preferences for the file; on OK stores them and returns True.
    bool Execute(const std::string& fileName);

    QLabel* ImportingFromLabel;
    QSpinBox* NumberOfPliesToImportSpinEdit;
    QCheckBox* PutGameHeaderInLastCommentCheckBox;
    QCheckBox* DoNotImportDuplicateCommmentLinesCheckBox;
    QCheckBox* GreenCheckBox;
    QCheckBox* YellowCheckBox;
    QCheckBox* RedCheckBox;
    QPushButton* OKButton;
    QPushButton* CancelButton;
};

class TPGNImportSummaryDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPGNImportSummaryDialog(QWidget* parent = nullptr);

    QLabel* ImportingFromLabel;
    QLabel* LinesReadLabel;
    QLabel* GamesImportedLabel;
    QLabel* TimeElapsedLabel;
    QLabel* MessageLabel;
    QPushButton* OKButton;
};

// "m:ss" of a number of seconds.
std::string ElapsedTimeText(long long seconds);
