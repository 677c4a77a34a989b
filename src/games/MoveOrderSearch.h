#pragma once
// The search for all move orders: every sequence of moves by which the games of a game
// tree reach a target position from the initial position, found by walking backward
// through the tree's moves leading in, depth first, on an explicit stack. An order that
// only extends a shorter order found is dropped (a game following it follows the shorter
// one too). GUI-free: the caller hands in how to process events and whether to stop.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "DiagramTypes.h"
#include "Parser.h"

class TTreeBook01;

class TMoveOrderSearch {
public:
    static constexpr int kMaxStackDepth = 500;
    static constexpr int kMaxRepetitions = 3;
    static constexpr std::size_t kMaxOrderLength = 255;
    static constexpr std::size_t kPrefixCompareLength = 240;

    explicit TMoveOrderSearch(TTreeBook01& tree);

    // Walks back from target. line holds the undo records of the plies that led from the
    // initial position to target (ply 1 first); where the tree knows no move leading into
    // a board, the line's ply at that depth is taken instead.
    void Run(const ChessBoardType& target, const std::vector<TUnMove>& line);

    // Called at the start, after each order found, at the end and, unless
    // fEventsOnlyAfterOrders, whenever about 50 ms of walking have passed.
    std::function<void()> fProcessEvents;
    std::function<bool()> fStopRequested;
    // Called with the number found after each order appended.
    std::function<void(int found)> fOrderFound;
    bool fEventsOnlyAfterOrders = false;

    std::vector<std::string> fEncodedMoveOrders;
    std::vector<std::string> fLiteralMoveOrders;
    // Every order appended, in order (also those a later shorter order made redundant).
    std::vector<std::string> fMemoLines;
    std::int64_t fBoardsPushed = 0;
    std::uint64_t fMaxEventGapMs = 0;

private:
    struct Level {
        ChessBoardType Board;
        std::vector<TUnMove> UnMoves;
        int Processing = 0;   // 1-based: the move leading in taken back to reach the next level
    };

    void ReadUnMoves(Level& level, int depth, const std::vector<TUnMove>& line);
    void RecordMoveOrder();
    void ProcessEvents();
    bool Stopped();
    int Repetitions(const ChessBoardType& board) const;

    TTreeBook01& fTree;
    TChessParser fParser;
    ChessBoardType fStartingChessBoard;
    std::vector<Level> fStack;   // index 0 is depth 1
    bool fDone = false;
    std::uint64_t fLastEvents = 0;
};

// The board before the move the undo record describes, from the board after it.
ChessBoardType TakeBackUnMove(const ChessBoardType& after, const TUnMove& move);
// The move an undo record describes, its promotion piece read from the board after it.
ChessMoveType MoveOfUnMove(const TUnMove& move, const ChessBoardType& after);
// "1.e4 e5 2.Nf3 ": the move text of each move in the position before it.
std::string LiteralMoveOrder(TChessParser& parser, const std::vector<ChessBoardType>& boardsBefore,
                             const std::vector<ChessMoveType>& moves);
