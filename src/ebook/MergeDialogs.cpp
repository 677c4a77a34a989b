/*
 * Builds the options dialog shown ahead of an import and the progress dialogs for merging ebooks.
 * The options dialog copies its settings from gPreferences into its controls and writes them back
 * only on OK, so the choices serve as the starting values next time. The progress dialogs hold no
 * logic of their own: each passes its rows to TWalkProgressDialog, and the code that runs a walk
 * fills them by label name.
 */
#include "MergeDialogs.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "Globals.h"
#include "ModalRunner.h"

TPreImportBookDialog::TPreImportBookDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("PreImportBookDialog");
    setWindowTitle("Import Book");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    ImportingFromLabel = new QLabel(this);
    ImportingFromLabel->setObjectName("ImportingFromLabel");
    form->addRow("Importing From:", ImportingFromLabel);
    ImportNamedPositionsCheckBox = new QCheckBox("Import Named Positions", this);
    ImportNamedPositionsCheckBox->setObjectName("ImportNamedPositionsCheckBox");
    form->addRow(ImportNamedPositionsCheckBox);
    MaximumPlyDepthSpinEdit = new QSpinBox(this);
    MaximumPlyDepthSpinEdit->setObjectName("MaximumPlyDepthSpinEdit");
    // A stored depth outside 1 to 999 is pulled into the range when it is loaded, so a 0 would
    // show as 1 and be saved as 1 on OK.
    MaximumPlyDepthSpinEdit->setRange(1, 999);
    form->addRow("Maximum Limit of Plies", MaximumPlyDepthSpinEdit);
    // Makes a check box, gives it its object name and adds it as a full-width row, so the boxes
    // appear in the order of the calls below.
    auto box = [&](const char* name, const char* text) {
        auto* b = new QCheckBox(text, this);
        b->setObjectName(name);
        form->addRow(b);
        return b;
    };
    IgnoreRedCheckBox = box("IgnoreRedCheckBox", "Ignore Red Color Coded Moves");
    IgnoreYellowCheckBox = box("IgnoreYellowCheckBox", "Ignore Yellow Color Coded Moves");
    IgnoreGreenCheckBox = box("IgnoreGreenCheckBox", "Ignore Green Color Coded Moves");
    AddOkCancelButtons(layout, this);
}

bool TPreImportBookDialog::Execute(const std::string& fileName)
{
    // A reference, so the assignments after OK change the global preferences directly.
    TProgramPreferencesRecord& p = gPreferences;
    ImportingFromLabel->setText(QString::fromStdString(fileName));
    ImportNamedPositionsCheckBox->setChecked(p.ImportBookAddNamedPositions);
    MaximumPlyDepthSpinEdit->setValue(p.ImportBookMaximumPlyDepth);
    IgnoreRedCheckBox->setChecked(p.ImportBookIgnoreRedColorCode);
    IgnoreYellowCheckBox->setChecked(p.ImportBookIgnoreYellowColorCode);
    IgnoreGreenCheckBox->setChecked(p.ImportBookIgnoreGreenColorCode);
    // Leaving here on Cancel keeps all five preferences as they were, whatever was changed in the
    // controls.
    if (RunModalDialog(*this) != QDialog::Accepted)
        return false;
    p.ImportBookAddNamedPositions = ImportNamedPositionsCheckBox->isChecked();
    p.ImportBookMaximumPlyDepth = MaximumPlyDepthSpinEdit->value();
    p.ImportBookIgnoreRedColorCode = IgnoreRedCheckBox->isChecked();
    p.ImportBookIgnoreYellowColorCode = IgnoreYellowCheckBox->isChecked();
    p.ImportBookIgnoreGreenColorCode = IgnoreGreenCheckBox->isChecked();
    return true;
}

// Each pair is the caption the user sees and the label name that SetLabel is called with.
// WalkNamedPositions, for instance, writes to "NamedBoardLabel", which is the Board Name row here.
// Renaming a label therefore means changing its callers too, while a caption can change freely.
TImportBookDialog::TImportBookDialog(QWidget* parent)
    : TWalkProgressDialog("ImportBookDialog", "Import Book",
                          {{"Phase", "PhaseLabel"},
                           {"Imported Book", "ImportBookFileNameLabel"},
                           {"Board Name", "NamedBoardLabel"},
                           {"Total", "TotalNumberLabel"},
                           {"Processed", "NumberProcessedLabel"},
                           {"Depth", "DepthLabel"},
                           {"Speed", "SpeedLabel"},
                           {"Errors", "NumberOfErrorsLabel"}},
                          parent)
{
    DoneStopButton->setText("Stop");
}

// Shares the label names of TImportBookDialog for the rows both have, so the same SetLabel calls
// suit either dialog, but it has no rows for depth, speed or errors.
TImportBookNamedPositionsDialog::TImportBookNamedPositionsDialog(QWidget* parent)
    : TWalkProgressDialog("ImportBookNamedPositionsDialog", "Importing Board Names",
                          {{"Phase", "PhaseLabel"},
                           {"Ebook", "ImportBookFileNameLabel"},
                           {"Position Name", "NamedBoardLabel"},
                           {"Total", "TotalNumberLabel"},
                           {"Processed", "NumberProcessedLabel"}},
                          parent)
{
    DoneStopButton->setText("Stop");
}

// The captions carry their own colons here, unlike those of the two import dialogs. The count of
// positions goes by "NumberOfPositionsLabel", not "TotalNumberLabel".
TAddBookProgressDialog::TAddBookProgressDialog(QWidget* parent)
    : TWalkProgressDialog("AddBookProgressDialog", "Adding Ebook",
                          {{"Adding Positions From:", "FileNameLabel"},
                           {"Positions:", "NumberOfPositionsLabel"},
                           {"Errors:", "NumberOfErrorsLabel"},
                           {"Speed:", "SpeedLabel"}},
                          parent)
{
    ResetOnActivate({}, true);
}
