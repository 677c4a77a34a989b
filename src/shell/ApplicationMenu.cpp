/*
 * Builds a separate copy of the application menu for each window it is installed in, from one
 * static item table, and carries out the chosen items. A choice passes through Trigger, which
 * checks that the item is enabled and sends it either to an ebook window or to RunMainCommand; the
 * Windows-style bar calls RunMainCommand directly. The copies live in fSets, whose front entry
 * answers the lookups that name no window, so the constructor builds the main window's copy first.
 * Enabled states come from two places, the registered handlers and the ebook focus, and are
 * recomputed whenever either changes.
 */
#include "ApplicationMenu.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <set>

#include "2DPieceLibraryPNG.h"
#include "ChessDiagram2D.h"
#include "EbookWindow.h"
#include "EbookWindowRegistry.h"
#include "PreferencesFile.h"
#include "Utils.h"

namespace {

using C = TEbookCommand;
using M = TMainCommand;

// Makes an item that goes to an ebook window. The main command in the entry is a filler: Trigger
// and UpdateBuiltItems read it only when IsEbookCommand is false.
TMenuItemEntry E(const char* menu, const char* name, const char* text, const char* shortcut, TEbookCommand command,
                int argument = 0, bool checkable = false)
{
    return {menu, name, text, shortcut, true, {command, argument}, M::kShowAboutBox, checkable};
}

// Makes an item for a main-window command. Here the ebook call is the filler, and the item is
// never checkable, so ticks exist only on ebook items.
TMenuItemEntry P(const char* menu, const char* name, const char* text, const char* shortcut, TMainCommand command)
{
    return {menu, name, text, shortcut, false, {C::kCloseEbook, 0}, command, false};
}

struct TMenuTitle {
    const char* ObjectName;
    const char* Title;
};

// The order here is the order of the menus in the bar. An item's Menu must match one of these
// object names exactly, because BuildMenuSet looks it up with at(), which throws for an unknown
// name.
const std::vector<TMenuTitle> kMenuTitles = {
    {"MacMenuApplication", "Orvanta"}, {"MacMenuFile", "File"},         {"MacMenuEdit", "Edit"},
    {"MacMenuGames", "Games"},         {"MacMenuCommands", "Commands"}, {"MacMenuGo", "Go"},
    {"MacMenuEPD", "EPD"},             {"MacMenuPGN", "PGN"},           {"MacMenuCandidate", "Candidate"},
    {"MacMenuEngine", "Engine"},       {"MacMenuHelp", "Help"},
};

// Switched with the focus of an ebook window: whole menus, then single items.
const std::set<std::string> kEbookMenus = {"MacMenuEdit",     "MacMenuEPD",      "MacMenuGo",
                                           "MacMenuEngine",   "MacMenuCommands", "MacMenuCandidate"};
// These are switched one by one because their menus, File and PGN, also hold main-window commands
// that must stay usable without an ebook. Every name must exist in ApplicationMenuItems, since
// ApplyEbookMenusEnabled looks each one up with at().
const std::set<std::string> kEbookItems = {
    "MacMenuPGNExportLine",     "MacMenuPGNExportEbook",    "MacMenuPGNImportGames",  "MacMenuFileCloseEbook",
    "MacMenuFileRenameEbook",   "MacMenuFileDeleteEbook",   "MacMenuFileCopyEbook",   "MacMenuFileImportEbook",
    "MacMenuFileAddEbook",      "MacMenuFileAboutThisEbook",
};

// Ebook items whose window operation is not built yet: disabled whatever the focus. An
// item leaves this list with the operation that carries it out (and the README's "Not built
// yet" with it); the menu test walks every enabled item and fails on one that does nothing.
const std::set<std::string> kNotBuiltEbookItems = {};

// Main-window commands the menu carries out itself; the others are built when their
// window registers a handler (SetMainCommandHandler).
const std::set<TMainCommand> kMenusOwnCommands = {M::kHide, M::kQuit, M::kNewEbook, M::kOpenEbook, M::kOnlineHelp};

} // namespace

// The list rebinds nothing by itself: the Ancestra item already carries Ctrl+Alt+P in
// ApplicationMenuItems, so a changed replacement has to be written in both places.
const std::vector<TShortcutReplacement> kShortcutReplacements = {
    // Control+P, the Ancestra command, would be Paste Engine Analysis's Command+Shift+P.
    {"MacMenuCommandsAddAncestraMoves", "Ctrl+Shift+P", "Ctrl+Alt+P"},
};

