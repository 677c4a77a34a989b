/*
 * Builds two dialogs around the same preferences: one lets the user edit the analysis minimums,
 * the other displays them beside the live counts of a run. Execute() copies gPreferences into the
 * controls and back only on OK, so the preferences are the channel through which the values reach
 * the progress dialog and the analyser. A stop request travels the other way, as the flag
 * fWantsToStop, which the analyser's loops poll. The accessors return shared instances, so control
 * contents survive from one use to the next.
 */
#include "EPDAnalyzeDialogs.h"

#include "DialogControls.h"

#include <algorithm>

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "JobProgressWindow.h"
#include "ModalRunner.h"
#include "Globals.h"
#include "Utils.h"

using namespace dialog_controls;

namespace {

// These limits bound the spin boxes and also the stored preferences when they are loaded, so both
// uses have to keep the same value.
constexpr int kMaximumNodesInMillions = 2000;
constexpr int kMaximumSeconds = 1000000;
constexpr int kMaximumDepth = 1000;

// A QSpinBox starts with the range 0 to 99, so the range has to be set before any value: otherwise
// a stored 500 would turn into 99.
QSpinBox* NamedSpinBox(const char* name, int maximum, QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(0, maximum);
    return box;
}

// The comparison is made in 64 bits before the cast, so a huge stored value cannot wrap round.
// With the maximum 2000, -5 gives 0 and 3000 gives 2000; pressing OK then stores the limited
// number.
int Clamped(std::int64_t value, int maximum)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, 0, maximum));
}

} // namespace

