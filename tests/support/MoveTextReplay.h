#pragma once
// Playing the games of MoveTextReader through the parser, for the tests and benchmarks:
// the main-line moves of a game, a walk through the main line and its variations, and the
// undo record of a played move.

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ChessPosition.h"
#include "MoveTextTokens.h"
#include "Parser.h"

// The whole of a file as bytes; empty when it cannot be read.
inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The moves of a game's main line, as written.
inline std::vector<std::string_view> MainLineMoves(const MoveTextGame& game)
{
    std::vector<std::string_view> moves;
    int depth = 0;
    for (const MoveTextToken& t : game.tokens) {
        if (t.kind == MoveTextToken::kVariationStart)
            ++depth;
        else if (t.kind == MoveTextToken::kVariationEnd)
            --depth;
        else if (depth == 0)
            moves.push_back(t.text);
    }
    return moves;
}

// Walks a game's tokens on a parser, the variations included: Next() gives the move token
// to play on the parser's board (a variation replaces the move just played); the caller
// sets the notation and then calls Play() for a legal move or Refuse() for one that is not,
// which skips the rest of that line.
class MoveTextReplay {
public:
    MoveTextReplay(TChessParser& parser, const ChessBoardType& start, const std::vector<MoveTextToken>& tokens)
        : fParser(parser), fTokens(tokens), fBefore(start)
    {
        fParser.SetBoard(start);
    }

    const MoveTextToken* Next()
    {
        while (fNext < fTokens.size()) {
            const MoveTextToken& t = fTokens[fNext++];
            if (t.kind == MoveTextToken::kVariationStart) {
                fStack.push_back({fBefore, *fParser.GetBoard(), fDead});
                fParser.SetBoard(fBefore);
                continue;
            }
            if (t.kind == MoveTextToken::kVariationEnd) {
                fBefore = fStack.back().before;
                fParser.SetBoard(fStack.back().after);
                fDead = fStack.back().dead;
                fStack.pop_back();
                continue;
            }
            if (!fDead)
                return &t;
        }
        return nullptr;
    }

    // Plays the move whose notation the parser holds.
    void Play()
    {
        fBefore = *fParser.GetBoard();
        fParser.MakeMoveNotation();
    }

    void Refuse() { fDead = true; }

private:
    struct Level {
        ChessBoardType before, after;
        bool dead;
    };
    TChessParser& fParser;
    const std::vector<MoveTextToken>& fTokens;
    std::size_t fNext = 0;
    ChessBoardType fBefore;
    bool fDead = false;
    std::vector<Level> fStack;
};

// The move seen from the position before it, as a move leading into the next position.
inline TUnMove UnMoveFor(const ChessBoardType& before, const ChessMoveType& m)
{
    TUnMove u{};
    u.FromSquare = m.FromSquare;
    u.ToSquare = m.ToSquare;
    u.OtherSquare1 = -1;
    u.OtherSquare2 = -1;
    u.FromSquarePiece = TChessPosition::PieceAt(before, m.FromSquare);
    u.ToSquarePiece = TChessPosition::PieceAt(before, m.ToSquare);
    const bool king = u.FromSquarePiece == kWhiteKing || u.FromSquarePiece == kBlackKing;
    const int rank = m.FromSquare / 10 * 10;
    if (king && m.ToSquare - m.FromSquare == 2) {
        u.OtherSquare1 = static_cast<SquareType>(rank + 5);
        u.OtherSquare2 = static_cast<SquareType>(rank + 7);
    } else if (king && m.FromSquare - m.ToSquare == 2) {
        u.OtherSquare1 = static_cast<SquareType>(rank);
        u.OtherSquare2 = static_cast<SquareType>(rank + 3);
    } else if ((u.FromSquarePiece == kWhitePawn || u.FromSquarePiece == kBlackPawn) && u.ToSquarePiece == kEmpty
               && m.FromSquare % 10 != m.ToSquare % 10) {
        u.OtherSquare1 = static_cast<SquareType>(rank + m.ToSquare % 10);
    }
    if (u.OtherSquare1 != -1)
        u.OtherSquare1Piece = TChessPosition::PieceAt(before, u.OtherSquare1);
    if (u.OtherSquare2 != -1)
        u.OtherSquare2Piece = TChessPosition::PieceAt(before, u.OtherSquare2);
    u.WhiteOnMove = before.WhiteOnMove;
    u.WhiteCanCastleKingside = before.WhiteCanCastleKingside;
    u.WhiteCanCastleQueenside = before.WhiteCanCastleQueenside;
    u.BlackCanCastleKingside = before.BlackCanCastleKingside;
    u.BlackCanCastleQueenside = before.BlackCanCastleQueenside;
    u.EnPassantSquare = before.EnPassantSquare;
    return u;
}
