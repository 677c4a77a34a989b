// No silent menu item or button: every enabled item of the application menu (both bars)
// and every enabled button of the main window and of an ebook window has an effect when
// used with scripted dialogs, an ebook item that is disabled does nothing even when sent
// to the window, and the disabled ones are the ones the README names as not built. The
// same walk through an ebook window's own bar and buttons while another program holds the
// ebook locked, and with a damaged reference tree: each use works or shows its message,
// no failure reaches the application's dispatch, and the ebook keeps what it held. The
// program runs under its own application object, whose dispatch is the last guard.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <sstream>

#include "2DPieceLibraryPNG.h"
#include "ApplicationMenu.h"
#include "Book45.h"
#include "ChessEngineController.h"
#include "ChessPosition.h"
#include "EbookWindow.h"
#include "EbookLock.h"
#include "EbookWindowRegistry.h"
#include "CloudStorageWindow.h"
#include "GuardedApplication.h"
#include "LichessDownloads.h"
#include "MainWindow.h"
#include "ModalRunner.h"
#include "OutsideGameSources.h"
#include "Parser.h"
#include "PreferenceFields.h"
#include "ReferenceBooks.h"
#include "SetupPositionDialog.h"
#include "ShellTestSupport.h"
#include "SpeedLearningDialogs.h"
#include "TreeBook01.h"
#include "WalkProgressDialog.h"

using namespace shelltest;

namespace {

// An ebook with a branch at the start (1.e4, 1.d4) and after 1.e4 (1...e5, 1...c5).
void WriteBranchingEbook(const std::string& file)
{
    TBook45 book;
    ASSERT_TRUE(book.CreateDatabase(file));
    book.OpenDatabase(file);
    auto movesOf = [](const ChessBoardType& board, std::vector<std::string> sans) {
        std::vector<ChessMoveType> moves;
        for (const std::string& san : sans) {
            TChessParser parser;
            parser.SetBoard(board);
            parser.SetNotation(san);
            EXPECT_TRUE(parser.NotationIsLegal()) << san;
            moves.push_back(parser.GetChessMove());
        }
        return moves;
    };
    const ChessBoardType start = TChessPosition::InitialBoard();
    TChessParser parser;
    parser.SetBoard(start);
    parser.SetNotation("e4");
    ASSERT_TRUE(parser.NotationIsLegal());
    parser.MakeMoveNotation();
    const ChessBoardType afterE4 = *parser.GetBoard();
    for (const auto& [board, sans] : std::vector<std::pair<ChessBoardType, std::vector<std::string>>>{
             {start, {"e4", "d4"}}, {afterE4, {"e5", "c5"}}}) {
        TPositionInformation info;
        info.Board = board;
        const auto moves = movesOf(board, sans);
        info.NumberOfCandidates = static_cast<int>(moves.size());
        for (std::size_t i = 0; i < moves.size(); ++i)
            info.CandidateArray[static_cast<int>(i) + 1].Move = moves[i];
        book.UpdateEverything(info);
    }
}

// A reference tree whose table pages are destroyed: it opens, and every read of a
// position fails.
void WriteDamagedTree(const fs::path& file)
{
    {
        TSqliteDatabase db;
        db.Open(file.string(), true);
        db.Exec(kTalliskTreeCreateStatement);
        db.SetUserVersion(kTalliskTreeDataVersion);
    }
    std::string bytes = ReadText(file);
    ASSERT_GT(bytes.size(), 4096u);
    std::fill(bytes.begin() + 4096, bytes.end(), '\xFF');
    WriteText(file, bytes);
}

class MenuWalk : public FreshAccount {
protected:
    void SetUp() override
    {
        FreshAccount::SetUp();
        // The program's own main block attaches these before the main window is made.
        static const bool installed = [] {
            InstallOutsideGameSources();
            InstallLichessDownloads();
            InstallCloudStorageWindow();
            return true;
        }();
        (void)installed;
        // "Online Help" hands the address to xdg-open: a stand-in records it.
        const fs::path bin = fRoot / "bin";
        WriteText(bin / "xdg-open", "#!/bin/sh\necho \"$1\" >> \"" + (fRoot / "opened.txt").string() + "\"\n");
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        fEnvironment.Set("PATH", bin.string() + ":" + std::getenv("PATH"));
        fPrevious = SetModalRunner([this](QDialog& dialog) {
            ++fModalRuns;
            fLastModal = dialog.objectName().toStdString();
            return fAnswerDialogs ? AnswerDialog(dialog) : int(QDialog::Rejected);
        });
        fForm = std::make_unique<TORVMainForm>();
        fForm->show();
        // Moves are not animated, so each one is over when its command returns.
        fForm->PieceLibrary()->SetAnimationSpeed(0);
        Registry()->fRunFilePicker = [this](const TEbookFilePickerRequest&) {
            ++fPickerRuns;
            return QStringList();
        };
        Registry()->fRunConfirmReplace = [this](const TConfirmReplaceEbookRequest&) {
            ++fPickerRuns;
            return false;
        };
        fEbookFile = (DataFolder() / "Ebooks" / "Walk.4MD").string();
        WriteBranchingEbook(fEbookFile);
        fDialogs->TakeShown();
    }
    void TearDown() override
    {
        if (fForm) {
            fForm->close();
            fForm.reset();
        }
        SetModalRunner(fPrevious);
        FreshAccount::TearDown();
    }
    TEbookWindowRegistry* Registry() const { return fForm->EbookWindowRegistry(); }
    TApplicationMenu* Menu() const { return fForm->ApplicationMenu(); }

