#pragma once
// Helpers of the engine tests: a scripted fake engine in a temporary folder, waiting for
// a condition, reading files, and listing this process's child processes.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace enginetest {

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline std::vector<std::string> ReadLines(const std::filesystem::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// A fresh folder under the system temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-engine-XXXXXX").string();
        fPath = ::mkdtemp(pattern.data());
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(fPath, ignored);
    }
    const std::filesystem::path& Path() const { return fPath; }

private:
    std::filesystem::path fPath;
};

// The fake engine program under its own name in a temporary folder, with its script.
class FakeEngine {
public:
    explicit FakeEngine(const std::string& script)
    {
        fExecutable = fFolder.Path() / "engine";
        std::filesystem::create_symlink(ORVANTA_FAKE_ENGINE, fExecutable);
        std::ofstream(fExecutable.string() + ".script", std::ios::binary) << script;
    }
    std::string Path() const { return fExecutable.string(); }
    std::string Received() const { return ReadFile(fExecutable.string() + ".received"); }
    pid_t Pid() const { return static_cast<pid_t>(std::atoi(ReadFile(fExecutable.string() + ".pid").c_str())); }
    const std::filesystem::path& Folder() const { return fFolder.Path(); }

private:
    TempFolder fFolder;
    std::filesystem::path fExecutable;
};

// A well-behaved engine: a greeting at start, then the handshake.
inline const char* kPromptEngine = "@start\n>Fake Engine 1.0\n@uci\n>id name Fake Engine\n>id author Test Author\n>uciok\n@isready\n>readyok\n";

template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The processes whose parent is this process, zombies included.
inline std::vector<pid_t> ChildProcesses()
{
    std::vector<pid_t> children;
    const pid_t self = ::getpid();
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = ReadFile(entry.path() / "stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string state;
        long parent = 0;
        fields >> state >> parent;
        if (parent == self)
            children.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return children;
}

} // namespace enginetest
