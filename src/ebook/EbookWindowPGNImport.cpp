// Importing PGN games into the ebook window's ebook: from a chosen file, from pasted text
// and from a file holding one game. The import runs on the importer's worker thread while
// its progress dialog is modal; meanwhile the window's timers pause so nothing on the GUI
// thread touches the ebook.

#include "EbookWindow.h"
#include "GameWindow.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include "Book45.h"
#include "Globals.h"
#include "ModalRunner.h"
#include "PGNImportDialogs.h"
#include "PGNImportProgressThreadedDialog.h"
#include "PrePGNClipboardImportDialog.h"
#include "Utils.h"

// The commands that bring in games each settle on a file and options, then pass the name to
// ImportPGNThreaded, which brackets the modal run with fImportRunning and the stopped timers. Its
// finish step copies the counters of the run into the fLastImport fields, restarts those timers
// and reloads the window from the ebook, whether the run returned or threw. Pasted text takes the
// same path by way of a temporary file, which has to stay until both the import and the game
// window have read it. The chosen-file command sets no bookmark; the other two do.
bool TEbookWindow::ImportPGNThreaded(const std::string& fileName, TNoveltyColorMarks marks, bool setBookmark,
                                     TWatchPGNGamesToImport gamesToImport, const std::string& playerName,
                                     bool showSummary)
{
    // The modal progress dialog still processes events, so a second request can arrive while the
    // first is on the stack. It is turned away before it touches the flag or the timers.
    if (fImportRunning) {
        ShowModalMessage("A PGN import into this ebook is already running.");
        return false;
    }
    // The window's record of the current position goes to the ebook first, so the import
    // works on the ebook as shown and its changes are not overwritten afterwards.
    UpdateTheBook();
    fImportRunning = true;
    std::vector<QTimer*> paused;
    // Only timers found running are remembered, so finish does not start one that was idle before
    // the import.
    for (QTimer* timer : {DelayedRefreshTimer, ChessEngineRefreshTimer, PlayAMoveTimer, TrainingTimer})
        if (timer && timer->isActive()) {
            timer->stop();
            paused.push_back(timer);
        }
    TPGNImportProgressThreadedDialog progress(this);
    progress.SetValues(fBook.get(), fParser.get(), HiddenComments, fileName, marks, setBookmark, gamesToImport,
                       Str80(playerName));
    QElapsedTimer clock;
    clock.start();
    // Both ways out call this once, while the progress dialog still exists, because the counters
    // are read from it. The flag is down and the timers run again before the summary can open.
    auto finish = [&] {
        // Whole seconds, rounded down: 61,900 ms count as 61.
        const long long seconds = clock.elapsed() / 1000;
        fLastImportLinesRead = progress.GetNumberOfLinesRead();
        fLastImportGamesImported = progress.GetNumberOfGamesImported();
        fLastImportGamesCutOrSkipped = progress.GetNumberOfGamesCutOrSkipped();
        fLastImportLineOfFirstGameCutOrSkipped = progress.GetLineOfFirstGameCutOrSkipped();
        fImportRunning = false;
        for (QTimer* timer : paused)
            timer->start();
        TPGNImportSummaryDialog summary(this);
        summary.ImportingFromLabel->setText(QString::fromStdString(fileName));
        summary.LinesReadLabel->setText(
            QString::fromStdString(InsertThousandsSeparators(std::to_string(fLastImportLinesRead))));
        summary.GamesImportedLabel->setText(
            QString::fromStdString(InsertThousandsSeparators(std::to_string(fLastImportGamesImported))));
        summary.TimeElapsedLabel->setText(QString::fromStdString(ElapsedTimeText(seconds)));
        // An interrupted run that also cut games gives two lines; either message alone stands
        // without a line break.
        std::string message = progress.FinishedProperly() ? "" : "The import was interrupted.";
        const std::string cut =
            GamesCutOrSkippedText(progress.GetNumberOfGamesCutOrSkipped(), progress.GetLineOfFirstGameCutOrSkipped());
        if (!cut.empty())
            message += (message.empty() ? "" : "\n") + cut;
        summary.MessageLabel->setText(QString::fromStdString(message));
        // Taken from the labels rather than built a second time, so the kept summary matches the
        // dialog word for word, and is filled even when showSummary is false.
        fLastImportSummary = {summary.ImportingFromLabel->text().toStdString(),
                              summary.LinesReadLabel->text().toStdString(),
                              summary.GamesImportedLabel->text().toStdString(),
                              summary.TimeElapsedLabel->text().toStdString(),
                              summary.MessageLabel->text().toStdString()};
        if (showSummary)
            RunModalDialog(summary);
        // ReadBookmark moves the parser, so it has to come before GetPositionInformation, which
        // then loads the record of the position reached.
        if (setBookmark)
            ReadBookmark();
        GetPositionInformation();
        RefreshDisplays();
        // The bookmark's moves were played on the parser alone: the board shows where they lead.
        ShowPositionWithScript();
    };
    try {
        progress.Execute();
    } catch (...) {
        // The timers and the flag are restored before the exception goes on to the caller.
        finish();
        throw;
    }
    finish();
    return progress.FinishedProperly();
}

