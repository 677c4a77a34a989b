/*
 * Takes games that other programs save in PGN files into ebooks. Each main window gets one object,
 * which makes the dialogs, connects the menu commands and offers the ICC wizard at startup. The
 * list in the watched files window is the state they share: the wizard adds rows to it, and a
 * check reads them, imports each file into its target ebook and afterwards moves the finished
 * games to their permanent PGN file. Only one check runs at a time, whether the menu, the window
 * or the wizard starts it.
 */
#include "OutsideGameSources.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>

#include "ApplicationMenu.h"
#include "EbookWindow.h"
#include "EbookWindowRegistry.h"
#include "GameFilesForm.h"
#include "Globals.h"
#include "ICCWizardDialogs.h"
#include "MainWindow.h"
#include "ModalRunner.h"
#include "PGNImportDialogs.h"
#include "Utils.h"
#include "WatchPGNFileEditFileDialog.h"
#include "WatchPGNFilesWindow.h"

namespace fs = std::filesystem;

namespace {

// The constructor sets this name and OutsideGameSourcesOf searches for it, so both must use the
// same one.
constexpr const char* kObjectName = "OutsideGameSources";

// The busy indicator is on while the check runs, however it ends.
struct TBusyIndicator {
    // May be null; then nothing is shown.
    QProgressBar* bar;
    explicit TBusyIndicator(QProgressBar* b) : bar(b)
    {
        if (bar) {
            bar->setEnabled(true);
            // A range of 0 to 0 makes QProgressBar show activity without a percentage.
            bar->setRange(0, 0);
            bar->show();
        }
    }
    ~TBusyIndicator()
    {
        if (bar) {
            bar->setEnabled(false);
            bar->hide();
        }
    }
};

// Brings different spellings of one file to one key: "/a/x/../b.pgn" and "/a/b.pgn" both give
// "/a/b.pgn", and links are resolved. The file need not exist; if the lookup fails, the name
// itself is the key.
std::string CanonicalName(const std::string& name)
{
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(name, ec);
    return ec ? name : p.string();
}

// An ebook's name with the ebook extension: a name that has it in any letter case stays
// as it is ("rep.4md" is another file than "rep.4MD").
std::string WithEbookExtension(const std::string& name)
{
    fs::path p(name);
    std::string extension = p.extension().string();
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes of non-ASCII letters can be.
    for (char& c : extension)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Another extension is replaced, not extended: "rep" and "rep.old" both become "rep.4MD".
    if (extension != ".4MD")
        p.replace_extension(".4MD");
    return p.string();
}

} // namespace

// The main window is the Qt parent of this object and of the dialogs made here, so they are
// deleted with it and need no cleanup of their own. The handlers capture `this` and therefore
// count on the object living as long as the window that calls them.
TOutsideGameSources::TOutsideGameSources(TORVMainForm& mainWindow) : QObject(&mainWindow), fMainWindow(mainWindow)
{
    setObjectName(kObjectName);
    PrePGNImportDialog = new TPrePGNImportDialog(&mainWindow);
    fWatchPGNFileEditFileDialog = new TWatchPGNFileEditFileDialog(&mainWindow);
    fWatchPGNFilesWindow =
        new TWatchPGNFilesWindow(gProgramSettingsFolder + kWatchPGNListFileName, fWatchPGNFileEditFileDialog, &mainWindow);
    fWatchPGNFilesWindow->fCheckWatchedPGNFiles = [this] { CheckWatchedPGNFiles(); };
    CheckICCLogFilesDuringStartupDialog = new TCheckICCLogFilesDuringStartupDialog(&mainWindow);
    PreICCWizardDialog = new TPreICCWizardDialog(&mainWindow);
    ICCWizardAskFileDialog = new TICCWizardAskFileDialog(&mainWindow);
    ICCWizardAskForICCHandleDialog = new TICCWizardAskForICCHandleDialog(&mainWindow);
    ICCWizardAskForTargetPGNFileDialog = new TICCWizardAskForTargetPGNFileDialog(&mainWindow);
    ICCWizardAskForTargetEbookDialog = new TICCWizardAskForTargetEbookDialog(&mainWindow);

    // A main window may have no application menu; the commands are then left unconnected.
    if (TApplicationMenu* menu = mainWindow.ApplicationMenu()) {
        menu->SetMainCommandHandler(TMainCommand::kSetWatchedGameFiles, [this] { AskToSetWatchedGameFiles(); });
        menu->SetMainCommandHandler(TMainCommand::kCheckWatchedGameFiles, [this] { CheckWatchedPGNFiles(); });
        menu->SetMainCommandHandler(TMainCommand::kICCWizard, [this] { AskToRunICCWizard(); });
    }
    // Only hands over the function; the startup question is asked when the main window calls it.
    mainWindow.fCheckICCLogFilesDuringStartup = [this] { CheckICCLogFilesDuringStartup(); };
}

