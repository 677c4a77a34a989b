/*
 * Lets the user pick an EPD file, set the options of a batch export and follow its progress. The
 * options dialog copies gPreferences into its controls, runs modally and copies them back on OK.
 * Its file button opens the shared chooser and changes only a label, which holds the file name
 * until the dialog is accepted. Cancelling therefore discards a newly chosen file along with the
 * other changes.
 */
#include "EPDExportDialogs.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <filesystem>

#include "Globals.h"
#include "ModalRunner.h"
#include "Utils.h"

namespace {

// Radio buttons with the same parent exclude one another, so parent must be the group box of the
// choice and not the dialog; otherwise the start and the append-or-erase buttons would form one
// group of four.
QRadioButton* Radio(const char* name, const char* text, QWidget* parent, QVBoxLayout* layout)
{
    auto* button = new QRadioButton(QString::fromUtf8(text), parent);
    button->setObjectName(name);
    layout->addWidget(button);
    return button;
}

QCheckBox* Check(const char* name, const char* text, QWidget* parent, QVBoxLayout* layout)
{
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(name);
    layout->addWidget(box);
    return box;
}

} // namespace

// Serves both saving and opening. Cancelling gives an empty string, which callers must take as no
// choice and not as a file name.
std::string ChooseEPDFile(QWidget* parent, const char* objectName, const char* caption, bool save,
                          const std::string& startFile)
{
    QFileDialog dialog(parent, QString::fromUtf8(caption));
    dialog.setObjectName(objectName);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // AnyFile lets the user type the name of a file that does not exist yet, which a save needs.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter("EPD Files (*.EPD *.epd)");
    // Added when the typed name has no extension: "games" becomes "games.EPD".
    dialog.setDefaultSuffix("EPD");
    const std::filesystem::path start(startFile);
    // With "/data/games.epd" the dialog opens in /data and proposes games.epd. A bare "games.epd"
    // has no parent path, so the folder is left at the dialog's default. The folder is set before
    // the name because the name alone is resolved against it.
    if (start.has_parent_path())
        dialog.setDirectory(QString::fromStdString(start.parent_path().string()));
    dialog.selectFile(QString::fromStdString(start.filename().string()));
    // The second test guards the call to first() below, which needs a list that is not empty.
    if (RunModalDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // The preferences keep the name.
    return RefuseNameWithLineBreak(dialog.selectedFiles().first().toStdString());
}

TPreBatchEPDExportDialog::TPreBatchEPDExportDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("PreBatchEPDExportDialog");
    setWindowTitle("Export EPD");
    auto* layout = new QVBoxLayout(this);
    auto* fileRow = new QHBoxLayout;
    EditEPDFileNameButton = new QPushButton("EPD File...", this);
    EditEPDFileNameButton->setObjectName("EditEPDFileNameButton");
    // Push buttons in a QDialog are auto-default, so without this the Enter key could open the
    // file chooser.
    EditEPDFileNameButton->setAutoDefault(false);
    EPDFileNameLabel = new QLabel(this);
    EPDFileNameLabel->setObjectName("EPDFileNameLabel");
    EPDFileNameLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fileRow->addWidget(EditEPDFileNameButton);
    // The stretch of 1 gives the label the spare width, while the button keeps its natural size.
    fileRow->addWidget(EPDFileNameLabel, 1);
    layout->addLayout(fileRow);
    connect(EditEPDFileNameButton, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { EditEPDFileNameButtonClick(); }); });

    // Each pair of radio buttons gets its own group box as parent, which keeps the two choices
    // independent.
    auto* start = new QGroupBox("Start Exporting", this);
    auto* startLayout = new QVBoxLayout(start);
    StartingPositionRadioButton = Radio("StartingPositionRadioButton", "From the Starting Position", start, startLayout);
    CurrentPositionRadioButton = Radio("CurrentPositionRadioButton", "From the Current Position", start, startLayout);
    layout->addWidget(start);
    auto* addOrErase = new QGroupBox("Add or Erase", this);
    auto* addLayout = new QVBoxLayout(addOrErase);
    AppendRadioButton = Radio("AppendRadioButton", "Add EPD records to the end of the file", addOrErase, addLayout);
    EraseRadioButton = Radio("EraseRadioButton", "Erase EPD records before exporting", addOrErase, addLayout);
    layout->addWidget(addOrErase);
    ExportOnlyLeafNodesCheckBox = Check("ExportOnlyLeafNodesCheckBox", "Export Only Leaf Nodes", this, layout);
    ExportNamedPositionsCheckBox =
        Check("ExportNamedPositionsCheckBox", "Export Positions That Have Names", this, layout);
    DoNotExportNumericAssessmentsCheckBox = Check("DoNotExportNumericAssessmentsCheckBox",
                                                  "Do Not Export Positions With Numeric Assessments", this, layout);
    auto* form = new QFormLayout;
    BeyondMoveSpinEdit = new QSpinBox(this);
    BeyondMoveSpinEdit->setObjectName("BeyondMoveSpinEdit");
    // Zero sets no lower limit on the move number. Stored values above 999 are cut to 999 when
    // Execute loads them.
    BeyondMoveSpinEdit->setRange(0, 999);
    form->addRow("Export Positions Only Beyond Move:", BeyondMoveSpinEdit);
    layout->addLayout(form);
    AddOkCancelButtons(layout, this);
}

