/*
 * Edits one watched-file row in a modal dialog that can be run repeatedly. Execute copies the row
 * into three name strings and the player controls, runs the dialog and writes the row back only
 * after OK. The pick buttons change the strings and mirror them into the labels; the strings, not
 * the labels, are what is tested and stored. A pick may leave a combination that cannot be stored,
 * so ButtonOKClick is the gate: it accepts only when its tests pass.
 */
#include "WatchPGNFileEditFileDialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <filesystem>

#include "Globals.h"
#include "ModalRunner.h"
#include "DialogControls.h"
#include "SourcesFilePicker.h"
#include "Utils.h"
#include "WatchPGNList.h"

namespace fs = std::filesystem;

namespace {

QLabel* FileLabel(const char* name, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setMinimumWidth(420);
    return l;
}

// Adding the label and button to the group's layout reparents them from the dialog to the group,
// which then deletes them. The stretch of 1 gives spare width to the label, so the button keeps
// its own size.
QGroupBox* FileGroup(const QString& title, QLabel* label, QPushButton* button, QWidget* parent)
{
    auto* group = new QGroupBox(title, parent);
    auto* row = new QHBoxLayout(group);
    row->addWidget(label, 1);
    row->addWidget(button);
    return group;
}

// Start folder for both PGN pickers while their own name is still blank.
std::string PGNExportFolder() { return FolderOf(gPreferences.PGNExportFileName); }

const std::string kSameFile = "The watched file cannot be the same file the games are moved to.";

} // namespace

TWatchPGNFileEditFileDialog::TWatchPGNFileEditFileDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("WatchPGNFileEditFileDialog");
    setWindowTitle("Watch PGN File");
    auto* layout = new QVBoxLayout(this);
    WatchThisPGNFileLabel = FileLabel("WatchThisPGNFileLabel", this);
    MoveGamesToThisPGNFileLabel = FileLabel("MoveGamesToThisPGNFileLabel", this);
    ImportGamesIntoThisBookLabel = FileLabel("ImportGamesIntoThisBookLabel", this);
    Button1 = dialog_controls::NamedButton("Button1", "Edit", this);
    Button2 = dialog_controls::NamedButton("Button2", "Edit", this);
    Button3 = dialog_controls::NamedButton("Button3", "Edit", this);
    layout->addWidget(FileGroup("Watch This PGN File", WatchThisPGNFileLabel, Button1, this));
    layout->addWidget(FileGroup("Move Games To This PGN File", MoveGamesToThisPGNFileLabel, Button2, this));
    layout->addWidget(FileGroup("Import Games Into This Book", ImportGamesIntoThisBookLabel, Button3, this));

    auto* player = new QGroupBox("Import Only Games By This Player", this);
    auto* playerLayout = new QVBoxLayout(player);
    PlayerNameEdit = new QLineEdit(player);
    PlayerNameEdit->setObjectName("PlayerNameEdit");
    PlayerNameEdit->setMaxLength(80);
    // The three radio buttons share one parent, so Qt keeps them exclusive: checking one clears
    // the others.
    RadioButtonAllGames = new QRadioButton("All Games By This Player", player);
    RadioButtonAllGames->setObjectName("RadioButtonAllGames");
    RadioButtonOnlyWhiteGames = new QRadioButton("Only White Games By This Player", player);
    RadioButtonOnlyWhiteGames->setObjectName("RadioButtonOnlyWhiteGames");
    RadioButtonOnlyBlackGames = new QRadioButton("Only Black Games By This Player", player);
    RadioButtonOnlyBlackGames->setObjectName("RadioButtonOnlyBlackGames");
    playerLayout->addWidget(PlayerNameEdit);
    playerLayout->addWidget(RadioButtonAllGames);
    playerLayout->addWidget(RadioButtonOnlyWhiteGames);
    playerLayout->addWidget(RadioButtonOnlyBlackGames);
    layout->addWidget(player);

    auto* buttons = new QHBoxLayout;
    ButtonOK = dialog_controls::NamedButton("ButtonOK", "OK", this);
    ButtonOK->setDefault(true);
    ButtonCancel = dialog_controls::NamedButton("ButtonCancel", "Cancel", this);
    buttons->addStretch(1);
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    // textChanged also fires when setText changes the text, so loading a row adjusts the radio
    // buttons just as typing does.
    connect(PlayerNameEdit, &QLineEdit::textChanged, this, [this] { PlayerNameEditKeyUp(); });
    connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Each field is reset from the row first, so nothing typed in an earlier, cancelled run shows up
