// End-to-end run of named positions and the ebook file commands as a new user works with
// them, through the application menu with scripted dialogs: File > New Ebook, a few moves,
// two positions named (Edit > Position Name...), jumps between them from the Go menu,
// File > Rename Ebook..., File > Copy Ebook..., File > About This Ebook..., the copy opened
// and deleted, then Quit, after which the open-ebook list names the renamed file.
//   ebook_names_files_e2e [picture folder]
// With a folder (run it under xvfb-run) it saves jump-to-board.png and about-this-book.png
// there. Exit code 0 when every check held; the failed checks are printed.

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "2DPieceLibraryPNG.h"
#include "AboutThisEbookDialog.h"
#include "Book45.h"
#include "ChessDiagram2D.h"
#include "EbookFileNameDialogs.h"
#include "EbookWindow.h"
#include "EbookWindowRegistry.h"
#include "EditPositionNameDialog.h"
#include "Globals.h"
#include "JumpToNameDialog.h"
#include "MainWindow.h"
#include "ModalRunner.h"
#include "UserDialogs.h"
#include "EndToEndSupport.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

std::string gPictures;

// Turns a board into text so that positions compare as strings. EPD has no move counters, so a
// position reached by a jump equals the same one reached by playing.
std::string Epd(const ChessBoardType& board)
{
    TChessPosition position;
    position.SetBoard(board);
    return position.GetEPDString().str();
}

std::string Shown(TEbookWindow* window) { return Epd(*window->fParser->GetBoard()); }

// Works out the expected position with a parser of its own, independent of the window. An illegal
// move is reported as a failed check, but the loop goes on.
std::string BoardAfter(const std::vector<std::string>& moves)
{
    TChessParser parser;
    for (const std::string& san : moves) {
        parser.SetNotation(san);
        Check(parser.NotationIsLegal(), san + " is legal");
        parser.MakeMoveNotation();
    }
    return Epd(*parser.GetBoard());
}

void Picture(QWidget& widget, const char* name) { SavePicture(gPictures, widget, name); }

// Only queues the answer, so it has to be called before the menu command that opens the dialog.
// The text is copied because the script runs after this function has returned.
void TypeName(const std::string& text)
{
    gScripts.push_back([text](QDialog& d) {
        auto& dialog = static_cast<TEditPositionNameDialog&>(d);
        dialog.PositionNameEditor->setText(QString::fromStdString(text));
        QTest::keyRelease(dialog.PositionNameEditor, Qt::Key_Return);
    });
}

// Queued before the command in the same way, but it also checks the name the dialog offers before
// typing over it.
void TypeFileName(const std::string& expectedOffer, const std::string& text)
{
    gScripts.push_back([=](QDialog& d) {
        auto& dialog = static_cast<TEbookFileNameDialog&>(d);
        Check(dialog.GetFileName() == expectedOffer, "the dialog offers " + expectedOffer + ": " + dialog.GetFileName());
        dialog.FileNameEdit->setText(QString::fromStdString(text));
        QTest::keyRelease(dialog.FileNameEdit, Qt::Key_Return);
    });
}

