// Position keys, the stored candidate and move-leading-in texts, orientation, and reading and
// writing whole positions.

#include <cstring>
#include <map>

#include "EbookTestSupport.h"
#include "PositionRowCache.h"

using namespace ebooktest;

namespace {

// Runs Google Test cases against a SQLite opening book: the 70-character position key, the two
// packed move texts, the change between played and stored orientation, and the row cache used by
// batches. Tests on the bare functions need no book, while those built on EbookFile write through
// UpdateEverything, then inspect the raw row over a second connection or read it back with
// FillInEverything. Rows are keyed by the normalised board, so the raw helpers must be given that
// form. The last three tests drive the row cache and its record of inserted keys directly, in
// memory.
bool SameUnMove(const TUnMove& a, const TUnMove& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Prints each byte as a number followed by a blank, since the packed texts contain blanks, quotes
// and other characters that are hard to tell apart in a failure message. The cast keeps a byte
// such as 0xC3 at 195 where char is signed. Expected strings must therefore end with a blank as
// well.
std::string Codes(std::string_view text)
{
    std::string out;
    for (char c : text)
        out += std::to_string(static_cast<unsigned char>(c)) + " ";
    return out;
}

// Adds two helpers that go around the book. Both open the same file over a connection of their
// own, so they see only what the book has committed, and SQLite's rule of a single writer keeps
// RawUpdate from working while the book holds an uncommitted write.
struct EbookFile : OpenedEbook {
    EbookFile() : OpenedEbook("records") {}
    // The board is made into a key as it stands, without normalising, so a board with Black to
    // move finds no row even when the book knows the position. The column name is joined into the
    // SQL because SQLite binds values, not identifiers. The "<no row>" result keeps a missing row
    // apart from a stored empty text.
    std::string Stored(const std::string& column, const ChessBoardType& normalisedBoard)
    {
        TSqliteDatabase db;
        db.Open(file.string(), false);
        auto& q = db.Prepare("SELECT " + column + " AS v FROM tMainPosition WHERE fboard = :k");
        q.Bind(":k", MakeStringFromChessBoard(normalisedBoard).view());
        return q.Step() ? q.Text("v") : std::string("<no row>");
    }
    // An UPDATE that matches nothing is no error in SQLite, so a test must first store the row
    // through the book and pass the board in its normalised form; otherwise the intended damage is
    // silently absent.
    void RawUpdate(const std::string& column, const std::string& value, const ChessBoardType& board)
    {
        TSqliteDatabase db;
        db.Open(file.string(), false);
        db.Prepare("UPDATE tMainPosition SET " + column + " = :v WHERE fboard = :k")
            .Bind(":v", value)
            .Bind(":k", MakeStringFromChessBoard(board).view())
            .Execute();
    }
};

// White is to move with full castling rights, and the book stores this board unchanged, so tests
// can pass it straight to Stored and RawUpdate without working out a normalised form.
const ChessBoardType kInitial = TChessPosition::InitialBoard();

} // namespace

TEST(EbookKey, InitialPositionLayout)
{
    // Squares run from a1 along each rank up to h8, one character each, holding the piece code
    // plus 33: a white rook 4 gives 37, an empty square 33, a black king 12 gives 45. Then come
    // four castling characters, the en-passant square plus 33 ('!' is 0, none) and the side to
    // move: 64 + 4 + 1 + 1 = 70.
    std::string expected;
    for (int c : {37, 35, 36, 38, 39, 36, 35, 37})
        expected += static_cast<char>(c);
    expected += std::string(8, static_cast<char>(34)) + std::string(32, static_cast<char>(33))
                + std::string(8, static_cast<char>(40));
    for (int c : {43, 41, 42, 44, 45, 42, 41, 43})
        expected += static_cast<char>(c);
    expected += "yyyy!y";
    EXPECT_EQ(MakeStringFromChessBoard(kInitial).view(), expected);
}

// Every position of the main lines: key, candidate and move-leading-in texts decode to what
// was encoded, and every orientation change undoes itself.
TEST(EbookKey, RoundTripsOverEveryMainLinePosition)
{
    long positions = 0;
    TChessPosition normaliser;
    int marks = 0;
    // An ASSERT inside this lambda returns from the lambda alone, so after a failure the walk goes
    // on with the next move and may report many more failures for the same cause.
    auto check = [&](const ChessBoardType& before, const ChessMoveType& move) {
        ++positions;
        TChessBoardKeyString key = MakeStringFromChessBoard(before);
        ASSERT_EQ(key.size(), 70u);
        ASSERT_TRUE(BoardsAreEqual(MakeChessBoardFromString(key), before)) << key.view();
        bool c, lr, tb;
        // The three flags describe how this board was turned: colours exchanged, files mirrored,
        // ranks mirrored. They must come from the same board as the move, because the conversions
        // below rely on them. The normalised board is copied out, as the one normaliser object is
        // reused for the next position.
        normaliser.SetBoard(before);
        normaliser.GetNormalization(c, lr, tb);
        ChessBoardType normalised = *normaliser.GetNormalizedBoard();
        ASSERT_TRUE(normalised.WhiteOnMove);
        ASSERT_TRUE(BoardsAreEqual(MakeChessBoardFromString(MakeStringFromChessBoard(normalised)), normalised));

        // Entries count from 1, so index 0 stays unused here and in the texts' readers. Entry 1
        // holds the move in stored orientation with colour marks, entry 2 the move as played
        // without marks, which also shows that marks do not leak from one entry into the next.
        TCandidateArray candidates;
        candidates[1].Move = NormalizeCandidateMove(move, c, lr, tb);
        // The three low bits of the counter choose the marks, so eight successive positions go
        // through all eight combinations; with marks at 5, green and red are set and yellow is
        // not.
        candidates[1].GreenHighlight = marks & 1;
        candidates[1].YellowHighlight = marks & 2;
        candidates[1].RedHighlight = marks & 4;
        candidates[2].Move = move;
        ++marks;
        std::string text = MakeCandidateMovesString(candidates, 2);
        TCandidateArray back;
        ASSERT_EQ(ReadCandidateMovesString(text, back), 2);
        for (int i = 1; i <= 2; ++i) {
            ASSERT_TRUE(MovesAreEqual(back[i].Move, candidates[i].Move)) << Codes(text);
            ASSERT_EQ(back[i].GreenHighlight, candidates[i].GreenHighlight);
            ASSERT_EQ(back[i].YellowHighlight, candidates[i].YellowHighlight);
            ASSERT_EQ(back[i].RedHighlight, candidates[i].RedHighlight);
        }
        // Applying the same flags twice must give the original move, since one function serves
        // both for writing to the book and for reading from it.
        ASSERT_TRUE(MovesAreEqual(NormalizeCandidateMove(candidates[1].Move, c, lr, tb), move));

        TUnCandidateArray unmoves;
        unmoves[1] = UnMoveFor(before, move);
        unmoves[2] = NormalizeUnCandidateMove(unmoves[1], c, lr, tb);
        std::string untext = MakeUnCandidateMovesString(unmoves, 2);
        // Each entry has a fixed 14 characters and a single '~' stands between entries, so two
        // entries take 14 + 1 + 14 = 29.
        ASSERT_EQ(untext.size(), 29u);
        TUnCandidateArray unback;
        ASSERT_EQ(ReadUnCandidateMovesString(untext, unback), 2);
        ASSERT_TRUE(SameUnMove(unback[1], unmoves[1]) && SameUnMove(unback[2], unmoves[2])) << Codes(untext);
        ASSERT_TRUE(SameUnMove(NormalizeUnCandidateMove(unmoves[2], c, lr, tb), unmoves[1]));
    };
    // The 0 puts no limit on the number of games, as the lower bounds below need; they also keep
    // the test from passing on an empty or shortened game file.
    int games = ForEachMainLineMove(MediumPgn(), 0, check);
    EXPECT_GT(games, 20000);
    EXPECT_GT(positions, 1000000);
}

// One row of the square table: the square before, the three flags, and the square expected after.
// Squares are written as rank times ten plus file, both from 0, so e2 is 14 and h8 is 77.
struct SquareCase {
    const char* name;
    int square;
    bool colours, leftRight, topBottom;
    int expected;
};

TEST(EbookOrientation, SquaresPromotionsPiecesAndRights)
{
    // Exchanging colours and mirroring top to bottom both turn rank r into 7 - r, so 14 becomes 64
    // under either and stays 14 under both. Mirroring left to right turns file f into 7 - f, so 14
    // becomes 13. With colours and left-right together, 77 goes to 0.
    const SquareCase squares[] = {
        {"none", 14, false, false, false, 14},
        {"colours", 14, true, false, false, 64},
        {"left-right", 14, false, true, false, 13},
        {"top-bottom", 14, false, false, true, 64},
        {"colours and top-bottom keep the rank", 14, true, false, true, 14},
        {"all three", 14, true, true, true, 13},
        {"corner h8 colours and left-right", 77, true, true, false, 0},
    };
    for (const auto& t : squares) {
        SCOPED_TRACE(t.name);
        ChessMoveType m = NormalizeCandidateMove(Move(t.square, t.square), t.colours, t.leftRight, t.topBottom);
        EXPECT_EQ(m.FromSquare, t.expected);
        TUnMove u{};
        u.FromSquare = u.ToSquare = static_cast<SquareType>(t.square);
        // A value of -1 means that the move has no such extra square. It must pass through
        // untouched, as mirroring it like a real square would produce a meaningless number.
        u.OtherSquare1 = -1;
        u.OtherSquare2 = static_cast<SquareType>(t.square);
        TUnMove v = NormalizeUnCandidateMove(u, t.colours, t.leftRight, t.topBottom);
        EXPECT_EQ(v.ToSquare, t.expected);
        EXPECT_EQ(v.OtherSquare1, -1);
        EXPECT_EQ(v.OtherSquare2, t.expected);
    }

    // Colour exchange: promotions 2..5 with 8..11; pieces of moves leading in pawn to queen
    // only, the kings keep their codes.
    const int promotionFrom[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const int promotionTo[] = {0, 1, 8, 9, 10, 11, 6, 7, 2, 3, 4, 5, 12};
    const int pieceTo[] = {0, 7, 8, 9, 10, 11, 6, 1, 2, 3, 4, 5, 12};
    // The loop covers the full range of piece codes, 0 for empty to 12 for the black king,
    // including codes that no promotion can have. Pawns differ between the two tables: code 1
    // stays 1 as a promotion but becomes 7 as a moving piece.
    for (int i = 0; i < 13; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(NormalizeCandidateMove(Move(14, 34, promotionFrom[i], 3), true, false, false).PromotionPiece,
                  promotionTo[i]);
        EXPECT_EQ(NormalizeCandidateMove(Move(14, 34, promotionFrom[i], 3), false, true, true).PromotionPiece,
                  promotionFrom[i]);
        // The glyph attached to a move belongs to neither colour nor wing, so it has to survive
        // all three changes at once.
        EXPECT_EQ(NormalizeCandidateMove(Move(14, 34, 0, 3), true, true, true).Diacritic, 3);
        TUnMove u{};
        // Both extra squares are unused here, yet their piece codes are still expected to change,
        // so the exchange of a piece does not depend on whether its square is set.
        u.OtherSquare1 = u.OtherSquare2 = -1;
        u.FromSquarePiece = u.ToSquarePiece = u.OtherSquare1Piece = u.OtherSquare2Piece =
            static_cast<PieceType>(promotionFrom[i]);
        TUnMove v = NormalizeUnCandidateMove(u, true, false, false);
        EXPECT_EQ(v.FromSquarePiece, pieceTo[i]);
        EXPECT_EQ(v.ToSquarePiece, pieceTo[i]);
        EXPECT_EQ(v.OtherSquare1Piece, pieceTo[i]);
        EXPECT_EQ(v.OtherSquare2Piece, pieceTo[i]);
        EXPECT_EQ(NormalizeUnCandidateMove(u, false, true, true).FromSquarePiece, promotionFrom[i]);
    }

    TUnMove u{};
    u.OtherSquare1 = u.OtherSquare2 = -1;
    // Castling rights change owner but keep their wing: White's kingside right becomes Black's
    // kingside right. The en-passant square moves like any other, 34 to 44 when ranks turn and 34
    // to 33 when files turn.
    u.WhiteOnMove = true;
    u.WhiteCanCastleKingside = true;
    u.BlackCanCastleQueenside = true;
    u.EnPassantSquare = 34;
    TUnMove v = NormalizeUnCandidateMove(u, true, false, false);
    EXPECT_FALSE(v.WhiteOnMove);
    EXPECT_TRUE(v.BlackCanCastleKingside && v.WhiteCanCastleQueenside);
    EXPECT_FALSE(v.WhiteCanCastleKingside || v.BlackCanCastleQueenside);
    EXPECT_EQ(v.EnPassantSquare, 44);
    EXPECT_EQ(NormalizeUnCandidateMove(u, false, true, false).EnPassantSquare, 33);
    // Here 0 means no en-passant square, not a1. Were it mirrored like a square, the three flags
    // together would turn it into 7 and invent a capture.
    u.EnPassantSquare = 0;
    EXPECT_EQ(NormalizeUnCandidateMove(u, true, true, true).EnPassantSquare, 0);
}

TEST(EbookTexts, CandidateAndUnCandidateFormats)
{
    TCandidateArray c;
    EXPECT_EQ(MakeCandidateMovesString(c, 0), "");
    // A candidate takes four characters, each offset by 33, and a closing '}': from 14 gives 47,
    // to 34 gives 67, no promotion gives 33, and the glyph comes last. Marks follow the delimiter
    // as digits, 1 for green, 2 for yellow and 3 for red, so an entry has between five and eight
    // characters.
    c[1].Move = Move(14, 34);
    EXPECT_EQ(MakeCandidateMovesString(c, 1).size(), 5u);
    c[1].GreenHighlight = c[1].RedHighlight = true;
    EXPECT_EQ(Codes(MakeCandidateMovesString(c, 1)), "47 67 33 34 125 49 51 ");
    c[1].YellowHighlight = true;
    EXPECT_EQ(MakeCandidateMovesString(c, 1).substr(4), "}123");
    // A second entry is appended after '~' and carries no marks: 6 + 33 is the apostrophe and 25 +
    // 33 the colon.
    c[2].Move = Move(6, 25);
    EXPECT_EQ(MakeCandidateMovesString(c, 2), MakeCandidateMovesString(c, 1) + "~':!\"}");

    TUnCandidateArray u;
    // An entry holds four squares, four pieces, the en-passant square and five y/n flags. An
    // absent square, -1, becomes 32, a blank. The text does not follow the order of the fields:
    // the en-passant value, last in this initialiser, comes before the flags, and the flags true,
    // true, false, false, true appear as "ynnyy".
    u[1] = TUnMove{14, 34, -1, -1, kWhitePawn, kEmpty, 0, 0, true, true, false, false, true, 0};
    EXPECT_EQ(MakeUnCandidateMovesString(u, 1), std::string("/C  \"!!!!ynnyy"));
}

// Holds both column texts for one row and the exact message the read must fail with. The fields
// are plain pointers, so strings built at run time have to outlive the table and stay unchanged
// while it is used.
struct DamagedText {
    const char* name;
    const char* candidates;
    const char* uncandidates;
    const char* message;
};

// Damaged stored texts stop the read with their message and never fill more than 30 entries.
TEST_F(EbookFile, DamagedRowsStopTheRead)
{
    std::string thirtyOne = "/C!\"}";
    for (int i = 1; i < 31; ++i)
        thirtyOne += "~/C!\"}";
    std::string unThirtyOne = "/C  \"!!!!ynnyy";
    for (int i = 1; i < 31; ++i)
        unThirtyOne += "~/C  \"!!!!ynnyy";
    // Damage is caught at several levels. For squares, ')' decodes to 8, a file beyond h; as a
    // promotion, '"' decodes to 1, a pawn; as a piece, '.' decodes to 13, one above the black
    // king. The moves leading in are first checked by total length, one less than a multiple of
    // 15, which 28 fails. The short entry has 13 + 1 + 15 = 29 characters, so it passes that check
    // and fails on its separator position instead.
    const DamagedText cases[] = {
        {"missing delimiter", "/C!\"x", "", "TBook45.FillInEverything() is missing a delimiter in the candidate field."},
        {"short candidate", "/C", "", "TBook45.FillInEverything() is missing a delimiter in the candidate field."},
        {"empty entry", "/C!\"}~~/C!\"}", "", "TBook45.FillInEverything() is missing a delimiter in the candidate field."},
        {"bad mark", "/C!\"}14", "", "TBook45.FillInEverything() has an invalid color code."},
        {"off-board square", "/)!\"}", "", "TBook45.FillInEverything() found a bad candidate move. The database is damaged."},
        {"bad promotion", "/C\"\"}", "", "TBook45.FillInEverything() found a bad candidate move. The database is damaged."},
        {"bad glyph", "/C!)}", "", "TBook45.FillInEverything() found a bad candidate move. The database is damaged."},
        {"31 candidates", thirtyOne.c_str(), "", "TBook45.FillInEverything() found more than 30 candidates. The database is damaged."},
        {"28-character uncandidates", "", "/C  \"!!!!ynnyy~/C  \"!!!!ynny", "FillInEverything() theUnCandidateMovesString length is wrong."},
        {"short uncandidate entry", "", "/C  \"!!!!ynny~/C  \"!!!!ynnyyy", "FillInEverything() - theCandidateSnippet is the wrong length."},
        {"bad uncandidate piece", "", "/C  .!!!!ynnyy", "TBook45.FillInEverything() found a bad move leading in. The database is damaged."},
        {"bad uncandidate square", "", "/C )\"!!!!ynnyy", "TBook45.FillInEverything() found a bad move leading in. The database is damaged."},
        {"bad en-passant square", "", "/C  \"!!!#ynnyy", "TBook45.FillInEverything() found a bad move leading in. The database is damaged."},
        {"31 uncandidates", "", unThirtyOne.c_str(), "TBook45.FillInEverything() found more than 30 moves leading in. The database is damaged."},
    };
    TPositionInformation info;
    info.Board = kInitial;
    // Creates the row that the raw updates below change; without it they would match nothing and
    // each read would succeed.
    book.UpdateEverything(info);
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        // Both columns are written for each case, so the damage of the previous case cannot decide
        // the outcome of this one.
        RawUpdate("fcandidate_moves", t.candidates, kInitial);
        RawUpdate("funcandidate_moves", t.uncandidates, kInitial);
        TPositionInformation read;
        read.Board = kInitial;
        try {
            book.FillInEverything(read);
            ADD_FAILURE() << "read a damaged row";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), t.message);
        }
        // The counts are checked even though the read threw, because the caller still holds the
        // partly filled object and may index its arrays by them.
        EXPECT_LE(read.NumberOfCandidates, 30);
        EXPECT_LE(read.NumberOfUnCandidates, 30);
    }
    // Two sound entries of 29 characters read normally after all the failures, so a failed read
    // leaves the book usable. The entries are identical and still count as two: the reader does
    // not merge duplicates.
    RawUpdate("fcandidate_moves", "", kInitial);
    RawUpdate("funcandidate_moves", "/C  \"!!!!ynnyy~/C  \"!!!!ynnyy", kInitial);
    TPositionInformation read;
    read.Board = kInitial;
    book.FillInEverything(read);
    EXPECT_EQ(read.NumberOfUnCandidates, 2);
    // A rating code outside the known values is refused as well, with EDatabaseProblem, and the
    // sound move texts left in the row do not prevent that.
    RawUpdate("fstatic_informant_rate", "11", kInitial);
    EXPECT_THROW(book.FillInEverything(read), EDatabaseProblem);
}

