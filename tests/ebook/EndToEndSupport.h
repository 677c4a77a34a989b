#pragma once
// Helpers of the end-to-end programs that drive the program as a user would: printed
// checks, moves dragged on an ebook window's board, menu items chosen on the main window,
// and the file picker answered with a name.

#include <QAction>
#include <QDialog>
#include <QFileDialog>
#include <QPoint>
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <deque>
#include <unistd.h>
#include <functional>
#include <string>
#include <vector>

#include "ChessDiagram2D.h"
#include "EbookWindow.h"
#include "EbookWindowRegistry.h"
#include "2DPieceLibraryPNG.h"
#include "MainWindow.h"
#include "ModalRunner.h"
#include "ProgramUpdateCheck.h"

namespace e2e {

inline int gFailures = 0;

inline void Check(bool ok, const std::string& what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok)
        ++gFailures;
}

// A fresh home folder for the run, named by the tag and the process: HOME, the XDG data
// and documents folders point into it, so the program's settings and ebooks start empty.
// The update server is set empty, so the start-up's update check does not leave the machine.
inline std::filesystem::path MakeHome(const std::string& tag)
{
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("orv_e2e_" + tag + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home / "Documents");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (home / "Documents").c_str(), 1);
    setenv("ORVANTA_UPDATE_SERVER", "", 1);
    return home;
}

// Delivers what the last action posted (events, zero-interval timers, deferred deletes).
// The actions these programs take finish before they return; nothing here sleeps.
inline void Settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The main window shown and its start-up tasks run at once (the window would run them
// 250 ms after its first activation), with no update server; pieces move without animation.
inline void ShowMainWindow(TORVMainForm& mainWindow)
{
    Check(ProgramUpdateServer().empty(), "the start-up's update check stays on this machine");
    mainWindow.move(10, 10);
    mainWindow.show();
    Check(QTest::qWaitForWindowExposed(&mainWindow, 10000), "the main window is shown");
    mainWindow.FormActivate();
    if (mainWindow.StartupTaskTimer->isActive())
        mainWindow.StartupTaskTimerTimer();
    Check(!mainWindow.StartupTaskTimer->isActive(), "the start-up tasks ran");
    Settle();
    if (T2DPieceLibraryPNG* library = MainFormPieceLibrary())
        library->SetAnimationSpeed(0);
}

inline SquareType Sq(const std::string& name)
{
    return static_cast<SquareType>((name[1] - '1') * 10 + (name[0] - 'a'));
}

// Drags each move given as "e2e4".
inline void DragMoves(TEbookWindow* window, const std::vector<std::string>& moves)
{
    TChessDiagram2D* d = window->fChessDiagram;
    auto centre = [d](SquareType square) {
        const int q = d->fSquareWidthAndHeight;
        return d->SquareTopLeft(square) + QPoint(q / 2, q / 2);
    };
    for (const std::string& m : moves) {
        QTest::mousePress(d, Qt::LeftButton, {}, centre(Sq(m.substr(0, 2))));
        QTest::mouseMove(d, centre(Sq(m.substr(2, 2))));
        QTest::mouseRelease(d, Qt::LeftButton, {}, centre(Sq(m.substr(2, 2))));
        Settle();
    }
}

// Chooses a menu item of the main window as the user would, by its action.
inline void Choose(TORVMainForm& mainWindow, const char* item)
{
    QAction* action = mainWindow.findChild<QAction*>(item);
    Check(action != nullptr, std::string("menu item ") + item);
    if (action)
        action->trigger();
    Settle();
}

inline void Focus(TEbookWindow* window)
{
    window->activateWindow();
    window->FormActivate();
    Settle();
}

// The file picker answers with the name the user types or picks; the newest window comes back.
inline TEbookWindow* Pick(TORVMainForm& mainWindow, const char* item, const std::string& file)
{
    TEbookWindowRegistry* registry = mainWindow.EbookWindowRegistry();
    registry->fRunFilePicker = [file](const TEbookFilePickerRequest&) {
        return QStringList{QString::fromStdString(file)};
    };
    Choose(mainWindow, item);
    TEbookWindow* window = registry->EbookWindows().empty() ? nullptr : registry->EbookWindows().back();
    Check(window != nullptr, std::string(item) + " opened a window for " + file);
    if (window) {
        window->resize(1180, 780);
        Focus(window);
    }
    return window;
}

// The moves of the window's path as the move list shows them, "e4 e5 Nf3".
inline std::string Line(TEbookWindow* window)
{
    std::string text;
    for (int ply = 1; ply <= window->fNumberOfPliesPlayed; ++ply)
        text += (ply > 1 ? " " : "") + window->fPastNotations[ply].str();
    return text;
}

// The output of one statement run by the sqlite3 tool on the file, trimmed.
inline std::string Sqlite(const std::string& file, const std::string& sql)
{
    QProcess sqlite;
    sqlite.start("sqlite3", {QString::fromStdString(file), QString::fromStdString(sql)});
    if (!sqlite.waitForFinished(60000))
        return "sqlite3 (Debian package sqlite3) did not run";
    return sqlite.readAllStandardOutput().trimmed().toStdString();
}

// The dialogs the menu commands show, answered in order by RunScripted (install it with
// SetModalRunner): each is shown, its script run, and it is hidden again.
inline std::deque<std::function<void(QDialog&)>> gScripts;

inline int RunScripted(QDialog& dialog)
{
    dialog.setResult(QDialog::Rejected);
    // The start-up's own dialogs are closed unanswered.
    if (dialog.objectName() == "WelcomeDialog" || dialog.objectName() == "InstallSampleEbooksDialog")
        return QDialog::Rejected;
    if (gScripts.empty()) {
        Check(false, "a script for dialog " + dialog.objectName().toStdString());
        return QDialog::Rejected;
    }
    auto script = std::move(gScripts.front());
    gScripts.pop_front();
    dialog.show();
    Check(QTest::qWaitForWindowExposed(&dialog, 10000), "dialog " + dialog.objectName().toStdString() + " is shown");
    Settle();
    script(dialog);
    dialog.hide();
    return dialog.result();
}

// Saves a picture of the widget as folder/name when a folder is given (under xvfb-run).
inline void SavePicture(const std::string& folder, QWidget& widget, const char* name)
{
    if (folder.empty())
        return;
    QTest::qWait(200);
    Check(widget.grab().save(QString::fromStdString(folder + "/" + name)), std::string("picture saved: ") + name);
}

// A script for a file picker run by RunScripted: answered while hidden, since a shown
// picker lists its folder in the background.
inline std::function<void(QDialog&)> PickFile(const std::string& file)
{
    return [file](QDialog& d) {
        d.hide();
        static_cast<QFileDialog&>(d).selectFile(QString::fromStdString(file));
        d.setResult(QDialog::Accepted);
    };
}

// The end of a run: every script used, the modal runner put back, the home folder
// removed; the exit status.
inline int EndRun(const std::filesystem::path& home)
{
    Check(gScripts.empty(), "every scripted dialog appeared");
    SetModalRunner(nullptr);
    std::filesystem::remove_all(home);
    std::printf("%s\n", gFailures == 0 ? "all checks held" : "some checks failed");
    return gFailures == 0 ? 0 : 1;
}

} // namespace e2e
