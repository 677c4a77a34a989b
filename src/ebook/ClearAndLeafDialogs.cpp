/*
 * Builds the windows shown before, during and after the clear commands and the leaf-node search.
 * The option dialogs lay out a memo, any controls and the OK and Cancel buttons in their
 * constructors; Execute then sets the controls, runs the dialog modally and reports whether it was
 * accepted. The colour-code dialog starts blank at every run and leaves its answers in its public
 * check boxes, whereas the leaf-node dialog loads its answers from gPreferences and writes them
 * back on OK. The progress and results windows pass their titles and label rows to base classes.
 */
#include "ClearAndLeafDialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

#include "Globals.h"
#include "ModalRunner.h"

namespace {

// The box belongs to parent, which deletes it, so callers keep the returned pointer without
// freeing it. Boxes appear in the order of the calls, because each call appends to the end of the
// layout.
QCheckBox* AddCheckBox(QVBoxLayout* layout, const char* name, const char* text, QWidget* parent)
{
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(name);
    layout->addWidget(box);
    return box;
}

// The object name is fixed, so it stays unique within a dialog only while that dialog adds a
// single memo.
void AddMemo(QVBoxLayout* layout, const char* text, QWidget* parent)
{
    auto* memo = new QPlainTextEdit(QString::fromUtf8(text), parent);
    memo->setObjectName("Memo");
    memo->setReadOnly(true);
    layout->addWidget(memo);
}

// Shared by the three clear progress dialogs. The second string of a row is the label name that
// ResetOnActivate refers to, so renaming one here means changing those calls too.
const std::initializer_list<TDialogRow> kClearRows = {{"Total Positions:", "TotalNumberLabel"},
                                                      {"Number Processed:", "NumberProcessedLabel"},
                                                      {"Speed:", "SpeedLabel"}};

} // namespace

TPreClearColorCodesDialog::TPreClearColorCodesDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("PreClearColorCodesDialog");
    setWindowTitle("Clear Color Codes");
    auto* layout = new QVBoxLayout(this);
    AddMemo(layout,
            "This function clears all color codes for all candidate movees\n"
            "in the ebook. It can also mark all moves with color codes.\n"
            "\n"
            "Clearing is done first. Then marking is done, if selected.\n"
            "Color coding is often used to mark the original positions\n"
            "in an ebook or to mark all the new moves added by\n"
            "importing PGN games.\n"
            "\n"
            "Clearing the color codes allows you to re-use those colors\n"
            "to mark new moves in the future.",
            this);
    ClearGreenCheckBox = AddCheckBox(layout, "ClearGreenCheckBox", "Clear Green", this);
    ClearYellowCheckBox = AddCheckBox(layout, "ClearYellowCheckBox", "Clear Yellow", this);
    ClearRedCheckBox = AddCheckBox(layout, "ClearRedCheckBox", "Clear Red", this);
    MarkGreenCheckBox = AddCheckBox(layout, "MarkGreenCheckBox", "Mark Green", this);
    MarkYellowCheckBox = AddCheckBox(layout, "MarkYellowCheckBox", "Mark Yellow", this);
    MarkRedCheckBox = AddCheckBox(layout, "MarkRedCheckBox", "Mark Red", this);
    AddOkCancelButtons(layout, this);
}

// Clears the boxes before showing the dialog, so ticks from an earlier run of the same object
// cannot carry over into a new one. After OK the boxes keep the user's choice until the next call;
// after Cancel they may hold ticks as well, so they count only when this returns true.
bool TPreClearColorCodesDialog::Execute()
{
    for (QCheckBox* box : {ClearGreenCheckBox, ClearYellowCheckBox, ClearRedCheckBox, MarkGreenCheckBox,
                           MarkYellowCheckBox, MarkRedCheckBox})
        box->setChecked(false);
    return RunModalDialog(*this) == QDialog::Accepted;
}

TPreClearAssessmentsDialog::TPreClearAssessmentsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("PreClearAssessmentsDialog");
    setWindowTitle("Clear Numeric Assessments");
    auto* layout = new QVBoxLayout(this);
    AddMemo(layout,
            "This function clears numeric assessments from all\n"
            "positions in the ebook.\n"
            "\n"
            "If you did not want to start this process. click the\n"
            "Cancel button now.",
            this);
    AddOkCancelButtons(layout, this);
}

bool TPreClearAssessmentsDialog::Execute() { return RunModalDialog(*this) == QDialog::Accepted; }

// Of the three rows, the total is left out of the reset list, so only the processed count and the
// speed are named for clearing.
TClearColorCodesProgressDialog::TClearColorCodesProgressDialog(QWidget* parent)
    : TWalkProgressDialog("ClearColorCodesProgressDialog", "Clearing Color Codes", kClearRows, parent)
{
    ResetOnActivate({"NumberProcessedLabel", "SpeedLabel"}, true);
}

// Unlike the other two clear dialogs, this one asks for no reset on activation and sets the button
// caption itself.
TClearAssessmentsDialog::TClearAssessmentsDialog(QWidget* parent)
    : TWalkProgressDialog("ClearAssessmentsDialog", "Clearing Numeric Assessments", kClearRows, parent)
{
    DoneStopButton->setText("Stop");
}

TClearRateSymbolsProgressDialog::TClearRateSymbolsProgressDialog(QWidget* parent)
    : TWalkProgressDialog("ClearRateSymbolsProgressDialog", "Clear Rate Symbols", kClearRows, parent)
{
    ResetOnActivate({"NumberProcessedLabel", "SpeedLabel"}, true);
}

