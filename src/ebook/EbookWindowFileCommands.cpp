// The commands on the ebook file as a whole: delete it, rename it, copy it to a new file
// in its folder, and show its facts.

#include "EbookWindow.h"

#include <QLabel>

#include <filesystem>

#include "AboutThisEbookDialog.h"
#include "Book45.h"
#include "DialogControls.h"
#include "EbookFileNameDialogs.h"
#include "EbookWindowHost.h"
#include "Utils.h"

namespace fs = std::filesystem;

namespace {

struct TEbookFileParts {
    std::string Folder;   // ends with "/" unless empty
    std::string Name;     // without folder, cut before its first ".4MD"
    bool HadExtension = false;
};

TEbookFileParts SplitEbookFileName(const std::string& fileName)
{
    const fs::path path(fileName);
    TEbookFileParts parts;
    parts.Folder = path.parent_path().string();
    if (!parts.Folder.empty() && parts.Folder.back() != '/')
        parts.Folder += '/';
    parts.Name = path.filename().string();
    if (auto at = parts.Name.find(".4MD"); at != std::string::npos) {
        parts.Name.erase(at);
        parts.HadExtension = true;
    }
    return parts;
}

// The checks of a new ebook name, each failure in its own error box; True when all pass.
bool NewEbookNameIsAcceptable(const std::string& folder, const std::string& name)
{
    bool acceptable = true;
    if (!IsLegalFileName(name)) {
        ShowModalErrorMessage("The file name cannot contain certain characters including /\\*?:");
        acceptable = false;
    }
    if (name.empty()) {
        ShowModalErrorMessage("The file name cannot be blank.");
        acceptable = false;
    }
    std::error_code ec;
    if (fs::exists(folder + name + "." + "4MD", ec)) {
        ShowModalErrorMessage("The file already exists and cannot be copied over.");
        acceptable = false;
    }
    return acceptable;
}

} // namespace

void TEbookWindow::AskToDeleteEbook()
{
    const std::string shortName = fs::path(fFileName).filename().string();
    if (!AskYesNo("Deleting an ebook is permanent.\rAre you sure you want to delete this ebook? " + shortName))
        return;
    // From here on the window's closing writes nothing that would make the file again.
    fBook->CloseDatabase();
    fBookIsOpen = false;
    std::error_code ec;
    const bool removed = fs::remove(fFileName, ec) && !ec;
    // A journal left by an interrupted write belongs to the deleted file only.
    fs::remove(fFileName + "-journal", ec);
    if (!removed)
        ShowModalErrorMessage("There was a problem with deleting the ebook.");
    close();
}

void TEbookWindow::AskToRenameEbook()
{
    const TEbookFileParts parts = SplitEbookFileName(fFileName);
    TRenameEbookDialog& dialog = dialog_controls::Instance<TRenameEbookDialog>();
    dialog.SetFileName(parts.Name);
    std::string name;
    for (;;) {
        if (!dialog.Execute())
            return;
        name = dialog.GetFileName();
        RemoveTrailingBlanks(name);
        dialog.SetFileName(name);
        if (NewEbookNameIsAcceptable(parts.Folder, name))
            break;
    }
    try {
        fBook->RenameDatabase(name);
    } catch (const std::exception& e) {
        // The store has opened the old file again: the window goes on with it.
        ShowModalErrorMessage(e.what());
        return;
    }
    fFileName = parts.Folder + name + ".4MD";
    SetWindowCaption();
    if (TEbookWindowHost* host = MainFormEbookWindowHost())
        host->EbookWindowFileNameChanged(this);
}

void TEbookWindow::AskToCopyEbook()
{
    const TEbookFileParts parts = SplitEbookFileName(fFileName);
    TCopyEbookDialog& dialog = dialog_controls::Instance<TCopyEbookDialog>();
    dialog.SetFileName(parts.HadExtension ? parts.Name + " - copy" : parts.Name);
    while (dialog.Execute()) {
        std::string name = dialog.GetFileName();
        RemoveTrailingBlanks(name);
        if (!NewEbookNameIsAcceptable(parts.Folder, name))
            continue;
        // The copy holds what the window shows, pending edits included.
        UpdateTheBook();
        if (fBook->CopyDatabaseTo(parts.Folder + name + "." + "4MD"))
            ShowModalMessage("The ebook was copied.");
        else
            ShowModalErrorMessage("There was a problem copying the ebook.");
        return;
    }
}

void TEbookWindow::ShowAboutEbookWindow()
{
    TAboutThisEbookDialog& dialog = dialog_controls::Instance<TAboutThisEbookDialog>();
    auto count = [](int n) { return QString::fromStdString(InsertThousandsSeparators(std::to_string(n))); };
    dialog.BookNameLabel->setText(QString::fromStdString(fFileName));
    dialog.NumberOfPositionsLabel->setText(count(fBook->NumberOfPositions()));
    dialog.NumberOfNamesLabel->setText(count(fBook->NumberOfBoardNames()));
    dialog.PositionsTrainedLabel->setText(count(fBook->NumberOfTrainingPositions()));
    dialog.ReadOnlyLabel->setText(fBook->GetReadOnly() ? "YES" : "NO");
    dialog.DataVersionLabel->setText(QString::number(fBook->GetDataVersion()));
    dialog.fResetFactorySettings = false;
    dialog.Execute();
    if (!dialog.fResetFactorySettings)
        return;
    dialog.fResetFactorySettings = false;
    if (AskYesNo("Are you sure you want to reset this ebook's settings\rto their original settings?"))
        ResetEbookPreferences();
}
