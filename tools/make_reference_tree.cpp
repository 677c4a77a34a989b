// make_reference_tree [--plies N] FILE.pgn... OUT.TKT
// Makes a reference game tree from the main lines of the games (30 plies unless --plies
// says otherwise) and prints one line of figures.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ReferenceTreeMaker.h"

// Feeds each input PGN in command-line order to one TReferenceTreeMaker, calls Write once after
// the last, then prints the maker's counts with time, memory and file sizes. Exit status is 2 for
// bad arguments, 1 for a file that will not open or an exception, else 0.
int main(int argc, char** argv)
{
    int plies = TReferenceTreeMaker::kDefaultPlyLimit;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // A trailing --plies with no value fails the bound check and is taken as a file name.
        if (a == "--plies" && i + 1 < argc)
            plies = std::atoi(argv[++i]);
        else
            files.push_back(a);
    }
    // Two names are the minimum, one input and the output; atoi gives 0 for text such as "abc", so
    // that also ends here.
    if (files.size() < 2 || plies < 1) {
        std::fprintf(stderr, "usage: make_reference_tree [--plies N] FILE.pgn... OUT.TKT\n");
        return 2;
    }
    const std::string out = files.back();
    files.pop_back();
    try {
        const auto start = std::chrono::steady_clock::now();
        TReferenceTreeMaker maker(out, plies);
        std::int64_t bytes = 0;
        for (const std::string& f : files) {
            if (!maker.AddFile(f)) {
                std::fprintf(stderr, "make_reference_tree: %s could not be opened\n", f.c_str());
                // Leaves before Write, so one unopenable input abandons the games already added.
                return 1;
            }
            // The error_code overload keeps a failed size query, needed only for the figures, from
            // throwing.
            std::error_code ec;
            bytes += static_cast<std::int64_t>(std::filesystem::file_size(f, ec));
        }
        maker.Write();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const TReferenceTreeFigures& f = maker.Figures();
        // The rate counts skipped and unfinished games too: 90 + 8 + 2 in 4 seconds prints 25.
        const std::int64_t read = f.Games + f.Skipped + f.Unfinished;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::error_code ec;
        std::printf("make_reference_tree games=%lld skipped=%lld unfinished=%lld positions=%lld plies=%d "
                    "seconds=%.2f games_per_s=%.0f peak_rss_mb=%.0f file_mb=%.1f pgn_mb=%.1f runs=%lld\n",
                    static_cast<long long>(f.Games), static_cast<long long>(f.Skipped),
                    static_cast<long long>(f.Unfinished), static_cast<long long>(f.Positions), plies, seconds,
                    seconds > 0 ? read / seconds : 0.0, usage.ru_maxrss / 1024.0,
                    std::filesystem::file_size(out, ec) / 1048576.0, bytes / 1048576.0,
                    static_cast<long long>(f.Runs));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_reference_tree: %s\n", e.what());
        return 1;
    }
    return 0;
}
