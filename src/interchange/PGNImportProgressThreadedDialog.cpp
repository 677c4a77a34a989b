/*
 * Runs a PGN import on its own thread behind a modal dialog and answers the worker's host calls on
 * the GUI thread. SetValues stores the job; Execute builds the importer, starts the thread and
 * stays in exec() until the worker's last call ends it, then joins and reads the outcome. Host
 * parks a call in fWorkerCall, wakes RunWorkerCall through the event queue and blocks until it has
 * run, so the counters, labels and run flags need no lock of their own. After Execute the getters
 * give the results, and GetNumberOfLinesRead frees the importer for the next SetValues.
 */
#include "PGNImportProgressThreadedDialog.h"

#include "JobProgressWindow.h"

#include "DialogControls.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <set>

#include "FENNamingInstructionsDialog.h"
#include "Globals.h"
#include "UserDialogs.h"
#include "Utils.h"

using namespace dialog_controls;

// While an import runs, every message and question goes through this to what showed it
// before, and an error text is shown once: the store's guards nest, so one failure reaches
// it more than once, from whichever of the import's threads met it. A failure that ends the
// import is not told again when the store has shown its text.
class TPGNImportProgressThreadedDialog::ErrorsShownOnce : public UserDialogs {
public:
    // SetUserDialogs returns the dialogs in force before, and the destructor puts them back, so
    // this object must live for the whole import. Execute creates it before the thread starts and
    // destroys it after the join.
    ErrorsShownOnce() : fPrevious(SetUserDialogs(this)) {}
    ~ErrorsShownOnce() override { SetUserDialogs(fPrevious); }
    ErrorsShownOnce(const ErrorsShownOnce&) = delete;
    ErrorsShownOnce& operator=(const ErrorsShownOnce&) = delete;

    bool WasShown(const std::string& text) const
    {
        std::lock_guard lock(fMutex);
        return fShown.count(text) != 0;
    }
    void ShowError(const std::string& text) override
    {
        {
            std::lock_guard lock(fMutex);
            // insert reports false for a text already in the set. Test and record are one step
            // under the lock, so two threads failing with the same text cannot both show it. The
            // lock ends before the text is passed on, because a message window may stay open for
            // long.
            if (!fShown.insert(text).second)
                return;
        }
        fPrevious->ShowError(text);
    }
    // A failure already shown as an error is not told again as a message.
    void ShowMessage(const std::string& text) override
    {
        if (!WasShown(text))
            fPrevious->ShowMessage(text);
    }
    bool AskYesNo(const std::string& text) override { return fPrevious->AskYesNo(text); }
    TYesNoResult AskYesNoResult(const std::string& text) override { return fPrevious->AskYesNoResult(text); }
    bool AskOkAbort(const std::string& text) override { return fPrevious->AskOkAbort(text); }

private:
    UserDialogs* fPrevious;
    mutable std::mutex fMutex;
    std::set<std::string> fShown;
};

// Runs each call of the worker on the GUI thread and waits for it. The call is handed over
// under the dialog's own mutex: only a bare wake-up goes through Qt's event queue, so what
// each side wrote before the handover is ordered for the other by a lock both take.
class TPGNImportProgressThreadedDialog::Host : public TPGNImportHost {
public:
    explicit Host(TPGNImportProgressThreadedDialog* dialog) : fDialog(dialog) {}

    template <typename Fn>
    void OnGuiThread(Fn&& fn)
    {
        // On the GUI thread itself the call runs directly; waiting here would block the very event
        // loop that has to run it.
        if (QThread::currentThread() == fDialog->thread()) {
            fn();
            return;
        }
        // The lock is held from storing the call until wait() releases it, so RunWorkerCall cannot
        // clear the call and notify before this thread is waiting. There is room for one call, so
        // callers must come one at a time. Capturing fn by reference works because this frame
        // stays until the call has ended.
        std::unique_lock lock(fDialog->fWorkerCallMutex);
        fDialog->fWorkerCall = [&fn] { fn(); };
        QMetaObject::invokeMethod(fDialog, "RunWorkerCall", Qt::QueuedConnection);
        fDialog->fWorkerCallDone.wait(lock, [this] { return !fDialog->fWorkerCall; });
    }

