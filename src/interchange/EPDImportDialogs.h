#pragma once
// The dialogs of the EPD import: its options, its progress, the error shown for a record
// that is not in the ebook, and the problem shown for an evaluation that cannot be read.
// One instance of each lives for the whole run (the accessors below make it on first use).

#include <string>

#include <QDialog>

class QCheckBox;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// Results of the error dialog's two buttons.
enum TEPDImportErrorResult { kEPDImportAbort = 3, kEPDImportIgnore = 5 };

class TPreImportEPDDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPreImportEPDDialog(QWidget* parent = nullptr);

    // Fills the controls from the preferences, shows the dialog modally and on OK stores the
    // replace choice back; true on OK.
    bool Execute();
    bool GetAllowNewPositions() const;
    std::string GetAnalysisTag() const;

    QCheckBox* ReplaceExistingNumericAssessmentsCheckBox;
    QLineEdit* AnalysisTagEdit;
    QCheckBox* AllowNewPositionsCheckBox;
    QPushButton* OKButton;
    QPushButton* CancelButton;
};

class TEPDImportProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit TEPDImportProgressDialog(QWidget* parent = nullptr);

    void FormCreate();
    void Button1Click();

    QLabel* ImportingFromLabel;
    QLabel* NumberProcessedLabel;
    QLabel* NumberOfErrorsLabel;
    QProgressBar* ProgressBar;
    QPushButton* Button1;
    bool fWantsToStop = false;

protected:
    // Escape does nothing while the job runs; closing the window asks before it stops.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
};

class TEPDImportErrorDialog : public QDialog {
    Q_OBJECT
public:
    explicit TEPDImportErrorDialog(QWidget* parent = nullptr);

    // True when "Do not show this message again" is not ticked.
    bool GetShowErrorMessageAgain() const;

    QCheckBox* DoNotDisplayAgainCheckBox;
    QPushButton* IgnoreButton;
    QPushButton* AbortButton;
};

class TEPDImportProblemDialog : public QDialog {
    Q_OBJECT
public:
    explicit TEPDImportProblemDialog(QWidget* parent = nullptr);

    QPushButton* OKButton;
};

TPreImportEPDDialog& PreImportEPDDialog();
TEPDImportProgressDialog& EPDImportProgressDialog();
TEPDImportErrorDialog& EPDImportErrorDialog();
TEPDImportProblemDialog& EPDImportProblemDialog();
