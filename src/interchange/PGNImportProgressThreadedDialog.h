#pragma once
// The PGN import job: runs TPGNImporterThreaded on a worker thread that this dialog owns,
// shows its progress modally and answers its calls on the GUI thread. The modal display
// ends only when the worker's body has ended; Escape and the window's close act as Stop.

#include <QDialog>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "GTypes.h"
#include "PGNImporterThreaded.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TBook45;
class TChessParser;

class TPGNImportProgressThreadedDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPGNImportProgressThreadedDialog(QWidget* parent = nullptr);
    ~TPGNImportProgressThreadedDialog() override;

    void SetValues(TBook45* book, TChessParser* parser, QPlainTextEdit* commentsMemo, const std::string& fileName,
                   TNoveltyColorMarks marks, bool saveBookmark, TWatchPGNGamesToImport gamesToImport,
                   const Str80& playerName);
    // Runs the import; returns when it has ended.
    void Execute();
    // False after Stop, after Cancel in the naming question and after a failure that ended the import.
    bool FinishedProperly() const { return !fImportAborted && !fImportFailed; }
    // Also forgets the finished worker: call once after each Execute.
    std::int64_t GetNumberOfLinesRead();
    std::int64_t GetNumberOfGamesImported() const { return fNumberOfGamesImported; }
    std::int64_t GetNumberOfGamesCutOrSkipped() const { return fNumberOfGamesCutOrSkipped; }
    std::int64_t GetLineOfFirstGameCutOrSkipped() const { return fLineOfFirstGameCutOrSkipped; }

    void DoneStopButtonClick();
    void UpdateFromImporterThread(const TPGNImportProgress& progress);
    void ImportingThreadFinished(const TPGNImportSettings& settings);

    QLabel* Label1;
    QLabel* ImportingFromLabel;
    QLabel* PGNWhitePlayer;
    QLabel* PGNBlackPlayer;
    QLabel* PGNSite;
    QLabel* Label2;
    QLabel* LinesReadLabel;
    QLabel* Label3;
    QLabel* GamesImportedLabel;
    QProgressBar* ProgressBar;
    QPushButton* DoneStopButton;

public slots:
    void reject() override;

private slots:
    // Runs the worker's pending call (posted by the worker, which waits for its end).
    void RunWorkerCall();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    class Host;
    class ErrorsShownOnce;

    QPlainTextEdit* fCommentsMemo = nullptr;
    TBook45* theBook = nullptr;
    TChessParser* theParser = nullptr;
    std::string fFileName;
    TNoveltyColorMarks fNoveltyCandidateColor;
    bool fSaveNoveltyBookmark = false;
    TWatchPGNGamesToImport fGamesToImport = kImportWhiteAndBlackGames;
    Str80 fPlayerName;
    std::int64_t fNumberOfGamesImported = 0;
    std::int64_t fNumberOfGamesCutOrSkipped = 0;
    std::int64_t fLineOfFirstGameCutOrSkipped = 0;
    std::int64_t fNumberOfLinesRead = 0;
    std::string fPGNWhitePlayerName, fPGNBlackPlayerName, fPGNSite;
    std::int64_t fBytesReadSoFar = 0;
    std::int64_t fFileSizeInBytes = 1;
    std::unique_ptr<TPGNImporterThreaded> fPGNImporterThreaded;
    std::unique_ptr<Host> fHost;
    // While the import runs.
    std::unique_ptr<ErrorsShownOnce> fErrorsShown;
    std::thread fWorker;
    // The worker's call waiting for the GUI thread; cleared when it has run.
    std::mutex fWorkerCallMutex;
    std::condition_variable fWorkerCallDone;
    std::function<void()> fWorkerCall;
    bool fWorkerRunning = false;
    bool fImportAborted = false;
    bool fImportFailed = false;
};