TPreAnalyzeEPDDialog::TPreAnalyzeEPDDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("PreAnalyzeEPDDialog");
    setWindowTitle("Analyze EPD with Engine");
    MinimumNodesSpinEdit = NamedSpinBox("MinimumNodesSpinEdit", kMaximumNodesInMillions, this);
    MinimumTimeSpinEdit = NamedSpinBox("MinimumTimeSpinEdit", kMaximumSeconds, this);
    MinimumDepthSpinEdit = NamedSpinBox("MinimumDepthSpinEdit", kMaximumDepth, this);
    ReplaceExistingNumericAssessmentsCheckBox = new QCheckBox("Replace Existing Numeric Assessments", this);
    ReplaceExistingNumericAssessmentsCheckBox->setObjectName("ReplaceExistingNumericAssessmentsCheckBox");
    AnalysisTagEdit = new QLineEdit(this);
    AnalysisTagEdit->setObjectName("AnalysisTagEdit");
    OKButton = new QPushButton("OK", this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);

    auto* form = new QFormLayout;
    form->addRow("Minimum Nodes (in millions)", MinimumNodesSpinEdit);
    form->addRow("Minimum Time (in seconds)", MinimumTimeSpinEdit);
    form->addRow("Minimum Depth", MinimumDepthSpinEdit);
    form->addRow(ReplaceExistingNumericAssessmentsCheckBox);
    form->addRow("Analysis Tag", AnalysisTagEdit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Engine analysis continues until one of these minimums is reached.", this));
    layout->addLayout(form);
    layout->addWidget(OKButton, 0, Qt::AlignRight);

    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

bool TPreAnalyzeEPDDialog::Execute()
{
    // The instance is reused, so these controls may still hold edits from a cancelled call;
    // loading the preferences again discards them.
    ReplaceExistingNumericAssessmentsCheckBox->setChecked(gPreferences.EPDReplaceExistingNumericAssessments);
    MinimumNodesSpinEdit->setValue(Clamped(gPreferences.ChessEngineEPDMinimumNodesInMillions, kMaximumNodesInMillions));
    MinimumTimeSpinEdit->setValue(Clamped(gPreferences.ChessEngineEPDMinimumTime, kMaximumSeconds));
    MinimumDepthSpinEdit->setValue(Clamped(gPreferences.ChessEngineEPDMinimumDepth, kMaximumDepth));
    if (RunModalDialog(*this) != QDialog::Accepted)
        return false;
    // Reached only after OK, so cancelling leaves the preferences as they were. The analysis tag
    // is not stored here; it is available through GetAnalysisTag().
    gPreferences.EPDReplaceExistingNumericAssessments = ReplaceExistingNumericAssessmentsCheckBox->isChecked();
    gPreferences.ChessEngineEPDMinimumNodesInMillions = MinimumNodesSpinEdit->value();
    gPreferences.ChessEngineEPDMinimumTime = MinimumTimeSpinEdit->value();
    gPreferences.ChessEngineEPDMinimumDepth = MinimumDepthSpinEdit->value();
    return true;
}

std::string TPreAnalyzeEPDDialog::GetAnalysisTag() const
{
    return AnalysisTagEdit->text().toStdString();
}

TEPDAnalyzeProgressDialog::TEPDAnalyzeProgressDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("EPDAnalyzeProgressDialog");
    setWindowTitle("Analyze EPD File");
    EPDFileNameLabel = NamedLabel("EPDFileNameLabel", this);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName("ProgressBar");
    // Matches the 0 to 100 that EPDProgressPercent returns.
    ProgressBar->setRange(0, 100);
    NumberProcessedLabel = NamedLabel("NumberProcessedLabel", this);
    NumberOfNodesLabel = NamedLabel("NumberOfNodesLabel", this);
    NumberOfSecondsLabel = NamedLabel("NumberOfSecondsLabel", this);
    NumberOfPliesDeepLabel = NamedLabel("NumberOfPliesDeepLabel", this);
    MinimumNodesLabel = NamedLabel("MinimumNodesLabel", this);
    MinimumDepthLabel = NamedLabel("MinimumDepthLabel", this);
    MinimumSecondsLabel = NamedLabel("MinimumSecondsLabel", this);
    StopButton = new QPushButton("Stop", this);
    StopButton->setObjectName("StopButton");
    // Keeps Return from pressing Stop by way of Qt's auto-default handling.
    StopButton->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow("EPD File", EPDFileNameLabel);
    form->addRow(ProgressBar);
    form->addRow("Processed:", NumberProcessedLabel);
    form->addRow("Nodes:", NumberOfNodesLabel);
    form->addRow("Seconds:", NumberOfSecondsLabel);
    form->addRow("Depth:", NumberOfPliesDeepLabel);
    form->addRow("Minimum Nodes (millions):", MinimumNodesLabel);
    form->addRow("Minimum Depth:", MinimumDepthLabel);
    form->addRow("Minimum Seconds:", MinimumSecondsLabel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(StopButton, 0, Qt::AlignRight);

    connect(StopButton, &QPushButton::clicked, this, &TEPDAnalyzeProgressDialog::StopButtonClick);
    // Has to follow the creation of the labels, because it writes to them.
    FormCreate();
}

void TEPDAnalyzeProgressDialog::FormCreate()
{
    NumberProcessedLabel->clear();
    NumberOfNodesLabel->clear();
    NumberOfSecondsLabel->clear();
    EPDFileNameLabel->clear();
}

void TEPDAnalyzeProgressDialog::FormActivate()
{
    // Read again at each call, so the labels follow the values stored by the latest OK in the
    // options dialog.
    MinimumNodesLabel->setText(WithSeparators(gPreferences.ChessEngineEPDMinimumNodesInMillions));
    MinimumDepthLabel->setText(WithSeparators(gPreferences.ChessEngineEPDMinimumDepth));
    MinimumSecondsLabel->setText(WithSeparators(gPreferences.ChessEngineEPDMinimumTime));
    fWantsToStop = false;
}

void TEPDAnalyzeProgressDialog::StopButtonClick()
{
    // Only records the request. TEPDAnalyzer looks at it between two lines of the file and after
    // each short wait for the engine, so the run ends shortly afterwards and not inside this call.
    fWantsToStop = true;
}

// Shown once per run, so the stop request of the previous run is cleared here rather
// than on every activation (a click on Stop activates the dialog first).
void TEPDAnalyzeProgressDialog::showEvent(QShowEvent* event)
{
    FormActivate();
    QDialog::showEvent(event);
}

TPreAnalyzeEPDDialog& PreAnalyzeEPDDialog()
{
    // The instance has no parent widget, so no other window deletes it along with itself.
    return Instance<TPreAnalyzeEPDDialog>();
}

TEPDAnalyzeProgressDialog& EPDAnalyzeProgressDialog()
{
    return Instance<TEPDAnalyzeProgressDialog>();
}

void TEPDAnalyzeProgressDialog::reject()
{
    // While visible, the dialog goes away only through hide(), which does not pass through here;
    // TEPDProgressShown uses that at the end of a run.
    if (!isVisible())
        QDialog::reject();
}

void TEPDAnalyzeProgressDialog::closeEvent(QCloseEvent* event)
{
    // When the helper returns true the base handler is skipped. The lambda only sets the stop
    // flag, so the dialog stays usable by the analyser until its loops have ended.
    if (!TakeCloseOfRunningJob(event, isVisible(), "analysis", [this] { StopButtonClick(); }))
        QDialog::closeEvent(event);
}
