// Dialogs over the ebook window's long jobs, under a real X server: every message shown
// during a PGN import belongs to its modal progress dialog (so a window manager keeps it
// above), and the backsolve's results come up after its progress dialog is hidden.

#include <QAbstractButton>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <fstream>
#include <set>

#include "../ebook/MovePathTestSupport.h"
#include "BacksolveDialogs.h"
#include "DialogControls.h"
#include "ModalRunner.h"
#include "PGNImportDialogs.h"
#include "PGNImportProgressThreadedDialog.h"
#include "QtUserDialogs.h"
#include "WalkProgressDialog.h"

using namespace movepathtest;

namespace {

struct DialogStacking : EbookWindowTest {
    QtUserDialogs qtDialogs;
    UserDialogs* scripted = nullptr;
    void SetUp() override
    {
        EbookWindowTest::SetUp();
        scripted = SetUserDialogs(&qtDialogs);
    }
    void TearDown() override
    {
        SetUserDialogs(scripted);
        EbookWindowTest::TearDown();
    }
};

// Six games whose [FEN] tag cannot be read among games that import.
std::string PgnWithBadFenTags()
{
    std::string text;
    for (int i = 0; i < 6; ++i) {
        text += "[Event \"good " + std::to_string(i) + "\"]\n\n1. e4 e5 2. Nf3 *\n\n";
        text += "[Event \"bad " + std::to_string(i) + "\"]\n[SetUp \"1\"]\n[FEN \"not a position " +
                std::to_string(i) + "\"]\n\n1. e4 *\n\n";
    }
    return text;
}

TEST_F(DialogStacking, ImportMessagesBelongToTheImportsProgressDialog)
{
    Open("import.4MD", true);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const std::string pgn = File("bad fen.pgn");
    std::ofstream(pgn) << PgnWithBadFenTags();

    // The file picker and the options are answered by the runner; the progress dialog and
    // the message boxes are real windows.
    const TModalRunner previous = SetModalRunner([&](QDialog& d) {
        if (auto* open = qobject_cast<QFileDialog*>(&d))
            open->selectFile(QString::fromStdString(pgn));
        return int(QDialog::Accepted);
    });
    struct Seen {
        std::string text;
        bool ownedByProgress;
        bool transientForProgress;
        bool progressBlocked;
    };
    std::vector<Seen> seen;
    std::set<QMessageBox*> answered;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || answered.count(box))
            return;
        answered.insert(box);
        QWidget* progress = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "PGNImportProgressThreadedDialog" && w->isVisible())
                progress = w;
        const bool owned = progress && box->parentWidget() == progress;
        const bool transient =
            progress && box->windowHandle() && box->windowHandle()->transientParent() == progress->windowHandle();
        seen.push_back({box->text().toStdString(), owned, transient, progress && QApplication::activeModalWidget() == box});
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    answer.start();
    window->AskToImportPGN();
    answer.stop();
    SetModalRunner(previous);

    ASSERT_EQ(seen.size(), 6u);
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.text);
        EXPECT_EQ(s.text.rfind("The [FEN] tag on line ", 0), 0u);
        EXPECT_TRUE(s.ownedByProgress);
        EXPECT_TRUE(s.transientForProgress);
        EXPECT_TRUE(s.progressBlocked);
    }
    EXPECT_EQ(window->fBook->NumberOfPositions(), 4);
}

// Both phases' results, each shown once the progress dialog is out of the way; the named
// phase brings the progress dialog back while it runs.
TEST_F(DialogStacking, BacksolveResultsComeAfterTheProgressDialogIsHidden)
{
    Open("solve.4MD", true);
    WriteTree(*window->fBook, {{"e4", "e5", "Nf3"}, {"d4", "d5"}});
    window->fBook->UpdateBoardName(PlayLine({"e4"}).boards.back(), BoardNameType("Open"));
    window->GetPositionInformation();
    gPreferences.WantsRealTimeBackSolving = false;
    gPreferences.StartSolvingFrom = kStartBackSolveFromStartingPosition;
    gPreferences.BacksolveNamedPositions = true;
    SetPausesBeforeHiding(false);
    auto& progress = dialog_controls::Instance<TBatchBacksolveDialog>();
    std::vector<std::pair<std::string, bool>> results;
    bool progressShownForNames = false;
    const TModalRunner previous = SetModalRunner([&](QDialog& d) {
        if (d.objectName() == "BatchBacksolveResultsDialog") {
            results.emplace_back(d.findChild<QLabel*>("PhaseLabel")->text().toStdString(), progress.isVisible());
            d.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
            d.hide();
        }
        return int(QDialog::Accepted);
    });
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (progress.isVisible() && progress.Label("PhaseLabel")->text() == "BackSolving the Named Positions...")
            progressShownForNames = true;
    });
    watch.start();
    window->RunEbookCommand({TEbookCommand::kAskToBatchBacksolve});
    watch.stop();
    SetModalRunner(previous);
    SetPausesBeforeHiding(true);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], std::make_pair(std::string("Backsolved from the Starting Position"), false));
    EXPECT_EQ(results[1], std::make_pair(std::string("Backsolved the Named Positions"), false));
    EXPECT_TRUE(progressShownForNames);
    EXPECT_FALSE(progress.isVisible());
}

} // namespace
