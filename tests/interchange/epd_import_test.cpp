/*
 * Imports small EPD files into a scratch ebook and checks the stored assessments, comment lines,
 * counters, error log and dialogs. A case stores the positions it needs, queues the answers to the
 * dialogs it expects, runs the importer on a text and reads the ebook back. Preferences and the
 * import dialogs outlive a single case, so the fixture sets the ones that matter before each case
 * and restores the preferences afterwards. The later cases cover files that cannot be imported,
 * the options dialog and the place of the error log.
 */
#include "EPDTestSupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "EPDImportDialogs.h"
#include "EPDImporter.h"
#include "Globals.h"
#include "UserDialogs.h"

using namespace epdtest;

namespace {

const char* const kAfterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -";
const char* const kAfterE4E5 = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -";
const char* const kAfterD4 = "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq -";
// Neither of these two positions is stored by a case, so they stay unknown unless an import is
// allowed to add them.
const char* const kUnknown1 = "8/8/8/8/8/8/8/K6k w - -";
const char* const kUnknown2 = "8/8/8/8/8/8/1K6/7k b - -";
// These two messages are compared exactly, or as the start of a longer text that adds the line
// number.
const char* const kNotInBook = "This EPD file contains positions that are not in this book.";
const char* const kProblem = "There is a problem interpreting the EPD file.";

// Builds one record: the four fields, a blank, the operations and a line end.
std::string Line(const std::string& fen, const std::string& operations)
{
    return fen + " " + operations + "\n";
}

// Holds the ebook, the scripted messages and dialogs, and the importer of the latest run.
class EPDImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        fSaved = gPreferences;
        // Sends EPDERROR.LOG into the scratch folder, where Log() reads it. The slash matters
        // because the preference is a folder prefix here.
        gPreferences.TemporaryFolder = fBook.Folder().Path().string() + "/";
        gPreferences.EPDReplaceExistingNumericAssessments = true;
        // With false, a positive ce favours the side to move, so values of Black-to-move positions
        // change sign on import.
        gPreferences.EPDPositiveCEFavorsWhite = false;
        // The error dialog is shared by all cases; a check mark left by one of them would silence
        // the errors of the next.
        EPDImportErrorDialog().DoNotDisplayAgainCheckBox->setChecked(false);
    }
    void TearDown() override { gPreferences = fSaved; }

    // Writes the text over in.epd and starts a new importer, which destroys the previous one
    // together with references to it. New positions are refused unless allowNew is set.
    TEPDImporter& Run(const std::string& text, const std::string& tag = "", bool allowNew = false)
    {
        const std::string file = fBook.Folder().Write("in.epd", text);
        fImporter = std::make_unique<TEPDImporter>();
        fImporter->SetClosingPauseMilliseconds(0);
        fImporter->Import(*fBook, file, tag, allowNew);
        return *fImporter;
    }
    std::string Log() { return ReadText(fBook.Folder().File("EPDERROR.LOG")); }
    // Empties the record of shown messages, so each call covers what happened since the last one.
    std::vector<std::string> Messages()
    {
        std::vector<std::string> texts;
        for (const auto& shown : fMessages->TakeShown())
            texts.push_back(shown.text);
        return texts;
    }

    TProgramPreferencesRecord fSaved;
    ScratchBook fBook;
    ScopedScriptedDialogs fMessages;
    ScopedModalScript fModal;
    std::unique_ptr<TEPDImporter> fImporter;
};

