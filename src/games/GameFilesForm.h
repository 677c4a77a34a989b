#pragma once
// The game files window ("Game Files"): the ticked list of game files the game search
// runs over. A row's position, counted from 0, is its game file number. Each row shows
// the file name, and for an indexed PGN file " (" + the index's game count + ")"; the
// name itself is kept apart from that text, so a name holding " (" comes back whole.
//
// Beside it, the two index checks the search makes before it reads a PGN file.

#include <QWidget>

#include <functional>
#include <string>

class QListWidget;
class QPushButton;

class TGameFilesWindow : public QWidget {
    Q_OBJECT
public:
    explicit TGameFilesWindow(QWidget* parent = nullptr);

    // Adds a ticked row for the file unless a row names it already (the same canonical
    // absolute path). True when a row was added.
    bool AddFile(const std::string& fileName);
    void ClearTheList();
    int GetNumberOfFiles() const;
    std::string GetGameFileNameFromItem(int row) const;
    bool GetChecked(int row) const;
    void SetChecked(int row, bool checked);

    void Button2Click();   // "Add File..."
    void RemoveFileButtonClick();
    void Button4Click();   // "Search for Games..."
    void Button1Click();   // "OK"

    QListWidget* GameFilesListBox;
    QPushButton* Button2;
    QPushButton* RemoveFileButton;
    QPushButton* Button4;
    QPushButton* Button1;

    // Replaceable for tests: the picker of "Add File..." (start folder in, chosen file out,
    // empty on Cancel).
    std::function<std::string(const std::string& startFolder)> fRunFilePicker;
    // Called after "Remove File" with the row removed (its game file number).
    std::function<void(int removedRow)> fGameFilesListChanged;
    // Called by "Search for Games..."; the button is enabled only while it is set.
    std::function<void()> fAskToSearchForGames;
    void SetSearchHandler(std::function<void()> handler);
    // While a search runs the list and its buttons are disabled: a row removed or added
    // then would renumber the files the run is walking.
    void SetSearchRunning(bool running);

private:
    bool fSearchRunning = false;
};

// The one game files window of the program, made on first use.
TGameFilesWindow& GameFilesWindow();

// The running program's picker: one existing file, "PGN Files (*.PGN *.pgn)".
std::string RunQtGameFilePicker(const std::string& startFolder);

// Makes the file's index with the index maker (results shown by the maker).
void MakePGNIndex(const std::string& pgnFileName);
