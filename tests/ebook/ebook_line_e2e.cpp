// End-to-end run of the ebook window as a new user works with it: a fresh home folder, a
// new ebook, ten moves dragged on the board, five taken back with the back button, another
// branch played, the window closed and the ebook opened again, where the bookmark brings
// the line back. Runs under any Qt platform (ctest uses offscreen; under xvfb-run the
// mouse goes through a real X server):
//   ebook_line_e2e [screenshot.png]
// Exit code 0 when every check held; the failed checks are printed.

#include <QApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "2DPieceLibraryPNG.h"
#include "Book45.h"
#include "ChessDiagram2D.h"
#include "EbookWindow.h"
#include "Globals.h"
#include "UserDialogs.h"

namespace {

int gFailures = 0;

void Check(bool ok, const std::string& what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok)
        ++gFailures;
}

SquareType Sq(const std::string& name) { return static_cast<SquareType>((name[1] - '1') * 10 + (name[0] - 'a')); }

QPoint Centre(TChessDiagram2D* d, SquareType square)
{
    const int q = d->fSquareWidthAndHeight;
    return d->SquareTopLeft(square) + QPoint(q / 2, q / 2);
}

void DragMoves(TEbookWindow* window, const std::vector<std::string>& moves)
{
    TChessDiagram2D* d = window->fChessDiagram;
    for (const std::string& m : moves) {
        QTest::mousePress(d, Qt::LeftButton, {}, Centre(d, Sq(m.substr(0, 2))));
        QTest::mouseMove(d, Centre(d, Sq(m.substr(2, 2))));
        QTest::mouseRelease(d, Qt::LeftButton, {}, Centre(d, Sq(m.substr(2, 2))));
        QTest::qWait(30);
    }
}

std::string Line(TEbookWindow* window)
{
    std::string text;
    for (int ply = 1; ply <= window->fNumberOfPliesPlayed; ++ply)
        text += (ply > 1 ? " " : "") + window->fPastNotations[ply].str();
    return text;
}

TEbookWindow* OpenWindow(const std::string& file, bool create)
{
    auto* window = new TEbookWindow;
    window->resize(1180, 780);
    window->show();
    QTest::qWait(100);
    const bool opened = window->OpenDatabase(file, create);
    Check(opened, std::string(create ? "new ebook created: " : "ebook opened again: ") + file);
    QTest::qWait(100);
    return window;
}

} // namespace

int main(int argc, char** argv)
{
    // A new user: an empty home folder of our own.
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("orv_e2e_home_" + std::to_string(::getpid()));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);

    QApplication app(argc, argv);
    ScopedScriptedDialogs dialogs;
    InitializeGlobalPreferences();
    T2DPieceLibraryPNG library;
    library.Setup();
    library.SetAnimationSpeed(0);
    SetMainFormPieceLibrary(&library);

    const std::string file = (home / "Documents" / "My Repertoire.4MD").string();
    std::filesystem::create_directories(home / "Documents");

    TEbookWindow* window = OpenWindow(file, true);
    DragMoves(window, {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6", "b5a4", "g8f6", "e1g1", "f8e7"});
    Check(Line(window) == "e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O Be7", "ten moves dragged: " + Line(window));

    for (int i = 0; i < 5; ++i)
        QTest::mouseClick(window->VCRBackButton, Qt::LeftButton);
    Check(Line(window) == "e4 e5 Nf3 Nc6 Bb5", "five taken back: " + Line(window));
    Check(window->fPositionInformation->NumberOfCandidates == 1, "the line's next move stays a candidate");

    DragMoves(window, {"g8f6", "e1g1", "f6e4"});
    Check(Line(window) == "e4 e5 Nf3 Nc6 Bb5 Nf6 O-O Nxe4", "another branch: " + Line(window));
    const ChessBoardType lastBoard = *window->fParser->GetBoard();

    window->close();
    QTest::qWait(100);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    window = OpenWindow(file, false);
    Check(Line(window) == "e4 e5 Nf3 Nc6 Bb5 Nf6 O-O Nxe4", "the bookmark brings the line back: " + Line(window));
    Check(std::memcmp(&lastBoard, window->fParser->GetBoard(), sizeof lastBoard) == 0, "the same position");
    window->BackOnePly();
    window->BackOnePly();
    window->BackOnePly();
    Check(window->fPositionInformation->NumberOfCandidates == 2, "both branches are candidates after 5.Bb5");
    DragMoves(window, {"g8f6", "e1g1", "f6e4"});
    QTest::qWait(600);   // the delayed refresh fills the move list
    const QTableWidgetItem* last = window->PastMovesGrid->item(3, 1);
    Check(last && last->text() == QStringLiteral("Nxe4"), "the move list ends with Nxe4");

    if (argc > 1) {
        const bool saved = window->grab().save(QString::fromLocal8Bit(argv[1]));
        Check(saved, std::string("screenshot saved: ") + argv[1]);
    }
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetMainFormPieceLibrary(nullptr);
    for (const auto& shown : dialogs->AllShown())
        std::printf("shown: %s\n", shown.text.c_str());
    std::filesystem::remove_all(home);
    std::printf("%s\n", gFailures == 0 ? "all checks held" : "some checks failed");
    return gFailures == 0 ? 0 : 1;
}
