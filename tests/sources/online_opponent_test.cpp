// The preparation against an online opponent, from the menu to the comparison ebook of the
// repertoire window, against a loopback server shaped as the service's export.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <chrono>
#include <map>
#include <set>
#include <sstream>

#include "ApplicationMenu.h"
#include "ChessPosition.h"
#include "EbookWindow.h"
#include "GameFilesForm.h"
#include "LichessTestSupport.h"
#include "ZarthFunctionDialogs.h"

using namespace lichesstest;

namespace {

// Looks for the tool at its Debian path first, then by bare name. When neither is found the test
// is marked as failed but goes on, and the caller gets an empty string.
std::string PgnExtractTool()
{
    const std::string tool = FindProgram({"/usr/games/pgn-extract", "pgn-extract"});
    EXPECT_FALSE(tool.empty()) << "pgn-extract is missing (Debian package pgn-extract)";
    return tool;
}

// The first `count` games of the medium data set, each with a clock comment after its first
// move as the service writes them.
std::string RealGames(int from, int count)
{
    // `from` counts from zero, so RealGames(10, 1) gives the eleventh game. A range that runs past
    // the end of the data set gives fewer games, not an error.
    const std::string all = ReadText(ORVANTA_DATA_DIR "/pgn-medium/gnuchess-book-medium.pgn");
    std::vector<std::string> games;
    // Cuts the text at each "[Event " that begins a line. The search matches the line break before
    // the tag, and `next + 1` leaves that break with the earlier game, so the next piece starts
    // exactly at its bracket. The last piece runs to the end of the text, and npos then ends the
    // loop.
    for (std::size_t at = all.find("[Event "); at != std::string::npos;) {
        const std::size_t next = all.find("\n[Event ", at + 1);
        games.push_back(all.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at));
        at = next == std::string::npos ? next : next + 1;
    }
    std::string text;
    for (int i = from; i < from + count && i < static_cast<int>(games.size()); ++i) {
        std::string game = games[i];
        // Needs a move text that begins on its own line with the number and the move joined: in
        // "1.e4 e5" the first space after the number ends White's move, and the clock comment goes
        // in front of e5.
        const std::size_t moves = game.find("\n1.");
        const std::size_t firstMoveEnd = game.find(' ', moves + 1);
        game.insert(firstMoveEnd, " { [%clk 0:03:00] }");
        text += game + "\n";
    }
    return text;
}

// pgn-extract names the en-passant square after every double step; the ebook keeps it only
// when a pawn of the side to move stands beside the pawn that stepped.
std::string EnPassantOnlyWhenCapturable(const std::string& placement, const std::string& side, std::string enPassant)
{
    // Without a target square there is no file letter to read below, so "-" goes straight back.
    if (enPassant == "-")
        return enPassant;
    // The array starts uninitialised. Only a placement that describes all eight ranks in full
    // gives every square a value before it is read.
    char squares[8][8];   // [rank 0..7 from 8 to 1][file]
    int rank = 0, file = 0;
    for (char c : placement) {
        if (c == '/') {
            ++rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            // A digit stands for a run of empty squares. They are written out as blanks so that
            // the file index stays right for the pieces after them: "3p4" puts the pawn at index
            // 3, the d-file.
            for (int i = 0; i < c - '0'; ++i)
                squares[rank][file++] = ' ';
        } else {
            squares[rank][file++] = c;
        }
    }
    // After 1.e4 the tool gives "e3" with Black to move: the target file is 4, and d4 and f4 are
    // searched for a black pawn. There is none, so the result is "-". With a black pawn on d4,
    // "e3" would be kept.
    const int targetFile = enPassant[0] - 'a';
    const int pawnRank = side == "w" ? 3 : 4;   // rank 5 for White's capture, rank 4 for Black's
    const char capturer = side == "w" ? 'P' : 'p';
    // A target on the a-file or h-file has a neighbour on one side alone; the range test keeps the
    // other index off the board.
    for (int f : {targetFile - 1, targetFile + 1})
        if (f >= 0 && f < 8 && squares[pawnRank][f] == capturer)
            return enPassant;
    return "-";
}

// Every position of the games' main lines as pgn-extract gives it, placement to en passant.
std::set<std::string> PositionsByPgnExtract(const std::string& pgn, const fs::path& folder)
{
    // The games go through a file in the given folder, and a later call with the same folder
    // writes to the same path.
    const fs::path file = folder / "positions.pgn";
    WriteText(file, pgn);
    std::istringstream lines(RunProgram(PgnExtractTool(), {"-s", "-Wepd", file.string()}, "", false));
    // A set, because the games share their opening positions: the size counts distinct positions,
    // not moves played.
    std::set<std::string> positions;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string placement, side, castling, enPassant;
        // Lines with fewer than four fields, such as the empty ones between games, are skipped.
        // Anything after the fourth field is ignored, so move counters or opcodes cannot make
        // equal positions differ.
        if (fields >> placement >> side >> castling >> enPassant)
            positions.insert(placement + " " + side + " " + castling + " " +
                             EnPassantOnlyWhenCapturable(placement, side, enPassant));
    }
    return positions;
}

