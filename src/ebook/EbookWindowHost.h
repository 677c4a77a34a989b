#pragma once
// What an ebook window asks of the window that keeps the list of open ebooks (the main
// window's registry): the focused role, leaving the list, the other open ebooks, bringing
// one forward and following a renamed file. The ebook windows sit below
// the shell, so they reach it through this interface.

#include <string>
#include <vector>

#include "DiagramTypes.h"

class TEbookWindow;

class TEbookWindowHost {
public:
    virtual ~TEbookWindowHost() = default;
    virtual void MakeMeTheFocusedEbookWindow(TEbookWindow* window) = 0;
    virtual void DropMeAsTheFocusedEbookWindow(TEbookWindow* window) = 0;
    virtual void RemoveEbookWindowFromListByWindow(TEbookWindow* window) = 0;
    // The file names of the other open ebooks that hold the board.
    virtual void GetOtherEbooksContainingThisBoard(const ChessBoardType&, const std::string&,
                                                   std::vector<std::string>& list) const
    {
        list.clear();
    }
    // Brings the window of the open ebook with this file name forward.
    virtual void BringEbookWindowForward(const std::string&) {}
    // The window's ebook now has another file name (GetFileName).
    virtual void EbookWindowFileNameChanged(TEbookWindow*) {}
    // Starts (or restarts) the engine the preferences name; reports its own failures.
    virtual void StartChessEngine() {}
};

// The host in force (the main window's registry); null until the registry exists.
TEbookWindowHost* MainFormEbookWindowHost();
void SetMainFormEbookWindowHost(TEbookWindowHost* host);
