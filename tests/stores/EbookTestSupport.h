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
#include "MoveTextReplay.h"
#include "Parser.h"
#include "SqliteDb.h"
#include "UserDialogs.h"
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

// A new ebook in a scratch folder of its own, created and opened before each test and
// closed and removed after it.
struct OpenedEbook : ::testing::Test {
    explicit OpenedEbook(const std::string& tag) : dir(ScratchFolder(tag)), file(dir / "book.4MD") {}
    std::filesystem::path dir;
    std::filesystem::path file;
    ScopedScriptedDialogs dialogs;
    TBook45 book;
    void SetUp() override
    {
        book.CreateDatabase(file.string());
        book.OpenDatabase(file.string());
    }
    void TearDown() override
    {
        book.CloseDatabase();
        std::filesystem::remove_all(dir);
    }
};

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

// Calls visit(boardBefore, move) for every move of every game's main line, up to maxGames
// games (0: all). Returns the number of games read.
inline int ForEachMainLineMove(const std::string& pgnFile, int maxGames,
                               const std::function<void(const ChessBoardType&, const ChessMoveType&)>& visit)
{
    const std::string pgn = ReadWholeFile(pgnFile);
    MoveTextReader reader(pgn);
    MoveTextGame game;
    int games = 0;
    TChessParser parser;
    while ((maxGames <= 0 || games < maxGames) && reader.NextGame(game)) {
        parser.SetBoard(TChessPosition::InitialBoard());
        for (const std::string_view t : MainLineMoves(game)) {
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
        ++games;
    }
    return games;
}

inline std::string MediumPgn() { return std::string(ORVANTA_DATA_DIR) + "/pgn-medium/gnuchess-book-medium.pgn"; }

} // namespace ebooktest
