#pragma once
// The PGN files of the small and malformed data sets, for the identity tests that run on
// each of them, and a test's name made of a file's name.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

inline std::vector<std::string> SmallAndMalformedPgnFiles()
{
    std::vector<std::string> files;
    for (const char* folder : {"pgn-small", "malformed"})
        for (const auto& entry : std::filesystem::directory_iterator(std::string(ORVANTA_DATA_DIR) + "/" + folder))
            if (entry.path().extension() == ".pgn")
                files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// The file's name without its extension, every character but letters and digits made "_".
inline std::string DataFileTestName(const std::string& path)
{
    std::string name = std::filesystem::path(path).stem().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}
