// Named positions: jumping through the names, naming the current position, and the list
// of names with its rename and delete buttons.

#include "MovePathTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>

#include <deque>
#include <functional>
#include <map>

#include "EditPositionNameDialog.h"
#include "JumpToNameDialog.h"
#include "ScriptedModals.h"

using namespace movepathtest;

namespace {

using Names = std::map<std::string, std::string>;   // name -> EPD of its board

// Types the text into the name editor and presses OK (or Cancel).
std::function<void(QDialog&)> TypeName(const std::string& text, bool ok = true)
{
    // Text and choice are captured by value, because the handler runs later, when the dialog
    // opens, and the arguments are gone by then.
    return [text, ok](QDialog& d) {
        // The cast is unchecked, so this handler may be queued only where the name editor is the
        // next dialog to open.
        auto& editor = static_cast<TEditPositionNameDialog&>(d);
        EXPECT_EQ(editor.windowTitle(), "Rename Position");
        editor.PositionNameEditor->setText(QString::fromStdString(text));
        // The buttons are found by object name, so these names have to match the ones set in the
        // dialog.
        editor.findChild<QPushButton*>(ok ? "OKButton" : "CancelButton")->click();
    };
}

// Gives a handler its typed list dialog. The cast is unchecked here too, and the reference is good
// only while the dialog lives, that is, inside the handler.
TJumpToNameDialog& Jump(QDialog& d)
{
    auto& dialog = static_cast<TJumpToNameDialog&>(d);
    EXPECT_EQ(dialog.windowTitle(), "Jump to Board");
    return dialog;
}

// The texts are taken in row order, so a comparison with an expected list checks the sorting as
// well as the content.
QStringList Listed(TJumpToNameDialog& dialog)
{
    QStringList names;
    for (int i = 0; i < dialog.NameListBox->count(); ++i)
        names << dialog.NameListBox->item(i)->text();
    return names;
}

// Each test gets a fresh ebook with three named positions one move after 1.e4. The position after
// 1.e4 itself stays unnamed, as the place to try new names and to notice unwanted jumps.
struct PositionNamesTest : EbookWindowTest {
    ChessBoardType caroKann{}, french{}, sicilian{}, e4{};

    void SetUp() override
    {
        EbookWindowTest::SetUp();
        TBook45 book;
        ASSERT_TRUE(book.CreateDatabase(File("Names.4MD")));
        book.OpenDatabase(File("Names.4MD"));
        WriteTree(book, {{"e4", "c6"}, {"e4", "e6"}, {"e4", "c5"}});
        caroKann = PlayLine({"e4", "c6"}).boards.back();
        french = PlayLine({"e4", "e6"}).boards.back();
        sicilian = PlayLine({"e4", "c5"}).boards.back();
        e4 = PlayLine({"e4"}).boards.back();
        // The names are stored out of alphabetical order on purpose: the tests expect Caro-Kann,
        // French, Sicilian, which the order of storing would not give.
        book.UpdateBoardName(sicilian, "Sicilian");
        book.UpdateBoardName(caroKann, "Caro-Kann");
        book.UpdateBoardName(french, "French");
        // Closed here, so that each test opens the file through the window.
        book.CloseDatabase();
    }

    // Reads the names from the book itself, so a test can tell what was stored from what the
    // window shows. The empty name starts the walk; each call replaces it with the name that
    // follows, until none is left.
    Names StoredNames()
    {
        Names names;
        BoardNameType name;
        while (window->fBook->GetBoardNameAfter(name)) {
            ChessBoardType board{};
            window->fBook->GetBoardForThisName(name, board);
            names[name.str()] = EpdOf(board);
        }
        return names;
    }