TOutsideGameSources::~TOutsideGameSources() = default;

void TOutsideGameSources::AskToSetWatchedGameFiles()
{
    fWatchPGNFilesWindow->show();
    // show() does not bring forward a window that is already open behind others.
    fWatchPGNFilesWindow->raise();
    fWatchPGNFilesWindow->activateWindow();
}

void TOutsideGameSources::CheckWatchedPGNFiles()
{
    // Messages are processed between rows, so a menu, the window's button or the wizard
    // could start a second check while one runs.
    if (fCheckRunning) {
        ShowModalMessage("The watched PGN files are already being checked.");
        return;
    }
    fCheckRunning = true;
    TBusyIndicator busy(fMainWindow.AniIndicator);
    try {
        RunCheck();
    } catch (const std::exception& e) {
        // Cleared on this path too, else every later check would be refused as already running.
        fCheckRunning = false;
        ShowModalErrorMessage(e.what());
        return;
    }
    fCheckRunning = false;
}

// Works in two passes, because one watched file may feed several ebooks, as the wizard's White and
// Black rows do: moving its games after the first row would leave nothing for the second. Leaving
// the first pass early, by Cancel or by an exception, means that no file is moved, though rows
// already imported stay imported.
void TOutsideGameSources::RunCheck()
{
    TEbookWindowRegistry& registry = *fMainWindow.EbookWindowRegistry();
    // A copy: editing the list while messages are processed cannot shift the rows.
    const std::vector<TWatchPGNFileRecord> rows = fWatchPGNFilesWindow->Rows();
    // Per watched file (canonical name): the state noted before its first import, and
    // whether every row watching it was imported to its end in this check.
    std::map<std::string, TWatchedFileState> noted;
    std::map<std::string, bool> imported;

    for (const TWatchPGNFileRecord& row : rows) {
        QCoreApplication::processEvents();
        const std::string source = row.SourceFile.str();
        const std::string key = CanonicalName(source);
        // try_emplace keeps an existing value, so a second row for the same file cannot turn an
        // earlier failure back into true.
        imported.try_emplace(key, true);
        if (source.empty() || row.TargetBook.str().empty()) {
            ShowModalMessage("One of the entries had a blank file name.");
            imported[key] = false;
            continue;
        }
        std::string book = row.TargetBook.str();
        // The name is tried as it stands first, so an open ebook is used whatever its extension;
        // only otherwise is the extension added and the search repeated.
        if (!registry.ThisBookIsOpen(book)) {
            book = WithEbookExtension(book);
            const fs::path folder = fs::path(book).parent_path();
            std::error_code ec;
            // create_directories also returns false when the folder is already there, so the
            // existing folder is tested for first. A bare file name has no folder and needs none.
            if (!folder.empty() && !fs::is_directory(folder, ec) && (!fs::create_directories(folder, ec) || ec))
                throw EFileProblem("Cannot create " + folder.string());
            if (!registry.ThisBookIsOpen(book))
                registry.OpenEbookWindow(book, !fs::exists(book, ec));
        }
        registry.ActivateThisOpenBook(book);

        std::error_code ec;
        // A missing file costs only its own row; the check goes on with the next one.
        if (!fs::is_regular_file(source, ec)) {
            ShowModalMessage("This file does not exist. " + source);
            imported[key] = false;
            continue;
        }
        // Noted once for each file: a later row must not renew it, since it has to describe the
        // file before any of its games were read.
        if (!noted.count(key))
            noted[key] = NoteWatchedFile(source);
        if (!PrePGNImportDialog->Execute(source))
            return;   // Cancel ends the whole check: nothing is moved
        // Looked up after the options dialog and not before, because the ebook could have been
        // closed while the dialog was open.
        TEbookWindow* window = registry.GetEbookWindowByFileName(book);
        if (!window)
            InternalCheckFailure("CheckWatchedPGNFiles() The target ebook is not open.");
        // Marking the file as not imported keeps its games where they are, so they can still be
        // imported once the ebook is writable.
        if (window->BookOpenedReadOnly()) {
            ShowModalMessage("This book was opened \"read only\" and cannot be updated by importing PGN games.");
            imported[key] = false;
            continue;
        }
        // One row that does not finish holds the file back for all its rows, even if the others
        // were complete.
        const bool complete = window->ImportPGNThreaded(source, gPreferences.NoveltyHighlightColors, true,
                                                        row.GamesToImport, row.PlayerName.str(), true);
        if (!complete)
            imported[key] = false;
        // Optional hook; it also runs after an incomplete import, but not for rows skipped above.
        if (fAfterRowImported)
            fAfterRowImported(row);
    }

    // Second pass: each watched file whose rows were all imported is moved once, to the
    // first target named for it.
    std::set<std::string> moved;
    for (const TWatchPGNFileRecord& row : rows) {
        const std::string source = row.SourceFile.str();
        const std::string target = row.TargetFile.str();
        if (target.empty() || source.empty())
            continue;
        const std::string key = CanonicalName(source);
        if (moved.count(key) || !imported[key] || !noted.count(key))
            continue;
        // Marked before the move is tried, so a refused or failed move is reported once and not
        // tried again for another row of the same file. With two finished rows naming targets A
        // and B, the games go to A.
        moved.insert(key);
        if (SameFileName(source, target)) {
            ShowModalMessage("The watched file cannot be the same file the games are moved to.");
            continue;
        }
        const std::string message = MoveGamesToTargetPGNFile(source, target, noted[key]);
        if (!message.empty())
            ShowModalMessage(message);
    }
}

