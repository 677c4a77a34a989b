// No silent menu item or button: every enabled item of the application menu (both bars)
// and every enabled button of the main window and of an ebook window has an effect when
// used with scripted dialogs, an ebook item that is disabled does nothing even when sent
// to the window, and the disabled ones are the ones the README names as not built.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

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
#include "EbookWindowRegistry.h"
#include "CloudStorageWindow.h"
#include "LichessDownloads.h"
#include "MainWindow.h"
#include "ModalRunner.h"
#include "OutsideGameSources.h"
#include "Parser.h"
#include "PreferenceFields.h"
#include "SetupPositionDialog.h"
#include "ShellTestSupport.h"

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
            return int(QDialog::Rejected);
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
    std::string fEbookFile;
    int fModalRuns = 0, fPickerRuns = 0;
    std::string fLastModal;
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
            QTest::qWaitFor([&] { return window->StopEngineButton->isVisibleTo(window); }, 5000);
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

} // namespace
