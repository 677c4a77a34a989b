/*
 * Asks for a file name in one edit and lets a release of Return, in whichever control has the
 * focus, accept it. The constructor makes the dialog the event filter of its children, eventFilter
 * hands a Return release to FormKeyUp, and that accepts. Callers set the name, call Execute and
 * read the name back when it returns true.
 */
#include "EbookFileNameDialogs.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>

#include "DialogControls.h"
#include "ModalRunner.h"

TEbookFileNameDialog::TEbookFileNameDialog(const char* objectName, const char* caption, const char* label,
                                           QWidget* parent)
    : QDialog(parent)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(label, this));
    FileNameEdit = new QLineEdit(this);
    FileNameEdit->setObjectName("FileNameEdit");
    layout->addWidget(FileNameEdit);
    // Return acts on its release, not through a default button.
    layout->addWidget(dialog_controls::OkCancelButtons(this, false));
    // Runs after the layout is filled, because only children that exist now get the filter.
    for (QWidget* control : findChildren<QWidget*>())
        control->installEventFilter(this);
    resize(400, sizeHint().height());
}

bool TEbookFileNameDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (dialog_controls::IsReturnKeyRelease(event)) {
        FormKeyUp(static_cast<QKeyEvent*>(event));
        // Consumed here, so the control does not act on the same release.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool TEbookFileNameDialog::Execute() { return RunModalDialog(*this) == QDialog::Accepted; }

void TEbookFileNameDialog::SetFileName(const std::string& name) { FileNameEdit->setText(QString::fromStdString(name)); }

std::string TEbookFileNameDialog::GetFileName() const { return FileNameEdit->text().toStdString(); }

void TEbookFileNameDialog::FormKeyUp(QKeyEvent* event)
{
    if (dialog_controls::IsReturnKeyRelease(event)) {
        accept();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

void TEbookFileNameDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A 1920x1080 screen has its centre at (959, 539) and a 400x100 dialog at (199, 49), giving a
    // move to (760, 490).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    FileNameEdit->setFocus();
}
