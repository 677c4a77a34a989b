// End-to-end run of speed learning as a new user works with it, through the application
// menu: File > New Ebook, PGN > Import Games... with a real file cut at 12 plies, Commands >
// Select Speed Learning Positions... (both sides, beyond move 3, up to move 5, leaves kept),
// its results dialog, then Commands > Start Speed Learning... played to the end with "Loop"
// off on a stepped clock. Each stored position is checked against pgn-extract's EPD output of
// the same file (plies 6 to 10 of some game) and each stored move is legal by stockfish. The
// playback settings are read back from the preferences file after the program shut down.
//   speed_learning_e2e [picture folder]
// With a folder (run it under xvfb-run) it saves speed-learning-selection.png and
// speed-learning-playback.png there.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "2DPieceLibraryPNG.h"
#include "Book45.h"
#include "DialogControls.h"
#include "EndToEndSupport.h"
#include "Globals.h"
#include "ModalRunner.h"
#include "Parser.h"
#include "PreferencesFile.h"
#include "RunProgram.h"
#include "SpeedLearningDialogs.h"
#include "UserDialogs.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

std::string gPictures;


// Placement, side to move and castling of an EPD line.
std::string FirstThreeFields(const std::string& epd)
{
    std::istringstream in(epd);
    std::string placement, side, castling;
    in >> placement >> side >> castling;
    return placement + " " + side + " " + castling;
}

