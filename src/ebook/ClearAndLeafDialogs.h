#pragma once
// The dialogs of the three clear commands and of the leaf-node finder.

#include <QDialog>

#include "WalkProgressDialog.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;

class TPreClearColorCodesDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPreClearColorCodesDialog(QWidget* parent = nullptr);
    // All six boxes unchecked, shown modally; True on OK (the caller reads the boxes).
    bool Execute();

    QCheckBox* ClearGreenCheckBox = nullptr;
    QCheckBox* ClearYellowCheckBox = nullptr;
    QCheckBox* ClearRedCheckBox = nullptr;
    QCheckBox* MarkGreenCheckBox = nullptr;
    QCheckBox* MarkYellowCheckBox = nullptr;
    QCheckBox* MarkRedCheckBox = nullptr;
};

class TPreClearAssessmentsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPreClearAssessmentsDialog(QWidget* parent = nullptr);
    bool Execute();
};

// The three progress dialogs of the clears: total, processed, speed, bar and Stop.
class TClearColorCodesProgressDialog : public TWalkProgressDialog {
    Q_OBJECT
public:
    explicit TClearColorCodesProgressDialog(QWidget* parent = nullptr);
};

class TClearAssessmentsDialog : public TWalkProgressDialog {
    Q_OBJECT
public:
    explicit TClearAssessmentsDialog(QWidget* parent = nullptr);
};

class TClearRateSymbolsProgressDialog : public TWalkProgressDialog {
    Q_OBJECT
public:
    explicit TClearRateSymbolsProgressDialog(QWidget* parent = nullptr);
};

class TPreFindLeafNodesDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPreFindLeafNodesDialog(QWidget* parent = nullptr);
    // The six preferences into the controls, shown modally; on OK back and True.
    bool Execute();

    QSpinBox* MaximumPositionsToFindSpinEdit = nullptr;
    QLineEdit* SequentialNameEditor = nullptr;
    QSpinBox* SequentialNumberSpinEdit = nullptr;
    QCheckBox* DoNotOverwriteExistingNamesCheckBox = nullptr;
    QCheckBox* FindOnlyPositionsWithoutAssessmentCheckBox = nullptr;
    QCheckBox* FindOnlyPositionsWithoutSymbolsCheckBox = nullptr;
};

class TFindLeafNodesDialog : public TWalkProgressDialog {
    Q_OBJECT
public:
    explicit TFindLeafNodesDialog(QWidget* parent = nullptr);
};

class TFindLeafNodesResultsDialog : public TWalkResultsDialog {
    Q_OBJECT
public:
    explicit TFindLeafNodesResultsDialog(QWidget* parent = nullptr);
};
