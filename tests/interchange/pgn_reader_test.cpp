/*
 * Checks the PGN reader from the bottom up: splitting text into tokens, counting lines, finding
 * the next game, and then the free functions that interpret tag lines, results, dates, NAGs, move
 * tokens and comments. The reader tests feed text through OpenText with very small blocks, so that
 * tokens, comments and tag lines run across block borders. A caller drives the reader step by
 * step: it finds a header, reads the tag lines while the current character is "[", and takes move
 * tokens until the end of the file or until ReachedNextHeader is set. Most of the tests are tables
 * whose rows pair an input with its expected outcome.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PGNReader.h"

namespace {

// Every token up to the end or the next header, empty ones as "", joined by "|".
std::string Tokens(const std::string& text, std::size_t blockSize, std::int64_t* lines = nullptr)
{
    // The block size must be settled before the reader is built, since the settings are handed to
    // its constructor.
    TPGNReaderSettings settings;
    settings.BlockSize = blockSize;
    TPGNReader reader(settings);
    reader.OpenText(text);
    std::string out, token;
    bool first = true;
    while (!reader.AtEndOfFile() && !reader.ReachedNextHeader) {
        reader.GetAMoveSnippet(token);
        // The flag can be raised by the very call that was to fetch a token. There is no token to
        // record then, and going on would add an empty one to the end of the list.
        if (reader.ReachedNextHeader)
            break;
        // The reader hands out the bare brace and leaves the comment unread. The caller has to
        // fetch it, or its words would come back as moves. Each comment line is shown with a "/"
        // behind it, so "{good move}" becomes "{good move/}" and an empty comment "{}".
        if (token == "{") {
            std::vector<std::string> comment;
            reader.ReadEmbeddedComment(&comment);
            token = "{";
            for (auto& l : comment)
                token += l + "/";
            token += "}";
        } else if (token == ";") {
            // Drops the comment up to the line's end; "; rest e6" leaves just the ";" token.
            reader.TreatRestOfLineAsComment();
        }
        // Testing out for emptiness would not do: the first token may itself be empty and still
        // needs a separator after it.
        if (!first)
            out += "|";
        out += token;
        first = false;
    }
    if (lines)
        *lines = reader.CurrentTextFileLine;
    return out;
}

struct TokenCase {
    const char* name;
    std::string text;
    std::string tokens;
};

class TokenRules : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenRules, SameTokensForEveryBlockSize)
{
    // A block of 1 puts a border between every two bytes, while the largest holds each text whole.
    // The same tokens must come out, wherever the borders fall.
    for (std::size_t block : {1u, 2u, 7u, 1024u, 256u * 1024u})
        EXPECT_EQ(Tokens(GetParam().text, block), GetParam().tokens) << "block " << block;
}

// A dot or a blank ends a token even when nothing stands before it, which is where the empty
// tokens come from. In "12...Nf6 " the first dot ends "12" and the other two each end an empty
// token: "12|||Nf6". The NUL case passes its length, 11, because a string built from the bare
// literal would stop at the first NUL.
INSTANTIATE_TEST_SUITE_P(
    Reader, TokenRules,
    ::testing::Values(
        TokenCase{"MoveNumbersGlued", "1.e4 e5 2.Nf3", "1|e4|e5|2|Nf3"},
        TokenCase{"BlackMoveNumber", "12...Nf6 ", "12|||Nf6"},
        TokenCase{"ParenthesisEndsToken", "e4) d4(c4)", "e4|)||d4|(|c4|)"},
        TokenCase{"TabDoesNotEndToken", "e4\te5 ", "e4\te5"},
        TokenCase{"CarriageReturnSkipped", "e4\r\ne5\r\n", "e4|e5"},
        TokenCase{"CommentAndSemicolon", "e4 {good move} e5 ; rest e6\nNf3", "e4|{good move/}||e5|;||Nf3"},
        TokenCase{"EmptyComment", "e4 {}e5", "e4|{}|e5"},
        TokenCase{"HeaderEndsMoveText", "e4 e5\n[Event \"x\"]", "e4|e5"},
        TokenCase{"NagToken", "e4 $1 $14", "e4|$1|$14"},
        TokenCase{"TokenCutAt255", std::string(300, 'a') + " ", std::string(255, 'a') + "|" + std::string(45, 'a')},
        // A "[" inside a line is a token of this game, not the next game's tag line.
        TokenCase{"BracketInsideALine", "e4 [%clk 0:01:00] e5\n[Event", "e4|[%clk|0:01:00]|e5"},
        TokenCase{"EscapeLineSkipped", "e4\n% x { y\ne5 % z\n", "e4|||e5|%|z"},
        TokenCase{"NulEndsToken", std::string("e4\0e5\0\0Nf3 ", 11), "e4|e5||Nf3"}),
    [](const auto& info) { return std::string(info.param.name); });

// Counting starts at 1 and adds one for each line feed, so three line feeds give 4. Those inside a
// brace comment count, and dropping a ";" comment must not swallow the one that ends its line.
TEST(Reader, LineCounter)
{
    struct Case {
        const char* name;
        std::string text;
        std::int64_t lines;
    } cases[] = {
        {"TokenLineFeeds", "e4\ne5\nNf3\n", 4},
        {"CommentLineFeedsCount", "e4 {one\ntwo\nthree} e5\n", 4},
        {"SemicolonKeepsLineFeed", "e4 ; c\ne5\n", 3},
    };
    for (const auto& c : cases) {
        std::int64_t lines = 0;
        Tokens(c.text, 3, &lines);
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}

TEST(Reader, AdvanceToNextHeader)
{
    struct Case {
        const char* name;
        std::string text;
        // Empty when the text holds no header.
        std::string firstTagLine;
        std::int64_t lineAfter;
    } cases[] = {
        {"AtStart", "[Event \"A\"]\n", "[Event \"A\"]", 2},
        {"TextBefore", "junk\nmore [x]\n[Event \"B\"]\n", "[Event \"B\"]", 4},
        {"BracketInComment", "{\n[Event \"no\"]}\n[Event \"C\"]\n", "[Event \"C\"]", 4},
        {"ByteOrderMark", "\xEF\xBB\xBF[Event \"D\"]\n", "[Event \"D\"]", 2},
        {"NoHeader", "1.e4 e5\n", "", 2},
        // The rest of a game cut by a limit: braces in ";" comments and "%" lines open no
        // comment, and a "[" inside a line begins no game.
        {"BraceInLineComment", "a6 ; a { b\nNf6\n[Event \"E\"]\n{x}", "[Event \"E\"]", 4},
        {"BraceInEscapeLine", "a6\n% a { b\n[Event \"F\"]\n}", "[Event \"F\"]", 4},
        {"BracketInsideALine", "e4 [%clk 0:01:00] e5\n[Event \"G\"]\n", "[Event \"G\"]", 3},
        {"PercentInsideALine", "e4 % { b\n}\n[Event \"H\"]\n", "[Event \"H\"]", 4},
    };
    for (const auto& c : cases) {
        TPGNReaderSettings settings;
        // Shorter than any tag line here, so each one is put together from several blocks.
        settings.BlockSize = 5;
        TPGNReader reader(settings);
        reader.OpenText(c.text);
        reader.AdvanceToNextHeader();
        std::string line;
        // Without a header the reader stops at the end of the text, where there is no tag line to
        // read.
        if (reader.Current() == '[')
            reader.ReadTagLine(line);
        EXPECT_EQ(line, c.firstTagLine) << c.name;
        EXPECT_EQ(reader.CurrentTextFileLine, c.lineAfter) << c.name;
    }
}

// Walks a whole file game by game, as an importer would, and checks that the bytes reported as
// read add up to exactly the file size. A progress display based on the two numbers then ends at
// 100 percent.
TEST(Reader, ProgressReachesFileSize)
{
    const char* path = ORVANTA_DATA_DIR "/pgn-small/pgn-extract-fischer.pgn";
    TPGNReader reader;
    ASSERT_TRUE(reader.Open(path));
    std::string token;
    while (!reader.AtEndOfFile()) {
        reader.AdvanceToNextHeader();
        while (reader.Current() == '[') {
            reader.ReadTagLine(token);
        }
        // The flag is the caller's to clear. If it were still set from the last game, the loop
        // below would end before reading a single token.
        reader.ReachedNextHeader = false;
        while (!reader.AtEndOfFile() && !reader.ReachedNextHeader)
            reader.GetAMoveSnippet(token);
    }
    EXPECT_EQ(reader.BytesReadSoFar(), reader.FileSizeInBytes());
    // A file that cannot be opened is reported by the return value, not by an exception.
    EXPECT_FALSE(reader.Open("/nonexistent/file.pgn"));
}

// Tag names are matched exactly: "[event", "[Eco" and a tab in place of the blank all give kOther.
// The value is found independently of the name, between the quotes, and is empty when either quote
// is missing. Bytes that are not valid UTF-8 are converted, and one without a Windows-1252
// character, such as 0x81, becomes U+FFFD.
TEST(TagRules, ClassifyAndValue)
{
    struct Case {
        std::string line;
        TPGNTag tag;
        std::string value;
    } cases[] = {
        {"[Event \"Hastings\"]", TPGNTag::kEvent, "Hastings"},
        {"[White \"Br\x81ssel\"]", TPGNTag::kWhite, "Br\xEF\xBF\xBDssel"},
        {"[Site \"M\xFCnchen\"]", TPGNTag::kSite, "M\xC3\xBCnchen"},
        {"[Black \"\xD0\x9A\xD1\x80\"]", TPGNTag::kBlack, "\xD0\x9A\xD1\x80"},
        // Byte by byte: the UTF-8 letters stay, the one Windows-1252 byte is mapped alone.
        {"[White \"\xC3\x96zil \xD6lsen \x80\"]", TPGNTag::kWhite, "\xC3\x96zil \xC3\x96lsen \xE2\x82\xAC"},
        {"[White \"\xC3(\xE2\x82\"]", TPGNTag::kWhite, "\xC3\x83(\xC3\xA2\xE2\x80\x9A"},
        {"[FEN \"8/8/8/8/8/8/8/K6k w - -\"]", TPGNTag::kFEN, "8/8/8/8/8/8/8/K6k w - -"},
        {"[Event\t\"x\"]", TPGNTag::kOther, "x"},
        {"[event \"x\"]", TPGNTag::kOther, "x"},
        {"[ECO \"B20\"]", TPGNTag::kECO, "B20"},
        {"[Eco \"B20\"]", TPGNTag::kOther, "B20"},
        {"[Site Hastings]", TPGNTag::kSite, ""},
        {"[Round \"no end", TPGNTag::kRound, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifyTagLine(c.line), c.tag) << c.line;
        EXPECT_EQ(TagValue(c.line, 80), c.value) << c.line;
    }
    // The second argument caps the value's length: 100 letters are cut to 80, and 300 to 255.
    EXPECT_EQ(TagValue("[Event \"" + std::string(100, 'x') + "\"]", 80).size(), 80u);
    EXPECT_EQ(TagValue("[Event \"" + std::string(300, 'x') + "\"]", 255).size(), 255u);
}

// The whole value must match one of the known spellings, with or without parentheses. Case and
// blanks matter: "Draw" and "1-0 " give no rate.
TEST(TagRules, Results)
{
    struct Case {
        std::string value;
        InformantRateType rate;
    } cases[] = {
        {"1-0", kWhiteWins}, {"(1-0)", kWhiteWins}, {"0-1", kBlackWins}, {"(0-1)", kBlackWins},
        {"1/2-1/2", kEqual}, {"1/2", kEqual}, {"draw", kEqual}, {"(1/2-1/2)", kEqual}, {"(1/2)", kEqual},
        {"(draw)", kEqual}, {"\xAB-\xAB", kEqual}, {"(\xAB-\xAB)", kEqual}, {"\xC2\xBD-\xC2\xBD", kEqual},
        {"Draw", kNoRate}, {"*", kNoRate}, {"", kNoRate}, {"1-0 ", kNoRate},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResultInformantRate(c.value), c.rate) << c.value;
}

TEST(TagRules, Dates)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"1995.03.12", "1995-03-12"}, {"1995.03.??", "1995-03"}, {"1995.??.??", "1995"},
        {"????.??.??", ""},           {"1995", "1995"},           {"95.3.1", "9531"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizePGNDate(c.in), c.out) << c.in;
}

TEST(TagRules, NAGs)
{
    struct Case {
        const char* token;
        bool ok;
        int number;
        DiacriticType glyph;
        InformantRateType rate;
    } cases[] = {
        {"$1", true, 1, kDiacriticGood, kNoRate},        {"$2", true, 2, kDiacriticMistake, kNoRate},
        {"$3", true, 3, kDiacriticBrilliant, kNoRate},   {"$4", true, 4, kDiacriticBlunder, kNoRate},
        {"$5", true, 5, kDiacriticInteresting, kNoRate}, {"$6", true, 6, kDiacriticDubious, kNoRate},
        {"$7", true, 7, kDiacriticNone, kNoRate},        {"$-3", true, -3, kDiacriticNone, kNoRate},
        {"$10", true, 10, kDiacriticNone, kEqual},       {"$13", true, 13, kDiacriticNone, kUnclear},
        {"$14", true, 14, kDiacriticNone, kWhiteAd},     {"$15", true, 15, kDiacriticNone, kBlackAd},
        {"$16", true, 16, kDiacriticNone, kWhiteBetter}, {"$17", true, 17, kDiacriticNone, kBlackBetter},
        {"$20", true, 20, kDiacriticNone, kWhiteWins},   {"$21", true, 21, kDiacriticNone, kBlackWins},
        {"$44", true, 44, kDiacriticNone, kWithCompensation},
        {"$36", true, 36, kDiacriticNone, kNoRate},
        {"$", false, 0, 0, kNoRate},                     {"$1x", false, 0, 0, kNoRate},
        {"$99999999999", false, 0, 0, kNoRate},
    };
    for (const auto& c : cases) {
        // Reset for each row, so that no number is left over from the row before.
        int n = 0;
        EXPECT_EQ(ReadNAG(c.token, n), c.ok) << c.token;
        if (c.ok) {
            EXPECT_EQ(n, c.number) << c.token;
            // The two lookups split the range at 9: glyphs up to there, assessments above. A row
            // is checked only against the column for its side, and "$-3" is legal and falls on the
            // glyph side.
            if (n <= 9)
                EXPECT_EQ(NAGGlyph(n), c.glyph) << c.token;
            else
                EXPECT_EQ(NAGAssessment(n), c.rate) << c.token;
        }
    }
}

// Capture, promotion, check and mate signs are removed along with trailing "!" and "?", so
// "exd8=Q+!" becomes "ed8Q". Castling written with zeros or small letters is brought to capital O.
TEST(MoveTokens, CleanMoveToken)
{
    struct Case {
        const char* token;
        const char* cleaned;   // nullptr: not a move
    } cases[] = {
        {"e4", "e4"},          {"Nf3", "Nf3"},         {"exd8=Q+", "ed8Q"}, {"exd8=Q+!", "ed8Q"},
        {"Nf3!?", "Nf3"},      {"0-0", "O-O"},         {"o-o-o", "O-O-O"},   {"O-O+", "O-O"},
        {"Qxe7#", "Qe7"},     {"*", nullptr},         {"--", nullptr},      {"exd8=Q+!!x", nullptr},
        {"Zz9", nullptr},      {"Rfe1xx", "Rfe1"},    {"a", nullptr},       {"Nbd7xyzw", nullptr},
    };
    for (const auto& c : cases) {
        Str255 out;
        bool ok = CleanMoveToken(c.token, out);
        EXPECT_EQ(ok, c.cleaned != nullptr) << c.token;
        // The second test keeps a null pointer out of the comparison when a token was accepted
        // against expectation.
        if (ok && c.cleaned) {
            EXPECT_EQ(out, c.cleaned) << c.token;
        }
    }
}

// A single line feed counts as a blank, while an empty line starts a new paragraph. The limit
// counts characters, not bytes: 36 blanks, two umlauts and 35 blanks are 73 characters in 75 bytes
// and stay on one line.
TEST(Comments, Reflow)
{
    std::string words;
    for (int i = 0; i < 40; ++i)
        words += "word ";   // 200 characters
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"Empty", "", {}},
        {"OneLine", "a good move", {"a good move"}},
        {"LineFeedIsBlank", "a\nb", {"a b"}},
        {"Paragraph", "first\n\nsecond", {"first ", "", "second"}},
        {"CarriageReturnBlankLine", "first\r\n\r\nsecond", {"first ", "", "second"}},
        {"LongFirstWordAfterEmptyLine", std::string(300, 'x'), {"", std::string(255, 'x')}},
        {"Utf8CountsCharacters", std::string(36, ' ') + "\xC3\xBC\xC3\xBC" + std::string(35, ' '),
         {std::string(36, ' ') + "\xC3\xBC\xC3\xBC" + std::string(35, ' ')}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        ReflowComment(c.text, lines);
        EXPECT_EQ(lines, c.lines) << c.name;
    }
    std::vector<std::string> lines;
    ReflowComment(words, lines);
    // A line of at most 73 characters has room for 14 words of five characters (70), so 40 words
    // need three lines.
    EXPECT_EQ(lines.size(), 3u);
    for (const auto& l : lines)
        EXPECT_LE(l.size(), 73u);
}

// Suppression compares whole lines and respects case: "b" is dropped, while "A" is kept beside
// "a". With the flag off, the second "a" is added and makes five lines.
TEST(Comments, DuplicateRule)
{
    std::vector<std::string> held = {"a", "b"};
    AppendCommentLines(held, {"b", "c", "A"}, true);
    EXPECT_EQ(held, (std::vector<std::string>{"a", "b", "c", "A"}));
    AppendCommentLines(held, {"a"}, false);
    EXPECT_EQ(held.size(), 5u);
}

}  // namespace
