#include "ChessEngineControllerUCIForMacintosh.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Utils.h"

extern char** environ;

namespace {

// How long one read waits for output, so the polling thread never sits in a pipe for
// long and can end soon after it is asked to.
constexpr int kReadWaitMilliseconds = 100;
// Most bytes taken from the pipe in one check.
constexpr std::size_t kMaxBytesPerCheck = 1 << 20;

void CloseFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void ClosePipe(TEnginePipe& pipe)
{
    CloseFd(pipe.ReadEnd);
    CloseFd(pipe.WriteEnd);
}

bool MakePipe(TEnginePipe& pipe)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    pipe.ReadEnd = fds[0];
    pipe.WriteEnd = fds[1];
    return true;
}

// Waits up to milliseconds for the child to end; true when it has been reaped.
bool ReapWithin(pid_t pid, int milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR))
            return true;   // ended, or not our child any more
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// An engine whose input is closed normally ends at once; one that does not is asked to
// end, then made to, and is always reaped so that no zombie is left.
void EndEngineProcess(pid_t pid)
{
    if (pid <= 0)
        return;
    if (ReapWithin(pid, 1000))
        return;
    ::kill(pid, SIGTERM);
    if (ReapWithin(pid, 1000))
        return;
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

TChessEngineControllerUCIForMacintosh::TChessEngineControllerUCIForMacintosh()
{
    std::lock_guard lock(fMutex);
    fNumberOfOverdrives = 0;
    fUCIInitialized = false;
    fUCIReady = false;
    ResetEngineValuesLocked();
}

TChessEngineControllerUCIForMacintosh::~TChessEngineControllerUCIForMacintosh()
{
    if (Connected())
        DisconnectViaPipes();
    ReleaseProcessAndPipes();
}

std::int32_t TChessEngineControllerUCIForMacintosh::GetNumberOfPipeChecks() const
{
    std::lock_guard lock(fMutex);
    return fNumberOfPipeChecks;
}

void TChessEngineControllerUCIForMacintosh::SendCommand(const std::string& theCommandString)
{
    TChessEngineControllerUCI::SendCommand(theCommandString);
    // Commands, like starting and ending the engine, come from the GUI thread only, so
    // the pipe cannot be closed while it is written to.
    int fd;
    {
        std::lock_guard lock(fMutex);
        fd = LPipeInput.WriteEnd;
    }
    if (fd < 0)
        return;
    const std::string bytes = theCommandString + "\n";
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;   // the engine has gone; SIGPIPE is ignored, so this is harmless
        written += static_cast<std::size_t>(n);
    }
}

void TChessEngineControllerUCIForMacintosh::CheckPipes()
{
    int fd;
    {
        std::lock_guard lock(fMutex);
        ++fNumberOfPipeChecks;
        if (!fConnected || LPipeOutput.ReadEnd < 0)
            return;
        fd = LPipeOutput.ReadEnd;
        ++fReadsInProgress;
    }

    std::string received;
    char chunk[65536];
    int wait = kReadWaitMilliseconds;
    while (received.size() < kMaxBytesPerCheck) {
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;   // the engine closed its output; nothing more to read
        received.append(chunk, static_cast<std::size_t>(n));
        wait = 0;
    }

    {
        std::lock_guard lock(fMutex);
        --fReadsInProgress;
        if (!received.empty()) {
            EngineOutputBuffer += received;
            fEngineSentSomething = true;
        }
    }
    fNoReadInProgress.notify_all();
    ProcessCommands();
}

bool TChessEngineControllerUCIForMacintosh::StartEngineViaPipes()
{
    // A write to an engine that has ended must not end the program.
    static std::once_flag ignoreSigpipe;
    std::call_once(ignoreSigpipe, [] { std::signal(SIGPIPE, SIG_IGN); });

    ReleaseProcessAndPipes();

    TEnginePipe input, output;
    int error = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (!MakePipe(input) || !MakePipe(output) || error < 0) {
        ClosePipe(input);
        ClosePipe(output);
        CloseFd(error);
        return false;
    }

    const std::string path = GetEngineFileName();
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, input.ReadEnd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output.WriteEnd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, error, STDERR_FILENO);
    // The engine starts with default signal handling and nothing blocked, whatever this
    // program (which ignores SIGPIPE) and the calling thread have set.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // No shell and no arguments: the file is run as it is named.
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);

    // The child's ends belong to the child now.
    CloseFd(input.ReadEnd);
    CloseFd(output.WriteEnd);
    if (spawned != 0) {
        ClosePipe(input);
        ClosePipe(output);
        CloseFd(error);
        return false;
    }

    std::lock_guard lock(fMutex);
    Task = pid;
    LPipeInput = input;
    LPipeOutput = output;
    LPipeError = error;
    fPipesConnected = true;
    return true;
}

void TChessEngineControllerUCIForMacintosh::DisconnectViaPipes()
{
    {
        std::unique_lock lock(fMutex);
        if (!fConnected)
            AssertionFailure("ChessEngineControllerUCIForMacintosh");
        fConnected = false;
    }
    ReleaseProcessAndPipes();
}

void TChessEngineControllerUCIForMacintosh::ReleaseProcessAndPipes()
{
    pid_t pid;
    TEnginePipe input, output;
    int error;
    {
        std::unique_lock lock(fMutex);
        fNoReadInProgress.wait(lock, [this] { return fReadsInProgress == 0; });
        pid = Task;
        input = LPipeInput;
        output = LPipeOutput;
        error = LPipeError;
        Task = -1;
        LPipeInput = {};
        LPipeOutput = {};
        LPipeError = -1;
    }
    // Closing its input tells the engine to end; closing its output keeps it from
    // blocking on a full pipe while it does.
    ClosePipe(input);
    ClosePipe(output);
    CloseFd(error);
    EndEngineProcess(pid);
}