// The table is built on the first call and lives until the program ends. Connected actions keep
// pointers to its entries, so it must stay constant once built.
const std::vector<TMenuItemEntry>& ApplicationMenuItems()
{
    static const std::vector<TMenuItemEntry> items = {
        P("MacMenuApplication", "MacMenuApplicationAbout", "About Orvanta", "", M::kShowAboutBox),
        P("MacMenuApplication", "MacMenuApplicationPreferences", "Preferences...", "Ctrl+,", M::kEditPreferences),
        P("MacMenuApplication", "MacMenuApplicationHide", "Hide", "", M::kHide),
        P("MacMenuApplication", "MacMenuApplicationQuit", "Quit Orvanta", "Ctrl+Q", M::kQuit),

        P("MacMenuFile", "MacMenuFileNewEbook", "New Ebook...", "Ctrl+N", M::kNewEbook),
        P("MacMenuFile", "MacMenuFileOpenEbook", "Open Ebook...", "Ctrl+O", M::kOpenEbook),
        E("MacMenuFile", "MacMenuFileCloseEbook", "Close Ebook", "Ctrl+Shift+W", C::kCloseEbook),
        E("MacMenuFile", "MacMenuFileRenameEbook", "Rename Ebook...", "", C::kAskToRenameEbook),
        E("MacMenuFile", "MacMenuFileDeleteEbook", "Delete Ebook...", "", C::kAskToDeleteEbook),
        E("MacMenuFile", "MacMenuFileCopyEbook", "Copy Ebook...", "", C::kAskToCopyEbook),
        E("MacMenuFile", "MacMenuFileImportEbook", "Import Ebook...", "", C::kAskToImportBook),
        E("MacMenuFile", "MacMenuFileAddEbook", "Add Ebook...", "", C::kAskToAddBook),
        P("MacMenuFile", "MacMenuFileInstallSampleEbooks", "Install Sample Ebooks...", "", M::kInstallSampleEbooks),
        P("MacMenuFile", "MacMenuFileICCWizard", "ICC Wizard...", "", M::kICCWizard),
        P("MacMenuFile", "MacMenuFileLichessSetup", "Lichess Setup...", "", M::kLichessSetup),
        P("MacMenuFile", "MacMenuFileDropbox", "Dropbox...", "", M::kDropbox),
        E("MacMenuFile", "MacMenuFileAboutThisEbook", "About This Ebook...", "", C::kShowAboutEbookWindow),

        E("MacMenuEdit", "MacMenuEditPositionName", "Position Name...", "", C::kAskToEditPositionName),
        E("MacMenuEdit", "MacMenuEditCopyFEN", "Copy FEN to Clipboard", "", C::kCopyFENToClipboard),
        E("MacMenuEdit", "MacMenuEditCopyEngineAnalysis", "Copy Engine Analysis to Clipboard", "Ctrl+E",
          C::kCopyEngineAnalysis),
        E("MacMenuEdit", "MacMenuEditPastePGN", "Paste PGN from Clipboard...", "", C::kImportPGNFromClipboard),
        E("MacMenuEdit", "MacMenuEditPasteFEN", "Paste FEN from Clipboard", "", C::kImportFENFromClipboard),
        E("MacMenuEdit", "MacMenuEditPasteEngineAnalysis", "Paste Engine Analysis", "Ctrl+Shift+P",
          C::kGrabEngineAnalysis),
        E("MacMenuEdit", "MacMenuEditNumericAssessment", "Numeric Assessment...", "", C::kAskToEditAssessment),
        E("MacMenuEdit", "MacMenuEditDeleteNumericAssessment", "Delete Numeric Assessment...", "",
          C::kAskToDeleteAssessment),
        E("MacMenuEdit", "MacMenuEditReadOnly", "Read Only", "", C::kToggleReadOnly, 0, true),
        E("MacMenuEdit", "MacMenuEditResetToDefaultSettings", "Reset to Default Settings...", "Ctrl+Shift+Alt+R",
          C::kAskToResetEbookToDefaultSettings),

        P("MacMenuGames", "MacMenuGamesShowGameWindow", "Show Game Window", "", M::kShowGameWindow),
        P("MacMenuGames", "MacMenuGamesSelectGame", "Select Game...", "", M::kSelectGame),
        P("MacMenuGames", "MacMenuGamesSearchForGames", "Search for Games...", "", M::kSearchForGames),
        P("MacMenuGames", "MacMenuGamesSelectGameFiles", "Select Game Files...", "", M::kSelectGameFiles),
        E("MacMenuGames", "MacMenuGamesFindGamesWithThisMoveOrder", "Find Games with this Move Order...", "",
          C::kFindGamesWithThisMoveOrder),
        P("MacMenuGames", "MacMenuGamesSetWatchedGameFiles", "Set Watched Game Files...", "", M::kSetWatchedGameFiles),
        P("MacMenuGames", "MacMenuGamesCheckWatchedGameFiles", "Check Watched Game Files", "",
          M::kCheckWatchedGameFiles),

        E("MacMenuCommands", "MacMenuCommandsWhiteAtBottom", "White At Bottom", "Ctrl+Shift+F",
          C::kToggleWhiteBlackAtBottom, 0, true),
        E("MacMenuCommands", "MacMenuCommandsSetupPosition", "Setup Position...", "", C::kAskToSetupPosition),
        E("MacMenuCommands", "MacMenuCommandsBacksolve", "Backsolve...", "", C::kAskToBatchBacksolve),
        E("MacMenuCommands", "MacMenuCommandsFindLeafNodes", "Find Leaf Nodes...", "", C::kAskToFindLeafNodes),
        E("MacMenuCommands", "MacMenuCommandsTrainNow", "Train Now", "Ctrl+Shift+Alt+T", C::kTrainNow),
        E("MacMenuCommands", "MacMenuCommandsTraining", "Training...", "", C::kAskToTrain),
        E("MacMenuCommands", "MacMenuCommandsStopTraining", "Stop Training", "", C::kStopTraining),
        E("MacMenuCommands", "MacMenuCommandsResetTraining", "Reset Training...", "", C::kAskToResetTraining),
        E("MacMenuCommands", "MacMenuCommandsSelectSpeedLearningPositions", "Select Speed Learning Positions...", "",
          C::kAskToSelectPositionsForSpeedLearning),
        E("MacMenuCommands", "MacMenuCommandsStartSpeedLearning", "Start Speed Learning...", "",
          C::kStartSpeedLearning),
        E("MacMenuCommands", "MacMenuCommandsClearAssessments", "Clear Assessments...", "",
          C::kAskToClearNumericAssessments),
        E("MacMenuCommands", "MacMenuCommandsClearRateSymbols", "Clear Rate Symbols...", "", C::kAskToClearRateSymbols),
        E("MacMenuCommands", "MacMenuCommandsClearColorCodes", "Clear Color Codes...", "", C::kAskToClearColorCodes),
        E("MacMenuCommands", "MacMenuCommandsAddMovesThatTranspose", "Add Moves That Transpose", "Ctrl+Shift+T",
          C::kAddMovesThatTranspose),
        E("MacMenuCommands", "MacMenuCommandsAddAncestraMoves", "Add Ancestra Moves", "Ctrl+Alt+P",
          C::kAddMovesThatReachAncestraPositions),

        E("MacMenuGo", "MacMenuGoJumpToStartingPosition", "Jump to Starting Position", "Ctrl+Shift+S",
          C::kJumpToStartingPosition),
        E("MacMenuGo", "MacMenuGoBackToStart", "Back to Start", "Ctrl+S", C::kBackToStart),
        E("MacMenuGo", "MacMenuGoBackToLastBranch", "Back to Last Branch", "Ctrl+L", C::kBackToLastBranch),
        E("MacMenuGo", "MacMenuGoBackOnePly", "Back One Ply", "Ctrl+T", C::kBackOnePly),
        E("MacMenuGo", "MacMenuGoForwardOnePly", "Forward One Ply", "Ctrl+Return", C::kHandleSelectedMove),
        E("MacMenuGo", "MacMenuGoNextBranch", "Next Branch", "Ctrl+R", C::kForwardToNextBranch),
        E("MacMenuGo", "MacMenuGoJumpToBoardName", "Jump To Board Name...", "Ctrl+J", C::kAskToJumpToPosition),
        E("MacMenuGo", "MacMenuGoJumpToNextName", "Jump to Next Name", "Ctrl+Shift+J", C::kJumpToNextBoardName),
        E("MacMenuGo", "MacMenuGoJumpToPreviousName", "Jump to Previous Name", "Ctrl+Shift+G",
          C::kJumpToPreviousBoardName),

        E("MacMenuEPD", "MacMenuEPDChangeTheFile", "Change the File...", "", C::kChangeTheEPDFile),
        E("MacMenuEPD", "MacMenuEPDEmptyTheFile", "Empty the File...", "", C::kEmptyTheEPDFile),
        E("MacMenuEPD", "MacMenuEPDExportPositions", "Export Positions...", "", C::kAskToBatchEPDExport),
        E("MacMenuEPD", "MacMenuEPDAddThisPosition", "Add This Position...", "Ctrl+A",
          C::kAddCurrentPositionToTheEPDFile),
        E("MacMenuEPD", "MacMenuEPDImportPositions", "Import Positions...", "", C::kAskToImportEPD),
        E("MacMenuEPD", "MacMenuEPDAnalyzeWithEngine", "Analyze with Engine...", "", C::kAskToAnalyzeEPD),

        E("MacMenuPGN", "MacMenuPGNExportLine", "Export Line as a Game...", "", C::kExportLineAsPGN),
        E("MacMenuPGN", "MacMenuPGNExportEbook", "Export This Ebook as a Game...", "", C::kExportBookAsOnePGNGame),
        E("MacMenuPGN", "MacMenuPGNImportGames", "Import Games...", "", C::kAskToImportPGN),
        P("MacMenuPGN", "MacMenuPGNLoadLastLichessGame", "Load Last Lichess Game...", "", M::kLoadLastLichessGame),
        P("MacMenuPGN", "MacMenuPGNPrepareAgainstOnlineOpponent", "Prepare against online opponent...", "",
          M::kPrepareAgainstOnlineOpponent),

        E("MacMenuCandidate", "MacMenuCandidateGlyphNone", "(none)", "", C::kChangeDiacriticTo, 1),
        E("MacMenuCandidate", "MacMenuCandidateGlyphGood", "!", "", C::kChangeDiacriticTo, 2),
        E("MacMenuCandidate", "MacMenuCandidateGlyphInteresting", "!?", "", C::kChangeDiacriticTo, 3),
        E("MacMenuCandidate", "MacMenuCandidateGlyphBrilliant", "!!", "", C::kChangeDiacriticTo, 4),
        E("MacMenuCandidate", "MacMenuCandidateGlyphMistake", "?", "", C::kChangeDiacriticTo, 5),
        E("MacMenuCandidate", "MacMenuCandidateGlyphDubious", "?!", "", C::kChangeDiacriticTo, 6),
        E("MacMenuCandidate", "MacMenuCandidateGlyphBlunder", "??", "", C::kChangeDiacriticTo, 7),
        E("MacMenuCandidate", "MacMenuCandidateMoveUp", "Move Up", "", C::kMoveCandidateUp),
        E("MacMenuCandidate", "MacMenuCandidateMoveDown", "Move Down", "", C::kMoveCandidateDown),
        E("MacMenuCandidate", "MacMenuCandidateDelete", "Delete", "Ctrl+D", C::kDeleteHighlightedCandidate),
        E("MacMenuCandidate", "MacMenuCandidateMarkRed", "Mark Red", "", C::kMarkSelectedCandidate, kMarkRed),
        E("MacMenuCandidate", "MacMenuCandidateMarkYellow", "Mark Yellow", "", C::kMarkSelectedCandidate,
          kMarkYellow),
        E("MacMenuCandidate", "MacMenuCandidateMarkGreen", "Mark Green", "", C::kMarkSelectedCandidate, kMarkGreen),

        E("MacMenuEngine", "MacMenuEngineStartAnalysis", "Start Analysis", "", C::kStartChessEngineConversation),
        E("MacMenuEngine", "MacMenuEngineStopAnalysis", "Stop Analysis", "", C::kStopChessEngineConversation),

        P("MacMenuHelp", "MacMenuHelpOnlineHelp", "Online Help", "", M::kOnlineHelp),
        P("MacMenuHelp", "MacMenuHelpShowDebugInformation", "Show Debug Information", "", M::kShowDebugInformation),
    };
    return items;
}