    void UpdateFromImporterThread(const TPGNImportProgress& progress) override
    {
        OnGuiThread([&] { fDialog->UpdateFromImporterThread(progress); });
    }
    void ShowMessage(const std::string& text) override
    {
        OnGuiThread([&] { gUserDialogs().ShowMessage(text); });
    }
    void ShowFailure(const std::string& cause, const std::string& message) override
    {
        if (!fDialog->fErrorsShown || !fDialog->fErrorsShown->WasShown(cause))
            ShowMessage(message);
    }
    bool AskForFENNamingInstructions(const std::string& white, const std::string& black, const std::string& fen,
                                     TPGNImportSettings& settings) override
    {
        bool ok = false;
        // The worker waits while this runs, so ok and settings can be written through references
        // from the GUI thread.
        OnGuiThread([&] {
            TFENNamingInstructionsDialog dialog(fDialog);
            dialog.Setup(white, black, fen);
            ok = dialog.Execute();
            if (ok) {
                // The answers are read back from the preferences after the dialog was accepted.
                // Only the naming fields are copied; the number of plies and the comment options
                // stay as they were when the import began.
                const TPGNImportSettings now = TPGNImportSettings::FromPreferences();
                settings.FENImportNamingInstruction = now.FENImportNamingInstruction;
                settings.FENImportStartingSequentialName = now.FENImportStartingSequentialName;
                settings.FENImportStartingSequentialNumber = now.FENImportStartingSequentialNumber;
                settings.FENImportDoNotOverwriteExistingNames = now.FENImportDoNotOverwriteExistingNames;
            } else {
                // Cancel makes FinishedProperly() false, and the false result makes the importer
                // stop before this game is written.
                fDialog->fImportAborted = true;
            }
        });
        return ok;
    }
    void ImportingThreadFinished(const TPGNImportSettings& settings) override
    {
        OnGuiThread([&] { fDialog->ImportingThreadFinished(settings); });
    }

private:
    TPGNImportProgressThreadedDialog* fDialog;
};

TPGNImportProgressThreadedDialog::TPGNImportProgressThreadedDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("PGNImportProgressThreadedDialog");
    setWindowTitle("Importing PGN");
    Label1 = Named(new QLabel("Importing From:", this), "Label1");
    ImportingFromLabel = Named(new QLabel(this), "ImportingFromLabel");
    PGNWhitePlayer = Named(new QLabel(this), "PGNWhitePlayer");
    PGNBlackPlayer = Named(new QLabel(this), "PGNBlackPlayer");
    PGNSite = Named(new QLabel(this), "PGNSite");
    Label2 = Named(new QLabel("Lines Read:", this), "Label2");
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LinesReadLabel = Named(new QLabel(this), "LinesReadLabel");
    Label3 = Named(new QLabel("Games Imported:", this), "Label3");
    Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    GamesImportedLabel = Named(new QLabel(this), "GamesImportedLabel");
    ProgressBar = Named(new QProgressBar(this), "ProgressBar");
    ProgressBar->setOrientation(Qt::Horizontal);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    DoneStopButton = Named(new QPushButton("Stop", this), "DoneStopButton");
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // Stop.
    DoneStopButton->setAutoDefault(false);
    connect(DoneStopButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { DoneStopButtonClick(); }); });

    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(ImportingFromLabel, 0, 1);
    grid->addWidget(PGNWhitePlayer, 1, 1);
    grid->addWidget(PGNBlackPlayer, 2, 1);
    grid->addWidget(PGNSite, 3, 1);
    grid->addWidget(Label2, 4, 0);
    grid->addWidget(LinesReadLabel, 4, 1);
    grid->addWidget(Label3, 5, 0);
    grid->addWidget(GamesImportedLabel, 5, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(ProgressBar);
    layout->addWidget(DoneStopButton, 0, Qt::AlignHCenter);
    fHost = std::make_unique<Host>(this);
}

