/*
 * Carries the backsolve options between the global preferences and a modal form, and lays out the
 * rows of the progress and results boxes. The options form copies gPreferences into its controls,
 * waits for the user, and copies the controls back only when the box was accepted. The other two
 * classes hold no logic of their own: they hand a table of captions and label names to their base
 * classes, and both use the same names for the counts they share.
 */
#include "BacksolveDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "Globals.h"
#include "ModalRunner.h"

namespace {

// Boxes appear from top to bottom in the order of the calls, since each one is appended to the
// layout. The parent owns the box.
QCheckBox* AddCheckBox(QVBoxLayout* layout, const char* name, const char* text, QWidget* parent)
{
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(name);
    layout->addWidget(box);
    return box;
}

} // namespace

TPreBatchBacksolveDialog::TPreBatchBacksolveDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("PreBatchBacksolveDialog");
    setWindowTitle("Backsolve");
    auto* layout = new QVBoxLayout(this);
    SolveNumericAssessmentsCheckBox =
        AddCheckBox(layout, "SolveNumericAssessmentsCheckBox", "Solve Numeric Assessments", this);
    SolveInformantRatesCheckBox =
        AddCheckBox(layout, "SolveInformantRatesCheckBox", "Solve Informant Rates (Symbols)", this);
    SolveAccumulationsCheckBox =
        AddCheckBox(layout, "SolveAccumulationsCheckBox", "Solve Accumulations of Variations", this);
    FavorUnclearCheckBox = AddCheckBox(layout, "FavorUnclearCheckBox", "Favor Unclear over Equality", this);
    SolveNamedPositionsCheckBox =
        AddCheckBox(layout, "SolveNamedPositionsCheckBox", "Solve Named Positions (endgames, puzzles)", this);
    IgnoreBlankLeafNodesCheckBox =
        AddCheckBox(layout, "IgnoreBlankLeafNodesCheckBox", "Ignore Leaf Nodes with Blank Rates", this);
    auto* group = new QGroupBox("Start Solving From", this);
    group->setObjectName("StartSolvingFromGroupBox");
    auto* groupLayout = new QVBoxLayout(group);
    // Both radio buttons have the group box as parent, which makes Qt treat them as exclusive:
    // checking one clears the other without a QButtonGroup.
    StartingPositionRadioButton = new QRadioButton("Starting Position of Chess", group);
    StartingPositionRadioButton->setObjectName("StartingPositionRadioButton");
    CurrentPositionRadioButton = new QRadioButton("Current Position", group);
    CurrentPositionRadioButton->setObjectName("CurrentPositionRadioButton");
    groupLayout->addWidget(StartingPositionRadioButton);
    groupLayout->addWidget(CurrentPositionRadioButton);
    layout->addWidget(group);
    AddOkCancelButtons(layout, this);
}

// Loads the controls afresh on each call, so edits dropped by an earlier Cancel do not come back
// when the same dialog object is shown again.
bool TPreBatchBacksolveDialog::Execute()
{
    // A reference, not a copy: the assignments after the dialog closes change the global
    // preferences directly.
    TProgramPreferencesRecord& p = gPreferences;
    SolveNumericAssessmentsCheckBox->setChecked(p.WantsNumericAssessmentsBackSolved);
    SolveInformantRatesCheckBox->setChecked(p.WantsInformantRatesBackSolved);
    SolveAccumulationsCheckBox->setChecked(p.WantsAccumulationsBackSolved);
    FavorUnclearCheckBox->setChecked(p.FavorUnclearOverEquality);
    SolveNamedPositionsCheckBox->setChecked(p.BacksolveNamedPositions);
    IgnoreBlankLeafNodesCheckBox->setChecked(p.BacksolveIgnoreUnassessedLeafNodes);
    // A stored value that matches neither constant checks neither button here, so the buttons keep
    // the state they had.
    if (p.StartSolvingFrom == kStartBackSolveFromStartingPosition)
        StartingPositionRadioButton->setChecked(true);
    else if (p.StartSolvingFrom == kStartBackSolveFromCurrentPosition)
        CurrentPositionRadioButton->setChecked(true);
    // Leaves before the first write, so Cancel or closing the box keeps all the preferences as
    // they were.
    if (RunModalDialog(*this) != QDialog::Accepted)
        return false;
    p.WantsNumericAssessmentsBackSolved = SolveNumericAssessmentsCheckBox->isChecked();
    p.WantsInformantRatesBackSolved = SolveInformantRatesCheckBox->isChecked();
    p.WantsAccumulationsBackSolved = SolveAccumulationsCheckBox->isChecked();
    p.FavorUnclearOverEquality = FavorUnclearCheckBox->isChecked();
    p.BacksolveNamedPositions = SolveNamedPositionsCheckBox->isChecked();
    p.BacksolveIgnoreUnassessedLeafNodes = IgnoreBlankLeafNodesCheckBox->isChecked();
    // Only the first button is tested. If neither is checked, the current position is stored.
    p.StartSolvingFrom = StartingPositionRadioButton->isChecked() ? kStartBackSolveFromStartingPosition
                                                                  : kStartBackSolveFromCurrentPosition;
    return true;
}

// Each pair is a caption and a label name; the phase and the named board have no caption. The
// names are what the constructor body refers to, so a renamed row must be renamed there too.
TBatchBacksolveDialog::TBatchBacksolveDialog(QWidget* parent)
    : TWalkProgressDialog("BatchBacksolveDialog", "Backsolving",
                          {{nullptr, "PhaseLabel"},
                           {nullptr, "NamedBoardLabel"},
                           {"Total:", "TotalNumberLabel"},
                           {"Processed:", "NumberProcessedLabel"},
                           {"Blank Rates:", "NumberLeafNodesWithBlankRatesLabel"},
                           {"No Assessments:", "NumberLeafNodesWithNoAssessmentsLabel"},
                           {"Depth:", "DepthLabel"},
                           {"Speed:", "SpeedLabel"},
                           {"Time:", "ElapsedTimeLabel"}},
                          parent)
{
    // Five of the nine rows are listed. The total, the two blank leaf counts and the speed are
    // left out, so a new row has to be added here as well if it should be treated like these five.
    ResetOnActivate({"PhaseLabel", "NamedBoardLabel", "DepthLabel", "NumberProcessedLabel", "ElapsedTimeLabel"},
                    false);
}

// The five names also occur in the progress dialog, so a count can be addressed by the same name
// in both. Captions are independent of the names: NumberLeafNodesWithNoAssessmentsLabel reads "No
// Assessments:" there and "Blank Assessments:" here.
TBatchBacksolveResultsDialog::TBatchBacksolveResultsDialog(QWidget* parent)
    : TWalkResultsDialog("BatchBacksolveResultsDialog", "Backsolve Results",
                         {{nullptr, "PhaseLabel"},
                          {"Total:", "TotalNumberLabel"},
                          {"Processed:", "NumberProcessedLabel"},
                          {"Blank Rates:", "NumberLeafNodesWithBlankRatesLabel"},
                          {"Blank Assessments:", "NumberLeafNodesWithNoAssessmentsLabel"}},
                         nullptr, parent)
{
}
