// End-to-end run of the ebook window as a new user works with it: the main window in a
// fresh home folder, File > New Ebook, ten moves dragged on the board, five taken back
// with the back button, another branch played, File > Close Ebook, File > Open Ebook, where
// the bookmark brings the line back. Runs under any Qt platform (ctest uses offscreen; under xvfb-run the
// mouse goes through a real X server):
//   ebook_line_e2e [screenshot.png]
// Exit code 0 when every check held; the failed checks are printed.

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "ModalRunner.h"
#include "2DPieceLibraryPNG.h"
#include "Book45.h"
#include "ChessDiagram2D.h"
#include "EbookWindow.h"
#include "EbookWindowRegistry.h"
#include "Globals.h"
#include "MainWindow.h"
#include "UserDialogs.h"
#include "EndToEndSupport.h"

using namespace e2e;

int main(int argc, char** argv)
{
    // A new user: an empty home folder of our own.
    const std::filesystem::path home = MakeHome("home");

    // The start-up's welcome and sample dialogs close.
    SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });

    QApplication app(argc, argv);
    ScopedScriptedDialogs dialogs;
    {
        TORVMainForm mainWindow;
        ShowMainWindow(mainWindow);
        const std::string typed = gPreferences.BookFolder + "My Repertoire";
        const std::string file = typed + ".4MD";

        TEbookWindow* window = Pick(mainWindow, "MacMenuFileNewEbook", typed);
        if (!window)
            return 1;
        DragMoves(window, {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6", "b5a4", "g8f6", "e1g1", "f8e7"});
        Check(Line(window) == "e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O Be7", "ten moves dragged: " + Line(window));

        for (int i = 0; i < 5; ++i)
            QTest::mouseClick(window->VCRBackButton, Qt::LeftButton);
        Check(Line(window) == "e4 e5 Nf3 Nc6 Bb5", "five taken back: " + Line(window));
        Check(window->fPositionInformation->NumberOfCandidates == 1, "the line's next move stays a candidate");

        DragMoves(window, {"g8f6", "e1g1", "f6e4"});
        Check(Line(window) == "e4 e5 Nf3 Nc6 Bb5 Nf6 O-O Nxe4", "another branch: " + Line(window));
        const ChessBoardType lastBoard = *window->fParser->GetBoard();

        Choose(mainWindow, "MacMenuFileCloseEbook");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Check(mainWindow.EbookWindowRegistry()->EbookWindows().empty(), "the ebook window closed");

        window = Pick(mainWindow, "MacMenuFileOpenEbook", file);
        if (!window)
            return 1;
        Check(Line(window) == "e4 e5 Nf3 Nc6 Bb5 Nf6 O-O Nxe4", "the bookmark brings the line back: " + Line(window));
        Check(std::memcmp(&lastBoard, window->fParser->GetBoard(), sizeof lastBoard) == 0, "the same position");
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(window->VCRBackButton, Qt::LeftButton);
        Check(window->fPositionInformation->NumberOfCandidates == 2, "both branches are candidates after 3.Bb5");
        // A click on the other candidate plays it; Next Branch plays on to the end.
        const QList<QListWidgetItem*> found = window->CandidatePane->findItems("...a6", Qt::MatchExactly);
        Check(found.size() == 1, "the candidate a6 is listed");
        if (found.size() == 1)
            QTest::mouseClick(window->CandidatePane->viewport(), Qt::LeftButton, {},
                              window->CandidatePane->visualItemRect(found.front()).center());
        Check(QTest::qWaitFor([&] { return Line(window) == "e4 e5 Nf3 Nc6 Bb5 a6"; }, 10000),
              "the click on a6 plays it: " + Line(window));
        QTest::mouseClick(window->VCRNextBranchButton, Qt::LeftButton);
        Check(Line(window) == "e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O Be7", "the first branch played on to its end: " +
                                                                       Line(window));
        // The delayed refresh fills the move list.
        auto lastMove = [&] {
            const QTableWidgetItem* last = window->PastMovesGrid->item(4, 1);
            return last ? last->text() : QString();
        };
        Check(QTest::qWaitFor([&] { return lastMove() == QStringLiteral("Be7"); }, 10000),
              "the move list ends with Be7");

        if (argc > 1) {
            const bool saved = window->grab().save(QString::fromLocal8Bit(argv[1]));
            Check(saved, std::string("screenshot saved: ") + argv[1]);
        }
        Choose(mainWindow, "MacMenuFileCloseEbook");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    for (const auto& shown : dialogs->AllShown())
        std::printf("shown: %s\n", shown.text.c_str());
    std::filesystem::remove_all(home);
    std::printf("%s\n", gFailures == 0 ? "all checks held" : "some checks failed");
    return gFailures == 0 ? 0 : 1;
}
