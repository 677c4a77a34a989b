#include "SourcesFilePicker.h"

#include <QStringList>

#include <filesystem>

#include "IniFile.h"
#include "Utils.h"

namespace {
TSourcesFilePicker& Picker()
{
    static TSourcesFilePicker picker;
    return picker;
}
} // namespace

std::string RunSourcesFilePicker(const std::string& name, const TEbookFilePickerRequest& request, bool* refused)
{
    std::string chosen;
    if (Picker()) {
        chosen = Picker()(name, request);
    } else {
        const QStringList files = RunQtEbookFilePicker(request);
        if (!files.isEmpty())
            chosen = files.front().toStdString();
    }
    return RefuseNameWithLineBreak(chosen, refused);
}

std::string RefuseNameWithLineBreak(const std::string& chosen, bool* refused)
{
    if (refused)
        *refused = false;
    if (FitsOnOneIniLine(chosen))
        return chosen;
    if (refused)
        *refused = true;
    ShowModalMessage("This file name holds a line break, which the program's lists of files cannot keep. Please "
                     "rename the file or choose another.");
    return "";
}

TSourcesFilePicker SetSourcesFilePicker(TSourcesFilePicker picker)
{
    TSourcesFilePicker previous = std::move(Picker());
    Picker() = std::move(picker);
    return previous;
}

std::string FolderOf(const std::string& fileName)
{
    return std::filesystem::path(fileName).parent_path().string();
}