// The vertical order is memo, form, check boxes, buttons. The form takes its place when it is
// added to the layout, still empty, so its rows stay above the check boxes although they are
// filled in later.
TPreFindLeafNodesDialog::TPreFindLeafNodesDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("PreFindLeafNodesDialog");
    setWindowTitle("Find Leaf Nodes");
    auto* layout = new QVBoxLayout(this);
    AddMemo(layout,
            "This function gives names to leaf node positions\n"
            "(positions at the ends of variations, with no further\n"
            "candidate moves).  This is helpful to get a \n"
            "realistic count of variations without transpositions.\n"
            "It also allows you to identify positions that need\n"
            "assessments (numeric and/or Informant symbols) for \n"
            "Backsolving.",
            this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    // The range has to be set before Execute loads a value: a QSpinBox starts with 0 to 99, so a
    // stored 500 would otherwise be cut to 99. The arrows move by 10 from the present value, so 1
    // goes to 11 and then 21, while typing reaches the numbers between.
    auto spin = [this](const char* name) {
        auto* box = new QSpinBox(this);
        box->setObjectName(name);
        box->setRange(1, 10000);
        box->setSingleStep(10);
        return box;
    };
    MaximumPositionsToFindSpinEdit = spin("MaximumPositionsToFindSpinEdit");
    // Created between the two spin boxes because Qt's default tab order follows creation order,
    // which here matches the order of the form rows.
    SequentialNameEditor = new QLineEdit(this);
    SequentialNameEditor->setObjectName("SequentialNameEditor");
    SequentialNumberSpinEdit = spin("SequentialNumberSpinEdit");
    form->addRow("Maximum Positions to Find/Name", MaximumPositionsToFindSpinEdit);
    form->addRow("Sequential Position Name", SequentialNameEditor);
    form->addRow("Start With Number", SequentialNumberSpinEdit);
    DoNotOverwriteExistingNamesCheckBox =
        AddCheckBox(layout, "DoNotOverwriteExistingNamesCheckBox", "Do Not Overwrite Existing Names", this);
    FindOnlyPositionsWithoutAssessmentCheckBox = AddCheckBox(
        layout, "FindOnlyPositionsWithoutAssessmentCheckBox", "Find Only Positions Without Numeric Assessments", this);
    FindOnlyPositionsWithoutSymbolsCheckBox = AddCheckBox(
        layout, "FindOnlyPositionsWithoutSymbolsCheckBox", "Find Only Positions Without Informant Rate Symbols", this);
    AddOkCancelButtons(layout, this);
}

// Copies six preferences into the controls and, after OK, the same six back. The two lists must
// stay matched: a setting missing from the second would lose the user's change, and one missing
// from the first would be overwritten with whatever the control held.
bool TPreFindLeafNodesDialog::Execute()
{
    TProgramPreferencesRecord& p = gPreferences;
    // The spin box limits what it is given to 1 to 10000. A stored 0 is shown as 1 and a stored
    // 20000 as 10000, and OK then writes the limited number back. The sequential number below
    // behaves the same way.
    MaximumPositionsToFindSpinEdit->setValue(p.LeafNodeFinderMaximumPositions);
    SequentialNameEditor->setText(QString::fromStdString(p.LeafNodeFinderStartingSequentialName));
    SequentialNumberSpinEdit->setValue(p.LeafNodeFinderStartingSequentialNumber);
    DoNotOverwriteExistingNamesCheckBox->setChecked(p.LeafNodeFinderDoNotOverwriteExistingNames);
    FindOnlyPositionsWithoutAssessmentCheckBox->setChecked(p.LeafNodeFinderOnlyWithoutAssessment);
    FindOnlyPositionsWithoutSymbolsCheckBox->setChecked(p.LeafNodeFinderOnlyWithoutInformantRate);
    // Returning before the first assignment leaves the preferences untouched on Cancel.
    if (RunModalDialog(*this) != QDialog::Accepted)
        return false;
    p.LeafNodeFinderMaximumPositions = MaximumPositionsToFindSpinEdit->value();
    p.LeafNodeFinderStartingSequentialName = SequentialNameEditor->text().toStdString();
    p.LeafNodeFinderStartingSequentialNumber = SequentialNumberSpinEdit->value();
    p.LeafNodeFinderDoNotOverwriteExistingNames = DoNotOverwriteExistingNamesCheckBox->isChecked();
    p.LeafNodeFinderOnlyWithoutAssessment = FindOnlyPositionsWithoutAssessmentCheckBox->isChecked();
    p.LeafNodeFinderOnlyWithoutInformantRate = FindOnlyPositionsWithoutSymbolsCheckBox->isChecked();
    return true;
}

// Has a row of its own for the leaf nodes found, so it does not use the rows of the clear dialogs.
// Here the total is reset along with the other three labels.
TFindLeafNodesDialog::TFindLeafNodesDialog(QWidget* parent)
    : TWalkProgressDialog("FindLeafNodesDialog", "Finding Leaf Nodes",
                          {{"Found:", "TotalFoundLabel"},
                           {"Total:", "TotalNumberLabel"},
                           {"Processed:", "NumberProcessedLabel"},
                           {"Speed:", "SpeedLabel"}},
                          parent)
{
    ResetOnActivate({"TotalFoundLabel", "TotalNumberLabel", "NumberProcessedLabel", "SpeedLabel"}, true);
}

// The rows carry the number of leaf nodes found and the name of the first position; the base class
// also receives the hint that tells the user how to reach them.
TFindLeafNodesResultsDialog::TFindLeafNodesResultsDialog(QWidget* parent)
    : TWalkResultsDialog("FindLeafNodesResultsDialog", "Find Leaf Nodes - Results",
                         {{"Leaf Nodes Found:", "PositionsFoundLabel"},
                          {"Starting Position Name:", "StartingBoardNameLabel"}},
                         "Use the Go menu to jump to the leaf nodes that were just named.", parent)
{
}
