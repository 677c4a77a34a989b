// The ebook window's EPD file commands: append the current position to the chosen EPD file
// and empty that file.

#include <cstdio>
#include <filesystem>

#include "EbookWindow.h"
#include "Globals.h"
#include "Parser.h"
#include "UserDialogs.h"
#include "Utils.h"

namespace {

const char* const kEPDWriteProblem = "There was a problem writing to the EPD file.";

// The four EPD fields as one line, ended by one blank.
std::string EPDLine(std::string text)
{
    if (text.empty() || text.back() != ' ')
        text += ' ';
    return text + "\n";
}

} // namespace

void TEbookWindow::AddCurrentPositionToTheEPDFile()
{
    const std::string epd = fParser->GetEPDString();
    if (epd == fLastManuallyExportedEPDString) {
        ShowModalMessage("This position has already been added.");
        return;
    }
    const std::string& file = gPreferences.EPDFileName;
    std::FILE* out = std::fopen(file.c_str(), "ab");
    if (!out)
        out = std::fopen(file.c_str(), "wb");
    if (!out)
        throw EFileProblem(kEPDWriteProblem);
    const std::string line = EPDLine(epd);
    const bool written = std::fwrite(line.data(), 1, line.size(), out) == line.size();
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed)
        throw EFileProblem(kEPDWriteProblem);
    fLastManuallyExportedEPDString = epd;
}

void TEbookWindow::EmptyTheEPDFile()
{
    const std::string& file = gPreferences.EPDFileName;
    const std::string name = std::filesystem::path(file).filename().string();
    if (AskYesNoResult("Are you sure you want to empty the file?\r" + name) != TYesNoResult::kYes)
        return;
    fLastManuallyExportedEPDString.clear();
    std::FILE* out = std::fopen(file.c_str(), "wb");
    // A failure is named rather than passed over in silence.
    if (!out || std::fclose(out) != 0)
        ShowModalMessage(kEPDWriteProblem);
}
