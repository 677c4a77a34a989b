#pragma once
// The dialogs of the EPD analysis run: its options (the three minimums that end the
// engine's work on one position) and its progress. One instance of each lives for the
// whole run (the accessors below make it on first use).

#include <string>

#include <QDialog>

class QCheckBox;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

class TPreAnalyzeEPDDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPreAnalyzeEPDDialog(QWidget* parent = nullptr);

    // Fills the controls from the preferences (the tag keeps what it holds), shows the
    // dialog modally and on OK stores the controls back; true on OK.
    bool Execute();
    std::string GetAnalysisTag() const;

    QSpinBox* MinimumNodesSpinEdit;
    QSpinBox* MinimumTimeSpinEdit;
    QSpinBox* MinimumDepthSpinEdit;
    QCheckBox* ReplaceExistingNumericAssessmentsCheckBox;
    QLineEdit* AnalysisTagEdit;
    QPushButton* OKButton;
};

class TEPDAnalyzeProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit TEPDAnalyzeProgressDialog(QWidget* parent = nullptr);

    void FormCreate();
    // Shows the minimums of the preferences and clears the stop request.
    void FormActivate();
    void StopButtonClick();

    QLabel* EPDFileNameLabel;
    QProgressBar* ProgressBar;
    QLabel* NumberProcessedLabel;
    QLabel* NumberOfNodesLabel;
    QLabel* NumberOfSecondsLabel;
    QLabel* NumberOfPliesDeepLabel;
    QLabel* MinimumNodesLabel;
    QLabel* MinimumDepthLabel;
    QLabel* MinimumSecondsLabel;
    QPushButton* StopButton;
    bool fWantsToStop = false;

protected:
    void showEvent(QShowEvent* event) override;

protected:
    // Escape does nothing while the job runs; closing the window asks before it stops.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
};

TPreAnalyzeEPDDialog& PreAnalyzeEPDDialog();
TEPDAnalyzeProgressDialog& EPDAnalyzeProgressDialog();
