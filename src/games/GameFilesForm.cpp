/*
 * Keeps a ticked list of game files in a list widget, which is itself the only store of names and
 * ticks. Button2Click gets a name from the picker, remembers its folder and passes the name to
 * AddFile, which rejects duplicates and builds the row. The search is attached from outside
 * through a handler, and both the handler and the running flag decide whether its button is
 * enabled. Removing a row shifts the numbers of the later ones, so that change is reported through
 * a callback.
 */
#include "GameFilesForm.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

#include "DialogControls.h"
#include "GameIndex01.h"
#include "Globals.h"
#include "PGNIndexMkr.h"
#include "Utils.h"

namespace fs = std::filesystem;
using namespace dialog_controls;

namespace {

// The item role that holds the plain file name; the visible text may have a game count added and
// is not read back.
constexpr int kFileNameRole = Qt::UserRole;

// Two names of one file compare equal: the absolute path with "." and ".." resolved and,
// as far as it exists, its links followed.
std::string CanonicalName(const std::string& fileName)
{
    // The error_code overloads report failure without a filesystem exception; the name is then
    // compared as it was given.
    std::error_code ec;
    fs::path path = fs::weakly_canonical(fs::absolute(fileName, ec), ec);
    return ec ? fileName : path.string();
}

} // namespace

TGameFilesWindow::TGameFilesWindow(QWidget* parent) : QWidget(parent, Qt::Window), fRunFilePicker(RunQtGameFilePicker)
{
    setObjectName("GameFilesWindow");
    setWindowTitle("Game Files");
    resize(560, 360);
    GameFilesListBox = Named(new QListWidget(this), "GameFilesListBox");
    Button2 = NamedButton("Button2", "Add File...", this);
    RemoveFileButton = NamedButton("RemoveFileButton", "Remove File", this);
    Button4 = NamedButton("Button4", "Search for Games...", this);
    // Stays disabled until SetSearchHandler supplies something to run.
    Button4->setEnabled(false);
    Button1 = NamedButton("Button1", "OK", this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button2);
    buttons->addWidget(RemoveFileButton);
    buttons->addWidget(Button4);
    buttons->addStretch();
    buttons->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GameFilesListBox, 1);
    layout->addLayout(buttons);

    connect(Button2, &QPushButton::clicked, this, &TGameFilesWindow::Button2Click);
    connect(RemoveFileButton, &QPushButton::clicked, this, &TGameFilesWindow::RemoveFileButtonClick);
    connect(Button4, &QPushButton::clicked, this, &TGameFilesWindow::Button4Click);
    connect(Button1, &QPushButton::clicked, this, &TGameFilesWindow::Button1Click);
}

bool TGameFilesWindow::AddFile(const std::string& fileName)
{
    // Canonical names serve only for the comparison: "/g/./a.pgn" is refused when "/g/a.pgn" is
    // listed, but a new row keeps the name as it was given.
    const std::string canonical = CanonicalName(fileName);
    for (int row = 0; row < GetNumberOfFiles(); ++row)
        if (CanonicalName(GetGameFileNameFromItem(row)) == canonical)
            return false;

    std::string display = fileName;
    if (HasPGNExtension(fileName)) {
        const std::string indexName = IndexFileNameFor(fileName);
        std::error_code ec;
        if (fs::exists(indexName, ec)) {
            try {
                TGameIndex01 index;
                index.OpenDatabase(indexName, true, false);
                // The index of another file ("x.PGN" beside "x.pgn") counts none of these games.
                if (IndexBelongsToGameFile(index, fileName))
                    display += " (" + InsertThousandsSeparators(std::to_string(index.NumberOfGames())) + ")";
            } catch (...) {
                // An index that does not open leaves the bare name.
            }
        }
    }
    auto* item = new QListWidgetItem(QString::fromStdString(display));
    item->setData(kFileNameRole, QString::fromStdString(fileName));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Besides ticking the row, setting a state is what makes the check box appear.
    item->setCheckState(Qt::Checked);
    GameFilesListBox->addItem(item);
    return true;
}

void TGameFilesWindow::ClearTheList() { GameFilesListBox->clear(); }