    // The board the window stands on, as text, so that a failed comparison prints a readable
    // position.
    std::string Shown() const { return EpdOf(*window->fParser->GetBoard()); }
};

TEST_F(PositionNamesTest, NextAndPreviousWalkTheNamesInOrder)
{
    Open("Names.4MD", false);
    struct Step {
        bool next;
        ChessBoardType expected;
        const char* message;
    };
    const ChessBoardType start = TChessPosition::InitialBoard();
    // The first jump from the unnamed start goes to the first name.
    const Step steps[] = {
        {true, caroKann, nullptr}, {true, french, nullptr},  {true, sicilian, nullptr},
        {true, sicilian, "There are no more named boards."}, {false, french, nullptr},
        {false, caroKann, nullptr}, {false, caroKann, "There are no more named boards."},
    };
    EXPECT_EQ(Shown(), EpdOf(start));
    for (const Step& step : steps) {
        // These steps go through the command dispatcher, while the checks further down call the
        // methods directly.
        window->RunEbookCommand({step.next ? TEbookCommand::kJumpToNextBoardName
                                           : TEbookCommand::kJumpToPreviousBoardName});
        EXPECT_EQ(Shown(), EpdOf(step.expected));
        std::vector<std::string> texts = ShownTexts();
        // Reading the texts empties them, so each step is checked for its own message only. At
        // either end of the list the board stays where it is and the message appears.
        EXPECT_EQ(texts, step.message ? std::vector<std::string>{step.message} : std::vector<std::string>{});
        // The label is filled after a refused step too, since the window still stands on a named
        // board.
        EXPECT_EQ(window->BoardNameLabel->text().isEmpty(), false);
    }

    // A path that starts at a named board goes on from that name.
    window->fLastBoardNameJumpedTo = BoardNameType();
    // With the kept name emptied, the place in the list has to come from the board: from French
    // the next name is Sicilian, and in the second round the previous one is Caro-Kann.
    window->JumpToBoard(french);
    window->JumpToNextBoardName();
    EXPECT_EQ(Shown(), EpdOf(sicilian));
    window->fLastBoardNameJumpedTo = BoardNameType();
    window->JumpToBoard(french);
    window->JumpToPreviousBoardName();
    EXPECT_EQ(Shown(), EpdOf(caroKann));

    // A book without names has its own message, different from the one at the end of the list.
    window->fBook->DeleteAllBoardNames();
    window->JumpToNextBoardName();
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"There are no named boards in this book."});
}

