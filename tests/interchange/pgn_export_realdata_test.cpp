// Round trip on real games: the PGN files are imported into an ebook, the ebook is written
// by both exporters, pgn-extract reads both files without an error, and the tree export
// imported into an empty ebook gives back every position reachable from the initial
// position with the same candidates, glyphs, assessments and comments.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "../support/RunProgram.h"
#include "PGNExportTestSupport.h"
#include "PGNImporterThreaded.h"
#include "Utils.h"

using namespace pgnexporttest;

namespace {

class QuietHost : public TPGNImportHost {
public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

void Import(TBook45& book, const std::string& path, bool headerInComment)
{
    TPGNImporterThreaded importer;
    QuietHost host;
    TPGNImportSettings settings;
    settings.FENImportNamingInstruction = 1;
    settings.ImportPutGameHeaderInLastPositionComment = headerInComment;
    importer.SetStartingValues(&book, path, TNoveltyColorMarks{}, false, kImportWhiteAndBlackGames, Str80());
    importer.SetSettings(settings);
    importer.SetHost(&host);
    importer.Execute();
    ASSERT_FALSE(importer.Failed()) << path;
    ASSERT_GT(importer.GetNumberOfGamesImported(), 0) << path;
}

// The first `games` games of a PGN file, each beginning at its "[Event " line.
std::string Slice(const std::string& path, int games)
{
    std::ifstream in(path, std::ios::binary);
    std::string line, out;
    int seen = 0;
    while (std::getline(in, line)) {
        if (line.starts_with("[Event ") && ++seen > games)
            break;
        out += line;
        out += '\n';
    }
    return out;
}

// Comment text as a PGN comment carries it: the lines joined, braces as brackets, runs of
// blanks as one.
std::string CommentText(const std::vector<std::string>& lines)
{
    std::string joined;
    for (const std::string& line : lines) {
        joined += line;
        joined += ' ';
    }
    std::string out;
    for (char c : joined) {
        if (c == '{')
            c = '[';
        else if (c == '}')
            c = ']';
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += c;
        }
    }
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::string Key(const ChessBoardType& board)
{
    TChessPosition position;
    position.SetBoard(board);
    return MakeStringFromChessBoard(*position.GetNormalizedBoard()).str();
}

struct Reached {
    ChessBoardType board;
    bool rateCarried = false;
    // Reached also as its mirrored or colour-exchanged form: the export marks boards as
    // they stand, so such a position is written once per form and its comment repeats.
    bool severalForms = false;
};

// Every position reachable from the initial position, and whether the tree export can
// carry its assessment: only a single candidate or a variation move is followed by the
// NAG of the position it leads to.
std::vector<Reached> ReachablePositions(TBook45& book)
{
    std::vector<Reached> out;
    std::unordered_map<std::string, std::size_t> index;   // normalised key -> entry
    std::unordered_set<std::string> boardsSeen;             // boards as the walk meets them
    std::deque<ChessBoardType> queue;
    auto reach = [&](const ChessBoardType& board) -> Reached& {
        auto [it, added] = index.try_emplace(Key(board), out.size());
        if (added)
            out.push_back({board});
        if (boardsSeen.insert(std::string(reinterpret_cast<const char*>(&board), sizeof board)).second) {
            queue.push_back(board);
            if (!added)
                out[it->second].severalForms = true;
        }
        return out[it->second];
    };
    reach(TChessPosition::InitialBoard());
    TChessParser parser;
    TPositionInformation info;
    while (!queue.empty()) {
        info.Board = queue.front();
        queue.pop_front();
        book.FillInEverything(info, nullptr);
        for (int i = 1; i <= info.NumberOfCandidates; ++i) {
            parser.SetBoard(info.Board);
            parser.PlayMove(info.CandidateArray[i].Move);
            Reached& child = reach(*parser.GetBoard());
            if (info.NumberOfCandidates == 1 || i >= 2)
                child.rateCarried = true;
        }
    }
    return out;
}

struct ExtractReport {
    int games = 0;
    std::string errors;
};

// pgn-extract's reading of a file: the games it writes and everything it reports.
ExtractReport Extract(const std::string& program, const std::string& file, const std::string& folder)
{
    const std::string out = folder + "/extracted.pgn";
    const std::string log = folder + "/extract.log";
    RunProgram(program, {"-s", "-l" + log, "-o" + out, file}, "");
    ExtractReport report;
    // The one-game-per-line header always reads "*", so a line that ends in mate draws a
    // warning about the result and nothing else; those three-line notes are left out.
    std::istringstream notes(ReadText(log));
    std::string note;
    int skip = 0;
    while (std::getline(notes, note)) {
        if (note.starts_with("Warning: Result of * is inconsistent with checkmate"))
            skip = 3;
        if (skip > 0) {
            --skip;
            continue;
        }
        report.errors += note + "\n";
    }
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("[Event "))
            ++report.games;
    return report;
}

TEST(ExportRoundTrip, RealGamesSurviveBothExportsAndTheTreeComesBackWhole)
{
    const std::string extract = FindProgram({"/usr/games/pgn-extract", "pgn-extract"});
    if (extract.empty())
        FAIL() << "pgn-extract is not installed (Debian package pgn-extract; scripts/test installs it)";
    ResetExportPreferences();
    ScopedScriptedDialogs dialogs;
    ScratchBook source;
    const std::string small = ORVANTA_DATA_DIR "/pgn-small";
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(small))
        if (entry.path().extension() == ".pgn")
            files.insert(entry.path().string());
    for (const std::string& file : files)
        Import(*source, file, true);
    const std::string slice = source.Folder().WriteFile(
        "medium-slice.pgn", Slice(ORVANTA_DATA_DIR "/pgn-medium/gnuchess-book-medium.pgn", 2000));
    Import(*source, slice, true);

