#include "SourcesFilePicker.h"

#include <QStringList>

#include <filesystem>

namespace {
TSourcesFilePicker& Picker()
{
    static TSourcesFilePicker picker;
    return picker;
}
} // namespace

std::string RunSourcesFilePicker(const std::string& name, const TEbookFilePickerRequest& request)
{
    if (Picker())
        return Picker()(name, request);
    const QStringList chosen = RunQtEbookFilePicker(request);
    return chosen.isEmpty() ? std::string() : chosen.front().toStdString();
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
