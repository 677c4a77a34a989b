#pragma once
// The facts of one ebook: its file, counts, read-only state and data version, with a
// button that asks for its window settings to be reset.

#include <QDialog>

class QLabel;
class QPushButton;

class TAboutThisEbookDialog : public QDialog {
    Q_OBJECT
public:
    explicit TAboutThisEbookDialog(QWidget* parent = nullptr);
    // Shows the dialog modally; True on OK.
    bool Execute();

    QLabel* BookNameLabel = nullptr;
    QLabel* NumberOfPositionsLabel = nullptr;
    QLabel* NumberOfNamesLabel = nullptr;
    QLabel* ReadOnlyLabel = nullptr;
    QLabel* PositionsTrainedLabel = nullptr;
    QLabel* DataVersionLabel = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* Button2 = nullptr;
    // Set by "Reset to Default Settings..."; the caller clears it.
    bool fResetFactorySettings = false;

    void Button2Click();

protected:
    void showEvent(QShowEvent* event) override;
};
