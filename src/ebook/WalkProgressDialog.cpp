/*
 * Builds the progress and results dialogs from lists of rows and carries a stop request from a
 * progress dialog to the walk it reports on. AddRow files each value label under its name for both
 * dialog classes, and later reads and writes find it there through Label. The stop button only
 * raises fWantsToStop; the walk has to ask for it and end by itself. Showing the dialog runs
 * FormActivate, which lowers the flag, so a stop asked for before the dialog is shown is lost.
 */
#include "WalkProgressDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "JobProgressWindow.h"
#include "Utils.h"

namespace {

bool gPausesBeforeHiding = true;

QLabel* AddRow(QFormLayout* form, const TDialogRow& row, QWidget* parent, std::map<std::string, QLabel*>& labels)
{
    auto* value = new QLabel(parent);
    value->setObjectName(row.Name);
    value->setMinimumWidth(160);
    if (row.Caption)
        form->addRow(QString::fromUtf8(row.Caption), value);
    else
        form->addRow(value);
    // The labels belong to the Qt parent and the map only points at them. Names must differ within
    // a dialog: a repeated one would still add a row, but the map would reach the last label
    // alone.
    labels[row.Name] = value;
    return value;
}

QLabel* FindLabel(const std::map<std::string, QLabel*>& labels, const char* name, const QObject* dialog)
{
    auto it = labels.find(name);
    if (it == labels.end())
        InternalCheckFailure(dialog->objectName().toStdString() + " has no label " + name);
    return it->second;
}

} // namespace

TWalkProgressDialog::TWalkProgressDialog(const char* objectName, const char* caption,
                                         std::initializer_list<TDialogRow> rows, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(objectName);
    setWindowTitle(QString::fromUtf8(caption));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    for (const TDialogRow& row : rows)
        AddRow(form, row, this, fLabels);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    layout->addWidget(ProgressBar);
    DoneStopButton = new QPushButton("Cancel", this);
    DoneStopButton->setObjectName("DoneStopButton");
    // Push buttons in a QDialog are auto-default unless told otherwise, so without this the Enter
    // key could press the button and stop the walk.
    DoneStopButton->setAutoDefault(false);
    layout->addWidget(DoneStopButton, 0, Qt::AlignRight);
    connect(DoneStopButton, &QPushButton::clicked, this, [this] { DoneStopButtonClick(); });
}

QLabel* TWalkProgressDialog::Label(const char* name) const { return FindLabel(fLabels, name, this); }

bool TWalkProgressDialog::HasLabel(const char* name) const { return fLabels.count(name) > 0; }

void TWalkProgressDialog::SetLabel(const char* name, const QString& text) { Label(name)->setText(text); }

void TWalkProgressDialog::ResetOnActivate(std::initializer_list<const char*> emptied, bool stopText)
{
    // The names are copied into strings because the list's own array ends with the call, while
    // FormActivate reads them at each later showing.
    fEmptiedOnActivate.assign(emptied.begin(), emptied.end());
    fStopTextOnActivate = stopText;
}

void TWalkProgressDialog::FormActivate()
{
    fWantsToStop = false;
    if (fStopTextOnActivate)
        DoneStopButton->setText("Stop");
    for (const std::string& name : fEmptiedOnActivate)
        Label(name.c_str())->clear();
}

void TWalkProgressDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // FormActivate is virtual, so a derived dialog's own reset also runs from here.
    FormActivate();
}

TWalkResultsDialog::TWalkResultsDialog(const char* objectName, const char* caption,
                                       std::initializer_list<TDialogRow> rows, const char* memoText, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(objectName);
    setWindowTitle(QString::fromUtf8(caption));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    for (const TDialogRow& row : rows)
        AddRow(form, row, this, fLabels);
    if (memoText) {
        auto* memo = new QPlainTextEdit(QString::fromUtf8(memoText), this);
        memo->setObjectName("Memo");
        memo->setReadOnly(true);
        memo->setMaximumHeight(60);
        layout->addWidget(memo);
    }
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OKButton");
    ok->setDefault(true);
    layout->addWidget(ok, 0, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

QLabel* TWalkResultsDialog::Label(const char* name) const { return FindLabel(fLabels, name, this); }

void TWalkResultsDialog::SetLabel(const char* name, const QString& text) { Label(name)->setText(text); }

void AddOkCancelButtons(QBoxLayout* layout, QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("OKButton");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("CancelButton");
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}

QString Thousands(std::int64_t value)
{
    // The sign is taken off first so that the separator function sees digits only: -1234567 goes
    // in as 1234567 and gets its minus back in front.
    return QString::fromStdString(value < 0 ? "-" + InsertThousandsSeparators(std::to_string(-value))
                                            : InsertThousandsSeparators(std::to_string(value)));
}

void SetPausesBeforeHiding(bool on) { gPausesBeforeHiding = on; }

bool PausesBeforeHidingAreOn() { return gPausesBeforeHiding; }

// A pause of zero or less returns at once. Otherwise events are handled in slices of at most 50 ms
// between looks at the clock, so clicks and close requests can run inside this call, and callers
// must expect the dialog's state to change meanwhile.
void PauseBeforeHiding(int milliseconds)
{
    if (!gPausesBeforeHiding || milliseconds <= 0)
        return;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// QDialog sends Escape here, and its closeEvent calls reject() for a visible dialog too. Ignoring
// it while visible therefore keeps the dialog open on both paths, until it is hidden by other
// means.
void TWalkProgressDialog::reject()
{
    if (!isVisible())
        QDialog::reject();
}

void TWalkProgressDialog::closeEvent(QCloseEvent* event)
{
    // The job's word in the question, by the dialog.
    static const std::map<std::string, const char*> kJobWords = {
        {"BatchBacksolveDialog", "backsolve"},
        {"FindLeafNodesDialog", "search"},
    };
    const auto word = kJobWords.find(objectName().toStdString());
    // A dialog whose objectName is not in the map is taken to be clearing something, so one for
    // another kind of job needs its own entry.
    const std::string job = word != kJobWords.end() ? word->second : "clearing";
    // The job counts as running only while the dialog is visible and no stop has been asked for;
    // once the flag is up, a further close request is not presented as a new stop.
    if (!TakeCloseOfRunningJob(event, isVisible() && !fWantsToStop, job, [this] { DoneStopButtonClick(); }))
        QDialog::closeEvent(event);
}
