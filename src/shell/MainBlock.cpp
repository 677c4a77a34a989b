/*
 * Takes the program from the splash screen to its exit code and turns quit signals into an
 * ordinary window close. The signal handler writes one byte to a socket pair; a notifier that
 * RunMainBlock puts on the other end closes the main window from inside the event loop.
 * InstallQuitSignalHandlers has to be called first, since the notifier is made only when the pair
 * exists.
 */
#include "MainBlock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

#include "MainWindow.h"
#include "SplashScreenDialog.h"

namespace {

constexpr int kSplashScreenMs = 1500;

int gQuitSignalSocket[2] = {-1, -1};

void QuitSignalHandler(int)
{
    // A signal handler may call only async-signal-safe functions: write is one, a Qt call is not.
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(gQuitSignalSocket[0], &byte, 1);
}

// The splash stays for its time; it may paint meanwhile, but no input is handled.
void ShowSplashScreenFor(QApplication& app, TSplashScreenDialog& splash, int milliseconds)
{
    splash.show();
    app.processEvents();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        app.processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers,
                          static_cast<int>(milliseconds - clock.elapsed()));
}

} // namespace

void InstallQuitSignalHandlers()
{
    if (gQuitSignalSocket[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gQuitSignalSocket) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = QuitSignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

int RunMainBlock(QApplication& app)
{
    auto splash = std::make_unique<TSplashScreenDialog>();
    ShowSplashScreenFor(app, *splash, kSplashScreenMs);

    auto mainForm = std::make_unique<TORVMainForm>();

    splash->hide();
    splash->close();
    splash.reset();

    if (mainForm->ProgramAborted())
        return 1;

    // A signal that came during start-up still has its byte waiting in the socket, so the window
    // closes once the event loop runs.
    std::unique_ptr<QSocketNotifier> quitNotifier;
    if (gQuitSignalSocket[1] >= 0) {
        quitNotifier = std::make_unique<QSocketNotifier>(gQuitSignalSocket[1], QSocketNotifier::Read);
        QPointer<TORVMainForm> form = mainForm.get();
        QObject::connect(quitNotifier.get(), &QSocketNotifier::activated, [form] {
            char buffer[16];
            // The socket does not block, so the loop ends when it is drained, and several waiting
            // signals lead to one close.
            while (::read(gQuitSignalSocket[1], buffer, sizeof buffer) > 0) {
            }
            if (form)
                form->close();
        });
    }

    mainForm->show();
    mainForm->activateWindow();
    const int exitCode = app.exec();
    quitNotifier.reset();
    mainForm.reset();
    return exitCode;
}
