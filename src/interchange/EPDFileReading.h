#pragma once
// What the EPD import and the EPD analysis run share in reading their file: opening it
// with its size, reading it line by line with the read position as progress, and the
// modeless progress dialog shown for the length of the job.

#include <cstdint>
#include <fstream>
#include <string>

class QDialog;

// Opens the file for reading and returns its size. A file that cannot be read raises
// EFileProblem "There was a problem opening this file\r" + name; an empty one
// "The file is empty. \r" + name.
std::int64_t OpenEPDFile(std::ifstream& file, const std::string& fileName);

// Reads the next line without its line end (LF, CR LF or CR); false at the end of the
// file. bytesRead becomes the read position after the line.
bool ReadEPDLine(std::ifstream& file, std::string& line, std::int64_t& bytesRead, std::int64_t fileSize);

// bytesRead × 100 / fileSize, within 0..100.
int EPDProgressPercent(std::int64_t bytesRead, std::int64_t fileSize);

// Shows a dialog modelessly and hides it again when the job ends, however it ends.
class TEPDProgressShown {
public:
    explicit TEPDProgressShown(QDialog& dialog);
    ~TEPDProgressShown();
    TEPDProgressShown(const TEPDProgressShown&) = delete;
    TEPDProgressShown& operator=(const TEPDProgressShown&) = delete;

private:
    QDialog& fDialog;
};