    // Each dialog of a command is answered once as the user would go on (a file picker
    // with a file of its kind); when it comes again within the command it is cancelled.
    int AnswerDialog(QDialog& dialog)
    {
        if (!fAnswered.insert(dialog.objectName().toStdString()).second ||
            qobject_cast<TSpeedLearningDialog*>(&dialog))
            return int(QDialog::Rejected);
        auto* picker = qobject_cast<QFileDialog*>(&dialog);
        if (!picker)
            return int(QDialog::Accepted);
        const std::string filters = picker->nameFilters().join(" ").toUpper().toStdString();
        fs::path file;
        if (picker->acceptMode() == QFileDialog::AcceptSave)
            file = fRoot / ("written." + picker->defaultSuffix().toStdString());
        else if (filters.find("4MD") != std::string::npos)
            file = fOtherEbookFile;
        else if (filters.find("EPD") != std::string::npos)
            file = fEPDFile;
        else
            file = fPGNFile;
        picker->selectFile(QString::fromStdString(file.string()));
        return int(QDialog::Accepted);
    }

    // The files the answered pickers choose, and the answers to the dialogs.
    void PrepareAnsweredDialogs()
    {
        fAnswerDialogs = true;
        fOtherEbookFile = (DataFolder() / "Ebooks" / "Other.4MD").string();
        WriteBranchingEbook(fOtherEbookFile);
        fPGNFile = fRoot / "games.pgn";
        WriteText(fPGNFile, "[Event \"a\"]\n[Result \"*\"]\n\n1. e4 e5 2. Nf3 *\n\n"
                            "[Event \"b\"]\n[Result \"*\"]\n\n1. d4 d5 *\n");
        fEPDFile = fRoot / "positions.epd";
        WriteText(fEPDFile, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - bm e5;\n");
        gPreferences.EPDFileName = (fRoot / "chosen.epd").string();
        gPreferences.ChessEngineEPDMinimumNodesInMillions = 1;
        SetPausesBeforeHiding(false);
    }

    // The candidates the list shows, and those of the window's record.
    static std::vector<std::string> PaneTexts(TEbookWindow* window)
    {
        std::vector<std::string> texts;
        for (int row = 0; row < window->CandidatePane->count(); ++row)
            texts.push_back(window->CandidatePane->item(row)->text().toStdString());
        return texts;
    }
    static std::vector<std::string> RecordTexts(TEbookWindow* window)
    {
        std::vector<std::string> texts;
        const TPositionInformation& info = *window->fPositionInformation;
        for (int k = 1; k <= info.NumberOfCandidates; ++k)
            texts.push_back((window->fParser->WhiteOnMove() ? "" : "...") + info.CandidateArray[k].Notation.str());
        return texts;
    }

    // The ebook's rows, as the sqlite3 tool reads them.
    std::string EbookRows() const
    {
        return SqliteOutput(fEbookFile, "SELECT fboard, fcandidate_moves, fcomments FROM tMainPosition ORDER BY fboard;"
                                        " SELECT fboard, fboard_name FROM tBoardName ORDER BY fboard;");
    }

    // Every enabled item of the window's own bar and every button of the window, each used
    // on a freshly prepared window with a fault in force (made by `start` just before the
    // use, ended by `stop` after it): it works or shows its message, no failure reaches the
    // dispatch, no failure is told twice, `afterwards` holds, and the window still plays a
    // move.
    void WalkTheEbookWindow(const std::function<void(TEbookWindow*)>& start, const std::function<void()>& stop,
                            const std::function<void(const std::string&)>& afterwards)
    {
        TOrvantaApplication* app = GuardedTestApplication();
        ASSERT_NE(app, nullptr);
        std::vector<std::string> names;
        for (const TMenuItemEntry& item : ApplicationMenuItems())
            names.push_back(item.ObjectName);
        TEbookWindow* first = Prepare();
        ASSERT_NE(first, nullptr);
        for (QAbstractButton* button : first->findChildren<QAbstractButton*>())
            if (button->isEnabled() && button->isVisibleTo(first) && !button->objectName().isEmpty() &&
                !button->objectName().startsWith("CandidateEditButton"))
                names.push_back("button " + button->objectName().toStdString());
        // The item that ends the program comes last.
        names.erase(std::find(names.begin(), names.end(), "MacMenuApplicationQuit"));
        names.push_back("MacMenuApplicationQuit");
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            TEbookWindow* window = Prepare();
            ASSERT_NE(window, nullptr);
            if (name == "MacMenuEngineStopAnalysis") {
                window->StartChessEngineConversation();
                ASSERT_TRUE(QTest::qWaitFor([&] { return window->StopEngineButton->isVisibleTo(window); }, 20000))
                    << "the engine did not start";
            }
            if (name == "MacMenuCommandsStopTraining")
                window->TrainNow();
            const bool isButton = name.rfind("button ", 0) == 0;
            QAction* action = isButton ? nullptr : Menu()->Action(name, window);
            QAbstractButton* button =
                isButton ? window->findChild<QAbstractButton*>(QString::fromStdString(name.substr(7))) : nullptr;
            if ((!isButton && (!action || !action->isEnabled())) || (isButton && !button))
                continue;
            window->CommentEditor->setPlainText("Written before the lock.");
            window->UpdateTheBook();
            window->DelayedRefreshTimer->setInterval(1);
            const std::string rows = EbookRows();
            fAnswered.clear();
            // Every question is answered Yes, but the one that deletes the ebook.
            if (name != "MacMenuFileDeleteEbook")
                for (int i = 0; i < 8; ++i)
                    fDialogs->QueueAnswer(true);
            const int caught = app->ExceptionsCaughtAtDispatch();
            start(window);
            QPointer<TEbookWindow> guard = window;
            // Checking the watched files with none listed has nothing to show.
            if (name == "MacMenuGamesCheckWatchedGameFiles")
                action->trigger();
            else
                ExpectEffect(name, [&] { isButton ? button->click() : action->trigger(); });
            // The timers tick while the lock holds.
            QTest::qWait(30);
            stop();
            EXPECT_EQ(app->ExceptionsCaughtAtDispatch(), caught) << name << " let a failure out";
            // One failure is told once: an error is not followed by the same text (the store's
            // report and then its caller's).
            const std::vector<ScriptedDialogs::Shown> shownTexts = fDialogs->TakeShown();
            std::string all;
            for (const ScriptedDialogs::Shown& shown : shownTexts)
                all += "\n  " + shown.text;
            for (std::size_t i = 1; i < shownTexts.size(); ++i)
                if (shownTexts[i - 1].kind == ScriptedDialogs::Kind::kError) {
                    EXPECT_NE(shownTexts[i].text, shownTexts[i - 1].text) << name << " told one failure twice:" << all;
                }
            fDialogs->Clear();
            afterwards(rows);
            if (name == "MacMenuApplicationQuit")
                break;
            if (guard && guard->fBookIsOpen && !guard->IsTraining() && !guard->WholeEbookCommandRunning()) {
                Menu()->Action("MacMenuGoJumpToStartingPosition", guard)->trigger();
                EXPECT_EQ(PaneTexts(guard), RecordTexts(guard)) << name << ": the list shows other candidates";
                guard->CandidatePane->setCurrentRow(0);
                guard->VCRPlayButton->click();
                EXPECT_EQ(guard->fNumberOfPliesPlayed, 1) << name << ": the window plays no move afterwards";
                EXPECT_EQ(app->ExceptionsCaughtAtDispatch(), caught);
                fDialogs->Clear();
            }
        }
    }

