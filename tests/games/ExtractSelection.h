#pragma once
// Which games of a real PGN file pgn-extract selects, as the byte offsets of the games in
// the file: every game it prints for a selection is found again in its print of the whole
// file, which is in file order, one game per offset (so games are compared, not counts).

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "GamesTestSupport.h"
#include "PGNReader.h"
#include "RunProgram.h"

namespace gamestest {

using Offsets = std::set<std::int64_t>;

// The games of a PGN text, each from its first tag line up to the next one.
inline std::vector<std::string> SplitGames(const std::string& text)
{
    std::vector<std::string> games;
    bool previousWasTag = false;
    std::size_t start = std::string::npos;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        const bool tag = text[at] == '[';
        if (tag && !previousWasTag) {
            if (start != std::string::npos)
                games.push_back(text.substr(start, at - start));
            start = at;
        }
        previousWasTag = tag;
        at = end;
    }
    if (start != std::string::npos)
        games.push_back(text.substr(start));
    return games;
}

// The value of a game's tag, empty when it has none.
inline std::string Tag(const std::string& game, const char* name)
{
    const std::string key = std::string("\n[") + name + " ";
    const std::size_t at = ("\n" + game).find(key);
    if (at == std::string::npos)
        return {};
    return TagValue(std::string_view(game).substr(at, game.find('\n', at) - at), 80);
}

class ExtractSelection {
public:
    // Reads the file and pgn-extract's print of all its games.
    bool Load(const fs::path& pgn)
    {
        fProgram = FindProgram({"/usr/games/pgn-extract", "pgn-extract"});
        if (fProgram.empty()) {
            ADD_FAILURE() << "pgn-extract is missing (Debian package pgn-extract)";
            return false;
        }
        fFile = pgn;
        fSource = ReadText(pgn);
        fGames = SplitGames(fSource);
        std::size_t at = 0;
        for (const std::string& game : fGames) {
            at = fSource.find(game, at);
            fOffsets.push_back(static_cast<std::int64_t>(at));
            at += game.size();
        }
        fPrinted = SplitGames(Run({}));
        EXPECT_EQ(fPrinted.size(), fGames.size());
        return fPrinted.size() == fGames.size();
    }
    // pgn-extract's print (long algebraic, one line of moves) with these arguments.
    std::string Run(std::vector<std::string> args, const fs::path& file = {}) const
    {
        std::vector<std::string> all = {"-s", "-Wlalg", "-w100000", "--nocomments", "--novars", "--nonags",
                                        "--keepbroken"};
        all.insert(all.end(), args.begin(), args.end());
        all.push_back(file.empty() ? fFile.string() : file.string());
        return RunProgram(fProgram, all, "");
    }
    // The offsets of the games pgn-extract selects with these arguments.
    Offsets Selected(const std::vector<std::string>& args) const
    {
        Offsets offsets;
        std::size_t j = 0;
        for (const std::string& game : SplitGames(Run(args))) {
            while (j < fPrinted.size() && fPrinted[j] != game)
                ++j;
            if (j == fPrinted.size()) {
                ADD_FAILURE() << "a game pgn-extract selects is not in its print of the file:\n" << game;
                break;
            }
            offsets.insert(fOffsets[j++]);
        }
        return offsets;
    }
    // The same, with the criteria (-t) or the line (-P -v, or -x for the position it
    // reaches) written to a file in folder.
    Offsets SelectedByTags(const fs::path& folder, const std::string& criteria) const
    {
        WriteText(folder / "criteria.txt", criteria);
        return Selected({"-t" + (folder / "criteria.txt").string()});
    }
    Offsets SelectedByLine(const fs::path& folder, const std::string& line) const
    {
        WriteText(folder / "line.txt", line + "\n");
        return Selected({"-P", "-v" + (folder / "line.txt").string()});
    }
    Offsets SelectedByPosition(const fs::path& folder, const std::string& line) const
    {
        WriteText(folder / "position.txt", line + "\n");
        return Selected({"-x" + (folder / "position.txt").string()});
    }
    // Every game of the file for which take(game text) holds.
    Offsets Where(const std::function<bool(const std::string&)>& take) const
    {
        Offsets offsets;
        for (std::size_t i = 0; i < fGames.size(); ++i)
            if (take(fGames[i]))
                offsets.insert(fOffsets[i]);
        return offsets;
    }
    // Index of the game at this offset, fGames.size() when none.
    std::size_t GameAt(std::int64_t offset) const
    {
        return static_cast<std::size_t>(std::find(fOffsets.begin(), fOffsets.end(), offset) - fOffsets.begin());
    }

    std::string fProgram;
    fs::path fFile;
    std::string fSource;
    std::vector<std::string> fGames;        // source text of each game
    std::vector<std::int64_t> fOffsets;     // byte offset of each game
    std::vector<std::string> fPrinted;      // pgn-extract's print of each game
};

} // namespace gamestest
