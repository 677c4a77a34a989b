// Merging ebooks: the merge rules as tables, Add Ebook and Import Ebook over fixture
// ebooks made with the store.

#include "MovePathTestSupport.h"
#include "WholeEbookTestSupport.h"

#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QSpinBox>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <functional>
#include <random>
#include <set>

#include "DialogControls.h"
#include "EbookFromPGN.h"
#include "MergeDialogs.h"
#include "MergeComparison.h"
#include "MergeRules.h"
#include "ModalRunner.h"
#include "RunProgram.h"
#include "WalkProgressDialog.h"

using namespace movepathtest;

namespace {

// Tests merging one ebook into another, from the rules for a single record up to whole files. The
// first tests call the merge functions directly on records built in memory. The later ones write
// small ebooks to a scratch folder, run Add Ebook or Import Ebook through the window with its
// dialogs answered by script, and then read the window's book back. Both commands are often run in
// one loop, since they share the picker and most results but differ in the order of comments and
// in how they treat damaged records.
TCandidateRecord Candidate(const ChessMoveType& move, bool green = false, bool yellow = false, bool red = false)
{
    TCandidateRecord c;
    c.Move = move;
    c.GreenHighlight = green;
    c.YellowHighlight = yellow;
    c.RedHighlight = red;
    return c;
}

// Runs the same two cases through both merge functions. A blank record takes the other's
// assessment, informant rates, opening code and certainty, while a filled one keeps all its own
// values.
TEST(MergeRulesTest, BlanksFilledValuesKept)
{
    TPositionInformation other;
    other.NumericAssessment = 40;
    other.StaticInformantRate = kWhiteAd;
    other.BacksolvedInformantRate = kWhiteBetter;
    other.OpeningCode = "C60";
    other.Certainty = 2;
    other.TotalVariationsInTree = 7;
    other.fScriptCommands = {"DA1234"};
    // The loop variable selects the function: true is Add, false is Import. SCOPED_TRACE puts it
    // into the failure text, as the expectations are shared.
    for (bool add : {true, false}) {
        SCOPED_TRACE(add);
        TPositionInformation blank;
        MakeEmptyPosition(blank, ChessBoardType{});
        blank.TotalVariationsInTree = 1;
        std::vector<std::string> mine{"B"};
        if (add)
            MergeForAdd(blank, mine, other, {"A"});
        else
            MergeForImport(blank, mine, true, other, {"A"});
        EXPECT_EQ(blank.NumericAssessment, 40);
        EXPECT_EQ(blank.StaticInformantRate, kWhiteAd);
        EXPECT_EQ(blank.BacksolvedInformantRate, kWhiteBetter);
        EXPECT_EQ(blank.OpeningCode.str(), "C60");
        EXPECT_EQ(blank.Certainty, 2);
        // Script commands are where the two differ: Add brings the other's single command, Import
        // leaves the list empty.
        EXPECT_EQ(blank.fScriptCommands.size(), add ? 1u : 0u);
        // With 1 on this side and 7 on the other, Add keeps 1 and Import takes 7. The filled
        // record below, with 3 against 7, keeps 3 in both.
        EXPECT_EQ(blank.TotalVariationsInTree, add ? 1 : 7);
        // Add puts the other ebook's comment after the existing one, giving B, A; Import puts it
        // in front, giving A, B.
        EXPECT_EQ(mine, add ? (std::vector<std::string>{"B", "A"}) : (std::vector<std::string>{"A", "B"}));

        TPositionInformation kept;
        kept.NumericAssessment = -5;
        kept.StaticInformantRate = kEqual;
        kept.BacksolvedInformantRate = kEqual;
        kept.OpeningCode = "B20";
        kept.Certainty = 1;
        kept.TotalVariationsInTree = 3;
        kept.fScriptCommands = {"H144"};
        std::vector<std::string> none;
        if (add)
            MergeForAdd(kept, none, other, {});
        else
            MergeForImport(kept, none, false, other, {});
        EXPECT_EQ(kept.NumericAssessment, -5);
        EXPECT_EQ(kept.StaticInformantRate, kEqual);
        EXPECT_EQ(kept.BacksolvedInformantRate, kEqual);
        EXPECT_EQ(kept.OpeningCode.str(), "B20");
        EXPECT_EQ(kept.Certainty, 1);
        EXPECT_EQ(kept.TotalVariationsInTree, 3);
        EXPECT_EQ(kept.fScriptCommands, std::vector<std::string>{"H144"});
        EXPECT_TRUE(none.empty());
    }
}

// Candidates this record lacks are appended until it holds thirty. With 28 present and five new
// ones offered, two fit, from squares 2 and 3, and those from 4, 5 and 6 are left out.
TEST(MergeRulesTest, CandidatesAppendedUpToThirtyWithGlyphsAndMarks)
{
    TPositionInformation mine, other;
    for (int i = 1; i <= 28; ++i)
        mine.CandidateArray[i] = Candidate(ChessMoveType{static_cast<SquareType>(i), 40, 0, kDiacriticNone});
    mine.NumberOfCandidates = 28;
    // One the same move (other glyph), five new ones.
    other.CandidateArray[1] = Candidate(ChessMoveType{1, 40, 0, kDiacriticGood});
    // These go to square 50, not 40, so they are new moves although their from squares already
    // occur in the other list.
    for (int i = 2; i <= 6; ++i)
        other.CandidateArray[i] = Candidate(ChessMoveType{static_cast<SquareType>(i), 50, 0, kDiacriticGood}, true,
                                            false, true);
    other.NumberOfCandidates = 6;
    AppendMissingCandidates(mine, other);
    EXPECT_EQ(mine.NumberOfCandidates, 30);
    // The move from 1 to 40 is in both lists with different glyphs. It counts as the same move, is
    // not appended again, and keeps the glyph it had here.
    EXPECT_EQ(mine.CandidateArray[1].Move.Diacritic, kDiacriticNone);
    EXPECT_EQ(mine.CandidateArray[29].Move.ToSquare, 50);
    EXPECT_EQ(mine.CandidateArray[29].Move.Diacritic, kDiacriticGood);
    EXPECT_TRUE(mine.CandidateArray[29].GreenHighlight && mine.CandidateArray[29].RedHighlight);
    EXPECT_EQ(mine.CandidateArray[30].Move.FromSquare, 3);
}

// Each flag of the filter removes the candidates of one color, in the order green, yellow, red; a
// candidate without a color always stays.
TEST(MergeRulesTest, ColorFilter)
{
    struct Case {
        TColorFilter filter;
        const char* left;
    };
    // The letters name the survivors in order: g, y and r for the colors, n for none. With only
    // the yellow flag set, the candidates from squares 1, 3 and 4 remain, which reads "grn".
    const Case cases[] = {
        {{false, false, false}, "gyrn"}, {{true, false, false}, "yrn"}, {{false, true, false}, "grn"},
        {{false, false, true}, "gyn"},   {{true, true, true}, "n"},
    };
    for (const Case& c : cases) {
        TPositionInformation record;
        record.CandidateArray[1] = Candidate(ChessMoveType{1, 20, 0, kDiacriticNone}, true);
        record.CandidateArray[2] = Candidate(ChessMoveType{2, 20, 0, kDiacriticNone}, false, true);
        record.CandidateArray[3] = Candidate(ChessMoveType{3, 20, 0, kDiacriticNone}, false, false, true);
        record.CandidateArray[4] = Candidate(ChessMoveType{4, 20, 0, kDiacriticNone});
        record.NumberOfCandidates = 4;
        ApplyColorFilter(record, c.filter);
        std::string left;
        // The from square, 1 to 4, identifies the original candidate even after the filter has
        // moved it to another index, so the text also checks that the order is kept.
        for (int i = 1; i <= record.NumberOfCandidates; ++i)
            left += "gyrn"[record.CandidateArray[i].Move.FromSquare - 1];
        EXPECT_EQ(left, c.left);
    }
}

// Fixture for the merges run through the window. It fixes the import preferences to known values
// before each test, so a test sets only those it is about, and it answers the file picker with the
// path in `picked`.
struct MergeTest : EbookWindowTest {
    TModalRunner previous;
    std::string picked;
    void SetUp() override
    {
        EbookWindowTest::SetUp();
        SetPausesBeforeHiding(false);
        gPreferences.WantsRealTimeBackSolving = false;
        gPreferences.ImportBookAddNamedPositions = true;
        gPreferences.ImportBookIgnoreRedColorCode = false;
        gPreferences.ImportBookIgnoreYellowColorCode = false;
        gPreferences.ImportBookIgnoreGreenColorCode = false;
        gPreferences.ImportBookMaximumPlyDepth = 500;
        // An empty `picked` rejects the picker, as Cancel would. Other dialogs, such as the import
        // options, are accepted as they stand, so the preferences set by a test take effect.
        previous = SetModalRunner([this](QDialog& dialog) {
            if (auto* picker = dynamic_cast<QFileDialog*>(&dialog)) {
                picker->selectFile(QString::fromStdString(picked));
                return picked.empty() ? int(QDialog::Rejected) : int(QDialog::Accepted);
            }
            return int(QDialog::Accepted);
        });
    }
    void TearDown() override
    {
        SetModalRunner(previous);
        EbookWindowTest::TearDown();
    }
    // The board is the key: it is set first, and FillInEverything reads the rest of the record
    // stored for it.
    TPositionInformation StoredIn(TBook45& book, const std::vector<std::string>& line)
    {
        TPositionInformation info;
        info.Board = PlayLine(line).boards.back();
        book.FillInEverything(info);
        return info;
    }
    // A new ebook in the scratch folder holding the lines; `more` adds to it while open.
    void WriteOther(const std::string& name, const std::vector<std::vector<std::string>>& lines,
                    const std::function<void(TBook45&)>& more = {})
    {
        TBook45 other;
        ASSERT_TRUE(other.CreateDatabase(File(name)));
        other.OpenDatabase(File(name));
        WriteTree(other, lines);
        if (more)
            more(other);
        // Closed before the merge opens the same file through the picker.
        other.CloseDatabase();
    }
    // Reads the stored record at the end of the line, lets edit change it, stores it back.
    static void EditRecord(TBook45& book, const std::vector<std::string>& line,
                           const std::function<void(TPositionInformation&, std::vector<std::string>&)>& edit)
    {
        TPositionInformation record;
        std::vector<std::string> comments;
        record.Board = PlayLine(line).boards.back();
        // The whole record and its comments are read before the edit, because UpdateEverything
        // writes all of it back and unread fields would be lost.
        book.FillInEverything(record, &comments);
        edit(record, comments);
        book.UpdateEverything(record, &comments);
    }
    // A deferred delete normally waits for the event loop, which these tests do not return to.
    // Sending it here lets a window that deletes itself on close go at once, before the next Open
    // or before its file is read by other code.
    void CloseWindow()
    {
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window = nullptr;
    }
};

// Both commands bring positions, candidates and assessments of a tree that shares only the
// starting position with the window's book. Names are checked for Import alone.
TEST_F(MergeTest, AddAndImportBringTheOtherTree)
{
    WriteOther("other.4MD", {{"e4", "e5", "Nf3"}, {"d4", "d5"}}, [](TBook45& other) {
        EditRecord(other, {"d4", "d5"}, [](TPositionInformation& leaf, auto&) { leaf.NumericAssessment = 17; });
        other.UpdateBoardName(PlayLine({"d4"}).boards.back(), BoardNameType("Queen's pawn"));
    });
    for (TEbookCommand command : {TEbookCommand::kAskToAddBook, TEbookCommand::kAskToImportBook}) {
        SCOPED_TRACE(EbookCommandName(command));
        const std::string name = command == TEbookCommand::kAskToAddBook ? "add.4MD" : "import.4MD";
        Open(name, true);
        WriteTree(*window->fBook, {{"c4"}});
        // The tree was written straight into the book, so the window has to read its current
        // position again before the command runs.
        window->GetPositionInformation();
        picked = File("other.4MD");
        window->RunEbookCommand({command});
        TBook45& book = *window->fBook;
        // The other ebook holds six positions: the start, three along 1.e4 and two along 1.d4. The
        // start is shared, and 1.c4 makes seven.
        EXPECT_EQ(book.NumberOfPositions(), 7);
        EXPECT_EQ(StoredIn(book, {}).NumberOfCandidates, 3);
        EXPECT_EQ(StoredIn(book, {"d4", "d5"}).NumericAssessment, 17);
        if (command == TEbookCommand::kAskToImportBook) {
            BoardNameType named;
            EXPECT_TRUE(book.GetNameForThisBoard(PlayLine({"d4"}).boards.back(), named));
            EXPECT_EQ(named.str(), "Queen's pawn");
        }
        EXPECT_FALSE(window->WholeEbookCommandRunning());
        CloseWindow();
    }
}

// Covers the limits of Import, then two cases in which Add must leave the book as it is.
TEST_F(MergeTest, RedMovesIgnoredPlyLimitSelfMergeAnd2MDRefused)
{
    WriteOther("other.4MD", {{"e4", "e5", "Nf3", "Nc6"}, {"d4", "d5"}}, [](TBook45& other) {
        EditRecord(other, {}, [](TPositionInformation& start, auto&) {
            for (int i = 1; i <= start.NumberOfCandidates; ++i)
                if (start.CandidateArray[i].Move.FromSquare == Sq("d2"))
                    start.CandidateArray[i].RedHighlight = true;
        });
    });
    Open("mine.4MD", true);
    window->UpdateTheBook();
    gPreferences.ImportBookIgnoreRedColorCode = true;
    gPreferences.ImportBookMaximumPlyDepth = 2;
    picked = File("other.4MD");
    window->RunEbookCommand({TEbookCommand::kAskToImportBook});
    TBook45& book = *window->fBook;
    // Import reaches positions by following candidates, so with the red move dropped the whole
    // 1.d4 branch stays out, not just the candidate.
    EXPECT_FALSE(book.BoardExists(PlayLine({"d4"}).boards.back()));
    EXPECT_EQ(StoredIn(book, {}).NumberOfCandidates, 1);
    EXPECT_EQ(StoredIn(book, {"e4"}).NumberOfCandidates, 1);
    // The grandchild at the limit is added without candidates; nothing below it.
    EXPECT_TRUE(book.BoardExists(PlayLine({"e4", "e5"}).boards.back()));
    EXPECT_EQ(StoredIn(book, {"e4", "e5"}).NumberOfCandidates, 0);
    EXPECT_FALSE(book.BoardExists(PlayLine({"e4", "e5", "Nf3"}).boards.back()));

    picked = File("mine.4MD");
    // Texts from the import above are cleared, so that the refusal is the one message compared.
    dialogs->Clear();
    const int before = book.NumberOfPositions();
    window->RunEbookCommand({TEbookCommand::kAskToAddBook});
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"An ebook cannot be merged into itself."});
    EXPECT_EQ(book.NumberOfPositions(), before);

    // Add ignores a ".2MD" file without a word.
    std::filesystem::copy_file(File("other.4MD"), File("other.2MD"));
    // The file is a plain copy of an ebook that was merged a moment ago, so the extension alone
    // makes the difference.
    picked = File("other.2MD");
    window->RunEbookCommand({TEbookCommand::kAskToAddBook});
    EXPECT_TRUE(ShownTexts().empty());
    EXPECT_EQ(book.NumberOfPositions(), before);
}