    // The ebook window, open and focused, after 1.e4 with the second reply highlighted
    // (a candidate glyph other than `glyph`), the clipboard empty, the other windows closed.
    TEbookWindow* Prepare(int glyph = 0)
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMenu*>(widget) && widget->isVisible())
                widget->hide();
            else if (widget->isVisible() && widget != fForm.get() && !qobject_cast<TEbookWindow*>(widget)
                     && !qobject_cast<QMenuBar*>(widget))
                widget->hide();
            if (widget->isMinimized())
                widget->showNormal();
        }
        // The ebook is written anew each time: commands before may have changed it.
        if (TEbookWindow* open = Registry()->GetEbookWindowByFileName(fEbookFile)) {
            open->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        fs::remove(fEbookFile);
        WriteBranchingEbook(fEbookFile);
        TEbookWindow* window = Registry()->OpenEbookWindow(fEbookFile, false);
        if (!window)
            return nullptr;
        window->FormActivate();
        window->SetupPositionDialog()->fRunModal = [this](TSetupPositionDialog&) {
            ++fModalRuns;
            return int(QDialog::Rejected);
        };
        window->JumpToStartingPosition();
        window->CandidatePane->setCurrentRow(0);
        window->PlayHighlightedCandidate();
        window->CandidatePane->setCurrentRow(1);
        window->fPositionInformation->CandidateArray[2].Move.Diacritic = static_cast<DiacriticType>(glyph == 1 ? 2 : 1);
        window->FillCandidatePane();
        window->CandidatePane->setCurrentRow(1);
        QApplication::clipboard()->clear();
        QCoreApplication::processEvents();
        fDialogs->TakeShown();
        return window;
    }

    // Everything a command can change that a user would see.
    std::string Snapshot()
    {
        std::ostringstream s;
        s << "shown " << fDialogs->Count() << " modal " << fModalRuns << " picker " << fPickerRuns << " url "
          << ReadText(fRoot / "opened.txt") << " clipboard " << QApplication::clipboard()->text().toStdString()
          << " epd file " << ReadText(fs::path(gPreferences.EPDFileName)) << " shutdown " << fForm->ShutDownDone() << " engine "
          << (gChessEngineController && gChessEngineController->Connected()) << "\n";
        for (const TPreferenceField& field : PreferenceFields())
            s << PreferenceValueText(field, gPreferences) << ";";
        std::vector<std::string> visible;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible())
                visible.push_back(widget->objectName().toStdString() + (widget->isMinimized() ? "-min" : "") +
                                  widget->windowTitle().toStdString());
        std::sort(visible.begin(), visible.end());
        for (const std::string& v : visible)
            s << "\n" << v;
        for (TEbookWindow* window : Registry()->EbookWindows()) {
            const TPositionInformation& info = *window->fPositionInformation;
            s << "\n" << window->GetFileName() << " plies " << window->fNumberOfPliesPlayed << " board "
              << MakeStringFromChessBoard(*window->fParser->GetBoard()).str() << " ro " << window->BookOpenedReadOnly()
              << " white " << window->WhiteIsAtBottom() << " na " << info.NumericAssessment << " rate "
              << int(info.StaticInformantRate) << " comment " << window->CommentEditor->toPlainText().toStdString()
              << " row " << window->CandidatePane->currentRow() << " engine buttons "
              << window->StartEngineButton->isVisibleTo(window) << window->StopEngineButton->isVisibleTo(window)
              << " candidates";
            for (int k = 1; k <= info.NumberOfCandidates; ++k) {
                const TCandidateRecord& c = info.CandidateArray[k];
                s << " " << int(c.Move.FromSquare) << "-" << int(c.Move.ToSquare) << "/" << int(c.Move.Diacritic)
                  << c.RedHighlight << c.YellowHighlight << c.GreenHighlight;
            }
        }
        return s.str();
    }

    // Runs `use` and expects a change (waiting a little for one that comes from another process).
    void ExpectEffect(const std::string& what, const std::function<void()>& use)
    {
        const std::string before = Snapshot();
        use();
        EXPECT_TRUE(QTest::qWaitFor([&] { return Snapshot() != before; }, 20000)) << what << " did nothing\n" << before;
    }

    ScopedScriptedDialogs fDialogs;
    std::unique_ptr<TORVMainForm> fForm;
    std::string fEbookFile, fOtherEbookFile;
    fs::path fPGNFile, fEPDFile;
    int fModalRuns = 0, fPickerRuns = 0;
    std::string fLastModal;
    bool fAnswerDialogs = false;
    std::set<std::string> fAnswered;
    TModalRunner fPrevious;
};