// `noted` must be the state taken before the import, not a fresh one, as it tells the move which
// file contents the import was started on.
std::string TOutsideGameSources::MoveGamesToTargetPGNFile(const std::string& watchedFile,
                                                          const std::string& targetFile,
                                                          const TWatchedFileState& noted)
{
    return MoveWatchedGames(watchedFile, targetFile, noted);
}

std::string TOutsideGameSources::ICCFolder() { return (fs::path(QDir::homePath().toStdString()) / "Chess Database").string(); }

// Lets the wizard leave out files that already have a row, so running it again does not add them
// twice.
bool TOutsideGameSources::IsWatchedPGNFile(const std::string& fileName) const
{
    for (const TWatchPGNFileRecord& row : fWatchPGNFilesWindow->Rows())
        if (SameFileName(row.SourceFile.str(), fileName))
            return true;
    return false;
}

void TOutsideGameSources::CheckICCLogFilesDuringStartup()
{
    std::error_code ec;
    // Without the ICC folder there is nothing to set up, so the question is not asked and the
    // setting stays as it is.
    if (!gPreferences.ShowICCMessageDuringStartup || !fs::is_directory(ICCFolder(), ec))
        return;
    const bool yes = RunModalDialog(*CheckICCLogFilesDuringStartupDialog) == QDialog::Accepted;
    // Stored before the answer is looked at, so the choice not to see the message again counts
    // with No as well.
    gPreferences.ShowICCMessageDuringStartup = CheckICCLogFilesDuringStartupDialog->WantsThisMessageAgain();
    if (!yes)
        return;
    if (!CheckICCLogFilesDuringStartupDialog->WantsThisMessageAgain())
        ShowModalMessage("This message won't appear again. You can run the ICC Wizard at any time from the File menu.");
    RunICCWizard();
}

