// The PGN readers agree on where games are: the index maker, the import (at a short and at
// the full ply limit) and the tree maker count the same games in every file, whatever a
// reader's ply or depth limit leaves unread, and the count is pgn-extract's where its rules
// are those of the readers.

#include "Book45.h"
#include "GamesTestSupport.h"
#include "PGNImporterThreaded.h"
#include "ReferenceTreeMaker.h"

using namespace gamestest;

namespace {

class ReadersAgree : public IndexTest {
protected:
    struct Counts {
        std::int64_t index = 0, indexRows = 0, importShort = 0, importFull = 0, treeShort = 0, treeFull = 0;
    };

    // Every game a whole-file import meets: merged whole, cut at a move, or skipped.
    std::int64_t ImportGames(const fs::path& pgn, int plies)
    {
        TBook45 book;
        const std::string ebook = (fRoot / ("import" + std::to_string(plies) + ".4MD")).string();
        book.CreateDatabase(ebook);
        book.OpenDatabase(ebook);
        TPGNImporterThreaded importer;
        TPGNImportSettings settings;
        settings.ImportNumberOfPlies = plies;
        importer.SetStartingValues(&book, pgn.string(), TNoveltyColorMarks{false, true, false}, false,
                                   kImportWhiteAndBlackGames, Str80());
        importer.SetSettings(settings);
        importer.Execute();
        book.CloseDatabase();
        return importer.GetNumberOfGamesImported() + importer.GetNumberOfGamesCutOrSkipped();
    }

    std::int64_t TreeGames(const fs::path& pgn, int plies)
    {
        TReferenceTreeMaker maker((fRoot / ("tree" + std::to_string(plies) + ".TKT")).string(), plies);
        EXPECT_TRUE(maker.AddFile(pgn.string()));
        const TReferenceTreeFigures& f = maker.Figures();
        return f.Games + f.Skipped + f.Unfinished;
    }

    Counts CountGames(const fs::path& pgn)
    {
        Counts c;
        TPGNIndexMaker maker;
        EXPECT_TRUE(maker.Convert(pgn.string())) << pgn;
        fDialogs->TakeShown();
        c.index = maker.GamesImported;
        c.indexRows = static_cast<std::int64_t>(ReadIndexRows(fs::path(pgn).replace_extension(".TK4")).size());
        c.importShort = ImportGames(pgn, 4);
        c.importFull = ImportGames(pgn, 500);
        c.treeShort = TreeGames(pgn, 4);
        c.treeFull = TreeGames(pgn, 30);
        return c;
    }

    static void ExpectAllEqual(const Counts& c, std::int64_t games, const std::string& what)
    {
        EXPECT_EQ(c.index, games) << what << ": the index maker";
        EXPECT_EQ(c.indexRows, games) << what << ": the index rows";
        EXPECT_EQ(c.importShort, games) << what << ": the import at 4 plies";
        EXPECT_EQ(c.importFull, games) << what << ": the import at 500 plies";
        EXPECT_EQ(c.treeShort, games) << what << ": the tree maker at 4 plies";
        EXPECT_EQ(c.treeFull, games) << what << ": the tree maker at 30 plies";
    }
};

TEST_F(ReadersAgree, OnTheFixturesOfGameBoundaries)
{
    struct Row {
        const char* file;
        int games;
        bool pgnExtractJudges;   // false where pgn-extract reads ";" comments or blank lines otherwise
    } rows[] = {
        // ";" holding "{" after the ply limit and 13 variations deep; a NUL between moves.
        {"line-comment-brace.pgn", 5, false},
        // "%" lines holding "{" before a game and in the moves; bare "[%clk ...]" in move lines.
        {"escape-and-clock.pgn", 3, true},
        {"no-event-first.pgn", 4, true},
        // A blank line ends the tag section: a game of tags only, then the next game.
        {"tags-only.pgn", 2, false},
        {"mixed-encoding.pgn", 2, true},
    };
    for (const Row& row : rows) {
        const fs::path pgn = CopyFixture(row.file);
        ExpectAllEqual(CountGames(pgn), row.games, row.file);
        if (row.pgnExtractJudges) {
            EXPECT_EQ(PgnExtractGameCount(pgn), row.games) << row.file;
        }
    }
}

TEST_F(ReadersAgree, OnTheMalformedFiles)
{
    for (const fs::path& pgn : CopyMalformedFiles()) {
        const Counts c = CountGames(pgn);
        ExpectAllEqual(c, c.index, pgn.filename().string());
    }
}

} // namespace
