/*
 * Edits one 16-bit number in a modal spin box. Execute keeps the starting value and puts it in the
 * box, showEvent puts it there again as the dialog appears, and GetAssessment reads whatever the
 * box holds. The box isn't reset on Cancel, so its number counts only after Execute has returned
 * True.
 */
#include "EditAssessmentDialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ModalRunner.h"

TEditAssessmentDialog::TEditAssessmentDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("EditAssessmentDialog");
    setWindowTitle("Edit Numeric Assessment");
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel("Numeric Assessment", this);
    NumericAssessmentSpinEdit = new QSpinBox(this);
    NumericAssessmentSpinEdit->setObjectName("NumericAssessmentSpinEdit");
    // -32768 stands for "no assessment" and never comes from the dialog.
    NumericAssessmentSpinEdit->setRange(-32767, 32767);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("OKButton");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("CancelButton");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(label);
    layout->addWidget(NumericAssessmentSpinEdit);
    layout->addWidget(buttons);
}

bool TEditAssessmentDialog::Execute(std::int16_t value)
{
    fValue = value;
    // QSpinBox pulls a value outside its range to the nearest end, so -32768 would show as -32767.
    NumericAssessmentSpinEdit->setValue(value);
    NumericAssessmentSpinEdit->selectAll();
    return RunModalDialog(*this) == QDialog::Accepted;
}

std::int16_t TEditAssessmentDialog::GetAssessment() const
{
    // The cast loses nothing because the box's range lies within 16 bits.
    return static_cast<std::int16_t>(NumericAssessmentSpinEdit->value());
}

void TEditAssessmentDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    NumericAssessmentSpinEdit->setValue(fValue);
    NumericAssessmentSpinEdit->selectAll();
    // With the whole number selected and the focus in the box, the first digit typed replaces the
    // old value.
    NumericAssessmentSpinEdit->setFocus();
}
