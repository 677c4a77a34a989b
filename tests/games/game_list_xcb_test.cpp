// The game list window on a real display (xcb under Xvfb): what the screen shows while a
// search runs and after it, read back from the X server.

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "GameFilesForm.h"
#include "GameListForm.h"
#include "GameSearch.h"
#include "GamesTestSupport.h"
#include "SearchForGamesDlg.h"

using namespace gamestest;

namespace {

// The grid's rows as the X server shows them.
QImage GridOnScreen(TGameListWindow& list)
{
    // The viewport covers the rows without the column headers, whose text would never be one
    // colour.
    QWidget* rows = list.GameListGrid->viewport();
    const QPoint at = rows->mapToGlobal(QPoint(0, 0));
    // Window 0 means the whole screen, so the pixels come from the display and not from a fresh
    // paint of the widget.
    return list.windowHandle()->screen()->grabWindow(0, at.x(), at.y(), rows->width(), rows->height()).toImage().convertToFormat(QImage::Format_RGB32);
}

bool OneColour(const QImage& image)
{
    // Each pixel is compared with the top left one; an image without pixels also passes, so
    // callers must rule out a null image.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0))
                return false;
    return true;
}

using GameListOnScreen = IndexTest;

TEST_F(GameListOnScreen, AListClearedBySearchIsDrawnEmptyDuringTheRunAndWithTheNewGamesAfterIt)
{
    // Set before the list window is first asked for, because that window keeps its work file in
    // this folder.
    gPreferences.TemporaryFolder = fRoot.string() + "/";
    std::string pgn;
    for (int i = 1; i <= 20; ++i)
        pgn += "[Event \"E\"]\n[White \"New" + std::to_string(i) + "\"]\n[Result \"1-0\"]\n\n1.e4 1-0\n\n";
    const fs::path file = fRoot / "games.pgn";
    WriteText(file, pgn);
    TPGNIndexMaker maker;
    ASSERT_TRUE(maker.Convert(file.string()));
    GameFilesWindow().ClearTheList();
    GameFilesWindow().AddFile(file.string());

    TGameListWindow& list = GameListWindow();
    TTKHeader old;
    old.Result = "1-0";
    old.WhitePlayerName = "Old";
    for (int i = 0; i < 30; ++i)
        list.AddThisGame(i, 0, old);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // Gives the first paint time to reach the display.
    QTest::qWait(200);
    ASSERT_FALSE(OneColour(GridOnScreen(list))) << "the old rows are drawn";

    TSearchForGamesDialog& dialog = SearchForGamesDialog();
    dialog.ResetButtonClick();
    dialog.StartingWhitePlayerEdit->setText("New1");
    ASSERT_TRUE(dialog.OkButtonClick());
    fDialogs->QueueAnswer(TYesNoResult::kYes);   // "Clear the list first?"
    QImage during;
    QTimer look;
    // With a zero interval the timer fires whenever the running search lets events through.
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, [&] {
        // Takes a single picture, and only while the progress dialog is up.
        if (!during.isNull() || !SearchProgressDialog().isVisible())
            return;
        // Runs the event loop so that a pending repaint of the cleared grid can arrive before the
        // grab.
        QTest::qWait(200);
        during = GridOnScreen(list);
    });
    look.start();
    GameSearch().SearchForGames(false, true);
    look.stop();
    // Without a picture the colour check below would prove nothing.
    ASSERT_FALSE(during.isNull());
    EXPECT_TRUE(OneColour(during)) << "the old rows stay on the screen during the run";

    QTest::qWait(300);
    // "New1" matches New1 itself and New10 to New19, 1 + 10 = 11 of the 20 games.
    ASSERT_EQ(list.GetTotalGames(), 11);
    // The screen must equal what the widget paints now, so no stale pixels remain.
    EXPECT_EQ(GridOnScreen(list), list.GameListGrid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32));
    dialog.ResetButtonClick();
    GameFilesWindow().ClearTheList();
}

} // namespace