std::string WithoutAccelerators(QString text) { return text.remove('&').toStdString(); }

TEST_F(MenuWalk, EveryEnabledItemAndButtonDoesSomething)
{
    ASSERT_NE(Prepare(), nullptr);
    std::vector<QAction*> last;   // the items that end the program come last
    for (QAction* action : Menu()->AllActions()) {
        if (!action->isEnabled())
            continue;
        const std::string name = action->objectName().toStdString();
        if (name == "MacMenuApplicationQuit" || name == "MenuBarFileExit") {
            last.push_back(action);
            continue;
        }
        int glyph = 0;
        for (const TMenuItemEntry& item : ApplicationMenuItems())
            if (name == item.ObjectName && item.IsEbookCommand && item.EbookCall.Command == TEbookCommand::kChangeDiacriticTo)
                glyph = item.EbookCall.Argument;
        TEbookWindow* window = Prepare(glyph);
        ASSERT_NE(window, nullptr) << name;
        // Stopping the analysis acts on a running one.
        if (name == "MacMenuEngineStopAnalysis") {
            Menu()->Action("MacMenuEngineStartAnalysis")->trigger();
            ASSERT_TRUE(QTest::qWaitFor([&] { return window->StopEngineButton->isVisibleTo(window); }, 20000))
                << name << ": the engine did not start";
        }
        ASSERT_TRUE(action->isEnabled()) << name;
        // Checking the watched files with none listed has nothing to show.
        if (name == "MacMenuGamesCheckWatchedGameFiles" || name == "MenuBarGamesCheckWatchedGameFiles") {
            action->trigger();
            continue;
        }
        ExpectEffect(name, [&] { action->trigger(); });
    }

    auto buttonsOf = [](QWidget* window) {
        std::vector<std::string> names;
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
            if (button->isEnabled() && button->isVisibleTo(window) && !button->objectName().isEmpty())
                names.push_back(button->objectName().toStdString());
        return names;
    };
    for (const std::string& name : buttonsOf(fForm.get())) {
        Prepare();
        ExpectEffect(name, [&] { fForm->findChild<QAbstractButton*>(QString::fromStdString(name))->click(); });
    }
    TEbookWindow* window = Prepare();
    ASSERT_NE(window, nullptr);
    const std::vector<std::string> ebookButtons = buttonsOf(window);
    EXPECT_GE(ebookButtons.size(), 5u);
    for (const std::string& name : ebookButtons) {
        window = Prepare();
        auto* button = window->findChild<QAbstractButton*>(QString::fromStdString(name));
        if (!button)
            continue;   // an item of the candidate list made anew by the preparation
        ExpectEffect(name, [&] { button->click(); });
    }

    for (QAction* action : last) {
        Prepare();
        ExpectEffect(action->objectName().toStdString(), [&] { action->trigger(); });
        break;   // the program has ended
    }
}

