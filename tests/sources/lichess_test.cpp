/*
 * Drives the Lichess downloads against a local test server and checks what they leave behind:
 * positions in the White and Black ebooks, the PGN file, the preferences and the messages shown.
 * The fixture supplies the server, the main window's downloads object and the scripted dialogs. A
 * test typically sets the server's answer or holds it back, starts a command, and then compares
 * the messages from TakeShown, which also empties the list, so each check sees only what came
 * since the last one. Dialogs are operated from inside a modal runner, which clicks their buttons
 * and returns the result.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTableWidget>
#include <QTimer>

#include <memory>

#include "ChessDiagram2D.h"
#include "EbookWindow.h"
#include "LichessTestSupport.h"
#include "Parser.h"
#include "PositionInformation.h"
#include "Utils.h"
#include "ZarthFunctionDialogs.h"

using namespace lichesstest;

namespace {

// TEST_F names the suite after the fixture class, so this empty subclass gives the tests the suite
// name Lichess.
class Lichess : public lichesstest::LichessFixture {};

} // namespace

TEST_F(Lichess, TheLastGameGoesIntoTheRepertoireOfTheColourPlayedAndThePGNFile)
{
    struct Row {
        const char* name;
        std::string white, black;
        const char* ebook;
    };
    // The second row has "magnusfan" where the first has "MagnusFan": the player's name must match
    // without regard to letter case, and the game must then go to Black.4MD.
    const Row rows[] = {
        {"as White", "MagnusFan", "Opponent", "White.4MD"},
        {"as Black, in other letter case", "Opponent", "magnusfan", "Black.4MD"},
    };
    // The PGN file is kept from row to row, so the expected report grows with it: "1 game matched
    // out of 1" after the first row, "2 games matched out of 2" after the second.
    int games = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetAnswer(ExportedGame(row.white, row.black));
        LoadLastGame();
        EXPECT_EQ(Texts(fDialogs->TakeShown()), std::vector<std::string>{});
        EXPECT_FALSE(fDownloads->LoadingLichessLastGameDialog->isVisible());
        EXPECT_EQ(Positions(row.ebook), kGamePositions);
        ++games;
        const std::string pgn = ReadText(gPreferences.LichessPGNFile);
        EXPECT_TRUE(pgn.starts_with("\n[Event "));   // one empty line first, also in a new file
        const std::string tool = FindProgram({"/usr/games/pgn-extract", "pgn-extract"});
        ASSERT_FALSE(tool.empty()) << "pgn-extract is missing (Debian package pgn-extract)";
        // With -r pgn-extract only checks the games and reports on them, so a second, independent
        // parser judges whether the appended text is well-formed PGN.
        const std::string report = RunProgram(tool, {"-r", gPreferences.LichessPGNFile}, "", true);
        const std::string counted = std::to_string(games) + (games == 1 ? " game" : " games") + " matched out of " +
                                    std::to_string(games);
        EXPECT_NE(report.find(counted), std::string::npos)
            << report;
    }
    EXPECT_EQ(Positions("White.4MD"), kGamePositions);   // the Black game went elsewhere

    const auto requests = fServer.Requests();
    // One request for each row; the assertion also guards the indexing below.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Path, "/api/games/user/MagnusFan?max=1");
}

// Goes through the kinds of failure one after another without resetting the files between them, so
// the three checks at the end cover them all at once.
TEST_F(Lichess, FailedDownloadsImportAndAppendNothing)
{
    // After a failed transfer the loading window stays open with the reason, and its Stop button
    // reads "Close". Clicking it hides the window, so the next row starts without it.
    for (const THttpFailureRow& row : HttpFailureRows()) {
        SCOPED_TRACE(row.name);
        SetAnswer(row.answer, row.status);
        LoadLastGame();
        EXPECT_EQ(Status(), row.shown);
        EXPECT_TRUE(fDownloads->LoadingLichessLastGameDialog->isVisible());
        EXPECT_EQ(fDownloads->LoadingLichessLastGameDialog->StopButton->text(), "Close");
        fDownloads->LoadingLichessLastGameDialog->StopButton->click();
        EXPECT_FALSE(fDownloads->LoadingLichessLastGameDialog->isVisible());
    }
    // An empty answer and a game of others: no game of the user.
    for (const std::string& answer : {std::string(), ExportedGame("Someone", "Else")}) {
        // Here the transfer itself succeeds, so the outcome is told in a message instead of in the
        // loading window's status.
        SetAnswer(answer);
        LoadLastGame();
        EXPECT_EQ(Texts(fDialogs->TakeShown()),
                  std::vector<std::string>{"The downloaded file does not contain a game played by MagnusFan."});
    }
    // A silent server, past a short stall time-out.
    fHold = true;
    // The held server sends nothing, so the stall time-out is what ends this transfer; 300 ms
    // keeps the wait short.
    fDownloads->LichessNetHTTPRequest().StallTimeoutMs = 300;
    LoadLastGame();
    EXPECT_NE(Status().find("class name = CURLE_OPERATION_TIMEDOUT"), std::string::npos) << Status();
    fHold = false;
    // A body cut before its Content-Length.
    {
        // The header promises 5000 bytes but the game is shorter, and curl reports a transfer that
        // closes early as CURLE_PARTIAL_FILE. The address is looked up when a download starts, so
        // changing the environment here is enough to redirect the next one.
        TRawReplyServer cut("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + ExportedGame("MagnusFan", "X"));
        fEnvironment.Set("ORVANTA_LICHESS_SERVER", cut.BaseUrl());
        LoadLastGame();
        EXPECT_NE(Status().find("class name = CURLE_PARTIAL_FILE"), std::string::npos) << Status();
    }
    // Nothing listens.
    fEnvironment.Set("ORVANTA_LICHESS_SERVER", "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()));
    LoadLastGame();
    EXPECT_NE(Status().find("class name = CURLE_COULDNT_CONNECT"), std::string::npos) << Status();
    EXPECT_FALSE(fs::exists(gPreferences.LichessPGNFile));
    EXPECT_EQ(Positions("White.4MD"), 0);
    EXPECT_EQ(Positions("Black.4MD"), 0);
}

TEST_F(Lichess, ASecondStartIsRefusedAndStopEndsASilentDownload)
{
    fHold = true;
    fDownloads->AskToLoadLastLichessGame();
    // Waits until the request has reached the server, so that the second start below surely meets
    // a running download.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fServer.ArrivedCount() == 1; }, 10000));
    fDownloads->AskToLoadLastLichessGame();
    EXPECT_EQ(Texts(fDialogs->TakeShown()), std::vector<std::string>{"A Lichess download is already running."});
    // The stop has to take effect within the click: the checks below run without handling further
    // events, and stopping must not bring up a message.
    fDownloads->LoadingLichessLastGameDialog->StopButton->click();
    EXPECT_FALSE(fDownloads->DownloadRunning());
    EXPECT_FALSE(fDownloads->LoadingLichessLastGameDialog->isVisible());
    EXPECT_EQ(Texts(fDialogs->TakeShown()), std::vector<std::string>{});
}

TEST_F(Lichess, SetupDialogChecksItsFields)
{
    gPreferences.LichessHandle.clear();
    TConfigureLichessDialog& setup = *fDownloads->ConfigureLichessDialog;
    // The answers of the file picker in the order the buttons are clicked below: White ebook,
    // Black ebook, PGN file. They are copied here because the preferences they come from are
    // cleared next. Each pick removes the front entry, so there must be no fourth pick.
    std::vector<std::string> picks = {gPreferences.LichessWhiteRepertoire, gPreferences.LichessBlackRepertoire,
                                      (Ebooks() / "a.PGN").string()};
    setup.fPickFile = [&](const std::string&, const std::string&) {
        const std::string file = picks.front();
        picks.erase(picks.begin());
        return file;
    };
    gPreferences.LichessWhiteRepertoire.clear();
    gPreferences.LichessBlackRepertoire.clear();
    gPreferences.LichessPGNFile.clear();
    gPreferences.LichessAddGamesToPGNFile = false;
    std::vector<std::string> shown;
    // OK is clicked three times, and each time one more field is filled. The first click stops at
    // the missing White ebook, the second at the missing Black one, the third is accepted. The
    // blanks in "  Mag nus " go too, inside the name as well as around it, which leaves "Magnus".
    SetModalRunner([&](QDialog& dialog) {
        EXPECT_EQ(setup.WhiteFileNameLabel->text(), "<not set>");
        setup.LichessHandleEdit->setText("  Mag nus ");
        setup.OKButton->click();
        setup.EditWhiteGamesEbookSpeedButton->click();
        setup.OKButton->click();
        setup.EditBlackGamesEbookSpeedButton->click();
        setup.SpeedButton1->click();
        // The box was cleared through the preference above, so it is choosing a PGN file that
        // ticks it.
        EXPECT_TRUE(setup.AddGameToPGNFileCheckBox->isChecked());
        setup.OKButton->click();   // "a.PGN" with its folder is long enough, and need not exist
        return dialog.result();
    });
    fDownloads->AskToLoadLastLichessGame();
    EXPECT_EQ(Texts(fDialogs->TakeShown()),
              (std::vector<std::string>{"Lichess Load Last Game has not been set up yet.",
                                        "The White repertoire ebook does not exist.",
                                        "The Black repertoire ebook does not exist."}));
    EXPECT_EQ(setup.LichessHandleEdit->text(), "Magnus");
    EXPECT_EQ(gPreferences.LichessHandle, "Magnus");
    EXPECT_EQ(gPreferences.LichessBlackRepertoire, (Ebooks() / "Black.4MD").string());
    EXPECT_EQ(gPreferences.LichessPGNFile, (Ebooks() / "a.PGN").string());
    EXPECT_TRUE(gPreferences.LichessAddGamesToPGNFile);
    EXPECT_FALSE(fDownloads->DownloadRunning());   // no download after the setup
    // Reserved characters are percent-encoded, "/" to %2F, "?" to %3F, "=" to %3D and "#" to %23.
    // The handle thus stays one path segment and its "max=9" cannot displace the real "max=1".
    EXPECT_EQ(LichessLastGameAddress("a/b?max=9#x"), fServer.BaseUrl() + "/api/games/user/a%2Fb%3Fmax%3D9%23x?max=1");

    // A chosen file whose name holds a line break is refused: the preferences could not keep it.
    TPreZarthFunctionLichessDialog& prepare = *fDownloads->PreZarthFunctionLichessDialog;
    const std::string broken = (Ebooks() / "a\rb.4MD").string();
    setup.fPickFile = prepare.fPickFile = [&](const std::string&, const std::string&) { return broken; };
    prepare.fPickNewFile = [&](const std::string&, const std::string&) { return broken; };
    // Two buttons of the setup dialog and three of the preparation dialog pick the broken name,
    // which makes the five refusals expected below.
    SetModalRunner([&](QDialog& dialog) {
        if (&dialog == &setup) {
            setup.EditWhiteGamesEbookSpeedButton->click();
            setup.SpeedButton1->click();
        } else {
            prepare.EditWhiteGamesEbookSpeedButton->click();
            prepare.SpeedButton2->click();
            prepare.Button1->click();
        }
        // Returning Accepted rather than a cancel lets the checks below look at what an accepted
        // dialog leaves in the preferences.
        return int(QDialog::Accepted);
    });
    fDownloads->AskToConfigureLichess();
    fDownloads->PreZarthFunctionLichessDialog->Execute();
    const std::string refused = kLineBreakRefused;
    EXPECT_EQ(Texts(fDialogs->TakeShown()), std::vector<std::string>(5, refused));
    EXPECT_EQ(gPreferences.LichessWhiteRepertoire, (Ebooks() / "White.4MD").string());
    EXPECT_EQ(gPreferences.LichessPGNFile, (Ebooks() / "a.PGN").string());
    EXPECT_EQ(gPreferences.ZarthPGNFile.find('\r'), std::string::npos);
    EXPECT_EQ(gPreferences.ZarthWhiteRepertoire.find('\r'), std::string::npos);
}

// Only the service's user-name alphabet: "." and ".." would change the request's path.
TEST_F(Lichess, HandlesOutsideTheUserNameAlphabetAreRefusedByBothDialogsAndBothCommands)
{
    const std::string refused = "A Lichess name holds only letters, digits, \"_\" and \"-\".";
    TConfigureLichessDialog& setup = *fDownloads->ConfigureLichessDialog;
    TPreZarthFunctionLichessDialog& prepare = *fDownloads->PreZarthFunctionLichessDialog;
    // The other settings are made valid, so that the handle is the one thing left to refuse.
    gPreferences.ZarthWhiteRepertoire = gPreferences.LichessWhiteRepertoire;
    gPreferences.ZarthBlackRepertoire = gPreferences.LichessBlackRepertoire;
    gPreferences.ZarthAddGamesToPGNFile = false;
    gPreferences.ZarthGameSource = kZarthGameSourceLichess;
    // Besides the plain path and query characters, the list has dots already percent-encoded, a
    // letter outside ASCII, and a dot between letters that are valid by themselves.
    for (const char* handle : {".", "..", "a/b", "x?max=9", "%2e%2e", "Ma\u00efa", "a.b"}) {
        SCOPED_TRACE(handle);
        SetModalRunner([&](QDialog& dialog) {
            if (&dialog == &setup) {
                setup.LichessHandleEdit->setText(handle);
                setup.OKButton->click();
            } else if (&dialog == &prepare) {
                prepare.ZarthHandleEdit->setText(handle);
                prepare.OKButton->click();
            }
            return dialog.result();
        });
        // A QDialog keeps its last result, and the runner returns that result after the click.
        // Without this reset, an earlier acceptance could pass for the outcome of a refused OK.
        setup.setResult(QDialog::Rejected);
        fDownloads->AskToConfigureLichess();
        prepare.setResult(QDialog::Rejected);
        fDownloads->AskToZarthFunctionLichess();
        // A handle stored by an edited preferences file starts nothing either.
        gPreferences.LichessHandle = handle;
        fDownloads->AskToLoadLastLichessGame();
        gPreferences.ZarthHandle = handle;
        fDownloads->ZarthFunction();
        // One refusal from each of the four ways in: the setup dialog, the preparation dialog, the
        // last-game command and ZarthFunction.
        EXPECT_EQ(Texts(fDialogs->TakeShown()), (std::vector<std::string>{refused, refused, refused, refused}));
        EXPECT_FALSE(fDownloads->DownloadRunning());
    }
    EXPECT_EQ(fServer.Requests().size(), 0u);
}

// The window the game went into shows where the import ended: the board, the move list,
// the side to move and the opening name all of the same position, also after a game of
// another opening in the same window.
TEST_F(Lichess, TheWindowShowsThePositionTheImportEndedIn)
{
    const fs::path codexaFile = fRoot / "codexa.4MD";
    {
        // The block closes this book before the same file is opened again below as the codexa.
        TBook45 book;
        ASSERT_TRUE(book.CreateDatabase(codexaFile.string()));
        book.OpenDatabase(codexaFile.string());
        for (const auto& [move, name] : {std::pair{"e4", "B00 King's Pawn"}, std::pair{"d4", "A40 Queen's Pawn"}}) {
            TChessParser parser;
            parser.SetNotation(move);
            ASSERT_TRUE(parser.NotationIsLegal());
            parser.MakeMoveNotation();
            TPositionInformation info;
            // The name is stored as the comment of the position after the move, so "B00 King's
            // Pawn" belongs to the board after 1.e4, not to the starting position.
            info.Board = *parser.GetBoard();
            std::vector<std::string> comments{name};
            book.UpdateEverything(info, &comments);
        }
    }
    TBook45 codexa;
    codexa.OpenDatabase(codexaFile.string());
    TBook45* const previousCodexa = gCodexaBook;
    gCodexaBook = &codexa;
    gPreferences.UseCodexaDescriptions = true;
    gPreferences.LichessAddGamesToPGNFile = false;
    struct Row {
        const char* moves;
        const char* grid;
        const char* opening;
    };
    // The user plays Black, so the import of "1. e4 c5" ends before Black's reply: one ply played,
    // "1.e4" in the grid, "B" on move. The label puts two blanks after the code, where the stored
    // comment has one. The second row reuses the window, so anything left from 1.e4 would show.
    for (const Row& row : {Row{"1. e4 c5", "1.e4", "B00  King's Pawn"}, Row{"1. d4 c5", "1.d4", "A40  Queen's Pawn"}}) {
        SCOPED_TRACE(row.moves);
        SetAnswer("[Event \"Rated Blitz game\"]\n[White \"Opponent\"]\n[Black \"MagnusFan\"]\n[Result \"*\"]\n\n" +
                  std::string(row.moves) + " *\n");
        LoadLastGame();
        EXPECT_EQ(Texts(fDialogs->TakeShown()), std::vector<std::string>{});
        TEbookWindow* window = fForm->EbookWindowRegistry()->GetEbookWindowByFileName(gPreferences.LichessBlackRepertoire);
        ASSERT_NE(window, nullptr);
        // Called directly instead of waiting for the window's refresh timer, so the panes are up
        // to date for the checks.
        window->DelayedRefresh();
        ASSERT_EQ(window->fNumberOfPliesPlayed, 1);
        EXPECT_TRUE(BoardsAreEqual(window->fChessDiagram->GetBoard(), *window->fParser->GetBoard()));
        // fPastBoards[0] is the board before the first move, so index 1 is the board after the
        // single ply asserted above.
        EXPECT_TRUE(BoardsAreEqual(window->fChessDiagram->GetBoard(), window->fPastBoards[1]));
        EXPECT_EQ(window->PastMovesGrid->item(0, 0)->text().toStdString(), row.grid);
        EXPECT_EQ(window->OnMovePane->text().toStdString(), "B");
        EXPECT_EQ(window->ECODescriptionLabel->text().toStdString(), row.opening);
    }
    // The windows are closed while gCodexaBook still points to an open book; the old pointer is
    // put back before the local codexa goes out of scope.
    fForm->EbookWindowRegistry()->CloseAllEbookWindows();
    gCodexaBook = previousCodexa;
}

// Only the games the import took reach the user's PGN file; an import that did not run
// (its options cancelled) judged nothing, and the game is added as it came.
TEST_F(Lichess, TheGameGoesToThePGNFileOnlyWhenTheImportTookIt)
{
    struct Row {
        const char* name;
        std::string answer;
        bool cancel;
        std::vector<std::string> shown;
        bool appended;
    };
    const std::string noBlackKing = "[Event \"Rated Blitz game\"]\n[White \"MagnusFan\"]\n[Black \"Opponent\"]\n"
                                    "[Result \"*\"]\n[SetUp \"1\"]\n[FEN \"8/8/8/8/8/8/8/K7 w - - 0 1\"]\n\n1. Ka2 *\n";
    const std::string folder = Ebooks().string() + "/";
    // The second row uses the same unreadable game as the first, so cancelling the options is the
    // only difference and alone turns "appended" from false to true.
    const Row rows[] = {
        {"a game the import refused", noBlackKing, false,
         {"The [FEN] tag on line 6 could not be read; that game was skipped.",
          "No downloaded game could be imported, so none was added to this PGN file: " + folder +
              "\r1 game was cut at a move that could not be read, or skipped; the first on line 6."},
         false},
        {"the options cancelled", noBlackKing, true, {}, true},
        {"a whole game", ExportedGame("MagnusFan", "Opponent"), false, {}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Removed before each row, so that the file's existence afterwards speaks for this row
        // alone; removing a file that is not there is no error.
        fs::remove(gPreferences.LichessPGNFile);
        SetModalRunner([&](QDialog&) { return int(row.cancel ? QDialog::Rejected : QDialog::Accepted); });
        SetAnswer(row.answer);
        LoadLastGame();
        EXPECT_EQ(Texts(fDialogs->TakeShown()), row.shown);
        EXPECT_EQ(fs::exists(gPreferences.LichessPGNFile), row.appended);
        if (row.appended) {
            // Compares the whole file: one empty line, then the answer unchanged, even for the
            // game whose FEN the import would have refused.
            EXPECT_EQ(ReadText(gPreferences.LichessPGNFile), "\n" + row.answer);
        }
    }
}