// A line of distinct positions, as SAN moves, played by a seeded search that never repeats a
// board; the scratch ebook judges sameness as the store does (mirrored boards are one).
std::vector<std::string> LongLine(TBook45& scratch, int plies)
{
    // The fixed seed gives the same line on every run with the same library, so a failure can be
    // repeated.
    std::mt19937 random(28);
    TChessParser parser;
    // Also records a board that is new, so asking twice about the same board answers false and
    // then true. Boards left at a dead end stay recorded and are not tried again.
    auto seen = [&scratch](const ChessBoardType& board) {
        if (scratch.BoardExists(board))
            return true;
        TPositionInformation info;
        info.Board = board;
        scratch.UpdateEverything(info);
        return false;
    };
    seen(*parser.GetBoard());
    // boards[k] is the position after k moves and untried[k] holds the moves not yet tried from
    // it. Both are therefore one longer than `line`, and the three grow and shrink together.
    std::vector<ChessBoardType> boards{*parser.GetBoard()};
    std::vector<std::string> line;
    std::vector<std::vector<ChessMoveType>> untried(1);
    auto fill = [&](std::vector<ChessMoveType>& moves) {
        ChessMoveType legal[256];
        moves.assign(legal, legal + parser.GenerateLegalMoves(legal));
        std::shuffle(moves.begin(), moves.end(), random);
    };
    fill(untried[0]);
    while (static_cast<int>(line.size()) < plies) {
        if (untried.back().empty()) {   // a dead end: back one ply
            untried.pop_back();
            boards.pop_back();
            line.pop_back();
            parser.SetBoard(boards.back());
            continue;
        }
        const ChessMoveType move = untried.back().back();
        untried.back().pop_back();
        // A move rejected in the round before has left the parser on the repeated board, so it is
        // set back to the end of the line each time.
        parser.SetBoard(boards.back());
        // The notation has to be taken before the move is played, as it depends on the position
        // the move starts from.
        const std::string san = parser.NotationFor(move).str();
        parser.PlayMove(move);
        // The move has already been taken off the untried list, so the next round goes on with
        // another one from the same board.
        if (seen(*parser.GetBoard()))
            continue;
        line.push_back(san);
        boards.push_back(*parser.GetBoard());
        untried.emplace_back();
        fill(untried.back());
    }
    return line;
}

