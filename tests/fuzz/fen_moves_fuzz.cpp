// FEN/EPD text and move text: the first line is read as a position; when it is accepted,
// every later token is tried as a move on it. An accepted position must carry the move
// rules without any internal failure.
#include <string>

#include "ChessPosition.h"
#include "FuzzSupport.h"
#include "Parser.h"
#include "Utils.h"

// Reads a position from the first line and ends quietly if it is refused. An accepted one must
// survive being written as EPD and read again, and then a single parser plays the legal tokens in
// turn, so each move depends on those before it. The move list, Perft and normalization run last,
// on whatever position the moves led to.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text = fuzz::Text(data, size);
    const std::size_t lf = text.find('\n');
    // Without a line feed, the npos length takes the whole text as the position and leaves no
    // moves.
    const std::string_view fen = text.substr(0, lf);
    const std::string_view moves = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);

    TChessPosition position;
    ChessBoardType board{};
    if (!position.MakeBoardFromEPD(board, fen))
        return 0;
    try {
        TChessParser parser;
        parser.SetBoard(board);
        (void)parser.GetEPDString();
        TChessPosition again;
        ChessBoardType reread{};
        if (!again.MakeBoardFromEPD(reread, parser.GetEPDString()))
            fuzz::Fail("the written EPD of an accepted position is refused");
        int plies = 0;
        std::size_t start = 0;
        while (start < moves.size() && plies < 200) {
            std::size_t end = moves.find_first_of(" \n", start);
            if (end == std::string_view::npos)
                end = moves.size();
            const std::string_view token = moves.substr(start, end - start);
            // Skips the separator; for the last token this passes the end of the text and stops
            // the loop. Two separators in a row give an empty token.
            start = end + 1;
            if (token.empty())
                continue;
            parser.SetNotation(token);
            // An illegal token is passed over, and the next is tried. Only played moves count
            // towards the 200.
            if (parser.NotationIsLegal()) {
                const ChessMoveType move = parser.GetChessMove();
                (void)parser.NotationFor(move);
                parser.MakeMoveNotation();
                ++plies;
            }
            (void)parser.IsCheckmate();
            (void)parser.IsStalemate();
        }
        int count = 0;
        TChessNotationArray list;
        parser.GetMoveList(count, list);
        (void)parser.Perft(2);
        TChessPosition normal;
        normal.SetBoard(*parser.GetBoard());
        (void)normal.GetNormalizedBoard();
    } catch (const std::exception& e) {
        // Refusal was settled above, so an exception from here on is a finding.
        fuzz::Fail(std::string("an accepted position failed: ") + e.what());
    }
    return 0;
}
