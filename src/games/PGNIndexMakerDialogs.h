#pragma once
// The index maker's modeless progress dialog ("Indexing PGN Files", with Stop) and its
// modal results dialog ("Indexing Results"). One long-lived instance of each.

#include <QDialog>

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;

class TPGNIndexMakerProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPGNIndexMakerProgressDialog(QWidget* parent = nullptr);

    void FormCreate() { fWantsToStop = false; }
    void Button1Click() { fWantsToStop = true; }
    // The activity indicator runs while on and stands still while off.
    void SetBusy(bool on);

    QLabel* ImportingFromLabel;
    QLabel* LinesReadLabel;
    QLabel* WhitePlayerLabel;
    QLabel* BlackPlayerLabel;
    QLabel* SpeedLabel;
    QProgressBar* ProgressBar;
    QProgressBar* AniIndicator;
    QPushButton* Button1;
    bool fWantsToStop = false;

protected:
    // Escape does nothing while the job runs; closing the window asks before it stops.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
};

class TPGNIndexMakerResultsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPGNIndexMakerResultsDialog(QWidget* parent = nullptr);

    QLabel* PGNFileNameLabel;
    QLabel* GamesIndexedLabel;
    QLabel* TimeElapsedLabel;
    QLabel* LinesPerSecondLabel;
    QPushButton* OKButton;
};

TPGNIndexMakerProgressDialog& PGNIndexMakerProgressDialog();
TPGNIndexMakerResultsDialog& PGNIndexMakerResultsDialog();
