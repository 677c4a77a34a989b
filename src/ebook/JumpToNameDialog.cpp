/*
 * Lists the names stored in an ebook and lets the user pick, rename or delete them. Execute fills
 * the list through FillList and runs the dialog, and the chosen name is kept apart for
 * GetBoardName. The rename and delete commands work on the highlighted row, change the book at
 * once and then rebuild the list from it, so Cancel doesn't undo them. fName carries the name to
 * highlight from one rebuild to the next.
 */
#include "JumpToNameDialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "Book45.h"
#include "DialogControls.h"
#include "EditPositionNameDialog.h"
#include "GTypes.h"
#include "ModalRunner.h"
#include "SqliteDb.h"
#include "Utils.h"

namespace {

const char* const kReadOnlyMessage = "This book was opened \"read only.\"";

} // namespace

// The caller's string itself is trimmed, and before the comparison: "Alpha  " against the old name
// "Alpha" counts as unchanged. The comparison is case-sensitive, so "alpha" passes as a new name.
std::string CheckNewBoardName(std::string& name, const std::string& oldName)
{
    RemoveTrailingBlanks(name);
    if (name.empty())
        return "Blank board names are not allowed.";
    if (name == oldName)
        return "The name was not changed.";
    return {};
}

TJumpToNameDialog::TJumpToNameDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("JumpToNameDialog");
    setWindowTitle("Jump to Board");
    auto* layout = new QHBoxLayout(this);
    NameListBox = new QListWidget(this);
    NameListBox->setObjectName("NameListBox");
    layout->addWidget(NameListBox, 1);
    auto* buttons = new QVBoxLayout;
    RenameButton = dialog_controls::NamedButton("RenameButton", "Rename...", this);
    DeleteButton = dialog_controls::NamedButton("DeleteButton", "Delete", this);
    DeleteAllButton = dialog_controls::NamedButton("DeleteAllButton", "Delete All...", this);
    OKButton = dialog_controls::NamedButton("OKButton", "OK", this);
    CancelButton = dialog_controls::NamedButton("CancelButton", "Cancel", this);
    for (QPushButton* button : {RenameButton, DeleteButton, DeleteAllButton})
        buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    connect(RenameButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { RenameButtonClick(); }); });
    connect(DeleteButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { DeleteButtonClick(); }); });
    connect(DeleteAllButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { DeleteAllButtonClick(); }); });
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(NameListBox, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    // Return pressed in the list goes to the list first, so its release is caught by the filter.
    NameListBox->installEventFilter(this);
    resize(420, 320);
}

bool TJumpToNameDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == NameListBox && dialog_controls::IsReturnKeyRelease(event)) {
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool TJumpToNameDialog::Execute(TBook45* book, const std::string& name)
{
    fBook = book;
    fName = BoardNameType(name).str();
    // Cleared first, so a cancelled run doesn't leave the choice of an earlier one in
    // GetBoardName.
    fChosenName.clear();
    FillList();
    if (NameListBox->count() == 0) {
        ShowModalMessage("This ebook does not contain any named positions.");
        return false;
    }
    // OK alone isn't enough: the list can have become empty through deletions while the dialog was
    // open, and then there is no current item to return.
    if (RunModalDialog(*this) != QDialog::Accepted || !NameListBox->currentItem())
        return false;
    fChosenName = NameListBox->currentItem()->text().toStdString();
    return true;
}

// Reads the names one after another, starting from a blank name as the cursor. The row equal to
// fName becomes current, or else the first row; an empty list has no current row.
void TJumpToNameDialog::FillList()
{
    NameListBox->setUpdatesEnabled(false);
    NameListBox->clear();
    BoardNameType name;
    while (fBook->GetBoardNameAfter(name))
        NameListBox->addItem(QString::fromStdString(name.str()));
    NameListBox->setUpdatesEnabled(true);
    const QList<QListWidgetItem*> kept = NameListBox->findItems(QString::fromStdString(fName), Qt::MatchExactly);
    if (!kept.isEmpty())
        NameListBox->setCurrentItem(kept.front());
    else if (NameListBox->count() > 0)
        NameListBox->setCurrentRow(0);
}

bool TJumpToNameDialog::RefusedAsReadOnly() const
{
    if (!fBook->GetReadOnly())
        return false;
    ShowModalMessage(kReadOnlyMessage);
    return true;
}

// Created on first use and reused afterwards; the dialog is its parent, so Qt deletes it along
// with this one.
TEditPositionNameDialog* TJumpToNameDialog::EditDialog()
{
    if (!fEditDialog)
        fEditDialog = new TEditPositionNameDialog(this);
    return fEditDialog;
}

// The new name goes through BoardNameType and CheckNewBoardName before anything is written, and
// each refusal on the way leaves the book as it was.
void TJumpToNameDialog::RenameButtonClick()
{
    if (RefusedAsReadOnly() || !NameListBox->currentItem())
        return;
    const std::string oldName = NameListBox->currentItem()->text().toStdString();
    TEditPositionNameDialog* editor = EditDialog();
    if (!editor->Execute(fBook, oldName))
        return;
    std::string newName = BoardNameType(editor->GetBoardName()).str();
    const std::string problem = CheckNewBoardName(newName, oldName);
    // Set before the checks are acted on, so the next FillList looks for the new name; a blank
    // entry falls back to the old one.
    fName = newName.empty() ? oldName : newName;
    if (!problem.empty()) {
        ShowModalMessage(problem);
        return;
    }
    // The check above has already ruled out the old name itself, so a match here is a different
    // entry, which the update would replace.
    if (fBook->BoardNameExists(newName) &&
        AskYesNoResult("Another board already has this name.\rDo you want to overwrite it?") != TYesNoResult::kYes)
        return;
    // The board has to be fetched while the old name still exists, because that name is the key it
    // is found by.
    ChessBoardType board{};
    if (!fBook->GetBoardForThisName(oldName, board))
        return;
    // Deleting the old name and writing the new one belong together: the commit is reached only
    // after both calls have returned, so the board isn't left without a name halfway.
    TSqliteTransaction transaction(fBook->Connection());
    fBook->DeleteBoardName(oldName);
    fBook->UpdateBoardName(board, newName);
    transaction.Commit();
    FillList();
}

void TJumpToNameDialog::DeleteButtonClick()
{
    if (RefusedAsReadOnly() || !NameListBox->currentItem())
        return;
    const std::string name = NameListBox->currentItem()->text().toStdString();
    if (AskYesNoResult("Are you sure you want to delete this name?\r" + name) != TYesNoResult::kYes)
        return;
    fBook->DeleteBoardName(name);
    // If the deleted name was the one in fName, the rebuilt list falls back to its first row.
    FillList();
}

void TJumpToNameDialog::DeleteAllButtonClick()
{
    if (RefusedAsReadOnly())
        return;
    if (AskYesNoResult("Are you sure you want to delete all position names?\rThis cannot be undone.") !=
        TYesNoResult::kYes)
        return;
    fBook->DeleteAllBoardNames();
    // No names are left to choose from, so the dialog closes and Execute returns False.
    reject();
}

// Covers a Return release that the focused child leaves unhandled; the one in the list is taken by
// eventFilter.
void TJumpToNameDialog::keyReleaseEvent(QKeyEvent* event)
{
    if (dialog_controls::IsReturnKeyRelease(event)) {
        accept();
        return;
    }
    QDialog::keyReleaseEvent(event);
}
