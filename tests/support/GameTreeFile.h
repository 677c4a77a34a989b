/*
 * Builds tree databases for tests, from ready-made rows or from the main lines of a PGN file. The
 * PGN route replays each game with a TChessParser and gathers, under each position's key, the
 * results, the latest year, the moves played from it and the undo records of the moves that led to
 * it. These are then encoded as short printable strings, joined into one text per column, and
 * written by MakeTree in a single transaction. The map handed back holds the same facts
 * undecorated, so a test can check what it reads from the file against it.
 */
#pragma once
// Game-tree files for tests: the table the other program writes, its encodings of moves
// and undo records, and a tree counted game by game from the main lines of a PGN file.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Book45.h"
#include "ChessPosition.h"
#include "MoveTextReplay.h"
#include "Parser.h"
#include "SqliteDb.h"
#include "TreeBook01.h"

// One table row as stored: both candidate fields are already encoded and joined with "~", and
// MakeTree binds them unchanged.
struct RawRow {
    std::string key;
    std::int64_t whiteWins = 0, blackWins = 0, draws = 0, year = 0;
    std::string candidates;
    std::string unCandidates;
};

// Writes a tree file the way the other program lays it out.
inline void MakeTree(const std::filesystem::path& path, const std::vector<RawRow>& rows)
{
    // An old file goes first, so rows of an earlier tree cannot mix with the new ones.
    std::filesystem::remove(path);
    TSqliteDatabase db;
    db.Open(path.string(), true);
    db.Exec(kTalliskTreeCreateStatement);
    db.SetUserVersion(kTalliskTreeDataVersion);
    TSqliteTransaction tr(db);
    for (const RawRow& r : rows)
        db.Prepare("INSERT INTO tMainPosition VALUES (:b, :w, :l, :d, :y, :c, :u)")
            .Bind(":b", r.key)
            .Bind(":w", r.whiteWins)
            .Bind(":l", r.blackWins)
            .Bind(":d", r.draws)
            .Bind(":y", r.year)
            .Bind(":c", r.candidates)
            .Bind(":u", r.unCandidates)
            .Execute();
    // Without this the transaction would roll back at the end of the scope and leave no rows.
    tr.Commit();
}

// Shifts a small number into printable characters: -1 becomes a space and 0 becomes "!". Values
// must stay below 93, which would give "~", the separator in Join.
inline char Enc(int v) { return static_cast<char>(v + 33); }
inline char Flag(bool b) { return b ? 'y' : 'n'; }

inline std::string EncodeCandidate(const ChessMoveType& m)
{
    return {Enc(m.FromSquare), Enc(m.ToSquare), Enc(m.PromotionPiece)};
}

inline std::string EncodeUnCandidate(const TUnMove& u)
{
    // Fourteen characters in fixed order: nine numbers, then five flags. Both kingside rights come
    // before both queenside ones, unlike the order in UnMoveOf.
    std::string e = {Enc(u.FromSquare), Enc(u.ToSquare), Enc(u.OtherSquare1), Enc(u.OtherSquare2),
                     Enc(u.FromSquarePiece), Enc(u.ToSquarePiece), Enc(u.OtherSquare1Piece), Enc(u.OtherSquare2Piece),
                     Enc(u.EnPassantSquare)};
    e += {Flag(u.WhiteCanCastleKingside), Flag(u.BlackCanCastleKingside), Flag(u.WhiteCanCastleQueenside),
          Flag(u.BlackCanCastleQueenside), Flag(u.WhiteOnMove)};
    return e;
}

inline std::string Join(const std::vector<std::string>& entries)
{
    std::string out;
    for (const std::string& e : entries)
        out += (out.empty() ? "" : "~") + e;
    return out;
}

// The undo record of a move, seen from the position before it.
inline TUnMove UnMoveOf(const ChessBoardType& before, const ChessMoveType& m)
{
    TUnMove u{};
    u.FromSquare = m.FromSquare;
    u.ToSquare = m.ToSquare;
    u.FromSquarePiece = TChessPosition::PieceAt(before, m.FromSquare);
    u.ToSquarePiece = TChessPosition::PieceAt(before, m.ToSquare);
    u.OtherSquare1 = u.OtherSquare2 = -1;
    // Folds both colours onto the white codes: 8 gives (8 - 1) % 6 + 1 = 2, as 2 itself does.
    const int kind = (u.FromSquarePiece - 1) % 6 + 1;
    // A king moving two squares is castling. With the king on square F, base is F - 4, so the rook
    // goes from F + 3 to F + 1 kingside, or from F - 4 to F - 1 queenside.
    if (kind == kWhiteKing && std::abs(m.ToSquare - m.FromSquare) == 2) {
        const int base = m.FromSquare - 4;
        const bool kingside = m.ToSquare > m.FromSquare;
        u.OtherSquare1 = static_cast<SquareType>(base + (kingside ? 7 : 0));
        u.OtherSquare2 = static_cast<SquareType>(base + (kingside ? 5 : 3));
        u.OtherSquare1Piece = TChessPosition::PieceAt(before, u.OtherSquare1);
    } else if (kind == kWhitePawn && m.FromSquare % 10 != m.ToSquare % 10 && u.ToSquarePiece == kEmpty) {
        // A pawn that changes file, the last digit of its square, yet lands on an empty square has
        // captured en passant.
        u.OtherSquare1 = before.EnPassantSquare;
        u.OtherSquare1Piece = TChessPosition::PieceAt(before, before.EnPassantSquare);
    }
    // Rights, side to move and en-passant square are those before the move, since the position
    // after it no longer tells them.
    u.EnPassantSquare = before.EnPassantSquare;
    u.WhiteOnMove = before.WhiteOnMove;
    u.WhiteCanCastleKingside = before.WhiteCanCastleKingside;
    u.WhiteCanCastleQueenside = before.WhiteCanCastleQueenside;
    u.BlackCanCastleKingside = before.BlackCanCastleKingside;
    u.BlackCanCastleQueenside = before.BlackCanCastleQueenside;
    return u;
}

