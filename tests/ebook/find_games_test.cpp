// "Find Games with this Move Order..." of the ebook window: the search dialog opens on the
// window's line and finds the same games as that line set through "Set Move Order...".

#include <QDialog>
#include <QPlainTextEdit>
#include <QTableView>

#include <fstream>

#include "GameFilesForm.h"
#include "GameListForm.h"
#include "GameSearch.h"
#include "ModalRunner.h"
#include "MovePathTestSupport.h"
#include "MoveOrderDlg.h"
#include "PGNIndexMkr.h"
#include "SearchDriving.h"
#include "SearchForGamesDlg.h"

using namespace movepathtest;

namespace {

using FindGames = EbookWindowTest;

TEST_F(FindGames, FromTheWindowsLineEqualsTheSearchDialog)
{
    gPreferences.TemporaryFolder = folder.string() + "/";
    const std::string pgn = File("games.pgn");
    std::ofstream(pgn, std::ios::binary)
        << "[White \"A\"]\n[Result \"1-0\"]\n\n1.e4 c5 2.Nf3 d6 1-0\n\n"
           "[White \"B\"]\n[Result \"0-1\"]\n\n1.e4 c5 2.Nc3 Nc6 0-1\n\n"
           "[White \"C\"]\n[Result \"1-0\"]\n\n1.Nf3 c5 2.e4 d6 1-0\n\n"
           "[White \"D\"]\n[Result \"*\"]\n\n1.e4 c5 2.Nf3 Nc6 *\n\n";
    const int pause = TPGNIndexMaker::ClosingPauseMilliseconds();
    // ClosingPauseMilliseconds() hands out a reference to a shared setting, so the old value is
    // kept and put back at the end.
    TPGNIndexMaker::ClosingPauseMilliseconds() = 0;
    std::vector<std::string> modals;
    const TModalRunner previous = SetModalRunner([&](QDialog& d) {
        modals.push_back(d.objectName().toStdString());
        // The search dialog is accepted only if its own OK handler agrees, as with a real click.
        if (auto* search = qobject_cast<TSearchForGamesDialog*>(&d))
            return search->OkButtonClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        return int(QDialog::Accepted);
    });
    TPGNIndexMaker maker;
    ASSERT_TRUE(maker.Convert(pgn));
    GameFilesWindow().ClearTheList();
    GameFilesWindow().AddFile(pgn);
    SearchForGamesDialog().ResetButtonClick();

    // Dialogs recorded during the conversion are dropped, so that front() below is the first one
    // the command opens.
    modals.clear();
    Open("find.4MD", true);
    DragLine("e2e4 c7c5 g1f3");
    window->FindGamesWithThisMoveOrder();
    EXPECT_EQ(modals.front(), "MoveOrderDialog");
    EXPECT_EQ(SearchForGamesDialog().MoveOrderMemo->toPlainText(), "1.e4 c5 2.Nf3 ");
    const std::vector<std::int64_t> fromTheWindow = ListedGameOffsets();
    EXPECT_EQ(fromTheWindow.size(), 2u);

    // The same line through "Set Move Order...".
    ASSERT_TRUE(SetMoveOrder(SearchForGamesDialog(), {"e4", "c5", "Nf3"}));
    ASSERT_TRUE(SearchForGamesDialog().OkButtonClick());
    // Without this the rows of the first search could pass for the result of the second.
    GameListWindow().ClearTheGrid();
    GameSearch().SearchForGames(false, false);
    EXPECT_EQ(ListedGameOffsets(), fromTheWindow);

    SetModalRunner(previous);
    TPGNIndexMaker::ClosingPauseMilliseconds() = pause;
    GameFilesWindow().ClearTheList();
    GameListWindow().ClearTheGrid();
    SearchForGamesDialog().ResetButtonClick();
}

} // namespace