// Starts the chooser from the label and not from the preferences, so a second click continues from
// the file picked by the first. An empty answer leaves the label as it was.
void TPreBatchEPDExportDialog::EditEPDFileNameButtonClick()
{
    const std::string chosen = ChooseEPDFile(this, "EPDFileSaveDialog", "Choose EPD File", true,
                                             EPDFileNameLabel->text().toStdString());
    if (!chosen.empty())
        EPDFileNameLabel->setText(QString::fromStdString(chosen));
}

// The controls are loaded afresh on every call, so edits from a cancelled run do not reappear. The
// copy back must cover the same settings as the load.
bool TPreBatchEPDExportDialog::Execute()
{
    TProgramPreferencesRecord& p = gPreferences;
    // For the two radio choices below, one value is tested and anything else falls to the other
    // button, so an unexpected stored value selects the starting position and appending. Appending
    // as the fallback keeps the existing records of the file.
    EPDFileNameLabel->setText(QString::fromStdString(p.EPDFileName));
    (p.EPDBatchExportStartExportFrom == kStartEPDExportFromCurrentPosition ? CurrentPositionRadioButton
                                                                           : StartingPositionRadioButton)
        ->setChecked(true);
    (p.EPDBatchExportAppendOrErase == kErase ? EraseRadioButton : AppendRadioButton)->setChecked(true);
    ExportOnlyLeafNodesCheckBox->setChecked(p.EPDBatchExportExportOnlyLeafNodes);
    ExportNamedPositionsCheckBox->setChecked(p.EPDBatchExportExportNamedPositions);
    DoNotExportNumericAssessmentsCheckBox->setChecked(p.EPDBatchExportDoNotExportPositionsWithNumericAssessments);
    BeyondMoveSpinEdit->setValue(p.EPDBatchExportBeyondMoveNumber);
    // Nothing has been written to the preferences up to here, so Cancel keeps the old settings,
    // including the file name.
    if (RunModalDialog(*this) != QDialog::Accepted)
        return false;
    p.EPDFileName = EPDFileNameLabel->text().toStdString();
    // One button of the pair is enough to decide, because the load checked one and the group keeps
    // exactly one checked.
    p.EPDBatchExportStartExportFrom = CurrentPositionRadioButton->isChecked() ? kStartEPDExportFromCurrentPosition
                                                                              : kStartEPDExportFromStartingPosition;
    p.EPDBatchExportAppendOrErase = EraseRadioButton->isChecked() ? kErase : kAppend;
    p.EPDBatchExportExportOnlyLeafNodes = ExportOnlyLeafNodesCheckBox->isChecked();
    p.EPDBatchExportExportNamedPositions = ExportNamedPositionsCheckBox->isChecked();
    p.EPDBatchExportDoNotExportPositionsWithNumericAssessments = DoNotExportNumericAssessmentsCheckBox->isChecked();
    p.EPDBatchExportBeyondMoveNumber = BeyondMoveSpinEdit->value();
    return true;
}

// The label names in the rows are the ones used in the reset list, so both must change together.
// The file, total and speed labels are left out of that list.
TEPDExportProgressDialog::TEPDExportProgressDialog(QWidget* parent)
    : TWalkProgressDialog("EPDExportProgressDialog", "Export EPD",
                          {{"EPD File", "EPDFileLabel"},
                           {"Phase:", "PhaseLabel"},
                           {"Position Name:", "NamedBoardLabel"},
                           {"Total:", "TotalNumberLabel"},
                           {"Processed:", "NumberProcessedLabel"},
                           {"Speed:", "SpeedLabel"},
                           {"Depth:", "DepthLabel"},
                           {"Time:", "TimeLabel"}},
                          parent)
{
    DoneStopButton->setText("Stop");
    ResetOnActivate({"PhaseLabel", "NamedBoardLabel", "DepthLabel", "NumberProcessedLabel", "TimeLabel"}, false);
}
