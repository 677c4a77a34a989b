#pragma once
// The dialogs of a training session: its options, the questions at the end of a line and
// on a repeated position, the results, and the reset of the training counters.

#include <QDialog>

#include <string>

#include "GTypes.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

// The options of a session, one set per training mode, stored in the preferences on Start.
class TPreTrainingDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPreTrainingDialog(QWidget* parent = nullptr);
    // True when closed with "Start".
    bool Execute(const std::string& helpName);
    void ChangeControlsToMatchMode();
    void TrainingModeComboBoxChange() { ChangeControlsToMatchMode(); }
    void HelpSpeedButtonClick();

    QComboBox* TrainingModeComboBox = nullptr;
    QRadioButton* ComputerPlaysWhiteRadioButton = nullptr;
    QRadioButton* ComputerPlaysBlackRadioButton = nullptr;
    QRadioButton* ComputerPlaysBothSidesRadioButton = nullptr;
    QRadioButton* ComputerDoesNotPlayRadioButton = nullptr;
    QCheckBox* ComputerMustPlayTopCandidateCheckBox = nullptr;
    QCheckBox* UserMustPlayTopCandidateCheckBox = nullptr;
    QCheckBox* ShowNotACandidateMessageCheckBox = nullptr;
    QCheckBox* ShowNoMoreCandidatesMessageCheckBox = nullptr;
    QCheckBox* HideInformationCheckBox = nullptr;
    QCheckBox* ShowTrainingCompleteMessageCheckBox = nullptr;
    QRadioButton* RewindToStartingPositionRadioButton = nullptr;
    QRadioButton* RewindToWhereTrainingBeganRadioButton = nullptr;
    QRadioButton* RewindToLastBranchRadioButton = nullptr;
    QLabel* InARowToCompleteLabel = nullptr;
    QSpinBox* InARowToCompleteSpinEdit = nullptr;
    QLabel* FirstTimeCreditLabel = nullptr;
    QSpinBox* FirstTimeCreditSpinEdit = nullptr;
    QCheckBox* LimitTrainingToMoveNumberCheckBox = nullptr;
    QSpinBox* LimitTrainingToMoveNumberSpinEdit = nullptr;
    QCheckBox* ShowReachedDepthLimitMessageCheckBox = nullptr;
    QPushButton* StartButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpSpeedButton = nullptr;
    std::string fHelpURL;

private:
    void StoreControls();
};

// "There are no more candidate moves in this line.": Continue Training (OK) or Stop Here.
class TTrainingContinueDialog : public QDialog {
    Q_OBJECT
public:
    explicit TTrainingContinueDialog(QWidget* parent = nullptr);
    bool Execute();
    bool DontShowAgain() const;
    QCheckBox* DontShowAgainCheckBox = nullptr;
};

// "Training Complete" with a text, OK and Cancel and "Don't show this message again".
class TTrainingCompleteDialog : public QDialog {
    Q_OBJECT
public:
    explicit TTrainingCompleteDialog(QWidget* parent = nullptr);
    bool Execute(const std::string& text);
    bool DontShowAgain() const;
    QLabel* MessageLabel = nullptr;
    QCheckBox* DontShowAgainCheckBox = nullptr;
};

class TTrainingResultsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TTrainingResultsDialog(QWidget* parent = nullptr);
    void Execute();
    QLabel* PlayedCorrectlyLabel = nullptr;
    QLabel* ErrorsLabel = nullptr;
    QLabel* PercentageLabel = nullptr;
    QLabel* MovesPerMinuteLabel = nullptr;
    QLabel* PeakSpeedLabel = nullptr;
    QLabel* ScoreLabel = nullptr;
};

class TResetTrainingDialog : public QDialog {
    Q_OBJECT
public:
    explicit TResetTrainingDialog(QWidget* parent = nullptr);
    // True on OK.
    bool Execute();
};

// "You are repeating this position." Closed any other way, training continues.
class TTrainingLoopDialog : public QDialog {
    Q_OBJECT
public:
    explicit TTrainingLoopDialog(QWidget* parent = nullptr);
    void Execute();
    TTrainingLoopChoice GetChoice() const { return fChoice; }
    QPushButton* NextVariationButton = nullptr;
    QPushButton* StopTrainingButton = nullptr;
    QPushButton* ContinueTrainingButton = nullptr;

private:
    TTrainingLoopChoice fChoice = kTrainingLoopChoiceContinueTraining;
};

// The address of a help page: the setting ORVANTA_HELP_ADDRESS (a base to which the page
// name and ".html" are added), else the page shipped in Resources/Help/ beside the program.
std::string TrainingHelpAddress(const std::string& helpName);