TEST_F(PositionNamesTest, NamingTheCurrentPosition)
{
    Open("Names.4MD", false);
    const Names original = StoredNames();
    // One visit to the name editor: what is typed, whether OK is pressed, the answers to the
    // overwrite question, the other messages expected, and the effect on the stored names. A null
    // change means the names stay as they were.
    struct Case {
        const char* name;
        ChessBoardType board;
        std::string typed;
        bool ok;
        std::vector<TYesNoResult> answers;
        std::vector<std::string> messages;
        std::function<void(Names&)> change;   // from the original names
    };
    // A board has one name and a name has one board. Giving the French board the name Sicilian
    // therefore drops "French" and leaves the old Sicilian board unnamed, so three names become
    // two. Giving it to the unnamed board after 1.e4 keeps three.
    const Case cases[] = {
        {"NewName", e4, "King's Pawn", true, {}, {}, [&](Names& n) { n["King's Pawn"] = EpdOf(e4); }},
        {"TrailingBlanksRemoved", e4, "King's Pawn   ", true, {}, {}, [&](Names& n) { n["King's Pawn"] = EpdOf(e4); }},
        {"BlanksOnly", e4, "   ", true, {}, {"Blank board names are not allowed."}, nullptr},
        {"Cancel", e4, "Anything", false, {}, {}, nullptr},
        {"Unchanged", french, "French", true, {}, {"The name was not changed."}, nullptr},
        {"UnchangedAfterTrimming", french, "French ", true, {}, {"The name was not changed."}, nullptr},
        {"Renamed", french, "Winawer", true, {}, {}, [&](Names& n) { n.erase("French"); n["Winawer"] = EpdOf(french); }},
        {"OverwriteYes", e4, "Sicilian", true, {TYesNoResult::kYes}, {}, [&](Names& n) { n["Sicilian"] = EpdOf(e4); }},
        {"OverwriteNo", e4, "Sicilian", true, {TYesNoResult::kNo}, {}, nullptr},
        {"OverwriteCancel", french, "Sicilian", true, {TYesNoResult::kCancel}, {}, nullptr},
        {"OverwriteOwnOtherName", french, "Sicilian", true, {TYesNoResult::kYes}, {},
         [&](Names& n) { n.erase("French"); n["Sicilian"] = EpdOf(french); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to the original names.
        window->fBook->DeleteAllBoardNames();
        // The names are restored before each case, so the cases do not depend on each other or on
        // their order.
        for (const auto& [name, board] : {std::pair{"Caro-Kann", caroKann}, {"French", french}, {"Sicilian", sicilian}})
            window->fBook->UpdateBoardName(board, name);
        window->JumpToBoard(c.board);
        // Cleared after the jump, so that only texts from the naming itself are compared.
        dialogs->Clear();
        for (TYesNoResult answer : c.answers)
            dialogs->QueueAnswer(answer);
        ScriptedModals modals;
        modals.Then(TypeName(c.typed, c.ok));
        window->RunEbookCommand({TEbookCommand::kAskToEditPositionName});
        // Only the name editor counts here. The overwrite question goes through the dialogs
        // object, so the count is 1 for those cases as well.
        EXPECT_EQ(modals.shown, 1);
        std::vector<std::string> texts = ShownTexts();
        if (!c.answers.empty()) {
            ASSERT_FALSE(texts.empty());
            // The question is checked and taken out first, so that the rest can be compared with
            // the case's own messages.
            EXPECT_EQ(texts.front(), "Another board already has this name.\rDo you want to overwrite it?");
            texts.erase(texts.begin());
        }
        EXPECT_EQ(texts, c.messages);
        Names expected = original;
        if (c.change)
            c.change(expected);
        EXPECT_EQ(StoredNames(), expected);
        BoardNameType shown;
        // The label has to agree with the book after refused and cancelled changes too.
        window->fBook->GetNameForThisBoard(c.board, shown);
        EXPECT_EQ(window->BoardNameLabel->text().toStdString(), shown.str());
    }
}

// A quote would end an SQL string early if put into the statement as it is, and a percent sign is
// special in format strings and LIKE patterns. Both have to survive storing.
TEST_F(PositionNamesTest, NameWithQuoteAndPercentReadsBackWithTheSqliteTool)
{
    Open("Names.4MD", false);
    window->JumpToBoard(e4);
    ScriptedModals modals;
    modals.Then(TypeName("O'Kelly 100%"));
    window->AskToEditPositionName();
    window->close();
    // A deleteLater is carried out only when its event is delivered, so it is delivered here,
    // before another program opens the file. The pointer is then cleared because the window is
    // gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window = nullptr;
    QProcess sqlite;
    // A separate program reads the name, so an error made alike in writing and reading would still
    // show. The pattern picks names starting with O, which none of the three original names does.
    sqlite.start("sqlite3", {QString::fromStdString(File("Names.4MD")),
                             "SELECT fboard_name FROM tBoardName WHERE fboard_name LIKE 'O%'"});
    // False if the program could not be started or ran longer than 30 seconds.
    ASSERT_TRUE(sqlite.waitForFinished(30000)) << "sqlite3 (Debian package sqlite3) did not run";
    EXPECT_EQ(sqlite.readAllStandardOutput().trimmed().toStdString(), "O'Kelly 100%");
}

TEST_F(PositionNamesTest, ReadOnlyRefusesNamingButJumps)
{
    Open("Names.4MD", false);
    window->SetReadOnly(true);
    const Names original = StoredNames();
    ScriptedModals modals;
    window->AskToEditPositionName();
    // The refusal comes before the editor opens, so no handler is needed.
    EXPECT_EQ(modals.shown, 0);
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"This book was opened \"read only.\""});

    modals.Then([&](QDialog& d) {
        TJumpToNameDialog& list = Jump(d);
        // Yes is queued for both deletions, so if a refusal were missing, the names would really
        // go and the checks below would fail.
        dialogs->QueueAnswer(TYesNoResult::kYes);
        dialogs->QueueAnswer(TYesNoResult::kYes);
        list.RenameButton->click();
        list.DeleteButton->click();
        list.DeleteAllButton->click();
        EXPECT_EQ(Listed(list), (QStringList{"Caro-Kann", "French", "Sicilian"}));
        // Choosing a name changes nothing in the book, so OK still jumps on a read-only ebook.
        list.NameListBox->setCurrentRow(2);
        list.OKButton->click();
    });
    window->AskToJumpToPosition();
    // One refusal for each of the three buttons.
    EXPECT_EQ(ShownTexts(), std::vector<std::string>(3, "This book was opened \"read only.\""));
    EXPECT_EQ(StoredNames(), original);
    EXPECT_EQ(Shown(), EpdOf(sicilian));
}