// The flag tells which of two exception types is due. A key of the wrong length raises
// EInternalCheck, while one of 70 characters with an impossible byte raises EDatabaseProblem.
struct DamagedKey {
    const char* name;
    std::string key;
    bool internalCheck;
    const char* message;
};

TEST_F(EbookFile, DamagedKeysStopTheWalk)
{
    const std::string good = MakeStringFromChessBoard(kInitial).str();
    // Each bad byte sits at a known offset: squares at 0 to 63, castling at 64 to 67, en passant
    // at 68, side to move at 69. A full stop decodes to 46 - 33 = 13 and a blank to -1, just
    // outside the piece codes 0 to 12; '#' decodes to square 2, c1, where no en-passant capture
    // can take place.
    const DamagedKey cases[] = {
        {"69 characters", good.substr(0, 69), true, "MakeChessBoardFromString() has a malformed key string."},
        {"71 characters", good + "y", true, "MakeChessBoardFromString() has a malformed key string."},
        {"full stop among the squares", "." + good.substr(1), false,
         "MakeChessBoardFromString() found a bad piece value. The database is damaged."},
        {"blank among the squares", " " + good.substr(1), false,
         "MakeChessBoardFromString() found a bad piece value. The database is damaged."},
        {"byte above 127", "\xC3" + good.substr(1), false,
         "MakeChessBoardFromString() found a bad piece value. The database is damaged."},
        {"bad en-passant square", good.substr(0, 68) + "#y", false,
         "MakeChessBoardFromString() found a bad en-passant square. The database is damaged."},
        {"castling byte neither y nor n", good.substr(0, 65) + "x" + good.substr(66), false,
         "MakeChessBoardFromString() found a bad castling value. The database is damaged."},
        {"upper-case castling byte", "" + good.substr(0, 64) + "Y" + good.substr(65), false,
         "MakeChessBoardFromString() found a bad castling value. The database is damaged."},
        {"side-to-move byte neither y nor n", good.substr(0, 69) + "z", false,
         "MakeChessBoardFromString() found a bad side-to-move value. The database is damaged."},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        try {
            MakeChessBoardFromString(t.key);
            ADD_FAILURE() << "decoded a damaged key";
        } catch (const EInternalCheck& e) {
            EXPECT_TRUE(t.internalCheck);
            EXPECT_STREQ(e.what(), t.message);
        } catch (const EDatabaseProblem& e) {
            EXPECT_FALSE(t.internalCheck);
            EXPECT_STREQ(e.what(), t.message);
        }
        // The table is emptied so that the damaged key is the only row and the walk must meet it
        // first. The key goes in by raw SQL, since the book builds its keys from boards and could
        // not produce this one.
        RawExec(file, "DELETE FROM tMainPosition");
        TSqliteDatabase db;
        db.Open(file.string(), false);
        db.Prepare("INSERT INTO tMainPosition (fboard) VALUES (:k)").Bind(":k", t.key).Execute();
        db.Close();
        ChessBoardType b{};
        EXPECT_ANY_THROW(book.GetFirstBoard(b));
    }
}

