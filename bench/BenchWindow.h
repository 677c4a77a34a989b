#pragma once
// What a benchmark needs to drive an ebook window without a screen: the offscreen
// platform, the application object, message boxes answered by script, factory preferences
// and the main piece library.

#include <cstdlib>

#include <QApplication>

#include "2DPieceLibraryPNG.h"
#include "ChessDiagram2D.h"
#include "Globals.h"
#include "UserDialogs.h"

class TBenchWindowEnvironment {
public:
    TBenchWindowEnvironment(int& argc, char** argv) : fOffscreen(argc), fApp(argc, argv)
    {
        InitializeGlobalPreferences();
        fLibrary.Setup();
        fLibrary.SetAnimationSpeed(0);
        SetMainFormPieceLibrary(&fLibrary);
    }
    ~TBenchWindowEnvironment() { SetMainFormPieceLibrary(nullptr); }
    ScopedScriptedDialogs& Dialogs() { return fDialogs; }

private:
    // Set before the application object is made.
    struct Offscreen {
        explicit Offscreen(int&)
        {
            if (!std::getenv("QT_QPA_PLATFORM"))
                setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
    } fOffscreen;
    QApplication fApp;
    ScopedScriptedDialogs fDialogs;
    T2DPieceLibraryPNG fLibrary;
};
