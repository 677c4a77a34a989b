// A picture of the "Dropbox" window connected to the loopback fake of the service, both
// lists filled, shown as a real window (run under an X server, e.g. xvfb-run -a):
//   cloud_storage_screenshot <folder>
// writes cloud-storage.png there.

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "CloudStorageWindow.h"
#include "DropboxFake.h"
#include "HttpClient.h"
#include "ModalRunner.h"
#include "UserDialogs.h"

namespace fs = std::filesystem;

// Returns 0 when the picture was saved, 1 when sign-in or saving failed and 2 without a folder
// argument. The folder must exist already, because saving the picture does not create it.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: cloud_storage_screenshot <folder>\n");
        return 2;
    }
    const fs::path out = argv[1];
    // The process id in the name keeps runs side by side out of each other's files.
    const fs::path folder = fs::temp_directory_path() / ("orvanta-cloudshot-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const auto& [name, size] : {std::pair{"Repertoire White.4MD", 1'482'752}, {"Repertoire Black.4MD", 903'168},
                                     {"Sicilian Najdorf.4MD", 356'352}})
        std::ofstream(folder / name, std::ios::binary) << std::string(std::size_t(size), 'e');

    dropboxtest::TDropboxFake fake;
    fake.AddFolder("/Ebooks");
    fake.AddFolder("/Ebooks/Openings");
    fake.AddFile("/Ebooks/Repertoire White.4MD", std::string(1'479'680, 'w'), "2026-11-28T18:42:10Z");
    fake.AddFile("/Ebooks/Openings/French Defence.4MD", std::string(622'592, 'f'), "2026-10-03T09:15:00Z");
    fake.AddFile("/Ebooks/Openings/Queen's Gambit.4MD", std::string(514'048, 'q'), "2026-09-21T20:05:44Z");
    fake.AddFile("/Training.4MD", std::string(204'800, 't'), "2026-12-01T07:30:00Z");
    setenv("ORVANTA_DROPBOX_APP_KEY", fake.fAppKey.c_str(), 1);
    for (const char* name : {"ORVANTA_DROPBOX_AUTHORIZE_SERVER", "ORVANTA_DROPBOX_API_SERVER", "ORVANTA_DROPBOX_CONTENT_SERVER"})
        setenv(name, fake.BaseUrl().c_str(), 1);
    setenv("ORVANTA_DROPBOX_REDIRECT_PORT", std::to_string(ClosedLoopbackPort()).c_str(), 1);

    QApplication app(argc, argv);
    ScriptedDialogs dialogs;
    UserDialogs* previous = SetUserDialogs(&dialogs);
    bool saved = false;
    {
        TCloudStorageWindow window;
        std::thread browser;
        // The sign-in page is fetched on another thread, because the window must stay free to
        // answer the redirect that the fetch ends in.
        window.fOpenURL = [&](const std::string& address) {
            browser = std::thread([address] {
                THttpClient b;
                b.FollowRedirects = true;
                b.Get(address);
            });
            return true;
        };
        // Stands in for the modal loop: Execute below reaches this function, which shows the
        // window, signs in, takes the picture and returns as if the dialog had been accepted.
        SetModalRunner([&](QDialog&) {
            window.show();
            if (!QTest::qWaitForWindowExposed(&window, 5000))
                std::fprintf(stderr, "waited in vain: the picture may show an earlier state\n");
            window.ConnectButton->click();
            // A std::thread destroyed while still joinable ends the program, so it is joined here,
            // before the block that owns it closes.
            if (browser.joinable())
                browser.join();
            window.CloudFilesTreeView->expandAll();
            // Selecting the file after the tree is expanded fills in its details for the picture.
            for (QTreeWidgetItem* node :
                 window.CloudFilesTreeView->findItems("Repertoire White.4MD", Qt::MatchExactly | Qt::MatchRecursive))
                window.CloudFilesTreeView->setCurrentItem(node);
            QTest::qWait(300);
            // The picture is only taken when the sign-in succeeded, so a disconnected window leads
            // to exit code 1.
            saved = window.IsAuthenticated() && window.grab().save(QString::fromStdString((out / "cloud-storage.png").string()));
            return int(QDialog::Accepted);
        });
        window.Execute("dropbox-window", folder.string() + "/", (folder / "Repertoire White.4MD").string());
        // The runner holds references to window and browser, so it is removed before both go out
        // of scope.
        SetModalRunner(nullptr);
    }
    SetUserDialogs(previous);
    fs::remove_all(folder);
    return saved ? 0 : 1;
}
