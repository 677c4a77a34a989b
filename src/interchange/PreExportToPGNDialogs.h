#pragma once
// The option dialogs of the two PGN exports. They keep nothing of their own: Execute shows
// the PGN export fields of gPreferences and writes the controls back into them, whichever
// button closes the dialog. The target file changes only through "PGN File...".
// One instance of each lives for the whole run (the accessors below make it on first use).

#include <string>

#include <QDialog>

#include "GTypes.h"

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// Result combo box rows and results: 0 "1-0", 1 "0-1", 2 "Draw", 3 "Unknown".
int ResultComboIndexFor(GameResultType result);
GameResultType ResultForComboIndex(int index);

// Name part (after the last "/") and folder part (up to and including it) of a path.
std::string FileNamePart(const std::string& path);
std::string FolderPart(const std::string& path);

// The controls both option dialogs share.
class TPGNExportOptionsDialog : public QDialog {
    Q_OBJECT
public:
    // True when the dialog was closed with OK.
    bool Execute();
    void ChangePGNFileButtonClick();

    QLabel* PGNFileNameLabel;
    QPushButton* ChangePGNFileButton;
    QCheckBox* CheckBoxExportComments;
    QRadioButton* RadioButtonErase;
    QRadioButton* RadioButtonAppend;
    QLineEdit* EventEdit;
    QLineEdit* SiteEdit;
    QLineEdit* RoundEdit;
    QLineEdit* DateYearEdit;
    QLineEdit* DateMonthEdit;
    QLineEdit* DateDayEdit;
    QLineEdit* WhiteEdit;
    QLineEdit* BlackEdit;
    QComboBox* ResultComboBox;
    QLineEdit* ECOEdit;
    QPushButton* OKButton;
    QPushButton* CancelButton;
    QFileDialog* PGNFileSaveAsDialog;

protected:
    explicit TPGNExportOptionsDialog(bool wholePathLabel, QWidget* parent);
    // Shows the file of PGNExportFileName in the labels.
    virtual void ShowFileName();
    void PresetSaveDialog();
    QWidget* fFilePanel;
    // The line dialog shows the whole path and presets the save dialog on Execute.
    const bool fWholePath;

private:
    void ReadPreferences();
    void WritePreferences();
};

class TPreExportToPGNDialog : public TPGNExportOptionsDialog {
    Q_OBJECT
public:
    explicit TPreExportToPGNDialog(QWidget* parent = nullptr);

    QLabel* PGNFilePathLabel;

protected:
    void ShowFileName() override;
};

class TPreExportLineToPGNDialog : public TPGNExportOptionsDialog {
    Q_OBJECT
public:
    explicit TPreExportLineToPGNDialog(QWidget* parent = nullptr);

    // Set by the caller before Execute; Execute neither reads nor changes it.
    QPlainTextEdit* CommentMemo;

protected:
    void ShowFileName() override;
};

TPreExportToPGNDialog& PreExportToPGNDialog();
TPreExportLineToPGNDialog& PreExportLineToPGNDialog();