// Binary mode keeps the bytes unchanged, so that comparing two results shows whether a file was
// touched at all.
std::string FileBytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the sqlite3 tool on a file with one statement; its output.
std::string Sqlite3(const std::string& file, const std::string& sql)
{
    // Starts at a value that is not success, so a run that sets no status fails the check below.
    int status = -1;
    const std::string sqlite = FindProgram({"sqlite3"});
    EXPECT_FALSE(sqlite.empty()) << "sqlite3 (Debian package sqlite3) is not installed";
    const std::string output = RunProgram(sqlite, {file, sql}, "", true, &status);
    EXPECT_EQ(status, 0) << output;
    return output;
}

// The preference asks for 999 plies, yet the import stops after 500. The line has 600 plies, so it
// passes the cut without reaching 999.
TEST_F(MergeTest, ImportCutsADeepLineAtFiveHundredPlies)
{
    std::vector<std::string> line;
    {
        // The scratch ebook serves only to find the line; the block destroys it once the moves are
        // known.
        TBook45 scratch;
        ASSERT_TRUE(scratch.CreateDatabase(File("scratch.4MD")));
        scratch.OpenDatabase(File("scratch.4MD"));
        line = LongLine(scratch, 600);
    }
    // 600 plies and the start make 601 positions. A smaller count would mean that two of them were
    // stored as one, and the counts below would not hold.
    WriteOther("long.4MD", {line}, [](TBook45& other) { ASSERT_EQ(other.NumberOfPositions(), 601); });
    Open("mine.4MD", true);
    gPreferences.ImportBookMaximumPlyDepth = 999;
    picked = File("long.4MD");
    window->RunEbookCommand({TEbookCommand::kAskToImportBook});
    TBook45& book = *window->fBook;
    const LineBoards boards = PlayLine(line);
    // The start and 500 plies.
    EXPECT_EQ(book.NumberOfPositions(), 501);
    TPositionInformation info;
    // The position after 499 plies still has its move; the one after 500 is stored with no
    // candidates, and the one after 501 is not there.
    info.Board = boards.boards[499];
    book.FillInEverything(info);
    EXPECT_EQ(info.NumberOfCandidates, 1);
    info.Board = boards.boards[500];
    ASSERT_TRUE(book.BoardExists(info.Board));
    book.FillInEverything(info);
    EXPECT_EQ(info.NumberOfCandidates, 0);
    EXPECT_FALSE(book.BoardExists(boards.boards[501]));
    EXPECT_TRUE(ShownTexts().empty());
}

