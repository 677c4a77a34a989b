#pragma once
// Helpers of the ebook window tests: one QApplication on the offscreen platform, a piece
// library in place of the main window's, a scratch folder, scripted message boxes, and
// ebooks written directly through the store with a line of candidate moves.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "2DPieceLibraryPNG.h"
#include "Book45.h"
#include "ChessDiagram2D.h"
#include "Globals.h"
#include "Parser.h"
#include "SqliteDb.h"
#include "UserDialogs.h"
#include "Utils.h"

namespace ebookwindowtest {

inline QApplication* TestApp()
{
    static int argc = 1;
    static char name[] = "ebook_window_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = QApplication::instance()
                                   ? qobject_cast<QApplication*>(QApplication::instance())
                                   : new QApplication(argc, argv);
    return app;
}

// Frees windows that closed themselves.
inline void ProcessDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

inline std::filesystem::path ScratchFolder(const std::string& tag)
{
    auto dir = std::filesystem::temp_directory_path() / ("orv_ebookwin_" + tag + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline void RawExec(const std::filesystem::path& file, const std::string& sql)
{
    TSqliteDatabase db;
    db.Open(file.string(), true);
    db.Exec(sql);
}

// The boards of a line of SAN moves from the initial position: entry 0 the start.
inline std::vector<ChessBoardType> BoardsOfLine(const std::vector<std::string>& moves,
                                                std::vector<ChessMoveType>* played = nullptr)
{
    TChessParser parser;
    std::vector<ChessBoardType> boards{*parser.GetBoard()};
    for (const std::string& san : moves) {
        parser.SetNotation(san);
        EXPECT_TRUE(parser.NotationIsLegal()) << san;
        if (played)
            played->push_back(parser.GetChessMove());
        parser.MakeMoveNotation();
        boards.push_back(*parser.GetBoard());
    }
    return boards;
}

// A new ebook that holds the line: each position with the next move as its only candidate.
inline void WriteEbookWithLine(const std::filesystem::path& file, const std::vector<std::string>& moves)
{
    std::vector<ChessMoveType> played;
    std::vector<ChessBoardType> boards = BoardsOfLine(moves, &played);
    TBook45 book;
    ASSERT_TRUE(book.CreateDatabase(file.string()));
    book.OpenDatabase(file.string());
    for (std::size_t i = 0; i < boards.size(); ++i) {
        TPositionInformation info;
        info.Board = boards[i];
        if (i < played.size()) {
            info.NumberOfCandidates = 1;
            info.CandidateArray[1].Move = played[i];
        }
        book.UpdateEverything(info);
    }
}

// Common set-up of the window tests.
struct EbookWindowFixture : ::testing::Test {
    std::unique_ptr<T2DPieceLibraryPNG> library;
    ScopedScriptedDialogs dialogs;
    std::filesystem::path folder;

    void SetUp() override
    {
        TestApp();
        InitializeGlobalPreferences();
        gDebugMode = false;
        library = std::make_unique<T2DPieceLibraryPNG>();
        library->Setup();
        library->SetAnimationSpeed(0);
        SetMainFormPieceLibrary(library.get());
        std::string tag = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : tag)
            if (c == '/')
                c = '_';
        folder = ScratchFolder(tag);
        gPreferences.BookFolder = folder.string() + "/";
    }

    void TearDown() override
    {
        ProcessDeletes();
        SetMainFormPieceLibrary(nullptr);
        std::filesystem::remove_all(folder);
    }

    std::string File(const std::string& name) const { return (folder / name).string(); }

    std::vector<std::string> ShownTexts()
    {
        std::vector<std::string> texts;
        for (const auto& shown : dialogs->TakeShown())
            texts.push_back(shown.text);
        return texts;
    }
};

} // namespace ebookwindowtest