// The result should carry no trailing slash, because RunMainCommand appends a path that begins
// with one.
std::string MakerWebSite()
{
    // A variable that is set but empty counts as unset, so the built-in site is used in both
    // cases.
    const char* setting = std::getenv("ORVANTA_WEB_SITE");
    return setting && *setting ? std::string(setting) : std::string("https://www.veltrane.com");
}

TApplicationMenu::TApplicationMenu(QMainWindow* mainWindow, TEbookWindowRegistry* registry)
    : QObject(mainWindow), fMainWindow(mainWindow), fRegistry(registry)
{
    if (fRegistry)
        fRegistry->SetApplicationMenu(this);
    InstallIn(mainWindow);
    // InstallIn does nothing for a null main window. A set without a bar is built then, because
    // Action, Menu, Menus and Trigger all read fSets.front() without testing for an empty list.
    if (fSets.empty())
        BuildMenuSet(nullptr);
    SetEbookMenusEnabled(false);
}

// Menus of a set with a bar are children of that bar and are freed with it; only the parentless
// ones are deleted here. Actions of a set without a bar are children of this object and go with
// it.
TApplicationMenu::~TApplicationMenu()
{
    // The registry pointer is a QPointer, so it reads null if the registry was freed first and the
    // call is skipped.
    if (fRegistry)
        fRegistry->SetApplicationMenu(nullptr);
    // A set without a window holds menus of its own.
    for (const auto& set : fSets)
        if (!set->Bar)
            for (QMenu* menu : set->Menus)
                delete menu;
}

