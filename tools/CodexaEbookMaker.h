#pragma once
// Makes the Codexa ebook from a PGN file of opening lines (one game per line, tags ECO,
// Opening and optional Variation and SubVariation): an ordinary ebook of every line's
// positions and moves, whose line-final positions carry "<code> <name>" as their first
// comment line and the code as their opening code.

#include <cstdint>
#include <string>

#include "MainLineGames.h"

struct TCodexaFigures {
    std::int64_t Lines = 0;       // lines written
    std::int64_t Skipped = 0;     // lines without a code of A-E and two digits, or unreadable
    std::int64_t Named = 0;       // positions that carry a code
    std::int64_t Shared = 0;      // lines whose final position an earlier line had named
    std::int64_t Positions = 0;   // positions of the ebook
};

// "Opening, Variation, SubVariation" of a line, leaving out the tags it lacks.
std::string CodexaName(const TMainLineGame& line);
// True for a code the Codexa reader accepts: a capital letter A-E and two digits.
bool IsCodexaCode(const std::string& code);

// Writes the ebook through a temporary file; raises on failure.
TCodexaFigures MakeCodexaEbook(const std::string& linesFileName, const std::string& ebookFileName);
