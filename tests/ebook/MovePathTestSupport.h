/*
 * Lets a test play moves on a real ebook window and compare the outcome with boards worked out
 * apart from it. PlayLine turns SAN into boards and move records, WriteTree stores them through
 * TBook45, and the fixture opens a TEbookWindow and sends mouse events to the centres of squares
 * on its diagram. The fixture's window pointer is shared by the input and reading methods, so Open
 * has to come before them. SetUp registers the piece library before a window exists, and TearDown
 * destroys the window before the library is unregistered and the folder removed.
 */
#pragma once
// Helpers of the move path and display tests: an ebook window on the offscreen platform
// with a piece library of its own, mouse input on its diagram, fixture ebooks written
// through the store, and stockfish's view of a line of moves.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QTableWidget>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "2DPieceLibraryPNG.h"
#include "Book45.h"
#include "ChessDiagram2D.h"
#include "EbookWindow.h"
#include "Globals.h"
#include "Parser.h"
#include "RunProgram.h"
#include "UserDialogs.h"
#include "Utils.h"

namespace movepathtest {

inline QApplication* TestApp()
{
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so all three
    // are static. Qt allows one application object per process, so an existing one is reused.
    static int argc = 1;
    static char name[] = "ebook_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = QApplication::instance()
                                   ? qobject_cast<QApplication*>(QApplication::instance())
                                   : new QApplication(argc, argv);
    return app;
}

// Square from its name, "e4" -> 34.
inline SquareType Sq(const char* name) { return static_cast<SquareType>((name[1] - '1') * 10 + (name[0] - 'a')); }

// Holds one more board than moves: moves[i] leads from boards[i] to boards[i + 1].
struct LineBoards {
    std::vector<ChessBoardType> boards;   // entry 0 the start
    std::vector<ChessMoveType> moves;
};

// With a null start the line begins on the board a new parser holds. An illegal move is reported
// as a test failure, but the loop goes on, since EXPECT does not return.
inline LineBoards PlayLine(const std::vector<std::string>& moves, const ChessBoardType* start = nullptr)
{
    TChessParser parser;
    if (start)
        parser.SetBoard(*start);
    LineBoards line{{*parser.GetBoard()}, {}};
    for (const std::string& san : moves) {
        parser.SetNotation(san);
        EXPECT_TRUE(parser.NotationIsLegal()) << san;
        // The move is read before it is made, while the parser still stands on the position it
        // starts from.
        line.moves.push_back(parser.GetChessMove());
        parser.MakeMoveNotation();
        line.boards.push_back(*parser.GetBoard());
    }
    return line;
}

// Stores each position of every line with the next moves of all lines as its candidates.
inline void WriteTree(TBook45& book, const std::vector<std::vector<std::string>>& lines)
{
    for (const auto& moves : lines) {
        LineBoards line = PlayLine(moves);
        for (std::size_t i = 0; i < moves.size(); ++i) {
            TPositionInformation info;
            info.Board = line.boards[i];
            // Reading the stored record first keeps the candidates of earlier lines. After {"e4",
            // "e5"}, the line {"e4", "c5"} finds e4 at the start and adds c5 as the second
            // candidate after 1.e4.
            book.FillInEverything(info);
            if (!FindCandidateMove(line.moves[i], info.NumberOfCandidates, info.CandidateArray)) {
                ++info.NumberOfCandidates;
                // Candidates count from 1, so the raised count is also the index of the new slot.
                info.CandidateArray[info.NumberOfCandidates] = TCandidateRecord{};
                info.CandidateArray[info.NumberOfCandidates].Move = line.moves[i];
            }
            book.UpdateEverything(info);
        }
        // The last board has no next move but still needs a row. Reading it first matters when
        // another line already continues from it.
        TPositionInformation leaf;
        leaf.Board = line.boards.back();
        book.FillInEverything(leaf);
        book.UpdateEverything(leaf);
    }
}

// Gives the starting position a second candidate that is not legal there (e2-e5).
inline void AddIllegalCandidateAtStart(TBook45& book)
{
    TPositionInformation root;
    root.Board = PlayLine({}).boards[0];
    book.FillInEverything(root);
    // Expects one stored candidate; whatever stood in slot 2 is replaced.
    root.NumberOfCandidates = 2;
    root.CandidateArray[2] = TCandidateRecord{};
    root.CandidateArray[2].Move = ChessMoveType{Sq("e2"), Sq("e5"), 0, kDiacriticNone};
    book.UpdateEverything(root);
}

// The first three FEN fields (placement, side, castling) after "position startpos moves".
inline std::string StockfishFen(const std::string& uciMoves)
{
    const std::string stockfish = FindProgram({"/usr/games/stockfish", "stockfish"});
    // EXPECT does not leave the function, and ASSERT cannot be used in one that returns a value,
    // hence the separate check.
    EXPECT_FALSE(stockfish.empty()) << "stockfish is missing (Debian package stockfish)";
    if (stockfish.empty())
        return {};
    const std::string output = RunProgram(stockfish, {}, "position startpos moves " + uciMoves + "\nd\nquit\n");
    const auto at = output.find("Fen: ");
    if (at == std::string::npos)
        return {};
    // Skips the five characters of "Fen: " and takes the rest of the line with all its fields;
    // FirstFields can shorten it.
    std::string fen = output.substr(at + 5, output.find('\n', at) - at - 5);
    return fen;
}

// Stops at the space that ends field number count: "a b c d" with 3 gives "a b c". A text with
// fewer fields comes back whole.
inline std::string FirstFields(const std::string& fen, int count)
{
    std::string out;
    int fields = 0;
    for (char c : fen) {
        if (c == ' ' && ++fields == count)
            break;
        out += c;
    }
    return out;
}

inline std::string EpdOf(const ChessBoardType& board)
{
    TChessPosition position;
    position.SetBoard(board);
    return position.GetEPDString().str();
}

struct EbookWindowTest : ::testing::Test {
    std::unique_ptr<T2DPieceLibraryPNG> library;
    ScopedScriptedDialogs dialogs;
    std::filesystem::path folder;
    TEbookWindow* window = nullptr;