// Gives each test the preferences of a user who prepares as White against Rival, and answers modal
// dialogs in code so that none waits for a person. Tests change single preferences, start the
// command through Prepare() or the menu, then look at the request path, the messages shown, the
// windows and the opponent's ebook.
class OnlineOpponent : public LichessFixture {
protected:
    void SetUp() override
    {
        LichessFixture::SetUp();
        // A fatal assertion in the base SetUp leaves that function alone, so without this test the
        // code below would go on with a fixture that is half built.
        if (HasFatalFailure())
            return;
        // Records the name of every modal dialog, then lets fPrepare play the user in the
        // preparation dialog. Other dialogs, and the preparation dialog while fPrepare is empty,
        // count as accepted at once.
        SetModalRunner([this](QDialog& dialog) {
            fModals.push_back(dialog.objectName().toStdString());
            if (fPrepare && dialog.objectName() == "PreZarthFunctionLichessDialog")
                return fPrepare(static_cast<TPreZarthFunctionLichessDialog&>(dialog));
            // The cast is needed because a lambda with a deduced return type must return the same
            // type everywhere, and fPrepare returns int.
            return int(QDialog::Accepted);
        });
        // The states pass quickly; what is shown and in which order is the same.
        fDownloads->ZarthFunctionLichessTimer->setInterval(20);
        fDownloads->ZarthStatusPauseMs = 10;
        TProgramPreferencesRecord& p = gPreferences;
        p.ZarthHandle = "Rival";
        // This is the user's own colour. The opponent then has Black, and the request asks for
        // games with color=black.
        p.ZarthPlayingWhite = true;
        p.ZarthWhiteRepertoire = (Ebooks() / "White.4MD").string();
        p.ZarthBlackRepertoire = (Ebooks() / "Black.4MD").string();
        // The limits that grow with the number of games rest on this value: tests that set 2 ms
        // per game get 200 ms on top of the base limit.
        p.ZarthGameMaximum = 100;
        p.ZarthIncludeBulletGames = p.ZarthIncludeBlitzGames = p.ZarthIncludeRapidGames = true;
        p.ZarthIncludeClassicalGames = p.ZarthIncludeCorrespondenceGames = true;
        // Both additions are off, so a plain run writes neither to the repertoire nor to a PGN
        // file. Tests about the PGN file switch theirs on.
        p.ZarthAddNewMovesToRepertoire = false;
        p.ZarthAddGamesToPGNFile = false;
        p.ZarthPGNFile = (Ebooks() / "Rival.PGN").string();
        p.ZarthGameSource = kZarthGameSourceLichess;
        GameFilesWindow().ClearTheList();
    }
    void TearDown() override
    {
        // The list is emptied after the test as well as before it, so that paths under this test's
        // folder do not stay listed for the next one.
        GameFilesWindow().ClearTheList();
        LichessFixture::TearDown();
    }
    // Runs the preparation (without its dialog) and waits until its import is over.
    void Prepare()
    {
        // ZarthFunction() returns while the work is still going on; qWaitFor runs the event loop,
        // which the timers and the download need to proceed. A time-out here is a fatal failure
        // that leaves Prepare() but not the calling test.
        fDownloads->ZarthFunction();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !fDownloads->ZarthFunctionBusy(); }, 30000));
    }
    std::string Loading() const
    {
        // Read from the label itself, so the last state or error message can still be checked
        // after the run has ended.
        return fDownloads->ZarthFunctionLoadingLichessDialog->StatusText->text().toStdString();
    }
    std::string LastPath()
    {
        // Gives an empty string when the server has had no request yet, which then fails a
        // comparison with an expected path.
        const auto requests = fServer.Requests();
        return requests.empty() ? "" : requests.back().Path;
    }
    TEbookWindow* WhiteWindow() const
    {
        // Looks up the White repertoire whichever colour is being prepared. The result is null
        // while no window has that ebook open, so tests assert it before they use it.
        return fForm->EbookWindowRegistry()->GetEbookWindowByFileName(gPreferences.ZarthWhiteRepertoire);
    }
    // The boards of the positions that the opponent's ebook holds, of those given.
    std::set<std::string> HeldPositions(const std::set<std::string>& positions)
    {
        // Opens the opponent's ebook a second time, apart from any window that compares with it,
        // and with updates disallowed before the open so that the check does not alter what it
        // measures.
        TBook45 book;
        book.SetAllowUpdates(false);
        book.OpenDatabase(fDownloads->ZarthFunctionEbookFile());
        std::set<std::string> held;
        // The result is a subset of what was passed in. Equality with the argument means that
        // every given position is held; it does not say that the ebook holds nothing else.
        for (const std::string& epd : positions) {
            ChessBoardType board{};
            TChessPosition position;
            EXPECT_TRUE(position.MakeBoardFromEPD(board, epd)) << epd;
            if (book.BoardExists(board))
                held.insert(epd);
        }
        book.CloseDatabase();
        return held;
    }

    // Names of the modal dialogs in the order they were shown. The list grows through the whole
    // test, so a test that compares it several times clears it in between.
    std::vector<std::string> fModals;
    // Acts as the user in the preparation dialog; its return value becomes the dialog's result, so
    // Rejected stands for Cancel.
    std::function<int(TPreZarthFunctionLichessDialog&)> fPrepare;
};

} // namespace

