#pragma once
// What many test programs share: their one QApplication, whole files read and written as
// bytes, and the texts of the messages shown.

#include <QApplication>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "UserDialogs.h"

namespace testfiles {

// The program's QApplication, made on the first call with the given program name.
inline QApplication* TestApplication(const char* programName)
{
    static int argc = 1;
    static std::string name = programName;
    static char* argv[] = {name.data(), nullptr};
    static QApplication* app = QApplication::instance() ? qobject_cast<QApplication*>(QApplication::instance())
                                                        : new QApplication(argc, argv);
    return app;
}

inline std::string ReadText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes the bytes, making the folders on the way.
inline void WriteText(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// The texts of the messages and questions shown, in order.
inline std::vector<std::string> Texts(const std::vector<ScriptedDialogs::Shown>& shown)
{
    std::vector<std::string> texts;
    for (const auto& s : shown)
        texts.push_back(s.text);
    return texts;
}

// The refusal of a chosen file name that holds a line break.
inline constexpr const char* kLineBreakRefused =
    "This file name holds a line break, which the program's lists of files cannot keep. Please rename the file or "
    "choose another.";

} // namespace testfiles
