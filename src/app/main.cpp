// The program `orvanta`.

#include "CloudStorageWindow.h"
#include "LichessDownloads.h"
#include "MainBlock.h"
#include "OrvantaApplication.h"
#include "OutsideGameSources.h"
#include "QtUserDialogs.h"

int main(int argc, char* argv[])
{
    InstallQuitSignalHandlers();
    TOrvantaApplication app(argc, argv);
    QApplication::setApplicationName("Orvanta");
    QtUserDialogs dialogs;
    // Only the address is handed over: dialogs lives on main's stack, so it outlasts RunMainBlock,
    // and being declared after app it is destroyed before it.
    SetUserDialogs(&dialogs);
    InstallOutsideGameSources();
    InstallLichessDownloads();
    InstallCloudStorageWindow();
    return RunMainBlock(app);
}
