// The single-game loader into a fresh ebook. Its promise is that a file it cannot load
// raises EFileProblem; any other failure, a crash or a hang is a finding.
#include <QApplication>

#include <string>

#include "Book45.h"
#include "FuzzSupport.h"
#include "PGNLoadSingleGame.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1;
    static char name[] = "fuzz";
    static char* qtArgv[] = {name, nullptr};
    static QApplication app(qtArgc, qtArgv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InstallQuietDialogs();
    static const std::string pgnPath = fuzz::ScratchFile("game.pgn");
    static const std::string bookPath = fuzz::ScratchFile("game.4MD");
    fuzz::WriteFile(pgnPath, fuzz::Text(data, size));
    TBook45 book;
    book.CreateDatabase(bookPath);
    book.OpenDatabase(bookPath);

    TPGNSingleGameLoader loader;
    static MoveArrayType moves;
    std::int32_t plies = 0;
    TPGNHeader header;
    try {
        loader.Import(&book, nullptr, pgnPath, moves, plies, header);
    } catch (const EFileProblem&) {
        return 0;
    } catch (const std::exception& e) {
        fuzz::Fail(std::string("the loader failed without a file problem: ") + e.what());
    }
    if (plies < 0 || plies > kMaxPlies)
        fuzz::Fail("the loader gave a ply count out of range");
    return 0;
}
