#include "EditPositionNameDialog.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "GTypes.h"
#include "ModalRunner.h"

namespace {
constexpr int kMaximumNameLength = 41;
}

TEditPositionNameDialog::TEditPositionNameDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("EditPositionNameDialog");
    setWindowTitle("Rename Position");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Position Name:", this));
    PositionNameEditor = new QLineEdit(this);
    PositionNameEditor->setObjectName("PositionNameEditor");
    PositionNameEditor->setMaxLength(kMaximumNameLength);
    PositionNameEditor->installEventFilter(this);
    layout->addWidget(PositionNameEditor);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("OKButton");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("CancelButton");
    // Return acts on its release (below), not through a default button.
    for (QPushButton* button : buttons->findChildren<QPushButton*>())
        button->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(360, sizeHint().height());
}

bool TEditPositionNameDialog::Execute(TBook45* book, const std::string& name)
{
    fBook = book;
    fName = BoardNameType(name).str();
    PositionNameEditor->setText(QString::fromStdString(fName));
    PositionNameEditor->selectAll();
    return RunModalDialog(*this) == QDialog::Accepted;
}

std::string TEditPositionNameDialog::GetBoardName() const { return PositionNameEditor->text().toStdString(); }

void TEditPositionNameDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    PositionNameEditor->selectAll();
    PositionNameEditor->setFocus();
}

bool TEditPositionNameDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == PositionNameEditor && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