// Import copies board names in a step with a progress dialog of its own. The first run is stopped
// in that step and the second must copy all the names, which shows that the stop was not carried
// over.
TEST_F(MergeTest, NamesCopiedOntoTheSameBoardsAndAStopDoesNotLast)
{
    const std::vector<std::vector<std::string>> lines{{"e4"}, {"d4"}, {"c4"}};
    WriteOther("other.4MD", lines, [](TBook45& other) {
        other.UpdateBoardName(PlayLine({"e4"}).boards.back(), BoardNameType("King's pawn"));
        other.UpdateBoardName(PlayLine({"d4"}).boards.back(), BoardNameType("Queen's pawn"));
        other.UpdateBoardName(PlayLine({"c4"}).boards.back(), BoardNameType("English"));
    });
    Open("mine.4MD", true);
    WriteTree(*window->fBook, {{"e4"}});
    // This board has a name in both ebooks, so the test can tell a replaced name from one that was
    // kept.
    window->fBook->UpdateBoardName(PlayLine({"e4"}).boards.back(), BoardNameType("Old name"));
    window->GetPositionInformation();
    picked = File("other.4MD");
    auto nameOf = [this](const char* move) {
        BoardNameType name;
        window->fBook->GetNameForThisBoard(PlayLine({move}).boards.back(), name);
        return name.str();
    };

    // Stop pressed as soon as the name copy shows its dialog.
    auto& names = dialog_controls::Instance<TImportBookNamedPositionsDialog>();
    // Watches the dialog and clicks Stop the first time it is shown. `armed` limits this to one
    // click and afterwards tells whether the dialog appeared.
    struct StopOnShow : QObject {
        TImportBookNamedPositionsDialog& dialog;
        bool armed = true;
        explicit StopOnShow(TImportBookNamedPositionsDialog& d) : dialog(d) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (armed && event->type() == QEvent::Show) {
                armed = false;
                // The zero timer puts the click off until the show event has been handled and the
                // running command processes events again.
                QTimer::singleShot(0, &dialog, [this] { dialog.DoneStopButton->click(); });
            }
            // False lets the dialog handle the event as usual; the filter only watches.
            return false;
        }
    } stopper(names);
    names.installEventFilter(&stopper);
    window->RunEbookCommand({TEbookCommand::kAskToImportBook});
    names.removeEventFilter(&stopper);
    // If the dialog had not been shown, the name checks below would say nothing about the stop.
    EXPECT_FALSE(stopper.armed);
    EXPECT_EQ(window->fBook->NumberOfBoardNames(), 1);   // stopped before the first name
    EXPECT_EQ(nameOf("e4"), "Old name");

    window->RunEbookCommand({TEbookCommand::kAskToImportBook});
    EXPECT_EQ(window->fBook->NumberOfBoardNames(), 3);
    // The imported name replaces the one that was there.
    EXPECT_EQ(nameOf("e4"), "King's pawn");
    EXPECT_EQ(nameOf("d4"), "Queen's pawn");
    EXPECT_EQ(nameOf("c4"), "English");
}

