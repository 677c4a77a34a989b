#pragma once
// The main window's registry of open ebook windows: it opens ebooks by name after
// checking the name, creates new ebooks, brings an open ebook forward instead of opening
// it twice, keeps the focused ebook window for the application menu and switches the
// ebook menus with it, and offers the services that involve every open window or the one
// engine. The windows belong to the application and free themselves when closed; the
// registry only refers to them.
//
// Look-ups by file name compare canonical absolute paths exactly: on Linux names that
// differ only in letter case are different files.

#include <QObject>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

#include "DiagramTypes.h"
#include "EbookWindowHost.h"

class QListWidget;
class QPushButton;
class QWidget;
class TApplicationMenu;
class TEbookWindow;

// What a file picker of the registry is asked for.
struct TEbookFilePickerRequest {
    bool Save = false;
    bool AllowMultiSelect = false;
    std::string Title;
    std::string InitialDir;
    std::string FileName;
    std::string DefaultExt;
    std::string Filter;   // "caption|patterns" pairs separated by "|"
};

// The replace question of the new-ebook command, as its dialog shows it.
struct TConfirmReplaceEbookRequest {
    std::string Caption;
    std::string Text;
    std::string FileNameLabel;
    std::string FilePathLabel;
};

// The built-in hidden word that switches on debug mode when typed as an ebook's name;
// the setting ORVANTA_DEBUG_CODE_WORD in the environment replaces it.
inline constexpr const char* kDefaultDebugCodeWord = "SHOWDEBUGS";
std::string DebugCodeWord();

// Canonical absolute form of a file name, for comparing names of open ebooks.
std::string CanonicalEbookPath(const std::string& fileName);

class TEbookWindowRegistry : public QObject, public TEbookWindowHost {
    Q_OBJECT
public:
    TEbookWindowRegistry(QWidget* mainWindow, QListWidget* ebookListBox, QPushButton* openGroupOfEbooksButton);
    ~TEbookWindowRegistry() override;

    void SetApplicationMenu(TApplicationMenu* menu) { fApplicationMenu = menu; }

    void AskToOpenEbook();
    void AskToCreateNewEbook();
    void OpenEbook(const std::string& fileName);
    TEbookWindow* OpenEbookWindow(const std::string& fileName, bool createNew);
    bool ThisBookIsOpen(const std::string& fileName) const;
    void ActivateThisOpenBook(const std::string& fileName);
    TEbookWindow* GetEbookWindowByFileName(const std::string& fileName) const;
    void RemoveEbookWindowFromListByWindow(TEbookWindow* window) override;
    void MakeMeTheFocusedEbookWindow(TEbookWindow* window) override;
    void DropMeAsTheFocusedEbookWindow(TEbookWindow* window) override;
    void EnableEbookMenus();
    void DisableEbookMenus();
    void GetOtherEbooksContainingThisBoard(const ChessBoardType& board, const std::string& fileName,
                                           std::vector<std::string>& list) const override;
    void StopComparisonsInAllEbookWindows();
    void BringEbookWindowForward(const std::string& fileName) override;
    // The window's row in the ebook list shows its new name.
    void EbookWindowFileNameChanged(TEbookWindow* window) override;
    void StartChessEngine() override;
    void StopChessEngine();
    void SwitchOnDebugMode();
    void EbookListBoxDblClick();
    void OpenGroupOfEbooksButtonClick();
    // An ebook of the last session: opened as OpenEbookWindow does, then made read-only
    // when the session stored it so, and the Read Only tick set to the window's state.
    // Closes every ebook window in list order (each saves its position, bookmark and window
    // preferences); a window that fails shows the ebook's name and the next is closed.
    void CloseAllEbookWindows();
    // Frees the windows still open without their close event (the main window goes away
    // without a shut-down): none may outlive the piece library and the stores they use.
    void DeleteRemainingEbookWindows();
    TEbookWindow* ReopenEbookFromLastSession(const std::string& fileName, bool readOnly);

    TEbookWindow* FocusedEbookWindow() const { return fFocusedEbookWindow; }
    const std::vector<TEbookWindow*>& EbookWindows() const { return fEbookWindowsList; }

    // Replaceable for tests: the file pickers (the chosen names; empty on Cancel), the
    // replace question (True for Replace), the window maker and the debug-information
    // dialog.
    std::function<QStringList(const TEbookFilePickerRequest&)> fRunFilePicker;
    std::function<bool(const TConfirmReplaceEbookRequest&)> fRunConfirmReplace;
    std::function<TEbookWindow*()> fMakeEbookWindow;
    std::function<void()> fShowDebugInformation;

private:
    // Shows and raises the window and makes it the focused one.
    void BringForward(TEbookWindow* window);
    void SetReadOnlyTick(bool ticked);
    TEbookFilePickerRequest OpenEbookRequest(bool multi) const;

    QWidget* fMainWindow;
    QListWidget* fEbookListBox;
    QPushButton* fOpenGroupOfEbooksButton;
    TApplicationMenu* fApplicationMenu = nullptr;
    std::vector<TEbookWindow*> fEbookWindowsList;
    TEbookWindow* fFocusedEbookWindow = nullptr;
};

// The running program's picker and replace dialog.
QStringList RunQtEbookFilePicker(const TEbookFilePickerRequest& request);
bool RunQtConfirmReplaceEbookDialog(const TConfirmReplaceEbookRequest& request);