// An ebook item that is disabled as not built does nothing when its command reaches the
// window: once its operation is built, this fails until the item is enabled.
TEST_F(MenuWalk, DisabledEbookItemsAreNotBuilt)
{
    for (const TMenuItemEntry& item : ApplicationMenuItems()) {
        if (!item.IsEbookCommand || TApplicationMenu::EbookItemIsBuilt(item.ObjectName))
            continue;
        TEbookWindow* window = Prepare();
        ASSERT_NE(window, nullptr);
        const std::string before = Snapshot();
        window->RunEbookCommand(item.EbookCall);
        EXPECT_EQ(Snapshot(), before) << item.ObjectName << " works: enable it (and update the README)";
    }
}

// The disabled items and buttons are those the README's "Not built yet" names in quotes.
TEST_F(MenuWalk, TheReadmeNamesEveryDisabledItem)
{
    TEbookWindow* window = Prepare();
    ASSERT_NE(window, nullptr);
    const std::string readme = ReadText(fs::path(ORVANTA_FIXTURES_DIR).parent_path().parent_path() / "README.md");
    const std::size_t start = readme.find("## Not built yet");
    ASSERT_NE(start, std::string::npos);
    QString section = QString::fromStdString(readme.substr(start, readme.find("\n## ", start + 1) - start));
    section.replace(QRegularExpression("\\s+"), " ");
    std::set<std::string> quoted;
    for (const QRegularExpressionMatch& m : QRegularExpression("\"([^\"]+)\"").globalMatch(section))
        quoted.insert(m.captured(1).toStdString());

    std::set<std::string> disabled, enabled;
    for (QAction* action : Menu()->Actions())
        (action->isEnabled() ? enabled : disabled).insert(WithoutAccelerators(action->text()));
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (!button->text().isEmpty())
            (button->isEnabled() ? enabled : disabled).insert(WithoutAccelerators(button->text()));
    for (const std::string& name : disabled)
        EXPECT_TRUE(quoted.count(name)) << "\"" << name << "\" is disabled but the README does not name it";
    // Names of other windows' controls (the game list's buttons) are not checked here.
    for (const std::string& name : quoted)
        EXPECT_FALSE(enabled.count(name) && !disabled.count(name))
            << "the README names \"" << name << "\" but it is enabled";
}

