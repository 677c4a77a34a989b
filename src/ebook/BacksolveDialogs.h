#pragma once
// The dialogs of the Backsolve command: its options, its progress and its results.

#include <QDialog>

#include "WalkProgressDialog.h"

class QCheckBox;
class QRadioButton;

class TPreBatchBacksolveDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPreBatchBacksolveDialog(QWidget* parent = nullptr);
    // The seven preferences into the controls, shown modally; on OK back into the
    // preferences and True.
    bool Execute();

    QCheckBox* SolveNumericAssessmentsCheckBox = nullptr;
    QCheckBox* SolveInformantRatesCheckBox = nullptr;
    QCheckBox* SolveAccumulationsCheckBox = nullptr;
    QCheckBox* FavorUnclearCheckBox = nullptr;
    QCheckBox* SolveNamedPositionsCheckBox = nullptr;
    QCheckBox* IgnoreBlankLeafNodesCheckBox = nullptr;
    QRadioButton* StartingPositionRadioButton = nullptr;
    QRadioButton* CurrentPositionRadioButton = nullptr;
};

class TBatchBacksolveDialog : public TWalkProgressDialog {
    Q_OBJECT
public:
    explicit TBatchBacksolveDialog(QWidget* parent = nullptr);
};

class TBatchBacksolveResultsDialog : public TWalkResultsDialog {
    Q_OBJECT
public:
    explicit TBatchBacksolveResultsDialog(QWidget* parent = nullptr);
};
