#pragma once
// Runs an outside tool for the tests (stockfish, pgn-extract) without a shell: the input
// text goes to its standard input through a temporary file, and its standard output (and
// optionally standard error) comes back as text.

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// The first executable of the candidates: absolute paths as they are, bare names looked up in PATH.
inline std::string FindProgram(std::initializer_list<const char*> candidates)
{
    for (const char* c : candidates) {
        std::string name = c;
        if (name.find('/') != std::string::npos) {
            if (access(name.c_str(), X_OK) == 0)
                return name;
            continue;
        }
        const char* path = std::getenv("PATH");
        std::string dirs = path ? path : "";
        std::size_t start = 0;
        while (start <= dirs.size()) {
            std::size_t end = dirs.find(':', start);
            if (end == std::string::npos)
                end = dirs.size();
            std::string full = dirs.substr(start, end - start) + "/" + name;
            if (end > start && access(full.c_str(), X_OK) == 0)
                return full;
            start = end + 1;
        }
    }
    return {};
}

// Runs program with args, feeding input; returns its output (stderr too when asked).
// The exit status goes to *status when given.
inline std::string RunProgram(const std::string& program, const std::vector<std::string>& args,
                              const std::string& input, bool withStderr = false, int* status = nullptr)
{
    char inName[] = "/tmp/orvanta-input-XXXXXX";
    int inFd = mkstemp(inName);
    if (inFd < 0)
        return {};
    std::size_t done = 0;
    while (done < input.size()) {
        ssize_t n = write(inFd, input.data() + done, input.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    lseek(inFd, 0, SEEK_SET);
    int out[2];
    if (pipe(out) != 0) {
        close(inFd);
        unlink(inName);
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inFd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (withStderr)
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(inFd);
    std::string text;
    if (spawned == 0) {
        char buffer[65536];
        ssize_t n;
        while ((n = read(out[0], buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        int st = 0;
        waitpid(pid, &st, 0);
        if (status)
            *status = st;
    }
    close(out[0]);
    unlink(inName);
    return text;
}