// Follows two preparations in one program run. The first must fill an ebook and attach it to the
// repertoire window, the second must replace its contents, and pgn-extract supplies the expected
// positions independently of the program's own PGN reader.
TEST_F(OnlineOpponent, TheOpponentsGamesBecomeTheComparisonEbookOfTheRepertoire)
{
    // Through the menu and the dialog, as a new user would.
    gPreferences.ZarthHandle.clear();
    // Handle and White repertoire are emptied, so the request path and the window checked below
    // can come only from what the dialog stores.
    gPreferences.ZarthWhiteRepertoire.clear();
    fPrepare = [&](TPreZarthFunctionLichessDialog& dialog) {
        dialog.ZarthHandleEdit->setText("Rival");
        dialog.PlayingWhiteRadioButton->setChecked(true);
        // Takes the place of the file picker, so it has to be set before the button that opens the
        // picker is clicked.
        dialog.fPickFile = [&](const std::string&, const std::string&) { return (Ebooks() / "White.4MD").string(); };
        dialog.EditWhiteGamesEbookSpeedButton->click();
        dialog.OKButton->click();
        // A QDialog starts with the result Rejected. If OK refused the fields, that value goes
        // back and no download follows.
        return dialog.result();
    };
    const std::string first = RealGames(0, 3);
    SetAnswer(first);
    fForm->ApplicationMenu()->Action("MacMenuPGNPrepareAgainstOnlineOpponent")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fDownloads->ZarthFunctionBusy(); }, 30000));
    EXPECT_EQ(Texts(fDialogs->TakeShown()), std::vector<std::string>{});
    // White for the user turns into color=black for the opponent, and the single bullet choice
    // stands for two kinds of the service, ultrabullet and bullet.
    EXPECT_EQ(LastPath(), "/api/games/user/Rival?max=100&color=black&perfType=ultrabullet,bullet,blitz,rapid,classical,"
                          "correspondence");
    EXPECT_FALSE(fDownloads->ZarthFunctionLoadingLichessDialog->isVisible());
    TEbookWindow* window = WhiteWindow();
    ASSERT_NE(window, nullptr);
    // Fatal, because an open repertoire window alone does not show that the preparation reached
    // its last step, the attached comparison ebook.
    ASSERT_NE(window->fComparisonBook, nullptr);
    const std::set<std::string> firstPositions = PositionsByPgnExtract(first, fRoot);
    // Guards the next check: if the tool gave no positions, two empty sets would be equal and the
    // test would pass without having looked at anything.
    EXPECT_GT(firstPositions.size(), 60u);
    EXPECT_EQ(HeldPositions(firstPositions), firstPositions);

    // The time-outs the preparation set stay on the client, for the next downloads too.
    EXPECT_EQ(fDownloads->LichessNetHTTPRequest().ConnectTimeoutMs, 25000);
    EXPECT_EQ(fDownloads->LichessNetHTTPRequest().StallTimeoutMs, 15000);
    // The last-game command uses the same HTTP client, which is how a reset of the time-outs
    // between the two commands would show up.
    SetAnswer(ExportedGame("MagnusFan", "Opponent"));
    LoadLastGame();
    EXPECT_EQ(fDownloads->LichessNetHTTPRequest().ConnectTimeoutMs, 25000);
    EXPECT_EQ(fDownloads->LichessNetHTTPRequest().StallTimeoutMs, 15000);

    // A second run replaces the ebook the window is comparing with; until its games are
    // imported no other download starts.
    const std::string second = RealGames(10, 1);
    SetAnswer(second);
    fDownloads->ZarthFunction();
    // In this state the download is over but the import is not, so the refusal below must come
    // from the preparation still being busy, not from a running transfer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Loading() == "Importing games..."; }, 30000));
    fDownloads->AskToLoadLastLichessGame();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fDownloads->ZarthFunctionBusy(); }, 30000));
    EXPECT_EQ(Texts(fDialogs->TakeShown()), std::vector<std::string>{"A Lichess download is already running."});
    window = WhiteWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_NE(window->fComparisonBook, nullptr);
    const std::set<std::string> secondPositions = PositionsByPgnExtract(second, fRoot);
    EXPECT_EQ(HeldPositions(secondPositions), secondPositions);
    // Both runs share at least the starting position, so only positions that the second game does
    // not reach can show that the old contents went away.
    std::set<std::string> gone;
    for (const std::string& epd : firstPositions)
        if (!secondPositions.count(epd))
            gone.insert(epd);
    // With nothing in this set the last check would hold even if the old ebook had been kept.
    ASSERT_FALSE(gone.empty());
    EXPECT_EQ(HeldPositions(gone), std::set<std::string>{});
}

// Runs one preparation per row and compares the whole request path, so the order of the parameters
// and of the kinds counts too.
TEST_F(OnlineOpponent, TheQueryAsksForTheOtherColourAndTheChosenKinds)
{
    // The rows are filled by position, so the members must keep this order. `white` is the user's
    // colour and the path holds the opposite one.
    struct Row {
        const char* name;
        bool white;
        int maximum;
        bool bullet, blitz, rapid, classical, correspondence;
        std::string handle, path;
    };
    // With no kind chosen the perfType parameter is left out altogether instead of being sent
    // empty. The limits 1 and 1000 are the ends of the range that the dialog's spin box accepts.
    const Row rows[] = {
        {"for White", true, 1, false, true, false, false, false, "Rival", "/api/games/user/Rival?max=1&color=black&perfType=blitz"},
        {"for Black, bullet and classical", false, 1000, true, false, false, true, false, "Rival",
         "/api/games/user/Rival?max=1000&color=white&perfType=ultrabullet,bullet,classical"},
        {"no kind: no filter", false, 50, false, false, false, false, false, "Rival",
         "/api/games/user/Rival?max=50&color=white"},
        {"rapid and correspondence", true, 7, false, false, true, false, true, "Rival_2-b",
         "/api/games/user/Rival_2-b?max=7&color=black&perfType=rapid,correspondence"},
    };
    // An empty body ends each run right after the download, so the rows need no games and leave no
    // ebook behind for the next one.
    SetAnswer("");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TProgramPreferencesRecord& p = gPreferences;
        p.ZarthPlayingWhite = row.white;
        p.ZarthGameMaximum = row.maximum;
        p.ZarthIncludeBulletGames = row.bullet;
        p.ZarthIncludeBlitzGames = row.blitz;
        p.ZarthIncludeRapidGames = row.rapid;
        p.ZarthIncludeClassicalGames = row.classical;
        p.ZarthIncludeCorrespondenceGames = row.correspondence;
        p.ZarthHandle = row.handle;
        Prepare();
        EXPECT_EQ(LastPath(), row.path);
        // An empty answer: nothing to import, and no temporary ebook is made.
        EXPECT_EQ(Texts(fDialogs->TakeShown()),
                  std::vector<std::string>{"Nothing was downloaded from lichess. Check the player name."});
        EXPECT_FALSE(fs::exists(fDownloads->ZarthFunctionEbookFile()));
    }
}

