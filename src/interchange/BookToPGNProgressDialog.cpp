/*
 * Assembles a progress dialog that steers a job through the flag fWantsToStop: the Stop button
 * sets it, and becoming the active window clears it. Nothing here ends a job, so the code that
 * runs one has to read the flag itself. Visibility stands for a running job in reject() and
 * closeEvent(), which is why both behave differently once the dialog is hidden.
 */
#include "BookToPGNProgressDialog.h"

#include "DialogControls.h"
#include "JobProgressWindow.h"

#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace dialog_controls;

TBookToPGNProgressDialog::TBookToPGNProgressDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("BookToPGNProgressDialog");
    setWindowTitle("Export Ebook to PGN");
    CommentMemo = Named(new QPlainTextEdit(this), "CommentMemo");
    CommentMemo->setReadOnly(true);
    LabelSignNumberOfPositions = Named(new QLabel("Positions:", this), "LabelSignNumberOfPositions");
    PositionsProcessedLabel = Named(new QLabel("0", this), "PositionsProcessedLabel");
    ProgressBar1 = Named(new QProgressBar(this), "ProgressBar1");
    ProgressBar1->setOrientation(Qt::Horizontal);
    AniIndicator = Named(new QProgressBar(this), "AniIndicator");
    AniIndicator->setTextVisible(false);
    AniIndicator->setMaximumWidth(80);
    SetBusy(false);
    AniIndicator->setVisible(false);
    ButtonStop = Named(new QPushButton("Stop", this), "ButtonStop");
    // A push button in a QDialog is an auto-default one unless told otherwise, so without this
    // Return could press Stop.
    ButtonStop->setAutoDefault(false);

    auto* counts = new QHBoxLayout;
    counts->addWidget(LabelSignNumberOfPositions);
    counts->addWidget(PositionsProcessedLabel);
    counts->addStretch();
    counts->addWidget(AniIndicator);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonStop);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CommentMemo);
    layout->addLayout(counts);
    layout->addWidget(ProgressBar1);
    layout->addLayout(buttons);

    connect(ButtonStop, &QPushButton::clicked, this, &TBookToPGNProgressDialog::ButtonStopClick);
}

void TBookToPGNProgressDialog::FormActivate() { fWantsToStop = false; }

void TBookToPGNProgressDialog::ButtonStopClick() { fWantsToStop = true; }

void TBookToPGNProgressDialog::SetBusy(bool on)
{
    // A bar without a range is drawn as Qt's busy animation.
    AniIndicator->setRange(0, on ? 0 : 1);
    AniIndicator->setValue(0);
}

void TBookToPGNProgressDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

TBookToPGNProgressDialog& BookToPGNProgressDialog()
{
    // The QPointer turns null if the dialog is deleted, and the next call then makes a new one
    // instead of returning a dangling reference.
    static QPointer<TBookToPGNProgressDialog> dialog;
    if (!dialog)
        dialog = new TBookToPGNProgressDialog();
    return *dialog;
}

void TBookToPGNProgressDialog::reject()
{
    if (!isVisible())
        QDialog::reject();
}

void TBookToPGNProgressDialog::closeEvent(QCloseEvent* event)
{
    // The base handler runs only when the helper returns false. The lambda hands over the same
    // action as the Stop button.
    if (!TakeCloseOfRunningJob(event, isVisible(), "export", [this] { ButtonStopClick(); }))
        QDialog::closeEvent(event);
}
