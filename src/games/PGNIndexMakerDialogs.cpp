/*
 * Builds the progress and results dialogs of the PGN indexing job and handles attempts to close
 * the first one. The progress dialog only displays: the job writes into its public labels and
 * bars, and reads fWantsToStop to learn that the user wants to end. The results dialog has no
 * logic of its own beyond its layout.
 */
#include "PGNIndexMakerDialogs.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "DialogControls.h"
#include "JobProgressWindow.h"

using namespace dialog_controls;

TPGNIndexMakerProgressDialog::TPGNIndexMakerProgressDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("PGNIndexMakerProgressDialog");
    setWindowTitle("Indexing PGN Files");
    setModal(false);
    ImportingFromLabel = NamedLabel("ImportingFromLabel", this);
    ImportingFromLabel->setMinimumWidth(420);
    ImportingFromLabel->setWordWrap(true);
    LinesReadLabel = NamedLabel("LinesReadLabel", this);
    WhitePlayerLabel = NamedLabel("WhitePlayerLabel", this);
    BlackPlayerLabel = NamedLabel("BlackPlayerLabel", this);
    SpeedLabel = NamedLabel("SpeedLabel", this);
    ProgressBar = Named(new QProgressBar(this), "ProgressBar");
    // The bar works in percent, so whoever sets it has to scale the position in the file to 0 to
    // 100.
    ProgressBar->setRange(0, 100);
    AniIndicator = Named(new QProgressBar(this), "AniIndicator");
    AniIndicator->setTextVisible(false);
    AniIndicator->setMaximumWidth(80);
    // Needs AniIndicator to exist already; it gives the indicator its resting range before the
    // dialog is first shown.
    SetBusy(false);
    Button1 = NamedButton("Button1", "Stop", this);

    auto* counters = new QFormLayout;
    counters->addRow("Lines Read:", LinesReadLabel);
    counters->addRow("White:", WhitePlayerLabel);
    counters->addRow("Black:", BlackPlayerLabel);
    counters->addRow("Speed:", SpeedLabel);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AniIndicator);
    buttons->addStretch();
    buttons->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ImportingFromLabel);
    layout->addLayout(counters);
    layout->addWidget(ProgressBar);
    layout->addLayout(buttons);

    // The click only sets the flag. The dialog stays open until the job notices the flag and hides
    // it.
    connect(Button1, &QPushButton::clicked, this, &TPGNIndexMakerProgressDialog::Button1Click);
    FormCreate();
}

// Off gives the range 0 to 1, an ordinary bar that does not move; on gives 0 to 0.
void TPGNIndexMakerProgressDialog::SetBusy(bool on)
{
    // A bar without a range is drawn as Qt's busy animation.
    AniIndicator->setRange(0, on ? 0 : 1);
    // Zero is the low end of the resting range, so the idle indicator is drawn empty rather than
    // full.
    AniIndicator->setValue(0);
}

// The value labels are made first because ResultsLayout pairs each with its caption; it hands back
// the button kept in OKButton.
TPGNIndexMakerResultsDialog::TPGNIndexMakerResultsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("PGNIndexMakerResultsDialog");
    setWindowTitle("Indexing Results");
    PGNFileNameLabel = NamedLabel("PGNFileNameLabel", this);
    PGNFileNameLabel->setWordWrap(true);
    PGNFileNameLabel->setMinimumWidth(360);
    GamesIndexedLabel = NamedLabel("GamesIndexedLabel", this);
    TimeElapsedLabel = NamedLabel("TimeElapsedLabel", this);
    LinesPerSecondLabel = NamedLabel("LinesPerSecondLabel", this);
    OKButton = ResultsLayout(this, PGNFileNameLabel,
                             {{"Games Indexed:", GamesIndexedLabel},
                              {"Time Elapsed:", TimeElapsedLabel},
                              {"Lines Per Second:", LinesPerSecondLabel}});
}

TPGNIndexMakerProgressDialog& PGNIndexMakerProgressDialog() { return Instance<TPGNIndexMakerProgressDialog>(); }
TPGNIndexMakerResultsDialog& PGNIndexMakerResultsDialog() { return Instance<TPGNIndexMakerResultsDialog>(); }

// While the dialog is visible a job is taken to be running, so the request is dropped; once
// hidden, the base class handles it as usual.
void TPGNIndexMakerProgressDialog::reject()
{
    if (!isVisible())
        QDialog::reject();
}

void TPGNIndexMakerProgressDialog::closeEvent(QCloseEvent* event)
{
    // The base class sees the event only if the helper did not take it. A stop asked for here sets
    // the same flag as the Stop button.
    if (!TakeCloseOfRunningJob(event, isVisible(), "indexing", [this] { Button1Click(); }))
        QDialog::closeEvent(event);
}