TEST_F(EPDImport, SignsAndCommentLinesThroughTheEbook)
{
    // With Black to move, "ce 35" is stored as -35, or as 35 when positive values favour White. A
    // zero is written "+0" for Black to move and "0" for White. Without a pv the comment starts
    // with the first operation as written, so "ce -007" gives "ce -007 -7 Tag A".
    struct Case {
        const char* fen;
        const char* operations;
        bool favorsWhite;
        const char* tag;
        int value;
        const char* line;
    } cases[] = {
        {kAfterE4, "ce 35; pv e5 Nf3;", false, "", -35, "pv e5 Nf3 -35"},
        {kAfterE4, "ce 35; pv e5 Nf3;", true, "", 35, "pv e5 Nf3 +35"},
        {kAfterE4, "ce 0; pv e5;", false, "", 0, "pv e5 +0"},
        {kAfterE4E5, "ce 0; pv Nf3;", false, "", 0, "pv Nf3 0"},
        {kAfterE4E5, "ce +0042; pv Nf3;", false, "Tag A", 42, "pv Nf3 +42 Tag A"},
        {kAfterE4E5, "ce -007; acd 12;", false, "Tag A", -7, "ce -007 -7 Tag A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.operations);
        // Storing again resets the record, since several cases share a position and each expects
        // exactly its own line above "mine".
        fBook.Store(c.fen, -32768, {"mine"});
        gPreferences.EPDPositiveCEFavorsWhite = c.favorsWhite;
        TEPDImporter& importer = Run(Line(c.fen, c.operations), c.tag);
        EXPECT_EQ(importer.GetPositionsProcessed(), 1);
        TPositionInformation info = fBook.Read(c.fen);
        EXPECT_EQ(info.NumericAssessment, c.value);
        EXPECT_EQ(info.fComments, (std::vector<std::string>{c.line, "mine"}));
        EXPECT_TRUE(Messages().empty());
        EXPECT_TRUE(fModal.Shown().empty());
    }
}

TEST_F(EPDImport, ReplacesAStoredAssessmentOnlyWhenAsked)
{
    // Two records for one position: with replacing on, 100 becomes 35 and then 20, so the last one
    // wins; with it off, 100 stays. Both comment lines are added either way, the newest first, and
    // the order of pv and ce within a record makes no difference.
    for (bool replace : {false, true}) {
        fBook.Store(kAfterE4E5, 100, {"mine"});
        gPreferences.EPDReplaceExistingNumericAssessments = replace;
        Run(Line(kAfterE4E5, "pv Nf3; ce 35;") + Line(kAfterE4E5, "pv Nc3; ce 20;"));
        TPositionInformation info = fBook.Read(kAfterE4E5);
        EXPECT_EQ(info.NumericAssessment, replace ? 20 : 100);
        EXPECT_EQ(info.fComments, (std::vector<std::string>{"pv Nc3 +20", "pv Nf3 +35", "mine"}));
    }
}

TEST_F(EPDImport, EnPassantSquareTheEbookDoesNotKeepIsDropped)
{
    // The ebook holds the position with "-", as no black pawn can capture on e3. The record naming
    // e3 must still find it and must not count as an error.
    fBook.Store(kAfterE4);
    TEPDImporter& importer =
        Run("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 ce 20; pv e5;\n");
    EXPECT_EQ(importer.GetPositionsProcessed(), 1);
    EXPECT_EQ(importer.GetErrorsFound(), 0);
    EXPECT_EQ(fBook.Read(kAfterE4).NumericAssessment, -20);
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(fModal.Shown().empty());
    EXPECT_EQ(Log(), "");
}

TEST_F(EPDImport, UnknownPositionsIgnoredOrAborted)
{
    fBook.Store(kAfterE4E5);
    fBook.Store(kAfterD4);
    // Unknown and known positions alternate, so the case shows that the import goes on after an
    // ignored error.
    const std::string file = Line(kUnknown1, "ce 1; pv Kb1;") + Line(kAfterE4E5, "ce 5; pv Nf3;")
                             + Line(kUnknown2, "ce 2; pv Kh2;") + Line(kAfterD4, "ce 7; pv d5;");

    // One answer for each unknown position, used in the order they are queued.
    fModal.Queue(Press("IgnoreButton"));
    fModal.Queue(Press("IgnoreButton"));
    TEPDImporter& ignored = Run(file);
    EXPECT_EQ(ignored.GetPositionsProcessed(), 2);
    EXPECT_EQ(ignored.GetErrorsFound(), 2);
    EXPECT_EQ(Messages(), (std::vector<std::string>{kNotInBook, kNotInBook}));
    EXPECT_EQ(fModal.Shown(), (std::vector<std::string>{"EPDImportErrorDialog", "EPDImportErrorDialog"}));
    // The log receives the operations of the refused records, not their positions.
    EXPECT_EQ(Log(), "ce 1; pv Kb1;\nce 2; pv Kh2;\n");
    EXPECT_EQ(fBook.Read(kAfterD4).NumericAssessment, -7);
    // Ignoring the error must not add the position.
    EXPECT_FALSE(fBook->BoardExists(Board(kUnknown1)));

    // Resets the assessment written by the first run to -32768, so that the check below proves the
    // aborted run stored nothing. From here on the reference to the first importer is no longer
    // usable once Run is called.
    fBook.Store(kAfterE4E5);
    fModal.Queue(Press("AbortButton"));
    TEPDImporter& aborted = Run(file);
    EXPECT_EQ(aborted.GetPositionsProcessed(), 0);
    EXPECT_EQ(aborted.GetErrorsFound(), 1);
    EXPECT_EQ(fBook.Read(kAfterE4E5).NumericAssessment, -32768);
    // One line and not three: the log starts afresh with each import.
    EXPECT_EQ(Log(), "ce 1; pv Kb1;\n");
}

TEST_F(EPDImport, DoNotShowAgainSilencesTheRestOfTheImport)
{
    fBook.Store(kAfterE4E5, 100);
    fBook.Store(kAfterD4);
    // Presses Ignore with the box for not showing the dialog again checked. The second unknown
    // position is then still counted and logged, but shown neither as a message nor as a dialog.
    fModal.Queue(Press("IgnoreButton", true));
    // The last two records have evaluations that are not clean numbers, yet they count as
    // processed, not as errors. Their comment lines are still added.
    TEPDImporter& importer = Run(Line(kUnknown1, "ce 1;") + Line(kUnknown2, "ce 2;")
                                 + Line(kAfterE4E5, "ce x; pv Nf3;") + Line(kAfterD4, "ce 12ab; pv d5;"));
    EXPECT_EQ(Messages(), (std::vector<std::string>{kNotInBook}));
    EXPECT_EQ(fModal.Shown(), (std::vector<std::string>{"EPDImportErrorDialog"}));
    EXPECT_EQ(importer.GetErrorsFound(), 2);
    EXPECT_EQ(importer.GetPositionsProcessed(), 2);
    EXPECT_EQ(Log(), "ce 1;\nce 2;\n");
    // No digits: the stored assessment stays; digits before the junk are taken.
    EXPECT_EQ(fBook.Read(kAfterE4E5).NumericAssessment, 100);
    // The evaluation appears in the comment as it was read, even where it gave no number.
    EXPECT_EQ(fBook.Read(kAfterE4E5).fComments, (std::vector<std::string>{"pv Nf3 x"}));
    // The 12 of "12ab" is taken and then negated, because Black is to move.
    EXPECT_EQ(fBook.Read(kAfterD4).NumericAssessment, -12);
}

TEST_F(EPDImport, UnreadableEvaluationShowsProblemThenError)
{
    fBook.Store(kAfterE4E5, 100);
    // The first record has no ce at all, which opens the problem dialog and then the error dialog.
    // Ignore imports that record without an assessment and goes on, giving 2; Abort ends the
    // import with 0.
    for (const char* button : {"IgnoreButton", "AbortButton"}) {
        fModal.Queue(Press("OKButton"));
        fModal.Queue(Press(button));
        TEPDImporter& importer = Run(Line(kAfterE4E5, "bm Nf3; id \"x\";") + Line(kAfterE4E5, "ce 9;"));
        EXPECT_EQ(importer.GetPositionsProcessed(), std::string(button) == "IgnoreButton" ? 2 : 0);
    }
    EXPECT_EQ(fModal.Shown(), (std::vector<std::string>{"EPDImportProblemDialog", "EPDImportErrorDialog",
                                                        "EPDImportProblemDialog", "EPDImportErrorDialog"}));
    // All of this comes from the Ignore run, since the aborted one added nothing. "bm Nf3" stands
    // without a number because there was no evaluation to append.
    TPositionInformation info = fBook.Read(kAfterE4E5);
    EXPECT_EQ(info.NumericAssessment, 9);
    EXPECT_EQ(info.fComments, (std::vector<std::string>{"ce 9 +9", "bm Nf3"}));
}

TEST_F(EPDImport, NewPositionsAllowed)
{
    // With new positions allowed, the missing position is created with its assessment and comment
    // but no candidate moves, and no message, dialog or log entry follows.
    TEPDImporter& importer = Run(Line(kUnknown2, "ce 50; pv Kh2;"), "t", true);
    EXPECT_EQ(importer.GetPositionsProcessed(), 1);
    EXPECT_EQ(importer.GetErrorsFound(), 0);
    TPositionInformation info = fBook.Read(kUnknown2);
    EXPECT_EQ(info.NumericAssessment, -50);
    EXPECT_EQ(info.fComments, (std::vector<std::string>{"pv Kh2 -50 t"}));
    EXPECT_EQ(info.NumberOfCandidates, 0);
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(fModal.Shown().empty());
    EXPECT_EQ(Log(), "");
}

TEST_F(EPDImport, BlankLinesSkippedAndLineEndsOfEveryKind)
{
    fBook.Store(kAfterE4E5);
    fBook.Store(kAfterD4);
    // Mixes CRLF, a lone LF, a lone CR and a last record without a line end. Lines that are empty
    // or hold only blanks are neither counted nor reported.
    TEPDImporter& importer = Run("\r\n   \n" + std::string(kAfterE4E5) + " ce 5; pv Nf3;\r\n\r" + kAfterD4
                                 + " ce 6; pv d5;");
    EXPECT_EQ(importer.GetPositionsProcessed(), 2);
    EXPECT_EQ(fBook.Read(kAfterD4).fComments, (std::vector<std::string>{"pv d5 -6"}));
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(EPDImportProgressDialog().ProgressBar->value(), 100);
    EXPECT_FALSE(EPDImportProgressDialog().isVisible());
}

TEST_F(EPDImport, StoppedImportEndsAfterItsLineAndTheNextRunsNormally)
{
    fBook.Store(kAfterE4E5);
    fBook.Store(kAfterD4);
    const std::string file = Line(kUnknown1, "ce 1;") + Line(kAfterE4E5, "ce 5;") + Line(kAfterD4, "ce 6;");
    // Presses the progress dialog's button while the error dialog of the first record is open.
    // That record is finished, and then the import ends before the two known positions.
    fModal.Queue([](QDialog& dialog) {
        EPDImportProgressDialog().Button1->click();
        return Click(dialog, "IgnoreButton");
    });
    EXPECT_EQ(Run(file).GetPositionsProcessed(), 0);
    // The stop must not carry over: the same file now needs just the answer for its unknown
    // position and imports the other two.
    fModal.Queue(Press("IgnoreButton"));
    EXPECT_EQ(Run(file).GetPositionsProcessed(), 2);
}

TEST_F(EPDImport, MissingAndEmptyFilesRaise)
{
    const std::string empty = fBook.Folder().Write("empty.epd", "");
    // Run would create the input file, so these calls go to an importer directly.
    TEPDImporter importer;
    EXPECT_THROW(importer.Import(*fBook, fBook.Folder().File("none.epd"), "", false), EFileProblem);
    try {
        importer.Import(*fBook, empty, "", false);
        ADD_FAILURE() << "no exception";
    } catch (const EFileProblem& e) {
        EXPECT_EQ(std::string(e.what()), "The file is empty. \r" + empty);
    }
    // The exceptions must not leave the progress dialog on the screen.
    EXPECT_FALSE(EPDImportProgressDialog().isVisible());
}

// Every broken EPD file of the shared data ends in a message, and what the ebook held stays.
TEST_F(EPDImport, MalformedFilesGiveAMessageAndLoseNothing)
{
    // Positions held by the ebook before each import. None of the files may change their
    // assessment, although replacing is turned on.
    const std::vector<std::string> held = {
        "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - -",
        "2br2k1/2q3rn/p2NppQ1/2p1P3/Pp5R/4P3/1P3PPP/3R2K1 w - -",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    };
    // Counted so that a folder without EPD files fails the case instead of passing with nothing
    // checked.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ORVANTA_DATA_DIR "/malformed")) {
        if (entry.path().extension() != ".epd")
            continue;
        ++files;
        SCOPED_TRACE(entry.path().filename().string());
        // A new ebook for each file keeps the result of one from hiding the damage done by
        // another.
        ScratchBook book;
        for (const std::string& fen : held)
            book.Store(fen, 250, {"kept line"});
        // Queues more answers than a file is expected to need. Each picks Ignore where the dialog
        // has that button and OK otherwise, so answers left over fit the next file as well.
        for (int i = 0; i < 40; ++i)
            fModal.Queue([](QDialog& d) {
                return Click(d, d.findChild<QPushButton*>("IgnoreButton") ? "IgnoreButton" : "OKButton");
            });
        // The list of shown dialogs grows over all files, so the number before the import is
        // subtracted below.
        const std::size_t dialogsBefore = fModal.Shown().size();
        TEPDImporter importer;
        importer.SetClosingPauseMilliseconds(0);
        importer.Import(*book, entry.path().string(), "", false);

        EXPECT_GT(fMessages->Count() + fModal.Shown().size() - dialogsBefore, 0u);
        // Clears this file's messages before the next one is imported.
        Messages();
        EXPECT_EQ(book->NumberOfPositions(), static_cast<int>(held.size()));
        for (const std::string& fen : held) {
            TPositionInformation info = book.Read(fen);
            EXPECT_EQ(info.NumericAssessment, 250) << fen;
            ASSERT_FALSE(info.fComments.empty());
            // Imported lines go in front, so the old comment must still be the last one.
            EXPECT_EQ(info.fComments.back(), "kept line") << fen;
        }
    }
    EXPECT_GT(files, 0);
}

