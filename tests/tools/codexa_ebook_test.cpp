// The Codexa ebook the build makes, checked against pgn-extract's own classification with
// the same ECO file: the code the ebook window shows at the end of a line (the deepest
// named position on the way) equals pgn-extract's ECO tag for a game of that line.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Book45.h"
#include "CodexaEbookMaker.h"
#include "Parser.h"
#include "RunProgram.h"
#include "UserDialogs.h"

namespace {

namespace fs = std::filesystem;

// Gives an empty string when the tool is not found. The check is an EXPECT because GoogleTest's
// ASSERT macros cannot stand in a function that returns a value, so the caller has to stop on the
// empty string itself.
std::string PgnExtract()
{
    const std::string p = FindProgram({"pgn-extract", "/usr/games/pgn-extract"});
    EXPECT_FALSE(p.empty()) << "pgn-extract is missing (Debian package pgn-extract)";
    return p;
}

// Lines of play, several reaching named positions by other move orders than the file's.
const std::vector<std::string> kLines = {
    "e4 c5",
    "e4 c5 Nf3",
    "e4 c5 Nf3 d6 d4 cxd4 Nxd4 Nf6 Nc3 a6",
    "e4 c5 Nf3 d6 d4 cxd4 Nxd4 Nf6 Nc3 a6 Be2 e5 Nb3 Be7 O-O O-O Be3 Be6",
    "e4 c5 Nc3 Nc6 g3 g6 Bg2 Bg7 d3 d6",
    "e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O Be7 Re1 b5 Bb3 d6 c3 O-O",
    "e4 e5 Nf3 Nf6",
    "e4 e5 f4 exf4 Nf3 g5",
    "e4 e5 Bc4 Nf6 d4 exd4 Nf3",
    "e4 e6 d4 d5 Nc3 Bb4",
    "e4 c6 d4 d5 Nc3 dxe4 Nxe4 Bf5",
    "e4 d5 exd5 Qxd5 Nc3 Qa5",
    "e4 Nf6 e5 Nd5 d4 d6",
    "e4 g6 d4 Bg7 Nc3 d6",
    "d4 g6 e4 Bg7 Nc3 d6",
    "d4 Nf6 c4 e6 Nc3 Bb4",
    "c4 e6 Nc3 Nf6 d4 Bb4",
    "Nf3 Nf6 c4 e6 Nc3 Bb4 d4",
    "d4 d5 c4 e6 Nc3 Nf6 Bg5 Be7",
    "Nf3 d5 d4 Nf6 c4 e6 Nc3 Be7 Bg5",
    "d4 d5 c4 c6 Nf3 Nf6 Nc3 g6",
    "d4 Nf6 c4 g6 Nc3 Bg7 e4 d6 Nf3 O-O Be2 e5",
    "Nf3 Nf6 c4 g6 Nc3 Bg7 e4 d6 d4 O-O Be2 e5",
    "d4 Nf6 c4 g6 Nc3 d5 cxd5 Nxd5 e4 Nxc3 bxc3",
    "c4 c5 Nf3 Nc6 Nc3 Nf6 d4 cxd4 Nxd4",
    "c4 e5 Nc3 Nf6 Nf3 Nc6",
    "d4 f5 g3 Nf6 Bg2 g6",
    "d4 Nf6 Bg5",
    "f4 d5",
    "b3 e5 Bb2",
    "g3 d5 Bg2 e5",
    "Nf3 d5 g3",
    "d4 d5 Bf4",
    "e4 e5 Nc3 Nf6 f4",
};

// Builds a one-game PGN text from bare moves, with a move number before White's plies: "e4 c5 Nf3"
// becomes "1. e4 c5 2. Nf3 *". The Event tag has to be there, because EcoTags starts a new entry
// at each one.
std::string GameOf(const std::string& line)
{
    std::istringstream in(line);
    std::string san, text;
    for (int ply = 0; in >> san; ++ply)
        text += (ply % 2 == 0 ? std::to_string(ply / 2 + 1) + ". " : "") + san + " ";
    return "[Event \"?\"]\n[Result \"*\"]\n\n" + text + "*\n\n";
}

// The ECO tag of every game of pgn-extract's output, in order.
std::vector<std::string> EcoTags(const std::string& output)
{
    // An Event tag opens an entry with an empty code and a later ECO tag fills it in. A game
    // without an ECO tag therefore keeps its place, and entry i still belongs to game i.
    std::vector<std::string> codes;
    std::istringstream in(output);
    std::string l;
    bool inGame = false;
    while (std::getline(in, l)) {
        if (l.rfind("[Event ", 0) == 0) {
            codes.emplace_back();
            inGame = true;
        } else if (inGame && l.rfind("[ECO \"", 0) == 0) {
            // The text [ECO " is six characters long, so the code starts at index 6. In [ECO
            // "B20"] the closing quote is at 9, and 9 - 6 gives the three characters B20.
            codes.back() = l.substr(6, l.find('"', 6) - 6);
        }
    }
    return codes;
}

// Sends all lines through pgn-extract in one run, then replays each line move by move against the
// Codexa ebook and compares the last code met with the tag of the game at the same index.
TEST(CodexaEbook, CodeAtTheEndOfEachLineIsPgnExtractsClassification)
{
    ASSERT_TRUE(fs::exists(ORVANTA_CODEXA_MADE)) << "the build made no Codexa ebook: " << ORVANTA_CODEXA_MADE;
    const std::string tool = PgnExtract();
    ASSERT_FALSE(tool.empty());
    std::string games;
    for (const std::string& line : kLines)
        games += GameOf(line);
    // The ECO file's path is joined to -e in a single argument, the form in which pgn-extract
    // takes it.
    const std::vector<std::string> expected =
        EcoTags(RunProgram(tool, {std::string("-e") + ORVANTA_ECO_FILE, "-s"}, games));
    // The loop below indexes expected with the index of kLines, so a differing number of games
    // must end the test here.
    ASSERT_EQ(expected.size(), kLines.size());

    ScopedScriptedDialogs dialogs;
    TBook45 codexa;
    // Updates are switched off before the file is opened, since this is the build's own ebook and
    // not a scratch copy.
    codexa.SetAllowUpdates(false);
    codexa.OpenDatabase(ORVANTA_CODEXA_MADE);
    for (std::size_t i = 0; i < kLines.size(); ++i) {
        TChessParser parser;
        std::istringstream in(kLines[i]);
        std::string san, shown, code, name;
        while (in >> san) {
            parser.SetNotation(san);
            ASSERT_TRUE(parser.NotationIsLegal()) << san;
            parser.MakeMoveNotation();
            codexa.GetCodexaInformation(*parser.GetBoard(), code, name);
            // An unnamed position leaves the last code standing, so shown ends as the code of the
            // deepest named one. If no position of the line is named it stays empty, which equals
            // the entry EcoTags keeps for a game without an ECO tag.
            if (!code.empty())
                shown = code;
        }
        EXPECT_EQ(shown, expected[i]) << kLines[i];
    }
}

// Makes an ebook from five small games and checks the maker's figures, the code and name at each
// ply of the main line, and the number of positions stored.
TEST(CodexaEbook, FinalPositionsCarryCodeAndNameAndTheFirstLineWins)
{
    // The process id in the folder name keeps test programs running at the same time out of each
    // other's files.
    const fs::path folder = fs::temp_directory_path() / ("orv_codexa_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string lines = (folder / "lines.pgn").string();
    {
        std::FILE* f = std::fopen(lines.c_str(), "w");
        // The third game reaches the final position of the second by another move order. The last
        // two are there to be skipped: X12 has a letter outside ECO's A to E, and 1. e5 is no
        // legal first move.
        std::fputs("{ a file comment }\n\n"
                   "[ECO \"B20\"]\n[Opening \"Sicilian defence\"]\n\n1. e4 c5 *\n\n"
                   "[ECO \"B99\"]\n[Opening \"Sicilian\"]\n[Variation \"Najdorf\"]\n[SubVariation \"main line\"]\n\n"
                   "1. e4 c5 2. Nf3 d6 *\n\n"
                   "[ECO \"A40\"]\n[Opening \"Same position\"]\n\n1. Nf3 d6 2. e4 c5 *\n\n"
                   "[ECO \"X12\"]\n[Opening \"No code\"]\n\n1. d4 *\n\n"
                   "[ECO \"A00\"]\n[Opening \"Broken\"]\n\n1. e5 *\n",
                   f);
        // Closing flushes the text to disk, which has to happen before MakeCodexaEbook reads the
        // file.
        std::fclose(f);
    }
    const std::string ebook = (folder / "CODEXA.4MD").string();
    const TCodexaFigures figures = MakeCodexaEbook(lines, ebook);
    // Five games split into three lines taken and two skipped. The three lines end in two
    // different positions, so two are named and one line shares a position already named.
    EXPECT_EQ(figures.Lines, 3);
    EXPECT_EQ(figures.Skipped, 2);
    EXPECT_EQ(figures.Named, 2);
    EXPECT_EQ(figures.Shared, 1);
    EXPECT_FALSE(fs::exists(ebook + ".part"));

    ScopedScriptedDialogs dialogs;
    TBook45 book;
    book.OpenDatabase(ebook);
    EXPECT_EQ(book.GetDataVersion(), kCurrentEbookDataVersion);
    TChessParser parser;
    std::string code, name;
    // The same code and name strings go into each call, so the empty pairs expected below also
    // show that an unnamed position clears what the ply before it left.
    std::vector<std::pair<std::string, std::string>> seen;
    for (const char* san : {"e4", "c5", "Nf3", "d6"}) {
        parser.SetNotation(san);
        ASSERT_TRUE(parser.NotationIsLegal()) << san;
        parser.MakeMoveNotation();
        book.GetCodexaInformation(*parser.GetBoard(), code, name);
        seen.emplace_back(code, name);
    }
    // The name joins Opening, Variation and SubVariation with commas. B99 stands before A40 in the
    // file and keeps the position they share.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                        {"", ""}, {"B20", "Sicilian defence"}, {"", ""}, {"B99", "Sicilian, Najdorf, main line"}}));
    // Every position of the lines is there with its move as a candidate; the opening code
    // field carries the code.
    TPositionInformation info;
    // The parser still stands after 2...d6, the position that B99 names.
    info.Board = *parser.GetBoard();
    book.FillInEverything(info);
    EXPECT_EQ(info.OpeningCode.str(), "B99");
    // The skipped games add nothing: a stored 1.d4 would make nine positions.
    EXPECT_EQ(book.NumberOfPositions(), 1 + 4 + 3);   // start, the four plies, 1.Nf3, 1...d6, 2.e4
    fs::remove_all(folder);
}

} // namespace