// again. On Cancel the caller's row is untouched.
bool TWatchPGNFileEditFileDialog::Execute(TWatchPGNFileRecord& row)
{
    fWatchThisPGNFile = row.SourceFile.str();
    fMoveGamesToThisPGNFile = row.TargetFile.str();
    fImportGamesIntoThisBook = row.TargetBook.str();
    WatchThisPGNFileLabel->setText(QString::fromStdString(fWatchThisPGNFile));
    MoveGamesToThisPGNFileLabel->setText(QString::fromStdString(fMoveGamesToThisPGNFile));
    ImportGamesIntoThisBookLabel->setText(QString::fromStdString(fImportGamesIntoThisBook));
    switch (row.GamesToImport) {
    case kImportWhiteGamesOnly: RadioButtonOnlyWhiteGames->setChecked(true); break;
    case kImportBlackGamesOnly: RadioButtonOnlyBlackGames->setChecked(true); break;
    // Any other stored value is shown as all games, and OK then writes it back as
    // kImportWhiteAndBlackGames.
    default: RadioButtonAllGames->setChecked(true); break;
    }
    PlayerNameEdit->setText(QString::fromStdString(row.PlayerName.str()));
    // Qt sends no textChanged when the text stays the same, for example blank on the first run
    // with a blank name, so the button states are set here explicitly. The choice must be loaded
    // before this call: a row with white games only but no player then opens on all games.
    PlayerNameEditKeyUp();
    if (RunModalDialog(*this) != QDialog::Accepted)
        return false;
    row.SourceFile = Str255(fWatchThisPGNFile);
    row.TargetFile = Str255(fMoveGamesToThisPGNFile);
    row.TargetBook = Str255(fImportGamesIntoThisBook);
    // Exactly one button is checked, so testing two of them is enough; the remaining case is all
    // games.
    row.GamesToImport = RadioButtonOnlyWhiteGames->isChecked()   ? kImportWhiteGamesOnly
                        : RadioButtonOnlyBlackGames->isChecked() ? kImportBlackGamesOnly
                                                                 : kImportWhiteAndBlackGames;
    row.PlayerName = Str80(PlayerNameEdit->text().toStdString());
    return true;
}

// A colour choice has meaning only with a player name. Clearing the name therefore falls back to
// all games and disables the three buttons. Typing a name again enables them but does not bring
// back the earlier colour choice.
void TWatchPGNFileEditFileDialog::PlayerNameEditKeyUp()
{
    const bool named = !PlayerNameEdit->text().isEmpty();
    if (!named)
        RadioButtonAllGames->setChecked(true);
    for (QRadioButton* b : {RadioButtonAllGames, RadioButtonOnlyWhiteGames, RadioButtonOnlyBlackGames})
        b->setEnabled(named);
}

void TWatchPGNFileEditFileDialog::Button1Click()
{
    TEbookFilePickerRequest request;
    request.Title = "Watch This PGN File";
    // The picker opens where the current file lies. With "/games/new.pgn" it starts in "/games"
    // with "new.pgn" filled in.
    request.InitialDir = fWatchThisPGNFile.empty() ? PGNExportFolder() : FolderOf(fWatchThisPGNFile);
    request.FileName = fs::path(fWatchThisPGNFile).filename().string();
    request.DefaultExt = "PGN";
    request.Filter = "PGN Files|*.PGN";
    const std::string chosen = RunSourcesFilePicker("WatchPGNDialog", request);
    if (chosen.empty())
        return;
    fWatchThisPGNFile = chosen;
    WatchThisPGNFileLabel->setText(QString::fromStdString(chosen));
    // This only warns: the new name is already stored and shown, so the user can still change
    // either file. ButtonOKClick repeats the test and keeps the dialog open.
    if (SameFileName(fWatchThisPGNFile, fMoveGamesToThisPGNFile))
        ShowModalMessage(kSameFile);
}

