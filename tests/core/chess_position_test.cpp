/*
 * Tests the packed chess board behind TChessPosition: how a square is stored, how EPD text becomes
 * a board and back, and how a position is brought into its normalised form. Squares are numbered
 * rank * 10 + file, so h1 is 7, a2 is 10 and h8 is 77. The text and normalisation cases come from
 * tables, one named test per row. Boards are compared with memcmp where a stray write has to be
 * noticed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "ChessPosition.h"
#include "TestBoards.h"

namespace {

constexpr const char* kInitialEpd = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

TEST(ChessPosition, CreateHoldsTheInitialPosition)
{
    TChessPosition p;
    EXPECT_EQ(p.GetEPDString(), kInitialEpd);
    EXPECT_EQ(p.PieceOnSquare(Sq("e1")), kWhiteKing);
    EXPECT_EQ(p.PieceOnSquare(Sq("d8")), kBlackQueen);
    // Zero stands for no en-passant square; a1 has the same number but can never be one.
    EXPECT_EQ(p.EnPassantSquare(), 0);
}

TEST(ChessPosition, OffBoardSquares)
{
    // For a negative s the first condition already decides, so the sign of s % 10 does not matter.
    // Between 0 and 77 the gaps are files 8 and 9: 18 and 19 lie between h2 (17) and a3 (20).
    for (int s = -21; s <= 98; ++s) {
        bool off = s < 0 || s > 77 || s % 10 >= 8;
        EXPECT_EQ(SquareIsOffBoard(s), off) << s;
    }
    TChessPosition p;
    const ChessBoardType before = *p.GetBoard();
    // Without a range check 8 would be packed as index 0 * 8 + 8 = 8, which is a2, and 78 as index
    // 64, one past h8. Reads must answer kEmpty and writes must do nothing.
    for (int s : {78, 8, -1, 69, 98, -21}) {
        EXPECT_EQ(p.PieceOnSquare(s), kEmpty) << s;
        p.PutPieceOnSquare(kWhiteQueen, s);
        EXPECT_FALSE(p.SomethingOn(s));
    }
    EXPECT_EQ(std::memcmp(&before, p.GetBoard(), sizeof before), 0);
}

// Where each square lives in the packed words: index rank*8+file, word index/4, first
// square of a word in the top nibble; words little-endian in the raw bytes.
TEST(ChessPosition, SquarePacking)
{
    struct Row {
        const char* square;
        int word;
        int shift;
    };
    // e4 is rank 3, file 4: index 28, word 28 / 4 = 7, and as the first square of its word shift
    // 12. g2 is index 14, the third square of word 3, hence shift 4.
    const Row rows[] = {{"a1", 0, 12}, {"b1", 0, 8}, {"c1", 0, 4}, {"d1", 0, 0},
                        {"e4", 7, 12}, {"h8", 15, 0}, {"a8", 14, 12}, {"g2", 3, 4}};
    for (const Row& r : rows) {
        ChessBoardType b{};
        TChessPosition::PutPieceAt(b, kBlackKing, Sq(r.square));
        for (int w = 0; w < 16; ++w)
            EXPECT_EQ(b.Squares[w], w == r.word ? (kBlackKing << r.shift) : 0) << r.square << " word " << w;
        EXPECT_EQ(TChessPosition::PieceAt(b, Sq(r.square)), kBlackKing);
    }
    ChessBoardType b{};
    TChessPosition::PutPieceAt(b, kWhiteRook, Sq("a1"));   // square 0: high nibble of byte 1
    TChessPosition::PutPieceAt(b, kWhitePawn, Sq("d1"));   // square 3: low nibble of byte 0
    // The first word now holds 0x4001, rook code 4 in the top nibble and pawn code 1 in the
    // lowest; little-endian storage puts 0x01 before 0x40.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&b);
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[1], 0x40);
}

TEST(ChessPosition, SquareOfKingOnMoveAndNoPawns)
{
    TChessPosition p;
    p.SetBoard(BoardFromFen("k7/8/8/8/8/8/8/6K1 w - -"));
    EXPECT_EQ(p.SquareOfKingOnMove(), Sq("g1"));
    EXPECT_TRUE(p.NoPawns());
    // The reader refuses pawns on the outer ranks, so this board needs the unchecked builder. Such
    // pawns do not count, while the one on h2 in the next board does.
    p.SetBoard(UncheckedBoardFromFen("k3P3/8/8/8/8/8/8/p5K1 w - -"));   // pawns on ranks 1 and 8 only
    EXPECT_TRUE(p.NoPawns());
    p.SetBoard(BoardFromFen("k7/8/8/8/8/8/7p/6K1 w - -"));
    EXPECT_FALSE(p.NoPawns());
    p.SetBoard(UncheckedBoardFromFen("k7/8/8/8/8/8/8/8 w - -"));
    // The message is checked too, hence a try block. FAIL returns from the test and is reached
    // only if nothing was thrown.
    try {
        p.SquareOfKingOnMove();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "TChessPosition.SquareOfKingOnMove() has a corrupt position.");
    }
}

struct EpdRow {
    const char* name;
    const char* text;
    bool ok;
    const char* epd;   // what GetEPDString gives afterwards (when ok)
    // The square where the pawn that moved two steps stands, not the one named in the text: e3
    // with Black to move gives 34 (e4), e6 with White to move gives 44 (e5).
    int ep;
};

class MakeBoardFromEPD : public testing::TestWithParam<EpdRow> {};

TEST_P(MakeBoardFromEPD, Reads)
{
    const EpdRow& r = GetParam();
    TChessPosition p;
    ChessBoardType out;
    // A filling that no row would produce, so that a refused text which still wrote into the
    // caller's board shows up.
    std::memset(&out, 0x5A, sizeof out);
    const ChessBoardType untouched = out;
    EXPECT_EQ(p.MakeBoardFromEPD(out, r.text), r.ok);
    if (r.ok) {
        EXPECT_EQ(p.GetEPDString(), r.epd);
        EXPECT_EQ(std::memcmp(&out, p.GetBoard(), sizeof out), 0);
        EXPECT_EQ(out.EnPassantSquare, r.ep);
    } else {
        EXPECT_EQ(std::memcmp(&out, &untouched, sizeof out), 0);
    }
}

// Each rank must hold eight files by itself: p8/7 adds up to the 16 squares of two ranks and is
// still refused. Castling and en-passant fields may be missing, and an en-passant field that does
// not suit the side to move, or is no square at all, is dropped without refusing the text. The
// side to move may stand in check, the other side may not.
const EpdRow kEpdRows[] = {
    {"Initial", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", true, kInitialEpd, 0},
    {"BlackToMoveEpE3", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3", true,
     "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3", 34},
    {"WhiteToMoveEpE3IsNone", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e3", true,
     "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -", 0},
    {"WhiteToMoveEpE6", "4k3/8/8/3Pp3/8/8/8/4K3 w - e6", true, "4k3/8/8/3Pp3/8/8/8/4K3 w - e6", 44},
    {"PlacementAndSideOnly", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b", true,
     "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b - -", 0},
    {"ThreeFields", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w Kq", true,
     "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w Kq -", 0},
    {"DashKeepsRightsCleared", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - Kq 1", true,
     "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -", 0},
    {"TrailingBlankAfterCastling", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq ", true,
     kInitialEpd, 0},
    {"TrailingBlankAfterSide", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w ", true,
     "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -", 0},
    {"TrailingBlanksAfterAll", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -   ", true, kInitialEpd, 0},
    {"TrailingBlankAfterPlacement", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR ", false, "", 0},
    {"NoBlankAtAll", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", false, "", 0},
    {"UpperCaseSide", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR W KQkq -", false, "", 0},
    {"SixtyThreeSquares", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq -", false, "", 0},
    // Texts that are no position: refused where they are read.
    {"NineThenSeven", "1ppppppppp/ppppppp/8/8/8/8/8/K6k w - -", false, "", 0},
    {"RunOfEightFromB", "p8/7/8/8/8/8/8/K6k w - -", false, "", 0},
    {"RunTwoPastH", "pp8/6/8/8/8/8/8/K6k w - -", false, "", 0},
    {"DoubleSlash", "7//8/8/8/8/8/8/K6k w - -", false, "", 0},
    {"SevenRanks", "8/8/8/8/8/8/K6k w - -", false, "", 0},
    {"NineRanks", "8/8/8/8/8/8/8/8/K6k w - -", false, "", 0},
    {"UnknownLetter", "x7/8/8/8/8/8/8/K6k w - -", false, "", 0},
    {"EmptyBoard", "8/8/8/8/8/8/8/8 w - -", false, "", 0},
    {"NoBlackKing", "8/8/8/8/8/8/8/4K3 w - -", false, "", 0},
    {"TwoWhiteKings", "4k3/8/8/8/8/8/8/3KK3 w - -", false, "", 0},
    {"PawnOnFirstRank", "4k3/8/8/8/8/8/8/P3K3 w - -", false, "", 0},
    {"PawnOnLastRank", "p3k3/8/8/8/8/8/8/4K3 b - -", false, "", 0},
    {"SideNotToMoveInCheckByRook", "4k3/8/8/8/8/8/8/4R1K1 w - -", false, "", 0},
    {"RookBesideTheKingToMove", "4k3/8/8/8/8/8/8/4KR2 b - -", true, "4k3/8/8/8/8/8/8/4KR2 b - -", 0},
    {"SideNotToMoveInCheckByQueen", "4k3/8/8/8/Q7/8/8/4K3 w - -", false, "", 0},
    {"SideNotToMoveInCheckByKnight", "4k3/8/3N4/8/8/8/8/4K3 w - -", false, "", 0},
    {"SideNotToMoveInCheckByPawn", "4k3/3P4/8/8/8/8/8/4K3 w - -", false, "", 0},
    {"SideNotToMoveInCheckByBlackPawn", "4k3/8/8/8/8/8/5p2/4K3 b - -", false, "", 0},
    {"SideToMoveInCheckIsFine", "4k3/8/8/8/8/8/5p2/4K3 w - -", true, "4k3/8/8/8/8/8/5p2/4K3 w - -", 0},
    {"BlockedRookGivesNoCheck", "4k3/4p3/8/8/8/8/8/4RK2 w - -", true, "4k3/4p3/8/8/8/8/8/4RK2 w - -", 0},
    {"EpFieldOffRange", "4k3/8/8/8/8/8/8/4K3 w - e4", true, "4k3/8/8/8/8/8/8/4K3 w - -", 0},
    {"EpFieldGarbage", "4k3/8/8/8/8/8/8/4K3 b - zz", true, "4k3/8/8/8/8/8/8/4K3 b - -", 0},
};

// The row's name becomes part of the test name, where GoogleTest accepts only letters, digits and
// underscores and wants no duplicates.
INSTANTIATE_TEST_SUITE_P(Table, MakeBoardFromEPD, testing::ValuesIn(kEpdRows),
                         [](const testing::TestParamInfo<EpdRow>& i) { return std::string(i.param.name); });

// A placement that runs past h1 must not write beyond the 64 squares: the fields after
// the packed squares keep their values.
TEST(ChessPosition, PlacementPastH1WritesNothingOutside)
{
    // A new object has White to move, all four castling rights and no en-passant square; king
    // codes written past the squares would disturb these values.
    TChessPosition p;
    ChessBoardType out{};
    // 71 squares without separators: the placement is cut to 71 characters.
    EXPECT_FALSE(p.MakeBoardFromEPD(out, std::string(71, 'k') + " w - -"));
    EXPECT_TRUE(p.WhiteOnMove());
    EXPECT_TRUE(p.WhiteCanCastleKingside() && p.WhiteCanCastleQueenside());
    EXPECT_TRUE(p.BlackCanCastleKingside() && p.BlackCanCastleQueenside());
    EXPECT_EQ(p.EnPassantSquare(), 0);
    // Here empty squares overrun the rank: three follow the king on h1, and in the next text two
    // follow the king on g1, where only one is left.
    EXPECT_FALSE(p.MakeBoardFromEPD(out, "8/8/8/8/8/8/8/7K3 w - -"));
    EXPECT_FALSE(p.MakeBoardFromEPD(out, "8/8/8/8/8/8/8/6K2 w - -"));
}

// A refused text leaves the position object as it was, squares and fields.
TEST(ChessPosition, RefusedTextKeepsTheFormerBoard)
{
    // The texts break different rules: an unknown side letter, a pawn on h1, no white king. The
    // last two show only once squares have been read, so those must not reach the object before
    // the whole text has passed.
    for (const char* text : {"4k3/8/8/8/8/8/8/4K3 x - -", "4k3/8/8/8/8/8/8/4K2P w - -", "4k3/8/8/8/8/8/8/8 w - -"}) {
        TChessPosition p;
        ChessBoardType out{};
        EXPECT_FALSE(p.MakeBoardFromEPD(out, text)) << text;
        EXPECT_EQ(p.GetEPDString(), kInitialEpd) << text;
    }
}

TEST(ChessPosition, EpdRoundTrip)
{
    const char* fens[] = {
        kInitialEpd,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6",
        "rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b Kq d3",
        "8/8/8/8/8/8/8/k6K b - -",
    };
    for (const char* fen : fens) {
        TChessPosition p;
        ChessBoardType b;
        ASSERT_TRUE(p.MakeBoardFromEPD(b, fen)) << fen;
        EXPECT_EQ(p.GetEPDString(), fen);
        TChessPosition q;
        ChessBoardType c;
        ASSERT_TRUE(q.MakeBoardFromEPD(c, p.GetEPDString().view()));
        EXPECT_EQ(std::memcmp(&b, &c, sizeof b), 0) << fen;
    }
}

struct NormRow {
    const char* name;
    const char* fen;
    bool colours, leftRight, topBottom;
    const char* normalized;   // EPD of the normalised board
};

class Normalization : public testing::TestWithParam<NormRow> {};

TEST_P(Normalization, Decides)
{
    const NormRow& r = GetParam();
    TChessPosition p;
    p.SetBoard(BoardFromFen(r.fen));
    const std::string before = p.GetEPDString().str();
    // Starting from true exposes an output that the call leaves unset, wherever the row expects
    // false.
    bool c = true, lr = true, tb = true;
    p.GetNormalization(c, lr, tb);
    EXPECT_EQ(c, r.colours);
    EXPECT_EQ(lr, r.leftRight);
    EXPECT_EQ(tb, r.topBottom);
    EXPECT_EQ(p.GetEPDString(), before);
    PChessBoardType n = p.GetNormalizedBoard();
    EXPECT_EQ(EpdOf(*n), r.normalized);
    EXPECT_EQ(p.GetEPDString(), before);
    // With nothing to change, the object's own board is returned and not a copy; otherwise the
    // pointer leads to another board, and the position itself stays as it was.
    EXPECT_EQ(n == p.GetBoard(), !r.colours && !r.leftRight && !r.topBottom);
}

// Black to move swaps the colours and turns the ranks round. A king on the left half is then
// mirrored, unless a castling right remains, and without pawns a king on the upper half is turned
// to the lower one. In BlackKingA1AllThree the black king on a1 becomes a white king on a8, is
// mirrored to h8 and turned to h1.
const NormRow kNormRows[] = {
    {"AfterE4ColoursOnly", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -", true, false, false,
     "rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq -"},
    {"KingC1WithPawns", "4k3/p7/8/8/8/8/8/2K5 w - -", false, true, false, "3k4/7p/8/8/8/8/8/5K2 w - -"},
    {"KingC6WithPawns", "4k3/p7/2K5/8/8/8/8/8 w - -", false, true, false, "3k4/7p/5K2/8/8/8/8/8 w - -"},
    {"KingH8NoPawns", "7K/8/8/8/8/8/8/k7 w - -", false, false, true, "k7/8/8/8/8/8/8/7K w - -"},
    {"KingD8NoPawns", "3K4/8/8/8/8/8/8/k7 w - -", false, true, true, "7k/8/8/8/8/8/8/4K3 w - -"},
    {"KingF2NoTransformation", "8/8/8/8/8/8/5K2/k7 w - -", false, false, false, "8/8/8/8/8/8/5K2/k7 w - -"},
    {"BlackToMoveWhiteHasRight", "r3k3/8/8/8/8/8/8/R3K3 b Q -", true, false, false, "r3k3/8/8/8/8/8/8/R3K3 w q -"},
    {"BlackKingA1AllThree", "8/8/8/8/8/8/8/k6K b - -", true, true, true, "8/8/8/8/8/8/8/k6K w - -"},
    {"BlackRightBlocksMirror", "r3k3/8/8/8/8/8/8/2K5 w q -", false, false, false, "r3k3/8/8/8/8/8/8/2K5 w q -"},
    {"EnPassantSquareMapped", "4k3/8/8/8/1pP5/8/8/K7 b - c3", true, false, false, "k7/8/8/1Pp5/8/8/8/4K3 w - c6"},
};

INSTANTIATE_TEST_SUITE_P(Table, Normalization, testing::ValuesIn(kNormRows),
                         [](const testing::TestParamInfo<NormRow>& i) { return std::string(i.param.name); });

// Without a king of the side to move the exception passes on, and the board that was
// turned round for the test is put back first.
TEST(ChessPosition, NormalizationRestoresBoardOnException)
{
    TChessPosition p;
    // Black is to move and has no king. After the colours are swapped the lone king is Black's, so
    // the search for the king of the side to move fails while the board is changed.
    p.SetBoard(UncheckedBoardFromFen("8/8/8/8/8/8/8/K7 b - -"));
    const ChessBoardType before = *p.GetBoard();
    bool c, lr, tb;
    EXPECT_THROW(p.GetNormalization(c, lr, tb), std::runtime_error);
    EXPECT_EQ(std::memcmp(&before, p.GetBoard(), sizeof before), 0);
    EXPECT_THROW(p.GetNormalizedBoard(), std::runtime_error);
    EXPECT_EQ(std::memcmp(&before, p.GetBoard(), sizeof before), 0);
}

} // namespace
