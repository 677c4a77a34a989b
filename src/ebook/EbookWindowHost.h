#pragma once
// What an ebook window asks of the window that keeps the list of open ebooks (the main
// window's registry): the focused role and leaving the list. The ebook windows sit below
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
};

// The host in force (the main window's registry); null until the registry exists.
TEbookWindowHost* MainFormEbookWindowHost();
void SetMainFormEbookWindowHost(TEbookWindowHost* host);
