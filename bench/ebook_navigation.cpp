// ebook_navigation EBOOK.4MD PGN: opens the ebook in an ebook window (offscreen) and plays
// 2,000 moves forward and back along the main lines of the PGN's games: forward as typed
// into the move entry, back with the window's back-one-move command. Each move is timed
// from the command to the end of the window's refresh (position read, candidate list
// filled, the delayed refresh run at once instead of after its pause, board and move grid
// painted). Prints moves, p50_ms, p99_ms, max_ms and open_ms (window built, ebook opened,
// first position shown and painted).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include "BenchWindow.h"
#include "ChessDiagram2D.h"
#include "EbookWindow.h"
#include "Globals.h"
#include "MoveTextReplay.h"
#include "Parser.h"
#include "UserDialogs.h"
#include "Utils.h"

namespace {

constexpr int kMoves = 2000;
constexpr int kPliesPerLine = 16;

double MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The window's refresh to its end: the delayed part now, then every posted event and paint,
// and the widgets the refresh let go freed, as the event loop frees them.
void FinishRefresh(TEbookWindow& window)
{
    if (window.DelayedRefreshTimer->isActive())
        window.DelayedRefresh();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

double Percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(share * values.size()));
    return values[at];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: ebook_navigation EBOOK.4MD PGN\n");
        return 2;
    }
    TBenchWindowEnvironment environment(argc, argv);

    const std::string text = ReadWholeFile(argv[2]);
    if (text.empty()) {
        std::fprintf(stderr, "ebook_navigation: cannot read %s\n", argv[2]);
        return 1;
    }

    auto start = std::chrono::steady_clock::now();
    auto* window = new TEbookWindow;
    window->resize(1100, 760);
    window->show();
    if (!window->OpenDatabase(argv[1], false)) {
        std::fprintf(stderr, "ebook_navigation: cannot open %s\n", argv[1]);
        return 1;
    }
    FinishRefresh(*window);
    const double openMs = MillisecondsSince(start);

    std::vector<double> times;
    times.reserve(kMoves);
    MoveTextReader reader(text);
    MoveTextGame game;
    while (static_cast<int>(times.size()) < kMoves && reader.NextGame(game)) {
        const std::vector<std::string_view> moves = MainLineMoves(game);
        int played = 0;
        for (std::string_view san : moves) {
            // Each move forward is played back again; the total stays within kMoves.
            if (played == kPliesPerLine || static_cast<int>(times.size()) + 2 * (played + 1) > kMoves)
                break;
            window->MoveEntryPane->setText(QString::fromUtf8(san.data(), static_cast<int>(san.size())));
            const int before = window->fNumberOfPliesPlayed;
            start = std::chrono::steady_clock::now();
            window->PlayTypedMove();
            FinishRefresh(*window);
            const double ms = MillisecondsSince(start);
            if (window->fNumberOfPliesPlayed != before + 1)
                break;   // a move the window refused ends this line
            times.push_back(ms);
            ++played;
        }
        for (; played > 0; --played) {
            start = std::chrono::steady_clock::now();
            window->BackOnePly();
            FinishRefresh(*window);
            times.push_back(MillisecondsSince(start));
        }
    }
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (times.empty()) {
        std::fprintf(stderr, "ebook_navigation: no move was played\n");
        return 1;
    }
    std::printf("ebook_navigation moves=%zu p50_ms=%.2f p99_ms=%.2f max_ms=%.2f open_ms=%.1f\n", times.size(),
                Percentile(times, 0.50), Percentile(times, 0.99), *std::max_element(times.begin(), times.end()),
                openMs);
    return 0;
}
