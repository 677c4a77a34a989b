// The PGN import into a fresh ebook. A PGN file may hold anything: the import reports what
// it cannot read and goes on, so an import that stops with a failure is a finding, as are
// crashes and hangs.
#include <string>

#include "Book45.h"
#include "FuzzSupport.h"
#include "PGNImporterThreaded.h"

namespace {

class QuietHost : public TPGNImportHost {
public:
    void ShowMessage(const std::string& text) override { last = text; }
    std::string last;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InstallQuietDialogs();
    static const std::string pgnPath = fuzz::ScratchFile("import.pgn");
    static const std::string bookPath = fuzz::ScratchFile("import.4MD");
    fuzz::WriteFile(pgnPath, fuzz::Text(data, size));
    TBook45 book;
    book.CreateDatabase(bookPath);
    book.OpenDatabase(bookPath);

    QuietHost host;
    TPGNImporterThreaded importer;
    TPGNImportSettings settings;
    settings.ImportNumberOfPlies = 60;
    settings.FENImportNamingInstruction = size % 7;
    importer.SetStartingValues(&book, pgnPath, TNoveltyColorMarks{false, true, false}, size % 2 == 0,
                               kImportWhiteAndBlackGames, Str80(""));
    importer.SetSettings(settings);
    importer.SetHost(&host);
    importer.Execute();
    if (importer.Failed())
        fuzz::Fail("the import stopped: " + host.last);

    // What the import wrote reads back.
    ChessBoardType board{};
    TPositionInformation info;
    std::vector<std::string> comments;
    int positions = 0;
    for (bool found = book.GetFirstBoard(board); found; found = book.GetBoardAfter(board)) {
        info.Clear();
        info.Board = board;
        book.FillInEverything(info, &comments);
        if (++positions > 100000)
            fuzz::Fail("the position walk does not end");
    }
    return 0;
}
