#pragma once
// Shared helpers of the interchange tests: a scratch ebook, PGN text written to a file,
// positions found by replaying moves, candidates read back as SAN.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Book45.h"
#include "ChessPosition.h"
#include "PGNReader.h"
#include "Parser.h"
#include "PositionInformation.h"

class QApplication;
// The one application object of the widget tests (offscreen platform).
QApplication& TestApplication();

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    std::string File(const std::string& name) const { return (fPath / name).string(); }
    std::string WriteFile(const std::string& name, const std::string& text) const;

private:
    std::filesystem::path fPath;
};

// A new, open ebook in a scratch folder.
class ScratchBook {
public:
    ScratchBook();
    TBook45& operator*() { return fBook; }
    TBook45* operator->() { return &fBook; }
    TBook45* get() { return &fBook; }
    const ScratchFolder& Folder() const { return fFolder; }

private:
    ScratchFolder fFolder;
    TBook45 fBook;
};

// The board reached from fen (empty: the initial position) by the SAN moves.
ChessBoardType BoardAfter(const std::vector<std::string>& moves, const std::string& fen = "");
// The stored position of that board (comments in fComments).
TPositionInformation PositionAfter(TBook45& book, const std::vector<std::string>& moves, const std::string& fen = "");
// The SAN of the stored candidates of that position, in stored order (no check or capture signs).
std::vector<std::string> CandidatesAfter(TBook45& book, const std::vector<std::string>& moves,
                                         const std::string& fen = "");
