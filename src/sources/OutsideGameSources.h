#pragma once
// The outside game sources attached to the main window: the watched PGN files (the list
// window, the row editor, the check and the move of the games) and the ICC set-up wizard
// with its start-up offer. The main window's commands "Set Watched Game Files...",
// "Check Watched Game Files" and "ICC Wizard..." and its start-up task 8 run these.

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GTypes.h"
#include "WatchPGNList.h"

class TORVMainForm;
class TPrePGNImportDialog;
class TWatchPGNFileEditFileDialog;
class TWatchPGNFilesWindow;
class TCheckICCLogFilesDuringStartupDialog;
class TPreICCWizardDialog;
class TICCWizardAskFileDialog;
class TICCWizardAskForICCHandleDialog;
class TICCWizardAskForTargetPGNFileDialog;
class TICCWizardAskForTargetEbookDialog;

class TOutsideGameSources : public QObject {
    Q_OBJECT
public:
    explicit TOutsideGameSources(TORVMainForm& mainWindow);
    ~TOutsideGameSources() override;

    // Watched PGN files.
    void AskToSetWatchedGameFiles();
    void CheckWatchedPGNFiles();
    // The move step of one watched file; "" when its games were moved.
    std::string MoveGamesToTargetPGNFile(const std::string& watchedFile, const std::string& targetFile,
                                         const TWatchedFileState& noted);

    // ICC wizard.
    void CheckICCLogFilesDuringStartup();
    void AskToRunICCWizard();
    void RunICCWizard();
    bool IsWatchedPGNFile(const std::string& fileName) const;
    // The home folder's "Chess Database".
    static std::string ICCFolder();

    TWatchPGNFilesWindow* WatchPGNFilesWindow() const { return fWatchPGNFilesWindow; }
    TWatchPGNFileEditFileDialog* WatchPGNFileEditFileDialog() const { return fWatchPGNFileEditFileDialog; }
    bool CheckRunning() const { return fCheckRunning; }

    // Tests: runs after each row's import, before the next row.
    std::function<void(const TWatchPGNFileRecord& row)> fAfterRowImported;

    TPrePGNImportDialog* PrePGNImportDialog;
    TCheckICCLogFilesDuringStartupDialog* CheckICCLogFilesDuringStartupDialog;
    TPreICCWizardDialog* PreICCWizardDialog;
    TICCWizardAskFileDialog* ICCWizardAskFileDialog;
    TICCWizardAskForICCHandleDialog* ICCWizardAskForICCHandleDialog;
    TICCWizardAskForTargetPGNFileDialog* ICCWizardAskForTargetPGNFileDialog;
    TICCWizardAskForTargetEbookDialog* ICCWizardAskForTargetEbookDialog;

private:
    void RunCheck();

    TORVMainForm& fMainWindow;
    TWatchPGNFileEditFileDialog* fWatchPGNFileEditFileDialog;
    TWatchPGNFilesWindow* fWatchPGNFilesWindow;
    bool fCheckRunning = false;
};

// Registers the outside game sources with every main window made from now on.
void InstallOutsideGameSources();
// The sources attached to a main window (nullptr when none).
TOutsideGameSources* OutsideGameSourcesOf(const TORVMainForm& mainWindow);
