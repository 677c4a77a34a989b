/*
 * Runs the two PGN export option dialogs, which share one base class for the header fields, the
 * comment and append-or-erase choices and the choice of file. Execute copies gPreferences into the
 * controls, shows the dialog modally and copies the controls back, so gPreferences is the only
 * link between these dialogs and the code that exports. The file name takes a path of its own: it
 * goes into gPreferences as soon as a file is chosen. The subclasses differ in how they show that
 * name and in the controls they add to the layouts built by the base.
 */
#include "PreExportToPGNDialogs.h"

#include "DialogControls.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "Globals.h"
#include "ModalRunner.h"
#include "Utils.h"

using namespace dialog_controls;

namespace {

QLineEdit* Edit(const char* name, QWidget* parent, const char* placeholder = nullptr)
{
    auto* edit = Named(new QLineEdit(parent), name);
    if (placeholder)
        edit->setPlaceholderText(placeholder);
    return edit;
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

std::string S(const QString& text) { return text.toStdString(); }

} // namespace

// The indexes follow the order in which the constructor fills ResultComboBox, and
// ResultForComboIndex is the inverse; change all three together. A result not listed here shows as
// "Unknown".
int ResultComboIndexFor(GameResultType result)
{
    switch (result) {
    case kWhiteWon: return 0;
    case kBlackWon: return 1;
    case kDraw: return 2;
    default: return 3;
    }
}

GameResultType ResultForComboIndex(int index)
{
    switch (index) {
    case 0: return kWhiteWon;
    case 1: return kBlackWon;
    case 2: return kDraw;
    // Also covers -1, the index of a combo box with no selection.
    default: return kGameResultUnknown;
    }
}

// "/games/a.PGN" gives "a.PGN" here and "/games/" from FolderPart, so the two parts joined give
// the path again. A path without a slash is all name and has an empty folder.
std::string FileNamePart(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderPart(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // The slash is kept, so a file in the root folder yields "/" and not an empty string.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Builds the controls but fills in no values; ReadPreferences does that on each Execute, once the
// subclass has added its own controls.
TPGNExportOptionsDialog::TPGNExportOptionsDialog(bool wholePathLabel, QWidget* parent)
    : QDialog(parent), fWholePath(wholePathLabel)
{
    setWindowTitle("Export PGN");
    PGNFileNameLabel = Named(new QLabel(this), "PGNFileNameLabel");
    PGNFileNameLabel->setWordWrap(!wholePathLabel);
    ChangePGNFileButton = Named(new QPushButton("PGN File...", this), "ChangePGNFileButton");
    // Push buttons in a dialog are auto-default, so Enter on this one would open the file dialog.
    // With this off here and on Cancel, Enter goes to OK.
    ChangePGNFileButton->setAutoDefault(false);
    CheckBoxExportComments = Named(new QCheckBox("Export Comments", this), "CheckBoxExportComments");
    auto* panel = Named(new QGroupBox(this), "AppendErasePanel");
    RadioButtonErase = Named(new QRadioButton("Erase", panel), "RadioButtonErase");
    RadioButtonAppend = Named(new QRadioButton("Append", panel), "RadioButtonAppend");
    // ReadPreferences reaches this group through RadioButtonAppend, so both buttons must stay in
    // it.
    auto* group = new QButtonGroup(panel);
    group->addButton(RadioButtonErase);
    group->addButton(RadioButtonAppend);
    auto* panelLayout = new QHBoxLayout(panel);
    panelLayout->addWidget(RadioButtonErase);
    panelLayout->addWidget(RadioButtonAppend);

    EventEdit = Edit("EventEdit", this);
    SiteEdit = Edit("SiteEdit", this);
    RoundEdit = Edit("RoundEdit", this);
    DateYearEdit = Edit("DateYearEdit", this, "YYYY");
    DateMonthEdit = Edit("DateMonthEdit", this, "MM");
    DateDayEdit = Edit("DateDayEdit", this, "DD");
    WhiteEdit = Edit("WhiteEdit", this);
    BlackEdit = Edit("BlackEdit", this);
    ResultComboBox = Named(new QComboBox(this), "ResultComboBox");
    // The order is fixed by ResultComboIndexFor and ResultForComboIndex.
    ResultComboBox->addItems({"1-0", "0-1", "Draw", "Unknown"});
    ECOEdit = Edit("ECOEdit", this);
    OKButton = Named(new QPushButton("OK", this), "OKButton");
    OKButton->setDefault(true);
    CancelButton = Named(new QPushButton("Cancel", this), "CancelButton");
    CancelButton->setAutoDefault(false);

    PGNFileSaveAsDialog = Named(new QFileDialog(this), "PGNFileSaveAsDialog");
    PGNFileSaveAsDialog->setAcceptMode(QFileDialog::AcceptSave);
    PGNFileSaveAsDialog->setFileMode(QFileDialog::AnyFile);
    // Added by the file dialog when the typed name has no suffix.
    PGNFileSaveAsDialog->setDefaultSuffix("PGN");
    // The widget dialog reports the chosen file the same way everywhere (tests included).
    PGNFileSaveAsDialog->setOption(QFileDialog::DontUseNativeDialog, true);

    // The file rows have a panel of their own so that a subclass can add one.
    // TPreExportToPGNDialog casts this panel's layout to QFormLayout, so its type must not change.
    fFilePanel = new QWidget(this);
    auto* fileLayout = new QFormLayout(fFilePanel);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    fileLayout->addRow("Export To:", PGNFileNameLabel);

    auto* date = new QHBoxLayout;
    date->addWidget(DateYearEdit);
    date->addWidget(DateMonthEdit);
    date->addWidget(DateDayEdit);
    auto* header = new QFormLayout;
    header->addRow("Event", EventEdit);
    header->addRow("Site", SiteEdit);
    header->addRow("Round", RoundEdit);
    header->addRow("Date", date);
    header->addRow("White", WhiteEdit);
    header->addRow("Black", BlackEdit);
    header->addRow("Result", ResultComboBox);
    header->addRow("ECO", ECOEdit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CancelButton);
    buttons->addWidget(OKButton);
    // TPreExportLineToPGNDialog casts this layout to QVBoxLayout and inserts at index 1, so it
    // relies on this type and on fFilePanel being the first item.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fFilePanel);
    layout->addWidget(ChangePGNFileButton);
    layout->addWidget(CheckBoxExportComments);
    layout->addWidget(panel);
    layout->addLayout(header);
    layout->addLayout(buttons);

    // The buttons only end the modal run; storing the fields is left to Execute.
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(ChangePGNFileButton, &QPushButton::clicked, this, &TPGNExportOptionsDialog::ChangePGNFileButtonClick);
}

// Does nothing here, since the base does not settle how the name is shown; each subclass fills its
// own labels.
void TPGNExportOptionsDialog::ShowFileName() {}

// Takes folder and name from the preferences each time, so the file dialog opens on the name last
// stored and not on what was last browsed to.
void TPGNExportOptionsDialog::PresetSaveDialog()
{
    const std::string& file = gPreferences.PGNExportFileName;
    PGNFileSaveAsDialog->setDirectory(Q(FolderPart(file)));
    PGNFileSaveAsDialog->selectFile(Q(FileNamePart(file)));
}

void TPGNExportOptionsDialog::ReadPreferences()
{
    const TProgramPreferencesRecord& p = gPreferences;
    ShowFileName();
    CheckBoxExportComments->setChecked(p.PGNExportExportComments);
    // Unchecking one button of an exclusive group is refused, so both leave the group first.
    auto* group = RadioButtonAppend->group();
    group->setExclusive(false);
    // A stored value that is neither kAppend nor kErase leaves both buttons unchecked.
    RadioButtonAppend->setChecked(p.PGNExportAppendOrErase == kAppend);
    RadioButtonErase->setChecked(p.PGNExportAppendOrErase == kErase);
    // Must be switched on again, or the user could check both buttons.
    group->setExclusive(true);
    EventEdit->setText(Q(p.PGNExportEvent));
    SiteEdit->setText(Q(p.PGNExportSite));
    DateYearEdit->setText(Q(p.PGNExportDateYear.str()));
    DateMonthEdit->setText(Q(p.PGNExportDateMonth.str()));
    DateDayEdit->setText(Q(p.PGNExportDateDay.str()));
    RoundEdit->setText(Q(p.PGNExportRound.str()));
    WhiteEdit->setText(Q(p.PGNExportWhite));
    BlackEdit->setText(Q(p.PGNExportBlack));
    ECOEdit->setText(Q(p.PGNExportECO));
    ResultComboBox->setCurrentIndex(ResultComboIndexFor(p.PGNExportGameResult));
}

void TPGNExportOptionsDialog::WritePreferences()
{
    TProgramPreferencesRecord& p = gPreferences;
    // With neither button checked the stored choice stays as it was, which matches the unchecked
    // state ReadPreferences can produce.
    if (RadioButtonAppend->isChecked())
        p.PGNExportAppendOrErase = kAppend;
    else if (RadioButtonErase->isChecked())
        p.PGNExportAppendOrErase = kErase;
    p.PGNExportExportComments = CheckBoxExportComments->isChecked();
    p.PGNExportSite = S(SiteEdit->text());
    p.PGNExportEvent = S(EventEdit->text());
    // The short fields keep their first characters (whole characters, never half of one).
    p.PGNExportDateYear = S(DateYearEdit->text().left(4));
    p.PGNExportDateMonth = S(DateMonthEdit->text().left(2));
    p.PGNExportDateDay = S(DateDayEdit->text().left(2));
    // A longer entry is shortened without notice: "10.1" is stored as "10" and shows that way the
    // next time.
    p.PGNExportRound = S(RoundEdit->text().left(2));
    // Stored as a result value and not as an index, so the order of the combo box does not reach
    // the preferences.
    p.PGNExportGameResult = ResultForComboIndex(ResultComboBox->currentIndex());
    p.PGNExportWhite = S(WhiteEdit->text());
    p.PGNExportBlack = S(BlackEdit->text());
    p.PGNExportECO = S(ECOEdit->text());
}

// The fields are stored whichever button closes the dialog, so entries survive a Cancel. The
// return value alone tells the caller whether OK was chosen.
bool TPGNExportOptionsDialog::Execute()
{
    ReadPreferences();
    if (fWholePath)
        PresetSaveDialog();
    const bool ok = RunModalDialog(*this) == QDialog::Accepted;
    WritePreferences();
    return ok;
}

// Cancelling the file dialog, or ending up with an empty name, leaves the stored name and the
// labels alone.
void TPGNExportOptionsDialog::ChangePGNFileButtonClick()
{
    PresetSaveDialog();
    if (RunModalDialog(*PGNFileSaveAsDialog) != QDialog::Accepted)
        return;
    // The file mode allows one file, so only the first entry is used.
    const QStringList chosen = PGNFileSaveAsDialog->selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return;
    // The preferences keep the name.
    const std::string fileName = RefuseNameWithLineBreak(S(chosen.first()));
    if (fileName.empty())
        return;
    // Takes effect at once: cancelling the options dialog afterwards does not bring the old name
    // back. The labels are refreshed after this, as they read the name from the preferences.
    gPreferences.PGNExportFileName = fileName;
    ShowFileName();
}

TPreExportToPGNDialog::TPreExportToPGNDialog(QWidget* parent) : TPGNExportOptionsDialog(false, parent)
{
    setObjectName("PreExportToPGNDialog");
    PGNFilePathLabel = Named(new QLabel(fFilePanel), "PGNFilePathLabel");
    PGNFilePathLabel->setWordWrap(true);
    // Works because the base constructor has already run and given fFilePanel its form layout; the
    // folder row lands below the name row.
    static_cast<QFormLayout*>(fFilePanel->layout())->addRow("In Folder:", PGNFilePathLabel);
}

// Shows the stored path in two labels, name and folder, where the other dialog shows it whole.
void TPreExportToPGNDialog::ShowFileName()
{
    PGNFileNameLabel->setText(Q(FileNamePart(gPreferences.PGNExportFileName)));
    PGNFilePathLabel->setText(Q(FolderPart(gPreferences.PGNExportFileName)));
}

// Passing true makes the base leave the path label unwrapped and makes Execute preset the file
// dialog before the options are shown.
TPreExportLineToPGNDialog::TPreExportLineToPGNDialog(QWidget* parent) : TPGNExportOptionsDialog(true, parent)
{
    setObjectName("PreExportLineToPGNDialog");
    PGNFileSaveAsDialog->setNameFilter("PGN files (*.PGN)");
    CommentMemo = Named(new QPlainTextEdit(this), "CommentMemo");
    // Index 1 puts the memo between the file panel and the "PGN File..." button. ReadPreferences
    // and WritePreferences do not touch it, so its text is neither loaded from gPreferences nor
    // stored there.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, CommentMemo);
}

void TPreExportLineToPGNDialog::ShowFileName() { PGNFileNameLabel->setText(Q(gPreferences.PGNExportFileName)); }

TPreExportToPGNDialog& PreExportToPGNDialog() { return Instance<TPreExportToPGNDialog>(); }

TPreExportLineToPGNDialog& PreExportLineToPGNDialog() { return Instance<TPreExportLineToPGNDialog>(); }