std::string ReadText(const fs::path& file)
{
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

int main(int argc, char** argv)
{
    // Line buffering keeps the checks printed so far even if the run dies while its output goes to
    // a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc > 1)
        gPictures = argv[1];
    // Comes before the application object, so that everything after it starts from the fresh home
    // folder.
    const fs::path home = MakeHome("names");

    QApplication app(argc, argv);
    ScopedScriptedDialogs dialogs;
    SetModalRunner(RunScripted);
    // Lives outside the block because the check of the open-ebook list needs it after the main
    // window is gone.
    std::string folder;
    {
        TORVMainForm mainWindow;
        ShowMainWindow(mainWindow);
        folder = gPreferences.BookFolder;
        TEbookWindow* window = Pick(mainWindow, "MacMenuFileNewEbook", folder + "Openings");
        if (!window)
            return 1;

        DragMoves(window, {"e2e4"});
        TypeName("King's Pawn");
        Choose(mainWindow, "MacMenuEditPositionName");
        DragMoves(window, {"e7e5", "g1f3"});
        // The blanks at the end are typed on purpose: the label must show the name without them.
        TypeName("King's Knight  ");
        Choose(mainWindow, "MacMenuEditPositionName");
        Check(window->BoardNameLabel->text() == "King's Knight", "the second name is shown without its blanks");
        // Moves on to a position without a name, so the first jump doesn't start from a named one.
        DragMoves(window, {"b8c6", "f1b5"});

        const std::string pawn = BoardAfter({"e4"}), knight = BoardAfter({"e4", "e5", "Nf3"});
        Choose(mainWindow, "MacMenuGoJumpToNextName");
        // The order is that of the names and not of the naming: King's Knight comes before King's
        // Pawn although it was named second.
        Check(Shown(window) == knight, "Go > Jump to Next Name goes to the first name, King's Knight");
        Choose(mainWindow, "MacMenuGoJumpToNextName");
        Check(Shown(window) == pawn, "then to King's Pawn");
        Choose(mainWindow, "MacMenuGoJumpToPreviousName");
        Check(Shown(window) == knight, "Go > Jump to Previous Name goes back to King's Knight");
        // Capturing by reference is enough here, as the script runs inside the Choose() call below
        // while the locals still exist.
        gScripts.push_back([&](QDialog& d) {
            auto& list = static_cast<TJumpToNameDialog&>(d);
            Check(list.NameListBox->count() == 2 && list.NameListBox->currentItem() &&
                      list.NameListBox->currentItem()->text() == "King's Knight",
                  "the list shows both names, the current one highlighted");
            // Row 0 is King's Knight, the position shown, so row 1 is King's Pawn and the jump has
            // to change the board.
            list.NameListBox->setCurrentRow(1);
            Picture(list, "jump-to-board.png");
            // Sends the list's own signal in place of two real mouse clicks.
            emit list.NameListBox->itemDoubleClicked(list.NameListBox->currentItem());
        });
        Choose(mainWindow, "MacMenuGoJumpToBoardName");
        Check(Shown(window) == pawn, "Go > Jump To Board Name... goes to the chosen King's Pawn");

        TypeFileName("Openings", "Rep2   ");
        Choose(mainWindow, "MacMenuFileRenameEbook");
        Check(window->GetFileName() == folder + "Rep2.4MD", "renamed to Rep2.4MD: " + window->GetFileName());
        Check(window->windowTitle() == "Rep2", "the caption follows");
        Check(mainWindow.EbookListBox->count() == 1 && mainWindow.EbookListBox->item(0)->text() == "Rep2",
              "the main window's list follows");
        Check(!fs::exists(folder + "Openings.4MD"), "the old file is gone");

        // The window stands on King's Pawn after the last jump, so the comment belongs to that
        // position. It is not stored by hand: the copy command has to do that.
        window->CommentEditor->setPlainText("Ruy Lopez ideas");
        TypeFileName("Rep2 - copy", "Rep2 - copy");
        Choose(mainWindow, "MacMenuFileCopyEbook");
        Check(fs::exists(folder + "Rep2 - copy.4MD"), "the copy exists");
        Check(window->GetFileName() == folder + "Rep2.4MD", "the window stays on Rep2");

        gScripts.push_back([&](QDialog& d) {
            auto& about = static_cast<TAboutThisEbookDialog&>(d);
            Check(about.NumberOfNamesLabel->text() == "2" && about.ReadOnlyLabel->text() == "NO",
                  "About This Ebook shows two names, not read-only");
            Picture(about, "about-this-book.png");
            about.OKButton->click();
        });
        Choose(mainWindow, "MacMenuFileAboutThisEbook");

        TEbookWindow* copy = Pick(mainWindow, "MacMenuFileOpenEbook", folder + "Rep2 - copy.4MD");
        if (!copy)
            return 1;
        // Two windows are open from here on. The first must differ from the new one, or the delete
        // below would hit the original ebook.
        Check(copy != window && copy->fBook->NumberOfBoardNames() == 2, "the copy holds both names");
        ChessBoardType named{};
        Check(copy->fBook->GetBoardForThisName("King's Pawn", named), "the copy finds King's Pawn");
        // Goes to the position where the comment was typed, since the copy need not open there.
        copy->JumpToBoard(named);
        Check(copy->CommentEditor->toPlainText() == "Ruy Lopez ideas", "the copy holds the comment typed just before");
        // Queued beforehand, because the delete command asks for confirmation while Choose() is
        // still running.
        dialogs->QueueAnswer(true);
        Choose(mainWindow, "MacMenuFileDeleteEbook");
        // Delivers the pending deletion of the window, without which the registry could still list
        // it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Check(!fs::exists(folder + "Rep2 - copy.4MD") && !fs::exists(folder + "Rep2 - copy.4MD-journal"),
              "the deleted copy left no file and no journal");
        Check(mainWindow.EbookWindowRegistry()->EbookWindows().size() == 1 && mainWindow.EbookListBox->count() == 1,
              "the deleted ebook's window left the list");
        // Menu commands work on the window in front, and the one that was in front has just been
        // deleted.
        Focus(window);
        Choose(mainWindow, "MacMenuApplicationQuit");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Read only after the main window is destroyed, when the list has its final state. The search
    // covers the whole text, so the home folder's path must not contain "Openings" or "copy"
    // either.
    const std::string list = ReadText(home / "Veltrane" / "Orvanta 2016" / "ORVebooks2.INI");
    Check(list.find("Book1=" + folder + "Rep2.4MD") != std::string::npos && list.find("Openings") == std::string::npos &&
              list.find("copy") == std::string::npos,
          "after quitting the open-ebook list names Rep2.4MD only:\n" + list);
    // A script left over means that a command never opened its dialog, which the other checks
    // could miss.
    Check(gScripts.empty(), "every scripted dialog appeared");
    for (const auto& shown : dialogs->AllShown())
        std::printf("shown: %s\n", shown.text.c_str());
    SetModalRunner(nullptr);
    fs::remove_all(home);
    std::printf("%s\n", gFailures == 0 ? "all checks held" : "some checks failed");
    return gFailures == 0 ? 0 : 1;
}
