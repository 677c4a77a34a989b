// Pictures of the game files window and of the index maker's progress dialog while it
// indexes a real collection (run under an X server, e.g. xvfb-run -a):
//   games_screenshot <PGN file> <output folder>
// writes game-files-window.png and index-progress.png.

#include <QApplication>
#include <QDialog>
#include <QPixmap>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "GameFilesForm.h"
#include "ModalRunner.h"
#include "PGNIndexMakerDialogs.h"
#include "PGNIndexMkr.h"

namespace fs = std::filesystem;

namespace {

// Saves the progress dialog once, halfway through the file.
class PicturingMaker : public TPGNIndexMaker {
public:
    explicit PicturingMaker(fs::path picture) : fPicture(std::move(picture)) {}

protected:
    void EndOfGame() override
    {
        TPGNIndexMaker::EndOfGame();
        if (GamesImported == 10000) {
            UpdateTheScreenCounters();
            QApplication::processEvents();
            PGNIndexMakerProgressDialog().grab().save(QString::fromStdString(fPicture.string()));
        }
    }

private:
    fs::path fPicture;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: games_screenshot <PGN file> <output folder>\n");
        return 2;
    }
    QApplication app(argc, argv);
    const fs::path out = fs::absolute(argv[2]);
    const fs::path scratch = fs::temp_directory_path() / ("orvanta-games-shot-" + std::to_string(::getpid()));
    fs::create_directories(scratch / "Collections");
    const fs::path pgn = scratch / "Collections" / "Grandmaster Games.pgn";
    fs::copy_file(argv[1], pgn);
    for (const char* name : {"Club Championship (2019).pgn", "Openings.TKM"})
        std::fclose(std::fopen((scratch / "Collections" / name).c_str(), "w"));

    TPGNIndexMaker::ClosingPauseMilliseconds() = 0;
    SetModalRunner([](QDialog&) { return int(QDialog::Accepted); });
    PicturingMaker maker(out / "index-progress.png");
    maker.Convert(pgn.string());

    TGameFilesWindow& window = GameFilesWindow();
    for (const char* name : {"Grandmaster Games.pgn", "Club Championship (2019).pgn", "Openings.TKM"})
        window.AddFile((scratch / "Collections" / name).string());
    window.SetChecked(1, false);
    window.show();
    QApplication::processEvents();
    window.grab().save(QString::fromStdString((out / "game-files-window.png").string()));
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return 0;
}
