/*
 * Asks for a position name in a single line editor. Execute passes the given name through
 * BoardNameType and runs the dialog; OK or the release of Return accepts it, and the caller then
 * fetches the text with GetBoardName. The text is handed back as typed, so trimming and checking
 * are left to the caller, as in the rename command of TJumpToNameDialog.
 */
#include "EditPositionNameDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "DialogControls.h"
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
    // The filter lets the dialog see the editor's key events first; without it eventFilter would
    // never get the Return release.
    PositionNameEditor->installEventFilter(this);
    layout->addWidget(PositionNameEditor);
    // Return acts on its release (below), not through a default button.
    layout->addWidget(dialog_controls::OkCancelButtons(this, false));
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
    if (watched == PositionNameEditor && dialog_controls::IsReturnKeyRelease(event)) {
        // Returning True consumes the release, so the editor doesn't handle it as well.
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
