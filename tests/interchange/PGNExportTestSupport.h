#pragma once
// Helpers of the PGN export tests: positions stored directly in an ebook (candidates in
// order, glyphs, assessment, comments), the two exporters run without pauses, and the
// export preferences set to a known state.

#include <string>
#include <vector>

#include "Book45.h"
#include "BookToPGNExporter.h"
#include "BookToPGNLinesExporter.h"
#include "Globals.h"
#include "test_support.h"

namespace pgnexporttest {

// The position reached by `path` (SAN, from fen or the initial position) gets the candidates
// (SAN with an optional glyph suffix such as "Nf3!?"), the assessment and the comment lines.
struct StoredPosition {
    std::vector<std::string> path;
    std::vector<std::string> candidates;
    InformantRateType rate = kNoRate;
    std::vector<std::string> comments{};
};

void Store(TBook45& book, const StoredPosition& position, const std::string& fen = "");
// A candidate stored as given (squares), for moves the parser refuses.
void StoreRawCandidate(TBook45& book, const std::vector<std::string>& path, const ChessMoveType& move);

// The export preferences with empty header values, erase mode and an unknown result.
void ResetExportPreferences();

std::string ReadText(const std::string& path);

// Runs the tree exporter from the board (without its closing pause); the file's text.
// marksInMemory false: every visited mark goes through the store's AddBoardTag at once (a
// book that overrides it sees each mark as it is made).
// positionReads, when given, receives the number of positions the walk read from the ebook.
std::string ExportTree(TBook45& book, const std::string& file, const ChessBoardType& start, bool* result = nullptr,
                       bool marksInMemory = true, std::int64_t* positionReads = nullptr);
std::string ExportLines(TBook45& book, const std::string& file, bool* result = nullptr, bool marksInMemory = true);

// The movetext of a tree export: the lines after the header's closing empty line, joined by
// blanks.
std::string MoveText(const std::string& exported);

} // namespace pgnexporttest
