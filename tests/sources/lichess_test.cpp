#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

#include "LichessTestSupport.h"

using namespace lichesstest;

namespace {

class Lichess : public lichesstest::LichessFixture {};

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
        SetAnswer(answer);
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
