// The reference files of the build as a new user meets them: the main window starts in a
// fresh home folder with the build's Resources folder, shows none of the messages about
// missing reference files, and an ebook window on 1.e4 c5 2.Nf3 shows the opening code and
// name from the Codexa ebook and each candidate's game statistics from the tree; with
// opening names switched off, the Codexa ebook opened as an ebook shows its opening code.
//   reference_files_e2e RESOURCES_FOLDER [screenshot.png]
// Exit code 0 when every check held; the failed checks are printed.

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "Book45.h"
#include "EbookWindow.h"
#include "EbookWindowRegistry.h"
#include "Globals.h"
#include "MainWindow.h"
#include "Parser.h"
#include "TreeBook01.h"
#include "ScratchProgramRun.h"
#include "UserDialogs.h"

namespace fs = std::filesystem;

namespace {

// Raised by Check and read at the end of main for the closing line and the exit code.
int gFailures = 0;

// Prints the outcome and carries on after a failure, so one run reports the failed checks
// together.
void Check(bool ok, const std::string& what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok)
        ++gFailures;
}


// Plays each candidate of the window's position on a parser, asks the tree directly about the
// position reached, and compares the answer with the numbers the candidate record carries. No
// candidates or no open tree counts as a failure, so an empty list cannot pass.
bool CandidatesShowTheTree(TEbookWindow* window)
{
    const TPositionInformation& info = *window->fPositionInformation;
    if (info.NumberOfCandidates == 0 || !gTalliskTreeBook)
        return false;
    TChessParser parser;
    // Candidates are numbered from 1, so the last index is NumberOfCandidates itself.
    for (int k = 1; k <= info.NumberOfCandidates; ++k) {
        const TCandidateRecord& c = info.CandidateArray[k];
        // The board is set again for each candidate because MakeMoveNotation has moved the parser
        // on from the window's position.
        parser.SetBoard(window->fPositionInformation->Board);
        parser.SetNotation(parser.NotationFor(c.Move).view());
        if (!parser.NotationIsLegal())
            return false;
        parser.MakeMoveNotation();
        std::int64_t w, b, d;
        std::uint16_t y;
        gTalliskTreeBook->GetTalliskResults(*parser.GetBoard(), w, b, d, y);
        std::printf("     %s: +%d =%d -%d %d\n", c.Notation.str().c_str(), c.TalliskWhiteWins, c.TalliskDraws,
                    c.TalliskBlackWins, c.TalliskLatestYear);
        // Equal counts are not enough: a position with no games would give zeros on both sides and
        // match, so a total of zero fails too.
        if (w + b + d == 0 || c.TalliskWhiteWins != w || c.TalliskBlackWins != b || c.TalliskDraws != d
            || c.TalliskLatestYear != y)
            return false;
    }
    return true;
}

} // namespace