std::string Uci(const ChessMoveType& move)
{
    auto square = [](int s) { return std::string{char('a' + s % 10), char('1' + s / 10)}; };
    std::string text = square(move.FromSquare) + square(move.ToSquare);
    if (move.PromotionPiece != 0) {
        // The promotion piece in the mover's colour: 2..5 White, 8..11 Black.
        static const char* const letters = " pnbrqk";
        text += letters[(move.PromotionPiece - 1) % 6 + 1];
    }
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc > 1)
        gPictures = argv[1];
    std::error_code error;
    const std::string pgn = fs::weakly_canonical(ORVANTA_DATA_DIR "/pgn-small/pgn-extract-fischer.pgn", error).string();
    const std::string pgnExtract = FindProgram({"pgn-extract", "/usr/games/pgn-extract"});
    const std::string stockfish = FindProgram({"stockfish", "/usr/games/stockfish"});
    if (!fs::exists(pgn) || pgnExtract.empty() || stockfish.empty()) {
        std::printf("FAIL needs %s (the shared data folder) and the Debian packages pgn-extract and stockfish\n",
                    pgn.c_str());
        return 1;
    }
    const fs::path home = MakeHome("speed");

    QApplication app(argc, argv);
    ScopedScriptedDialogs dialogs;
    SetModalRunner(RunScripted);
    std::string preferencesFile;
    int shownPositions = 0;
    {
        TORVMainForm mainWindow;
        ShowMainWindow(mainWindow);
        preferencesFile = PreferencesFilePath();
        TEbookWindow* window = Pick(mainWindow, "MacMenuFileNewEbook", gPreferences.BookFolder + "Speed");
        if (!window)
            return 1;

        gScripts.push_back(PickFile(pgn));
        gScripts.push_back([](QDialog& d) {
            d.findChild<QSpinBox*>("NumberOfPliesToImportSpinEdit")->setValue(12);
            d.findChild<QPushButton*>("OKButton")->click();
        });
        std::string imported;
        gScripts.push_back([&](QDialog& d) {
            imported = d.findChild<QLabel*>("GamesImportedLabel")->text().toStdString();
            d.accept();
        });
        Choose(mainWindow, "MacMenuPGNImportGames");
        Check(imported == "34", "the 34 games imported: " + imported);

        gScripts.push_back([](QDialog& d) {
            auto& options = static_cast<TPreBatchSelectPositionsDialog&>(d);
            options.ErasePositionsRadioButton->setChecked(true);
            options.StartingPositionRadioButton->setChecked(true);
            options.SideToMoveComboBox->setCurrentIndex(kSelectBothWhiteAndBlackToMove);
            options.IncludeNamedPositionsCheckBox->setChecked(false);
            options.IgnoreLeafNodesCheckBox->setChecked(false);
            options.BeyondMoveSpinEdit->setValue(3);
            options.UpToMoveSpinEdit->setValue(5);
            SavePicture(gPictures, d, "speed-learning-selection.png");
            d.findChild<QPushButton*>("OKButton")->click();
        });
        std::string considered, added;
        gScripts.push_back([&](QDialog& d) {
            considered = d.findChild<QLabel*>("PositionsConsideredLabel")->text().toStdString();
            added = d.findChild<QLabel*>("PositionsAddedLabel")->text().toStdString();
            d.accept();
        });
        Choose(mainWindow, "MacMenuCommandsSelectSpeedLearningPositions");
        TBook45& book = *window->fBook;
        const int stored = book.NumberOfSpeedLearningBoards();
        Check(considered == Thousands(book.NumberOfPositions()).toStdString(),
              "every position considered: " + considered + " of " + std::to_string(book.NumberOfPositions()));
        Check(added == Thousands(stored).toStdString() && stored > 0, "positions added: " + added);

        // pgn-extract's EPD of every position of every game, one block per game, ply 0 first.
        const std::string epd = RunProgram(pgnExtract, {"-Wepd", "-s", pgn}, "");
        std::map<std::string, std::set<int>> pliesOf;
        {
            std::istringstream lines(epd);
            std::string line;
            int ply = 0;
            while (std::getline(lines, line)) {
                if (line.empty()) {
                    ply = 0;
                    continue;
                }
                pliesOf[FirstThreeFields(line)].insert(ply++);
            }
        }
        std::set<std::string> atSixToTen, alsoElsewhere;
        for (const auto& [position, plies] : pliesOf)
            for (int ply : plies)
                if (ply >= 6 && ply <= 10) {
                    atSixToTen.insert(position);
                    if (*plies.begin() < 6 || *plies.rbegin() > 10)
                        alsoElsewhere.insert(position);
                }

        // The stored pairs: each position at plies 6-10 of some game, each move legal.
        TChessParser parser;
        ChessBoardType board{};
        ChessMoveType move{};
        std::string script, expectedMoves;
        std::set<std::string> selected;
        int outside = 0, withoutMove = 0;
        bool more = book.GetFirstSpeedLearningBoard(board, move);
        while (more) {
            parser.SetBoard(board);
            const std::string fen = parser.GetEPDString();
            const std::string key = FirstThreeFields(fen);
            selected.insert(key);
            if (!atSixToTen.count(key)) {
                ++outside;
                std::printf("     not at plies 6-10 of any game: %s\n", fen.c_str());
            }
            if (move.FromSquare == move.ToSquare)
                ++withoutMove;
            else {
                script += "position fen " + fen + " 0 1\ngo perft 1\n";
                expectedMoves += Uci(move) + "\n";
            }
            more = book.GetSpeedLearningBoardAfter(board, move);
        }
        Check(static_cast<int>(selected.size()) == stored, "the stored boards are distinct");
        Check(outside == 0, "each stored position is at plies 6-10 of a game in pgn-extract -Wepd");
        const std::string perft = RunProgram(stockfish, {}, script + "quit\n");
        std::istringstream wanted(expectedMoves);
        std::string want;
        int legal = 0, judged = 0;
        // Each perft answer block ends with "Nodes searched"; the wanted move must be one of its lines.
        std::size_t from = 0;
        while (std::getline(wanted, want)) {
            const std::size_t end = perft.find("Nodes searched", from);
            if (end == std::string::npos)
                break;
            const std::string block = perft.substr(from, end - from);
            ++judged;
            if (block.find("\n" + want + ": ") != std::string::npos || block.rfind(want + ": ", 0) == 0)
                ++legal;
            else
                std::printf("     stockfish does not list %s\n", want.c_str());
            from = end + 1;
        }
        Check(judged == stored - withoutMove && legal == judged,
              "every stored move is legal by stockfish: " + std::to_string(legal) + " of " +
                  std::to_string(stored - withoutMove));
        // A position seen at plies 6-10 of one game and at another ply of another is judged at
        // the depth the walk first finishes it, so it may be left out.
        std::printf("     distinct positions at plies 6-10 in pgn-extract -Wepd: %zu, selected: %d, "
                    "of those also at other plies: %zu\n",
                    atSixToTen.size(), stored, alsoElsewhere.size());
        Check(static_cast<std::size_t>(stored) <= atSixToTen.size() &&
                  atSixToTen.size() - stored <= alsoElsewhere.size(),
              "the count equals pgn-extract's distinct positions but for those also reached at other plies");

        // The playback, to the end with "Loop" off, on a clock the run steps.
        TSpeedLearningDialog& playback = dialog_controls::Instance<TSpeedLearningDialog>();
        std::uint64_t now = 1000;
        playback.SetTickSource([&now] { return now; });
        QObject::connect(playback.ProgressGauge, &QProgressBar::valueChanged, [&](int value) {
            if (value > 0)
                ++shownPositions;
        });
        bool pictured = false, closedAtEnd = false;
        gScripts.push_back([&](QDialog& d) {
            auto& dialog = static_cast<TSpeedLearningDialog&>(d);
            dialog.resize(760, 640);
            dialog.LoopCheckBox->setChecked(false);
            dialog.TimeBeforeArrowTrackBar->setValue(3);
            dialog.TimeAfterArrowTrackBar->setValue(4);
            dialog.TimeBetweenDiagramsTrackBar->setValue(1);
            for (int guard = 0; guard < 4 * stored + 10 && dialog.isVisible(); ++guard) {
                now += 1000;
                dialog.SpeedLearningTimerTimer();
                if (!pictured && dialog.fSpeedLearningPhase == kSpeedLearningPhaseArrowShowing &&
                    dialog.fCurrentChessMove.FromSquare != dialog.fCurrentChessMove.ToSquare) {
                    SavePicture(gPictures, dialog, "speed-learning-playback.png");
                    pictured = true;
                }
            }
            closedAtEnd = !dialog.isVisible() && dialog.result() == QDialog::Accepted;
        });
        Choose(mainWindow, "MacMenuCommandsStartSpeedLearning");
        Check(closedAtEnd, "with Loop off the playback closes itself after the last position");
        Check(shownPositions == stored, "every position shown once: " + std::to_string(shownPositions));
        Check(!gPreferences.SpeedLearningLoop && gPreferences.SpeedLearningTimeBeforeArrow == 3 &&
                  gPreferences.SpeedLearningTimeAfterArrow == 4 && gPreferences.SpeedLearningTimeBetweenDiagrams == 1,
              "the sliders and Loop are stored at the end");
        mainWindow.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // After shut-down: the values come back from the preferences file the program wrote.
    InitializeGlobalPreferences();
    try {
        GetPreferencesFromINIFile(preferencesFile);
        Check(!gPreferences.SpeedLearningLoop && gPreferences.SpeedLearningTimeBeforeArrow == 3 &&
                  gPreferences.SpeedLearningTimeAfterArrow == 4 && gPreferences.SpeedLearningTimeBetweenDiagrams == 1 &&
                  gPreferences.SpeedLearningSideToMoveAtBottom &&
                  gPreferences.SelectPositionsSideToMove == kSelectBothWhiteAndBlackToMove &&
                  gPreferences.SelectPositionsBeyondMove == 3 && gPreferences.SelectPositionsUpToMove == 5 &&
                  !gPreferences.SelectPositionsIgnoreLeafNodes,
              "the settings read back from " + preferencesFile);
    } catch (const std::exception& error) {
        Check(false, std::string("the preferences file reads back: ") + error.what());
    }
    return EndRun(home);
}
