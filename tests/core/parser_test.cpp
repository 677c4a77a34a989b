/*
 * Tests the parser that turns moves into notation and notation into moves. A move becomes current
 * through NotationFor, or through SetNotation followed by NotationIsLegal; both leave the position
 * as it is, and MakeMoveNotation then plays the move. If the move was refused, playing it or
 * asking for it throws. Two tables cover writing and reading, and the other tests follow the
 * effects of played moves on castling rights, en passant, promotion and the end of the game.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Parser.h"
#include "TestBoards.h"
#include "Utils.h"

namespace {

TChessParser ParserAt(const char* fen)
{
    TChessParser p;
    p.SetBoard(BoardFromFen(fen));
    return p;
}

// The parser numbers its list from 1 and reports the length in count. The array is shared between
// calls and can hold older entries beyond count, so the valid ones are copied out.
std::vector<std::string> MoveList(TChessParser& p)
{
    int count = 0;
    static TChessNotationArray list;
    p.GetMoveList(count, list);
    std::vector<std::string> out;
    for (int i = 1; i <= count; ++i)
        out.push_back(list[i].str());
    return out;
}

TEST(Parser, MoveListOfTheInitialPosition)
{
    TChessParser p;
    // Origins are taken file by file and from rank 1 upwards within a file, which puts the moves
    // of the b1 knight between those of the a and b pawns.
    const std::vector<std::string> expected = {"a3", "a4", "Nc3", "Na3", "b3", "b4", "c3", "c4", "d3", "d4",
                                               "e3", "e4", "f3", "f4", "Nh3", "Nf3", "g3", "g4", "h3", "h4"};
    EXPECT_EQ(MoveList(p), expected);
}

// Promotions in the order queen, rook, bishop, knight; castling as the king's two-file
// step, after the king's own step in that direction.
TEST(Parser, MoveListOrderWithPromotionsAndCastling)
{
    TChessParser p = ParserAt("1n2k3/P7/8/8/8/8/8/R3K2R w KQ -");
    // On a8 a new queen gives no check, because the knight on b8 stands between it and the king;
    // by taking that knight it does, and so does a rook. The bishop and the knight attack e8 from
    // neither square.
    const std::vector<std::string> expected = {
        "Rb1", "Rc1", "Rd1", "Ra2", "Ra3", "Ra4", "Ra5", "Ra6", "a8=Q", "a8=R", "a8=B", "a8=N",
        "axb8=Q+", "axb8=R+", "axb8=B", "axb8=N", "Kf1", "O-O", "Kd1", "O-O-O", "Ke2", "Kf2", "Kd2",
        "Rg1", "Rf1", "Rh2", "Rh3", "Rh4", "Rh5", "Rh6", "Rh7", "Rh8+"};
    EXPECT_EQ(MoveList(p), expected);
}

// A move and the text it must give; an empty text means that the move is refused. The two switches
// at the end turn the capture and check signs on or off.
struct WriteRow {
    const char* name;
    const char* fen;
    const char* from;
    const char* to;
    PieceType promotion;
    const char* text;
    bool captures = true;
    bool checks = true;
};

class NotationFor : public testing::TestWithParam<WriteRow> {};

TEST_P(NotationFor, Writes)
{
    const WriteRow& r = GetParam();
    TChessParser p = ParserAt(r.fen);
    p.SetIndicateCaptures(r.captures);
    p.SetIndicateChecks(r.checks);
    // NotationFor has to find out whether the move is legal and gives check, and still must leave
    // the position as it was.
    const std::string before = p.GetEPDString();
    const Str255 text = p.NotationFor(Move(r.from, r.to, r.promotion));
    EXPECT_EQ(text, r.text);
    EXPECT_EQ(p.GetEPDString(), before);
    EXPECT_EQ(p.itsNotationIsOK, *r.text != 0);
    // A refused move has no text to read back, so the rest applies to accepted moves only.
    if (*r.text) {
        EXPECT_EQ(p.itsNotation, r.text);
        EXPECT_EQ(p.GetChessMove().FromSquare, Sq(r.from));
        EXPECT_EQ(p.GetChessMove().ToSquare, Sq(r.to));
        // The text reads back as the same move.
        TChessParser q = ParserAt(r.fen);
        q.SetNotation(text.view());
        ASSERT_TRUE(q.NotationIsLegal()) << text.view();
        EXPECT_TRUE(MovesAreEqual(q.GetChessMove(), p.GetChessMove()));
    }
}

constexpr const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// A second piece that can reach the target is told apart by file, then by rank, then by both. With
// knights on b1, b3 and f3 the file b is shared, but rank 1 is not, hence N1d2; with b1, b3 and f1
// both are shared, hence Nb1d2. A pinned knight cannot move and calls for no distinction. Mate is
// written with the check sign.
const WriteRow kWriteRows[] = {
    {"PawnPush", kStart, "e2", "e4", 0, "e4"},
    {"KnightOut", kStart, "g1", "f3", 0, "Nf3"},
    {"OwnPawnInTheWay", kStart, "g1", "e2", 0, ""},
    {"PawnThreeSquares", kStart, "e2", "e5", 0, ""},
    {"EmptyOrigin", kStart, "e4", "e5", 0, ""},
    {"WrongSide", kStart, "e7", "e5", 0, ""},
    {"SameSquare", kStart, "e2", "e2", 0, ""},
    {"KnightsByFile", "4k3/8/8/8/8/5N2/8/1N2K3 w - -", "b1", "d2", 0, "Nbd2"},
    {"RooksByRank", "4k3/8/8/8/8/R7/8/R3K3 w - -", "a1", "a2", 0, "R1a2"},
    {"KnightsByRankFirst", "4k3/8/8/8/8/1N3N2/8/1N2K3 w - -", "b1", "d2", 0, "N1d2"},
    {"KnightsByBoth", "4k3/8/8/8/8/1N6/8/1N2KN2 w - -", "b1", "d2", 0, "Nb1d2"},
    {"QueensByBoth", "k7/8/8/8/8/2Q1Q3/8/2Q1K3 w - -", "c3", "d2", 0, "Qc3d2"},
    {"PinnedKnightNotCounted", "4k3/8/8/8/8/5N2/8/rNK5 w - -", "f3", "d2", 0, "Nd2"},
    {"CaptureMarked", "4k3/8/8/3p4/4P3/8/8/4K3 w - -", "e4", "d5", 0, "exd5"},
    {"CaptureUnmarked", "4k3/8/8/3p4/4P3/8/8/4K3 w - -", "e4", "d5", 0, "ed5", false},
    {"PieceCaptureUnmarked", "4k3/8/8/8/8/5p2/8/4K1N1 w - -", "g1", "f3", 0, "Nf3", false},
    {"PromotionCapture", "3rk3/4P3/8/8/8/8/8/4K3 w - -", "e7", "d8", kWhiteQueen, "exd8=Q+"},
    {"PromotionBlackCodeAccepted", "3rk3/4P3/8/8/8/8/8/4K3 w - -", "e7", "d8", kBlackKnight, "exd8=N"},
    {"PromotionWithoutPiece", "3r4/4P3/8/8/8/8/8/k3K3 w - -", "e7", "e8", 0, ""},
    {"PromotionToKingRefused", "3r4/4P3/8/8/8/8/8/k3K3 w - -", "e7", "e8", kWhiteKing, ""},
    {"BlackPromotion", "4k3/8/8/8/8/8/p7/4K3 b - -", "a2", "a1", kBlackRook, "a1=R+"},
    {"CheckMarked", "4k3/8/8/8/8/8/8/R3K3 w - -", "a1", "a8", 0, "Ra8+"},
    {"CheckUnmarked", "4k3/8/8/8/8/8/8/R3K3 w - -", "a1", "a8", 0, "Ra8", true, false},
    {"MateWrittenAsCheck", "6k1/5ppp/8/8/8/8/8/R3K3 w - -", "a1", "a8", 0, "Ra8+"},
    {"CastleKingside", "4k3/8/8/8/8/8/8/4K2R w K -", "e1", "g1", 0, "O-O"},
    {"CastleQueensideBlack", "r3k3/8/8/8/8/8/8/4K3 b q -", "e8", "c8", 0, "O-O-O"},
    {"CastleGivingCheck", "5k2/8/8/8/8/8/8/4K2R w K -", "e1", "g1", 0, "O-O+"},
    {"CastleWithoutRight", "4k3/8/8/8/8/8/8/4K2R w - -", "e1", "g1", 0, ""},
    // A king away from e1 never castles, whatever the rights say.
    {"KingNotOnE1", "4k3/8/8/8/8/8/8/R5K1 w Q -", "g1", "e1", 0, ""},
    {"KingStepIntoCheck", "4k3/8/8/8/8/8/5r2/4K3 w - -", "e1", "e2", 0, ""},
    {"KingTakesUnprotected", "4k3/8/8/8/8/8/5r2/4K3 w - -", "e1", "f2", 0, "Kxf2"},
    {"EnPassant", "4k3/8/8/3Pp3/8/8/8/4K3 w - e6", "d5", "e6", 0, "dxe6"},
    {"EnPassantSquareWithoutPawn", "4k3/8/8/3P4/8/8/8/4K3 w - e6", "d5", "e6", 0, ""},
};

INSTANTIATE_TEST_SUITE_P(Table, NotationFor, testing::ValuesIn(kWriteRows),
                         [](const testing::TestParamInfo<WriteRow>& i) { return std::string(i.param.name); });

// A text and the move it must be read as. Refused rows leave the later fields at their defaults.
struct ReadRow {
    const char* name;
    const char* fen;
    const char* text;
    bool legal;
    const char* from = "";
    const char* to = "";
    PieceType promotion = 0;
    bool capturing = false;
    bool checking = false;
};

class NotationIsLegal : public testing::TestWithParam<ReadRow> {};

TEST_P(NotationIsLegal, Reads)
{
    const ReadRow& r = GetParam();
    TChessParser p = ParserAt(r.fen);
    const std::string before = p.GetEPDString();
    p.SetNotation(r.text);
    // Setting a text does not judge it; the flag stays false until NotationIsLegal has accepted
    // the text.
    EXPECT_FALSE(p.itsNotationIsOK);
    EXPECT_EQ(p.NotationIsLegal(), r.legal);
    EXPECT_EQ(p.GetEPDString(), before);
    if (!r.legal) {
        // A refusal clears the squares, so no earlier move can be taken for the current one.
        EXPECT_EQ(p.itsChessMove.FromSquare, 0);
        EXPECT_EQ(p.itsChessMove.ToSquare, 0);
        EXPECT_THROW(p.MakeMoveNotation(), EInternalCheck);
        EXPECT_THROW(p.GetChessMove(), EInternalCheck);
        // Refused rows end here, also because their from and to are empty and Sq needs two
        // characters.
        return;
    }
    const ChessMoveType m = p.GetChessMove();
    EXPECT_EQ(m.FromSquare, Sq(r.from));
    EXPECT_EQ(m.ToSquare, Sq(r.to));
    EXPECT_EQ(m.PromotionPiece, r.promotion);
    // A glyph in the text, as in Nf3!?, is skipped and not stored with the move.
    EXPECT_EQ(m.Diacritic, kDiacriticNone);
    EXPECT_EQ(p.itsMoveIsCapturing, r.capturing);
    EXPECT_EQ(p.itsMoveIsChecking, r.checking);
}

// Reading is lenient about form: lower-case piece letters, text after the move, zeros for castling
// and a pawn capture without its rank all pass. It is strict about the position: an ambiguous
// knight move or a promotion without its piece is refused. For castling on the queenside b1 must
// be empty but may be attacked, since the king does not cross it, while an attack on f1 forbids
// castling on the other side.
const ReadRow kReadRows[] = {
    {"PawnPush", kStart, "e4", true, "e2", "e4"},
    {"PawnSingle", kStart, "e3", true, "e2", "e3"},
    {"PawnOntoRankTwo", kStart, "e2", false},
    {"PawnTrailingTextIgnored", kStart, "e4xyz", true, "e2", "e4"},
    {"KnightLowerCase", kStart, "nf3", true, "g1", "f3"},
    {"KnightWithGlyph", kStart, "Nf3!?", true, "g1", "f3"},
    {"TextAfterComma", kStart, "Nf3, with a note", true, "g1", "f3"},
    {"OneCharacter", kStart, "e", false},
    {"Empty", kStart, "", false},
    {"KnightBlocked", kStart, "Ne2", false},
    {"AmbiguousKnights", "4k3/8/8/8/8/5N2/8/1N2K3 w - -", "Nd2", false},
    {"KnightsByFile", "4k3/8/8/8/8/5N2/8/1N2K3 w - -", "Nbd2", true, "b1", "d2"},
    {"KnightsByRank", "4k3/8/8/8/8/5N2/8/1N2K3 w - -", "N3d2", true, "f3", "d2"},
    {"KnightsLongForm", "4k3/8/8/8/8/5N2/8/1N2K3 w - -", "Nf3-d2", true, "f3", "d2"},
    {"WrongDisambiguation", "4k3/8/8/8/8/5N2/8/1N2K3 w - -", "Ncd2", false},
    {"PinnedKnightNotCounted", "4k3/8/8/8/8/5N2/8/rNK5 w - -", "Nd2", true, "f3", "d2"},
    {"OwnPieceOnTarget", kStart, "Nd2", false},
    {"PawnCapture", "4k3/8/8/3p4/4P3/8/8/4K3 w - -", "exd5", true, "e4", "d5", 0, true},
    {"PawnCaptureNoRank", "4k3/8/8/3p4/4P3/8/8/4K3 w - -", "ed", true, "e4", "d5", 0, true},
    {"PawnCaptureNotNeighbour", "4k3/8/8/7p/4P3/8/8/4K3 w - -", "eh5", false},
    {"PawnCaptureTwoFilesAway", "4k3/8/8/7p/6P1/8/8/4K3 w - -", "eh5", false},
    {"AhRefused", "4k3/8/8/7p/6P1/8/8/4K3 w - -", "ah5", false},
    {"PawnCaptureOfNothing", "4k3/8/8/8/4P3/8/8/4K3 w - -", "exd5", false},
    {"EnPassant", "4k3/8/8/3Pp3/8/8/8/4K3 w - e6", "dxe6", true, "d5", "e6", 0, true},
    {"EnPassantMarked", "4k3/8/8/3Pp3/8/8/8/4K3 w - e6", "dxe6ep", true, "d5", "e6", 0, true},
    {"EnPassantSquareWithoutPawn", "4k3/8/8/3P4/8/8/8/4K3 w - e6", "dxe6", false},
    {"EnPassantSquareHoldsKnight", "4k3/8/8/3Pn3/8/8/8/4K3 w - e6", "dxe6", false},
    {"EnPassantBlack", "4k3/8/8/8/3pP3/8/8/4K3 b - e3", "dxe3", true, "d4", "e3", 0, true},
    {"PromotionWithoutPiece", "8/4P3/8/8/8/8/8/k3K3 w - -", "e8", false},
    {"PromotionQueen", "8/4P3/8/8/8/8/8/k3K3 w - -", "e8Q", true, "e7", "e8", kWhiteQueen},
    {"PromotionEqualsQueen", "8/4P3/8/8/8/8/8/k3K3 w - -", "e8=Q", true, "e7", "e8", kWhiteQueen},
    {"PromotionLowerCase", "8/4P3/8/8/8/8/8/k3K3 w - -", "e8=q", true, "e7", "e8", kWhiteQueen},
    {"PromotionLowerCaseKnight", "8/4P3/8/8/8/8/8/k3K3 w - -", "e8=n", true, "e7", "e8", kWhiteKnight},
    {"PromotionLowerCaseBishop", "8/4P3/8/8/8/8/8/k3K3 w - -", "e8=b", true, "e7", "e8", kWhiteBishop},
    {"PromotionKnight", "8/4P3/8/8/8/8/8/k3K3 w - -", "e8=N", true, "e7", "e8", kWhiteKnight},
    {"PromotionToKing", "8/4P3/8/8/8/8/8/k3K3 w - -", "e8=K", false},
    {"PromotionBlack", "4k3/8/8/8/8/8/p7/4K3 b - -", "a1=R+", true, "a2", "a1", kBlackRook, false, true},
    {"PromotionCaptureCheck", "3rk3/4P3/8/8/8/8/8/4K3 w - -", "exd8=Q+", true, "e7", "d8", kWhiteQueen, true, true},
    {"CastleZeros", "4k3/8/8/8/8/8/8/4K2R w K -", "0-0", true, "e1", "g1"},
    {"CastleLowerCase", "4k3/8/8/8/8/8/8/4K2R w K -", "o-o", true, "e1", "g1"},
    {"CastleWithCheckSign", "4k3/8/8/8/8/8/8/4K2R w K -", "O-O+", true, "e1", "g1"},
    {"CastleQueenZeros", "4k3/8/8/8/8/8/8/R3K3 w Q -", "0-0-0", true, "e1", "c1"},
    {"CastleGivesCheck", "5k2/8/8/8/8/8/8/4K2R w K -", "O-O", true, "e1", "g1", 0, false, true},
    {"CastleBlack", "r3k2r/8/8/8/8/8/8/4K3 b kq -", "O-O-O", true, "e8", "c8"},
    {"CastleWithoutRight", "4k3/8/8/8/8/8/8/4K2R w Q -", "O-O", false},
    {"CastleQueenB1Occupied", "4k3/8/8/8/8/8/8/RN2K3 w Q -", "O-O-O", false},
    {"CastleQueenB8Occupied", "rn2k3/8/8/8/8/8/8/4K3 b q -", "O-O-O", false},
    {"CastleQueenB1Attacked", "1r2k3/8/8/8/8/8/8/R3K3 w Q -", "O-O-O", true, "e1", "c1"},
    {"CastleF1Attacked", "4kr2/8/8/8/8/8/8/4K2R w K -", "O-O", false},
    {"CastleF8Attacked", "4k2r/8/8/8/8/8/8/4KR2 b k -", "O-O", false},
    {"CastleOutOfCheck", "4k3/8/8/8/8/8/8/r3K2R w K -", "O-O", false},
    {"CastleIntoCheck", "4k1r1/8/8/8/8/8/8/4K2R w K -", "O-O", false},
    // Rights are not enough: king and rook must stand at home.
    {"CastleKingNotHome", "4k3/8/8/8/8/8/8/3K3R w K -", "O-O", false},
    {"CastleRookNotHome", "4k3/8/8/8/8/8/7R/4K3 w K -", "O-O", false},
    {"CastleCornerHoldsKnight", "4k3/8/8/8/8/8/8/4K2n w K -", "O-O", false},
    {"CastleQueenRookMissing", "4k3/8/8/8/8/8/8/4K3 w Q -", "O-O-O", false},
    {"PieceLetterWithoutTarget", kStart, "N", false},
    {"KingNextToKing", "8/8/8/8/8/3k4/8/3K4 w - -", "Kd2", false},
    {"PinnedPieceStays", "4k3/4r3/8/8/8/8/4B3/4K3 w - -", "Bd3", false},
};

INSTANTIATE_TEST_SUITE_P(Table, NotationIsLegal, testing::ValuesIn(kReadRows),
                         [](const testing::TestParamInfo<ReadRow>& i) { return std::string(i.param.name); });

TEST(Parser, EnPassantSquareOnlyWithAPawnBeside)
{
    TChessParser p;
    PlayLine(p, {"e4"});
    // After e4 no black pawn stands beside e4, so no capture is possible and no square is stored.
    EXPECT_EQ(p.GetBoard()->EnPassantSquare, 0);
    PlayLine(p, {"d5", "e5", "f5"});
    // White's pawn on e5 stands beside f5, so the square is kept, and it is that of the pawn which
    // moved, not f6 behind it.
    EXPECT_EQ(p.GetBoard()->EnPassantSquare, Sq("f5"));
    p.SetNotation("exf6");
    ASSERT_TRUE(p.NotationIsLegal());
    EXPECT_TRUE(p.itsMoveIsCapturing);
    p.MakeMoveNotation();
    // The captured pawn disappears from f5, a square the move's own text does not name, so it is
    // reported for redrawing. The second square is not needed and stays -1.
    EXPECT_EQ(p.RefreshSquare1, Sq("f5"));
    EXPECT_EQ(p.RefreshSquare2, -1);
    EXPECT_EQ(p.PieceOnSquare(Sq("f5")), kEmpty);
    EXPECT_EQ(p.PieceOnSquare(Sq("f6")), kWhitePawn);
    EXPECT_EQ(p.GetEPDString(), "rnbqkbnr/ppp1p1pp/5P2/3p4/8/8/PPPP1PPP/RNBQKBNR b KQkq -");
    // Playing a move uses up the notation, and the next one has to be set and judged afresh.
    EXPECT_EQ(p.itsNotation, "");
    EXPECT_FALSE(p.itsNotationIsOK);
}

TEST(Parser, CastlingPlaysKingAndRook)
{
    // The refresh squares are where the rook came from and went to, lower file first: f1 and h1 on
    // the kingside, a1 and d1 on the queenside.
    struct Row {
        const char* fen;
        const char* text;
        const char* after;
        const char* refresh1;
        const char* refresh2;
    };
    const Row rows[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "O-O", "r3k2r/8/8/8/8/8/8/R4RK1 b kq -", "f1", "h1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "O-O-O", "r3k2r/8/8/8/8/8/8/2KR3R b kq -", "a1", "d1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "O-O", "r4rk1/8/8/8/8/8/8/R3K2R w KQ -", "f8", "h8"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "O-O-O", "2kr3r/8/8/8/8/8/8/R3K2R w KQ -", "a8", "d8"},
    };
    for (const Row& r : rows) {
        TChessParser p = ParserAt(r.fen);
        p.SetNotation(r.text);
        ASSERT_TRUE(p.NotationIsLegal()) << r.fen << " " << r.text;
        p.MakeMoveNotation();
        EXPECT_EQ(p.GetEPDString(), r.after);
        EXPECT_EQ(p.RefreshSquare1, Sq(r.refresh1));
        EXPECT_EQ(p.RefreshSquare2, Sq(r.refresh2));
    }
}

TEST(Parser, RightsLostByOriginAndTarget)
{
    struct Row {
        const char* fen;
        const char* text;
        const char* rights;
    };
    // A right goes when a king or rook leaves home, and also when a rook is taken there: Rxh8+
    // leaves h1 and captures on h8, so White loses K and Black loses k, which leaves Qq.
    const Row rows[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "Rb1", "Kkq"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "Rg1", "Qkq"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "Kd1", "kq"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "Rxh8+", "Qq"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "Rxa1+", "Kk"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "Ke7", "KQ"},
    };
    for (const Row& r : rows) {
        TChessParser p = ParserAt(r.fen);
        PlayLine(p, {r.text});
        const std::string epd = p.GetEPDString();
        // The rights start three characters after the blank that ends the placement: that blank,
        // the side letter and another blank are skipped.
        EXPECT_EQ(epd.substr(epd.find(' ') + 3, std::string(r.rights).size()), r.rights) << r.text << " " << epd;
    }
}

// The piece a pawn becomes is the one the reader accepted, for texts with several letters too.
TEST(Parser, PromotionPlaysTheAcceptedPiece)
{
    struct Row {
        const char* text;
        PieceType piece;
    };
    // With several letters the last one counts: e8QN gives a knight, e8NQ a queen. The piece put
    // on the board must be the one that GetChessMove reports.
    const Row rows[] = {{"e8=N", kWhiteKnight}, {"e8QN", kWhiteKnight}, {"e8NQ", kWhiteQueen},
                        {"e8=r", kWhiteRook}, {"e8B", kWhiteBishop}};
    for (const Row& r : rows) {
        TChessParser p = ParserAt("8/4P3/8/8/8/8/8/k3K3 w - -");
        p.SetNotation(r.text);
        ASSERT_TRUE(p.NotationIsLegal()) << r.text;
        EXPECT_EQ(p.GetChessMove().PromotionPiece, r.piece) << r.text;
        p.MakeMoveNotation();
        EXPECT_EQ(p.PieceOnSquare(Sq("e8")), r.piece) << r.text;
        EXPECT_EQ(p.PieceOnSquare(Sq("e7")), kEmpty);
    }
    // The colour of the code passed in does not matter: a white knight's code for a black pawn
    // still puts a black knight on a1.
    TChessParser p = ParserAt("8/8/8/8/8/8/p7/4K2k b - -");
    ASSERT_FALSE(p.NotationFor(Move("a2", "a1", kWhiteKnight)).empty());
    p.MakeMoveNotation();
    EXPECT_EQ(p.PieceOnSquare(Sq("a1")), kBlackKnight);
}

TEST(Parser, MateAndStalemate)
{
    TChessParser p;
    // These moves open the diagonal from h4 to White's king on e1. There is no mate until the
    // queen arrives there, and the text then carries the check sign as for a plain check.
    PlayLine(p, {"f3", "e5", "g4"});
    EXPECT_FALSE(p.IsCheckmate());
    EXPECT_EQ(p.NotationFor(Move("d8", "h4")), "Qh4+");
    p.MakeMoveNotation();
    EXPECT_TRUE(p.IsCheckmate());
    EXPECT_FALSE(p.IsStalemate());
    EXPECT_TRUE(MoveList(p).empty());

    // The queen on f7 covers g8, g7 and h7 without attacking h8, so Black has no move and is not
    // in check.
    TChessParser s = ParserAt("7k/5Q2/6K1/8/8/8/8/8 b - -");
    EXPECT_TRUE(s.IsStalemate());
    EXPECT_FALSE(s.IsCheckmate());
    // From g7 the queen gives check, and the king on g6 protects it, so it cannot be taken.
    TChessParser c = ParserAt("7k/6Q1/6K1/8/8/8/8/8 b - -");
    EXPECT_TRUE(c.IsCheckmate());
    // White's king covers g7 and h7, but g8 is free, so the game goes on.
    TChessParser none = ParserAt("7k/8/6K1/8/8/8/8/8 b - -");
    EXPECT_FALSE(none.IsCheckmate());
    EXPECT_FALSE(none.IsStalemate());
}

TEST(Parser, ShortAlgebraicNotationFor)
{
    TChessParser p;
    // The input is origin, target and, for a promotion, a lower-case piece letter, the form UCI
    // engines use. Text that is too short, 0000 (no move in UCI) and an illegal move all give an
    // empty result without an exception.
    EXPECT_EQ(p.ShortAlgebraicNotationFor("e2e4"), "e4");
    EXPECT_EQ(p.ShortAlgebraicNotationFor("g1f3"), "Nf3");
    EXPECT_EQ(p.ShortAlgebraicNotationFor("0000"), "");
    EXPECT_EQ(p.ShortAlgebraicNotationFor("e2e"), "");
    EXPECT_EQ(p.ShortAlgebraicNotationFor("e2e5"), "");
    TChessParser q = ParserAt("8/4P3/8/8/8/8/8/k3K3 w - -");
    EXPECT_EQ(q.ShortAlgebraicNotationFor("e7e8q"), "e8=Q");
    EXPECT_EQ(q.ShortAlgebraicNotationFor("e7e8n"), "e8=N");
    // The fifth letter is required when a pawn reaches the last rank; a queen is not assumed.
    EXPECT_EQ(q.ShortAlgebraicNotationFor("e7e8"), "");
    TChessParser b = ParserAt("4k3/8/8/8/8/8/p7/4K3 b - -");
    EXPECT_EQ(b.ShortAlgebraicNotationFor("a2a1r"), "a1=R+");
    // The letter r carries no colour, so the piece takes that of the side to move. The call also
    // leaves the move as the current one.
    EXPECT_EQ(b.GetChessMove().PromotionPiece, kBlackRook);
}

TEST(Parser, OwnPieceLetters)
{
    TChessParser p;
    // The second letter is the queen's and the last the knight's, as the results below show. The
    // same set serves for writing and for reading, and promotion letters again pass in lower case.
    p.SetPieceLetters('K', 'D', 'T', 'L', 'S');
    EXPECT_EQ(p.NotationFor(Move("g1", "f3")), "Sf3");
    p.SetNotation("Sc3");
    EXPECT_TRUE(p.NotationIsLegal());
    TChessParser q = ParserAt("8/4P3/8/8/8/8/8/k3K3 w - -");
    q.SetPieceLetters('K', 'D', 'T', 'L', 'S');
    EXPECT_EQ(q.NotationFor(Move("e7", "e8", kWhiteQueen)), "e8=D");
    q.SetNotation("e8=d");
    ASSERT_TRUE(q.NotationIsLegal());
    EXPECT_EQ(q.GetChessMove().PromotionPiece, kWhiteQueen);
}

TEST(Parser, MissingKingRaises)
{
    TChessParser p;
    try {
        // Both kings are missing, and the message names the white one, which is looked for first.
        // The board with only a white king then reaches the message for Black.
        p.SetBoard(UncheckedBoardFromFen("8/8/8/8/8/8/8/8 w - -"));
        FAIL();
    } catch (const EDatabaseProblem& e) {
        EXPECT_STREQ(e.what(), "TChessParser.FindKings() has a position with no white king.");
    }
    try {
        p.SetBoard(UncheckedBoardFromFen("8/8/8/8/8/8/8/K7 w - -"));
        FAIL();
    } catch (const EDatabaseProblem& e) {
        EXPECT_STREQ(e.what(), "TChessParser.FindKings() has a position with no black king.");
    }
    EXPECT_EQ(p.GetEPDString(), "8/8/8/8/8/8/8/K7 w - -");   // the board stays set
    // Since the board was kept, each later call that needs the kings must fail by itself and not
    // work with squares left over from an earlier position.
    p.SetNotation("Ka2");
    EXPECT_THROW(p.NotationIsLegal(), EDatabaseProblem);
    int count;
    TChessNotationArray list;
    // The call throws before it can deliver a list, so count and list are not read.
    EXPECT_THROW(p.GetMoveList(count, list), EDatabaseProblem);
    EXPECT_THROW(p.IsCheckmate(), EDatabaseProblem);
}

TEST(Parser, NotationForLeavesTheMoveReadyToPlay)
{
    TChessParser p;
    ASSERT_EQ(p.NotationFor(Move("e2", "e4")), "e4");
    // No SetNotation is needed in between, because NotationFor has already made e2 to e4 the
    // current move.
    p.MakeMoveNotation();
    // A plain move changes only its own two squares, so both extra refresh squares are -1.
    EXPECT_EQ(p.RefreshSquare1, -1);
    EXPECT_EQ(p.RefreshSquare2, -1);
    EXPECT_FALSE(p.WhiteOnMove());
    EXPECT_EQ(p.PieceOnSquare(Sq("e4")), kWhitePawn);
    // A refused move leaves nothing to play.
    EXPECT_TRUE(p.NotationFor(Move("e7", "e4")).empty());
    // The refusal must also have removed the move played before, or this call would play something
    // stale.
    EXPECT_THROW(p.MakeMoveNotation(), EInternalCheck);
}

TEST(Parser, PlayMoveAndPerft)
{
    TChessParser p;
    EXPECT_EQ(p.Perft(0), 1u);
    EXPECT_EQ(p.Perft(1), 20u);
    // Perft counts the move sequences of the given length. From the initial position 20, 400 and
    // 8902 are the well-known numbers for one to three half-moves, and a length of 0 counts the
    // position itself once.
    EXPECT_EQ(p.Perft(3), 8902u);
    p.PlayMove(Move("e2", "e4"));
    // This also shows that Perft took back its moves, as the only change is the pawn on e4.
    EXPECT_EQ(p.GetEPDString(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -");
    // The same move is refused now: e2 is empty and Black is to move. PlayMove reports that by an
    // exception, where NotationFor would return an empty text.
    EXPECT_THROW(p.PlayMove(Move("e2", "e4")), EInternalCheck);
}

} // namespace