// Two runs add to the same PGN file. The bytes at the seam are checked directly, and pgn-extract
// counts the games to show that another reader finds each one.
TEST_F(OnlineOpponent, TheGamesAreAddedToThePGNFileWhichJoinsTheGameFiles)
{
    gPreferences.ZarthAddGamesToPGNFile = true;
    const std::string pgn = gPreferences.ZarthPGNFile;
    SetAnswer(RealGames(0, 3));
    Prepare();
    EXPECT_EQ(Texts(fDialogs->TakeShown()), std::vector<std::string>{});
    EXPECT_TRUE(ReadText(pgn).starts_with("[Event "));   // a new file: no empty line first
    const std::string tool = PgnExtractTool();
    // Runs the tool anew at each call, because the file grows between the two counts. The failure
    // output calls it again to show the full report.
    auto counted = [&] { return RunProgram(tool, {"-r", pgn}, "", true); };
    EXPECT_NE(counted().find("3 games matched out of 3"), std::string::npos) << counted();

    SetAnswer(RealGames(20, 1));
    Prepare();
    const std::string text = ReadText(pgn);
    const std::string firstPart = RealGames(0, 3);
    // The first run's text must still fill the start of the file. The eight characters after it
    // are the line break of the empty line and the seven of "[Event ".
    EXPECT_EQ(text.substr(firstPart.size(), 8), "\n[Event ");   // one empty line between
    EXPECT_NE(counted().find("4 games matched out of 4"), std::string::npos) << counted();
    // Listed once, though added twice.
    TGameFilesWindow& games = GameFilesWindow();
    // Fatal, because the next line reads item 0.
    ASSERT_EQ(games.GetNumberOfFiles(), 1);
    EXPECT_EQ(games.GetGameFileNameFromItem(0), pgn);
}

