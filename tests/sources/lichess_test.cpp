#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

#include "Book45.h"
#include "EbookWindowRegistry.h"
#include "HttpClient.h"
#include "LichessDownloads.h"
#include "LoopbackHttpServer.h"
#include "MainWindow.h"
#include "RunProgram.h"
#include "ShellTestSupport.h"

using namespace shelltest;

namespace {

// A game shaped as the service exports it: its tags, clock comments.
std::string ExportedGame(const std::string& white, const std::string& black)
{
    return "[Event \"Rated Blitz game\"]\n[Site \"https://lichess.org/abcd1234\"]\n[Date \"2024.01.02\"]\n"
           "[White \"" + white + "\"]\n[Black \"" + black + "\"]\n[Result \"1/2-1/2\"]\n[UTCDate \"2024.01.02\"]\n"
           "[WhiteElo \"1850\"]\n[BlackElo \"1832\"]\n[TimeControl \"180+2\"]\n[Termination \"Normal\"]\n\n"
           "1. e4 { [%clk 0:03:00] } c6 { [%clk 0:03:00] } 2. Nc3 d5 3. Nf3 Bg4 4. h3 Bxf3 5. Qxf3 e6 "
           "6. d4 Nd7 7. Bd3 dxe4 8. Nxe4 Ngf6 9. O-O Nxe4 10. Qxe4 Nf6 1/2-1/2\n\n\n";
}
constexpr int kGamePositions = 21;   // 20 plies and the start

class Lichess : public FreshAccount {
protected:
    void SetUp() override
    {
        FreshAccount::SetUp();
        SetModalRunner([](QDialog&) { return int(QDialog::Accepted); });   // the options of pasted PGN
        fServer.Server().Get(R"(/api/games/user/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
            if (fHold)
                return fServer.HoldAnswer(request, response);
            response.status = fStatus;
            response.set_content(fAnswer, "application/x-chess-pgn");
        });
        fServer.Start();
        fEnvironment.Set("ORVANTA_LICHESS_SERVER", fServer.BaseUrl());
        static const bool installed = (InstallLichessDownloads(), true);
        (void)installed;
        fForm = std::make_unique<TORVMainForm>();
        fDialogs->TakeShown();
        fDownloads = LichessDownloadsOf(*fForm);
        ASSERT_NE(fDownloads, nullptr);
        for (const char* name : {"White.4MD", "Black.4MD"}) {
            TBook45 book;
            ASSERT_TRUE(book.CreateDatabase((Ebooks() / name).string()));
        }
        gPreferences.LichessHandle = "MagnusFan";
        gPreferences.LichessWhiteRepertoire = (Ebooks() / "White.4MD").string();
        gPreferences.LichessBlackRepertoire = (Ebooks() / "Black.4MD").string();
        gPreferences.LichessPGNFile = (Ebooks() / "My Lichess Games.PGN").string();
        gPreferences.LichessAddGamesToPGNFile = true;
    }
    void TearDown() override
    {
        fForm->close();
        fForm.reset();
        FreshAccount::TearDown();
    }
    fs::path Ebooks() const { return DataFolder() / "Ebooks"; }
    // Runs the menu command and waits until the download has ended and been handled.
    void LoadLastGame()
    {
        fDownloads->AskToLoadLastLichessGame();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !fDownloads->LoadLastLichessGameTaskTimer->isActive() && !fDownloads->DownloadRunning(); },
            20000));
        QTest::qWait(300);   // the two 100 ms pauses before the import
    }
    int Positions(const char* ebook)
    {
        fForm->EbookWindowRegistry()->CloseAllEbookWindows();
        TBook45 book;
        book.OpenDatabase((Ebooks() / ebook).string());
        return book.NumberOfPositions();
    }
    std::string Status() const { return fDownloads->LoadingLichessLastGameDialog->StatusText->text().toStdString(); }

    TLoopbackHttpServer fServer;
    std::string fAnswer;
    int fStatus = 200;
    bool fHold = false;   // a silent server
    ScopedScriptedDialogs fDialogs;
    std::unique_ptr<TORVMainForm> fForm;
    TLichessDownloads* fDownloads = nullptr;
};

} // namespace

