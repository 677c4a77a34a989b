// make_codexa_ebook LINES.pgn OUT.4MD
// Makes the Codexa ebook from a PGN file of classified opening lines (pgn-extract's ECO file).

#include <cstdio>
#include <string>

#include "CodexaEbookMaker.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_codexa_ebook LINES.pgn OUT.4MD\n");
        return 2;
    }
    try {
        const TCodexaFigures f = MakeCodexaEbook(argv[1], argv[2]);
        std::printf("make_codexa_ebook lines=%lld skipped=%lld named=%lld shared=%lld positions=%lld\n",
                    static_cast<long long>(f.Lines), static_cast<long long>(f.Skipped),
                    static_cast<long long>(f.Named), static_cast<long long>(f.Shared),
                    static_cast<long long>(f.Positions));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_codexa_ebook: %s\n", e.what());
        return 1;
    }
    return 0;
}
