// End-to-end run of the game window as a new user works with it: a fresh home folder, Games >
// Select Game Files... with pgn-medium added, Games > Search for Games... for White "KARPOV"
// (the file indexed on the way), Load Game in the game list, the game played through, the
// engine started, the game animated, Game > Save Game..., and "Paste PGN" in an ebook window
// shown in the game window too. Under xvfb-run with a file name it saves the screenshot of
// the game window with its game, candidates, header and the engine running:
//   game_window_e2e [screenshot.png]
// Exit code 0 when every check held; the failed checks are printed.

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

#include "2DPieceLibraryPNG.h"
#include "AnimateGameDialog.h"
#include "ChessEngineController.h"
#include "EndToEndSupport.h"
#include "GameFilesForm.h"
#include "GameListForm.h"
#include "GameWindow.h"
#include "Globals.h"
#include "ModalRunner.h"
#include "PGNIndexMkr.h"
#include "SearchForGamesDlg.h"
#include "UserDialogs.h"

using namespace e2e;

namespace {

// The dialogs by objectName: a script answers each; others are accepted.
std::map<std::string, std::function<int(QDialog&)>> gAnswers;

// Main hands this to SetModalRunner, so the int returned here stands as the dialog's result. The
// two first-run dialogs are turned down by name before gAnswers is searched, which means an entry
// under either name would have no effect.
int Answer(QDialog& dialog)
{
    const std::string name = dialog.objectName().toStdString();
    if (name == "WelcomeDialog" || name == "InstallSampleEbooksDialog")
        return QDialog::Rejected;
    // A script receives the live dialog, may fill its widgets, and its return value is passed on.
    // A dialog without an entry is accepted with its fields as they stand, which is how the dialog
    // of Save Game gets through below.
    auto found = gAnswers.find(name);
    return found == gAnswers.end() ? int(QDialog::Accepted) : found->second(dialog);
}

// Events are processed while waiting, so timers, loading and engine output go on. The result is
// true as soon as the condition holds and false once the time has run out.
bool WaitFor(const std::function<bool()>& condition, int milliseconds) { return QTest::qWaitFor(condition, milliseconds); }

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path data = ORVANTA_DATA_DIR;
    const std::filesystem::path medium = data / "pgn-medium" / "gnuchess-book-medium.pgn";
    // This test comes before the home folder is made, so leaving here has nothing to clean up.
    if (!std::filesystem::exists(medium)) {
        std::printf("FAIL the data set pgn-medium is missing (%s)\n", medium.c_str());
        return 1;
    }
    const std::filesystem::path home = MakeHome("game_window");
    // The user's copy of the collection (the index is written beside it).
    const std::filesystem::path games = home / "Documents" / "medium.pgn";
    // copy_file creates no folders and throws when the target exists, so Documents must already be
    // there and hold no medium.pgn.
    std::filesystem::copy_file(medium, games);
    // Set before the main window is built, so that a dialog raised while it first appears already
    // finds its answer.
    SetModalRunner(Answer);
    TPGNIndexMaker::ClosingPauseMilliseconds() = 0;

