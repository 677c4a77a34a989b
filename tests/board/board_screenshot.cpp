// Shows a diagram with arrows and highlights and a candidate list of five rows in a real
// window and saves pictures of both (run under an X server, e.g. xvfb-run):
//   board_screenshot <diagram.png> <candidates.png>

#include <QApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include "2DPieceLibraryPNG.h"
#include "CandidateListBoxItem.h"
#include "ChessDiagram2D.h"

int main(int argc, char** argv)
{
    // Checked before the application is made, so a wrong call ends with 2 without needing a
    // display.
    if (argc < 3) {
        std::fprintf(stderr, "usage: board_screenshot <diagram.png> <candidates.png>\n");
        return 2;
    }
    QApplication app(argc, argv);
    // Declared before the window, so it is destroyed after the window and the diagram inside it.
    T2DPieceLibraryPNG library;
    library.Setup();
    SetMainFormPieceLibrary(&library);

    QWidget window;
    window.setWindowTitle("Orvanta board");
    window.setStyleSheet("background: #ECE9E2;");
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 8, 0);
    auto* panel = new QWidget(&window);
    panel->setFixedSize(496, 496);
    layout->addWidget(panel);

    auto* diagram = new TChessDiagram2D(panel);
    // Fills the panel from its top left corner, so cutting out the panel later gives the whole
    // diagram.
    diagram->SetSize(0, 0, 496, 496);
    TChessPosition position;
    ChessBoardType board{};
    position.MakeBoardFromEPD(board, "rnbqkb1r/1p2pppp/p2p1n2/8/3NP3/2N5/PPP2PPP/R1BQKB1R w KQkq -");
    diagram->SetBoard(board);
    // The commands go in before the square is selected, because that call draws the diagram.
    for (const char* command : {"H144", "H225", "DA0224", "DS1535", "DS0642"})
        diagram->AddCommand(command);
    diagram->SetSelectedSquare(2);   // draws

    auto* list = new QListWidget(&window);
    // Five rows of 32 pixels make 160; the other 4 cover the one-pixel border above and below and
    // leave 2 spare.
    list->setFixedSize(420, 5 * 32 + 4);
    list->setStyleSheet("QListWidget { background: white; border: 1px solid #B0A890; }");
    layout->addWidget(list, 0, Qt::AlignTop);
    struct Row {
        const char* move;
        int white, draws, black;
        bool red, yellow, green;
        int numeric, below, rate;
        bool loaded, comparison, first;
    };
    // The last row is the sparse case: no games, no numeric assessment and no rate.
    const Row rows[] = {
        {"Be3", 5210, 2630, 2160, false, false, true, 35, 18342, kWhiteAd, true, true, true},
        {"Bg5", 3120, 1650, 2010, false, true, true, 22, 9720, kUnclear, false, true, false},
        {"Be2", 2440, 2980, 1930, false, false, false, 0, 4411, kEqual, false, false, false},
        {"f3", 1420, 700, 880, true, false, false, -12, 1287, kWithCompensation, false, false, false},
        {"h3", 0, 0, 0, true, true, false, kNoNumericAssessment, 1, kNoRate, false, false, false},
    };
    for (const Row& r : rows) {
        auto* item = new QListWidgetItem(list);
        auto* row = new TCandidateListBoxItem;
        row->fMoveNotation = r.move;
        row->SetItemHeight(30);
        row->SetItemWidth(410);
        row->fTalliskWhiteWins = r.white;
        row->fTalliskDraws = r.draws;
        row->fTalliskBlackWins = r.black;
        row->fColorCodeRed = r.red;
        row->fColorCodeYellow = r.yellow;
        row->fColorCodeGreen = r.green;
        row->fNumericAssessment = r.numeric;
        row->fBacksolvedVariations = r.below;
        row->fBacksolvedInformantRateSymbol = static_cast<InformantRateType>(r.rate);
        row->fIsInLoadedGame = r.loaded;
        row->fIsInComparisonEbook = r.comparison;
        row->fIsMostRecentInComparisonEbook = r.first;
        item->setSizeHint(QSize(410, 32));
        // The list takes ownership of the row widget, so nothing here deletes it.
        list->setItemWidget(item, row);
    }
    window.show();

    // Stays 1 unless both pictures are saved, so closing the window before the timer fires counts
    // as a failure.
    int result = 1;
    // The timer fires inside app.exec(), which gives the window 700 ms to appear and paint before
    // the screen is read.
    QTimer::singleShot(700, [&] {
        QScreen* screen = window.screen();
        QPixmap shot = screen->grabWindow(window.winId());
        const qreal ratio = shot.devicePixelRatio();
        auto crop = [&](QWidget* w) {
            // The grabbed picture is in device pixels while widgets use logical ones: at a ratio
            // of 2 the 496-pixel panel is cut out as 992 pixels.
            QRect r(w->mapTo(&window, QPoint(0, 0)) * ratio, w->size() * ratio);
            return shot.copy(r);
        };
        // When the first save fails, the second is not tried.
        bool ok = crop(panel).save(QString::fromLocal8Bit(argv[1])) && crop(list).save(QString::fromLocal8Bit(argv[2]));
        result = ok ? 0 : 1;
        app.quit();
    });
    app.exec();
    return result;
}