    bool ok = false;
    const std::string tree = source.Folder().File("tree.pgn");
    ExportTree(*source, tree, TChessPosition::InitialBoard(), &ok);
    ASSERT_TRUE(ok);
    const std::string lines = source.Folder().File("lines.pgn");
    TBookToPGNLinesExporter linesExporter;
    ASSERT_TRUE(linesExporter.ExportToPGN(*source, lines));
    EXPECT_EQ(dialogs->Count(), 0u);
    for (const auto& shown : dialogs->AllShown())
        ADD_FAILURE() << shown.text;

    const ExtractReport treeReport = Extract(extract, tree, source.Folder().File(""));
    EXPECT_EQ(treeReport.games, 1);
    EXPECT_EQ(treeReport.errors, "");
    const ExtractReport linesReport = Extract(extract, lines, source.Folder().File(""));
    EXPECT_EQ(linesReport.games, linesExporter.GamesWritten());
    EXPECT_GT(linesReport.games, 2000);
    EXPECT_EQ(linesReport.errors, "");

    ScratchBook back;
    Import(*back, tree, false);
    const std::vector<Reached> reached = ReachablePositions(*source);
    EXPECT_GT(reached.size(), 10000u);
    EXPECT_EQ(static_cast<std::size_t>(back->NumberOfPositions()), reached.size());
    int differences = 0;
    for (const Reached& r : reached) {
        TPositionInformation a, b;
        std::vector<std::string> ca, cb;
        a.Board = b.Board = r.board;
        source->FillInEverything(a, &ca);
        back->FillInEverything(b, &cb);
        std::ostringstream why;
        if (!back->BoardExists(r.board))
            why << " missing";
        if (a.NumberOfCandidates != b.NumberOfCandidates)
            why << " candidates " << int(a.NumberOfCandidates) << "/" << int(b.NumberOfCandidates);
        for (int i = 1; i <= std::min(a.NumberOfCandidates, b.NumberOfCandidates); ++i) {
            const ChessMoveType& x = a.CandidateArray[i].Move;
            const ChessMoveType& y = b.CandidateArray[i].Move;
            if (!MovesAreEqual(x, y) || x.Diacritic != y.Diacritic)
                why << " candidate " << i;
        }
        const InformantRateType expectedRate = r.rateCarried ? a.StaticInformantRate : kNoRate;
        if (expectedRate != b.StaticInformantRate)
            why << " rate " << int(expectedRate) << "/" << int(b.StaticInformantRate);
        const std::string sourceComment = CommentText(ca), backComment = CommentText(cb);
        if (r.severalForms ? !backComment.starts_with(sourceComment) : sourceComment != backComment)
            why << " comments [" << CommentText(ca) << "] / [" << CommentText(cb) << "]";
        if (!why.str().empty() && ++differences <= 10) {
            TChessPosition position;
            position.SetBoard(r.board);
            ADD_FAILURE() << position.GetEPDString().str() << why.str();
        }
    }
    EXPECT_EQ(differences, 0);
}

} // namespace
