// The index of real collections checked against an independent reading: pgn-extract's
// game count, its seven-tag output and its long-algebraic moves, and a scan of the file
// for the first tag line of every game.

#include "GameIndexValues.h"
#include "GamesTestSupport.h"
#include "PGNReader.h"
#include "RunProgram.h"
#include "Utils.h"

using namespace gamestest;

namespace {

// One game as pgn-extract reports it, to be held against a row of the index. The defaults are the
// PGN marks for unknown values, so a missing tag compares like an unknown one, and an empty FEN
// means the usual starting position.
struct ExtractGame {
    std::string White = "?", Black = "?", Date = "????.??.??", Result = "*", FEN;
    std::vector<std::string> Moves;   // long algebraic, first 15 plies
};

// pgn-extract -7 -Wlalg output, one entry per game.
std::vector<ExtractGame> ReadExtractOutput(const std::string& text)
{
    std::vector<ExtractGame> games;
    std::istringstream in(text);
    std::string line;
    // Tells the first tag line of a game, which adds a new entry, from the tag lines after it,
    // which fill that entry in.
    bool inTags = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.starts_with("[")) {
            if (!inTags)
                games.emplace_back();
            inTags = true;
            const TPGNTag tag = ClassifyTagLine(line);
            const std::string value = TagValue(line, 80);
            ExtractGame& g = games.back();
            if (tag == TPGNTag::kWhite)
                g.White = value;
            else if (tag == TPGNTag::kBlack)
                g.Black = value;
            else if (tag == TPGNTag::kDate)
                g.Date = value;
            else if (tag == TPGNTag::kResult)
                g.Result = ExtractQuotedText(line).str();
            else if (tag == TPGNTag::kFEN)
                g.FEN = value;
            continue;
        }
        // A line that is not a tag line, even an empty one, ends the tag section, so the next "["
        // line starts a new game.
        inTags = false;
        if (games.empty())
            continue;
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            // Move numbers such as "1." and "1..." end in a dot and are skipped along with the
            // results. What remains are the moves.
            if (word.back() == '.' || word == "*" || word == "1-0" || word == "0-1" || word == "1/2-1/2")
                continue;
            if (games.back().Moves.size() < 15)
                games.back().Moves.push_back(word);
        }
    }
    return games;
}

// The offsets of the first tag line of every game: a line beginning with "[" after a
// line that is not a tag line.
std::vector<std::int64_t> ScanGameOffsets(const std::string& text)
{
    std::vector<std::int64_t> offsets;
    bool previousWasTag = false;
    // A UTF-8 byte order mark is three bytes long. The scan starts after it, but offsets still
    // count from the start of the file, so the first game may be at 3.
    std::size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // The last line may lack a line end; the end of the text then closes it and the loop
        // stops.
        if (end == std::string::npos)
            end = text.size();
        const bool tag = text[at] == '[';
        if (tag && !previousWasTag)
            offsets.push_back(static_cast<std::int64_t>(at));
        previousWasTag = tag;
        at = end + 1;
    }
    return offsets;
}

// Each square becomes one character, rank * 10 + file + 48, both counted from 0. e2 gives 10 + 4 +
// 48 = 62, ">", and e4 gives 30 + 4 + 48 = 82, "R", so e2e4 is ">R".
std::string CodeOfLongAlgebraic(const std::vector<std::string>& moves)
{
    std::string code;
    bool white = true;
    for (std::string m : moves) {
        // Check and mate signs go first, or the fifth character of "e2e4+" would be taken for a
        // promotion piece.
        while (!m.empty() && (m.back() == '+' || m.back() == '#'))
            m.pop_back();
        code.push_back(static_cast<char>((m[1] - '1') * 10 + (m[0] - 'a') + 48));
        code.push_back(static_cast<char>((m[3] - '1') * 10 + (m[2] - 'a') + 48));
        if (m.size() >= 5) {
            // N, B, R and Q give 2 to 5, with 6 more for Black. White's a7a8Q is thus coded
            // "lv/5".
            const int piece = static_cast<int>(std::string("NBRQ").find(static_cast<char>(std::toupper(m[4])))) + 2;
            code += '/';
            code.push_back(static_cast<char>((white ? piece : piece + 6) + 48));
        }
        white = !white;
    }
    // Fifteen plies take 30 characters, but a promotion adds two more, so the code is cut; shorter
    // games are filled up with "0".
    code = code.substr(0, std::min<std::size_t>(code.size(), 30));
    code.resize(30, '0');
    return code;
}

class IndexRealData : public IndexTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(IndexRealData, AgreesWithPgnExtractAndAScanOfTheFile)
{
    const fs::path source = DataDir() / GetParam();
    ASSERT_TRUE(fs::exists(source)) << "missing data file " << source;
    const std::string extract = FindProgram({"/usr/games/pgn-extract", "pgn-extract"});
    ASSERT_FALSE(extract.empty()) << "pgn-extract is missing (Debian package pgn-extract)";

    // The maker writes games.TK4 next to the PGN file, so it works on a copy and the data folder
    // stays unchanged.
    const fs::path pgn = fRoot / "games.pgn";
    fs::copy_file(source, pgn);
    TPGNIndexMaker maker;
    ASSERT_TRUE(maker.Convert(pgn.string()));
    const std::vector<IndexRow> rows = ReadIndexRows(fRoot / "games.TK4");

    const fs::path out = fRoot / "extract.txt";
    // Comments, variations and glyphs are dropped so that only main-line moves are left to read.
    // Broken games are kept, because games are matched by their place in the output.
    RunProgram(extract, {"-7", "-Wlalg", "--nocomments", "--novars", "--nonags", "--keepbroken", "-w100000", "-o",
                         out.string(), pgn.string()},
               "");
    const std::vector<ExtractGame> games = ReadExtractOutput(ReadText(out));
    // Rows, games and offsets are paired by index below, so their counts must agree first.
    ASSERT_EQ(rows.size(), games.size());

    const std::vector<std::int64_t> offsets = ScanGameOffsets(ReadText(pgn));
    ASSERT_EQ(offsets.size(), rows.size());
    const std::string initial = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
    int differences = 0;
    for (std::size_t i = 0; i < rows.size() && differences < 10; ++i) {
        const ExtractGame& g = games[i];
        // CodeOfLongAlgebraic takes White to move first, so it serves only games from the usual
        // start. Games from other positions are expected to have 30 zeros.
        const bool fromStart = g.FEN.empty() || g.FEN.starts_with(initial);
        const IndexRow expected{offsets[i],
                                IndexPlayerName(g.White),
                                IndexPlayerName(g.Black),
                                rows[i].ECOCode,   // not among the seven tags
                                IndexDate(g.Date),
                                IndexResult(g.Result),
                                fromStart ? CodeOfLongAlgebraic(g.Moves) : std::string(30, '0')};
        // A difference does not stop the test; the loop ends after ten, which keeps the output
        // readable when much is wrong.
        if (!(rows[i] == expected)) {
            ++differences;
            ADD_FAILURE() << "game " << i + 1 << "\n ours   " << rows[i] << "\n theirs " << expected;
        }
    }
}

// The last argument names the cases, since the file paths contain slashes and dots that GoogleTest
// does not accept in test names.
INSTANTIATE_TEST_SUITE_P(Files, IndexRealData,
                         ::testing::Values("pgn-medium/gnuchess-book-medium.pgn",
                                           "pgn-small/pychess-lichess-studies-annotated.pgn"),
                         [](const auto& info) { return std::string(info.param).find("medium") != std::string::npos
                                                           ? std::string("medium")
                                                           : std::string("study"); });

} // namespace
