#pragma once
// Drives the game search for tests, benchmarks and pictures: a line played on the
// move-order dialog's board, "Set Move Order..." of the search dialog with that line, and
// the byte offsets of the listed games.

#include <QDialog>
#include <QTableView>

#include <cstdint>
#include <string>
#include <vector>

#include "GameListForm.h"
#include "ModalRunner.h"
#include "MoveOrderDlg.h"
#include "SearchForGamesDlg.h"

// Plays SAN moves from the initial position; false at the first illegal one.
inline bool PlayOnMoveOrderDialog(TMoveOrderDialog& dialog, const std::vector<std::string>& line)
{
    dialog.ResetClick();
    for (const std::string& san : line) {
        dialog.fParser.SetNotation(san);
        if (!dialog.fParser.NotationIsLegal())
            return false;
        const ChessMoveType move = dialog.fParser.GetChessMove();
        dialog.MakeMove(dialog.fParser.NotationFor(move).str(), move, false);
    }
    return true;
}

// "Set Move Order..." with the line played and OK; false when a move is illegal.
inline bool SetMoveOrder(TSearchForGamesDialog& dialog, const std::vector<std::string>& line)
{
    bool legal = true;
    const TModalRunner previous = SetModalRunner([&](QDialog& d) {
        if (auto* moves = qobject_cast<TMoveOrderDialog*>(&d))
            legal = PlayOnMoveOrderDialog(*moves, line);
        return int(QDialog::Accepted);
    });
    dialog.SetMoveOrderButtonClick();
    SetModalRunner(previous);
    return legal;
}

// The listed games' offsets in list order.
inline std::vector<std::int64_t> ListedGameOffsets()
{
    std::vector<std::int64_t> offsets;
    TGameListWindow& list = GameListWindow();
    for (int row = 0; row < list.GetTotalGames(); ++row) {
        list.GameListGrid->selectRow(row);
        offsets.push_back(list.GetSelectedGameRef());
    }
    return offsets;
}