void TEbookWindow::AskToImportPGN()
{
    if (BookOpenedReadOnly()) {
        ShowModalMessage("This book was opened \"read only\" and cannot be updated by importing PGN games.");
        return;
    }
    // Built on first use and kept for later imports; the window owns it as its parent.
    if (!fPGNOpenDialog) {
        fPGNOpenDialog = new QFileDialog(this);
        fPGNOpenDialog->setObjectName("PGNOpenDialog");
        fPGNOpenDialog->setFileMode(QFileDialog::ExistingFile);
        fPGNOpenDialog->setNameFilter("PGN files (*.PGN *.pgn)");
        fPGNOpenDialog->setOption(QFileDialog::DontUseNativeDialog, true);
    }
    fPGNOpenDialog->setDirectory(QString::fromStdString(gPreferences.PGNFolder));
    if (RunModalDialog(*fPGNOpenDialog) != QDialog::Accepted || fPGNOpenDialog->selectedFiles().isEmpty())
        return;
    // The preferences keep the name's folder.
    const std::string fileName = RefuseNameWithLineBreak(fPGNOpenDialog->selectedFiles().first().toStdString());
    if (fileName.empty())
        return;
    // parent_path drops the last separator, so it is put back: "/games/open.pgn" is kept as
    // "/games/". The folder is remembered even if the options dialog is then cancelled.
    gPreferences.PGNFolder = std::filesystem::path(fileName).parent_path().string() + "/";
    TPrePGNImportDialog options(this);
    if (!options.Execute(fileName))
        return;
    ImportPGNThreaded(fileName, gPreferences.NoveltyHighlightColors, false, kImportWhiteAndBlackGames, "", true);
}

void TEbookWindow::ImportPGNFromClipboard()
{
    if (BookOpenedReadOnly()) {
        ShowModalMessage("This ebook was opened \"Read Only\" and cannot be updated by pasting PGN.");
        return;
    }
    TPrePGNClipboardImportDialog options(this);
    if (!options.Execute())
        return;
    std::string folder = gPreferences.BookFolder;
    // An empty folder stays empty, which makes the name relative to the working directory instead
    // of the root.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    const std::string fileName = folder + "CLIPBRD.PGN";
    {
        std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
        if (!file.is_open()) {
            ShowModalMessage("A temporary file for pasting PGN could not be created.");
            return;
        }
        ShowBusy(true);
        std::string text = QGuiApplication::clipboard()->text().toStdString();
        std::string line;
        // Carriage returns are dropped and the stream is binary, so "1. e4\r\n" reaches the file
        // as "1. e4\n" on every platform.
        for (char c : text)
            if (c != '\r')
                line += c;
        file << line;
        // The last line is closed with a line feed if it lacks one; an empty clipboard leaves the
        // file empty.
        if (!line.empty() && line.back() != '\n')
            file << '\n';
        // Closing flushes the buffer, so a write error may show only now; the test of fail() must
        // follow it.
        file.close();
        ShowBusy(false);
        // A file cut short (a full disk) would import part of the pasted game.
        if (file.fail()) {
            std::error_code ignored;
            std::filesystem::remove(fileName, ignored);
            ShowModalMessage("A temporary file for pasting PGN could not be created.");
            return;
        }
    }
    try {
        ImportPGNThreaded(fileName, gPreferences.NoveltyHighlightColors, true, kImportWhiteAndBlackGames, "", true);
        LoadImportedGameInGameWindow(fileName);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(fileName, ignored);
        throw;
    }
    std::error_code ignored;
    std::filesystem::remove(fileName, ignored);
}

bool TEbookWindow::ImportPGNGameFrom(const std::string& fileName)
{
    if (BookOpenedReadOnly()) {
        ShowModalMessage("This ebook was opened \"Read Only\" and cannot be updated by importing PGN.");
        return false;
    }
    TPrePGNClipboardImportDialog options(this);
    if (!options.Execute())
        return false;
    // No summary is shown, but the fLastImport fields are filled all the same. The result is not
    // used: true from this method means the user confirmed the options, not that the import ran to
    // its end.
    ImportPGNThreaded(fileName, gPreferences.NoveltyHighlightColors, true, kImportWhiteAndBlackGames, "", false);
    LoadImportedGameInGameWindow(fileName);
    return true;
}

// The game window shows the imported game too; its failure does not concern the import.
void TEbookWindow::LoadImportedGameInGameWindow(const std::string& fileName)
{
    if (TGameWindow* games = ExistingGameWindow()) {
        try {
            games->ImportPGNGame(fileName);
        } catch (...) {
        }
    }
}