// Creates the menus, actions and connections for one window and adds them to fSets. A null window
// gives a set without a bar, whose menus have no parent widget.
TApplicationMenu::TMenuSet& TApplicationMenu::BuildMenuSet(QMainWindow* window)
{
    // The set lives on the heap because the connections below capture its address. Moving the
    // unique_ptr into fSets, or a later growth of that vector, leaves the address unchanged.
    auto owned = std::make_unique<TMenuSet>();
    TMenuSet& set = *owned;
    if (window) {
        set.Bar = new QMenuBar(window);
        set.Bar->setObjectName("ApplicationMenuBar");
        // Keeps the bar inside its window on platforms with a shared system menu bar, so that each
        // window shows its own actions.
        set.Bar->setNativeMenuBar(false);
    }
    set.EbookWindow = qobject_cast<TEbookWindow*>(window);
    // Kept apart from the pointer, which turns null when the ebook window is destroyed. Without
    // the flag such a set would look like the main window's, and TargetOf would send its commands
    // to whichever ebook has the focus.
    set.ForEbookWindow = set.EbookWindow != nullptr;
    // The actions belong to the bar when there is one, so they and their connections disappear
    // together with the set they point to.
    QObject* owner = set.Bar ? static_cast<QObject*>(set.Bar) : static_cast<QObject*>(this);
    std::map<std::string, QMenu*> byName;
    for (const TMenuTitle& title : kMenuTitles) {
        auto* menu = new QMenu(QString::fromUtf8(title.Title), set.Bar);
        menu->setObjectName(title.ObjectName);
        // The menu's own action gets the suffix, for example MacMenuFileAction, so that a search
        // by object name can tell it from the menu MacMenuFile.
        menu->menuAction()->setObjectName(std::string(title.ObjectName).append("Action").c_str());
        set.Menus.push_back(menu);
        byName[title.ObjectName] = menu;
        if (set.Bar)
            set.Bar->addMenu(menu);
    }
    TMenuSet* setPointer = &set;
    for (const TMenuItemEntry& item : ApplicationMenuItems()) {
        QMenu* menu = byName.at(item.Menu);
        auto* action = new QAction(QString::fromUtf8(item.Text), owner);
        action->setObjectName(item.ObjectName);
        // Without this, Qt on macOS may pick out items such as Preferences or Quit by their text
        // and move them to the system's application menu.
        action->setMenuRole(QAction::NoRole);
        action->setCheckable(item.Checkable);
        if (*item.Shortcut)
            action->setShortcut(QKeySequence(QString::fromUtf8(item.Shortcut)));
        // Points into the static table, not at a loop copy, so it stays valid for as long as the
        // action can fire.
        const TMenuItemEntry* entry = &item;
        connect(action, &QAction::triggered, this, [this, entry, setPointer] { Trigger(*entry, *setPointer); });
        menu->addAction(action);
        set.Actions[item.ObjectName] = action;
    }
    // The ticked and enabled states of two Commands items depend on the window's state at that
    // moment, so they are refreshed each time the menu opens.
    connect(byName.at("MacMenuCommands"), &QMenu::aboutToShow, this,
            [this, setPointer] { CommandsMenuAboutToShow(*setPointer); });
    if (set.Bar) {
        QMenuBar* bar = set.Bar;
        // Drops the set when its bar goes, so that later loops over fSets do not touch freed
        // menus. The pointer is only compared here, never dereferenced, as the bar is already
        // being destroyed. With this object as context, the connection ends if the application
        // menu is destroyed first.
        connect(bar, &QObject::destroyed, this, [this, bar] {
            for (auto it = fSets.begin(); it != fSets.end(); ++it)
                if ((*it)->Bar == bar) {
                    // Erasing invalidates the iterator, so the loop has to stop right after it. A
                    // bar belongs to one set, so there is nothing more to find.
                    fSets.erase(it);
                    break;
                }
        });
    }
    // The set must be in the list before UpdateBuiltItems, which walks fSets. That call leaves out
    // the names in kEbookItems, and the next one settles them together with the whole ebook menus.
    fSets.push_back(std::move(owned));
    UpdateBuiltItems();
    ApplyEbookMenusEnabled(set, fEbookMenusEnabled);
    // A new ebook window's tick starts from the window's own state; the main window's starts
    // unticked and follows SetReadOnlyTick.
    if (set.ForEbookWindow)
        set.Actions.at("MacMenuEditReadOnly")->setChecked(set.EbookWindow->BookOpenedReadOnly());
    return set;
}

