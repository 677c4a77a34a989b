/*
 * Builds the two windows of the move order search and decides how they may be closed. The progress
 * dialog does no work itself: its Stop button, and a close that is accepted as a stop, only set
 * fDone, which the code running the job has to read. The list window shows its text read-only and
 * can put it on the clipboard.
 */
#include "MoveOrderForms.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "DialogControls.h"
#include "JobProgressWindow.h"

using namespace dialog_controls;

TMoveOrderProgressDialog::TMoveOrderProgressDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("MoveOrderProgressDialog");
    setWindowTitle("Finding All Move Orders");
    setModal(false);
    MoveOrdersFoundLabel = NamedLabel("MoveOrdersFoundLabel", this);
    MoveOrdersFoundLabel->setText("0");
    StopButton = NamedButton("StopButton", "Stop", this);
    auto* count = new QHBoxLayout;
    count->addWidget(new QLabel("Move Orders Found:", this));
    count->addWidget(MoveOrdersFoundLabel);
    count->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(StopButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(count);
    layout->addLayout(buttons);
    connect(StopButton, &QPushButton::clicked, this, &TMoveOrderProgressDialog::StopButtonClick);
}

TMoveOrderListForm::TMoveOrderListForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("MoveOrderListForm");
    setWindowTitle("Move Orders");
    resize(520, 380);
    MoveOrdersMemo = Named(new QPlainTextEdit(this), "MoveOrdersMemo");
    MoveOrdersMemo->setReadOnly(true);
    // Long lines are not folded, so one line of text stays one line on screen and is read by
    // scrolling sideways.
    MoveOrdersMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    ButtonOK = NamedButton("ButtonOK", "OK", this);
    ButtonOK->setDefault(true);
    ButtonCopyToClipboard = NamedButton("ButtonCopyToClipboard", "Copy To Clipboard", this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonCopyToClipboard);
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MoveOrdersMemo, 1);
    layout->addLayout(buttons);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCopyToClipboard, &QPushButton::clicked, this, &TMoveOrderListForm::ButtonCopyToClipboardClick);
}

// toPlainText returns the whole text whatever is selected, so the selection only shows the user
// what was copied.
void TMoveOrderListForm::ButtonCopyToClipboardClick()
{
    MoveOrdersMemo->selectAll();
    QApplication::clipboard()->setText(MoveOrdersMemo->toPlainText());
}

TMoveOrderProgressDialog& MoveOrderProgressDialog() { return Instance<TMoveOrderProgressDialog>(); }
TMoveOrderListForm& MoveOrderListForm() { return Instance<TMoveOrderListForm>(); }

// Being visible stands for a running job here: the request is dropped until code has hidden the
// window.
void TMoveOrderProgressDialog::reject()
{
    if (!isVisible())
        QDialog::reject();
}

void TMoveOrderProgressDialog::closeEvent(QCloseEvent* event)
{
    // A true result means the event has been dealt with, so the base class must not handle it
    // again. The lambda stops the job by the same path as the Stop button.
    if (!TakeCloseOfRunningJob(event, isVisible(), "search", [this] { StopButtonClick(); }))
        QDialog::closeEvent(event);
}
