/*
 * Works out folders and files from the environment, the XDG user-dirs file, /proc and the
 * preferences. The documents folder is read as raw text and then passed through NormaliseDir, so
 * that it can be compared with the home folder and extended by callers with "/...". The two
 * temporary-file functions read gPreferences.TemporaryFolder at each call and only build a path;
 * neither creates the file itself.
 */
#include "UserFolders.h"

#include "Globals.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string HomeDir()
{
    // getenv gives null for an unset variable, which must not reach the std::string constructor.
    const char* home = std::getenv("HOME");
    return home ? home : "";
}

// Expands a leading "$HOME" or "~" and drops trailing delimiters.
std::string NormaliseDir(std::string dir)
{
    // No shell has expanded these values. With HOME=/home/u, "$HOME/Docs/" becomes "/home/u/Docs".
    if (dir.starts_with("$HOME"))
        dir = HomeDir() + dir.substr(5);
    else if (dir.starts_with("~"))
        dir = HomeDir() + dir.substr(1);
    // The size test keeps a bare "/" from becoming empty.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

// XDG_DOCUMENTS_DIR="..." from the user-dirs file, or empty.
std::string DocumentsFromUserDirsFile()
{
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        config = xdg;
    else
        config = HomeDir() + "/.config";
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
    // A missing file yields no lines and ends in the empty result. The first matching line wins,
    // and its "$HOME" is left for NormaliseDir to expand.
    while (std::getline(in, line)) {
        if (!line.starts_with(kKey))
            continue;
        std::string value = line.substr(kKey.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

} // namespace

std::string GetUserDocumentsDir()
{
    std::string dir;
    if (const char* env = std::getenv("XDG_DOCUMENTS_DIR"); env && *env)
        dir = env;
    else
        dir = DocumentsFromUserDirsFile();
    dir = NormaliseDir(dir);
    // The user-dirs convention: a documents folder equal to home means "not set".
    if (dir.empty() || dir == NormaliseDir(HomeDir()))
        dir = NormaliseDir(HomeDir() + "/Documents");
    std::error_code ec;
    // A failure is ignored and the path returned all the same, so the folder need not exist
    // afterwards.
    fs::create_directories(dir, ec);
    return dir;
}

std::string GetProgramFolder()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return fs::current_path(ec).string();
    return exe.parent_path().string();
}

std::string FindExecutableOnPath(const std::string& name)
{
    std::string path;
    if (const char* env = std::getenv("PATH"))
        path = env;
    // Added last, so a match in a PATH folder wins over one here.
    path += ":/usr/games";
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        std::string dir = path.substr(start, end - start);
        start = end + 1;
        if (dir.empty())
            continue;
        std::string candidate = dir + "/" + name;
        // X_OK on a directory only means that it can be searched, so directories are ruled out
        // separately.
        if (::access(candidate.c_str(), X_OK) == 0 && !fs::is_directory(candidate))
            return candidate;
    }
    return {};
}

std::string FindDefaultUCIEngine()
{
    std::string found = FindExecutableOnPath("stockfish");
    return found.empty() ? "/usr/games/stockfish" : found;
}

std::string ProgramOwnTemporaryFile(const std::string& name)
{
    const std::filesystem::path folder = gPreferences.TemporaryFolder;
    if (folder.empty())
        throw EFileProblem("No temporary folder is set for " + name + ".");
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        std::filesystem::create_directories(folder, error);
        // create_directories leaves the mode to the umask, hence the chmod. Any failure throws
        // instead of falling back on the shared folder as ProgramTemporaryFile does.
        if (error || ::chmod(folder.c_str(), 0700) != 0)
            throw EFileProblem("The temporary folder could not be made: " + folder.string());
    }
    return (folder / name).string();
}

std::string ProgramTemporaryFile(const std::string& name)
{
    std::error_code error;
    std::filesystem::path folder = gPreferences.TemporaryFolder;
    if (folder.empty() || !std::filesystem::is_directory(folder, error))
        folder = std::filesystem::temp_directory_path(error);
    return (folder / name).string();
}