TPGNImportProgressThreadedDialog::~TPGNImportProgressThreadedDialog()
{
    // After a completed Execute the thread is already joined and nothing happens here. A
    // std::thread destroyed while still joinable would terminate the program.
    if (fWorker.joinable()) {
        if (fPGNImporterThreaded)
            fPGNImporterThreaded->AskToStop();
        fWorker.join();
    }
}

void TPGNImportProgressThreadedDialog::SetValues(TBook45* book, TChessParser* parser, QPlainTextEdit* commentsMemo,
                                                 const std::string& fileName, TNoveltyColorMarks marks,
                                                 bool saveBookmark, TWatchPGNGamesToImport gamesToImport,
                                                 const Str80& playerName)
{
    // An importer still present means that GetNumberOfLinesRead was not called after the previous
    // Execute.
    if (fPGNImporterThreaded)
        InternalCheckFailure("TPGNImportProgressThreadedDialog.SetValues had a non nil fPGNImporterThreaded.");
    fImportAborted = false;
    fImportFailed = false;
    theBook = book;
    theParser = parser;
    fCommentsMemo = commentsMemo;
    fFileName = fileName;
    fNoveltyCandidateColor = marks;
    fSaveNoveltyBookmark = saveBookmark;
    fGamesToImport = gamesToImport;
    fPlayerName = playerName;
    fNumberOfGamesImported = 0;
    fNumberOfGamesCutOrSkipped = 0;
    fLineOfFirstGameCutOrSkipped = 0;
    fNumberOfLinesRead = 0;
    fPGNWhitePlayerName.clear();
    fPGNBlackPlayerName.clear();
    fPGNSite.clear();
    fBytesReadSoFar = 0;
    // One instead of zero, because the size is the divisor of the percentage.
    fFileSizeInBytes = 1;
    ImportingFromLabel->setText(QString::fromStdString(fileName));
}

void TPGNImportProgressThreadedDialog::Execute()
{
    // The importer gets its values, settings and host before the thread starts; the start of a
    // thread makes these writes visible to it without a lock.
    fPGNImporterThreaded = std::make_unique<TPGNImporterThreaded>();
    fPGNImporterThreaded->SetStartingValues(theBook, fFileName, fNoveltyCandidateColor, fSaveNoveltyBookmark,
                                            fGamesToImport, fPlayerName);
    fPGNImporterThreaded->SetSettings(TPGNImportSettings::FromPreferences());
    fPGNImporterThreaded->SetHost(fHost.get());
    fWorkerRunning = true;
    fErrorsShown = std::make_unique<ErrorsShownOnce>();
    TPGNImporterThreaded* worker = fPGNImporterThreaded.get();
    // The worker may end before exec() begins. Its last call then waits in the event queue and is
    // run by the modal loop, so the closing done() is not lost.
    fWorker = std::thread([worker] { worker->Execute(); });
    // The worker's last call (ImportingThreadFinished) ends the modal loop.
    exec();
    // Only after the join is the worker out of its code: it reads fErrorsShown without a lock, and
    // Failed() is read here without one.
    fWorker.join();
    fErrorsShown.reset();
    fImportFailed = fPGNImporterThreaded->Failed();
}

std::int64_t TPGNImportProgressThreadedDialog::GetNumberOfLinesRead()
{
    // The line count was copied by the last progress update, so it outlives the importer.
    fPGNImporterThreaded.reset();
    return fNumberOfLinesRead;
}