// An ebook with an old format number is merged only after a question. No must leave both files as
// they were; Yes merges, and still does not write to the other file.
TEST_F(MergeTest, OldOtherEbookAskedFirstAndNoChangesNothing)
{
    WriteOther("old.4MD", {{"e4", "e5"}});
    // Lowers the stored format number of an otherwise current ebook, which is enough to bring up
    // the question.
    Sqlite3(File("old.4MD"), "PRAGMA user_version=102;");
    const std::string otherBytes = FileBytes(File("old.4MD"));
    Open("mine.4MD", true);
    WriteTree(*window->fBook, {{"d4"}});
    window->GetPositionInformation();
    // The window's own ebook is compared as an SQL dump, that is by content, while the other file
    // is compared byte by byte.
    const std::string dump = Sqlite3(File("mine.4MD"), ".dump");
    picked = File("old.4MD");
    ShownTexts();
    dialogs->QueueAnswer(false);
    window->RunEbookCommand({TEbookCommand::kAskToImportBook});
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"This ebook is in a format that is too old to work properly. "
                                                     "Importing it may cause errors.\rAre you sure you want to "
                                                     "import it?"});
    EXPECT_EQ(Sqlite3(File("mine.4MD"), ".dump"), dump);
    EXPECT_EQ(FileBytes(File("old.4MD")), otherBytes);

    dialogs->QueueAnswer(true);
    window->RunEbookCommand({TEbookCommand::kAskToImportBook});
    EXPECT_TRUE(window->fBook->BoardExists(PlayLine({"e4", "e5"}).boards.back()));
    EXPECT_EQ(FileBytes(File("old.4MD")), otherBytes);
}

