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
#include "PGNReader.h"
#include "RunProgram.h"

using namespace movepathtest;

namespace {

// Plays the moves from start, or from the usual initial position when it is null, and returns the
// whole game text. commentLines is indexed by ply: entry 0 belongs to the position before the
// first move, and plies past its end have no comment.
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

// The space after the tag name keeps "White" from matching a longer tag that begins the same way.
// An absent tag gives an empty string, which the tests use to check that it was left out.
std::string TagLine(const std::string& text, const std::string& tag)
{
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("[" + tag + " ", 0) == 0)
            return line;
    return {};
}

// The move text starts after the first blank line, so the text passed in must have one after its
// tags.
std::string MoveText(const std::string& text) { return text.substr(text.find("\n\n") + 2); }

TEST(PGNLineWriterTest, HeaderValues)
{
    struct Case {
        const char* year;
        const char* month;
        const char* day;
        const char* date;
    };
    // Year, month and day are judged separately, so a bad one becomes question marks while the
    // others stay. The cases sit on the limits: 1399 is refused and 1400 taken, 12 and 31 taken,
    // 13 and 32 refused. Blanks are dropped and a leading zero is kept, but signs, letters and a
    // month of 0 are refused.
    for (const Case& c : {Case{"2016", "3", "14", "2016.3.14"}, Case{"1399", "12", "31", "????.12.31"},
                          Case{"19a5", " 3", "", "????.3.??"}, Case{"1400", "13", "32", "1400.??.??"},
                          Case{"", "0", "1", "????.??.1"}, Case{"+2016", "+3", "+7", "????.??.??"},
                          Case{"2016", "03", "-7", "2016.03.??"}}) {
        TPGNLineHeader header;
        header.Year = c.year;
        header.Month = c.month;
        header.Day = c.day;
        EXPECT_EQ(TagLine(LineGame(header, {}, false), "Date"), std::string("[Date \"") + c.date + "\"]") << c.year;
    }
    TPGNLineHeader header;
    // Quotes and backslashes each get a backslash in front, as a PGN string needs. Tags left unset
    // come out as "?", while SetUp is omitted altogether for the usual initial position.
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

// Tag values are cut to 80 characters, never inside a UTF-8 character; the FEN stays whole.
TEST(PGNLineWriterTest, TagValuesCutOnCharactersAndTheFENWhole)
{
    TPGNLineHeader header;
    header.White = std::string(79, 'a') + "\xD0\x96x";   // the 80th character is two bytes
    // One two-byte character and 100 letters: the limit of 80 keeps that character and 79 letters,
    // which is 81 bytes.
    header.Black = "\xD0\x96" + std::string(100, 'b');
    const std::string text = LineGame(header, {}, false);
    EXPECT_EQ(TagLine(text, "White"), "[White \"" + std::string(79, 'a') + "\xD0\x96\"]");
    EXPECT_EQ(TagLine(text, "Black"), "[Black \"\xD0\x96" + std::string(79, 'b') + "\"]");

    // No two empty squares are adjacent in a row, so the placement is as long as it can be: 64
    // characters and 7 slashes. With " w - -" and the appended " 0 1" the FEN comes to 81
    // characters, one more than the limit for other tags.
    const std::string epd = "r1b1k1n1/1p1p1p1p/n1b1r1q1/1P1P1P1P/p1p1p1p1/1N1B1R1Q/P1P1P1P1/R1B1K1N1 w - -";
    TChessPosition position;
    ChessBoardType board{};
    ASSERT_TRUE(position.MakeBoardFromEPD(board, epd));
    const std::string fen = TagLine(LineGame(TPGNLineHeader{}, {}, false, {}, &board), "FEN");
    EXPECT_EQ(fen, "[FEN \"" + epd + " 0 1\"]");
}

TEST(PGNLineWriterTest, MoveTextCommentsAndSetUp)
{
    TPGNLineHeader header;
    // Entry 0 is written before the first move, its empty line dropped and the rest joined by
    // spaces. Braces inside become square brackets, because a closing brace would end a PGN
    // comment early. Entry 2 follows the second ply, e5.
    EXPECT_EQ(MoveText(LineGame(header, {"e4", "e5", "Nf3"}, true, {{"see {line}", "", "two"}, {}, {"ok"}})),
              "{see [line] two} 1. e4 e5 {ok} 2. Nf3 *\n\n");

    // A start with Black to move makes the first number "1..." and calls for the SetUp and FEN
    // tags.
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
    // This test has no window fixture, so it sets the preferences to their defaults itself. They
    // are global, and are reset at the end so the changed piece letters do not reach later tests.
    InitializeGlobalPreferences();
    gPreferences.KnightLetter = 'S';
    gPreferences.QueenLetter = 'D';
    // The stored text uses the letters chosen above, S for the knight and D for the queen, also
    // after a promotion's equals sign. Pawn moves and castling come through unchanged.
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
    // Marks the start position as changed, so that its new comment is saved when the drags leave
    // it.
    window->fBookNeedsUpdated = true;
    DragLine("e2e4 e7e5 g1f3");
    gPreferences.PGNExportFileName = File("line.pgn");
    gPreferences.PGNExportAppendOrErase = kErase;
    gPreferences.PGNExportExportComments = true;
    // A long UTF-8 name whose 80th byte falls inside a character.
    const std::string white = "a" + [] {
        std::string s;
        for (int i = 0; i < 50; ++i)
            s += "\xD0\x96";
        return s;
    }();
    gPreferences.PGNExportWhite = white;
    // Accepts the dialogs without a user. The runner is shared by the whole program, so the
    // previous one is kept and put back.
    const TModalRunner previous = SetModalRunner([](QDialog&) { return int(QDialog::Accepted); });
    window->ExportLineAsPGN();
    // With kErase the second export replaces the first. Had it been appended, the move text
    // compared below would go on into a second game.
    window->ExportLineAsPGN();
    SetModalRunner(previous);
    EXPECT_TRUE(ShownTexts().empty());
    // The editor still belongs to the position after Nf3, which has no comment, although the
    // export has written the one from the start position.
    EXPECT_EQ(window->CommentEditor->toPlainText(), "");

    std::ifstream in(File("line.pgn"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(MoveText(text.str()), "{Start [here]} 1. e4 e5 2. Nf3 *\n\n");
    const std::string whiteTag = "[White \"" + white + "\"]";
    EXPECT_EQ(TagLine(text.str(), "White"), whiteTag);
    // Our reader keeps a whole-character part of it, not a misread one.
    const std::string read = PGNTextToUTF8(TagValue(whiteTag, 80));
    // Within 80 bytes fit the "a" and 39 two-byte characters, 1 + 78 = 79; the half character left
    // over is dropped.
    EXPECT_TRUE(read.size() == 79 && white.starts_with(read)) << read;

    const std::string extract = FindProgram({"/usr/games/pgn-extract", "pgn-extract"});
    ASSERT_FALSE(extract.empty()) << "pgn-extract is missing (Debian package pgn-extract)";
    int status = -1;
    const std::string output = RunProgram(extract, {"-s", File("line.pgn")}, "", true, &status);
    EXPECT_EQ(status, 0) << output;
    // Leaving off the first letter matches both "Error" and "error".
    EXPECT_EQ(output.find("rror"), std::string::npos) << output;
    EXPECT_NE(output.find(whiteTag), std::string::npos) << output;

    // The folder does not exist, so this export fails when the file is opened.
    gPreferences.PGNExportFileName = File("missing/folder/line.pgn");
    SetModalRunner([](QDialog&) { return int(QDialog::Accepted); });
    window->ExportLineAsPGN();
    // A full disk: the write fails at the close and is reported.
    gPreferences.PGNExportFileName = "/dev/full";
    window->ExportLineAsPGN();
    SetModalRunner(previous);
    const std::vector<std::string> shown = ShownTexts();
    // The first two exports showed nothing, so these two messages come from the two failing ones,
    // in order.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "There was a problem opening the export file.\rCheck the folder path.");
    EXPECT_EQ(shown[1], "Writing /dev/full failed: No space left on device");
}

// A pasted game that cannot be saved whole (a full disk) is not imported in part.
TEST_F(PGNCommandsTest, PasteOnAFullDiskImportsNothing)
{
    Open("new.4MD", true);
    gPreferences.BookFolder = folder.string();
    // The link takes the name of the temporary file used for pasting. It can be opened, but data
    // written to it is refused for lack of space. It has to be in place before the import starts.
    std::filesystem::create_symlink("/dev/full", folder / "CLIPBRD.PGN");
    // A complete, legal game, so the refusal comes from the failed write and not from the text.
    QGuiApplication::clipboard()->setText("[Event \"x\"]\n\n1. e4 e5 *\n");
    const int positions = window->fBook->NumberOfPositions();
    const TModalRunner previous = SetModalRunner([](QDialog&) { return int(QDialog::Accepted); });
    window->ImportPGNFromClipboard();
    SetModalRunner(previous);
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"A temporary file for pasting PGN could not be created."});
    EXPECT_EQ(window->fBook->NumberOfPositions(), positions);
    // symlink_status looks at the link itself. Following it would find /dev/full, which exists
    // whether or not the temporary file was removed.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder / "CLIPBRD.PGN")));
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
    // Stockfish's FEN and the program's own play of the same three moves must give the same board,
    // which also starts a new path with no plies.
    EXPECT_TRUE(BoardsAreEqual(*window->fParser->GetBoard(), PlayLine({"e4", "c5", "Nf3"}).boards[3]));
    // Emptied so that the text read next can come only from the copy command and not from the
    // earlier paste.
    QGuiApplication::clipboard()->clear();
    window->CopyFENToClipboard();
    // The copy carries the four position fields and leaves out the two move counters that
    // stockfish adds.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), FirstFields(fen, 4));

    QGuiApplication::clipboard()->setText("not a position");
    window->ImportFENFromClipboard();
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"There was a problem interpreting the FEN notation."});
    // Text that is refused leaves the position pasted before it in place.
    EXPECT_TRUE(BoardsAreEqual(*window->fParser->GetBoard(), PlayLine({"e4", "c5", "Nf3"}).boards[3]));
}

} // namespace
