// PGN import into the ebook window as a new user runs it: Import Games of a real file into
// a new ebook, a walk to an annotated position, a candidate added and marked, and the line
// and the whole ebook exported as games that pgn-extract reads without errors.

#include "MovePathTestSupport.h"

#include <QClipboard>
#include <algorithm>
#include <fstream>
#include <QFileDialog>
#include <QGuiApplication>
#include <QListWidget>
#include <QPlainTextEdit>

#include "ModalRunner.h"
#include "PGNImportDialogs.h"
#include "RunProgram.h"

using namespace movepathtest;

namespace {

// pgn-extract with its arguments, its output and messages together; a missing tool fails.
std::string PgnExtract(const std::vector<std::string>& args, int* status = nullptr)
{
    // The full path under /usr/games is listed ahead of the bare name, since that folder is often
    // not on the PATH of a build account.
    const std::string extract = FindProgram({"/usr/games/pgn-extract", "pgn-extract"});
    // A function that returns a value cannot use ASSERT, so a missing tool records a failure and
    // returns an empty string. The callers then fail too: there is no "out of " to find, and an
    // exit status preset to -1 stays -1.
    EXPECT_FALSE(extract.empty()) << "pgn-extract is missing (Debian package pgn-extract)";
    return extract.empty() ? std::string() : RunProgram(extract, args, "", true, status);
}

using PGNImportWindowTest = EbookWindowTest;

TEST_F(PGNImportWindowTest, ImportWalkMarkAndExport)
{
    const std::string pgn = ORVANTA_DATA_DIR "/pgn-small/pychess-lichess-studies-annotated.pgn";
    if (!std::filesystem::exists(pgn))
        FAIL() << "the data folder is missing: " << pgn << " (shared/data beside the project)";
    // pgn-extract's "N games matched out of M": M is the number of games it reads.
    const std::string report = PgnExtract({pgn, "-o", "/dev/null"});
    // The last "out of " is taken, so that earlier text in the report cannot be mistaken for the
    // count.
    const auto outOf = report.rfind("out of ");
    ASSERT_NE(outOf, std::string::npos) << report;
    // "out of " is seven characters long and stoi stops at the first non-digit, so "out of 12."
    // gives 12. The assertion above has to come first: npos + 7 would wrap round to 6 and parse an
    // unrelated place.
    const int games = std::stoi(report.substr(outOf + 7));
    Open("games.4MD", true);

    std::vector<std::string> dialogsSeen;
    // This runner answers every dialog in place of a user and notes the order they come in. It
    // holds references to locals of this test, so the previous runner is put back as soon as the
    // import returns.
    const TModalRunner previous = SetModalRunner([&](QDialog& d) {
        dialogsSeen.push_back(d.objectName().toStdString());
        if (auto* open = qobject_cast<QFileDialog*>(&d)) {
            open->selectFile(QString::fromStdString(pgn));
            open->setProperty("chosen", QString::fromStdString(pgn));
        }
        return int(QDialog::Accepted);
    });
    window->AskToImportPGN();
    SetModalRunner(previous);
    // An assertion, because the entries 0, 1 and last are read next and have to be three different
    // dialogs. Others may come between the second and the last.
    ASSERT_GE(dialogsSeen.size(), 3u);
    EXPECT_EQ(dialogsSeen[0], "PGNOpenDialog");
    EXPECT_EQ(dialogsSeen[1], "PrePGNImportDialog");
    EXPECT_EQ(dialogsSeen.back(), "PGNImportSummaryDialog");
    EXPECT_EQ(window->fLastImportSummary[0], std::filesystem::canonical(pgn).string());
    // One game's main line opens with a move that is not legal in its [FEN] position: it is
    // counted apart from the games pgn-extract reads whole, and the summary names its line.
    EXPECT_EQ(window->fLastImportSummary[2], std::to_string(games - 1));
    // The text depends on the data file: lines added above the damaged game change the number, and
    // a second damaged game changes the count.
    EXPECT_EQ(window->fLastImportSummary[4],
              "1 game was cut at a move that could not be read, or skipped; the first on line 5,754.");
    EXPECT_GT(window->fPositionInformation->NumberOfCandidates, 0);

    // Walk the first candidates until a position with comments and more than one candidate.
    bool found = false;
    // The position is tested before a move is played, so a hit leaves the window standing on it.
    // The limit of 40 plies ends a walk that finds nothing.
    for (int ply = 0; ply < 40 && !found; ++ply) {
        found = !window->CommentEditor->toPlainText().isEmpty() && window->fPositionInformation->NumberOfCandidates > 1;
        if (!found) {
            if (window->fPositionInformation->NumberOfCandidates == 0)
                break;
            // Rows count from 0 and CandidateArray from 1, so row 0 is candidate 1.
            window->CandidatePane->setCurrentRow(0);
            window->PlayHighlightedCandidate();
        }
    }
    EXPECT_TRUE(found);
    // Reading the shown texts also empties them, so the later check sees only messages from
    // adding, marking and saving.
    ShownTexts();
    // No chess position has more than 218 legal moves, so 256 entries are enough.
    ChessMoveType moves[256];
    TChessParser parser;
    parser.SetBoard(*window->fParser->GetBoard());
    const int count = parser.GenerateLegalMoves(moves);
    bool added = false;
    for (int m = 0; m < count && !added; ++m) {
        // Look for a legal move the book does not hold yet. Only the two squares are compared, so
        // promotions to different pieces on the same squares count as one move.
        bool known = false;
        for (int i = 1; i <= window->fPositionInformation->NumberOfCandidates; ++i)
            known = known || (window->fPositionInformation->CandidateArray[i].Move.FromSquare == moves[m].FromSquare &&
                              window->fPositionInformation->CandidateArray[i].Move.ToSquare == moves[m].ToSquare);
        if (!known) {
            window->AddCandidate(moves[m], parser.NotationFor(moves[m]));
            // The test raises this flag itself before UpdateTheBook and does not rely on
            // AddCandidate for it.
            window->fBookNeedsUpdated = true;
            added = true;
        }
    }
    ASSERT_TRUE(added);
    // The pane is filled again before the selection, so that the added candidate has a row. The
    // last row is one less than the count: row 3 of 4 candidates.
    window->FillCandidatePane();
    window->CandidatePane->setCurrentRow(window->fPositionInformation->NumberOfCandidates - 1);
    window->MarkSelectedCandidate(kMarkGreen);
    window->UpdateTheBook();
    EXPECT_TRUE(ShownTexts().empty());
    // Under an X server the picture of the window can be kept:
    // ORVANTA_IMPORT_SCREENSHOT=docs/ebook-window-import.png xvfb-run ebook_test --gtest_filter=PGNImport*
    if (const char* picture = std::getenv("ORVANTA_IMPORT_SCREENSHOT")) {
        // Both refreshes are run directly, so the picture does not depend on when the timer fires.
        window->RefreshDisplays();
        window->DelayedRefresh();
        QCoreApplication::processEvents();
        EXPECT_TRUE(window->grab().save(QString::fromLocal8Bit(picture)));
    }

    gPreferences.PGNExportAppendOrErase = kErase;
    gPreferences.PGNExportExportComments = true;
    SetModalRunner([](QDialog&) { return int(QDialog::Accepted); });
    // The line is exported first, while the window still stands deep in the game; the jump to the
    // start for the whole book would lose it. Separate names keep the two results apart.
    gPreferences.PGNExportFileName = File("line.pgn");
    window->ExportLineAsPGN();
    gPreferences.PGNExportFileName = File("book.pgn");
    window->JumpToStartingPosition();
    window->ExportBookAsOnePGNGame();
    SetModalRunner(previous);
    for (const char* name : {"line.pgn", "book.pgn"}) {
        SCOPED_TRACE(name);
        // Preset to a failure, so a tool that did not run cannot pass with its empty output.
        int status = -1;
        const std::string output = PgnExtract({"-s", "-r", File(name)}, &status);
        EXPECT_EQ(status, 0) << output;
        // "rror" matches both "Error" and "error".
        EXPECT_EQ(output.find("rror"), std::string::npos) << output;
        // An empty file would also be free of errors, so a minimum size shows that something was
        // exported.
        EXPECT_GT(std::filesystem::file_size(File(name)), 100u);
    }
}

TEST_F(PGNImportWindowTest, ImportsRefusedOnReadOnlyEbook)
{
    Open("games.4MD", true);
    window->SetReadOnly(true);
    ShownTexts();
    window->AskToImportPGN();
    window->ImportPGNFromClipboard();
    window->ImportPGNGameFrom(File("x.pgn"));
    // One refusal for each of the three calls, in call order. The file x.pgn is not created by
    // this test.
    EXPECT_EQ(ShownTexts(),
              (std::vector<std::string>{
                  "This book was opened \"read only\" and cannot be updated by importing PGN games.",
                  "This ebook was opened \"Read Only\" and cannot be updated by pasting PGN.",
                  "This ebook was opened \"Read Only\" and cannot be updated by importing PGN."}));

    window->SetReadOnly(false);
    // The ebook is writable again, so only this flag, set by hand in place of a real import, can
    // cause the refusal.
    window->fImportRunning = true;
    window->ImportPGNThreaded(File("x.pgn"), {}, false, kImportWhiteAndBlackGames, "", true);
    window->fImportRunning = false;
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"A PGN import into this ebook is already running."});
}