// Text still in the comment editor has to be part of the record when the merge starts, or the
// merge would lose it. Then the same command is tried on a window set to read-only.
TEST_F(MergeTest, TypedCommentSurvivesAndReadOnlyIsRefused)
{
    WriteOther("other.4MD", {{"e4"}}, [](TBook45& other) {
        EditRecord(other, {}, [](auto&, std::vector<std::string>& lines) { lines = {"From the other ebook"}; });
    });
    picked = File("other.4MD");
    for (TEbookCommand command : {TEbookCommand::kAskToAddBook, TEbookCommand::kAskToImportBook}) {
        SCOPED_TRACE(EbookCommandName(command));
        Open(command == TEbookCommand::kAskToAddBook ? "add.4MD" : "import.4MD", true);
        // Set in the editor and not stored by the test, so it can reach the book only through the
        // command.
        window->CommentEditor->setPlainText("Typed just now");
        window->RunEbookCommand({command});
        TPositionInformation start;
        start.Board = PlayLine({}).boards[0];
        std::vector<std::string> lines;
        window->fBook->FillInEverything(start, &lines);
        // Add places the other ebook's comment after the typed one, Import before it, as in the
        // rules tested above.
        EXPECT_EQ(lines, command == TEbookCommand::kAskToAddBook
                             ? (std::vector<std::string>{"Typed just now", "From the other ebook"})
                             : (std::vector<std::string>{"From the other ebook", "Typed just now"}));

        window->SetReadOnly(true);
        ShownTexts();
        const int before = window->fBook->NumberOfPositions();
        picked.clear();   // no picker may be asked
        window->RunEbookCommand({command});
        picked = File("other.4MD");
        EXPECT_EQ(ShownTexts(), std::vector<std::string>{"This book was opened \"read only.\""});
        EXPECT_EQ(window->fBook->NumberOfPositions(), before);
        CloseWindow();
    }
}

