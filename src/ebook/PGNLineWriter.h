#pragma once
// Writes the line played in the ebook window as one PGN game: the header from the PGN
// export preferences, the move text in lines of at most 78 characters (a longer token
// stands on a line of its own), and the positions' comments in braces.

#include <functional>
#include <string>
#include <vector>

#include "DiagramTypes.h"
#include "GTypes.h"

struct TPGNLineHeader {
    std::string Event, Site, Year, Month, Day, Round, White, Black, ECO;
    GameResultType Result = kGameResultUnknown;
};

// The header as the export preferences give it.
TPGNLineHeader PGNLineHeaderFromPreferences();

// A tag value with '"' and '\' escaped.
std::string EscapePGNTagValue(const std::string& value);

// A stored move text with the user's piece letters turned into the English ones; the part
// from the first "," on is dropped.
std::string EnglishMoveText(const std::string& notation);

class TPGNLineWriter {
public:
    // comments(i) gives the comment lines of the position after ply i (0: the first).
    using CommentSource = std::function<std::vector<std::string>(int)>;

    // The whole game text, ending with an empty line.
    std::string Write(const TPGNLineHeader& header, const ChessBoardType& firstBoard,
                      const ChessBoardType& startingBoard, const std::vector<std::string>& notations,
                      bool exportComments, const CommentSource& comments);

private:
    void Token(const std::string& token);
    void Comment(const std::vector<std::string>& lines);
    void Flush();
    std::string fOut;
    std::string fLine;
};
