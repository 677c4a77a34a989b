#pragma once
// The progress of both PGN exporters, shown modeless while they run, with their Stop
// request. One instance lives for the whole run (BookToPGNProgressDialog() makes it).

#include <QDialog>

class QCloseEvent;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class TBookToPGNProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit TBookToPGNProgressDialog(QWidget* parent = nullptr);

    void FormActivate();
    void ButtonStopClick();
    // The busy indicator runs while on and stands still while off.
    void SetBusy(bool on);

    QPlainTextEdit* CommentMemo;
    QLabel* LabelSignNumberOfPositions;
    QLabel* PositionsProcessedLabel;
    QProgressBar* ProgressBar1;
    QProgressBar* AniIndicator;
    QPushButton* ButtonStop;
    bool fWantsToStop = false;

protected:
    void changeEvent(QEvent* event) override;

protected:
    // Escape does nothing while the job runs; closing the window asks before it stops.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
};

TBookToPGNProgressDialog& BookToPGNProgressDialog();