void TWatchPGNFileEditFileDialog::Button2Click()
{
    TEbookFilePickerRequest request;
    // Asks for a save-style picker, since this file is the destination of the moved games.
    request.Save = true;
    request.Title = "Move Games To This PGN File";
    request.InitialDir = fMoveGamesToThisPGNFile.empty() ? PGNExportFolder() : FolderOf(fMoveGamesToThisPGNFile);
    request.FileName = fs::path(fMoveGamesToThisPGNFile).filename().string();
    request.DefaultExt = "PGN";
    request.Filter = "PGN Files|*.PGN";
    bool refused = false;
    const std::string chosen = RunSourcesFilePicker("MoveToPGNDialog", request, &refused);
    // A refused name and a cancelled picker both come back as "". Without the flag, a refused name
    // would lead to the question about leaving the field blank.
    if (refused)
        return;
    if (chosen.empty()) {
        // Cancelling the picker is the way to clear an optional target. Answering no keeps the
        // previous name.
        if (AskYesNo("Do you want to leave this file name blank?")) {
            fMoveGamesToThisPGNFile.clear();
            MoveGamesToThisPGNFileLabel->clear();
        }
        return;
    }
    fMoveGamesToThisPGNFile = chosen;
    MoveGamesToThisPGNFileLabel->setText(QString::fromStdString(chosen));
    if (SameFileName(fWatchThisPGNFile, fMoveGamesToThisPGNFile))
        ShowModalMessage(kSameFile);
}

void TWatchPGNFileEditFileDialog::Button3Click()
{
    TEbookFilePickerRequest request;
    request.Title = "Select Ebook";
    request.InitialDir = fImportGamesIntoThisBook.empty() ? gPreferences.BookFolder : FolderOf(fImportGamesIntoThisBook);
    request.FileName = fs::path(fImportGamesIntoThisBook).filename().string();
    request.DefaultExt = "4MD";
    request.Filter = "Ebooks|*.4MD";
    const std::string chosen = RunSourcesFilePicker("AddToBookDialog", request);
    if (chosen.empty())
        return;
    fImportGamesIntoThisBook = chosen;
    ImportGamesIntoThisBookLabel->setText(QString::fromStdString(chosen));
    // FolderOf drops the final separator, so it is put back: "/books/main.4MD" gives "/books/".
    // The preference changes at once and stays changed even if the dialog is then cancelled.
    gPreferences.BookFolder = FolderOf(chosen) + "/";
}

// A longer name would be cut into another file's name when the row stores it.
const std::string* TWatchPGNFileEditFileDialog::NameTooLong() const
{
    // The result points at the dialog's own string, so it must be used before that name changes.
    for (const std::string* name : {&fWatchThisPGNFile, &fMoveGamesToThisPGNFile, &fImportGamesIntoThisBook})
        if (!FitsInAWatchedRow(*name))
            return name;
    return nullptr;
}

// The first failed test shows its message and leaves the dialog open; later ones are not reached,
// so the user sees one problem at a time. A blank target has no test of its own, because
// Button2Click lets the user choose that.
void TWatchPGNFileEditFileDialog::ButtonOKClick()
{
    // Passing an error code makes exists return false on a file system error instead of throwing
    // out of the click handler; the user then sees the "does not exist" message.
    std::error_code ec;
    if (fWatchThisPGNFile.empty())
        ShowModalMessage("The PGN file to watch has not been selected.");
    else if (fImportGamesIntoThisBook.empty())
        ShowModalMessage("The ebook has not been selected.");
    else if (!fs::exists(fWatchThisPGNFile, ec))
        ShowModalMessage("The PGN file to watch does not exist.");
    else if (SameFileName(fWatchThisPGNFile, fMoveGamesToThisPGNFile))
        ShowModalMessage(kSameFile);
    else if (const std::string* longName = NameTooLong())
        ShowModalMessage(WatchedNameTooLongMessage(*longName));
    else
        accept();
}