// A null window is accepted and ignored; the constructor relies on that. The window takes
// ownership of the new bar through setMenuBar.
void TApplicationMenu::InstallIn(QMainWindow* window)
{
    if (!window)
        return;
    TMenuSet& set = BuildMenuSet(window);
    window->setMenuBar(set.Bar);
}

// These actions are kept outside fSets, so the lookups by object name do not find them; AllActions
// adds them to the list. The menus are created as items name them, and the items run without
// passing through Trigger.
void TApplicationMenu::BuildWindowsStyleMenu(QMenuBar* bar)
{
    struct TItem {
        const char* Menu;
        const char* ObjectName;
        const char* Text;
        const char* Shortcut;
        std::function<void()> Run;
        // Tells UpdateBuiltItems which command decides whether the item is enabled. Reset
        // Preferences has none, because this class carries it out itself, and so it is never
        // disabled here.
        std::optional<TMainCommand> Command;
    };
    // Returns a closure that holds the command by value, so it can still run after this function
    // and its item list are gone.
    auto main = [this](TMainCommand command) { return [this, command] { RunMainCommand(command); }; };
    const std::vector<TItem> items = {
        {"File", "MenuBarFileNewEbook", "New Ebook...", "", main(M::kNewEbook), M::kNewEbook},
        {"File", "MenuBarFileOpenEbook", "Open Ebook...", "", main(M::kOpenEbook), M::kOpenEbook},
        {"File", "MenuBarFilePreferences", "Preferences...", "", main(M::kEditPreferences), M::kEditPreferences},
        {"File", "MenuBarFileResetPreferences", "Reset Preferences to Defaults...", "",
         [this] { RunGuarded([this] { AskToResetPreferencesToDefaults(); }); }, std::nullopt},
        // Control+Q, mapped to Ctrl+Shift+Q.
        {"File", "MenuBarFileICCWizard", "ICC Wizard...", "Ctrl+Shift+Q", main(M::kICCWizard), M::kICCWizard},
        {"File", "MenuBarFileLichessSetup", "Lichess setup...", "", main(M::kLichessSetup), M::kLichessSetup},
        {"File", "MenuBarFileDropbox", "Dropbox...", "", main(M::kDropbox), M::kDropbox},
        {"File", "MenuBarFileExit", "Exit", "", main(M::kQuit), M::kQuit},
        {"Games", "MenuBarGamesShowGameWindow", "Show Game Window", "", main(M::kShowGameWindow), M::kShowGameWindow},
        {"Games", "MenuBarGamesSelectGame", "Select Game...", "", main(M::kSelectGame), M::kSelectGame},
        {"Games", "MenuBarGamesSearchForGames", "Search for Games...", "", main(M::kSearchForGames), M::kSearchForGames},
        {"Games", "MenuBarGamesSelectGameFiles", "Select Game Files...", "", main(M::kSelectGameFiles), M::kSelectGameFiles},
        {"Games", "MenuBarGamesSetWatchedGameFiles", "Set Watched Game Files...", "", main(M::kSetWatchedGameFiles), M::kSetWatchedGameFiles},
        {"Games", "MenuBarGamesCheckWatchedGameFiles", "Check Watched Game Files", "",
         main(M::kCheckWatchedGameFiles), M::kCheckWatchedGameFiles},
        {"Games", "MenuBarGamesLoadLastLichessGame", "Load Last Lichess Game", "", main(M::kLoadLastLichessGame), M::kLoadLastLichessGame},
        {"Games", "MenuBarGamesPrepareAgainstOnlineOpponent", "Prepare Against Online Opponent...", "",
         main(M::kPrepareAgainstOnlineOpponent), M::kPrepareAgainstOnlineOpponent},
        {"Help", "MenuBarHelpOnlineHelp", "Online Help", "", main(M::kOnlineHelp), M::kOnlineHelp},
        {"Help", "MenuBarHelpAbout", "About Orvanta...", "", main(M::kShowAboutBox), M::kShowAboutBox},
    };
    std::map<std::string, QMenu*> menus;
    for (const TItem& item : items) {
        // A reference into the map: the first item of a menu finds null and creates the menu, and
        // later items reuse it. The menus therefore appear in the order of their first items,
        // File, Games, Help, whatever the map's sorting.
        QMenu*& menu = menus[item.Menu];
        if (!menu) {
            menu = bar->addMenu(item.Menu);
            menu->setObjectName(std::string("MenuBar").append(item.Menu).c_str());
        }
        QAction* action = menu->addAction(QString::fromUtf8(item.Text));
        action->setObjectName(item.ObjectName);
        action->setMenuRole(QAction::NoRole);
        if (*item.Shortcut)
            action->setShortcut(QKeySequence(QString::fromUtf8(item.Shortcut)));
        connect(action, &QAction::triggered, this, item.Run);
        fWindowsStyleActions.push_back(action);
        if (item.Command)
            fWindowsStyleCommands[action] = *item.Command;
    }
    // Handlers may be registered before or after this bar is filled. This call takes account of
    // the earlier ones, and SetMainCommandHandler repeats it for the later ones.
    UpdateBuiltItems();
}