// Takes the preparation through HTTP errors, time-outs, a cut body and a refused connection one
// after the other in the same program, then shows that an ordinary run still works. What must not
// exist is checked once after all the failures, so a leftover from any of them is found.
TEST_F(OnlineOpponent, FailedDownloadsShowTheHelpAndImportNothing)
{
    gPreferences.ZarthAddGamesToPGNFile = true;
    // The state common to all failures: the reason stays in the loading dialog, the help dialog
    // has been shown once, and the Stop button now reads "Close" and hides the dialog. Clearing
    // fModals gives the next case a fresh list.
    auto expectFailed = [&](const std::string& shown) {
        EXPECT_TRUE(Loading().starts_with(shown)) << Loading();
        EXPECT_EQ(fModals, std::vector<std::string>{"ZarthFunctionHelpWithErrorDialog"});
        fModals.clear();
        EXPECT_TRUE(fDownloads->ZarthFunctionLoadingLichessDialog->isVisible());
        EXPECT_EQ(fDownloads->ZarthFunctionLoadingLichessDialog->StopButton->text(), "Close");
        fDownloads->ZarthFunctionLoadingLichessDialog->StopButton->click();
        EXPECT_FALSE(fDownloads->ZarthFunctionLoadingLichessDialog->isVisible());
        EXPECT_EQ(Texts(fDialogs->TakeShown()), std::vector<std::string>{});
    };
    for (const THttpFailureRow& row : HttpFailureRows()) {
        SCOPED_TRACE(row.name);
        SetAnswer(row.answer, row.status);
        Prepare();
        expectFailed(row.shown);
    }
    {
        SCOPED_TRACE("a silent server, past a short time-out");
        fHold = true;
        // Set on fDownloads and not on the client, because a preparation sets the client's
        // time-outs itself when it starts.
        fDownloads->ZarthStallTimeoutMs = 300;
        Prepare();
        expectFailed("The process failed with \nError Exception class name = CURLE_OPERATION_TIMEDOUT");
        fHold = false;
        fDownloads->ZarthStallTimeoutMs = 15000;
    }
    {
        SCOPED_TRACE("a silent server within the stall limit: the total limit, stretched per game asked");
        fHold = true;
        // The base limit of 300 ms grows by 2 ms for each of the 100 games asked: 300 + 200 = 500
        // ms, the number in the expected message. The stall limit is back at 15 seconds and cannot
        // end the request first.
        fDownloads->LichessNetHTTPRequest().TotalTimeoutMs = 300;
        fDownloads->ZarthTimePerGameMs = 2;   // 100 games asked
        Prepare();
        expectFailed("The process failed with \nError Exception class name = CURLE_OPERATION_TIMEDOUT\n  message = "
                     "The request took longer than 500 ms.");
        fHold = false;
        // Goes back to the usual limit, since the client is kept between commands and the cases
        // below would otherwise run under the short one.
        fDownloads->LichessNetHTTPRequest().TotalTimeoutMs = THttpClient::kDefaultTotalTimeoutMs;
        fDownloads->ZarthTimePerGameMs = 100;
    }
    {
        SCOPED_TRACE("a body cut before its Content-Length");
        // The header promises 50000 bytes but two games are all that follows, which curl reports
        // as a partial file. Although whole games have arrived, none of them may be imported.
        TRawReplyServer cut("HTTP/1.1 200 OK\r\nContent-Length: 50000\r\n\r\n" + RealGames(0, 2));
        fEnvironment.Set("ORVANTA_LICHESS_SERVER", cut.BaseUrl());
        Prepare();
        expectFailed("The process failed with \nError Exception class name = CURLE_PARTIAL_FILE");
    }
    {
        SCOPED_TRACE("nothing listens");
        // No listener has this port, so the connection is refused at once and the case does not
        // have to wait for a time-out.
        fEnvironment.Set("ORVANTA_LICHESS_SERVER", "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()));
        Prepare();
        expectFailed("The process failed with \nError Exception class name = CURLE_COULDNT_CONNECT");
    }
    // Adding to the PGN file was switched on for every case above, so its absence shows that the
    // failures stopped before that step.
    EXPECT_FALSE(fs::exists(gPreferences.ZarthPGNFile));
    EXPECT_FALSE(fs::exists(fDownloads->ZarthFunctionEbookFile()));
    EXPECT_EQ(fForm->EbookWindowRegistry()->EbookWindows().size(), 0u);
    EXPECT_EQ(GameFilesWindow().GetNumberOfFiles(), 0);

    // The next command starts afresh.
    fEnvironment.Set("ORVANTA_LICHESS_SERVER", fServer.BaseUrl());
    SetAnswer(RealGames(0, 1));
    Prepare();
    EXPECT_EQ(Texts(fDialogs->TakeShown()), std::vector<std::string>{});
    EXPECT_EQ(fModals, std::vector<std::string>{});
    ASSERT_NE(WhiteWindow(), nullptr);
    EXPECT_NE(WhiteWindow()->fComparisonBook, nullptr);
}

// Puts the last-game command and the preparation through the same two situations: a stop in the
// middle of a body without end, and a server whose certificate nobody vouches for.
TEST_F(OnlineOpponent, BothCommandsStopAnEndlessBodyAndRefuseAnUntrustedServer)
{
    const TSelfSignedCertificate made = MakeSelfSignedCertificate(fRoot);
    ASSERT_TRUE(made.Made) << "openssl is missing or failed (Debian package openssl)";
    TLoopbackHttpServer secure(std::make_unique<httplib::SSLServer>(made.Certificate.c_str(), made.Key.c_str()));
    // The secure server gets the same handlers as the plain one, so the certificate is what makes
    // the difference between the two.
    ServeGames(secure);
    secure.Start();
    gPreferences.ZarthAddGamesToPGNFile = true;

    // `other` is the command that must be refused while `start` is running. `busy` differs because
    // the last-game command counts as running while its timer is active, even when no download is.
    struct Command {
        const char* name;
        std::function<void()> start, other;
        TLoadingLichessLastGameDialog* loading;
        std::function<bool()> busy;
        std::vector<std::string> modalsAfterFailure;
    };
    const Command commands[] = {
        {"last game", [&] { fDownloads->AskToLoadLastLichessGame(); }, [&] { fDownloads->ZarthFunction(); },
         fDownloads->LoadingLichessLastGameDialog,
         [&] { return fDownloads->LoadLastLichessGameTaskTimer->isActive() || fDownloads->DownloadRunning(); },
         {}},
        {"online opponent", [&] { fDownloads->ZarthFunction(); }, [&] { fDownloads->AskToLoadLastLichessGame(); },
         fDownloads->ZarthFunctionLoadingLichessDialog, [&] { return fDownloads->ZarthFunctionBusy(); },
         {"ZarthFunctionHelpWithErrorDialog"}},
    };
    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        fEnvironment.Set("ORVANTA_LICHESS_SERVER", fServer.BaseUrl());
        fEndless = true;
        // The counter is reset before the start, so the wait below sees chunks of this download
        // and not those of the previous command.
        fChunksSent = 0;
        command.start();
        // More than 50 chunks show that the body is really flowing, so Stop is tested in the
        // middle of a transfer and not before the first byte.
        ASSERT_TRUE(QTest::qWaitFor([&] { return fChunksSent > 50; }, 20000));
        command.other();   // refused while this download runs
        EXPECT_EQ(Texts(fDialogs->TakeShown()), std::vector<std::string>{"A Lichess download is already running."});
        // There is no waiting between the click and the checks: the click itself must end the
        // download, hide the dialog and remove the temporary file.
        command.loading->StopButton->click();
        EXPECT_FALSE(fDownloads->DownloadRunning());
        EXPECT_FALSE(command.busy());
        EXPECT_FALSE(command.loading->isVisible());
        EXPECT_FALSE(fs::exists(fDownloads->TemporaryPGNFile()));   // what was written of it is gone
        fEndless = false;

        fEnvironment.Set("ORVANTA_LICHESS_SERVER", secure.SecureBaseUrl());
        command.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !command.busy(); }, 20000));
        const std::string shown = command.loading->StatusText->text().toStdString();
        EXPECT_NE(shown.find("class name = CURLE_PEER_FAILED_VERIFICATION"), std::string::npos) << shown;
        // The two commands report failure differently: the preparation adds its help dialog, while
        // the last-game command leaves the message in its loading dialog alone.
        EXPECT_EQ(fModals, command.modalsAfterFailure);
        fModals.clear();
        command.loading->StopButton->click();
        EXPECT_EQ(Texts(fDialogs->TakeShown()), std::vector<std::string>{});
    }
    // The certificate is rejected during the TLS handshake, before any HTTP request, and with it
    // the player name, is sent.
    EXPECT_EQ(secure.Requests().size(), 0u);   // refused before any request
    EXPECT_EQ(fForm->EbookWindowRegistry()->EbookWindows().size(), 0u);
    EXPECT_FALSE(fs::exists(gPreferences.LichessPGNFile));
    EXPECT_FALSE(fs::exists(gPreferences.ZarthPGNFile));
    EXPECT_FALSE(fs::exists(fDownloads->ZarthFunctionEbookFile()));
}

// Every file of the folder with its bytes.
std::map<std::string, std::string> FilesIn(const fs::path& folder)
{
    // Keyed by full path, so comparing two of these maps reveals added and removed files as well
    // as changed bytes, in subfolders too.
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().string()] = ReadText(entry.path());
    return files;
}