void TPGNImportProgressThreadedDialog::RunWorkerCall()
{
    std::function<void()> call;
    {
        std::lock_guard lock(fWorkerCallMutex);
        // The call is copied and fWorkerCall stays set while it runs, because an empty fWorkerCall
        // is what tells the worker to go on. Clearing it earlier would let the worker leave the
        // frame that the call still refers to.
        call = fWorkerCall;
    }
    // Outside the lock: the call may open a modal window of its own. A call that fails is
    // reported here and still ends, so the worker goes on.
    if (call)
        RunGuarded(call);
    std::lock_guard lock(fWorkerCallMutex);
    fWorkerCall = nullptr;
    fWorkerCallDone.notify_one();
}

void TPGNImportProgressThreadedDialog::DoneStopButtonClick()
{
    if (!fPGNImporterThreaded)
        InternalCheckFailure("TPGNImportProgressThreadedDialog.DoneStopButtonClick had a nil fPGNImporterThreaded.");
    // A Stop after the worker's end has nothing to stop.
    if (!fWorkerRunning)
        return;
    // Stop only asks. The dialog stays open until the worker reports its end through
    // ImportingThreadFinished.
    fPGNImporterThreaded->AskToStop();
    fImportAborted = true;
}

void TPGNImportProgressThreadedDialog::UpdateFromImporterThread(const TPGNImportProgress& p)
{
    fNumberOfGamesImported = p.GamesImported;
    fNumberOfGamesCutOrSkipped = p.GamesCutOrSkipped;
    fLineOfFirstGameCutOrSkipped = p.LineOfFirstGameCutOrSkipped;
    fNumberOfLinesRead = p.LinesRead;
    fPGNWhitePlayerName = p.WhitePlayer;
    fPGNBlackPlayerName = p.BlackPlayer;
    fPGNSite = p.Site;
    fBytesReadSoFar = p.BytesReadSoFar;
    fFileSizeInBytes = std::max<std::int64_t>(1, p.FileSizeInBytes);
    LinesReadLabel->setText(QString::fromStdString(InsertThousandsSeparators(std::to_string(fNumberOfLinesRead))));
    GamesImportedLabel->setText(
        QString::fromStdString(InsertThousandsSeparators(std::to_string(fNumberOfGamesImported))));
    PGNWhitePlayer->setText(QString::fromStdString(fPGNWhitePlayerName));
    PGNBlackPlayer->setText(QString::fromStdString(fPGNBlackPlayerName));
    PGNSite->setText(QString::fromStdString(fPGNSite));
    // Multiplying first keeps the integer division useful: 512 of 2048 bytes gives 51200 / 2048 =
    // 25, while 512 / 2048 would give 0.
    ProgressBar->setValue(static_cast<int>(fBytesReadSoFar * 100 / fFileSizeInBytes));
}

void TPGNImportProgressThreadedDialog::ImportingThreadFinished(const TPGNImportSettings& settings)
{
    // Cleared before done(), so that reject() and closeEvent() treat the dialog as an ordinary one
    // from here on. The result is Accepted after a failure or a Stop too; callers ask
    // FinishedProperly().
    fWorkerRunning = false;
    // The one preference the import itself changes.
    gPreferences.FENImportStartingSequentialNumber = settings.FENImportStartingSequentialNumber;
    done(QDialog::Accepted);
}

// Escape does not stop the import; only Stop does (or Yes when the window is closed).
void TPGNImportProgressThreadedDialog::reject()
{
    if (!fWorkerRunning)
        QDialog::reject();
}

void TPGNImportProgressThreadedDialog::closeEvent(QCloseEvent* event)
{
    // The base class sees the event only when the helper returns false; otherwise the close has
    // been dealt with there, with DoneStopButtonClick as its way to stop the job.
    if (!TakeCloseOfRunningJob(event, fWorkerRunning, "import", [this] { DoneStopButtonClick(); }))
        QDialog::closeEvent(event);
}
