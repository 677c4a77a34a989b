#pragma once
// Helpers of the ebook store tests: a scratch folder, raw SQL on an ebook file, and the
// main lines of a PGN file played through the parser.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Book45.h"
#include "Parser.h"
#include "SqliteDb.h"
#include "Utils.h"

namespace ebooktest {

inline std::filesystem::path ScratchFolder(const std::string& tag)
{
    auto dir = std::filesystem::temp_directory_path()
               / ("orv_ebook_" + tag + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Runs one statement on the file through a connection of its own.
inline void RawExec(const std::filesystem::path& file, const std::string& sql)
{
    TSqliteDatabase db;
    db.Open(file.string(), true);
    db.Exec(sql);
}

inline std::string RawText(const std::filesystem::path& file, const std::string& sql)
{
    TSqliteDatabase db;
    db.Open(file.string(), false);
    return db.QueryText(sql);
}

inline ChessBoardType BoardFromFen(const std::string& fen)
{
    TChessPosition p;
    ChessBoardType b{};
    if (!p.MakeBoardFromEPD(b, fen))
        ADD_FAILURE() << "bad FEN " << fen;
    return b;
}

inline ChessMoveType Move(int from, int to, int promotion = 0, int diacritic = 1)
{
    return ChessMoveType{static_cast<SquareType>(from), static_cast<SquareType>(to),
                         static_cast<PieceType>(promotion), static_cast<DiacriticType>(diacritic)};
}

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
        u.OtherSquare1 = static_cast<SquareType>(m.FromSquare / 10 * 10 + m.ToSquare % 10);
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

// Movetext tokens of a game's main line: no tags, comments, NAGs, move numbers or results.
inline std::vector<std::string> MainLineTokens(const std::string& movetext)
{
    std::vector<std::string> tokens;
    std::string token;
    int depth = 0;
    auto flush = [&] {
        if (token.empty())
            return;
        bool number = token.find_first_not_of("0123456789") == std::string::npos;
        bool result = token == "1-0" || token == "0-1" || token == "1/2-1/2" || token == "*";
        if (depth == 0 && !number && !result && token[0] != '$')
            tokens.push_back(token);
        token.clear();
    };
    for (std::size_t i = 0; i < movetext.size(); ++i) {
        char c = movetext[i];
        if (c == '{') {
            flush();
            i = movetext.find('}', i);
            if (i == std::string::npos)
                break;
        } else if (c == ';') {
            flush();
            i = movetext.find('\n', i);
            if (i == std::string::npos)
                break;
        } else if (c == '(') {
            flush();
            ++depth;
        } else if (c == ')') {
            flush();
            --depth;
        } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '.') {
            flush();
        } else {
            token += c;
        }
    }
    flush();
    return tokens;
}

// Calls visit(boardBefore, move) for every move of every game's main line, up to maxGames
// games (0: all). Returns the number of games read.
inline int ForEachMainLineMove(const std::string& pgnFile, int maxGames,
                               const std::function<void(const ChessBoardType&, const ChessMoveType&)>& visit)
{
    std::ifstream in(pgnFile, std::ios::binary);
    std::string line, movetext;
    int games = 0;
    TChessParser parser;
    auto play = [&] {
        if (movetext.find_first_not_of(" \r\n\t") == std::string::npos) {
            movetext.clear();
            return;
        }
        parser.SetBoard(TChessPosition::InitialBoard());
        for (const std::string& t : MainLineTokens(movetext)) {
            Str255 text(t);
            CleanUpNotation(text, 'K', 'Q', 'R', 'B', 'N');
            parser.SetNotation(text.view());
            if (!parser.NotationIsLegal()) {
                ADD_FAILURE() << "illegal move " << t << " in game " << games + 1;
                break;
            }
            ChessBoardType before = *parser.GetBoard();
            visit(before, parser.GetChessMove());
            parser.MakeMoveNotation();
        }
        movetext.clear();
        ++games;
    };
    bool inMoves = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            if (inMoves) {
                play();
                inMoves = false;
                if (maxGames > 0 && games >= maxGames)
                    return games;
            }
            continue;
        }
        inMoves = true;
        movetext += line;
        movetext += '\n';
    }
    if (inMoves)
        play();
    return games;
}

inline std::string MediumPgn() { return std::string(ORVANTA_DATA_DIR) + "/pgn-medium/gnuchess-book-medium.pgn"; }

} // namespace ebooktest