// Hostile servers: an answer that never ends, one that drips a byte at a time inside the
// stall limit and one past the size cap each end in a failure with its message within the
// limit, showing the bytes received meanwhile; the temporary file goes, no file of the user
// changes and the next download works.
TEST_F(OnlineOpponent, HostileServersEndWithAMessageWithinTheLimitAndChangeNoFile)
{
    gPreferences.LichessAddGamesToPGNFile = gPreferences.ZarthAddGamesToPGNFile = true;
    WriteText(gPreferences.LichessPGNFile, ExportedGame("MagnusFan", "Before"));
    WriteText(gPreferences.ZarthPGNFile, ExportedGame("Rival", "Before"));
    // Taken after both PGN files are written, so that they belong to the state that must survive.
    const auto before = FilesIn(Ebooks());
    fDownloads->LastGameMaxBytes = 64 * 1024;
    fDownloads->ZarthMaxBytesPerGame = 1024;   // 100 games asked: 164 KiB in all
    // The time limit of the preparation becomes 800 + 100 × 2 = 1000 ms, while the last-game
    // command keeps the plain 800 ms.
    fDownloads->ZarthTimePerGameMs = 2;
    fDownloads->LichessNetHTTPRequest().TotalTimeoutMs = 800;

    struct Command {
        const char* name;
        std::function<void()> start;
        TLoadingLichessLastGameDialog* loading;
        std::function<bool()> busy;
        // What the messages must quote: 64 × 1024 = 65536 bytes for the last game, and 65536 + 100
        // × 1024 = 167936 bytes for the preparation.
        std::int64_t capBytes, limitMs;
    };
    const Command commands[] = {
        {"last game", [&] { fDownloads->AskToLoadLastLichessGame(); }, fDownloads->LoadingLichessLastGameDialog,
         [&] { return fDownloads->LoadLastLichessGameTaskTimer->isActive() || fDownloads->DownloadRunning(); },
         64 * 1024, 800},
        {"online opponent", [&] { fDownloads->ZarthFunction(); }, fDownloads->ZarthFunctionLoadingLichessDialog,
         [&] { return fDownloads->ZarthFunctionBusy(); }, 164 * 1024, 1000},
    };
    struct Server {
        const char* name;
        std::function<void()> arrange;
        bool timed;   // ends at the time limit, else at the cap
    };
    // The finite answer of 200 KiB is larger than both caps, 64 and 164 KiB, so one body serves
    // both commands. The drip keeps bytes coming, so it has to be ended by the total limit and not
    // by the stall limit.
    const Server servers[] = {
        {"an endless answer", [&] { fEndless = true; }, false},
        {"a slow drip", [&] { fDrip = true; }, true},
        {"an answer past the cap", [&] { SetAnswer(std::string(200 * 1024, 'x')); }, false},
    };
    for (const Command& command : commands) {
        for (const Server& server : servers) {
            SCOPED_TRACE(std::string(command.name) + ", " + server.name);
            server.arrange();
            // The failure message replaces the byte count at the end, so the label is sampled
            // every 10 ms during the run and a single sighting is remembered.
            bool bytesShown = false;
            QTimer watch;
            QObject::connect(&watch, &QTimer::timeout, [&] {
                bytesShown = bytesShown || command.loading->StatusText->text().contains(" bytes received");
            });
            watch.start(10);
            const auto start = std::chrono::steady_clock::now();
            command.start();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !command.busy(); }, 20000));
            const auto elapsed = std::chrono::steady_clock::now() - start;
            // Both modes are switched off before the next server is arranged, as each entry turns
            // on just its own.
            fEndless = fDrip = false;
            const std::string shown = command.loading->StatusText->text().toStdString();
            const std::string expected =
                server.timed ? "CURLE_OPERATION_TIMEDOUT\n  message = The request took longer than " +
                                   std::to_string(command.limitMs) + " ms."
                             : "CURLE_FILESIZE_EXCEEDED\n  message = The answer is larger than " +
                                   std::to_string(command.capBytes) + " bytes.";
            EXPECT_NE(shown.find("The process failed with \nError Exception class name = " + expected), std::string::npos)
                << shown;
            // The five seconds on top allow for a slow machine; they are still far below the 20
            // seconds after which the wait gives up.
            EXPECT_LT(elapsed, std::chrono::milliseconds(command.limitMs + 5000));
            // The lower bound and the byte count are asked of the drip alone. The other two
            // servers can reach the cap before the timer has sampled a progress text.
            if (server.timed) {
                EXPECT_GE(elapsed, std::chrono::milliseconds(command.limitMs));
                EXPECT_TRUE(bytesShown);
            }
            EXPECT_FALSE(fs::exists(fDownloads->TemporaryPGNFile()));
            command.loading->StopButton->click();
            EXPECT_FALSE(command.loading->isVisible());
            fModals.clear();
            EXPECT_EQ(Texts(fDialogs->TakeShown()), std::vector<std::string>{});
            // Compares every byte under the ebook folder with the snapshot, which covers the
            // repertoires and both PGN files at once.
            EXPECT_EQ(FilesIn(Ebooks()), before);
            EXPECT_EQ(fForm->EbookWindowRegistry()->EbookWindows().size(), 0u);
        }
    }

    // The program stays usable: the next download is imported.
    SetAnswer(ExportedGame("MagnusFan", "Opponent"));
    // The small caps and the short time limit are still in force, so this also shows that an
    // ordinary single game fits within them.
    LoadLastGame();
    EXPECT_EQ(Texts(fDialogs->TakeShown()), std::vector<std::string>{});
    EXPECT_EQ(Positions("White.4MD"), kGamePositions);
}

