// "Add This Position..." and "Empty the File..." of the ebook window's EPD menu.

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>

#include <fstream>
#include <sstream>

#include "MovePathTestSupport.h"
#include "ScriptedModals.h"
#include "WalkProgressDialog.h"

using namespace movepathtest;

namespace {

struct EPDFileCommands : EbookWindowTest {
    std::string Read(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(EPDFileCommands, AddTwiceIsRefusedUntilTheFileIsEmptied)
{
    Open("epd.4MD", true);
    const std::string file = File("POSITION.EPD");
    gPreferences.EPDFileName = file;
    const std::string start = EpdOf(TChessPosition::InitialBoard());

    window->AddCurrentPositionToTheEPDFile();
    EXPECT_EQ(Read(file), start + " \n");   // the four fields and one blank
    window->AddCurrentPositionToTheEPDFile();
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"This position has already been added."});
    EXPECT_EQ(Read(file), start + " \n");

    // Another position goes on the end; then the first one may follow it again.
    window->MoveEntryPane->setText("e4");
    window->PlayTypedMove();
    window->AddCurrentPositionToTheEPDFile();
    const std::string afterE4 = EpdOf(*window->fParser->GetBoard());
    EXPECT_EQ(Read(file), start + " \n" + afterE4 + " \n");

    // Emptying asks first; No keeps the file, Yes empties it and forgets the last position.
    dialogs->QueueAnswer(false);
    window->EmptyTheEPDFile();
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"Are you sure you want to empty the file?\rPOSITION.EPD"});
    EXPECT_FALSE(Read(file).empty());
    dialogs->QueueAnswer(true);
    window->EmptyTheEPDFile();
    EXPECT_EQ(Read(file), "");
    dialogs->Clear();
    window->AddCurrentPositionToTheEPDFile();
    EXPECT_TRUE(ShownTexts().empty());
    EXPECT_EQ(Read(file), afterE4 + " \n");
}

TEST_F(EPDFileCommands, UnwritableFileIsReported)
{
    Open("epd.4MD", true);
    gPreferences.EPDFileName = File("no such folder/POSITION.EPD");
    EXPECT_THROW(window->AddCurrentPositionToTheEPDFile(), EFileProblem);
    dialogs->QueueAnswer(true);
    window->EmptyTheEPDFile();
    const std::vector<std::string> shown = ShownTexts();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], "There was a problem writing to the EPD file.");
}

// "Import Positions..." with "Allow New Positions" ticked: a record whose position the
// ebook lacks is added without the "not in this book" question.
TEST_F(EPDFileCommands, ImportPositionsWithNewPositionsAllowed)
{
    Open("import.4MD", true);
    SetPausesBeforeHiding(false);
    const ChessBoardType afterNf3 = PlayLine({"Nf3"}).boards.back();
    const ChessBoardType afterE4E5 = PlayLine({"e4", "e5"}).boards.back();
    const std::string file = File("NEW.EPD");
    std::ofstream(file) << EpdOf(afterNf3) << " ce 25; pv Nf6;\n" << EpdOf(afterE4E5) << " ce -40; pv Nf3;\n";
    ScriptedModals modals;
    modals.Then([&](QDialog& d) {
        dynamic_cast<QFileDialog&>(d).selectFile(QString::fromStdString(file));
        d.setResult(QDialog::Accepted);
    });
    modals.Then([](QDialog& d) {
        d.findChild<QCheckBox*>("AllowNewPositionsCheckBox")->setChecked(true);
        d.setResult(QDialog::Accepted);
    });
    window->RunEbookCommand({TEbookCommand::kAskToImportEPD});
    SetPausesBeforeHiding(true);
    EXPECT_EQ(modals.shown, 2);
    EXPECT_TRUE(ShownTexts().empty());
    for (const auto& [board, value] : {std::pair{afterNf3, -25}, std::pair{afterE4E5, -40}}) {
        TPositionInformation info;
        info.Board = board;
        ASSERT_TRUE(window->fBook->BoardExists(board));
        window->fBook->FillInEverything(info);
        EXPECT_EQ(info.NumericAssessment, value);
    }
}

} // namespace
