// make_samples OUTPUT-FOLDER DATA-FOLDER: makes the program's sample data from the shared
// data sets: three ebooks imported with the program's own PGN import (factory settings)
// and two PGN files copied unchanged. Each file is written beside its final name and
// renamed into place when complete, so an interrupted build leaves no half file.

#include <cstdio>
#include <filesystem>
#include <string>

#include "Book45.h"
#include "Globals.h"
#include "PGNImporterThreaded.h"
#include "PreferenceFields.h"

namespace fs = std::filesystem;

namespace {

struct TSample {
    const char* Source;   // below the data folder
    const char* Name;     // in the sample folder
};

const TSample kEbooks[] = {
    {"pgn-small/pychess-lichess-studies-annotated.pgn", "Sample Studies.4MD"},
    {"pgn-small/scid-annotated-game-utf8.pgn", "Sample Annotated Game.4MD"},
    {"eco/pgn-extract-eco.pgn", "Sample Openings.4MD"},
};
const TSample kGameFiles[] = {
    {"pgn-small/pgn-extract-fischer.pgn", "Sample Master Games.PGN"},
    {"pgn-small/pychess-mate-in-2-fen.pgn", "Sample Mate in 2.PGN"},
};

fs::path PartFile(const fs::path& target) { return target.parent_path() / ("." + target.filename().string() + ".part"); }

bool MakeEbook(const fs::path& source, const fs::path& target)
{
    const fs::path part = PartFile(target);
    fs::remove(part);
    {
        TBook45 book;
        if (!book.CreateDatabase(part.string()))
            return false;
        book.OpenDatabase(part.string());
        TPGNImporterThreaded importer;
        importer.SetStartingValues(&book, source.string(), gPreferences.NoveltyHighlightColors, false,
                                   kImportWhiteAndBlackGames, Str80());
        importer.SetSettings(TPGNImportSettings::FromPreferences());
        importer.Execute();
        if (importer.Failed())
            return false;
        std::printf("make_samples: %s: %lld games, %d positions\n", target.filename().c_str(),
                    static_cast<long long>(importer.GetNumberOfGamesImported()), book.NumberOfPositions());
    }
    fs::rename(part, target);
    return true;
}

void CopyFile(const fs::path& source, const fs::path& target)
{
    const fs::path part = PartFile(target);
    fs::copy_file(source, part, fs::copy_options::overwrite_existing);
    fs::permissions(part, fs::perms::owner_write, fs::perm_options::add);
    fs::rename(part, target);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_samples OUTPUT-FOLDER DATA-FOLDER\n");
        return 2;
    }
    const fs::path output = argv[1];
    const fs::path data = argv[2];
    try {
        fs::create_directories(output);
        ApplyFactoryValues(gPreferences);
        for (const TSample& sample : kEbooks)
            if (!MakeEbook(data / sample.Source, output / sample.Name)) {
                std::fprintf(stderr, "make_samples: the import of %s failed\n", sample.Source);
                return 1;
            }
        for (const TSample& sample : kGameFiles)
            CopyFile(data / sample.Source, output / sample.Name);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_samples: %s\n", e.what());
        return 1;
    }
    return 0;
}
