// The PGN and FEN commands of the ebook window: the played line as a PGN game and the
// current position to and from the clipboard.

#include "MovePathTestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>

#include <fstream>
#include <sstream>

#include "ModalRunner.h"
#include "PGNLineWriter.h"

using namespace movepathtest;

namespace {

std::string LineGame(const TPGNLineHeader& header, const std::vector<std::string>& sans, bool comments,
                     const std::vector<std::vector<std::string>>& commentLines = {},
                     const ChessBoardType* start = nullptr)
{
    const LineBoards line = PlayLine(sans, start);
    std::vector<std::string> notations = sans;
    TPGNLineWriter writer;
    return writer.Write(header, line.boards[0], TChessPosition::InitialBoard(), notations, comments, [&](int ply) {
        return ply < static_cast<int>(commentLines.size()) ? commentLines[ply] : std::vector<std::string>{};
    });
}

std::string TagLine(const std::string& text, const std::string& tag)
{
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("[" + tag + " ", 0) == 0)
            return line;
    return {};
}

std::string MoveText(const std::string& text) { return text.substr(text.find("\n\n") + 2); }

TEST(PGNLineWriterTest, HeaderValues)
{
    struct Case {
        const char* year;
        const char* month;
        const char* day;
        const char* date;
    };
    for (const Case& c : {Case{"2016", "3", "14", "2016.3.14"}, Case{"1399", "12", "31", "????.12.31"},
                          Case{"19a5", " 3", "", "????.3.??"}, Case{"1400", "13", "32", "1400.??.??"},
                          Case{"", "0", "1", "????.??.1"}}) {
        TPGNLineHeader header;
        header.Year = c.year;
        header.Month = c.month;
        header.Day = c.day;
        EXPECT_EQ(TagLine(LineGame(header, {}, false), "Date"), std::string("[Date \"") + c.date + "\"]") << c.year;
    }
    TPGNLineHeader header;
    header.White = "a\"b\\c";
    header.Round = " 1 2";
    header.Result = kDraw;
    const std::string text = LineGame(header, {}, false);
    EXPECT_EQ(TagLine(text, "White"), "[White \"a\\\"b\\\\c\"]");
    EXPECT_EQ(TagLine(text, "Round"), "[Round \"12\"]");
    EXPECT_EQ(TagLine(text, "Event"), "[Event \"?\"]");
    EXPECT_EQ(TagLine(text, "ECO"), "[ECO \"?\"]");
    EXPECT_EQ(TagLine(text, "SetUp"), "");
    // No plies: the result alone, then an empty line.
    EXPECT_EQ(MoveText(text), "1/2-1/2\n\n");
}

TEST(PGNLineWriterTest, MoveTextCommentsAndSetUp)
{
    TPGNLineHeader header;
    EXPECT_EQ(MoveText(LineGame(header, {"e4", "e5", "Nf3"}, true, {{"see {line}", "", "two"}, {}, {"ok"}})),
              "{see [line] two} 1. e4 e5 {ok} 2. Nf3 *\n\n");

    const ChessBoardType black = PlayLine({"e4"}).boards[1];
    const std::string text = LineGame(header, {"e5", "Nf3"}, false, {}, &black);
    EXPECT_EQ(TagLine(text, "SetUp"), "[SetUp \"1\"]");
    EXPECT_EQ(TagLine(text, "FEN"), "[FEN \"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1\"]");
    EXPECT_EQ(MoveText(text), "1... e5 2. Nf3 *\n\n");

    // Lines stay within 78 characters; a longer word stands alone.
    const std::string longWord(100, 'x');
    const std::string wrapped = MoveText(LineGame(header, {"e4"}, true, {{"a " + longWord + " b"}}));
    EXPECT_EQ(wrapped, "{a\n" + longWord + "\nb} 1. e4 *\n\n");
}

TEST(PGNLineWriterTest, EnglishPieceLetters)
{
    InitializeGlobalPreferences();
    gPreferences.KnightLetter = 'S';
    gPreferences.QueenLetter = 'D';
    for (auto [stored, english] : std::vector<std::pair<const char*, const char*>>{
             {"Sf3", "Nf3"}, {"e8=D+", "e8=Q"}, {"Dxd8+,x", "Qxd8+"}, {"e4", "e4"}, {"O-O", "O-O"}})
        EXPECT_EQ(EnglishMoveText(stored), english) << stored;
    InitializeGlobalPreferences();
}

using PGNCommandsTest = EbookWindowTest;

TEST_F(PGNCommandsTest, ExportedLinePassesPgnExtract)
{
    Open("new.4MD", true);
    window->CommentEditor->setPlainText("Start {here}");
    window->fBookNeedsUpdated = true;
    DragLine("e2e4 e7e5 g1f3");
    gPreferences.PGNExportFileName = File("line.pgn");
    gPreferences.PGNExportAppendOrErase = kErase;
    gPreferences.PGNExportExportComments = true;
    gPreferences.PGNExportWhite = "Me";
    const TModalRunner previous = SetModalRunner([](QDialog&) { return int(QDialog::Accepted); });
    window->ExportLineAsPGN();
    window->ExportLineAsPGN();
    SetModalRunner(previous);
    EXPECT_TRUE(ShownTexts().empty());
    EXPECT_EQ(window->CommentEditor->toPlainText(), "");

    std::ifstream in(File("line.pgn"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(MoveText(text.str()), "{Start [here]} 1. e4 e5 2. Nf3 *\n\n");
    const std::string extract =
        std::filesystem::exists("/usr/games/pgn-extract") ? "/usr/games/pgn-extract" : "pgn-extract";
    const std::string command = extract + " -s -r " + File("line.pgn") + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    EXPECT_EQ(pclose(pipe), 0) << output;
    EXPECT_EQ(output.find("rror"), std::string::npos) << output;

    gPreferences.PGNExportFileName = File("missing/folder/line.pgn");
    SetModalRunner([](QDialog&) { return int(QDialog::Accepted); });
    window->ExportLineAsPGN();
    SetModalRunner(previous);
    EXPECT_EQ(ShownTexts(),
              std::vector<std::string>{"There was a problem opening the export file.\rCheck the folder path."});
}

TEST_F(PGNCommandsTest, FENFromStockfishPastedAndCopiedBack)
{
    Open("new.4MD", true);
    const std::string fen = StockfishFen("e2e4 c7c5 g1f3");
    ASSERT_FALSE(fen.empty());
    QGuiApplication::clipboard()->setText(QString::fromStdString(fen));
    window->ImportFENFromClipboard();
    EXPECT_TRUE(ShownTexts().empty());
    EXPECT_EQ(window->fNumberOfPliesPlayed, 0);
    EXPECT_TRUE(BoardsAreEqual(*window->fParser->GetBoard(), PlayLine({"e4", "c5", "Nf3"}).boards[3]));
    QGuiApplication::clipboard()->clear();
    window->CopyFENToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), FirstFields(fen, 4));

    QGuiApplication::clipboard()->setText("not a position");
    window->ImportFENFromClipboard();
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"There was a problem interpreting the FEN notation."});
    EXPECT_TRUE(BoardsAreEqual(*window->fParser->GetBoard(), PlayLine({"e4", "c5", "Nf3"}).boards[3]));
}

} // namespace
