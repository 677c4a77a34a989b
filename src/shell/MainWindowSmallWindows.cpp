// The main window's small windows: the update check and its notice, the About box, the
// welcome dialog, the sample installer and the debug-information dialog.

#include "MainWindow.h"

#include <iostream>

#include "ApplicationMenu.h"
#include "EbookWindow.h"
#include "EbookWindowRegistry.h"
#include "Globals.h"
#include "InstallSampleEbooksDialog.h"
#include "ModalRunner.h"
#include "ProgramUpdateCheck.h"
#include "SmallWindows.h"
#include "Utils.h"

// Dereferences fApplicationMenu and fEbookWindowRegistry, so both must be set before this runs.
void TORVMainForm::BuildSmallWindows()
{
    fInstallSampleEbooksDialog = new TInstallSampleEbooksDialog(this);
    // The registry is read at each call, so ebooks opened after this point are found too. Both
    // names go through CanonicalEbookPath, because comparing the raw strings would take two
    // spellings of one path for different ebooks.
    fInstallSampleEbooksDialog->fEbookIsOpen = [this](const std::string& fileName) {
        const std::string wanted = CanonicalEbookPath(fileName);
        for (const TEbookWindow* window : fEbookWindowRegistry->EbookWindows())
            if (CanonicalEbookPath(window->GetFileName()) == wanted)
                return true;
        return false;
    };
    fWelcomeDialog = new TWelcomeDialog(this);
    fUpdateAvailableDialog = new TUpdateAvailableDialog(this);
    fProgramUpdateCheck = new TProgramUpdateCheck(this);

    fApplicationMenu->SetMainCommandHandler(TMainCommand::kShowAboutBox, [this] { ShowAboutBox(); });
    fApplicationMenu->SetMainCommandHandler(TMainCommand::kInstallSampleEbooks, [this] { AskToInstallSampleEbooks(); });
    fApplicationMenu->SetMainCommandHandler(TMainCommand::kShowDebugInformation, [this] { ShowDebugInformation(); });
    fEbookWindowRegistry->fShowDebugInformation = [this] { ShowDebugInformation(); };
}

void TORVMainForm::ShowWelcomeDialog()
{
    RunModalDialog(*fWelcomeDialog);
    // The answer can only turn the message off; otherwise the preference keeps its value.
    if (fWelcomeDialog->AskedToNotSeeMessage())
        gPreferences.ShowWelcomeMessage = false;
}

void TORVMainForm::CheckForProgramUpdate()
{
    std::string server = ProgramUpdateServer();
    if (server.empty())
        return;   // no update server set: no check
    // The path is appended directly, so "host//" is first cut to "host".
    while (server.ends_with('/'))
        server.pop_back();
    // A failed check goes to the error stream only and opens no dialog.
    fProgramUpdateCheck->Start(server + kProgramUpdatePath, [this](const TProgramUpdateResult& result) {
        if (result.Kind == TProgramUpdateResult::kFailed)
            std::cerr << "Orvanta: the update check failed: " << result.Reason << "\n";
        // The observer hears of the result before the modal notice opens, so it need not wait for
        // the user to close it.
        if (fOnProgramUpdateResult)
            fOnProgramUpdateResult(result);
        // An answer that arrives once the shutdown is done must not open a dialog.
        if (result.Kind == TProgramUpdateResult::kAvailable && !fShutDownDone)
            RunModalDialog(*fUpdateAvailableDialog);
    });
}

void TORVMainForm::StopProgramUpdateCheck()
{
    // The pointer is null until BuildSmallWindows has run.
    if (fProgramUpdateCheck)
        fProgramUpdateCheck->Stop();
}

void TORVMainForm::ShowAboutBox()
{
    TAboutOrvantaDialog dialog(this);
    RunModalDialog(dialog);
}

void TORVMainForm::AskToInstallSampleEbooks()
{
    if (!fInstallSampleEbooksDialog->Execute(gPreferences.BookFolder))
        ShowModalMessage("You can install the sample ebooks later using the File menu.");
}

void TORVMainForm::ShowDebugInformation()
{
    TDebugInformationDialog dialog(this);
    RunModalDialog(dialog);
}
