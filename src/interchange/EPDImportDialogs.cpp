/*
 * Builds the dialogs of an EPD import and carries the user's answers back to the importer. The
 * options dialog runs modally first and keeps the tag and the choices for its getters. During the
 * job the progress dialog only records a wish to stop in fWantsToStop, which the import loop polls
 * between lines. The error and problem dialogs appear modally in the middle of a line, and the
 * error dialog's result decides whether the import goes on. Each dialog is a reused instance, so
 * what one run leaves in its controls is still there at the next unless it is reset.
 */
#include "EPDImportDialogs.h"

#include "DialogControls.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "JobProgressWindow.h"
#include "ModalRunner.h"
#include "Globals.h"

using namespace dialog_controls;

namespace {

// The label belongs to parent, which deletes it; word wrap keeps the long sentences from
// stretching the dialog to one very wide line.
QLabel* WrappedText(const char* text, QWidget* parent)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The controls get this dialog as parent and are deleted with it, so the raw pointers stay valid
// for its whole life.
TPreImportEPDDialog::TPreImportEPDDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("PreImportEPDDialog");
    setWindowTitle("Import EPD");
    ReplaceExistingNumericAssessmentsCheckBox = new QCheckBox("Replace Existing Numeric Assessments", this);
    ReplaceExistingNumericAssessmentsCheckBox->setObjectName("ReplaceExistingNumericAssessmentsCheckBox");
    AnalysisTagEdit = new QLineEdit(this);
    AnalysisTagEdit->setObjectName("AnalysisTagEdit");
    AllowNewPositionsCheckBox = new QCheckBox("Allow New Positions", this);
    AllowNewPositionsCheckBox->setObjectName("AllowNewPositionsCheckBox");
    OKButton = NamedButton("OKButton", "OK", this);
    OKButton->setDefault(true);
    CancelButton = NamedButton("CancelButton", "Cancel", this);

    // The row layouts start without a parent; addLayout below hands them to the main layout, which
    // then owns them.
    auto* tagRow = new QHBoxLayout;
    tagRow->addWidget(new QLabel("Analysis Tag", this));
    tagRow->addWidget(AnalysisTagEdit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ReplaceExistingNumericAssessmentsCheckBox);
    layout->addLayout(tagRow);
    layout->addWidget(AllowNewPositionsCheckBox);
    layout->addLayout(buttons);

    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// The tag and the new-positions choice are not returned here: the caller reads them through the
// getters after true, while the controls still hold them.
bool TPreImportEPDDialog::Execute()
{
    // The instance is reused, so the tag and the permission for new positions are reset at each
    // run; the replace choice alone is remembered, through the preferences.
    AnalysisTagEdit->clear();
    ReplaceExistingNumericAssessmentsCheckBox->setChecked(gPreferences.EPDReplaceExistingNumericAssessments);
    AllowNewPositionsCheckBox->setChecked(false);
    if (RunModalDialog(*this) != QDialog::Accepted)
        return false;
    // Reached on OK only, so a cancelled dialog leaves the stored preference as it was.
    gPreferences.EPDReplaceExistingNumericAssessments = ReplaceExistingNumericAssessmentsCheckBox->isChecked();
    return true;
}

bool TPreImportEPDDialog::GetAllowNewPositions() const
{
    return AllowNewPositionsCheckBox->isChecked();
}

std::string TPreImportEPDDialog::GetAnalysisTag() const
{
    return AnalysisTagEdit->text().toStdString();
}

TEPDImportProgressDialog::TEPDImportProgressDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("EPDImportProgressDialog");
    setWindowTitle("Importing EPD");
    ImportingFromLabel = NamedLabel("ImportingFromLabel", this);
    NumberProcessedLabel = NamedLabel("NumberProcessedLabel", this);
    NumberOfErrorsLabel = NamedLabel("NumberOfErrorsLabel", this);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName("ProgressBar");
    // Matches EPDProgressPercent, whose result lies within 0..100 and goes to setValue unchanged.
    ProgressBar->setRange(0, 100);
    Button1 = NamedButton("Button1", "Stop", this);

