#pragma once
// What a merged position takes from the other ebook, for Add Ebook and Import Ebook: pure
// functions over the two records and their comment lines.

#include <string>
#include <vector>

#include "PositionInformation.h"

struct TColorFilter {
    bool IgnoreGreen = false, IgnoreYellow = false, IgnoreRed = false;
};

// Removes, from the last to the first, every candidate carrying a mark the filter ignores.
void ApplyColorFilter(TPositionInformation& record, const TColorFilter& filter);

// Appends the other record's candidates this one lacks (matched by from, to and promotion),
// with their glyphs and marks, up to 30 candidates.
void AppendMissingCandidates(TPositionInformation& mine, const TPositionInformation& other);

// The empty record of a position new to this ebook.
void MakeEmptyPosition(TPositionInformation& record, const ChessBoardType& board);

// Add Ebook: blanks filled (assessment, both rates, opening code, certainty, script
// commands), missing candidates appended, the other's comment lines after this one's.
void MergeForAdd(TPositionInformation& mine, std::vector<std::string>& myComments, const TPositionInformation& other,
                 const std::vector<std::string>& otherComments);

// Import Ebook: blanks filled (assessment, both rates, opening code, certainty; the variation
// count only for a new position), missing candidates appended, the other's comment lines
// before this one's.
void MergeForImport(TPositionInformation& mine, std::vector<std::string>& myComments, bool isNew,
                    const TPositionInformation& other, const std::vector<std::string>& otherComments);
