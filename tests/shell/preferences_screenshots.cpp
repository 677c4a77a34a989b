// Pictures of the preferences dialog's five tabs and of the colour picker, shown as real
// windows in a scratch home folder (run under an X server, e.g. xvfb-run -a):
//   preferences_screenshots <folder>
// writes preferences-general.png ... preferences-diagram.png and color-picker.png there.

#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "ColorPickerDialog.h"
#include "Globals.h"
#include "MainWindow.h"
#include "ModalRunner.h"
#include "ProgramPreferencesDialog.h"
#include "ScratchProgramRun.h"
#include "UserDialogs.h"

namespace fs = std::filesystem;

namespace {

bool Save(QWidget& window, const fs::path& file)
{
    window.show();
    window.raise();
    window.activateWindow();
    if (!QTest::qWaitForWindowExposed(&window, 5000))
        std::fprintf(stderr, "waited in vain: the picture may show an earlier state\n");
    QApplication::processEvents();
    return window.grab().save(QString::fromStdString(file.string()));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: preferences_screenshots <folder>\n");
        return 2;
    }
    const fs::path out = argv[1];
    const TScratchHome scratchHome("prefshots");

    QApplication app(argc, argv);
    // Start-up messages of the scratch account (no reference books) are not shown.
    ScriptedDialogs dialogs;
    UserDialogs* previous = SetUserDialogs(&dialogs);
    bool saved = true;
    {
        TORVMainForm mainWindow;
        const char* tabs[] = {"general", "screen", "tallisk", "engines", "diagram"};
        SetModalRunner([&](QDialog& dialog) -> int {
            if (auto* picker = qobject_cast<TColorPickerDialog*>(&dialog)) {
                saved = Save(*picker, out / "color-picker.png") && saved;
                picker->hide();
                return QDialog::Rejected;
            }
            auto& preferences = static_cast<TProgramPreferencesDialog&>(dialog);
            for (int tab = 0; tab < 5; ++tab) {
                preferences.TabControl->setCurrentIndex(tab);
                saved = Save(preferences, out / ("preferences-" + std::string(tabs[tab]) + ".png")) && saved;
            }
            preferences.LightSquareColorButton->click();
            preferences.hide();
            return QDialog::Rejected;
        });
        mainWindow.EditPreferences();
        SetModalRunner({});
        mainWindow.close();
    }
    SetUserDialogs(previous);
    return saved ? 0 : 1;
}