    auto* form = new QFormLayout;
    form->addRow("Importing From:", ImportingFromLabel);
    form->addRow("Processed:", NumberProcessedLabel);
    form->addRow("Errors:", NumberOfErrorsLabel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(ProgressBar);
    layout->addWidget(Button1, 0, Qt::AlignRight);

    connect(Button1, &QPushButton::clicked, this, &TEPDImportProgressDialog::Button1Click);
    // Must come after the labels are made, because FormCreate uses their pointers.
    FormCreate();
}

// Returns the dialog to its idle state: empty labels and no pending wish to stop. The bar's value
// is left alone.
void TEPDImportProgressDialog::FormCreate()
{
    ImportingFromLabel->clear();
    NumberProcessedLabel->clear();
    NumberOfErrorsLabel->clear();
    fWantsToStop = false;
}

// Only sets the flag. The import loop looks at it after a line is finished and its events are
// processed, so a record is not left half stored by a click.
void TEPDImportProgressDialog::Button1Click()
{
    fWantsToStop = true;
}

TEPDImportErrorDialog::TEPDImportErrorDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("EPDImportErrorDialog");
    setWindowTitle("EPD Import Error");
    DoNotDisplayAgainCheckBox = new QCheckBox("Do not show this message again", this);
    DoNotDisplayAgainCheckBox->setObjectName("DoNotDisplayAgainCheckBox");
    IgnoreButton = NamedButton("IgnoreButton", "Ignore", this);
    IgnoreButton->setDefault(true);
    AbortButton = NamedButton("AbortButton", "Abort", this);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(IgnoreButton);
    buttons->addWidget(AbortButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(WrappedText("An EPD record has been found that does not exist in this book. You might be "
                                  "importing the wrong file into the wrong book. You can ignore this record and "
                                  "continue or you can abort the import.",
                                  this));
    layout->addWidget(DoNotDisplayAgainCheckBox);
    layout->addLayout(buttons);

    // The buttons end the dialog with their own codes, 5 and 3, instead of accept and reject.
    // Escape still gives QDialog::Rejected, which is 0; AskToIgnore compares with kEPDImportIgnore
    // alone, so that counts as an abort.
    connect(IgnoreButton, &QPushButton::clicked, this, [this] { done(kEPDImportIgnore); });
    connect(AbortButton, &QPushButton::clicked, this, [this] { done(kEPDImportAbort); });
}

bool TEPDImportErrorDialog::GetShowErrorMessageAgain() const
{
    return !DoNotDisplayAgainCheckBox->isChecked();
}

// Has nothing to decide: the importer drops its result and asks whether to continue through the
// error dialog straight afterwards.
TEPDImportProblemDialog::TEPDImportProblemDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("EPDImportProblemDialog");
    setWindowTitle("EPD Import Problem");
    OKButton = NamedButton("OKButton", "OK", this);
    OKButton->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(WrappedText("There was a problem interpreting a numeric assessment. The file may not have "
                                  "been analyzed yet.   Importing this file may not be necessary if it was "
                                  "analyzed by a built-in engine such as Stockfish. ",
                                  this));
    layout->addWidget(OKButton, 0, Qt::AlignRight);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

TPreImportEPDDialog& PreImportEPDDialog()
{
    return Instance<TPreImportEPDDialog>();
}

// The importer fetches the dialog here both to set it up and to show the counts, and it polls
// fWantsToStop on it; all of these need the same object that receives the button's click.
TEPDImportProgressDialog& EPDImportProgressDialog()
{
    return Instance<TEPDImportProgressDialog>();
}

TEPDImportErrorDialog& EPDImportErrorDialog()
{
    return Instance<TEPDImportErrorDialog>();
}

TEPDImportProblemDialog& EPDImportProblemDialog()
{
    return Instance<TEPDImportProblemDialog>();
}

// Qt sends Escape here. While the dialog is visible the call is swallowed, since hiding the window
// would leave the import running with no way to stop it.
void TEPDImportProgressDialog::reject()
{
    if (!isVisible())
        QDialog::reject();
}

// A close that the job takes over stops it through Button1Click, the same path as the Stop button,
// so the loop has one flag to watch. Otherwise the event gets QDialog's normal handling.
void TEPDImportProgressDialog::closeEvent(QCloseEvent* event)
{
    if (!TakeCloseOfRunningJob(event, isVisible(), "import", [this] { Button1Click(); }))
        QDialog::closeEvent(event);
}
