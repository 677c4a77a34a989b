// Pictures of the game search's windows on a real collection (run under an X server,
// e.g. xvfb-run -a):
//   search_screenshot <PGN file> <output folder>
// counts a game tree and an index of the file, then writes move-order-dialog.png (a line
// with the tree's moves and results), move-orders-window.png (every order into it),
// search-dialog.png (criteria with that move order) and game-list.png (what it found).

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPixmap>
#include <QTableView>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "2DPieceLibraryPNG.h"
#include "ChessDiagram2D.h"
#include "GameFilesForm.h"
#include "GameListForm.h"
#include "GameSearch.h"
#include "GameTreeFile.h"
#include "Globals.h"
#include "ModalRunner.h"
#include "MoveOrderDlg.h"
#include "MoveOrderForms.h"
#include "PGNIndexMkr.h"
#include "SearchDriving.h"
#include "SearchForGamesDlg.h"
#include "UserDialogs.h"

namespace fs = std::filesystem;

namespace {

void Save(QWidget& window, const fs::path& file)
{
    window.show();
    window.raise();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    window.grab().save(QString::fromStdString(file.string()));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: search_screenshot <PGN file> <output folder>\n");
        return 2;
    }
    QApplication app(argc, argv);
    ScopedScriptedDialogs dialogs;
    T2DPieceLibraryPNG pieces;
    pieces.Setup();
    pieces.SetAnimationSpeed(0);
    SetMainFormPieceLibrary(&pieces);
    const fs::path out = fs::absolute(argv[2]);
    const fs::path scratch = fs::temp_directory_path() / ("orvanta-search-shot-" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    gPreferences.TemporaryFolder = scratch.string() + "/";
    const fs::path pgn = scratch / "Master Games.pgn";
    fs::copy_file(argv[1], pgn);
    TPGNIndexMaker::ClosingPauseMilliseconds() = 0;
    SetModalRunner([](QDialog&) { return int(QDialog::Accepted); });
    TPGNIndexMaker maker;
    maker.Convert(pgn.string());
    MakeTreeOfGames(pgn.string(), scratch / "Master Games.TKT");
    gTalliskTreeBook = new TTreeBook01;
    gTalliskTreeBook->OpenDatabase((scratch / "Master Games.TKT").string());
    GameFilesWindow().AddFile(pgn.string());

    // The move-order dialog on a line of the Queen's Gambit, then all orders into it.
    SetModalRunner([&](QDialog& d) {
        if (auto* moves = qobject_cast<TMoveOrderDialog*>(&d)) {
            moves->resize(760, 560);
            PlayOnMoveOrderDialog(*moves, {"d4", "Nf6", "c4", "e6", "Nc3", "d5"});
            moves->fChessDiagram->SetBoard(*moves->fParser.GetBoard());
            moves->fChessDiagram->Draw();
            moves->RebuildMoveGrid();
            moves->GetPositionInformation();
            moves->ShowResults();
            Save(*moves, out / "move-order-dialog.png");
            moves->AllPossibleMoveOrdersCheckBox->setChecked(true);
        } else if (auto* list = qobject_cast<TMoveOrderListForm*>(&d)) {
            list->resize(520, 420);
            Save(*list, out / "move-orders-window.png");
        } else if (auto* search = qobject_cast<TSearchForGamesDialog*>(&d)) {
            search->StartingDateEdit->setText("1980");
            search->EndingDateEdit->setText("1999");
            search->DrawCheckBox->setChecked(false);
            Save(*search, out / "search-dialog.png");
            return search->OkButtonClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        }
        return int(QDialog::Accepted);
    });
    TSearchForGamesDialog& search = SearchForGamesDialog();
    search.ResetButtonClick();
    search.SetMoveOrderButtonClick();
    if (search.Execute(false, nullptr)) {
        SetModalRunner([](QDialog&) { return int(QDialog::Accepted); });
        GameSearch().SearchForGames(false, true);
    }
    TGameListWindow& list = GameListWindow();
    list.resize(900, 460);
    list.GameListGrid->selectRow(2);
    Save(list, out / "game-list.png");

    delete gTalliskTreeBook;
    gTalliskTreeBook = nullptr;
    SetMainFormPieceLibrary(nullptr);
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return 0;
}