// Covers the refusals of a wrong game source, then one long visit to the dialog in which OK is
// refused four times before it succeeds, and at last a Cancel.
TEST_F(OnlineOpponent, TheDialogChecksItsFieldsAndKeepsThemOnOK)
{
    // The game source: only the service itself is spoken to.
    struct Source {
        TZarthGameSource source;
        const char* message;
    };
    // The second row is a cast number instead of a named source and gets a message of its own.
    // Both are refused at once, so busy can be tested without waiting.
    for (const Source& row : {Source{kZarthGameSourceOtherServer, "This game server is not supported."},
                              Source{static_cast<TZarthGameSource>(7), "ZarthGameSource is hosed."}}) {
        gPreferences.ZarthGameSource = row.source;
        fDownloads->ZarthFunction();
        EXPECT_EQ(Texts(fDialogs->TakeShown()), std::vector<std::string>{row.message});
        EXPECT_FALSE(fDownloads->ZarthFunctionBusy());
    }

    // A reference, not a copy: the checks after the dialog read through it what OK has stored.
    TProgramPreferencesRecord& p = gPreferences;
    p.ZarthGameSource = kZarthGameSourceOtherServer;   // the dialog sets the service
    p.ZarthHandle.clear();
    p.ZarthWhiteRepertoire.clear();
    p.ZarthBlackRepertoire = (Ebooks() / "Gone.4MD").string();
    p.ZarthPGNFile.clear();
    p.ZarthPlayingWhite = false;
    p.ZarthGameMaximum = 999;
    p.ZarthIncludeBlitzGames = p.ZarthIncludeRapidGames = false;
    p.ZarthIncludeClassicalGames = p.ZarthIncludeCorrespondenceGames = false;
    const std::string white = (Ebooks() / "White.4MD").string(), black = (Ebooks() / "Black.4MD").string();
    const std::string newPGN = (Ebooks() / "Games" / "Rival games.PGN").string();
    // The checks at the top show that the dialog starts from the preferences: Black, bullet games,
    // 999 games, and "<not set>" for an ebook path that leads to no file.
    fPrepare = [&](TPreZarthFunctionLichessDialog& dialog) {
        EXPECT_TRUE(dialog.PlayingBlackRadioButton->isChecked());
        EXPECT_TRUE(dialog.BulletGamesCheckBox->isChecked());
        EXPECT_FALSE(dialog.BlitzGamesCheckBox->isChecked());
        EXPECT_EQ(dialog.NumberOfGamesSpinBox->value(), 999);
        EXPECT_EQ(dialog.BlackFileNameLabel->text(), "<not set>");
        EXPECT_EQ(dialog.BlackFolderLabel->text(), "");
        // The spin box clamps to 1 through 1000, so 5000 becomes 1000 and 0 becomes 1. The value
        // 250 is the one that must reach the request.
        dialog.NumberOfGamesSpinBox->setValue(5000);
        EXPECT_EQ(dialog.NumberOfGamesSpinBox->value(), 1000);
        dialog.NumberOfGamesSpinBox->setValue(0);
        EXPECT_EQ(dialog.NumberOfGamesSpinBox->value(), 1);
        dialog.NumberOfGamesSpinBox->setValue(250);
        // Handed out in the order of the clicks, White first and then Black. There is one entry
        // for each of the two picks, and a third call would find the list empty.
        std::vector<std::string> picks = {white, black};
        dialog.fPickFile = [&](const std::string& filter, const std::string&) {
            EXPECT_EQ(filter, "Orvanta Ebooks|*.4MD");
            const std::string file = picks.front();
            picks.erase(picks.begin());
            return file;
        };
        dialog.fPickNewFile = [&](const std::string& extension, const std::string&) {
            EXPECT_EQ(extension, "PGN");
            return newPGN;
        };
        // From here each click on OK is refused for the first field that is still wrong, and one
        // field is put right before the next click. The four messages checked below therefore come
        // in this order: nickname, White ebook, Black ebook, PGN file.
        dialog.ZarthHandleEdit->setText("   ");
        dialog.OKButton->click();
        // The blanks inside the name go as well as those around it: " Ri val " is stored as
        // "Rival".
        dialog.ZarthHandleEdit->setText(" Ri val ");
        dialog.OKButton->click();
        dialog.EditWhiteGamesEbookSpeedButton->click();
        dialog.OKButton->click();
        dialog.SpeedButton1->click();
        dialog.AddGameToPGNFileCheckBox->setChecked(true);
        dialog.OKButton->click();
        dialog.AddGameToPGNFileCheckBox->setChecked(false);
        dialog.Button1->click();   // names a new file and ticks the box
        EXPECT_TRUE(dialog.AddGameToPGNFileCheckBox->isChecked());
        EXPECT_EQ(dialog.PGNFileNameLabel->text(), "Rival games.PGN");
        // Colour and blitz are changed last, so the stored preferences and the request show the
        // final state of the controls and not the one the dialog opened with.
        dialog.PlayingWhiteRadioButton->setChecked(true);
        dialog.BlitzGamesCheckBox->setChecked(true);
        dialog.OKButton->click();
        return dialog.result();
    };
    SetAnswer("");
    fForm->ApplicationMenu()->Action("MacMenuPGNPrepareAgainstOnlineOpponent")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fDownloads->ZarthFunctionBusy(); }, 30000));
    // The first four messages come from the refused clicks, the fifth from the download that
    // followed the accepted one and got an empty answer.
    EXPECT_EQ(Texts(fDialogs->TakeShown()),
              (std::vector<std::string>{"Your opponent's online nickname must be filled in.",
                                        "The White repertoire ebook does not exist.",
                                        "The Black repertoire ebook does not exist.", "The PGN file must be set.",
                                        "Nothing was downloaded from lichess. Check the player name."}));
    EXPECT_EQ(p.ZarthGameSource, kZarthGameSourceLichess);
    EXPECT_EQ(p.ZarthHandle, "Rival");
    EXPECT_TRUE(p.ZarthPlayingWhite);
    EXPECT_EQ(p.ZarthGameMaximum, 250);
    EXPECT_EQ(p.ZarthWhiteRepertoire, white);
    EXPECT_EQ(p.ZarthBlackRepertoire, black);
    // Nobody picked this path in the dialog; the opponent's ebook gets its place in the folder
    // that holds the repertoires.
    EXPECT_EQ(p.ZarthOnlineOpponentRepertoire, (Ebooks() / "OnlineOpponent.4MD").string());
    EXPECT_EQ(p.ZarthPGNFile, newPGN);
    EXPECT_TRUE(p.ZarthAddGamesToPGNFile);
    // Naming the new PGN file also moves the PGN folder preference to that file's folder, stored
    // with a slash at the end.
    EXPECT_EQ(p.PGNFolder, (Ebooks() / "Games").string() + "/");
    EXPECT_EQ(LastPath(), "/api/games/user/Rival?max=250&color=black&perfType=ultrabullet,bullet,blitz");

    // Cancel keeps the preferences and downloads nothing.
    const std::size_t requests = fServer.Requests().size();
    // Fields are changed before the refusal, so unchanged preferences show that edits are stored
    // on OK and not while typing.
    fPrepare = [&](TPreZarthFunctionLichessDialog& dialog) {
        dialog.ZarthHandleEdit->setText("Someone");
        dialog.PlayingBlackRadioButton->setChecked(true);
        return int(QDialog::Rejected);
    };
    fDownloads->AskToZarthFunctionLichess();
    EXPECT_EQ(p.ZarthHandle, "Rival");
    EXPECT_TRUE(p.ZarthPlayingWhite);
    EXPECT_FALSE(fDownloads->ZarthFunctionBusy());
    EXPECT_EQ(fServer.Requests().size(), requests);
}