TEST_F(PGNImportWindowTest, PastedGameImportedThroughTemporaryFile)
{
    Open("paste.4MD", true);
    gPreferences.BookFolder = folder.string();
    QGuiApplication::clipboard()->setText("[Event \"x\"]\r\n\r\n1. d4 d5 2. c4 {Queen's gambit} *\r\n");
    std::vector<std::string> seen;
    bool fileExisted = false;
    const TModalRunner previous = SetModalRunner([&](QDialog& d) {
        seen.push_back(d.objectName().toStdString());
        // The file exists only during the import, so it is looked for while dialogs are open. One
        // sighting is enough, even if a later dialog finds it gone.
        fileExisted = fileExisted || std::filesystem::exists(folder / "CLIPBRD.PGN");
        return int(QDialog::Accepted);
    });
    window->ImportPGNFromClipboard();
    SetModalRunner(previous);
    EXPECT_TRUE(fileExisted);
    EXPECT_FALSE(std::filesystem::exists(folder / "CLIPBRD.PGN"));
    EXPECT_EQ(window->fLastImportSummary[2], "1");
    EXPECT_EQ(seen.back(), "PGNImportSummaryDialog");
    TPositionInformation start;
    start.Board = TChessPosition::InitialBoard();
    // The book is read directly, not through the window. The board has to be set first, as it
    // selects the position to fill in.
    window->fBook->FillInEverything(start);
    ASSERT_EQ(start.NumberOfCandidates, 1);
    EXPECT_EQ(start.CandidateArray[1].Move.FromSquare, Sq("d2"));

    // This folder is not created, so the temporary file cannot be written there.
    gPreferences.BookFolder = (folder / "missing").string();
    SetModalRunner([](QDialog&) { return int(QDialog::Accepted); });
    window->ImportPGNFromClipboard();
    SetModalRunner(previous);
    EXPECT_EQ(ShownTexts().back(), "A temporary file for pasting PGN could not be created.");
}

