// The search for all move orders on a tree of pgn-medium, checked independently: stockfish
// replays every order found to the target position, and the games whose index move code
// begins with one of the orders are the games pgn-extract's positional matching (-x)
// finds for that position.

#include "ExtractSelection.h"
#include "GameTreeFile.h"
#include "GamesTestSupport.h"
#include "MoveCode.h"
#include "MoveOrderSearch.h"
#include "RunProgram.h"
#include "Utils.h"

using namespace gamestest;

namespace {

// Turns a move into the engine's notation: squares 14 and 34 give "e2e4", as the remainder by 10
// is the file and the quotient the rank. Black's pieces are numbered six above White's, so the
// remainder by 6 gives the same letter for both colours.
std::string Uci(const ChessMoveType& m)
{
    std::string s = {char('a' + m.FromSquare % 10), char('1' + m.FromSquare / 10), char('a' + m.ToSquare % 10),
                     char('1' + m.ToSquare / 10)};
    if (m.PromotionPiece != 0)
        s += "nbrq"[(m.PromotionPiece - kWhiteKnight) % 6];
    return s;
}

// Stockfish's FEN after the moves, without the move counters.
std::string StockfishPosition(const std::string& stockfish, const std::string& uciMoves)
{
    // The engine reads its commands from standard input: set the position, print it with "d",
    // quit.
    const std::string out = RunProgram(stockfish, {}, "position startpos moves " + uciMoves + "\nd\nquit\n");
    const std::size_t at = out.find("Fen: ");
    if (at == std::string::npos)
        return "no Fen line: " + out;
    // The 5 skips "Fen: ", and the length ends the text before the line feed.
    std::istringstream fen(out.substr(at + 5, out.find('\n', at) - at - 5));
    // Reading four fields leaves out the move counters, which depend on the order of moves. After
    // d4 Nf6 c4 e6 Nc3 the half-move counter is 1, but after c4 e6 Nc3 Nf6 d4 it is 0, although
    // the position is the same.
    std::string board, side, castling, ep;
    fen >> board >> side >> castling >> ep;
    return board + " " + side + " " + castling + " " + ep;
}

class MoveOrdersRealData : public IndexTest {};

TEST_F(MoveOrdersRealData, OrdersReachTheTargetAndFindThePgnExtractPositionMatches)
{
    const std::string stockfish = FindProgram({"/usr/games/stockfish", "stockfish"});
    ASSERT_FALSE(stockfish.empty()) << "stockfish is missing (Debian package stockfish)";
    const fs::path source = DataDir() / "pgn-medium" / "gnuchess-book-medium.pgn";
    ASSERT_TRUE(fs::exists(source)) << "missing data folder " << source.parent_path();
    const fs::path pgn = fRoot / "medium.pgn";
    // The index is written beside the PGN file, so the converter works on a copy and the data
    // folder stays unchanged.
    fs::copy_file(source, pgn);
    TPGNIndexMaker maker;
    ASSERT_TRUE(maker.Convert(pgn.string()));
    const std::vector<IndexRow> rows = ReadIndexRows(fRoot / "medium.TK4");
    const fs::path treeFile = fRoot / "medium.TKT";
    MakeTreeOfGames(pgn.string(), treeFile);
    TTreeBook01 tree;
    tree.OpenDatabase(treeFile.string());
    ExtractSelection extract;
    ASSERT_TRUE(extract.Load(pgn));

    // Targets reached after 4 to 8 plies, most of them by transpositions in these games.
    const std::vector<std::vector<std::string>> targets = {
        {"e4", "c5", "Nf3", "d6"},
        {"d4", "Nf6", "c4", "e6", "Nc3"},
        {"c4", "e6", "Nc3", "Nf6", "d4"},
        {"d4", "d5", "c4", "e6", "Nc3", "Nf6"},
        {"e4", "e6", "d4", "d5", "Nc3", "Nf6", "Bg5"},
        {"d4", "Nf6", "c4", "g6", "Nc3", "Bg7", "e4", "d6"},
    };
    for (const auto& target : targets) {
        std::string line, uciLine;
        TChessParser parser;
        std::vector<TUnMove> unMoves;
        for (std::size_t i = 0; i < target.size(); ++i) {
            parser.SetNotation(target[i]);
            ASSERT_TRUE(parser.NotationIsLegal()) << target[i];
            // The board and the move are copied before MakeMoveNotation changes the parser.
            // MakeUnMove needs the old board, but the two refresh squares as they stand after the
            // move.
            const ChessBoardType before = *parser.GetBoard();
            const ChessMoveType move = parser.GetChessMove();
            parser.MakeMoveNotation();
            unMoves.push_back(MakeUnMove(before, move, parser.RefreshSquare1, parser.RefreshSquare2));
            // A move number goes before White's moves, at even i: the first target becomes "1.e4
            // c5 2.Nf3 d6 ". The same line without numbers, in engine notation, is built next to
            // it.
            line += (i % 2 == 0 ? std::to_string(i / 2 + 1) + "." : std::string()) + target[i] + " ";
            uciLine += Uci(move) + " ";
        }
        SCOPED_TRACE(line);
        TMoveOrderSearch search(tree);
        search.Run(*parser.GetBoard(), unMoves);
        // One order would be just the line played; a second one proves that the walk found a
        // transposition.
        ASSERT_GT(search.fEncodedMoveOrders.size(), 1u);
        const std::string wanted = StockfishPosition(stockfish, uciLine);
        for (const std::string& order : search.fEncodedMoveOrders) {
            std::vector<ChessMoveType> moves;
            ASSERT_TRUE(MovesFromMoveCode(order, moves)) << order;
            std::string uci;
            for (const ChessMoveType& m : moves)
                uci += Uci(m) + " ";
            EXPECT_EQ(StockfishPosition(stockfish, uci), wanted) << uci;
        }

        Offsets byOrder;
        for (const IndexRow& row : rows)
            for (const std::string& order : search.fEncodedMoveOrders)
                if (row.MoveOrder.starts_with(order.substr(0, 30)))
                    byOrder.insert(row.FilePosition);
        const Offsets byPosition = extract.SelectedByPosition(fRoot, line);
        // Both directions are compared: a game found only by its order points to a wrong order,
        // one found only by its position to an order the walk missed. The text names the game in
        // either case.
        std::vector<std::string> differences;
        for (const std::int64_t o : byOrder)
            if (!byPosition.contains(o))
                differences.push_back("only by order: " + extract.fPrinted[extract.GameAt(o)]);
        for (const std::int64_t o : byPosition)
            if (!byOrder.contains(o))
                differences.push_back("only by position: " + extract.fPrinted[extract.GameAt(o)]);
        EXPECT_TRUE(differences.empty()) << differences.size() << " differences, first:\n" << differences.front();
        // Without this, two empty results would agree and the comparison would prove nothing.
        EXPECT_FALSE(byOrder.empty());
    }
}

} // namespace