    QApplication app(argc, argv);
    // Declared outside the inner block, because the messages it collected are read after the main
    // window is gone.
    ScopedScriptedDialogs dialogs;
    {
        TORVMainForm mainWindow;
        ShowMainWindow(mainWindow);

        Choose(mainWindow, "MacMenuGamesSelectGameFiles");
        TGameFilesWindow& files = GameFilesWindow();
        Check(files.isVisible(), "Select Game Files... shows the game files window");
        // The replaced picker returns the copy's path at once instead of waiting for a user. It
        // captures games by reference, which is sound because games lives until main returns.
        files.fRunFilePicker = [&](const std::string&) { return games.string(); };
        QTest::mouseClick(files.Button2, Qt::LeftButton);
        Check(files.GetNumberOfFiles() == 1, "Add File... listed the collection");

        // Both White fields get the same text. The script ends through the dialog's own OK
        // handler, so a search that the handler refuses comes back as Rejected and no games are
        // listed.
        gAnswers["SearchForGamesDialog"] = [](QDialog& dialog) {
            auto& search = static_cast<TSearchForGamesDialog&>(dialog);
            search.StartingWhitePlayerEdit->setText("KARPOV");
            search.EndingWhitePlayerEdit->setText("KARPOV");
            return search.OkButtonClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        // Queued before the menu command, because the question comes up while that command is
        // still running and nothing could answer it then.
        dialogs->QueueAnswer(TYesNoResult::kYes);   // "... is not indexed. Create indexes now?"
        Choose(mainWindow, "MacMenuGamesSearchForGames");
        TGameListWindow& list = GameListWindow();
        // The two minutes have to cover building the index as well as the search itself.
        Check(WaitFor([&] { return list.GetTotalGames() > 0; }, 120000),
              "the search lists games: " + std::to_string(list.GetTotalGames()));
        Check(std::filesystem::exists(home / "Documents" / "medium.TK4"), "the collection was indexed on the way");
        // The cell is put in upper case first, since the file spells the name "Karpov" while the
        // search used "KARPOV".
        Check(list.GameListGridGetValue(1, 0).toUpper().startsWith("KARPOV"),
              "the first listed White is Karpov: " + list.GameListGridGetValue(1, 0).toStdString());

        list.GameListGrid->selectRow(0);
        Check(list.ButtonLoadGame->isEnabled(), "Load Game is enabled");
        QTest::mouseClick(list.ButtonLoadGame, Qt::LeftButton);
        TGameWindow* window = ExistingGameWindow();
        Check(window && window->isVisible(), "Load Game shows the game window");
        // Every later step goes through this pointer, so the run cannot continue without it.
        if (!window)
            return 1;
        window->resize(1100, 720);
        // The result is kept and the header read afterwards, so a failure message shows the text
        // as it stood when the wait ended.
        const bool named = WaitFor([&] { return window->HeaderMemo->toPlainText().contains("W: Karpov"); }, 10000);
        const std::string header = window->HeaderMemo->toPlainText().toStdString();
        Check(named, "the header names White: " + header);
        // NumberOfMoves counts plies, not move pairs; the next check compares it directly with the
        // plies played.
        Check(window->fGame.NumberOfMoves > 10, "the game has its moves: " + std::to_string(window->fGame.NumberOfMoves));

        QTest::mouseClick(window->VCRForwardToEndButton, Qt::LeftButton);
        Check(window->fNumberOfPliesPlayed == window->fGame.NumberOfMoves, "played through to the end");
        QTest::mouseClick(window->VCRStartButton, Qt::LeftButton);
        // The start button puts the count back to 0 and each click plays one ply, so the loop ends
        // after Black's sixth move.
        for (int i = 0; i < 12; ++i)
            QTest::mouseClick(window->VCRPlayButton, Qt::LeftButton);
        Check(window->fNumberOfPliesPlayed == 12, "twelve plies played forward");

        // A path in the preferences that exists is kept. The replacement has to be made before
        // Start Engine is clicked.
        if (!std::filesystem::exists(gPreferences.ChessEngineUCIFileName))
            gPreferences.ChessEngineUCIFileName = "/usr/games/stockfish";
        QTest::mouseClick(window->StartEngineButton, Qt::LeftButton);
        Check(window->fUsingChessEngine, "Start Engine starts the engine");
        // toInt gives 0 for an empty label, so the condition just stays false until the first
        // depth is shown.
        Check(WaitFor([&] { return window->EngineDepthLabel->text().toInt() >= 8 &&
                                   !window->EnginepvMemo1->toPlainText().isEmpty(); }, 60000),
              "the engine pane shows depth and a line");

        if (argc > 1) {
            window->raise();
            // The screenshot is taken before the engine is stopped, and this wait lets pending
            // paint events run so that the grabbed window is up to date.
            QTest::qWait(300);
            const bool saved = window->grab().save(QString::fromLocal8Bit(argv[1]));
            Check(saved, std::string("screenshot saved: ") + argv[1]);
        }
        QTest::mouseClick(window->StopEngineButton, Qt::LeftButton);
        Check(!window->fUsingChessEngine, "Pause Engine gives the engine up");

        // Zero seconds selects the shortest tick, so a long game still ends within the wait below.
        // The radio button is clicked rather than set, so that its click handler runs.
        gAnswers["AnimateGameDialog"] = [](QDialog& dialog) {
            auto& animate = static_cast<TAnimateGameDialog&>(dialog);
            animate.SecondsSpinBox->setValue(0);
            animate.RadioButtonStop->click();
            return int(QDialog::Accepted);
        };
        // A menu handed to this function is not opened, so it cannot hold up the run waiting for a
        // choice.
        window->fPopupMenu = [](QMenu*) {};
        window->AskToAnimateGame();
        Check(window->Animating(), "Animate Game... starts the animation");
        Check(WaitFor([&] { return !window->Animating(); }, 120000), "the animation stops at the game's end");
        Check(window->fNumberOfPliesPlayed == window->fGame.NumberOfMoves, "the animation ends on the last position");

        // Path and mode are set before SaveGame, since the save dialog is accepted without a
        // script and works from the preferences.
        const std::filesystem::path saved = home / "Documents" / "saved.pgn";
        gPreferences.PGNExportFileName = saved.string();
        gPreferences.PGNExportAppendOrErase = kErase;
        window->SaveGame();
        // A file that could not be opened leaves the text empty, and the check after it then fails
        // instead of the program stopping.
        const std::string text = [&] {
            std::ifstream in(saved);
            std::ostringstream s;
            s << in.rdbuf();
            return s.str();
        }();
        // The quote is left open after the surname, so "Karpov, Anatoly" matches as well as
        // "Karpov".
        Check(text.find("[White \"Karpov") != std::string::npos, "Save Game... wrote the game with its header");

        TEbookWindow* ebook = Pick(mainWindow, "MacMenuFileNewEbook", gPreferences.BookFolder + "Pasted");
        if (ebook) {
            QApplication::clipboard()->setText("[Event \"Pasted game\"]\n[White \"Me\"]\n\n1. c4 e5 2. Nc3 *\n");
            Choose(mainWindow, "MacMenuEditPastePGN");
            // The header begins with the Event tag, which tells the pasted game from the one shown
            // before.
            Check(WaitFor([&] { return window->HeaderMemo->toPlainText().startsWith("Pasted game"); }, 30000),
                  "Paste PGN shows the game in the game window: " + window->HeaderMemo->toPlainText().toStdString());
            // 1. c4 e5 2. Nc3 is two plies by White and one by Black, hence 3.
            Check(window->fGame.NumberOfMoves == 3, "the pasted game's three plies");
            Choose(mainWindow, "MacMenuFileCloseEbook");
            // main never enters app.exec(), so objects handed to deleteLater are deleted here,
            // while the main window still exists.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Printed on success too, so the log shows which messages a user would have met.
    for (const auto& shown : dialogs->AllShown())
        std::printf("shown: %s\n", shown.text.c_str());
    std::filesystem::remove_all(home);
    std::printf("%s\n", gFailures == 0 ? "all checks held" : "some checks failed");
    // gFailures is the tally behind Check; one failed check is enough for exit code 1.
    return gFailures == 0 ? 0 : 1;
}
