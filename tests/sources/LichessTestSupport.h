#pragma once
// The Lichess downloads of a main window in a fresh account, against a loopback server that
// answers the service's export path; two repertoire ebooks and the user's PGN file are set.

#include <gtest/gtest.h>

#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Book45.h"
#include "EbookWindowRegistry.h"
#include "HttpClient.h"
#include "LichessDownloads.h"
#include "LoopbackHttpServer.h"
#include "MainWindow.h"
#include "ModalRunner.h"
#include "RunProgram.h"
#include "ShellTestSupport.h"

namespace lichesstest {

using namespace shelltest;

// A game shaped as the service exports it: its tags, clock comments.
inline std::string ExportedGame(const std::string& white, const std::string& black)
{
    return "[Event \"Rated Blitz game\"]\n[Site \"https://lichess.org/abcd1234\"]\n[Date \"2024.01.02\"]\n"
           "[White \"" + white + "\"]\n[Black \"" + black + "\"]\n[Result \"1/2-1/2\"]\n[UTCDate \"2024.01.02\"]\n"
           "[WhiteElo \"1850\"]\n[BlackElo \"1832\"]\n[TimeControl \"180+2\"]\n[Termination \"Normal\"]\n\n"
           "1. e4 { [%clk 0:03:00] } c6 { [%clk 0:03:00] } 2. Nc3 d5 3. Nf3 Bg4 4. h3 Bxf3 5. Qxf3 e6 "
           "6. d4 Nd7 7. Bd3 dxe4 8. Nxe4 Ngf6 9. O-O Nxe4 10. Qxe4 Nf6 1/2-1/2\n\n\n";
}
// Answers of the service with an error page, and what the loading window then shows.
struct THttpFailureRow {
    const char* name;
    int status;
    std::string answer;
    std::string shown;
};
inline const std::vector<THttpFailureRow>& HttpFailureRows()
{
    static const std::vector<THttpFailureRow> rows = {
        {"not found", 404, "<html>no such user</html>",
         "The process failed with \nError Exception class name = HTTP404\n  message = HTTP/1.1 404 Not Found"},
        {"too many requests", 429, "slow down",
         "The process failed with \nError Exception class name = HTTP429\n  message = HTTP/1.1 429 Too Many Requests"},
        {"server error", 500, "<html>oops</html>",
         "The process failed with \nError Exception class name = HTTP500\n  message = HTTP/1.1 500 Internal Server "
         "Error"},
    };
    return rows;
}

inline constexpr int kGamePositions = 21;   // 20 plies and the start

class LichessFixture : public FreshAccount {
protected:
    void SetUp() override
    {
        FreshAccount::SetUp();
        SetModalRunner([](QDialog&) { return int(QDialog::Accepted); });   // the options of pasted PGN
        ServeGames(fServer);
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
    // The service's export path on a server: the answer, a silent server or an endless
    // chunked body, as the test sets them.
    void ServeGames(TLoopbackHttpServer& server)
    {
        server.Server().Get(R"(/api/games/user/(.*))", [this, &server](const httplib::Request& request,
                                                                       httplib::Response& response) {
            if (fHold)
                return server.HoldAnswer(request, response);
            if (fDrip) {
                // One byte of a game at a time, each inside the stall limit.
                response.set_chunked_content_provider("application/x-chess-pgn", [this](size_t offset, httplib::DataSink& sink) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    const std::string game = ExportedGame("MagnusFan", "Opponent");
                    return sink.write(&game[offset % game.size()], 1);
                });
                return;
            }
            if (fEndless) {
                response.set_chunked_content_provider("application/x-chess-pgn", [this](size_t, httplib::DataSink& sink) {
                    const std::string game = ExportedGame("MagnusFan", "Opponent");
                    fChunksSent += sink.write(game.data(), game.size()) ? 1 : 0;
                    return true;
                });
                return;
            }
            std::lock_guard lock(fAnswerMutex);
            response.status = fStatus;
            response.set_content(fAnswer, "application/x-chess-pgn");
        });
    }
    fs::path Ebooks() const { return DataFolder() / "Ebooks"; }
    // Runs the menu command and waits until the download has ended and its game been imported.
    void LoadLastGame()
    {
        fDownloads->AskToLoadLastLichessGame();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !fDownloads->LoadLastLichessGameTaskTimer->isActive() && !fDownloads->DownloadRunning(); },
            20000));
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
    // What the server answers next (its handler runs on the server's thread).
    void SetAnswer(std::string answer, int status = 200)
    {
        std::lock_guard lock(fAnswerMutex);
        fAnswer = std::move(answer);
        fStatus = status;
    }

    std::mutex fAnswerMutex;
    std::string fAnswer;
    int fStatus = 200;
    std::atomic<bool> fHold{false};   // a silent server
    std::atomic<bool> fEndless{false};   // a body that never ends
    std::atomic<bool> fDrip{false};      // a body that never ends, one byte at a time
    std::atomic<int> fChunksSent{0};
    ScopedScriptedDialogs fDialogs;
    std::unique_ptr<TORVMainForm> fForm;
    TLichessDownloads* fDownloads = nullptr;
};


} // namespace lichesstest
