#pragma once
// The dialog that edits a position's numeric assessment.

#include <QDialog>

#include <cstdint>

class QSpinBox;

class TEditAssessmentDialog : public QDialog {
    Q_OBJECT
public:
    explicit TEditAssessmentDialog(QWidget* parent = nullptr);
    // Shows the value modally; True when the dialog closes with OK.
    bool Execute(std::int16_t value);
    std::int16_t GetAssessment() const;

    QSpinBox* NumericAssessmentSpinEdit = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::int16_t fValue = 0;
};