// Anything but a yes leaves everything as it was. The defaults are put in place before the windows
// are told, so a window that reads its preferences again on the notice finds the new values.
void TApplicationMenu::AskToResetPreferencesToDefaults()
{
    if (!AskYesNo("Are you sure you want to reset all preferences to their default settings?"))
        return;
    SetFactoryDefaultPreferences();
    if (T2DPieceLibraryPNG* library = MainFormPieceLibrary())
        library->SwitchPreferencesToDefaults();
    // The callback replaces the loop below instead of adding to it, so one that is set must reach
    // the open ebook windows itself.
    if (fApplyPreferencesToOpenWindows)
        fApplyPreferencesToOpenWindows();
    else if (fRegistry)
        for (TEbookWindow* window : fRegistry->EbookWindows())
            window->ProgramPreferencesChanged();
    ShowModalMessage("The program will need to be restarted before some of the changes will take effect.");
}

// Lists the first set's actions in table order, then those of the Windows-style bar. The actions
// in the ebook windows' own bars are not included.
std::vector<QAction*> TApplicationMenu::AllActions() const
{
    std::vector<QAction*> actions = Actions();
    actions.insert(actions.end(), fWindowsStyleActions.begin(), fWindowsStyleActions.end());
    return actions;
}

void TApplicationMenu::SetEbookMenusEnabled(bool enabled)
{
    // Remembered as well as applied, so that a set built later starts with the current focus
    // state.
    fEbookMenusEnabled = enabled;
    for (const auto& set : fSets)
        ApplyEbookMenusEnabled(*set, enabled);
}

// Works on two levels. Whole menus are switched through their menu action, which leaves the
// enabled flags of the items inside untouched; the names in kEbookItems are switched singly. In
// the main bar without a focused ebook, Edit is greyed as a whole, while File still opens with New
// Ebook usable and Close Ebook greyed.
void TApplicationMenu::ApplyEbookMenusEnabled(TMenuSet& set, bool focused)
{
    // An ebook window's own bar always has its ebook.
    const bool enabled = set.ForEbookWindow || focused;
    for (QMenu* menu : set.Menus)
        if (kEbookMenus.count(menu->objectName().toStdString()))
            menu->menuAction()->setEnabled(enabled);
    for (const std::string& name : kEbookItems)
        set.Actions.at(name)->setEnabled(enabled && EbookItemIsBuilt(name));
    // PGN stays open without an ebook because it also holds main-window commands, such as Load
    // Last Lichess Game.
    MenuIn(set, "MacMenuPGN")->menuAction()->setEnabled(true);
}