// Runs in a fixed order: the scratch home and the environment, the application, the scripted
// dialogs, then the main window and the ebook windows opened from it.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: reference_files_e2e RESOURCES_FOLDER [screenshot.png]\n");
        return 2;
    }
    const TScratchHome scratchHome("reference_e2e", true);
    // The last argument overwrites a value the caller's environment may already hold. It is set
    // before the main window is built, so that its start finds the folder given on the command
    // line.
    setenv("ORVANTA_RESOURCES_FOLDER", argv[1], 1);

    QApplication app(argc, argv);
    ScriptedDialogs dialogs;
    // Installed before the main window exists, so that messages shown during its start are
    // recorded. The previous handler is kept because dialogs is local to main and must not stay
    // installed after it.
    UserDialogs* previous = SetUserDialogs(&dialogs);
    {
        // The block around the main window ends before the previous dialogs are put back, so its
        // destruction still runs with the scripted ones.
        TORVMainForm mainWindow;
        mainWindow.move(20, 40);
        mainWindow.show();
        std::vector<std::string> shown;
        // Taken before any ebook is opened, so the list holds the messages of the start alone.
        for (const auto& s : dialogs.TakeShown())
            shown.push_back(s.text);
        bool aboutReferenceFiles = false;
        for (const std::string& text : shown) {
            std::printf("     shown: %s\n", text.c_str());
            // One of these three phrases in any message is enough, and the |= keeps a hit from an
            // earlier text.
            for (const char* part : {"Game Tree folder", "Tallisk tree", "Codexa"})
                aboutReferenceFiles |= text.find(part) != std::string::npos;
        }
        Check(!aboutReferenceFiles, "no message about the reference files at the first start");
        Check(gTalliskTreeBook != nullptr && gCodexaBook != nullptr && gCodexaBook->IsOpen(),
              "the tree and the Codexa ebook are open");
        Check(fs::exists(gPreferences.TalliskTreeFileName) && fs::exists(gPreferences.CodexaFileName),
              "both files were copied into the user's Game Trees folder");

        gPreferences.UseCodexaDescriptions = true;
        // The file name is appended without a separator, so BookFolder has to end with one.
        const std::string file = gPreferences.BookFolder + "Sicilian.4MD";
        WriteLineEbook(file, {{"e4", "c5", "Nf3"},
                              {"d6", "Nc6", "e6", "g6", "a6"},
                              {},
                              std::array<int, 10>{40, 40, 1000, 700, 440, 330, 110, 150, 220, 110}});
        // A QPointer turns null when its window is deleted, so a later test of it does not meet a
        // dangling pointer.
        QPointer<TEbookWindow> window = mainWindow.EbookWindowRegistry()->OpenEbookWindow(file, false);
        Check(window != nullptr, "the ebook opens");
        if (window) {
            window->FormActivate();
            // The refresh is called directly here and after each step back, before the label and
            // the candidates are read, so the checks need not wait for the event loop.
            window->DelayedRefresh();
            const std::string label = window->ECODescriptionLabel->text().toStdString();
            std::printf("     label after 2.Nf3: %s\n", label.c_str());
            // Tests the start of the label alone: the code, two spaces and the family name.
            // Whatever variation name follows is left open.
            Check(label.rfind("B27  Sicilian", 0) == 0, "2.Nf3 shows B27 and the Sicilian's name");
            Check(CandidatesShowTheTree(window), "the candidates of 2.Nf3 show the tree's counts");
            if (argc > 2) {
                window->raise();
                // Lets the event loop run for 600 milliseconds, so that pending painting is done
                // before the window is grabbed.
                QTest::qWait(600);
                const QPixmap shot = window->grab();
                Check(shot.save(QString::fromLocal8Bit(argv[2])), "screenshot saved");
            }
            window->BackOnePly();
            window->DelayedRefresh();
            Check(window->ECODescriptionLabel->text().toStdString().rfind("B20  Sicilian", 0) == 0,
                  "1...c5 shows B20");
            window->BackToStart();
            window->DelayedRefresh();
            Check(window->ECODescriptionLabel->text().trimmed().isEmpty(), "the start has no opening name");
            Check(CandidatesShowTheTree(window), "the candidate of the start position shows the tree's counts");
            window->close();
        }

        // The Codexa ebook as an ebook of its own, opening names off: the opening code pane.
        gPreferences.UseCodexaDescriptions = false;
        // Works on a copy because a bookmark is written into it below, which leaves the program's
        // own Codexa file as it was.
        const std::string copy = gPreferences.BookFolder + "Codexa copy.4MD";
        fs::copy_file(gPreferences.CodexaFileName, copy);
        {
            // The inner block ends the life of this TBook45 before an ebook window opens the same
            // file.
            TChessParser parser;
            std::vector<ChessMoveType> moves;
            for (const char* san : {"e4", "c5"}) {
                parser.SetNotation(san);
                parser.NotationIsLegal();
                // The move is collected before MakeMoveNotation changes the board it belongs to.
                moves.push_back(parser.GetChessMove());
                parser.MakeMoveNotation();
            }
            TBook45 book;
            book.OpenDatabase(copy);
            // A second parser supplies the initial position, since the first already stands after
            // 1...c5. The 2 passed below is the number of moves collected.
            TChessParser start;
            book.WriteBookmark(*start.GetBoard(), moves.data(), 2);
        }
        QPointer<TEbookWindow> codexa = mainWindow.EbookWindowRegistry()->OpenEbookWindow(copy, false);
        if (codexa) {
            codexa->FormActivate();
            codexa->DelayedRefresh();
            // isVisibleTo asks whether the pane would show if its window did, so the check does
            // not hang on the window being on screen.
            Check(codexa->OpeningCodePane->text() == "B20" && codexa->OpeningCodePane->isVisibleTo(codexa),
                  "the opening code pane shows B20");
            codexa->close();
        } else {
            Check(false, "the Codexa copy opens");
        }
        // main never enters app.exec(), so deletions put off with deleteLater are carried out
        // here, while the main window still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    SetUserDialogs(previous);
    std::printf("%s\n", gFailures ? "FAILED" : "passed");
    return gFailures ? 1 : 0;
}
