#include "PastMovesGrid.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>
#include <vector>

#include "BoardGlyphs.h"

namespace {

void SetGridCell(QTableWidget* grid, int row, int column, const QString& text)
{
    QTableWidgetItem* item = grid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(row, column, item);
    }
    if (item->text() != text)
        item->setText(text);
}

} // namespace

void FillPastMovesGrid(QTableWidget* grid, bool whiteStarted, int plies, const NotationArrayType& notations)
{
    const int n = plies;
    const int rows = whiteStarted ? (n + 2) / 2 : (n + 3) / 2;
    // The cells' texts first, then each cell written once: a cell that keeps its text is not
    // touched, so a move repaints two or three cells rather than the whole grid (updates
    // stay on: each cell that changes, and the selection, repaint themselves).
    std::vector<QString> cells(static_cast<std::size_t>(2 * rows));
    int row = 0, column = 0;
    if (!whiteStarted) {
        cells[0] = "1. ...";
        column = 1;
    }
    for (int ply = 1; ply <= n; ++ply) {
        QString text = QString::fromStdString(notations[ply].str());
        if (column == 0) {
            const int number = whiteStarted ? (ply + 1) / 2 : (ply + 2) / 2;
            cells[static_cast<std::size_t>(2 * row)] = QString::number(number) + "." + text;
            column = 1;
        } else {
            cells[static_cast<std::size_t>(2 * row + 1)] = text;
            column = 0;
            ++row;
        }
    }
    // Everything after the last move stays empty.
    grid->setRowCount(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 2; ++c)
            SetGridCell(grid, r, c, cells[static_cast<std::size_t>(2 * r + c)]);

    if (row != grid->currentRow() || column != grid->currentColumn()) {
        const bool rowChanged = row != grid->currentRow();
        grid->setCurrentCell(row, column);
        if (rowChanged && row < rows)
            grid->verticalScrollBar()->setValue(std::max(0, row - 2));
    }
}

void ApplyPastMovesGridFont(QTableWidget* grid, int size)
{
    if (size <= 0)
        size = 12;
    grid->setUpdatesEnabled(false);
    // The preferences' font sizes are pixels, as the row heights built from them are.
    QFont font(NotationFontFamily());
    font.setPixelSize(size);
    grid->setFont(font);
    grid->setColumnWidth(0, 5 * size);
    grid->setColumnWidth(1, 5 * size);
    // The style's minimum would otherwise round the rows up past 1.25 x the size.
    grid->verticalHeader()->setMinimumSectionSize(static_cast<int>(1.25 * size));
    grid->verticalHeader()->setDefaultSectionSize(static_cast<int>(1.25 * size));
    grid->setUpdatesEnabled(true);
}
