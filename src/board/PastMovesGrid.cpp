#include "PastMovesGrid.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>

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
    grid->setUpdatesEnabled(false);
    grid->setRowCount(rows);
    int row = 0, column = 0;
    if (!whiteStarted) {
        SetGridCell(grid, 0, 0, "1. ...");
        column = 1;
    }
    for (int ply = 1; ply <= n; ++ply) {
        QString text = QString::fromStdString(notations[ply].str());
        if (column == 0) {
            const int number = whiteStarted ? (ply + 1) / 2 : (ply + 2) / 2;
            SetGridCell(grid, row, 0, QString::number(number) + "." + text);
            SetGridCell(grid, row, 1, QString());
            column = 1;
        } else {
            SetGridCell(grid, row, 1, text);
            column = 0;
            ++row;
        }
    }
    // Everything after the last move is emptied.
    for (int r = row; r < rows; ++r)
        for (int c = (r == row ? column : 0); c < 2; ++c)
            SetGridCell(grid, r, c, QString());
    grid->setUpdatesEnabled(true);

    if (row != grid->currentRow() || column != grid->currentColumn()) {
        const bool rowChanged = row != grid->currentRow();
        grid->setCurrentCell(row, column);
        if (rowChanged && row < rows)
            grid->verticalScrollBar()->setValue(std::max(0, row - 2));
    }
    grid->viewport()->update();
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