// Breaks one step after the download at a time, first the PGN file and then the repertoire, and
// checks that the other steps still do their work.
TEST_F(OnlineOpponent, ImportFailuresKeepWhatTheyCan)
{
    SetAnswer(RealGames(0, 2));
    // The PGN file cannot be written: the games are in the comparison ebook all the same,
    // and the file is still offered to the game files.
    gPreferences.ZarthAddGamesToPGNFile = true;
    // The folder does not exist, so the file cannot be created there. The message names the
    // folder, not the file.
    gPreferences.ZarthPGNFile = (Ebooks() / "no such folder" / "Rival.PGN").string();
    Prepare();
    EXPECT_EQ(Texts(fDialogs->TakeShown()),
              std::vector<std::string>{"This PGN file could not be updated with this game: " +
                                       (Ebooks() / "no such folder").string() + "/"});
    ASSERT_NE(WhiteWindow(), nullptr);
    EXPECT_NE(WhiteWindow()->fComparisonBook, nullptr);
    ASSERT_EQ(GameFilesWindow().GetNumberOfFiles(), 1);
    EXPECT_EQ(GameFilesWindow().GetGameFileNameFromItem(0), gPreferences.ZarthPGNFile);

    // The repertoire is gone: the temporary ebook is filled, nothing compares with it.
    gPreferences.ZarthAddGamesToPGNFile = false;
    // Switches to Black so that the removed repertoire is the one needed. The White window from
    // the first part stays open, and its lost comparison can be seen below.
    gPreferences.ZarthPlayingWhite = false;
    fs::remove(gPreferences.ZarthBlackRepertoire);
    Prepare();
    EXPECT_EQ(Texts(fDialogs->TakeShown()),
              (std::vector<std::string>{"This file does not exist.",
                                        "This ebook could not be found: " + Ebooks().string() + "/"}));
    EXPECT_EQ(WhiteWindow()->fComparisonBook, nullptr);   // comparisons were stopped first
    // The server still gives the same two games, so the expected positions are worked out from the
    // same text.
    const std::set<std::string> positions = PositionsByPgnExtract(RealGames(0, 2), fRoot);
    EXPECT_EQ(HeldPositions(positions), positions);
}

// Clicks Stop in the short gap between the end of the download and the start of the import, where
// no transfer is left to cancel and the pending import itself has to be dropped.
TEST_F(OnlineOpponent, StopBeforeTheImportImportsNothing)
{
    // Ten times the pause that SetUp gives, so that the polling wait below can catch the state
    // before the import starts.
    fDownloads->ZarthStatusPauseMs = 100;
    struct Command {
        const char* name;
        std::function<void()> start;
        TLoadingLichessLastGameDialog* loading;
        std::string importing;   // shown once the download is over, before the import
        std::string emptyAnswer;   // the message of a second run that downloads nothing
    };
    const Command commands[] = {
        {"last game", [&] { fDownloads->AskToLoadLastLichessGame(); }, fDownloads->LoadingLichessLastGameDialog,
         "Completed download...", "The downloaded file does not contain a game played by MagnusFan."},
        {"online opponent", [&] { fDownloads->ZarthFunction(); }, fDownloads->ZarthFunctionLoadingLichessDialog,
         "Importing games...", "Nothing was downloaded from lichess. Check the player name."},
    };
    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        // The game names both configured players, so either command would have something to import
        // if Stop did not work.
        SetAnswer(ExportedGame("MagnusFan", "Rival"));
        command.start();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return command.loading->StatusText->text().toStdString() == command.importing; }, 30000));
        command.loading->StopButton->click();
        EXPECT_FALSE(command.loading->isVisible());
        EXPECT_FALSE(fDownloads->DownloadRunning());
        // The next run ends after the dropped import was due: only its own message is shown.
        SetAnswer("");
        command.start();
        // Waits until neither command has anything running or pending, so the same condition
        // serves both rows.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !fDownloads->DownloadRunning() && !fDownloads->ZarthFunctionBusy() &&
                         !fDownloads->LoadLastLichessGameTaskTimer->isActive(); },
            30000));
        // An import that had survived the Stop would show here as a further message, or in the
        // next check as an open repertoire window.
        EXPECT_EQ(Texts(fDialogs->TakeShown()), std::vector<std::string>{command.emptyAnswer});
        EXPECT_EQ(fForm->EbookWindowRegistry()->EbookWindows().size(), 0u);
    }
}
