// A PGN import in a process of its own, for the test that kills an import part-way:
// orvanta_import_child FILE.pgn EBOOK.4MD imports the file into the existing ebook.

#include <cstdio>

#include "Book45.h"
#include "PGNImporterThreaded.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: orvanta_import_child FILE.pgn EBOOK.4MD\n");
        return 2;
    }
    TBook45 book;
    book.OpenDatabase(argv[2]);
    TPGNImporterThreaded importer;
    importer.SetStartingValues(&book, argv[1], TNoveltyColorMarks{}, false, kImportWhiteAndBlackGames, Str80());
    importer.Execute();
    return importer.Failed() ? 1 : 0;
}