// The walk while another program holds the ebook locked; once the lock is gone the ebook
// passes the integrity check and holds everything it held before.
TEST_F(MenuWalk, EveryItemAndButtonOfAnEbookWindowUnderALock)
{
    PrepareAnsweredDialogs();
    std::unique_ptr<TEbookLock> lock;
    WalkTheEbookWindow(
        [&](TEbookWindow* window) {
            // A locked ebook is met at once rather than after the store's wait.
            sqlite3_busy_timeout(window->fBook->Connection().Handle(), 20);
            lock = std::make_unique<TEbookLock>(fEbookFile);
            ASSERT_TRUE(lock->Holds());
        },
        [&] { lock.reset(); },
        [&](const std::string& rows) {
            EXPECT_EQ(SqliteOutput(fEbookFile, "PRAGMA integrity_check;"), "ok\n");
            const std::string after = EbookRows();
            EXPECT_EQ(after, rows) << "the ebook lost or changed what it held";
        });
}

// The handlers that no menu item reaches, used while the ebook is locked: a move dragged
// on the board, every entry of a candidate's pop-up menu, the training buttons and the
// training timer's ticks. Each works or shows its message, none lets a failure out, the
// ebook keeps what it held, and afterwards the window trains again.
TEST_F(MenuWalk, BoardCandidateMenuAndTrainingUnderALock)
{
    TOrvantaApplication* app = GuardedTestApplication();
    gPreferences.TrainingMode = kRandomCoverage;
    gPreferences.TrainingRandomCoverageComputerPlays = 2;   // the computer plays both sides
    const int caught = app->ExceptionsCaughtAtDispatch();
    auto errorsShown = [this] {
        int errors = 0;
        for (const ScriptedDialogs::Shown& shown : fDialogs->TakeShown())
            errors += shown.kind == ScriptedDialogs::Kind::kError;
        return errors;
    };
    auto lockedWindow = [this] {
        TEbookWindow* window = Prepare();
        if (window)
            sqlite3_busy_timeout(window->fBook->Connection().Handle(), 20);
        return window;
    };

    TEbookWindow* window = lockedWindow();
    ASSERT_NE(window, nullptr);
    std::string rows = EbookRows();
    {
        TEbookLock lock(fEbookFile);
        ASSERT_TRUE(lock.Holds());
        TChessDiagram2D& board = *window->fChessDiagram;
        const QPoint e7 = board.SquareTopLeft(64) + QPoint(10, 10), e5 = board.SquareTopLeft(44) + QPoint(10, 10);
        QTest::mousePress(&board, Qt::LeftButton, {}, e7);
        QTest::mouseMove(&board, e5);
        QTest::mouseRelease(&board, Qt::LeftButton, {}, e5);
        EXPECT_GE(errorsShown(), 1) << "the move on the board";
        // The edits stay in the window until the position is left.
        for (QAction* entry : window->CandidateItemPopupMenu->actions()) {
            if (entry->isSeparator())
                continue;
            window->CandidatePane->setCurrentRow(0);
            fDialogs->QueueAnswer(true);
            entry->trigger();
            fDialogs->Clear();
        }
    }
    EXPECT_EQ(app->ExceptionsCaughtAtDispatch(), caught);
    EXPECT_EQ(EbookRows(), rows);

    window = lockedWindow();
    ASSERT_NE(window, nullptr);
    rows = EbookRows();
    Menu()->Action("MacMenuCommandsTrainNow", window)->trigger();
    ASSERT_TRUE(window->IsTraining());
    fDialogs->TakeShown();
    {
        TEbookLock lock(fEbookFile);
        ASSERT_TRUE(lock.Holds());
        // The computer's moves need the ebook: a tick that fails says so, once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return fDialogs->Count() > 0; }, 5000));
        const std::vector<ScriptedDialogs::Shown> shown = fDialogs->TakeShown();
        for (std::size_t i = 1; i < shown.size(); ++i)
            EXPECT_FALSE(shown[i].text == shown[i - 1].text && shown[i - 1].kind == ScriptedDialogs::Kind::kError)
                << "one tick told its failure twice: " << shown[i].text;
        window->CompleteTrainingButton->click();
        EXPECT_GE(errorsShown(), 1) << "Complete";
        window->StopTrainingButton->click();
        EXPECT_FALSE(window->IsTraining());
        EXPECT_FALSE(window->StopTrainingButton->isVisibleTo(window));
    }
    EXPECT_EQ(app->ExceptionsCaughtAtDispatch(), caught);
    EXPECT_EQ(SqliteOutput(fEbookFile, "PRAGMA integrity_check;"), "ok\n");
    EXPECT_EQ(EbookRows(), rows);

    // Once the lock is gone the window trains on: the computer plays.
    fDialogs->Clear();
    Menu()->Action("MacMenuGoJumpToStartingPosition", window)->trigger();
    EXPECT_EQ(window->CandidatePane->count(), 2);
    Menu()->Action("MacMenuCommandsTrainNow", window)->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->fNumberOfPliesPlayed >= 1; }, 5000));
    EXPECT_EQ(app->ExceptionsCaughtAtDispatch(), caught);
}

