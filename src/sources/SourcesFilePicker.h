#pragma once
// The file pickers of the watched-files and ICC dialogs: one replaceable routine, so tests
// answer a picker by its name without a modal window.

#include <functional>
#include <string>

#include "EbookWindowRegistry.h"

// name: the picker's name (e.g. "WatchPGNDialog"); returns the chosen file, "" on Cancel.
using TSourcesFilePicker = std::function<std::string(const std::string& name, const TEbookFilePickerRequest&)>;

// A chosen name with a line break is refused (RefuseNameWithLineBreak): "" comes back, and
// *refused is set when given.
std::string RunSourcesFilePicker(const std::string& name, const TEbookFilePickerRequest& request,
                                 bool* refused = nullptr);
// Installs a picker (an empty one restores the Qt file dialog) and returns the previous one.
TSourcesFilePicker SetSourcesFilePicker(TSourcesFilePicker picker);

// The folder part of a file name ("" when it has none).
std::string FolderOf(const std::string& fileName);