TEST_F(PositionNamesTest, ListDialogChoosesRenamesAndDeletes)
{
    Open("Names.4MD", false);
    // One queue serves the whole test, and its count runs on to the last check.
    ScriptedModals modals;

    // Double click chooses; the list opens on the first name when no name is kept.
    modals.Then([&](QDialog& d) {
        TJumpToNameDialog& list = Jump(d);
        EXPECT_EQ(Listed(list), (QStringList{"Caro-Kann", "French", "Sicilian"}));
        EXPECT_EQ(list.NameListBox->currentRow(), 0);
        list.NameListBox->setCurrentRow(1);
        // The signal is emitted directly, in place of two real clicks on the row.
        emit list.NameListBox->itemDoubleClicked(list.NameListBox->currentItem());
    });
    window->AskToJumpToPosition();
    EXPECT_EQ(Shown(), EpdOf(french));
    EXPECT_EQ(window->fLastBoardNameJumpedTo.str(), "French");

    // Return (on its release) chooses too; the kept name is highlighted.
    modals.Then([&](QDialog& d) {
        TJumpToNameDialog& list = Jump(d);
        EXPECT_EQ(list.NameListBox->currentItem()->text(), "French");
        list.NameListBox->setCurrentRow(2);
        // The handler runs in place of the modal loop, so the dialog is shown by hand. Without
        // that, the check that it is no longer visible would prove nothing.
        list.show();
        // Only the release is sent, without a press before it, because the release is what
        // chooses.
        QTest::keyRelease(list.NameListBox, Qt::Key_Return);
        EXPECT_FALSE(list.isVisible());
    });
    window->AskToJumpToPosition();
    EXPECT_EQ(Shown(), EpdOf(sicilian));

    // Rename: trailing blanks go; an empty name keeps the old one; Cancel does not jump.
    modals.Then([&](QDialog& d) {
        TJumpToNameDialog& list = Jump(d);
        list.NameListBox->setCurrentRow(0);
        list.RenameButton->click();   // -> "Caro-Kann Advance  "
        EXPECT_EQ(Listed(list), (QStringList{"Caro-Kann Advance", "French", "Sicilian"}));
        EXPECT_EQ(list.NameListBox->currentRow(), 0);
        list.RenameButton->click();   // -> ""
        list.RenameButton->click();   // -> "Caro-Kann Advance " unchanged after trimming
        list.NameListBox->setCurrentRow(1);
        // "Sicilian" belongs to another board, so the overwrite question comes up, and No leaves
        // French as it was.
        list.RenameButton->click();   // -> "Sicilian", overwrite answered No
        EXPECT_EQ(Listed(list), (QStringList{"Caro-Kann Advance", "French", "Sicilian"}));
        list.CancelButton->click();
    });
    // The list dialog takes the first handler, and the four renames inside it take these in the
    // order of the clicks. That is why they are queued after the list's handler although they run
    // within it.
    modals.Then(TypeName("Caro-Kann Advance  "));
    modals.Then(TypeName(""));
    modals.Then(TypeName("Caro-Kann Advance "));
    modals.Then(TypeName("Sicilian"));
    dialogs->QueueAnswer(TYesNoResult::kNo);
    window->AskToJumpToPosition();
    // Cancel leaves the window on Sicilian, where the previous jump ended.
    EXPECT_EQ(Shown(), EpdOf(sicilian));
    // Four renames give three texts: the first one succeeds without a message.
    EXPECT_EQ(ShownTexts(), (std::vector<std::string>{"Blank board names are not allowed.", "The name was not changed.",
                                                       "Another board already has this name.\rDo you want to overwrite it?"}));
    EXPECT_EQ(StoredNames(), (Names{{"Caro-Kann Advance", EpdOf(caroKann)}, {"French", EpdOf(french)},
                                    {"Sicilian", EpdOf(sicilian)}}));

    // Delete asks with the name; No keeps it, Yes removes it.
    modals.Then([&](QDialog& d) {
        TJumpToNameDialog& list = Jump(d);
        list.NameListBox->setCurrentRow(1);
        dialogs->QueueAnswer(TYesNoResult::kNo);
        list.DeleteButton->click();
        EXPECT_EQ(list.NameListBox->count(), 3);
        dialogs->QueueAnswer(TYesNoResult::kYes);
        // No new selection is needed, as French is still the current row after the No.
        list.DeleteButton->click();
        EXPECT_EQ(Listed(list), (QStringList{"Caro-Kann Advance", "Sicilian"}));
        dialogs->QueueAnswer(TYesNoResult::kNo);
        list.DeleteAllButton->click();
        EXPECT_EQ(list.NameListBox->count(), 2);
        dialogs->QueueAnswer(TYesNoResult::kYes);
        list.DeleteAllButton->click();   // closes as Cancel
    });
    // The window is moved to an unnamed board first. Had the dialog closed as OK after deleting
    // everything, a jump to a listed name would show as a change of board.
    window->JumpToBoard(e4);
    window->AskToJumpToPosition();
    EXPECT_EQ(Shown(), EpdOf(e4));
    const std::string deleteAll = "Are you sure you want to delete all position names?\rThis cannot be undone.";
    // Each question is recorded whether it is answered No or Yes, so both texts appear twice.
    EXPECT_EQ(ShownTexts(), (std::vector<std::string>{"Are you sure you want to delete this name?\rFrench",
                                                       "Are you sure you want to delete this name?\rFrench", deleteAll,
                                                       deleteAll}));
    EXPECT_TRUE(StoredNames().empty());

    // Without names the dialog does not open.
    window->AskToJumpToPosition();
    // Four list dialogs and four name editors have opened so far; the last call adds none.
    EXPECT_EQ(modals.shown, 8);
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"This ebook does not contain any named positions."});
}

} // namespace