// A position that cannot be read is shown without candidates, and nothing the window holds
// is stored under its board: typing a comment there once the lock is gone and leaving it
// leaves the ebook as it was.
TEST_F(MenuWalk, APositionThatCannotBeReadStoresNothingForIt)
{
    TEbookWindow* window = Prepare();
    ASSERT_NE(window, nullptr);
    sqlite3_busy_timeout(window->fBook->Connection().Handle(), 20);
    window->UpdateTheBook();
    const std::string rows = EbookRows();
    {
        TEbookLock lock(fEbookFile);
        ASSERT_TRUE(lock.Holds());
        window->VCRBackButton->click();
        EXPECT_EQ(Texts(fDialogs->TakeShown()), std::vector<std::string>{"SQLite error: database is locked"});
        EXPECT_EQ(window->fNumberOfPliesPlayed, 0);
        EXPECT_EQ(PaneTexts(window), RecordTexts(window));
        EXPECT_EQ(window->CandidatePane->count(), 0);
    }
    window->CommentEditor->setPlainText("Typed on a position that was not read.");
    Menu()->Action("MacMenuGoJumpToStartingPosition", window)->trigger();
    EXPECT_EQ(EbookRows(), rows);
    EXPECT_EQ(PaneTexts(window), (std::vector<std::string>{"e4", "d4"}));
    EXPECT_EQ(RecordTexts(window), PaneTexts(window));
}