TEST_F(EbookFile, OrientationOfStoredContent)
{
    // After 1.e4: Black to move; its colour-exchanged form has White to move.
    const ChessBoardType black = BoardFromFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -");
    const ChessBoardType white = BoardFromFen("rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    // The values are given from the board as played, with Black to move. The write exchanges
    // colours, so the row must hold the assessment 150 as -150 and the rating for Black as the
    // matching one for White.
    TPositionInformation info;
    info.Board = black;
    info.StaticInformantRate = kBlackBetter;
    info.BacksolvedInformantRate = kWhiteAd;
    info.NumericAssessment = 150;
    info.NumberOfCandidates = 2;
    info.CandidateArray[1].Move = Move(64, 44);              // e7-e5
    info.CandidateArray[2].Move = Move(14, 4, kBlackQueen);  // squares only matter for the promotion check
    info.NumberOfUnCandidates = 1;
    info.UnCandidateArray[1] = TUnMove{4, 5, -1, -1, kWhiteKing, kEmpty, 0, 0, true, false, false, true, true, 0};
    book.UpdateEverything(info);
    EXPECT_EQ(Stored("fnumeric_assessment", white), "-150");
    EXPECT_EQ(Stored("fstatic_informant_rate", white), "1");
    std::string stored = Stored("fcandidate_moves", white);
    // The first entry has no marks and so takes five characters plus '~', which puts the second at
    // index 6 and its promotion at 8. The black queen 11 must be stored as the white queen 5,
    // character 38.
    EXPECT_EQ(stored[2 + 6], 5 + 33) << "black queen promotion stored as white";
    std::string un = Stored("funcandidate_moves", white);
    // The king's from-square 4 (e1) is stored as 74 (e8), character 107. Index 4 is the first
    // piece code after the four squares, and a king's code is not exchanged there.
    EXPECT_EQ(un[0], 74 + 33);
    EXPECT_EQ(un[4], kWhiteKing + 33) << "king keeps its code";

    TPositionInformation back;
    back.Board = black;
    book.FillInEverything(back);
    EXPECT_EQ(back.StaticInformantRate, kBlackBetter);
    EXPECT_EQ(back.BacksolvedInformantRate, kWhiteAd);
    EXPECT_EQ(back.NumericAssessment, 150);
    EXPECT_TRUE(MovesAreEqual(back.CandidateArray[1].Move, Move(64, 44)));
    EXPECT_EQ(back.CandidateArray[2].Move.PromotionPiece, kBlackQueen);
    EXPECT_TRUE(SameUnMove(back.UnCandidateArray[1], info.UnCandidateArray[1]));

    // Reading the same row through the board with White to move applies no colour exchange, so the
    // stored values appear as they are: e7-e5 comes back as e2-e4, 14 to 34. Both boards share one
    // row, hence the count of 1.
    TPositionInformation other;
    other.Board = white;
    book.FillInEverything(other);
    EXPECT_EQ(other.StaticInformantRate, kWhiteBetter);
    EXPECT_EQ(other.NumericAssessment, -150);
    EXPECT_TRUE(MovesAreEqual(other.CandidateArray[1].Move, Move(14, 34)));
    EXPECT_EQ(book.NumberOfPositions(), 1);

    // The constant for "no assessment" must be exempt from the change of sign. Otherwise one of
    // the two orientations would read it as a real value.
    info.NumericAssessment = kNoNumericAssessment;
    book.UpdateEverything(info);
    book.FillInEverything(back);
    book.FillInEverything(other);
    EXPECT_EQ(back.NumericAssessment, kNoNumericAssessment);
    EXPECT_EQ(other.NumericAssessment, kNoNumericAssessment);
    EXPECT_EQ(book.NumberOfPositions(), 1);

    // This shorter read has to turn the rating back for Black just as the full read does, and
    // likewise leave the "no assessment" constant alone.
    InformantRateType rate;
    std::uint16_t total = 7;
    std::int16_t numeric = 3;
    EXPECT_TRUE(book.GetBacksolveInformationForThisBoard(black, rate, total, numeric));
    EXPECT_EQ(rate, kWhiteAd);
    EXPECT_EQ(numeric, kNoNumericAssessment);
}

TEST_F(EbookFile, LeftRightMirroredCandidate)
{
    // White king on c1, Black without castling rights: stored mirrored left-right.
    const ChessBoardType b = BoardFromFen("4k3/8/8/8/8/8/4P3/2K5 w - -");
    TPositionInformation info;
    info.Board = b;
    info.NumberOfCandidates = 1;
    info.CandidateArray[1].Move = Move(14, 34);
    info.CandidateArray[1].YellowHighlight = true;
    book.UpdateEverything(info);
    // The stored board comes from the walk, as the book alone decides how it was turned. Mirrored
    // files make e2-e4 into d2-d4: 13 + 33 = 46 and 33 + 33 = 66, with 50 being the digit 2 for
    // yellow.
    ChessBoardType walked{};
    ASSERT_TRUE(book.GetFirstBoard(walked));
    EXPECT_EQ(Codes(Stored("fcandidate_moves", walked)), "46 66 33 34 125 50 ");
    TPositionInformation back;
    back.Board = b;
    book.FillInEverything(back);
    ASSERT_EQ(back.NumberOfCandidates, 1);
    EXPECT_TRUE(MovesAreEqual(back.CandidateArray[1].Move, Move(14, 34)));
    EXPECT_TRUE(back.CandidateArray[1].YellowHighlight);
    // The candidate text has no place for a rating or an assessment, and after the read both hold
    // their "none" constants.
    EXPECT_EQ(back.CandidateArray[1].Rate, kNoRate);
    EXPECT_EQ(back.CandidateArray[1].NumericAssessment, kNoNumericAssessment);
}

TEST_F(EbookFile, FieldsAndComments)
{
    TPositionInformation info;
    info.Board = kInitial;
    // Kept to 16 signed bits, 40000 comes back as 40000 - 65536 = -25536, whereas the variation
    // count is unsigned and keeps 65535.
    info.NumericAssessment = 40000;   // only 16 bits are stored
    info.TotalVariationsInTree = 65535;
    info.Certainty = -123456;
    info.OpeningCode = "C57";
    info.fComments = {"first line", "", "third"};
    info.fScriptCommands = {"arrow e2e4"};
    book.UpdateEverything(info);
    // The same write twice must update the row found by its key, not add another.
    book.UpdateEverything(info);
    EXPECT_EQ(book.NumberOfPositions(), 1);
    // Each comment line is stored with a line feed after it, the last one too, so the empty second
    // line survives as two line feeds in a row.
    EXPECT_EQ(Stored("fcomments", kInitial), "first line\n\nthird\n");

    TPositionInformation back;
    back.Board = kInitial;
    book.FillInEverything(back);
    EXPECT_EQ(back.NumericAssessment, 40000 - 65536);
    EXPECT_EQ(back.TotalVariationsInTree, 65535);
    EXPECT_EQ(back.Certainty, -123456);
    EXPECT_EQ(back.OpeningCode, "C57");
    EXPECT_EQ(back.fComments, info.fComments);
    EXPECT_EQ(back.fScriptCommands, info.fScriptCommands);

    // Reading accepts CR LF, a lone CR and a last line without an ending. An opening code is cut
    // to nine characters, so the stored twelve return as "ABCDEFGHI".
    RawUpdate("fcomments", "a\r\nb\rc", kInitial);
    RawUpdate("fopening_code", "ABCDEFGHIJKL", kInitial);
    // The list passed in is replaced, not extended: "old" must be gone afterwards.
    std::vector<std::string> control{"old"};
    book.FillInEverything(back, &control);
    EXPECT_EQ(control, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(back.OpeningCode, "ABCDEFGHI");

    // A null list means no comments. The lines still present in info.fComments are ignored and the
    // stored text becomes empty.
    book.UpdateEverything(info, nullptr);   // the control overload without a control
    EXPECT_EQ(Stored("fcomments", kInitial), "");

    // A position that is not stored: counts and values cleared, the rest kept.
    TPositionInformation missing;
    missing.Board = BoardFromFen("4k3/8/8/8/8/8/8/4K3 w - -");
    missing.NumberOfCandidates = 3;
    missing.TotalVariationsInTree = 9;
    missing.Certainty = 77;
    missing.OpeningCode = "B01";
    missing.fComments = {"x"};
    missing.fScriptCommands = {"y"};
    book.FillInEverything(missing);
    EXPECT_EQ(missing.NumberOfCandidates, 0);
    EXPECT_EQ(missing.TotalVariationsInTree, 0);
    EXPECT_EQ(missing.NumericAssessment, kNoNumericAssessment);
    EXPECT_TRUE(missing.fComments.empty() && missing.fScriptCommands.empty());
    EXPECT_EQ(missing.Certainty, 77);
    EXPECT_EQ(missing.OpeningCode, "B01");
    InformantRateType rate = kEqual;
    std::uint16_t total = 5;
    // For a missing row the call returns false and resets the rating and the total but leaves the
    // assessment as it was, so callers cannot rely on that value after a false result.
    std::int16_t numeric = 42;
    EXPECT_FALSE(book.GetBacksolveInformationForThisBoard(missing.Board, rate, total, numeric));
    EXPECT_EQ(rate, kNoRate);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(numeric, 42);
    EXPECT_FALSE(book.BoardExists(missing.Board));
    EXPECT_TRUE(book.BoardExists(kInitial));
}

// A write right after a read may skip looking the row up again; every change in between,
// by this connection or another, by a rollback or a raw statement, still decides the write.
TEST_F(EbookFile, WriteAfterReadFollowsChangesInBetween)
{
    const ChessBoardType board = BoardFromFen("4k3/8/8/8/8/8/8/4K3 w - -");
    auto certainty = [&](int value) {
        TPositionInformation info;
        info.Board = board;
        info.Certainty = value;
        return info;
    };
    auto storedCertainty = [&] { return Stored("fcertainty", board); };

    {
        // Written, then rolled back: the next write inserts again.
        TSqliteTransaction batch(book.Connection());
        TPositionInformation info = certainty(1);
        book.FillInEverything(info);
        book.UpdateEverything(certainty(1));
    }
    EXPECT_EQ(book.NumberOfPositions(), 0);
    {
        TSqliteTransaction batch(book.Connection());
        book.UpdateEverything(certainty(2));
        batch.Commit();
    }
    EXPECT_EQ(storedCertainty(), "2");

    {
        // Read as stored, then deleted by a raw statement of the same connection.
        TSqliteTransaction batch(book.Connection());
        TPositionInformation info = certainty(0);
        book.FillInEverything(info);
        book.Connection().Prepare("DELETE FROM tMainPosition").Execute();
        book.UpdateEverything(certainty(3));
        batch.Commit();
    }
    EXPECT_EQ(storedCertainty(), "3");

    {
        // Read as missing, then inserted by a raw statement: the write updates that row.
        TSqliteTransaction batch(book.Connection());
        book.Connection().Prepare("DELETE FROM tMainPosition").Execute();
        TPositionInformation info = certainty(0);
        book.FillInEverything(info);
        // The read just before recorded the row as missing, and this statement makes that out of
        // date. The value 9 must be replaced by 4 in the same row, which the count of one position
        // confirms.
        book.Connection()
            .Prepare("INSERT INTO tMainPosition (fboard, fcertainty) VALUES (:fboard, 9)")
            .Bind(":fboard", MakeStringFromChessBoard(board).view())
            .Execute();
        book.UpdateEverything(certainty(4));
        batch.Commit();
    }
    EXPECT_EQ(storedCertainty(), "4");
    EXPECT_EQ(book.NumberOfPositions(), 1);

    // Outside a transaction another connection may delete the row between read and write.
    TPositionInformation info = certainty(0);
    // With no transaction open, nothing protects the result of this read, so the write has to
    // notice the other connection's delete and insert the row anew.
    book.FillInEverything(info);
    RawExec(file, "DELETE FROM tMainPosition");
    book.UpdateEverything(certainty(5));
    EXPECT_EQ(storedCertainty(), "5");
}

TEST_F(EbookFile, ReadOnlyRefusesPositionWrites)
{
    TPositionInformation info;
    info.Board = kInitial;
    info.Certainty = 1;
    book.UpdateEverything(info);
    book.SetReadOnly(true);
    info.Certainty = 2;
    try {
        book.UpdateEverything(info);
        ADD_FAILURE();
    } catch (const EInternalCheck& e) {
        EXPECT_STREQ(e.what(), "UpdateEverything() Ebook was opened \"Read Only\"");
    }
    // The refusal has to come before anything is written, so the row still shows the earlier value
    // 1 and not 2.
    EXPECT_EQ(Stored("fcertainty", kInitial), "1");
}

// Positions of real games written as an import does (read, add the move, write) and read
// back in the orientation in which they were played.
TEST_F(EbookFile, GamesWrittenAndReadBack)
{
    struct Seen {
        ChessBoardType board;
        ChessMoveType move;
    };
    std::vector<Seen> seen;
    {
        TSqliteTransaction batch(book.Connection());
        ForEachMainLineMove(MediumPgn(), 300, [&](const ChessBoardType& before, const ChessMoveType& move) {
            TPositionInformation info;
            info.Board = before;
            book.FillInEverything(info);
            // A move already listed is not added again, and a full list is left alone to stay
            // within the array. The check after the commit expects to find each move played, so it
            // also relies on no position here having more distinct moves than the limit.
            if (!FindCandidateMove(move, info.NumberOfCandidates, info.CandidateArray)
                && info.NumberOfCandidates < kMaxCandidates) {
                ++info.NumberOfCandidates;
                info.CandidateArray[info.NumberOfCandidates].Move = move;
                info.CandidateArray[info.NumberOfCandidates].RedHighlight = true;
                book.UpdateEverything(info);
            }
            seen.push_back({before, move});
        });
        batch.Commit();
    }
    ASSERT_GT(seen.size(), 10000u);
    for (const auto& s : seen) {
        TPositionInformation info;
        info.Board = s.board;
        book.FillInEverything(info);
        ASSERT_TRUE(FindCandidateMove(s.move, info.NumberOfCandidates, info.CandidateArray))
            << MakeStringFromChessBoard(s.board).view();
    }
    // The walk hands out each stored (normalised) board once, each with White to move.
    int walked = 0;
    ChessBoardType b{};
    // The board is both result and cursor: GetBoardAfter looks for the row after the one held in b
    // and overwrites it. The body must not change b, or the walk would skip or repeat rows.
    for (bool more = book.GetFirstBoard(b); more; more = book.GetBoardAfter(b)) {
        ++walked;
        ASSERT_TRUE(b.WhiteOnMove);
        ASSERT_TRUE(book.BoardExists(b));
    }
    EXPECT_EQ(walked, book.NumberOfPositions());
}

// The write-back row cache of batch writers: what it holds never hides another
// connection's commit, a rolled-back batch, or a row a reader outside the cache asks for.
TEST_F(EbookFile, RowCacheFollowsTheFile)
{
    const ChessBoardType x = BoardFromFen("4k3/8/8/8/8/8/8/4K3 w - -");
    const ChessBoardType y = BoardFromFen("4k3/8/8/8/8/8/3P4/4K3 w - -");
    auto withCertainty = [](const ChessBoardType& board, int value) {
        TPositionInformation info;
        info.Board = board;
        info.Certainty = value;
        return info;
    };
    auto read = [&](const ChessBoardType& board) {
        // The -1 shows whether a row was found: a read of a missing position leaves Certainty as
        // it was, while a stored row replaces it.
        TPositionInformation info = withCertainty(board, -1);
        book.FillInEverything(info);
        return info.Certainty;
    };
    auto batch = [&](auto&& work) {
        TSqliteTransaction transaction(book.Connection());
        work();
        // Rows held in the cache have to reach SQLite before the commit; flushed later, they would
        // fall outside this transaction.
        book.FlushRowCache();
        transaction.Commit();
    };

    book.BeginRowCache(1 << 20);
    // Inserted by another connection after the cache found the table empty.
    {
        TSqliteDatabase other;
        other.Open(file.string(), false);
        other.Prepare("INSERT INTO tMainPosition (fboard, fcertainty) VALUES (:k, 9)")
            .Bind(":k", MakeStringFromChessBoard(x).view())
            .Execute();
    }
    batch([&] {
        EXPECT_EQ(read(x), 9);
        book.UpdateEverything(withCertainty(x, 1));
    });
    EXPECT_EQ(Stored("fcertainty", x), "1");

    // Another connection's commit between two batches.
    RawExec(file, "UPDATE tMainPosition SET fcertainty = 7");
    batch([&] {
        EXPECT_EQ(read(x), 7);
        book.UpdateEverything(withCertainty(x, 8));
        // Readers outside the cache see what it holds.
        book.UpdateEverything(withCertainty(y, 2));
        // The second position was written a moment ago and the batch has not been flushed yet, so
        // a count taken from the table alone could miss it.
        EXPECT_EQ(book.NumberOfPositions(), 2);
    });
    EXPECT_EQ(Stored("fcertainty", x), "8");
    EXPECT_EQ(Stored("fcertainty", y), "2");

    // A batch rolled back leaves nothing to write later.
    {
        // Neither flushed nor committed, so the scope's end rolls it back. The next batch does
        // flush, and would write the two 3s if the cache still held them.
        TSqliteTransaction transaction(book.Connection());
        book.UpdateEverything(withCertainty(x, 3));
        book.UpdateEverything(withCertainty(y, 3));
    }
    batch([&] { EXPECT_EQ(read(x), 8); });
    book.EndRowCache();
    EXPECT_EQ(Stored("fcertainty", x), "8");
    EXPECT_EQ(Stored("fcertainty", y), "2");
    EXPECT_EQ(book.NumberOfPositions(), 2);
}

// When the record of inserted keys must grow while the cache is full, the written entries
// make room first: the cache stays within its cap and still knows every key it inserted.
TEST(PositionRowCache, RecordOfInsertedKeysGrowsWithinTheCap)
{
    constexpr std::size_t kCap = 64 * 1024;
    TPositionRowCache cache(kCap, true);
    auto key = [](int i) { return TPositionRowCache::MakeKey("k" + std::to_string(i)); };
    int added = 0;
    // Fills the cache to within 1024 bytes of its cap with entries not yet written, so that
    // recording their keys has no room unless entries are given up.
    while (cache.Bytes() < kCap - 1024) {
        TPositionRowCache::TEntry& entry = cache.Add(key(added++));
        entry.Exists = entry.Dirty = true;
    }
    // Before it is written, a new entry is known to be absent from the file, although the cache
    // holds it.
    ASSERT_FALSE(cache.MayBeInFile(key(0)));
    TPositionRowCache::TDirtyList dirty = cache.DirtyInKeyOrder();
    ASSERT_EQ(dirty.size(), static_cast<std::size_t>(added));
    cache.MarkWritten(dirty);
    EXPECT_LE(cache.Bytes(), kCap);
    // The entry itself has been dropped to make room, but its key must still be remembered as
    // inserted, as the loop below checks for all of them.
    EXPECT_EQ(cache.Find(key(0)), nullptr);
    for (int i = 0; i < added; ++i)
        ASSERT_TRUE(cache.MayBeInFile(key(i))) << i;
    // A key that was not added must still be ruled out. A cache that had given up its record and
    // answered "maybe" to everything would pass the loop above and fail here.
    EXPECT_FALSE(cache.MayBeInFile(key(added)));
}

// The record of inserted keys holds every key it was given and no other; sized for the keys
// expected it does not grow while they come, and beyond them it grows by segments beside the
// first (its memory only rises, as BytesWith foretells).
TEST(InsertedKeyRecord, HoldsEveryKeyAndGrowsBesideItself)
{
    auto hash = [](int i) { return TInsertedKeyRecord::Hash("key " + std::to_string(i)); };
    constexpr int kExpected = 50000;
    constexpr int kKeys = 5 * kExpected;
    TInsertedKeyRecord record(kExpected);
    // One key goes in before the size is taken, so the figure is right whether the memory is
    // reserved at construction or on first use.
    record.Insert(hash(0));
    const std::size_t sized = record.Bytes();
    for (int i = 1; i < kExpected; ++i)
        record.Insert(hash(i));
    EXPECT_EQ(record.Bytes(), sized);
    // The argument is the number of further keys, here 200000 on top of the 50000 present. The
    // forecast has to match the final size exactly, so that a caller can decide in advance whether
    // the growth fits its cap.
    const std::size_t foretold = record.BytesWith(kKeys - kExpected);
    std::size_t bytes = sized;
    for (int i = kExpected; i < kKeys; ++i) {
        record.Insert(hash(i));
        ASSERT_GE(record.Bytes(), bytes);
        bytes = record.Bytes();
    }
    EXPECT_EQ(record.Bytes(), foretold);
    EXPECT_GT(record.Bytes(), sized);
    // Allows fewer than 24 bytes a key, or 6000000 bytes for 250000 keys.
    EXPECT_LT(record.Bytes(), 3 * kKeys * sizeof(std::uint64_t));
    // A key inserted again must not be counted twice.
    record.Insert(hash(7));
    EXPECT_EQ(record.Count(), static_cast<std::size_t>(kKeys));
    for (int i = 0; i < kKeys; ++i)
        ASSERT_TRUE(record.Contains(hash(i))) << i;
    for (int i = kKeys; i < kKeys + kExpected; ++i)
        ASSERT_FALSE(record.Contains(hash(i))) << i;
    record.Clear();
    EXPECT_EQ(record.Bytes(), 0u);
    EXPECT_FALSE(record.Contains(hash(1)));
}

// An import's record of inserted keys, sized from what it expects, keeps every key its
// flushes insert while it stays within its half of the cap: a key it never wrote is known
// absent to the end (a record that doubled by copying gave up at a quarter of these).
TEST(PositionRowCache, RecordSizedForTheImportKeepsEveryFlushedKey)
{
    // Half of this cap is 4194304 bytes. Even at the 24 bytes a key that bound the record's own
    // test, 150000 keys take 3600000, so the record fits.
    constexpr std::size_t kCap = 8 << 20;
    constexpr int kKeys = 150000;
    TPositionRowCache cache(kCap, true, kKeys);
    auto key = [](int i) { return TPositionRowCache::MakeKey("k" + std::to_string(i)); };
    // The inner loop advances the counter by 10000 a round, giving 15 rounds; the number of keys
    // must stay a multiple of 10000 for the last round to end exactly on it.
    for (int flushed = 0; flushed < kKeys;) {
        for (int n = 0; n < 10000; ++n) {
            TPositionRowCache::TEntry& entry = cache.Add(key(flushed++));
            entry.Exists = entry.Dirty = true;
        }
        TPositionRowCache::TDirtyList dirty = cache.DirtyInKeyOrder();
        cache.MarkWritten(dirty);
        // Dropping the entries frees memory but must leave the record of inserted keys whole,
        // since the final loop still asks for keys from the first round.
        if (cache.Full())
            cache.DropEntries();
        ASSERT_LE(cache.Bytes(), kCap);
    }
    for (int i = 0; i < kKeys; ++i)
        ASSERT_TRUE(cache.MayBeInFile(key(i))) << i;
    EXPECT_FALSE(cache.MayBeInFile(key(kKeys)));
    EXPECT_FALSE(cache.MayBeInFile(key(-1)));
}
