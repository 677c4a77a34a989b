#pragma once
// Shared by the game window tests: the program's one game window on a scratch temporary
// folder, a piece library, scripted message boxes and modal dialogs, and games listed in the
// game list at their offsets so that Load Game reads them as the search would list them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "2DPieceLibraryPNG.h"
#include "ChessDiagram2D.h"
#include "GameFilesForm.h"
#include "GameListForm.h"
#include "GamesTestSupport.h"
#include "GameWindow.h"
#include "Globals.h"
#include "ModalRunner.h"
#include "Parser.h"
#include "UserDialogs.h"

namespace gamewindowtest {

namespace fs = std::filesystem;

using gamestest::TestApp;

inline std::string ReadFile(const fs::path& file) { return gamestest::ReadText(file); }
inline void WriteFile(const fs::path& file, const std::string& text) { gamestest::WriteText(file, text); }

// The moves of a line of SAN moves from the board (the initial position by default).
inline std::vector<ChessMoveType> MovesOf(const std::vector<std::string>& sans, const ChessBoardType* start = nullptr)
{
    TChessParser parser;
    if (start)
        parser.SetBoard(*start);
    std::vector<ChessMoveType> moves;
    for (const std::string& san : sans) {
        parser.SetNotation(san);
        EXPECT_TRUE(parser.NotationIsLegal()) << san;
        moves.push_back(parser.GetChessMove());
        parser.MakeMoveNotation();
    }
    return moves;
}

inline SquareType SquareOf(const char* name) { return static_cast<SquareType>((name[1] - '1') * 10 + (name[0] - 'a')); }

// Byte offsets of the lines that begin "[Event " in a PGN text.
inline std::vector<std::int64_t> EventOffsets(const std::string& text)
{
    std::vector<std::int64_t> offsets;
    for (std::size_t at = text.find("[Event "); at != std::string::npos; at = text.find("[Event ", at + 1))
        if (at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r')
            offsets.push_back(static_cast<std::int64_t>(at));
    return offsets;
}

class GameWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        savedPreferences = gPreferences;
        InitializeGlobalPreferences();
        library = std::make_unique<T2DPieceLibraryPNG>();
        library->Setup();
        library->SetAnimationSpeed(0);
        SetMainFormPieceLibrary(library.get());
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        folder = fs::temp_directory_path() / ("orvanta-gamewin-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The game list made now keeps its work file in this test's temporary folder.
        temp = folder / "temp";
        fs::create_directories(temp);
        gPreferences.TemporaryFolder = temp.string() + "/";
        delete ExistingGameListWindow();
        GameListWindow().ClearTheGrid();
        GameFilesWindow().ClearTheList();
        previousRunner = SetModalRunner([this](QDialog& dialog) {
            modalShown.push_back(dialog.objectName().toStdString());
            return answerModal ? answerModal(dialog) : int(QDialog::Rejected);
        });
        window = &GameWindow();
        window->fPopupMenu = [](QMenu*) {};
    }

    void TearDown() override
    {
        delete ExistingGameWindow();
        delete ExistingGameListWindow();
        GameFilesWindow().ClearTheList();
        SetModalRunner(previousRunner);
        SetMainFormPieceLibrary(nullptr);
        gPreferences = savedPreferences;
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // Adds the file to the game files window and lists each of its games (row i = game i).
    int ListGames(const fs::path& pgn)
    {
        GameFilesWindow().AddFile(pgn.string());
        const int fileNumber = GameFilesWindow().GetNumberOfFiles() - 1;
        for (std::int64_t offset : EventOffsets(ReadFile(pgn))) {
            TTKHeader header;
            header.Result = "*";
            GameListWindow().AddThisGame(offset, fileNumber, header);
        }
        return fileNumber;
    }

    void LoadRow(int row)
    {
        GameListWindow().GameListGrid->selectRow(row);
        window->LoadGame();
    }

    std::vector<std::string> Shown()
    {
        std::vector<std::string> texts;
        for (const auto& s : dialogs->TakeShown())
            texts.push_back(s.text);
        return texts;
    }

    // The window shown at a size where the board's squares can be dragged.
    void ShowForDragging()
    {
        window->resize(1000, 700);
        window->show();
        window->fChessDiagram->fAskForPromotionPiece = false;
        QCoreApplication::processEvents();
    }

    QPoint Centre(SquareType square) const
    {
        const int q = window->fChessDiagram->fSquareWidthAndHeight;
        return window->fChessDiagram->SquareTopLeft(square) + QPoint(q / 2, q / 2);
    }

    void Drag(const char* from, const char* to)
    {
        TChessDiagram2D* d = window->fChessDiagram;
        QTest::mousePress(d, Qt::LeftButton, {}, Centre(SquareOf(from)));
        QTest::mouseMove(d, Centre(SquareOf(to)));
        QTest::mouseRelease(d, Qt::LeftButton, {}, Centre(SquareOf(to)));
    }

    std::string Header() const { return window->HeaderMemo->toPlainText().toStdString(); }

    std::vector<std::string> CandidateTexts() const
    {
        std::vector<std::string> texts;
        for (int i = 1; i <= window->fPositionInformation.NumberOfCandidates; ++i)
            texts.push_back(window->fPositionInformation.CandidateArray[i].Notation.str());
        return texts;
    }

    std::string Cell(int row, int column) const
    {
        QTableWidgetItem* item = window->PastMovesGrid->item(row, column);
        return item ? item->text().toStdString() : std::string();
    }

    std::unique_ptr<T2DPieceLibraryPNG> library;
    ScopedScriptedDialogs dialogs;
    fs::path folder;
    fs::path temp;
    TGameWindow* window = nullptr;
    std::function<int(QDialog&)> answerModal;
    std::vector<std::string> modalShown;
    TModalRunner previousRunner;
    TProgramPreferencesRecord savedPreferences;
};

} // namespace gamewindowtest