TEST_F(PGNImportWindowTest, SingleGameShowsNoSummaryAndEndsOnTheNovelty)
{
    Open("one.4MD", true);
    {
        // The inner block closes the stream, so the whole game is on disk before the import reads
        // it.
        std::ofstream file(File("one.pgn"));
        file << "[Event \"x\"]\n\n1. e4 c5 2. Nf3 d6 *\n";
    }
    std::vector<std::string> seen;
    const TModalRunner previous = SetModalRunner([&](QDialog& d) {
        seen.push_back(d.objectName().toStdString());
        return int(QDialog::Accepted);
    });
    window->ImportPGNGameFrom(File("one.pgn"));
    SetModalRunner(previous);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "PGNImportSummaryDialog"), 0);
    EXPECT_EQ(window->fLastImportSummary[2], "1");
    // A new ebook: the novelty is the game's first move, and the window shows the position it leads to.
    EXPECT_GE(window->fNumberOfPliesPlayed, 1);
    // Past notations count from 1, so entry 1 is the first ply.
    EXPECT_EQ(window->fPastNotations[1].str(), "e4");
}

TEST(PGNImportSummaryTest, ElapsedTime)
{
    EXPECT_EQ(ElapsedTimeText(0), "0:00");
    // Seconds are padded to two digits: 65 is one minute and 5 seconds, "1:05". Minutes are not
    // padded.
    EXPECT_EQ(ElapsedTimeText(65), "1:05");
    EXPECT_EQ(ElapsedTimeText(600), "10:00");
}

} // namespace
