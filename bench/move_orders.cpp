// move_orders TREE.TKT [FILE.pgn]: walks a table of targets back through a game tree and
// prints, per way of processing events, the targets, the orders found, the boards pushed,
// boards per second and the largest gap between two event processings. "timed" is the
// program's rule (events also every ~50 ms of walking), "orders_only" processes events
// only at the start, after each order found and at the end. The orders of both must be
// identical. When TREE.TKT does not exist it is first counted from the games of FILE.pgn.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "GameTreeFile.h"
#include "MoveOrderSearch.h"
#include "TreeBook01.h"
#include "UserDialogs.h"
#include "Utils.h"

namespace {

// A target as Walk needs it: the position the search starts from and the moves that led there, in
// playing order.
struct Target {
    std::vector<ChessBoardType> boards;
    ChessBoardType board;
    std::vector<TUnMove> line;
};

// Plays the SAN moves on a new parser and records each one as an unmove. An illegal move ends the
// program with code 2, so a returned target has exactly one line entry per move given.
Target Play(const std::vector<const char*>& moves)
{
    Target t;
    TChessParser parser;
    for (const char* san : moves) {
        parser.SetNotation(san);
        if (!parser.NotationIsLegal()) {
            std::fprintf(stderr, "illegal move %s\n", san);
            std::exit(2);
        }
        // GetBoard gives a pointer, so the board is copied before MakeMoveNotation: MakeUnMove
        // needs the position the move was played from. The refresh squares, in contrast, are read
        // once the move has been made.
        const ChessBoardType before = *parser.GetBoard();
        const ChessMoveType move = parser.GetChessMove();
        parser.MakeMoveNotation();
        t.line.push_back(MakeUnMove(before, move, parser.RefreshSquare1, parser.RefreshSquare2));
    }
    t.board = *parser.GetBoard();
    return t;
}

struct Totals {
    std::int64_t orders = 0, boards = 0;
    double seconds = 0;
    std::uint64_t maxGapMs = 0;
    std::vector<std::vector<std::string>> found;
};

// Runs a new search per target, so the counters read after Run belong to that target alone.
// Orders, boards and seconds are summed over the targets, while the event gap is the largest of
// any one search.
Totals Walk(TTreeBook01& tree, const std::vector<Target>& targets, bool eventsOnlyAfterOrders)
{
    Totals totals;
    for (const Target& t : targets) {
        TMoveOrderSearch search(tree);
        search.fEventsOnlyAfterOrders = eventsOnlyAfterOrders;
        // The callback is empty, so the time measured is the walk plus the calls themselves, not
        // real event handling.
        search.fProcessEvents = [] {};
        const auto start = std::chrono::steady_clock::now();
        search.Run(t.board, t.line);
        // Only Run lies between the two clock readings; building the search and copying its
        // results are not timed.
        totals.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        totals.orders += static_cast<std::int64_t>(search.fEncodedMoveOrders.size());
        totals.boards += search.fBoardsPushed;
        totals.maxGapMs = std::max(totals.maxGapMs, search.fMaxEventGapMs);
        // One list per target, in target order, which lets main compare two walks with a plain ==.
        totals.found.push_back(search.fEncodedMoveOrders);
    }
    return totals;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: move_orders TREE.TKT [FILE.pgn]\n");
        return 2;
    }
    ScopedScriptedDialogs dialogs;
    const std::filesystem::path treeFile = argv[1];
    // An existing tree file is used as it is, even when a PGN file is also given; delete it to
    // have the tree counted again.
    if (!std::filesystem::exists(treeFile)) {
        if (argc < 3) {
            std::fprintf(stderr, "move_orders: %s does not exist and no PGN file was given\n", argv[1]);
            return 1;
        }
        const auto start = std::chrono::steady_clock::now();
        const auto positions = MakeTreeOfGames(argv[2], treeFile);
        std::printf("tree=%s positions=%zu build_s=%.1f\n", treeFile.c_str(), positions.size(),
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    TTreeBook01 tree;
    tree.OpenDatabase(treeFile.string());

    // Lines of 4 to 16 half-moves. Many can be reached by transposition: the first position also
    // arises from Nf3 d6 e4 c5.
    const std::vector<std::vector<const char*>> lines = {
        {"e4", "c5", "Nf3", "d6"},
        {"c4", "e6", "Nc3", "Nf6", "d4"},
        {"e4", "e6", "d4", "d5", "Nc3", "Nf6", "Bg5"},
        {"c4", "e5", "Nc3", "Nf6", "Nf3", "Nc6", "g3"},
        {"d4", "d5", "c4", "e6", "Nc3", "Nf6", "Bg5", "Be7", "e3", "O-O", "Nf3"},
        {"e4", "c5", "Nf3", "d6", "d4", "cxd4", "Nxd4", "Nf6", "Nc3", "a6"},
        {"d4", "Nf6", "c4", "g6", "Nc3", "Bg7", "e4", "d6", "Nf3", "O-O", "Be2", "e5"},
        {"d4", "Nf6", "c4", "e6", "Nc3", "Bb4", "e3", "O-O", "Bd3", "d5", "Nf3", "c5"},
        {"d4", "d5", "c4", "e6", "Nc3", "Nf6", "Bg5", "Be7", "e3", "O-O", "Nf3", "Nbd7", "Rc1", "c6"},
        {"d4", "Nf6", "c4", "g6", "Nc3", "Bg7", "e4", "d6", "Nf3", "O-O", "Be2", "e5", "O-O", "Nc6", "d5", "Ne7"},
        {"e4", "e5", "Nf3", "Nc6", "Bb5", "a6", "Ba4", "Nf6", "O-O", "Be7", "Re1", "b5", "Bb3", "d6", "c3", "O-O"},
    };
    std::vector<Target> targets;
    for (const auto& l : lines)
        targets.push_back(Play(l));

    const Totals timed = Walk(tree, targets, false);
    const Totals ordersOnly = Walk(tree, targets, true);
    // Taken after both walks, so the peak covers the whole process, including a tree build in this
    // run. Linux gives ru_maxrss in kilobytes, hence the division by 1024 for megabytes.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // The pairs hold pointers, which avoids copying the lists of found orders.
    for (const auto& [name, t] : {std::pair{"timed", &timed}, std::pair{"orders_only", &ordersOnly}})
        std::printf("events=%s targets=%zu orders=%lld boards=%lld seconds=%.2f boards_per_s=%.0f "
                    "max_event_gap_ms=%llu\n",
                    name, targets.size(), static_cast<long long>(t->orders), static_cast<long long>(t->boards),
                    t->seconds, t->seconds > 0 ? static_cast<double>(t->boards) / t->seconds : 0.0,
                    static_cast<unsigned long long>(t->maxGapMs));
    std::printf("identical_orders=%s peak_rss_mb=%.0f\n", timed.found == ordersOnly.found ? "yes" : "no",
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    // The comparison is strict about sequence: the same orders found in a different succession
    // also give exit code 1.
    return timed.found == ordersOnly.found ? 0 : 1;
}