// Every byte counts, so the same move made with different castling rights gives a separate record.
inline bool SameUnMove(const TUnMove& a, const TUnMove& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct TreePosition {
    ChessBoardType board{};
    std::int64_t whiteWins = 0, blackWins = 0, draws = 0, year = 0;
    std::vector<ChessMoveType> candidates;
    std::vector<TUnMove> unCandidates;
};

// Writes the tree of every position of the main lines of `pgnFile` and returns what it
// holds, keyed by the position's key.
inline std::map<std::string, TreePosition> MakeTreeOfGames(const std::string& pgnFile,
                                                           const std::filesystem::path& treeFile)
{
    std::map<std::string, TreePosition> positions;
    const std::string pgn = ReadWholeFile(pgnFile);
    MoveTextReader reader(pgn);
    MoveTextGame g;
    while (reader.NextGame(g)) {
        const std::string result(g.Tag("Result"));
        const std::string date(g.Tag("Date"));
        const int year = date.size() >= 4 && std::isdigit(static_cast<unsigned char>(date[0])) ? std::stoi(date.substr(0, 4)) : 0;
        TChessParser parser;
        ChessBoardType board = TChessPosition::InitialBoard();
        parser.SetBoard(board);
        // Kept per game, so a position repeated within one game adds to the totals once.
        std::set<std::string> seen;
        auto count = [&](const ChessBoardType& b) {
            std::string key = MakeStringFromChessBoard(b).str();
            TreePosition& p = positions[key];
            p.board = b;
            if (!seen.insert(key).second)
                return;
            // Each comparison adds 0 or 1; a result such as "*" adds to no total, though the year
            // still counts.
            p.whiteWins += result == "1-0";
            p.blackWins += result == "0-1";
            p.draws += result == "1/2-1/2";
            p.year = std::max<std::int64_t>(p.year, year);
        };
        count(board);
        for (const std::string_view san : MainLineMoves(g)) {
            parser.SetNotation(san);
            // An illegal move throws before MakeTree is reached, so no tree is written from part
            // of the games.
            if (!parser.NotationIsLegal())
                throw std::runtime_error("illegal move in " + pgnFile + ": " + std::string(san));
            const ChessMoveType move = parser.GetChessMove();
            // Copied before the move is made, because UnMoveOf needs the pieces and rights as they
            // stood.
            const ChessBoardType before = *parser.GetBoard();
            auto& cands = positions[MakeStringFromChessBoard(before).str()].candidates;
            if (std::none_of(cands.begin(), cands.end(), [&](const ChessMoveType& c) {
                    return c.FromSquare == move.FromSquare && c.ToSquare == move.ToSquare
                           && c.PromotionPiece == move.PromotionPiece;
                }))
                cands.push_back(move);
            parser.MakeMoveNotation();
            const ChessBoardType after = *parser.GetBoard();
            count(after);
            const TUnMove u = UnMoveOf(before, move);
            // The undo record belongs to the position reached, while the move itself went to the
            // one left; transpositions can give a position several records.
            auto& uncs = positions[MakeStringFromChessBoard(after).str()].unCandidates;
            if (std::none_of(uncs.begin(), uncs.end(), [&](const TUnMove& x) { return SameUnMove(x, u); }))
                uncs.push_back(u);
        }
    }
    // Rows follow the map's key order. A position with no move played from it gets an empty
    // candidates text.
    std::vector<RawRow> rows;
    for (const auto& [key, p] : positions) {
        RawRow r{key, p.whiteWins, p.blackWins, p.draws, p.year, "", ""};
        std::vector<std::string> c, u;
        for (const ChessMoveType& m : p.candidates)
            c.push_back(EncodeCandidate(m));
        for (const TUnMove& m : p.unCandidates)
            u.push_back(EncodeUnCandidate(m));
        r.candidates = Join(c);
        r.unCandidates = Join(u);
        rows.push_back(r);
    }
    MakeTree(treeFile, rows);
    return positions;
}
