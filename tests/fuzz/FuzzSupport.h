#pragma once
// Shared by the fuzz targets: input as text, a scratch file per process, quiet dialogs.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

#include "UserDialogs.h"

namespace fuzz {

inline std::string_view Text(const std::uint8_t* data, std::size_t size)
{
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

// A file name of this process in the temporary folder (libFuzzer runs jobs as processes).
inline std::string ScratchFile(const char* name)
{
    const char* folder = std::getenv("TMPDIR");
    std::string base = folder && *folder ? folder : "/tmp";
    return base + "/orvanta-fuzz-" + std::to_string(::getpid()) + "-" + name;
}

inline void WriteFile(const std::string& path, std::string_view bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        std::abort();
    std::fclose(f);
}

// Messages are recorded and dropped; questions are answered No.
class QuietDialogs : public UserDialogs {
public:
    void ShowError(const std::string&) override { ++shown; }
    void ShowMessage(const std::string&) override { ++shown; }
    bool AskYesNo(const std::string&) override { return false; }
    TYesNoResult AskYesNoResult(const std::string&) override { return TYesNoResult::kNo; }
    bool AskOkAbort(const std::string&) override { return false; }
    int shown = 0;
};

inline QuietDialogs& InstallQuietDialogs()
{
    static QuietDialogs dialogs;
    SetUserDialogs(&dialogs);
    return dialogs;
}

// A finding: the message goes to stderr and the process aborts, so libFuzzer keeps the input.
[[noreturn]] inline void Fail(const std::string& what)
{
    std::fprintf(stderr, "fuzz finding: %s\n", what.c_str());
    std::abort();
}

} // namespace fuzz
