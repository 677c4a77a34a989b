#pragma once
// Set-up shared by the programs run by hand beside the tests (pictures of windows, end-to-end
// runs as a new user): a scratch home folder, the positions and moves of a line, and an
// ebook made of a line.

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <optional>
#include <vector>

#include "Book45.h"
#include "Parser.h"

// A fresh home folder under the temporary folder, set as HOME with its Documents folder (and
// XDG_CONFIG_HOME inside it when asked); removed when the object goes. The update server is
// set empty, so the start-up's update check does not leave the machine.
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
        setenv("ORVANTA_UPDATE_SERVER", "", 1);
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

// An ebook of a line: each position with its next move as candidate, the line as its bookmark;
// the last position's candidates and comment lines as given (illegal candidates skipped), and
// the window sizes when given.
struct TLineEbook {
    std::vector<std::string> Line;
    std::vector<std::string> LastCandidates;
    std::vector<std::string> LastComments;
    std::optional<std::array<int, 10>> WindowSizes;
};

inline bool WriteLineEbook(const std::string& file, const TLineEbook& ebook)
{
    TPlayedLine played;
    if (!PlaySanLine(ebook.Line, played))
        return false;
    TBook45 book;
    book.CreateDatabase(file);
    book.OpenDatabase(file);
    for (std::size_t i = 0; i < played.Boards.size(); ++i) {
        TPositionInformation info;
        info.Board = played.Boards[i];
        std::vector<std::string> comments;
        if (i < played.Moves.size()) {
            info.NumberOfCandidates = 1;
            info.CandidateArray[1].Move = played.Moves[i];
        } else {
            for (const std::string& san : ebook.LastCandidates) {
                TChessParser last;
                last.SetBoard(played.Boards[i]);
                last.SetNotation(san);
                if (last.NotationIsLegal())
                    info.CandidateArray[++info.NumberOfCandidates].Move = last.GetChessMove();
            }
            comments = ebook.LastComments;
        }
        book.UpdateEverything(info, comments.empty() ? nullptr : &comments);
    }
    book.WriteBookmark(played.Boards[0], played.Moves.data(), static_cast<int>(played.Moves.size()));
    if (const auto& w = ebook.WindowSizes)
        book.SetNormalWindowSizePreferences((*w)[0], (*w)[1], (*w)[2], (*w)[3], (*w)[4], (*w)[5], (*w)[6], (*w)[7],
                                            (*w)[8], (*w)[9]);
    return true;
}
