/*
 * Builds an ebook from opening lines inside one database transaction. Each position of a line is
 * loaded and, if it lacks the move played there, stored again with it; the line's last position
 * then receives the code and name. One position record serves all these loads. The work goes to a
 * side file, which takes the final name only after commit and close.
 */
#include "CodexaEbookMaker.h"

#include <filesystem>
#include <memory>

#include "Book45.h"
#include "PGNReader.h"
#include "PositionInformation.h"
#include "SqliteDb.h"

namespace fs = std::filesystem;

std::string CodexaName(const TMainLineGame& line)
{
    std::string name;
    for (const char* tag : {"Opening", "Variation", "SubVariation"}) {
        const std::string value = line.Tag(tag);
        if (value.empty())
            continue;
        if (!name.empty())
            name += ", ";
        name += value;
    }
    return name;
}

// The length is tested first, so the three index reads stay in range for short or empty codes:
// "B20" passes, while "B2", "b20" and "F10" fail.
bool IsCodexaCode(const std::string& code)
{
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return code.size() == 3 && code[0] >= 'A' && code[0] <= 'E' && digit(code[1]) && digit(code[2]);
}

TCodexaFigures MakeCodexaEbook(const std::string& linesFileName, const std::string& ebookFileName)
{
    TCodexaFigures figures;
    TMainLineGameReader reader;
    if (!reader.Open(linesFileName))
        throw EFileProblem("The file of opening lines could not be opened: " + linesFileName);
    const std::string partial = ebookFileName + ".part";
    std::error_code ec;
    fs::remove(partial, ec);
    {
        TBook45 book;
        if (!book.CreateDatabase(partial))
            throw EDatabaseProblem("The Codexa ebook could not be created: " + partial);
        book.OpenDatabase(partial);
        auto info = std::make_unique<TPositionInformation>();
        // Returns the one shared record, so a reference from an earlier call shows the newest
        // position. The record is cleared first because it still holds the previous position's
        // data.
        auto read = [&](const ChessBoardType& board) -> TPositionInformation& {
            info->Clear();
            info->Certainty = 0;
            info->Board = board;
            book.FillInEverything(*info);
            return *info;
        };
        TSqliteTransaction batch(book.Connection());
        TMainLineGame line;
        while (reader.Next(line)) {
            const std::string code = line.Tag("ECO");
            if (!line.Readable || !IsCodexaCode(code) || !line.Tag("FEN").empty()) {
                ++figures.Skipped;
                continue;
            }
            ++figures.Lines;
            for (const TMainLinePly& ply : line.Plies) {
                TPositionInformation& p = read(ply.Before);
                // Lines sharing their first moves meet the same positions again, and the check
                // keeps a move from being entered twice. Candidates are numbered from 1: with 2
                // stored, the new one goes to index 3 and the count becomes 3. A full list takes
                // no more moves, but the rest of the line is still followed.
                if (!CandidatesHoldMove(ply.Move, p.NumberOfCandidates, p.CandidateArray)
                    && p.NumberOfCandidates < kMaxCandidates) {
                    TCandidateRecord& c = p.CandidateArray[p.NumberOfCandidates + 1];
                    c = TCandidateRecord();
                    c.Move = ply.Move;
                    c.Move.Diacritic = kDiacriticNone;
                    ++p.NumberOfCandidates;
                    book.UpdateEverything(p);
                }
            }
            // A position two lines end in keeps the first line's name (the file's order).
            TPositionInformation& last = read(line.Final);
            // Such a line's moves are already stored by now; only its name is dropped. Lines
            // therefore equals Named plus Shared.
            if (!last.OpeningCode.str().empty()) {
                ++figures.Shared;
                continue;
            }
            last.OpeningCode = OpeningCodeType(code);
            last.fComments.insert(last.fComments.begin(), code + " " + CodexaName(line));
            book.UpdateEverything(last);
            ++figures.Named;
        }
        batch.Commit();
        figures.Positions = book.NumberOfPositions();
        book.CloseDatabase();
    }
    // The block above has ended, so the book is closed and destroyed before its file is renamed.
    // An exception before this point leaves an existing ebook as it was.
    fs::rename(partial, ebookFileName);
    return figures;
}