int TGameFilesWindow::GetNumberOfFiles() const { return GameFilesListBox->count(); }

std::string TGameFilesWindow::GetGameFileNameFromItem(int row) const
{
    // The widget returns null for a row outside the list, and the next statement dereferences the
    // item, so the range is checked first.
    if (row < 0 || row >= GetNumberOfFiles())
        InternalCheckFailure("TGameFilesWindow.GetGameFileNameFromItem() - the row is out of range.");
    return GameFilesListBox->item(row)->data(kFileNameRole).toString().toStdString();
}

bool TGameFilesWindow::GetChecked(int row) const
{
    if (row < 0 || row >= GetNumberOfFiles())
        InternalCheckFailure("TGameFilesWindow.GetChecked() - the row is out of range.");
    return GameFilesListBox->item(row)->checkState() == Qt::Checked;
}

void TGameFilesWindow::SetChecked(int row, bool checked)
{
    // Unlike GetChecked, a row outside the list is ignored without a report.
    if (row < 0 || row >= GetNumberOfFiles())
        return;
    GameFilesListBox->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TGameFilesWindow::Button2Click()
{
    // The game-file list and the preferences keep the name.
    const std::string chosen =
        RefuseNameWithLineBreak(fRunFilePicker ? fRunFilePicker(gPreferences.PGNFolder) : std::string());
    // An empty name, as after Cancel, changes neither the remembered folder nor the list.
    if (chosen.empty())
        return;
    std::string folder = fs::path(chosen).parent_path().string();
    // "/g/a.pgn" gives "/g/", while "/a.pgn" gives "/" and gets no second slash. The test for
    // empty must come first, since back() needs at least one character.
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    // The folder is remembered even when AddFile then finds the file already listed.
    gPreferences.PGNFolder = folder;
    AddFile(chosen);
}

void TGameFilesWindow::RemoveFileButtonClick()
{
    const int row = GameFilesListBox->currentRow();
    // A list can keep a current row after its highlight is cleared, so the selection is checked
    // too.
    if (row < 0 || !GameFilesListBox->currentItem() || !GameFilesListBox->currentItem()->isSelected()) {
        ShowModalMessage("No file is highlighted.");
        return;
    }
    // takeItem gives up ownership, so the item is deleted here. The callback runs after the later
    // rows have moved up by one.
    delete GameFilesListBox->takeItem(row);
    if (fGameFilesListChanged)
        fGameFilesListChanged(row);
}

void TGameFilesWindow::SetSearchHandler(std::function<void()> handler)
{
    fAskToSearchForGames = std::move(handler);
    // A handler set during a search leaves the button disabled; SetSearchRunning(false) enables it
    // afterwards.
    Button4->setEnabled(!fSearchRunning && fAskToSearchForGames);
}

void TGameFilesWindow::SetSearchRunning(bool running)
{
    fSearchRunning = running;
    GameFilesListBox->setEnabled(!running);
    Button2->setEnabled(!running);
    RemoveFileButton->setEnabled(!running);
    Button4->setEnabled(!running && fAskToSearchForGames);
}

void TGameFilesWindow::Button4Click()
{
    if (fAskToSearchForGames)
        fAskToSearchForGames();
}

// The constructor asks for no deletion on close, so the rows and ticks are still there when the
// window is shown again.
void TGameFilesWindow::Button1Click() { close(); }

TGameFilesWindow& GameFilesWindow() { return Instance<TGameFilesWindow>(); }

std::string RunQtGameFilePicker(const std::string& startFolder)
{
    // Cancel gives a null QString, which becomes the empty string that Button2Click tests for.
    return QFileDialog::getOpenFileName(nullptr, "Add File", QString::fromStdString(startFolder),
                                        "PGN Files (*.PGN *.pgn)")
        .toStdString();
}

void MakePGNIndex(const std::string& pgnFileName)
{
    std::error_code ec;
    // With the error_code overload, a lookup that fails counts as a missing file and does not
    // throw.
    if (!fs::exists(pgnFileName, ec))
        InternalCheckFailure("MakePGNIndex() - the PGN file does not exist.\r" + pgnFileName);
    TPGNIndexMaker maker;
    maker.Convert(pgnFileName);
}
