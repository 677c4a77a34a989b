#pragma once
// The two small windows of the search for all move orders: its modeless progress dialog
// ("Finding All Move Orders", with Stop) and the "Move Orders" window that lists what
// was found. One long-lived instance of each.

#include <QDialog>

class QCloseEvent;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class TMoveOrderProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit TMoveOrderProgressDialog(QWidget* parent = nullptr);
    void FormActivate() { fDone = false; }
    void StopButtonClick() { fDone = true; }

    QLabel* MoveOrdersFoundLabel;
    QPushButton* StopButton;
    bool fDone = false;

protected:
    // Escape does nothing while the job runs; closing the window asks before it stops.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
};

class TMoveOrderListForm : public QDialog {
    Q_OBJECT
public:
    explicit TMoveOrderListForm(QWidget* parent = nullptr);
    // Selects the whole memo and copies it to the clipboard.
    void ButtonCopyToClipboardClick();

    QPlainTextEdit* MoveOrdersMemo;
    QPushButton* ButtonOK;
    QPushButton* ButtonCopyToClipboard;
};

TMoveOrderProgressDialog& MoveOrderProgressDialog();
TMoveOrderListForm& MoveOrderListForm();