// The menu's way in, with its own introduction; the startup question takes the place of that
// dialog and calls RunICCWizard directly.
void TOutsideGameSources::AskToRunICCWizard()
{
    if (RunModalDialog(*PreICCWizardDialog) == QDialog::Accepted)
        RunICCWizard();
}

// Finds unwatched PGN files in the ICC folder, asks for the targets of each and adds two rows per
// file, then offers a check and the Games menu. Declining a file skips just that file, but Cancel
// in a later dialog ends the wizard; rows added for earlier files stay in the list.
void TOutsideGameSources::RunICCWizard()
{
    const std::string folder = ICCFolder();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        ShowModalMessage("The default ICC database folder could not be found.  \r" + folder +
                         "\rICC may not be installed or it may be using a custom folder.");
        return;
    }
    // Regular files directly in the folder whose names end in ".pgn", letter case kept;
    // sorted by name.
    std::vector<std::string> entries;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        // The size test leaves out a file called just ".pgn", which has exactly 4 characters.
        if (e.is_regular_file(ec) && name.size() > 4 && name.ends_with(".pgn"))
            entries.push_back(name);
    }
    // A directory is read in no particular order; sorting makes the questions come in a
    // predictable one.
    std::sort(entries.begin(), entries.end());
    std::vector<std::string> newFiles;
    for (const std::string& name : entries)
        if (!IsWatchedPGNFile((fs::path(folder) / name).string()))
            newFiles.push_back(name);
    // Must be tested before newFiles, which is empty in this case too and would give the wrong
    // message.
    if (entries.empty()) {
        ShowModalMessage("There were no ICC PGN files in the default folder.\rEither no games have been played yet or "
                         "ICC needs to be configured to save games.");
        return;
    }
    if (newFiles.empty()) {
        ShowModalMessage("All the ICC PGN files are already set up in the Watch PGN function.");
        return;
    }
    if (newFiles.size() > 2)
        ShowModalMessage("There were " + std::to_string(newFiles.size()) + " different ICC PGN files found.\r"
                         "The wizard will ask you what to do with each file.\r"
                         "You may find it easier to connect many of the files to the same \r"
                         "permanent PGN file and to the same repertoire files. \rIf so, just click along.");

    // Asked for with the first file that is accepted and then used for the rest.
    std::string handle;
    for (const std::string& name : newFiles) {
        const std::string source = (fs::path(folder) / name).string();
        ICCWizardAskFileDialog->PGNFileNameLabel->setText(QString::fromStdString(name));
        if (RunModalDialog(*ICCWizardAskFileDialog) != QDialog::Accepted)
            continue;
        // A row could not keep the name whole: the file is not watched.
        if (!FitsInAWatchedRow(source)) {
            ShowModalMessage(WatchedNameTooLongMessage(source));
            continue;
        }
        if (handle.empty()) {
            if (RunModalDialog(*ICCWizardAskForICCHandleDialog) != QDialog::Accepted)
                return;
            handle = ICCWizardAskForICCHandleDialog->ICCHandleEdit->text().toStdString();
        }
        TICCWizardAskForTargetPGNFileDialog& pgn = *ICCWizardAskForTargetPGNFileDialog;
        // The dialog outlives the loop, so the target chosen for one file is offered again for the
        // next; the default fills only an empty field.
        if (pgn.GetFileName().empty())
            pgn.SetFileName(gPreferences.PGNFolder + "My ICC Games.PGN");
        pgn.SetRequestText("Choose a PGN file to store the games after the moves are imported.");
        if (RunModalDialog(pgn) != QDialog::Accepted)
            return;
        const std::string target = pgn.GetFileName();

        // One dialog asks for both ebooks, so its explanation, request and file name are set anew
        // before each run, and the White name is read before the Black default replaces it.
        TICCWizardAskForTargetEbookDialog& ebook = *ICCWizardAskForTargetEbookDialog;
        const std::string explanation = "The moves of the games will be imported into an ebook that you choose. It "
                                        "is usually an ebook containing your repertoire. Here you choose the ebook "
                                        "that will get the moves from the games where you played ";
        ebook.SetExplanation(explanation + "White.");
        ebook.SetFileName(gPreferences.BookFolder + "My White Repertoire.4MD");
        ebook.SetRequestText("Choose an ebook that will get the moves from your games as WHITE.");
        if (RunModalDialog(ebook) != QDialog::Accepted)
            return;
        const std::string white = ebook.GetFileName();
        ebook.SetExplanation(explanation + "Black.");
        ebook.SetFileName(gPreferences.BookFolder + "My Black Repertoire.4MD");
        ebook.SetRequestText("Choose an ebook that will get the moves from your games as BLACK.");
        if (RunModalDialog(ebook) != QDialog::Accepted)
            return;
        const std::string black = ebook.GetFileName();

        // The two rows share source, target and player and differ in ebook and colour: the games
        // played as White go to one ebook, those as Black to the other. RunCheck moves the source
        // only after both are imported.
        TWatchPGNFileRecord row;
        row.SourceFile = Str255(source);
        row.TargetFile = Str255(target);
        row.PlayerName = Str80(handle);
        row.TargetBook = Str255(white);
        row.GamesToImport = kImportWhiteGamesOnly;
        fWatchPGNFilesWindow->AddARow(row);
        row.TargetBook = Str255(black);
        row.GamesToImport = kImportBlackGamesOnly;
        fWatchPGNFilesWindow->AddARow(row);
    }

    // Also asked when every new file was declined, since rows from earlier may be waiting.
    if (AskYesNo("Everything is set up.  \rDo you want to check the watched PGN files now?")) {
        try {
            CheckWatchedPGNFiles();
        } catch (...) {
        }
    }
    // Reached only when the wizard runs to its end; the early returns above leave the startup
    // question as it was set.
    gPreferences.ShowICCMessageDuringStartup = false;

    TGameFilesWindow& games = GameFilesWindow();
    // Covers all watched rows, not only the new ones. The Games list is searched afresh for each
    // row, so a target added for a White row is found there when the Black row with the same
    // target follows.
    for (const TWatchPGNFileRecord& row : fWatchPGNFilesWindow->Rows()) {
        const std::string target = row.TargetFile.str();
        if (target.empty())
            continue;
        bool listed = false;
        for (int i = 0; i < games.GetNumberOfFiles() && !listed; ++i)
            listed = SameFileName(games.GetGameFileNameFromItem(i), target);
        if (listed)
            continue;
        if (AskYesNo("It is recommended that this file be added to the Games menu.\r" +
                     fs::path(target).filename().string() + "\rAdd this file so you can search and view the games in it?"))
            games.AddFile(target);
    }
    ShowModalMessage("The ICC Wizard is done.");
}

// The flag makes repeated calls harmless: registering the extension twice would give each new main
// window two of these objects.
void InstallOutsideGameSources()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // The result of new is not kept because the constructor makes the window its owner.
    AddMainWindowExtension([](TORVMainForm& window) { new TOutsideGameSources(window); });
}

// Searching direct children is enough, as the main window is the parent. Gives null for a window
// that has no such object, for example one made before the installation.
TOutsideGameSources* OutsideGameSourcesOf(const TORVMainForm& mainWindow)
{
    return mainWindow.findChild<TOutsideGameSources*>(kObjectName, Qt::FindDirectChildrenOnly);
}
