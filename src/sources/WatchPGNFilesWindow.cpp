/*
 * Shows the watched-file rows in a list box and keeps them in the ini file. The record list and
 * the list box run in parallel: record i belongs to item i, so every change must be made to both.
 * Adding, editing and removing a row each save the list at once, and the destructor saves it
 * again. Row editing is left to the shared editor dialog, and the check itself to a callback.
 */
#include "WatchPGNFilesWindow.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "Utils.h"
#include "WatchPGNFileEditFileDialog.h"
#include "WatchPGNList.h"

TWatchPGNFilesWindow::TWatchPGNFilesWindow(std::string iniFileName, TWatchPGNFileEditFileDialog* editor,
                                           QWidget* parent)
    : QWidget(parent, Qt::Window), fIniFileName(std::move(iniFileName)), fEditor(editor)
{
    setObjectName("WatchPGNFilesWindow");
    setWindowTitle("Watched PGN Files");
    resize(640, 320);
    auto* layout = new QVBoxLayout(this);
    PGNFileListBox = new QListWidget(this);
    PGNFileListBox->setObjectName("PGNFileListBox");
    layout->addWidget(PGNFileListBox, 1);
    auto* buttons = new QHBoxLayout;
    // Takes the member pointer by reference so that it can fill it in; the order of the calls is
    // the order on screen.
    auto button = [&](QPushButton*& b, const char* name, const char* text) {
        b = new QPushButton(text, this);
        b->setObjectName(name);
        buttons->addWidget(b);
    };
    button(Button1, "Button1", "Add File...");
    button(EditFileButton, "EditFileButton", "Edit File...");
    button(ButtonDeleteRow, "ButtonDeleteRow", "Remove File");
    buttons->addStretch(1);
    button(CloseButton, "CloseButton", "Close");
    button(ButtonCheckWatchedFilesNow, "ButtonCheckWatchedFilesNow", "Check Files Now...");
    layout->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(EditFileButton, &QPushButton::clicked, this, [this] { EditFileButtonClick(); });
    connect(ButtonDeleteRow, &QPushButton::clicked, this, [this] { ButtonDeleteRowClick(); });
    connect(CloseButton, &QPushButton::clicked, this, [this] { CloseButtonClick(); });
    connect(ButtonCheckWatchedFilesNow, &QPushButton::clicked, this, [this] { ButtonCheckWatchedFilesNowClick(); });
    connect(PGNFileListBox, &QListWidget::itemDoubleClicked, this, [this] { PGNFileListBoxDblClick(); });
    // Runs last because it fills the list box created above.
    FormCreate();
}

// The destructor body runs before the members and child widgets are destroyed, so the list can
// still be saved here.
TWatchPGNFilesWindow::~TWatchPGNFilesWindow() { FormDestroy(); }

void TWatchPGNFilesWindow::FormCreate()
{
    fWatchPGNFileRecordList.clear();
    PGNFileListBox->clear();
    std::vector<std::string> tooLong;
    try {
        fWatchPGNFileRecordList = LoadWatchPGNList(fIniFileName, &tooLong);
    } catch (const std::exception&) {
        ShowModalMessage("There was a problem reading this file: " + fIniFileName);
    }
    if (!tooLong.empty())
        ShowModalMessage(WatchedRowsLeftOutMessage(fIniFileName, tooLong));
    for (const TWatchPGNFileRecord& row : fWatchPGNFileRecordList)
        PGNFileListBox->addItem(QString::fromStdString(row.SourceFile.str()));
    SelectFirstWhenNone();
}

void TWatchPGNFilesWindow::FormDestroy()
{
    SaveList();
}

void TWatchPGNFilesWindow::SaveList()
{
    // Exceptions stop here because the destructor also comes this way, and one leaving a
    // destructor would end the program.
    try {
        SaveWatchPGNList(fIniFileName, fWatchPGNFileRecordList);
    } catch (const std::exception&) {
        ShowModalMessage("There was a problem writing this file: " + fIniFileName);
    }
}

// Rows are numbered from 1 here, unlike the list box: n = 1 reads element 0, and n = 0 fails the
// check.
void TWatchPGNFilesWindow::GetInfo(TWatchPGNFileRecord& row, std::int32_t n) const
{
    if (n < 1 || n > GetNumberOfRows())
        InternalCheckFailure("Assertion failure");
    row = fWatchPGNFileRecordList[static_cast<std::size_t>(n - 1)];
}

void TWatchPGNFilesWindow::AddARow(const TWatchPGNFileRecord& row)
{
    fWatchPGNFileRecordList.push_back(row);
    PGNFileListBox->addItem(QString::fromStdString(row.SourceFile.str()));
    SaveList();
}

// An existing selection is left alone, so adding a row does not move the highlight.
void TWatchPGNFilesWindow::SelectFirstWhenNone()
{
    if (PGNFileListBox->count() > 0 && PGNFileListBox->currentRow() < 0)
        PGNFileListBox->setCurrentRow(0);
}

void TWatchPGNFilesWindow::Button1Click()
{
    TWatchPGNFileRecord row;
    if (fEditor->Execute(row))
        AddARow(row);
    SelectFirstWhenNone();
}

void TWatchPGNFilesWindow::EditRow(int index)
{
    if (index < 0 || index >= GetNumberOfRows())
        return;
    // The editor works on a copy, which replaces the stored record only after OK.
    TWatchPGNFileRecord row = fWatchPGNFileRecordList[static_cast<std::size_t>(index)];
    if (!fEditor->Execute(row))
        return;
    fWatchPGNFileRecordList[static_cast<std::size_t>(index)] = row;
    PGNFileListBox->item(index)->setText(QString::fromStdString(row.SourceFile.str()));
    SaveList();
}

void TWatchPGNFilesWindow::EditFileButtonClick()
{
    // With nothing highlighted, Edit acts as Add.
    if (PGNFileListBox->currentRow() < 0) {
        Button1Click();
        return;
    }
    EditRow(PGNFileListBox->currentRow());
}

void TWatchPGNFilesWindow::PGNFileListBoxDblClick() { EditRow(PGNFileListBox->currentRow()); }

void TWatchPGNFilesWindow::ButtonDeleteRowClick()
{
    const int index = PGNFileListBox->currentRow();
    if (index < 0 || index >= GetNumberOfRows()) {
        ShowModalMessage("No file is highlighted.");
        return;
    }
    fWatchPGNFileRecordList.erase(fWatchPGNFileRecordList.begin() + index);
    // takeItem hands ownership of the item to the caller, so it must be deleted here.
    delete PGNFileListBox->takeItem(index);
    const int remaining = PGNFileListBox->count();
    // The highlight goes to the row that moved up, or to the new last row. Removing index 2 of
    // three rows leaves two, so min(2, 1) selects 1; an emptied list gets -1, no selection.
    PGNFileListBox->setCurrentRow(remaining == 0 ? -1 : std::min(index, remaining - 1));
    SaveList();
}

void TWatchPGNFilesWindow::CloseButtonClick() { close(); }

void TWatchPGNFilesWindow::ButtonCheckWatchedFilesNowClick()
{
    // Calling an empty std::function would throw, so the button does nothing until a callback is
    // set.
    if (fCheckWatchedPGNFiles)
        fCheckWatchedPGNFiles();
}