TEST_F(Lichess, TheLastGameGoesIntoTheRepertoireOfTheColourPlayedAndThePGNFile)
{
    struct Row {
        const char* name;
        std::string white, black;
        const char* ebook;
    };
    const Row rows[] = {
        {"as White", "MagnusFan", "Opponent", "White.4MD"},
        {"as Black, in other letter case", "Opponent", "magnusfan", "Black.4MD"},
    };
    int games = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fAnswer = ExportedGame(row.white, row.black);
        LoadLastGame();
        EXPECT_EQ(Texts(fDialogs->TakeShown()), std::vector<std::string>{});
        EXPECT_FALSE(fDownloads->LoadingLichessLastGameDialog->isVisible());
        EXPECT_EQ(Positions(row.ebook), kGamePositions);
        ++games;
        const std::string pgn = ReadText(gPreferences.LichessPGNFile);
        EXPECT_TRUE(pgn.starts_with("\n[Event "));   // one empty line first, also in a new file
        const std::string tool = FindProgram({"/usr/games/pgn-extract", "pgn-extract"});
        ASSERT_FALSE(tool.empty()) << "pgn-extract is missing (Debian package pgn-extract)";
        const std::string report = RunProgram(tool, {"-r", gPreferences.LichessPGNFile}, "", true);
        const std::string counted = std::to_string(games) + (games == 1 ? " game" : " games") + " matched out of " +
                                    std::to_string(games);
        EXPECT_NE(report.find(counted), std::string::npos)
            << report;
    }
    EXPECT_EQ(Positions("White.4MD"), kGamePositions);   // the Black game went elsewhere

    const auto requests = fServer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Path, "/api/games/user/MagnusFan?max=1");
}

TEST_F(Lichess, FailedDownloadsImportAndAppendNothing)
{
    struct Row {
        const char* name;
        int status;
        std::string answer;
        std::string shown;   // the loading window's text, or the message
    };
    const Row rows[] = {
        {"not found", 404, "<html>no such user</html>",
         "The process failed with \nError Exception class name = HTTP404\n  message = HTTP/1.1 404 Not Found"},
        {"too many requests", 429, "slow down",
         "The process failed with \nError Exception class name = HTTP429\n  message = HTTP/1.1 429 Too Many Requests"},
        {"server error", 500, "<html>oops</html>",
         "The process failed with \nError Exception class name = HTTP500\n  message = HTTP/1.1 500 Internal Server Error"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fStatus = row.status;
        fAnswer = row.answer;
        LoadLastGame();
        EXPECT_EQ(Status(), row.shown);
        EXPECT_TRUE(fDownloads->LoadingLichessLastGameDialog->isVisible());
        EXPECT_EQ(fDownloads->LoadingLichessLastGameDialog->StopButton->text(), "Close");
        fDownloads->LoadingLichessLastGameDialog->StopButton->click();
        EXPECT_FALSE(fDownloads->LoadingLichessLastGameDialog->isVisible());
    }
    // An empty answer and a game of others: no game of the user.
    fStatus = 200;
    for (const std::string& answer : {std::string(), ExportedGame("Someone", "Else")}) {
        fAnswer = answer;
        LoadLastGame();
        EXPECT_EQ(Texts(fDialogs->TakeShown()),
                  std::vector<std::string>{"The downloaded file does not contain a game played by MagnusFan."});
    }
    // A silent server, past a short stall time-out.
    fHold = true;
    fDownloads->LichessNetHTTPRequest().StallTimeoutMs = 300;
    LoadLastGame();
    EXPECT_NE(Status().find("class name = CURLE_OPERATION_TIMEDOUT"), std::string::npos) << Status();
    fHold = false;
    // A body cut before its Content-Length.
    {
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return fServer.ArrivedCount() == 1; }, 10000));
    fDownloads->AskToLoadLastLichessGame();
    EXPECT_EQ(Texts(fDialogs->TakeShown()), std::vector<std::string>{"A Lichess download is already running."});
    fDownloads->LoadingLichessLastGameDialog->StopButton->click();
    EXPECT_FALSE(fDownloads->DownloadRunning());
    EXPECT_FALSE(fDownloads->LoadingLichessLastGameDialog->isVisible());
    EXPECT_EQ(Texts(fDialogs->TakeShown()), std::vector<std::string>{});
}

TEST_F(Lichess, SetupDialogChecksItsFields)
{
    gPreferences.LichessHandle.clear();
    TConfigureLichessDialog& setup = *fDownloads->ConfigureLichessDialog;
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
    SetModalRunner([&](QDialog& dialog) {
        EXPECT_EQ(setup.WhiteFileNameLabel->text(), "<not set>");
        setup.LichessHandleEdit->setText("  Mag nus ");
        setup.OKButton->click();
        setup.EditWhiteGamesEbookSpeedButton->click();
        setup.OKButton->click();
        setup.EditBlackGamesEbookSpeedButton->click();
        setup.SpeedButton1->click();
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
    EXPECT_EQ(LichessLastGameAddress("a/b?max=9#x"), fServer.BaseUrl() + "/api/games/user/a%2Fb%3Fmax%3D9%23x?max=1");
}
