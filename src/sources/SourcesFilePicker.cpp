/*
 * Routes each file request to an installed picker or, when none is set, to the Qt dialog, and
 * filters the answer in one place.
 */
#include "SourcesFilePicker.h"

#include <QStringList>

#include <filesystem>

#include "Utils.h"

namespace {
// The function-local static is built on first use, so callers never meet an unconstructed picker.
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
    // Answers from either route pass through this test.
    return RefuseNameWithLineBreak(chosen, refused);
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