// Tests only for membership in the exclusion list, so a name that is not in the menu at all also
// counts as built.
bool TApplicationMenu::EbookItemIsBuilt(const std::string& objectName) { return !kNotBuiltEbookItems.count(objectName); }

// An empty std::function counts as no handler. Registering one therefore disables the command's
// items again, except for the commands the menu carries out itself.
bool TApplicationMenu::MainCommandIsBuilt(TMainCommand command) const
{
    if (kMenusOwnCommands.count(command))
        return true;
    const auto handler = fMainHandlers.find(command);
    return handler != fMainHandlers.end() && handler->second;
}

// Must run after any change to the handlers or the sets. Names in kEbookItems are skipped because
// their state also depends on the focus, and enabling them here would undo ApplyEbookMenusEnabled.
// Stop Training is enabled here regardless of any training; the next opening of the Commands menu
// corrects it.
void TApplicationMenu::UpdateBuiltItems()
{
    for (const auto& set : fSets)
        for (const TMenuItemEntry& item : ApplicationMenuItems()) {
            QAction* action = set->Actions.at(item.ObjectName);
            if (!item.IsEbookCommand)
                action->setEnabled(MainCommandIsBuilt(item.MainCommand));
            else if (!kEbookItems.count(item.ObjectName))
                action->setEnabled(EbookItemIsBuilt(item.ObjectName));
        }
    for (const auto& [action, command] : fWindowsStyleCommands)
        action->setEnabled(MainCommandIsBuilt(command));
}

// The argument reaches only sets that belong to no ebook window; the others read their own window
// again. Setting a tick from code does not emit triggered, so this cannot start the read-only
// command a second time.
void TApplicationMenu::SetReadOnlyTick(bool ticked)
{
    // The main window's tick is the focused window's; each ebook window's is its own.
    for (const auto& set : fSets) {
        if (!set->ForEbookWindow)
            set->Actions.at("MacMenuEditReadOnly")->setChecked(ticked);
        else if (set->EbookWindow)
            set->Actions.at("MacMenuEditReadOnly")->setChecked(set->EbookWindow->BookOpenedReadOnly());
    }
}

void TApplicationMenu::SetMainCommandHandler(TMainCommand command, std::function<void()> handler)
{
    // Replaces any earlier handler for the command. It also takes precedence over the menu's own
    // way of carrying it out, since RunMainCommand looks for a handler first.
    fMainHandlers[command] = std::move(handler);
    UpdateBuiltItems();
}

// Finds the set whose bar sits in the given top-level window. A child widget of that window does
// not match, and neither does a set without a bar.
const TApplicationMenu::TMenuSet* TApplicationMenu::SetOf(const QWidget* window) const
{
    for (const auto& set : fSets)
        if (set->Bar && set->Bar->window() == window)
            return set.get();
    return nullptr;
}

QMenu* TApplicationMenu::MenuIn(const TMenuSet& set, const std::string& objectName)
{
    for (QMenu* menu : set.Menus)
        if (menu->objectName().toStdString() == objectName)
            return menu;
    return nullptr;
}

// Looks in the front set and returns null for an unknown name, unlike the internal lookups with
// at(), which treat a missing name as an error.
QAction* TApplicationMenu::Action(const std::string& objectName) const
{
    const auto& actions = fSets.front()->Actions;
    auto found = actions.find(objectName);
    return found == actions.end() ? nullptr : found->second;
}

QAction* TApplicationMenu::Action(const std::string& objectName, const QWidget* window) const
{
    const TMenuSet* set = SetOf(window);
    if (!set)
        return nullptr;
    auto found = set->Actions.find(objectName);
    return found == set->Actions.end() ? nullptr : found->second;
}

QMenu* TApplicationMenu::Menu(const std::string& objectName) const { return MenuIn(*fSets.front(), objectName); }

QMenu* TApplicationMenu::Menu(const std::string& objectName, const QWidget* window) const
{
    const TMenuSet* set = SetOf(window);
    return set ? MenuIn(*set, objectName) : nullptr;
}

const std::vector<QMenu*>& TApplicationMenu::Menus() const { return fSets.front()->Menus; }

std::vector<QAction*> TApplicationMenu::Actions() const
{
    std::vector<QAction*> actions;
    // Walks the table because the set's map is sorted by object name, and callers are to get the
    // menu order.
    for (const TMenuItemEntry& item : ApplicationMenuItems())
        actions.push_back(fSets.front()->Actions.at(item.ObjectName));
    return actions;
}

void TApplicationMenu::Trigger(const TMenuItemEntry& item) { Trigger(item, *fSets.front()); }

