#pragma once
// The application menu, in the menu bar of every top-level window of the program (the main
// window and each ebook window). Each window's bar has menus and actions of its own: an
// ebook command chosen in an ebook window's bar, or its shortcut while that window is
// active, goes to that window, whose ebook menus are always enabled; in the main window's
// bar it goes to the registry's focused ebook window and does nothing while there is none
// (the ebook menus follow the focus there). The rest are the main window's own commands.
//
// Shortcuts: Command is Ctrl, Option is Alt, Control is Ctrl+Shift. Where that gives one
// combination twice, the later item takes a free one (see kShortcutReplacements).

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EbookCommands.h"

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QWidget;
class TEbookWindow;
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

    // Gives the window a menu bar of its own that shows the application menu; an ebook
    // window's bar sends the ebook commands to that window.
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

    // The main window's menus and actions.
    QAction* Action(const std::string& objectName) const;
    QMenu* Menu(const std::string& objectName) const;
    const std::vector<QMenu*>& Menus() const;
    std::vector<QAction*> Actions() const;
    // Those of another window's bar; none when the window has no bar of this menu.
    QAction* Action(const std::string& objectName, const QWidget* window) const;
    QMenu* Menu(const std::string& objectName, const QWidget* window) const;

    // What choosing an item of the main window's bar does (also what its shortcut does).
    void Trigger(const TMenuItemEntry& item);
    // The Commands menu's refresh when it opens in the main window's bar.
    void CommandsMenuAboutToShow();
    void RunMainCommand(TMainCommand command);

private:
    // The menus and actions of one window's bar.
    struct TMenuSet {
        QMenuBar* Bar = nullptr;
        // The ebook window the bar belongs to; none for the main window's bar.
        QPointer<TEbookWindow> EbookWindow;
        bool ForEbookWindow = false;
        std::vector<QMenu*> Menus;
        std::map<std::string, QAction*> Actions;
    };
    TMenuSet& BuildMenuSet(QMainWindow* window);
    const TMenuSet* SetOf(const QWidget* window) const;
    static QMenu* MenuIn(const TMenuSet& set, const std::string& objectName);
    void Trigger(const TMenuItemEntry& item, TMenuSet& set);
    void CommandsMenuAboutToShow(TMenuSet& set);
    // The ebook window an ebook command of the set goes to.
    TEbookWindow* TargetOf(const TMenuSet& set) const;
    void ApplyEbookMenusEnabled(TMenuSet& set, bool focused);
    void RunEbookCommand(const TEbookCommandCall& call, TMenuSet& set);
    void HideProgramWindows();
    void UpdateBuiltItems();

    QMainWindow* fMainWindow;
    // Both are children of the main window; either may be freed first.
    QPointer<TEbookWindowRegistry> fRegistry;
    // The main window's set first; a set leaves with its bar.
    std::vector<std::unique_ptr<TMenuSet>> fSets;
    bool fEbookMenusEnabled = false;
    std::vector<QAction*> fWindowsStyleActions;
    std::map<QAction*, TMainCommand> fWindowsStyleCommands;
    std::map<TMainCommand, std::function<void()>> fMainHandlers;
};
