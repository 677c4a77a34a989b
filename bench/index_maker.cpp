// index_maker FILE.pgn [OUT.TK4]: makes the game index of a PGN file with the index maker
// (dialogs offscreen, no closing pause) and prints games, lines, seconds, games per
// second, megabytes read per second, peak memory and the index's size. The index is made
// beside a link to the PGN file named after OUT (OUT.source.pgn; default: index_maker.TK4 in the working
// folder), since the maker writes its index beside the file it reads.

#include <sys/resource.h>

#include <QApplication>
#include <QDialog>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ModalRunner.h"
#include "PGNIndexMkr.h"

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: index_maker FILE.pgn [OUT.TK4]\n");
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const fs::path pgn = fs::absolute(argv[1]);
    const fs::path out = fs::absolute(argc > 2 ? argv[2] : "index_maker.TK4");
    fs::path link = out;
    link.replace_extension(".source.pgn");
    std::error_code ec;
    fs::remove(link, ec);
    fs::create_symlink(pgn, link, ec);
    if (ec) {
        std::fprintf(stderr, "index_maker: cannot link %s: %s\n", link.c_str(), ec.message().c_str());
        return 1;
    }
    TPGNIndexMaker::ClosingPauseMilliseconds() = 0;
    SetModalRunner([](QDialog&) { return int(QDialog::Accepted); });

    TPGNIndexMaker maker;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = maker.Convert(link.string());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fs::remove(link, ec);
    if (!ok) {
        std::fprintf(stderr, "index_maker: the index was not made\n");
        return 1;
    }
    const fs::path made = fs::path(maker.fTK4FileName);
    if (made != out)
        fs::rename(made, out, ec);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double mb = static_cast<double>(fs::file_size(pgn)) / 1e6;
    std::printf("index_maker games=%lld lines=%lld seconds=%.2f games_per_s=%.0f mb_per_s=%.1f peak_rss_mb=%.0f "
                "index_mb=%.1f\n",
                static_cast<long long>(maker.GamesImported), static_cast<long long>(maker.CurrentTextFileLine()),
                seconds, seconds > 0 ? maker.GamesImported / seconds : 0.0, seconds > 0 ? mb / seconds : 0.0,
                usage.ru_maxrss / 1024.0, static_cast<double>(fs::file_size(out, ec)) / 1e6);
    return 0;
}
