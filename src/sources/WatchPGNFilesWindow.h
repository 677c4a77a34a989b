#pragma once
// The window of the watched PGN files: the list of rows, kept in "ORVwatchpgn.INI" of the
// settings folder, written after every change.

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "GTypes.h"

class QListWidget;
class QPushButton;
class TWatchPGNFileEditFileDialog;

class TWatchPGNFilesWindow : public QWidget {
    Q_OBJECT
public:
    // iniFileName: the list's file (normally the settings folder's "ORVwatchpgn.INI").
    TWatchPGNFilesWindow(std::string iniFileName, TWatchPGNFileEditFileDialog* editor, QWidget* parent = nullptr);
    ~TWatchPGNFilesWindow() override;

    std::int32_t GetNumberOfRows() const { return static_cast<std::int32_t>(fWatchPGNFileRecordList.size()); }
    // Row n, counted from 1; n outside 1..count is an internal-check failure.
    void GetInfo(TWatchPGNFileRecord& row, std::int32_t n) const;
    void AddARow(const TWatchPGNFileRecord& row);
    const std::vector<TWatchPGNFileRecord>& Rows() const { return fWatchPGNFileRecordList; }

    void FormCreate();
    void FormDestroy();
    void Button1Click();   // Add File...
    void EditFileButtonClick();
    void ButtonDeleteRowClick();
    void CloseButtonClick();
    void ButtonCheckWatchedFilesNowClick();
    void PGNFileListBoxDblClick();

    // Runs the check of the watched files (the main window's CheckWatchedPGNFiles).
    std::function<void()> fCheckWatchedPGNFiles;

    QListWidget* PGNFileListBox;
    QPushButton* Button1;
    QPushButton* EditFileButton;
    QPushButton* ButtonDeleteRow;
    QPushButton* CloseButton;
    QPushButton* ButtonCheckWatchedFilesNow;

private:
    void EditRow(int index);
    void SelectFirstWhenNone();
    // Writes the list; a failure is shown and the previous file stays.
    void SaveList();

    std::string fIniFileName;
    TWatchPGNFileEditFileDialog* fEditor;
    std::vector<TWatchPGNFileRecord> fWatchPGNFileRecordList;
};
