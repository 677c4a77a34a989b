/*
 * Opens an EPD file, reads it a line at a time while tracking the byte position, and turns that
 * position into a percentage. TEPDProgressShown ties a dialog's visibility to a scope.
 */
#include "EPDFileReading.h"

#include <filesystem>
#include <system_error>

#include <QCoreApplication>
#include <QDialog>

#include "GTypes.h"

std::int64_t OpenEPDFile(std::ifstream& file, const std::string& fileName)
{
    // Lets the same stream object be used for another file.
    file.close();
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(fileName, error);
    if (!error && !std::filesystem::is_directory(fileName, error))
        file.open(fileName, std::ios::binary);
    if (error || !file.is_open())
        throw EFileProblem("There was a problem opening this file\r" + fileName);
    if (size == 0) {
        file.close();
        throw EFileProblem("The file is empty. \r" + fileName);
    }
    return static_cast<std::int64_t>(size);
}

bool ReadEPDLine(std::ifstream& file, std::string& line, std::int64_t& bytesRead, std::int64_t fileSize)
{
    line.clear();
    if (!file.is_open() || file.peek() == std::char_traits<char>::eof())
        return false;
    char c;
    while (file.get(c)) {
        if (c == '\n')
            break;
        if (c == '\r') {
            // Takes CR LF as one line end, while a lone CR also ends a line.
            if (file.peek() == '\n')
                file.get(c);
            break;
        }
        line += c;
    }
    // A last line without a line end leaves the stream at its end, where no position is asked for;
    // the file size is used, giving 100 percent.
    const std::streamoff at = file.good() ? static_cast<std::streamoff>(file.tellg()) : -1;
    bytesRead = at >= 0 ? static_cast<std::int64_t>(at) : fileSize;
    return true;
}

int EPDProgressPercent(std::int64_t bytesRead, std::int64_t fileSize)
{
    if (fileSize <= 0)
        return 0;
    // 250 of 1000 bytes give 25.
    const std::int64_t percent = bytesRead * 100 / fileSize;
    return static_cast<int>(percent < 0 ? 0 : percent > 100 ? 100 : percent);
}

TEPDProgressShown::TEPDProgressShown(QDialog& dialog) : fDialog(dialog)
{
    fDialog.show();
}

TEPDProgressShown::~TEPDProgressShown()
{
    fDialog.hide();
    QCoreApplication::processEvents();
}