// The speed-learning playback reads its next position when a tick ends a diagram's time: a
// read that fails pauses the playing with one message, and Resume goes on once the lock is
// gone.
TEST_F(MenuWalk, SpeedLearningPlaybackPausesWhileTheEbookIsLocked)
{
    TOrvantaApplication* app = GuardedTestApplication();
    gPreferences.SpeedLearningTimeBeforeArrow = 0;
    gPreferences.SpeedLearningTimeAfterArrow = 0;
    gPreferences.SpeedLearningTimeBetweenDiagrams = 0;
    gPreferences.SpeedLearningLoop = true;
    TEbookWindow* window = Prepare();
    ASSERT_NE(window, nullptr);
    {
        ChessMoveType e4 = window->fPositionInformation->CandidateArray[1].Move;
        window->fBook->AddSpeedLearningBoard(window->fPastBoards[0], window->fPastMoves[1]);
        window->fBook->AddSpeedLearningBoard(window->fPastBoards[1], e4);
    }
    sqlite3_busy_timeout(window->fBook->Connection().Handle(), 20);
    const int caught = app->ExceptionsCaughtAtDispatch();
    bool paused = false, resumed = false;
    SetModalRunner([&](QDialog& dialog) {
        auto* playback = qobject_cast<TSpeedLearningDialog*>(&dialog);
        if (!playback)
            return int(QDialog::Rejected);
        dialog.show();
        {
            TEbookLock lock(fEbookFile);
            EXPECT_TRUE(lock.Holds());
            paused = QTest::qWaitFor([&] { return playback->PauseButton->text() == "Resume"; }, 5000);
            EXPECT_TRUE(playback->PausedLabel->isVisible());
        }
        const int shown = playback->ProgressGauge->value();
        playback->PauseButton->click();
        resumed = QTest::qWaitFor([&] { return playback->ProgressGauge->value() != shown; }, 5000);
        playback->DoneButton->click();
        return dialog.result();
    });
    Menu()->Action("MacMenuCommandsStartSpeedLearning", window)->trigger();
    EXPECT_TRUE(paused);
    EXPECT_TRUE(resumed);
    EXPECT_EQ(app->ExceptionsCaughtAtDispatch(), caught);
    const std::vector<std::string> texts = Texts(fDialogs->TakeShown());
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "SQLite error: database is locked"), 1) << texts.size();
}

TEST_F(MenuWalk, EveryItemAndButtonOfAnEbookWindowWithADamagedReferenceTree)
{
    PrepareAnsweredDialogs();
    const fs::path tree = fRoot / "damaged.TKT";
    WriteDamagedTree(tree);
    ASSERT_EQ(SqliteOutput(tree.string(), "SELECT COUNT(*) FROM tMainPosition;"), "") << "the tree reads";
    // The tree stays damaged: the windows open, work and are used with it.
    ReplaceTalliskTreeBook(tree.string());
    WalkTheEbookWindow([](TEbookWindow*) {}, [] {}, [&](const std::string&) {
        EXPECT_EQ(SqliteOutput(fEbookFile, "PRAGMA integrity_check;"), "ok\n");
    });
    delete gTalliskTreeBook;
    gTalliskTreeBook = nullptr;
}

} // namespace
