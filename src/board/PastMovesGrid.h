#pragma once
// The two-column move list of the ebook and game windows: White's and Black's moves of the
// line played, numbered, with the cell of the next ply selected.

#include "GTypes.h"

class QTableWidget;

// Rows for the plies of a line that starts with White (or Black) to move; a line that
// starts with Black begins with "1. ..." in the White column. The cell where the next ply
// would go is selected and scrolled into view with at most two rows above it.
void FillPastMovesGrid(QTableWidget* grid, bool whiteStarted, int plies, const NotationArrayType& notations);

// The grid's figurine font at the given pixel size (12 when not above 0), columns of five
// times the size and rows of 1.25 times it.
void ApplyPastMovesGridFont(QTableWidget* grid, int size);
