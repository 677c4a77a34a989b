#include "EbookFileNameDialogs.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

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
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("OKButton");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("CancelButton");
    // Return acts on its release, not through a default button.
    for (QPushButton* button : buttons->findChildren<QPushButton*>())
        button->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    for (QWidget* control : findChildren<QWidget*>())
        control->installEventFilter(this);
    resize(400, sizeHint().height());
}

bool TEbookFileNameDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            FormKeyUp(key);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TEbookFileNameDialog::Execute() { return RunModalDialog(*this) == QDialog::Accepted; }

void TEbookFileNameDialog::SetFileName(const std::string& name) { FileNameEdit->setText(QString::fromStdString(name)); }

std::string TEbookFileNameDialog::GetFileName() const { return FileNameEdit->text().toStdString(); }

void TEbookFileNameDialog::FormKeyUp(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

void TEbookFileNameDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    FileNameEdit->setFocus();
}