// One record of the other ebook cannot be read. Add asks whether to go on, while Import counts the
// error and continues by itself; neither may store the damaged position.
TEST_F(MergeTest, DamagedRecordOfTheOtherEbook)
{
    // 1.d4's record is damaged: its candidate field holds a move no board has.
    WriteOther("other.4MD", {{"e4", "e5", "Nf3"}, {"d4", "d5"}}, [](TBook45& other) {
        // The opening code serves as a handle: the SQL statement below finds the record by it
        // without knowing how boards are stored.
        EditRecord(other, {"d4"}, [](TPositionInformation& d4, auto&) { d4.OpeningCode = "D00"; });
    });
    Sqlite3(File("other.4MD"), "UPDATE tMainPosition SET fcandidate_moves = 'zzzz}' WHERE fopening_code = 'D00';");
    // Taken after the damage was done, so the comparison at the end covers the merges alone.
    const std::string otherBytes = FileBytes(File("other.4MD"));
    picked = File("other.4MD");
    const ChessBoardType afterD4 = PlayLine({"d4"}).boards.back();

    // Add: the error's text, then the question; OK goes on, Abort ends the pass.
    for (bool goOn : {true, false}) {
        SCOPED_TRACE(goOn);
        Open(goOn ? "add-ok.4MD" : "add-abort.4MD", true);
        // Positions the new ebook holds before the merge say nothing about what was merged, so
        // they are noted and left out of the check.
        std::vector<std::string> had;
        {
            ChessBoardType board{};
            for (bool more = window->fBook->GetFirstBoard(board); more; more = window->fBook->GetBoardAfter(board))
                had.push_back(EpdOf(board));
        }
        ShownTexts();
        dialogs->QueueAnswer(goOn);
        window->RunEbookCommand({TEbookCommand::kAskToAddBook});
        // (A candidate appended before the pass whose position was the damaged one is named
        // afterwards by the candidate list.)
        const auto shown = dialogs->TakeShown();
        ASSERT_GE(shown.size(), 2u);
        EXPECT_NE(shown[0].text.find("The database is damaged."), std::string::npos) << shown[0].text;
        EXPECT_EQ(shown[1].text, "There was an error reading a position. Do you want to continue?.\r"
                                 "AddEbook() threw an exception.");
        EXPECT_EQ(shown[1].kind, ScriptedDialogs::Kind::kOkAbort);
        EXPECT_EQ(dialog_controls::Instance<TAddBookProgressDialog>().Label("NumberOfErrorsLabel")->text(), "1");
        EXPECT_FALSE(window->fBook->BoardExists(afterD4));
        // With Abort only the positions before 1.d4 in key order are merged.
        TBook45 other;
        other.SetAllowUpdates(false);
        other.OpenDatabase(File("other.4MD"));
        ChessBoardType board{};
        bool beforeDamaged = true;
        int checked = 0;
        for (bool more = other.GetFirstBoard(board); more; more = other.GetBoardAfter(board)) {
            TPositionInformation record;
            record.Board = board;
            try {
                // Reading the damaged record throws, which marks the point in the walk where an
                // aborted pass ended.
                other.FillInEverything(record);
            } catch (const std::exception&) {
                beforeDamaged = false;
                continue;
            }
            if (std::find(had.begin(), had.end(), EpdOf(board)) == had.end()) {
                // After OK each readable position is expected. After Abort this holds up to the
                // damaged record, and those behind it must be missing.
                EXPECT_EQ(window->fBook->BoardExists(board), goOn || beforeDamaged) << EpdOf(board);
                ++checked;
            }
        }
        other.CloseDatabase();
        // Of six positions, the damaged one and the start, which the new ebook already has, drop
        // out; four remain. This keeps the loop from passing without having compared them.
        EXPECT_GE(checked, 4);
        CloseWindow();
    }

    // Import: counted under "Errors", the rest merged, 1.d4 left out with what lies below it.
    Open("import.4MD", true);
    ShownTexts();
    window->RunEbookCommand({TEbookCommand::kAskToImportBook});
    for (const std::string& text : ShownTexts())   // no message but the candidate list's
        EXPECT_EQ(text, "GetBackSolveInformationForThisBoard() had a problem with candidate move d4");
    EXPECT_EQ(window->fImportBookNumberOfErrors, 1);
    EXPECT_EQ(dialog_controls::Instance<TImportBookDialog>().Label("NumberOfErrorsLabel")->text(), "1");
    TBook45& book = *window->fBook;
    EXPECT_FALSE(book.BoardExists(afterD4));
    // This record is sound, but Import can reach it only through 1.d4. Add goes through the
    // positions by key and does not depend on that path.
    EXPECT_FALSE(book.BoardExists(PlayLine({"d4", "d5"}).boards.back()));
    EXPECT_TRUE(book.BoardExists(PlayLine({"e4", "e5", "Nf3"}).boards.back()));
    // The start keeps both e4 and d4 as candidates, although no position is stored behind d4.
    EXPECT_EQ(StoredIn(book, {}).NumberOfCandidates, 2);
    EXPECT_EQ(FileBytes(File("other.4MD")), otherBytes);
}