TEST_F(EPDImport, OptionsDialogTakesAndStoresItsChoices)
{
    TPreImportEPDDialog& dialog = PreImportEPDDialog();
    // Set beforehand to prove that opening the dialog empties the tag.
    dialog.AnalysisTagEdit->setText("left over");
    gPreferences.EPDReplaceExistingNumericAssessments = true;
    // The replace box starts from the preference, while the box for new positions starts
    // unchecked.
    fModal.Queue([](QDialog& d) {
        EXPECT_EQ(d.findChild<QLineEdit*>("AnalysisTagEdit")->text(), "");
        EXPECT_TRUE(d.findChild<QCheckBox*>("ReplaceExistingNumericAssessmentsCheckBox")->isChecked());
        EXPECT_FALSE(d.findChild<QCheckBox*>("AllowNewPositionsCheckBox")->isChecked());
        d.findChild<QCheckBox*>("ReplaceExistingNumericAssessmentsCheckBox")->setChecked(false);
        d.findChild<QCheckBox*>("AllowNewPositionsCheckBox")->setChecked(true);
        d.findChild<QLineEdit*>("AnalysisTagEdit")->setText("SF");
        return Click(d, "OKButton");
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_FALSE(gPreferences.EPDReplaceExistingNumericAssessments);
    EXPECT_TRUE(dialog.GetAllowNewPositions());
    EXPECT_EQ(dialog.GetAnalysisTag(), "SF");

    // Cancel must drop the change, so the preference keeps the false stored by OK.
    fModal.Queue([](QDialog& d) {
        d.findChild<QCheckBox*>("ReplaceExistingNumericAssessmentsCheckBox")->setChecked(true);
        return Click(d, "CancelButton");
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_FALSE(gPreferences.EPDReplaceExistingNumericAssessments);
}

} // namespace

namespace {

// A line whose position is not one (or cannot be read) stops the import with a message that
// names the line; the lines before it are imported.
TEST_F(EPDImport, LineThatIsNoPositionIsReportedByItsNumber)
{
    // Each record has four fields but describes no legal position. In "4k4" the squares add up to
    // 4 + 1 + 4 = 9, and in the second case the rook on e1 already attacks the king on e8 with
    // White to move.
    struct Case {
        const char* name;
        const char* fen;
    } cases[] = {
        {"NoBlackKing", "8/8/8/8/8/8/8/4K3 w - -"},
        {"SideNotToMoveInCheck", "4k3/8/8/8/8/8/8/4R1K1 w - -"},
        {"PawnOnLastRank", "P3k3/8/8/8/8/8/8/4K3 w - -"},
        {"RankOfNineSquares", "4k4/8/8/8/8/8/8/4K3 w - -"},
        {"UnknownLetter", "4k3/8/8/8/8/8/8/4X3 w - -"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fBook.Store(kAfterE4);
        // The broken record is the second of three. A count of 1 shows that the first was imported
        // and that the import stopped before the third.
        Run(Line(kAfterE4, "ce 12; pv e5;") + Line(c.fen, "ce 1;") + Line(kAfterE4, "ce 99;"));
        const std::vector<std::string> messages = Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], std::string(kProblem) + "\rLine 2: " + c.fen + " ce 1;");
        EXPECT_EQ(fImporter->GetPositionsProcessed(), 1);
    }
}

} // namespace

namespace {

// The error log goes only into the program's own temporary folder, made when missing and
// kept to the user, and a symbolic link under its name is not followed.
TEST_F(EPDImport, ErrorLogStaysInTheProgramsOwnFolder)
{
    // This folder does not exist yet; asking for the log's file name is what creates it.
    const std::filesystem::path own = fBook.Folder().Path() / "own-temp";
    gPreferences.TemporaryFolder = own.string() + "/";
    EXPECT_EQ(EPDErrorLogFileName(), (own / "EPDERROR.LOG").string());
    EXPECT_TRUE(std::filesystem::is_directory(own));
    // Exactly read, write and execute for the owner, with no rights for the group or others.
    EXPECT_EQ(std::filesystem::status(own).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    const std::filesystem::path target = fBook.Folder().Path() / "elsewhere.txt";
    { std::ofstream(target) << "keep"; }
    // The link takes the log's own name, so writing through it would overwrite the file it points
    // to.
    std::filesystem::create_symlink(target, own / "EPDERROR.LOG");
    fBook.Store(kAfterE4E5);
    // The unknown position makes the importer write to the log, and the refusal to open the link
    // comes out as an exception.
    EXPECT_THROW(Run(Line(kUnknown1, "ce 1;")), EFileProblem);
    EXPECT_EQ(ReadText(target.string()), "keep");

    // Without a configured folder there is no fallback to another place.
    gPreferences.TemporaryFolder.clear();
    EXPECT_THROW(EPDErrorLogFileName(), EFileProblem);
}

} // namespace
