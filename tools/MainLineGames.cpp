/*
 * Walks a PGN file game by game, first collecting the tag lines, then setting up the start
 * position and playing the main line on the parser's board. Each ply is recorded with the board
 * before it, and Final follows the board after it. A game that cannot be read is still returned,
 * marked unreadable, so callers must test Readable before using its plies.
 */
#include "MainLineGames.h"

#include "ChessPosition.h"
#include "Utils.h"

// The name must be followed by a space, so "Event" does not match an "[EventDate ...]" line. The
// size test keeps that index in range, and the first matching tag wins.
std::string TMainLineGame::Tag(std::string_view name) const
{
    for (const std::string& line : TagLines) {
        std::string_view l(line);
        if (l.size() > name.size() + 1 && l[0] == '[' && l.substr(1, name.size()) == name
            && l[name.size() + 1] == ' ')
            return TagValue(l, 255);
    }
    return {};
}

bool TMainLineGameReader::Next(TMainLineGame& game)
{
    game.TagLines.clear();
    game.Plies.clear();
    game.Readable = true;
    fReader.AdvanceToNextHeader();
    if (fReader.AtEndOfFile())
        return false;
    while (fReader.Current() == '[') {
        fReader.ReadTagLine(fLine);
        if (!fLine.empty() && fLine.back() == '\r')
            fLine.pop_back();
        game.TagLines.push_back(fLine);
    }
    game.Start = TChessPosition::InitialBoard();
    // A start position that cannot be read leaves Plies empty, but the result is still true
    // because the file goes on.
    if (const std::string fen = game.Tag("FEN"); !fen.empty()) {
        TChessPosition position;
        game.Readable = position.MakeBoardFromEPD(game.Start, fen);
    }
    game.Final = game.Start;
    if (game.Readable)
        ReadMoves(game);
    return true;
}

void TMainLineGameReader::ReadMoves(TMainLineGame& game)
{
    fParser.SetBoard(game.Start);
    fReader.ReachedNextHeader = false;
    int depth = 0;
    while (static_cast<int>(game.Plies.size()) < fPlyLimit) {
        fReader.GetAMoveSnippet(fSnippet);
        switch (ClassifyMoveToken(fSnippet)) {
        case TMoveTokenKind::kStartVariation: ++depth; break;
        case TMoveTokenKind::kEndVariation:
            if (depth > 0)
                --depth;
            break;
        case TMoveTokenKind::kBraceComment: fReader.ReadEmbeddedComment(nullptr); break;
        case TMoveTokenKind::kLineComment: fReader.TreatRestOfLineAsComment(); break;
        case TMoveTokenKind::kMove: {
            // "0-1" reads like a move; the result ends the game's moves.
            if (depth == 0 && fSnippet == "0-1")
                return;
            Str255 cleaned;
            // Moves inside variations and tokens that cannot be cleaned are passed over; only
            // illegal main-line notation makes the game unreadable.
            if (depth > 0 || !CleanMoveToken(fSnippet, cleaned))
                break;
            fParser.SetNotation(cleaned.view());
            if (!fParser.NotationIsLegal()) {
                game.Readable = false;
                return;
            }
            TMainLinePly ply;
            // The board must be copied before the move is made, and the un-move built after it,
            // since it uses the parser's refresh squares.
            ply.Before = *fParser.GetBoard();
            ply.Move = fParser.GetChessMove();
            fParser.MakeMoveNotation();
            ply.LeadingIn = MakeUnMove(ply.Before, ply.Move, fParser.RefreshSquare1, fParser.RefreshSquare2);
            game.Plies.push_back(ply);
            game.Final = *fParser.GetBoard();
            break;
        }
        case TMoveTokenKind::kGlyph:
        case TMoveTokenKind::kOther: break;
        }
        // The breaks above leave only the switch. Testing here, after the token is handled, keeps
        // a move that is the last thing in the file.
        if (fReader.ReachedNextHeader || fReader.AtEndOfFile())
            break;
    }
}

int PGNDateYear(std::string_view date)
{
    int year = 0;
    std::size_t i = 0;
    for (; i < date.size() && i < 4 && date[i] >= '0' && date[i] <= '9'; ++i)
        year = year * 10 + (date[i] - '0');
    return i == 4 ? year : 0;
}
