/*
 * Puts positions into an ebook and reads back what the PGN exporters write from it. A position is
 * given as a path of moves, which is replayed to a board; that board is the key under which
 * candidates, rate and comments are filled in, changed and written back. The export helpers run an
 * exporter on the book and return the whole file as text, which can then be cut down to its moves.
 * The export preferences are global, so a reset has to come before the export it is meant for.
 */
#include "PGNExportTestSupport.h"

#include <fstream>
#include <sstream>

#include "Utils.h"

namespace pgnexporttest {

namespace {

TChessParser ParserAt(const std::vector<std::string>& path, const std::string& fen)
{
    TChessParser parser;
    parser.SetBoard(BoardAfter(path, fen));
    return parser;
}

} // namespace

void Store(TBook45& book, const StoredPosition& position, const std::string& fen)
{
    TChessParser parser = ParserAt(position.path, fen);
    TPositionInformation info;
    info.Board = *parser.GetBoard();
    book.FillInEverything(info);
    // Candidates already stored for the position are dropped here, so the given list replaces
    // them, while other fields read from the book stay.
    info.NumberOfCandidates = 0;
    for (const std::string& text : position.candidates) {
        // "Nf3!?" splits at index 3 into "Nf3" and "!?"; without a glyph, npos makes substr return
        // the whole text.
        const std::size_t glyph = text.find_first_of("!?");
        const std::string san = text.substr(0, glyph);
        parser.SetNotation(san);
        // A failed check marks the test as failed but does not stop the loop, so the candidate is
        // still stored.
        EXPECT_TRUE(parser.NotationIsLegal()) << san;
        ChessMoveType move = parser.GetChessMove();
        move.Diacritic = glyph == std::string::npos ? DiacriticType{kDiacriticNone} : DiacriticFromString(text.substr(glyph));
        // The count is raised before it is used as index, so candidates start at element 1.
        TCandidateRecord& c = info.CandidateArray[++info.NumberOfCandidates];
        c = TCandidateRecord{};
        c.Move = move;
    }
    info.StaticInformantRate = position.rate;
    book.UpdateEverything(info, &position.comments);
}

// Appends the move as given, with no legality check, and writes the existing candidates and
// comments back with it.
void StoreRawCandidate(TBook45& book, const std::vector<std::string>& path, const ChessMoveType& move)
{
    TPositionInformation info;
    info.Board = BoardAfter(path);
    std::vector<std::string> comments;
    book.FillInEverything(info, &comments);
    TCandidateRecord& c = info.CandidateArray[++info.NumberOfCandidates];
    c = TCandidateRecord{};
    c.Move = move;
    book.UpdateEverything(info, &comments);
}

void ResetExportPreferences()
{
    TProgramPreferencesRecord& p = gPreferences;
    p.PGNExportAppendOrErase = kErase;
    p.PGNExportEvent.clear();
    p.PGNExportSite.clear();
    p.PGNExportDateYear = "";
    p.PGNExportDateMonth = "";
    p.PGNExportDateDay = "";
    p.PGNExportRound = "";
    p.PGNExportWhite.clear();
    p.PGNExportBlack.clear();
    p.PGNExportGameResult = kGameResultUnknown;
    p.PGNExportECO.clear();
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string ExportTree(TBook45& book, const std::string& file, const ChessBoardType& start, bool* result,
                       bool marksInMemory, std::int64_t* positionReads)
{
    TestApplication();
    TBookToPGNExporter exporter;
    exporter.SetClosingPauseMilliseconds(0);
    exporter.SetVisitedMarksInMemory(marksInMemory);
    const bool ok = exporter.ExportToPGN(book, start, file);
    if (result)
        *result = ok;
    if (positionReads)
        *positionReads = exporter.PositionReads();
    return ReadText(file);
}

std::string ExportLines(TBook45& book, const std::string& file, bool* result, bool marksInMemory)
{
    TestApplication();
    TBookToPGNLinesExporter exporter;
    exporter.SetVisitedMarksInMemory(marksInMemory);
    const bool ok = exporter.ExportToPGN(book, file);
    if (result)
        *result = ok;
    return ReadText(file);
}

std::string MoveText(const std::string& exported)
{
    // The header ends with the first empty line after the first tag line.
    const std::size_t tags = exported.find('[');
    const std::size_t end = exported.find("\n\n", tags);
    if (tags == std::string::npos || end == std::string::npos)
        return {};
    std::string text;
    std::istringstream lines(exported.substr(end + 2));
    std::string line;
    while (std::getline(lines, line)) {
        // Lines are joined by one space: "1.e4 e5" and "2.Nf3" give "1.e4 e5 2.Nf3". Later empty
        // lines add a space too.
        if (!text.empty())
            text += ' ';
        text += line;
    }
    return text;
}

} // namespace pgnexporttest