void TApplicationMenu::Trigger(const TMenuItemEntry& item, TMenuSet& set)
{
    // A disabled menu or item does nothing, also through its shortcut.
    QAction* action = set.Actions.at(item.ObjectName);
    // The menu has to be tested as well, since an item keeps its own enabled flag when its menu is
    // greyed. With no focused ebook, Copy FEN in the main bar is itself enabled, but Edit is not,
    // so the call ends here.
    QMenu* menu = MenuIn(set, item.Menu);
    if (!action->isEnabled() || (menu && !menu->menuAction()->isEnabled()))
        return;
    if (item.IsEbookCommand)
        RunEbookCommand(item.EbookCall, set);
    else
        RunMainCommand(item.MainCommand);
}

TEbookWindow* TApplicationMenu::TargetOf(const TMenuSet& set) const
{
    // Gives null once the ebook window is gone, and does not fall back to the focused one: a
    // command from one ebook's bar must not act on another.
    if (set.ForEbookWindow)
        return set.EbookWindow.data();
    return fRegistry ? fRegistry->FocusedEbookWindow() : nullptr;
}

void TApplicationMenu::RunEbookCommand(const TEbookCommandCall& call, TMenuSet& set)
{
    TEbookWindow* window = TargetOf(set);
    // The window whose own menu was used is the one the user works in.
    if (window && set.ForEbookWindow && fRegistry && fRegistry->FocusedEbookWindow() != window)
        fRegistry->MakeMeTheFocusedEbookWindow(window);
    // Handled before the general null test because Qt flips a checkable action before it emits
    // triggered. The tick must be put back when there is no window, and otherwise set from the
    // window's actual state, whether or not the command changed it.
    if (call.Command == TEbookCommand::kToggleReadOnly) {
        if (!window) {
            SetReadOnlyTick(false);
            return;
        }
        RunGuarded([&] { window->RunEbookCommand(call); });
        SetReadOnlyTick(window->BookOpenedReadOnly());
        return;
    }
    if (!window)
        return;
    if (call.Command == TEbookCommand::kCloseEbook) {
        // Copied beforehand because the message in the catch block needs the name after a failed
        // close, when the window may no longer be usable. Nothing after the call touches the
        // window.
        const std::string fileName = window->GetFileName();
        try {
            window->RunEbookCommand(call);
        } catch (...) {
            ShowModalMessage("Ebook had an error while closing.\r\r" + fileName);
        }
        return;
    }
    RunGuarded([&] { window->RunEbookCommand(call); });
}

void TApplicationMenu::HideProgramWindows()
{
    // Minimizes the windows so that they can be brought back from the desktop. Open popup menus
    // are top-level widgets too, and are left out.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isWindow() && widget->isVisible() && !qobject_cast<QMenu*>(widget))
            widget->showMinimized();
}

// A registered handler wins over the switch below, also for commands the menu can carry out
// itself. An empty handler falls through to the switch.
void TApplicationMenu::RunMainCommand(TMainCommand command)
{
    if (auto handler = fMainHandlers.find(command); handler != fMainHandlers.end() && handler->second) {
        RunGuarded(handler->second);
        return;
    }
    // The cases here must match kMenusOwnCommands: a command listed there without a case would
    // show as enabled and do nothing, and a case missing there would stay greyed without a
    // handler.
    switch (command) {
    case M::kHide: HideProgramWindows(); break;
    case M::kQuit:
        // Quitting goes through the main window's close event, so the window can still refuse it.
        // The pointer is null when the menu was built without a main window.
        if (fMainWindow)
            fMainWindow->close();
        break;
    case M::kNewEbook:
        if (fRegistry)
            RunGuarded([this] { fRegistry->AskToCreateNewEbook(); });
        break;
    case M::kOpenEbook:
        if (fRegistry)
            RunGuarded([this] { fRegistry->AskToOpenEbook(); });
        break;
    case M::kOnlineHelp: TURLOpener::Open(MakerWebSite() + "/orvanta-desktop/"); break;
    default: break;   // commands of windows that are not built yet
    }
}

void TApplicationMenu::CommandsMenuAboutToShow() { CommandsMenuAboutToShow(*fSets.front()); }

// Brings White At Bottom and Stop Training in line with the window the set's commands would go to.
// Without such a window, White At Bottom is greyed and Stop Training is left as it was.
void TApplicationMenu::CommandsMenuAboutToShow(TMenuSet& set)
{
    QAction* whiteAtBottom = set.Actions.at("MacMenuCommandsWhiteAtBottom");
    TEbookWindow* window = TargetOf(set);
    if (!window) {
        whiteAtBottom->setEnabled(false);
        return;
    }
    RunGuarded([&] {
        whiteAtBottom->setChecked(window->WhiteIsAtBottom());
        // Needed because an earlier opening without a window may have disabled the item.
        whiteAtBottom->setEnabled(true);
        // Can be chosen only while the target window is training, so the same item may be enabled
        // in one window's bar and greyed in another's.
        set.Actions.at("MacMenuCommandsStopTraining")
            ->setEnabled(window->IsTraining() && EbookItemIsBuilt("MacMenuCommandsStopTraining"));
    });
}
