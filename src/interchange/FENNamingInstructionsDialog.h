#pragma once
// The naming question of a PGN import whose games start from [FEN] positions: how their
// start positions are named. Its settings are the FEN naming fields of gPreferences.

#include <QDialog>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

class TFENNamingInstructionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFENNamingInstructionsDialog(QWidget* parent = nullptr);

    void Setup(const std::string& white, const std::string& black, const std::string& fen);
    // Shows the question; on OK the choices go into gPreferences and true comes back.
    bool Execute();

    // The naming mode of the selected radio button, 0 when none is selected.
    int SelectedMode() const;
    // The name the import would give, from the controls as they stand.
    std::string PreviewName() const;

    void RadioButtonDoNotNameThemClick() { RefreshPreview(); }
    void RadioButtonCreateSequentialNamesClick() { RefreshPreview(); }
    void RadioButtonUseWhitePlayerNamesClick() { RefreshPreview(); }
    void RadioButtonUseBlackPlayerNamesClick() { RefreshPreview(); }
    void RadioButtonUseWhiteAndBlackNamesClick() { RefreshPreview(); }
    void RadioButtonUseFENNotationClick() { RefreshPreview(); }

    QLabel* Text1;
    QLabel* WhitePlayerLabel;
    QLabel* BlackPlayerLabel;
    QLabel* FenLabel;
    QRadioButton* RadioButtonDoNotNameThem;
    QRadioButton* RadioButtonCreateSequentialNames;
    QRadioButton* RadioButtonUseWhitePlayerNames;
    QRadioButton* RadioButtonUseBlackPlayerNames;
    QRadioButton* RadioButtonUseWhiteAndBlackNames;
    QRadioButton* RadioButtonUseFENNotation;
    QPushButton* Button1;
    QPushButton* CancelButton;
    QLabel* Label1;
    QLabel* Label2;
    QLineEdit* SequentialNameEditor;
    QSpinBox* SequentialNumberSpinEdit;
    QCheckBox* DoNotOverwriteExistingNamesCheckBox;
    QLabel* PositionNameLabel;

private:
    void RefreshPreview();
    QRadioButton* RadioButtonOf(int mode) const;
    std::string fWhite, fBlack, fFEN;
};