    void SetUp() override
    {
        TestApp();
        InitializeGlobalPreferences();
        gDebugMode = false;
        gCodexaBook = nullptr;
        library = std::make_unique<T2DPieceLibraryPNG>();
        library->Setup();
        library->SetAnimationSpeed(0);
        SetMainFormPieceLibrary(library.get());
        // Names of parameterised tests contain '/', which would otherwise be read as a subfolder.
        std::string tag = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : tag)
            if (c == '/')
                c = '_';
        folder = std::filesystem::temp_directory_path() / ("orv_movepath_" + tag + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }

    void TearDown() override
    {
        // No event loop runs here, so the deferred delete is delivered by hand. A test that closes
        // its window itself must set the pointer to null.
        if (window) {
            window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        gCodexaBook = nullptr;
        SetMainFormPieceLibrary(nullptr);
        std::filesystem::remove_all(folder);
    }

    std::string File(const std::string& name) const { return (folder / name).string(); }

    TEbookWindow* Open(const std::string& name, bool create)
    {
        window = new TEbookWindow;
        window->resize(1100, 760);
        window->show();
        EXPECT_TRUE(window->OpenDatabase(File(name), create));
        // A promotion drag would otherwise ask for the piece; DragLine sets it beforehand instead.
        window->fChessDiagram->fAskForPromotionPiece = false;
        QCoreApplication::processEvents();
        return window;
    }

    QPoint Centre(SquareType square) const
    {
        const int q = window->fChessDiagram->fSquareWidthAndHeight;
        return window->fChessDiagram->SquareTopLeft(square) + QPoint(q / 2, q / 2);
    }

    void Drag(SquareType from, SquareType to)
    {
        TChessDiagram2D* d = window->fChessDiagram;
        QTest::mousePress(d, Qt::LeftButton, {}, Centre(from));
        QTest::mouseMove(d, Centre(to));
        QTest::mouseRelease(d, Qt::LeftButton, {}, Centre(to));
    }

    void Click(SquareType square) { QTest::mouseClick(window->fChessDiagram, Qt::LeftButton, {}, Centre(square)); }

    // Drags each move of a coordinate line such as "e2e4 e7e5"; a fifth letter promotes.
    void DragLine(const std::string& uciMoves)
    {
        std::size_t at = 0;
        while (at < uciMoves.size()) {
            std::size_t end = uciMoves.find(' ', at);
            std::string m = uciMoves.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? uciMoves.size() : end + 1;
            if (m.size() == 5) {
                static const std::string letters = "nbrq";
                // Relies on knight, bishop, rook and queen being consecutive values: for "e7e8q"
                // the letter is at index 3, so the piece is kWhiteKnight + 3.
                window->fChessDiagram->fPromotionPiece = static_cast<PieceType>(kWhiteKnight + letters.find(m[4]));
            }
            Drag(Sq(m.c_str()), Sq(m.c_str() + 2));
        }
    }

    std::vector<std::string> Notations() const
    {
        std::vector<std::string> out;
        for (int ply = 1; ply <= window->fNumberOfPliesPlayed; ++ply)
            out.push_back(window->fPastNotations[ply].str());
        return out;
    }

    std::vector<std::string> ShownTexts()
    {
        std::vector<std::string> texts;
        for (const auto& shown : dialogs->TakeShown())
            texts.push_back(shown.text);
        return texts;
    }

    QString Cell(int row, int column) const
    {
        // A cell that was never filled has no item and reads as an empty text.
        QTableWidgetItem* item = window->PastMovesGrid->item(row, column);
        return item ? item->text() : QString();
    }
};

} // namespace movepathtest
