/*
 * Tests the small helpers for rates, notation, text, numbers, squares, boards and moves, together
 * with the length-limited strings, the record layouts and the message boxes. Larger sets of cases
 * are tables run through one test body; the rest are plain checks. The cases do not build on each
 * other. Message tests put a scripted dialog object in place first and read back what was shown,
 * and the last test also switches the global gDebugMode.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "ShortString.h"
#include "TestBoards.h"
#include "Globals.h"
#include "Utils.h"

namespace {

// The two rates are passed in the order given here. Several rows repeat a pair in reverse order,
// since the result must not depend on which comes first.
struct CombineRow {
    const char* name;
    InformantRateType first, second;
    bool whiteChooses, ignoreNoRate, favourUnclear;
    InformantRateType result;
};

class CombineRates : public testing::TestWithParam<CombineRow> {};

TEST_P(CombineRates, Chooses)
{
    const CombineRow& r = GetParam();
    EXPECT_EQ(CombineInformantRates(r.first, r.second, r.whiteChooses, r.ignoreNoRate, r.favourUnclear), r.result);
}

// White takes the better rate for White, Black the better one for Black, yet both prefer equal to
// unclear; favourUnclear reverses that single pair. A loop ranks like equal but wins against it:
// White takes the loop over kBlackAd, Black takes kBlackAd over the loop, and both take the loop
// over kEqual. kNoRate wins over a real rate unless ignoreNoRate is set.
const CombineRow kCombineRows[] = {
    {"NoRateIgnored", kNoRate, kWhiteAd, true, true, false, kWhiteAd},
    {"NoRateIgnoredSecond", kBlackAd, kNoRate, false, true, false, kBlackAd},
    {"NoRateCounts", kNoRate, kWhiteAd, true, false, false, kNoRate},
    {"NoRateCountsSecond", kWhiteAd, kNoRate, false, false, false, kNoRate},
    {"TwoNoRateIgnored", kNoRate, kNoRate, true, true, false, kNoRate},
    {"TwoNoRateCount", kNoRate, kNoRate, false, false, false, kNoRate},
    {"WhitePrefersSmaller", kBlackBetter, kWhiteBetter, true, false, false, kWhiteBetter},
    {"WhiteEqualBeforeUnclear", kUnclear, kEqual, true, false, false, kEqual},
    {"BlackEqualBeforeUnclear", kEqual, kUnclear, false, false, false, kEqual},
    {"BlackUnclearBeforeCompensation", kWithCompensation, kUnclear, false, false, false, kUnclear},
    {"BlackCompensationBeforeWhiteAd", kWithCompensation, kWhiteAd, false, false, false, kWithCompensation},
    {"BlackPrefersBlackWins", kBlackAd, kBlackWins, false, false, false, kBlackWins},
    {"FavourUnclearWhite", kEqual, kUnclear, true, false, true, kUnclear},
    {"FavourUnclearBlack", kUnclear, kEqual, false, false, true, kUnclear},
    {"FavourUnclearOnlyThatPair", kEqual, kWhiteAd, true, false, true, kWhiteAd},
    {"LoopAgainstBlackAdBlack", kLoop, kBlackAd, false, false, false, kBlackAd},
    {"LoopAgainstBlackAdWhite", kLoop, kBlackAd, true, false, false, kLoop},
    {"BlackAdAgainstLoopBlack", kBlackAd, kLoop, false, false, false, kBlackAd},
    {"LoopAgainstEqualWhite", kLoop, kEqual, true, false, false, kLoop},
    {"LoopAgainstEqualBlack", kEqual, kLoop, false, false, false, kLoop},
    {"LoopAgainstWhiteWinsWhite", kWhiteWins, kLoop, true, false, false, kWhiteWins},
    {"TwoLoops", kLoop, kLoop, true, false, false, kLoop},
    {"EqualRates", kUnclear, kUnclear, false, false, false, kUnclear},
};

INSTANTIATE_TEST_SUITE_P(Table, CombineRates, testing::ValuesIn(kCombineRows),
                         [](const testing::TestParamInfo<CombineRow>& i) { return std::string(i.param.name); });

TEST(Utils, MirrorInformantRate)
{
    // Indexed by the numeric value of the rate, so the order must follow the enumeration and there
    // must be one entry for each value from 0 to kLoop.
    const InformantRateType mirrored[] = {kBlackWins, kBlackBetter, kBlackAd, kEqual, kUnclear, kWithCompensation,
                                          kWhiteAd, kWhiteBetter, kWhiteWins, kNoRate, kLoop};
    for (int r = 0; r <= kLoop; ++r)
        EXPECT_EQ(MirrorInformantRate(static_cast<InformantRateType>(r)), mirrored[r]) << r;
}

struct CleanRow {
    const char* in;
    const char* out;
};

class CleanUp : public testing::TestWithParam<CleanRow> {};

TEST_P(CleanUp, Cleans)
{
    // CleanUpNotation() changes the text in place, so each row works on its own copy.
    Str255 t(GetParam().in);
    CleanUpNotation(t, 'K', 'Q', 'R', 'B', 'N');
    EXPECT_EQ(t, GetParam().out) << GetParam().in;
}

// Capture signs, checks, dots and marks are dropped, and a lower-case piece letter is raised:
// "nf3" gives "Nf3" and "e8=q" gives "e8Q". "bc4" stays as it is, because b is also a file. The
// ending "ep" goes after a square, but "hep" loses just the p, and "exd6e.p." keeps its e.
const CleanRow kCleanRows[] = {
    {"e4", "e4"},         {"0-0-0", "O-O-O"},   {"o-o-o", "O-O-O"},   {"0-0", "O-O"},
    {"O-O+", "O-O"},      {"o-o", "O-O"},       {"exd6ep", "ed6"},    {"exd6EP", "ed6"},
    {"d6ep", "d6"},       {"hep", "he"},         {"exd5", "ed5"},      {"e8=Q+", "e8Q"},
    {"e8=q", "e8Q"},      {"e8=n#", "e8N"},     {"Nbd2!?", "Nbd2"},   {"nf3", "Nf3"},
    {"qh5", "Qh5"},       {"bc4", "bc4"},       {"b4", "b4"},         {"Qxf7#", "Qf7"},
    {"Nf3 ", "Nf3"},      {"1.e4", "1e4"},      {"", ""},             {"k", "K"},
    {"Rae1?!", "Rae1"},   {"exd6e.p.", "ed6e"}, {"e8=x", "e8"},
};

// There is no name function here, so the cases are numbered; that is why the check prints the
// input text.
INSTANTIATE_TEST_SUITE_P(Table, CleanUp, testing::ValuesIn(kCleanRows));

TEST(Utils, CleanUpNotationWithOwnLetters)
{
    Str255 t("Dxe5+");
    // The letters are given in the order king, queen, rook, bishop, knight. D is the queen here
    // and stays, while x and + are removed.
    CleanUpNotation(t, 'K', 'D', 'T', 'L', 'S');
    EXPECT_EQ(t, "De5");
    t = "Qxe5";   // Q is no piece letter here
    CleanUpNotation(t, 'K', 'D', 'T', 'L', 'S');
    EXPECT_EQ(t, "e5");
}

TEST(Utils, Diacritics)
{
    // The end of the text decides: "?!?" ends in "!?" and gives 3. A text without a mark gives 1,
    // not 0.
    EXPECT_EQ(DiacriticFromString("?!?"), 3);
    EXPECT_EQ(DiacriticFromString(""), 1);
    EXPECT_EQ(DiacriticFromString("Nf3??"), 7);
    EXPECT_EQ(DiacriticFromString("!!"), 4);
    EXPECT_EQ(DiacriticFromString("?!"), 6);
    EXPECT_EQ(DiacriticFromString("e4?"), 5);
    EXPECT_EQ(DiacriticFromString("e4!"), 2);
    const char* glyphs[] = {"", "!", "!?", "!!", "?", "?!", "??"};
    // The codes run from 1 to 7 while the array starts at 0, hence d - 1. The mark is appended to
    // the text, so each round starts with a new "Nf3" and then reads the code back.
    for (DiacriticType d = 1; d <= 7; ++d) {
        Str255 t("Nf3");
        DiacriticToString(ChessMoveType{0, 0, 0, d}, t);
        EXPECT_EQ(t, std::string("Nf3") + glyphs[d - 1]);
        EXPECT_EQ(DiacriticFromString(t.view()), d == 1 ? 1 : d);
    }
    Str255 t("Nf3");
    // Code 8 is past the last mark. The call throws before it touches the text.
    EXPECT_THROW(DiacriticToString(ChessMoveType{0, 0, 0, 8}, t), EInternalCheck);
    EXPECT_EQ(t, "Nf3");
}

TEST(Utils, TextHelpers)
{
    EXPECT_EQ(ExtractQuotedText("[Event \"Open\"]"), "Open");
    // Without a closing quote the result is empty, the same as for an empty quoted text.
    EXPECT_EQ(ExtractQuotedText("[Event \"Open]"), "");
    EXPECT_EQ(ExtractQuotedText("[Event \"\"]"), "");
    // The 300 characters are cut to 255, the limit of a Str255.
    EXPECT_EQ(ExtractQuotedText(std::string("[A \"") + std::string(300, 'x') + "\"]").size(), 255u);
    std::string s = "text   ";
    RemoveTrailingBlanks(s);
    EXPECT_EQ(s, "text");
    EXPECT_TRUE(IsCoordinateNotation("e2e4"));
    EXPECT_TRUE(IsCoordinateNotation("e7e8q"));
    // Four characters are needed, or five with a promotion letter. "e2i4" fails because there is
    // no file i, and "Nf3d4" has five characters but does not begin with a square.
    EXPECT_FALSE(IsCoordinateNotation("e2e"));
    EXPECT_FALSE(IsCoordinateNotation("e2i4"));
    EXPECT_FALSE(IsCoordinateNotation("Nf3d4"));
    EXPECT_TRUE(IsLegalFileName("White repertoire.4MD"));
    for (const char* bad : {"a/b", "a\\b", "a?", "c:d", "*.pgn"})
        EXPECT_FALSE(IsLegalFileName(bad)) << bad;
}

TEST(Utils, Numbers)
{
    // Works on text rather than a number, so 12345678901, which does not fit in 32 bits, is
    // handled as well.
    const std::pair<const char*, const char*> sep[] = {
        {"", ""}, {"1", "1"}, {"123", "123"}, {"1000", "1,000"}, {"100000", "100,000"},
        {"1234567", "1,234,567"}, {"12345678901", "12,345,678,901"}};
    for (const auto& [in, out] : sep)
        EXPECT_EQ(InsertThousandsSeparators(in), out) << in;
    // The second argument is divided by the first: 3725 / 2 gives 1862 whole seconds, which is 31
    // minutes and 2 seconds. A divisor of 0 or less gives a zero time instead of a division. Hours
    // do not wrap into days, so 360000 seconds show as 100:00:00.
    EXPECT_EQ(TimeRemainingString(0, 500), "00:00:00");
    EXPECT_EQ(TimeRemainingString(-3, 500), "00:00:00");
    EXPECT_EQ(TimeRemainingString(1, 3725), "01:02:05");
    EXPECT_EQ(TimeRemainingString(2, 3725), "00:31:02");
    EXPECT_EQ(TimeRemainingString(1, 360000), "100:00:00");
}

TEST(Utils, SquaresBoardsAndMoves)
{
    // A square is ten times the rank plus the file, both counted from 0: e4 is 3 * 10 + 4 = 34.
    // Numbers ending in 8 or 9 are therefore not squares.
    EXPECT_EQ(SquareName(34), "e4");
    EXPECT_EQ(SquareName(0), "a1");
    EXPECT_EQ(SquareName(77), "h8");
    EXPECT_EQ(SquareFromName("e4"), 34);
    EXPECT_EQ(SquareFromName("h8"), 77);
    EXPECT_THROW(SquareFromName("e"), EInternalCheck);
    EXPECT_THROW(SquareFromName("e44"), EInternalCheck);

    // The position has an en passant square and all castling rights, so each can be changed on its
    // own. Copying a back into b undoes the previous change and keeps the differences separate.
    const ChessBoardType a = BoardFromFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3");
    ChessBoardType b = a;
    EXPECT_TRUE(BoardsAreEqual(a, b));
    b.EnPassantSquare = 0;
    EXPECT_FALSE(BoardsAreEqual(a, b));
    b = a;
    b.BlackCanCastleQueenside = false;
    EXPECT_FALSE(BoardsAreEqual(a, b));
    b = a;
    TChessPosition::PutPieceAt(b, kWhiteQueen, Sq("e4"));
    EXPECT_FALSE(BoardsAreEqual(a, b));

    // The last member, the mark code, is ignored, so 1 and 5 compare equal. The third, the
    // promotion piece, counts: e7 to e8 with 5 differs from the same move with 2.
    EXPECT_TRUE(MovesAreEqual(ChessMoveType{12, 32, 0, 1}, ChessMoveType{12, 32, 0, 5}));
    EXPECT_FALSE(MovesAreEqual(ChessMoveType{64, 74, 5, 1}, ChessMoveType{64, 74, 2, 1}));
    EXPECT_FALSE(MovesAreEqual(ChessMoveType{12, 32, 0, 1}, ChessMoveType{12, 22, 0, 1}));
}

TEST(Utils, FindCandidateAndUnCandidateMoves)
{
    TCandidateArray candidates;
    candidates[1].Move = ChessMoveType{12, 32, 0, 1};
    candidates[2].Move = ChessMoveType{6, 25, 0, 3};
    candidates[30].Move = ChessMoveType{1, 22, 0, 1};
    // Slot 1 holds this very move, but a count of 0 means that no slot is searched. The count is
    // also the last index looked at, so the move in slot 30 is missed with 29 and found with 30.
    EXPECT_FALSE(FindCandidateMove(ChessMoveType{12, 32, 0, 1}, 0, candidates));
    // Found although the stored move has mark code 3 and the searched one 1.
    EXPECT_TRUE(FindCandidateMove(ChessMoveType{6, 25, 0, 1}, 2, candidates));
    EXPECT_FALSE(FindCandidateMove(ChessMoveType{1, 22, 0, 1}, 29, candidates));
    EXPECT_TRUE(FindCandidateMove(ChessMoveType{1, 22, 0, 1}, 30, candidates));

    TUnCandidateArray un{};
    TUnMove m{12, 32, -1, -1, kWhitePawn, 0, 0, 0, true, true, true, true, true, 0};
    un[2] = m;
    EXPECT_TRUE(FindUnCandidateMove(m, 2, un));
    EXPECT_FALSE(FindUnCandidateMove(m, 1, un));
    TUnMove other = m;
    // The moves now differ in nothing but the en passant square, and that is enough to make them
    // different entries.
    other.EnPassantSquare = 34;
    EXPECT_FALSE(FindUnCandidateMove(other, 2, un));
}

TEST(ShortString, CutsOnCharacterBoundaries)
{
    // "é" is two bytes, "€" three: a cut never splits them.
    ShortString<5> s("abcdé");
    // The text has 6 bytes and the limit is 5. Cutting there would leave half of the last
    // character, so the whole character goes and 4 bytes remain.
    EXPECT_EQ(s, "abcd");
    s = "abé€";
    // The first three characters take 4 bytes and the euro sign needs 3 more, which is over 5. The
    // remaining byte stays unused.
    EXPECT_EQ(s, "abé");
    s = "€€";
    EXPECT_EQ(s, "€");
    s = "abcde";
    EXPECT_EQ(s, "abcde");
    s = "abcdef";
    EXPECT_EQ(s, "abcde");
    ShortString<4> t("ab");
    // Two bytes are free. The first appended character fills them exactly, so the euro sign is
    // dropped, and so is the later "x".
    t.append("é€");
    EXPECT_EQ(t, "abé");
    t.append("x");
    EXPECT_EQ(t, "abé");
    OpeningCodeType code("B12 Caro-Kann");
    EXPECT_EQ(code, "B12 Caro-");
    EXPECT_EQ(OpeningCodeType::capacity(), 9u);
    EXPECT_EQ(BoardNameType::capacity(), 41u);
    Str255 big(std::string(300, 'a'));
    EXPECT_EQ(big.size(), 255u);
}

TEST(Types, RecordLayouts)
{
    // Sizes and offsets are fixed numbers here, so adding, widening or reordering a member shows
    // up at once. In ChessBoardType, offsets 32 to 36 lie between the start of WhiteOnMove and
    // EnPassantSquare, the last byte of 38.
    EXPECT_EQ(sizeof(ChessMoveType), 4u);
    EXPECT_EQ(sizeof(ChessBoardType), 38u);
    EXPECT_EQ(sizeof(TUnMove), 14u);
    EXPECT_EQ(offsetof(ChessBoardType, WhiteOnMove), 32u);
    EXPECT_EQ(offsetof(ChessBoardType, EnPassantSquare), 37u);
    EXPECT_EQ(offsetof(TUnMove, WhiteOnMove), 8u);
    EXPECT_EQ(offsetof(TUnMove, EnPassantSquare), 13u);
    EXPECT_EQ(OtherColourPiece(kWhiteKnight), kBlackKnight);
    EXPECT_EQ(OtherColourPiece(kBlackKing), kWhiteKing);
    EXPECT_EQ(OtherColourPiece(kEmpty), kEmpty);
    TCandidateArray c;
    EXPECT_EQ(c.items.size(), 30u);
    PastBoardsType boards;
    // One more board than there are moves: 500 moves have 501 positions around them.
    EXPECT_EQ(boards.items.size(), 501u);
    MoveArrayType moves;
    EXPECT_EQ(moves.items.size(), 500u);
    BatchBackSolveNodeArrayType walk;
    EXPECT_EQ(walk.items.size(), 501u);
}

TEST(Utils, MessageBoxesGoThroughTheDialogs)
{
    ScopedScriptedDialogs dialogs;
    // Answers are used up in the order queued, and only by questions; the two plain messages take
    // none.
    dialogs->QueueAnswer(true);
    dialogs->QueueAnswer(TYesNoResult::kCancel);
    ShowModalErrorMessage("Bad\rthing");
    ShowModalMessage("Done.");
    EXPECT_TRUE(AskYesNo("Sure?"));
    EXPECT_EQ(AskYesNoResult("Save?"), TYesNoResult::kCancel);
    EXPECT_FALSE(AskYesNo("Again?"));   // no answer queued: No
    const auto shown = dialogs->TakeShown();
    // Questions are recorded along with messages, so five calls give five entries. ASSERT stops
    // here if there are fewer, before they are indexed.
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0].kind, ScriptedDialogs::Kind::kError);
    EXPECT_EQ(shown[0].text, "Bad\rthing");
    EXPECT_EQ(shown[1].kind, ScriptedDialogs::Kind::kMessage);
    EXPECT_EQ(shown[3].kind, ScriptedDialogs::Kind::kYesNoResult);
}

TEST(Utils, DelayAndSupportDir)
{
    const std::uint64_t start = TickCountMilliseconds();
    DelayMilliseconds(20);
    // Strictly greater, so a delay that ends on exactly 20 ticks fails.
    EXPECT_GT(TickCountMilliseconds() - start, 20u);
    const std::string dir = GetMacUserApplicationSupportDir();
    EXPECT_FALSE(dir.empty());
    // The folder comes without a trailing slash, so a file name must be joined to it with one.
    EXPECT_NE(dir.back(), '/');
}

} // namespace

// A failed command shows its own message, but an internal check that names a routine shows
// a plain sentence outside debug mode.
TEST(CommandFailure, InternalTextsOnlyInDebugMode)
{
    // The flag internalCheck picks the exception type to raise, and plainOutsideDebugMode tells
    // whether the text is hidden while gDebugMode is off.
    struct TCase {
        std::string text;
        bool internalCheck;
        bool plainOutsideDebugMode;
    };
    // A text is hidden when an internal check names a routine or is an assertion failure.
    // Parentheses alone do not count, as "(4MD)" shows. The last row names a routine but is a
    // database problem, so its text is shown in both modes.
    const TCase cases[] = {
        {"ActivateThisOpenBook() - The ebook is not open.", true, true},
        {"TBook45.RenameDatabase() OpenDatabase() failed.", true, true},
        {"TChessEngineController.SetLogFileName failed", true, true},
        {"Assertion failure", true, true},
        {"Assertion failure (Parser)", true, true},
        {"The file extension is not a ORV file extension. (4MD)", true, false},
        {"This file does not exist.", true, false},
        {"Ebook.4MD\rThis file is not an ebook.", false, false},
        {"TTreeBook01.FillInEverything() found a bad candidate move. The database is damaged.", false, false},
    };
    for (const TCase& c : cases) {
        for (bool debug : {false, true}) {
            SCOPED_TRACE(c.text + (debug ? " (debug)" : ""));
            // A new object for each round, so exactly one message is expected each time.
            ScopedScriptedDialogs dialogs;
            gDebugMode = debug;
            if (c.internalCheck)
                ShowCommandFailure(EInternalCheck(c.text));
            else
                ShowCommandFailure(EDatabaseProblem(c.text));
            const auto shown = dialogs->TakeShown();
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, c.plainOutsideDebugMode && !debug ? kCommandFailedText : c.text);
        }
    }
    // The flag is global and the loop leaves it set, so it is switched off for the tests that
    // follow.
    gDebugMode = false;
}