// A real file cut in halves: B added to, and imported into, an ebook of A holds exactly the
// positions of the ebook of the whole file, each with the same candidate moves in the same order.
TEST_F(MergeTest, HalvesOfARealFileMergeToTheWhole)
{
    const std::string pgn = ORVANTA_DATA_DIR "/pgn-small/pgn-extract-fischer.pgn";
    ASSERT_TRUE(std::filesystem::exists(pgn)) << "the data folder is missing: " << pgn;
    const int games = CountPGNGames(pgn);
    ASSERT_EQ(SplitPGNGames(pgn, games / 2, File("A.pgn"), File("B.pgn")), 34);
    // Three ebooks are made: one from each half and one from the whole file, which is the measure
    // for the merged ones.
    for (const auto& [file, ebook] : {std::pair{File("A.pgn"), File("A.4MD")}, std::pair{File("B.pgn"), File("B.4MD")},
                                      std::pair{pgn, File("W.4MD")}})
        ASSERT_TRUE(ImportPGNIntoNewEbook(file, ebook).Ok) << file;
    picked = File("B.4MD");
    for (TEbookCommand command : {TEbookCommand::kAskToAddBook, TEbookCommand::kAskToImportBook}) {
        SCOPED_TRACE(EbookCommandName(command));
        const std::string merged = File(command == TEbookCommand::kAskToAddBook ? "A+B.4MD" : "A<B.4MD");
        // Each command works on its own copy of A, so the second does not start from the result of
        // the first.
        std::filesystem::copy_file(File("A.4MD"), merged);
        // Open takes a name inside the scratch folder, so the full path is cut down to the file
        // name.
        Open(std::filesystem::path(merged).filename().string(), false);
        window->RunEbookCommand({command});
        EXPECT_TRUE(ShownTexts().empty());
        // The window lets go of the merged ebook before the comparison opens it.
        CloseWindow();
        const TMergeComparison c = CompareMergedWithWhole(File("W.4MD"), merged);
        // Two empty ebooks would also show no differences, so a minimum number of compared
        // positions is required.
        EXPECT_GT(c.Positions, 1000);
        EXPECT_EQ(c.OnlyInWhole, 0);
        EXPECT_EQ(c.OnlyInMerged, 0);
        EXPECT_EQ(c.CandidateOrder, 0);
        // These differences are printed and not tested, since a merge may give other values here
        // than one import of the whole file.
        std::printf("%s: positions %lld, differences the rules allow: moves leading in %lld, variation counts %lld, "
                    "glyphs %lld, marks %lld, comments %lld\n",
                    EbookCommandName(command).c_str(), c.Positions, c.MovesLeadingIn, c.VariationCounts, c.Glyphs, c.Marks,
                    c.Comments);
    }
}

} // namespace
