// "Add This Position..." and "Empty the File..." of the ebook window's EPD menu.

#include <QLineEdit>

#include <fstream>
#include <sstream>

#include "MovePathTestSupport.h"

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

} // namespace
