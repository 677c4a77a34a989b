#pragma once
// The application menu: built once from one set of actions and shown in the menu bar of
// every top-level window of the program (the main window and each ebook window), so that
// choosing a command in the main window still reaches the focused ebook window. Ebook
// commands go to the registry's focused ebook window and do nothing while there is none;
// the rest are the main window's own commands.
//
// Shortcuts: Command is Ctrl, Option is Alt, Control is Ctrl+Shift. Where that gives one
// combination twice, the later item takes a free one (see kShortcutReplacements).

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "EbookCommands.h"

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QWidget;
class TEbookWindowRegistry;

// The main window's commands of the menu.
enum class TMainCommand {
    kShowAboutBox, kEditPreferences, kHide, kQuit,
    kNewEbook, kOpenEbook, kInstallSampleEbooks, kICCWizard, kLichessSetup, kDropbox,
    kShowGameWindow, kSelectGame, kSearchForGames, kSelectGameFiles, kSetWatchedGameFiles, kCheckWatchedGameFiles,
    kLoadLastLichessGame, kPrepareAgainstOnlineOpponent,
    kOnlineHelp, kShowDebugInformation,
};

// One item of the menu.
struct TMenuItemEntry {
    const char* Menu;         // objectName of its menu
    const char* ObjectName;   // objectName of its action
    const char* Text;
    const char* Shortcut;     // QKeySequence text, empty for none
    bool IsEbookCommand;
    TEbookCommandCall EbookCall;
    TMainCommand MainCommand;
    bool Checkable;
};

// Every item in menu order.
const std::vector<TMenuItemEntry>& ApplicationMenuItems();

// Items whose mapped shortcut was taken by an earlier item: objectName, the mapped
// combination and the one used instead.
struct TShortcutReplacement {
    const char* ObjectName;
    const char* Mapped;
    const char* Used;
};
extern const std::vector<TShortcutReplacement> kShortcutReplacements;

// The maker's web site; the setting ORVANTA_WEB_SITE in the environment replaces it.
std::string MakerWebSite();

class TApplicationMenu : public QObject {
    Q_OBJECT
public:
    TApplicationMenu(QMainWindow* mainWindow, TEbookWindowRegistry* registry);
    ~TApplicationMenu() override;

    // Gives the window a menu bar that shows the application menu.
    void InstallIn(QMainWindow* window);
    // Fills the main window's second, Windows-style bar (File, Games, Help), whose items
    // run the same commands; the start-up tasks hide it.
    void BuildWindowsStyleMenu(QMenuBar* bar);
    // Its own item: the factory preferences after a question.
    void AskToResetPreferencesToDefaults();
    // Every action of both bars.
    std::vector<QAction*> AllActions() const;
    // The ebook menus and items that need a focused ebook window.
    void SetEbookMenusEnabled(bool enabled);
    void SetReadOnlyTick(bool ticked);

    // A main-window command carried out elsewhere (for example the preferences dialog);
    // a command without a handler does nothing.
    void SetMainCommandHandler(TMainCommand command, std::function<void()> handler);
    // An item is enabled only once it works: a main-window command when the menu or a
    // handler carries it out, an ebook item unless its operation is not built yet.
    bool MainCommandIsBuilt(TMainCommand command) const;
    static bool EbookItemIsBuilt(const std::string& objectName);

    // Passes the preferences to every open window and the engine (the main window's).
    std::function<void()> fApplyPreferencesToOpenWindows;

    QAction* Action(const std::string& objectName) const;
    QMenu* Menu(const std::string& objectName) const;
    const std::vector<QMenu*>& Menus() const { return fMenus; }
    std::vector<QAction*> Actions() const;

    // What choosing an item does (also what its shortcut does).
    void Trigger(const TMenuItemEntry& item);
    // The Commands menu's refresh when it opens.
    void CommandsMenuAboutToShow();
    void RunMainCommand(TMainCommand command);

private:
    void RunEbookCommand(const TEbookCommandCall& call);
    void HideProgramWindows();
    void UpdateBuiltItems();

    QMainWindow* fMainWindow;
    // Both are children of the main window; either may be freed first.
    QPointer<TEbookWindowRegistry> fRegistry;
    std::vector<QMenu*> fMenus;
    std::map<std::string, QAction*> fActions;
    std::vector<QAction*> fWindowsStyleActions;
    std::map<QAction*, TMainCommand> fWindowsStyleCommands;
    std::map<TMainCommand, std::function<void()>> fMainHandlers;
};
