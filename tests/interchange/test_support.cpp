/*
 * Builds what the interchange tests stand on: a lasting Qt application, scratch folders that
 * remove themselves, an open ebook, and lookups of positions. Each lookup replays moves through
 * ParserAt and then asks the book for the resulting board.
 */
#include "test_support.h"

#include <QApplication>
#include <atomic>
#include <unistd.h>

// QApplication keeps references to argc and argv, so both must live as long as it does. The
// statics are set up on the first call alone.
QApplication& TestApplication()
{
    static int argc = 1;
    static char name[] = "interchange_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

ScratchFolder::ScratchFolder()
{
    // The process id separates test runs, the counter the folders within one run.
    static std::atomic<int> counter{0};
    fPath = std::filesystem::temp_directory_path() /
            ("orvanta-interchange-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(fPath);
}

ScratchFolder::~ScratchFolder()
{
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(fPath, ec);
}

std::string ScratchFolder::WriteFile(const std::string& name, const std::string& text) const
{
    const std::string path = File(name);
    // Binary mode keeps line ends as given.
    std::ofstream out(path, std::ios::binary);
    out << text;
    return path;
}

ScratchBook::ScratchBook()
{
    const std::string path = fFolder.File("test.4MD");
    fBook.CreateDatabase(path);
    fBook.OpenDatabase(path);
}

// An illegal move is reported as a test failure, but the replay goes on.
static TChessParser ParserAt(const std::vector<std::string>& moves, const std::string& fen)
{
    TChessParser parser;
    ChessBoardType board = TChessPosition::InitialBoard();
    if (!fen.empty()) {
        TChessPosition position;
        EXPECT_TRUE(position.MakeBoardFromEPD(board, fen)) << fen;
    }
    parser.SetBoard(board);
    for (const auto& m : moves) {
        Str255 cleaned;
        EXPECT_TRUE(CleanMoveToken(m, cleaned)) << m;
        parser.SetNotation(cleaned.view());
        EXPECT_TRUE(parser.NotationIsLegal()) << m;
        parser.MakeMoveNotation();
    }
    return parser;
}

ChessBoardType BoardAfter(const std::vector<std::string>& moves, const std::string& fen)
{
    return *ParserAt(moves, fen).GetBoard();
}

TPositionInformation PositionAfter(TBook45& book, const std::vector<std::string>& moves, const std::string& fen)
{
    TPositionInformation info;
    info.Board = BoardAfter(moves, fen);
    // Looks the position up by the board set above.
    book.FillInEverything(info);
    return info;
}

std::vector<std::string> CandidatesAfter(TBook45& book, const std::vector<std::string>& moves, const std::string& fen)
{
    TChessParser parser = ParserAt(moves, fen);
    parser.SetIndicateChecks(false);
    parser.SetIndicateCaptures(false);
    TPositionInformation info;
    info.Board = *parser.GetBoard();
    book.FillInEverything(info);
    std::vector<std::string> out;
    // NotationFor needs the parser to stand on this position.
    for (int i = 1; i <= info.NumberOfCandidates; ++i)
        out.push_back(parser.NotationFor(info.CandidateArray[i].Move).str());
    return out;
}
