#pragma once
// Set-up shared by the programs run by hand beside the tests (pictures of windows, end-to-end
// runs as a new user): a scratch home folder, and the positions and moves of a line.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "Parser.h"

// A fresh home folder under the temporary folder, set as HOME with its Documents folder (and
// XDG_CONFIG_HOME inside it when asked); removed when the object goes.
class TScratchHome {
public:
    explicit TScratchHome(const std::string& tag, bool ownConfigFolder = false)
        : fPath(std::filesystem::temp_directory_path() / ("orv_" + tag + "_" + std::to_string(::getpid())))
    {
        std::error_code ec;
        std::filesystem::remove_all(fPath, ec);
        std::filesystem::create_directories(fPath / "Documents");
        setenv("HOME", fPath.c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (fPath / "Documents").c_str(), 1);
        if (ownConfigFolder)
            setenv("XDG_CONFIG_HOME", (fPath / ".config").c_str(), 1);
    }
    ~TScratchHome()
    {
        std::error_code ec;
        std::filesystem::remove_all(fPath, ec);
    }
    TScratchHome(const TScratchHome&) = delete;
    TScratchHome& operator=(const TScratchHome&) = delete;

    const std::filesystem::path& Path() const { return fPath; }

private:
    std::filesystem::path fPath;
};

// The boards of a line in SAN from the initial position (the first before any move, one after
// each move) and its moves; false, with what was played so far, at an illegal move.
struct TPlayedLine {
    std::vector<ChessBoardType> Boards;
    std::vector<ChessMoveType> Moves;
};

inline bool PlaySanLine(const std::vector<std::string>& line, TPlayedLine& played)
{
    TChessParser parser;
    played.Boards = {*parser.GetBoard()};
    played.Moves.clear();
    for (const std::string& san : line) {
        parser.SetNotation(san);
        if (!parser.NotationIsLegal())
            return false;
        played.Moves.push_back(parser.GetChessMove());
        parser.MakeMoveNotation();
        played.Boards.push_back(*parser.GetBoard());
    }
    return true;
}
