/*
 * Turns a PGN file into one record per game, reading it line by line. Whether a brace comment or a
 * variation is open is remembered from line to line, so a line starting with a bracket counts as a
 * tag only outside both. Move lines are cut at spaces, tabs, dots, braces and parentheses, and a
 * local function decides for each piece whether it is a main-line move.
 */
#pragma once
// A tiny reader of plain PGN for fixtures: tag pairs and main-line move tokens. Comments,
// variations, NAGs, move numbers and results are skipped.

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

struct TestPgnGame {
    std::map<std::string, std::string> tags;
    std::vector<std::string> moves;
};

inline std::vector<TestPgnGame> ReadTestPgnGames(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<TestPgnGame> games;
    std::string line;
    bool inMoves = false;
    int depth = 0;        // variation nesting
    bool inComment = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!inComment && depth == 0 && !line.empty() && line[0] == '[') {
            // A blank line also sets inMoves, so a tag after a blank line starts a new game even
            // if no moves came between.
            if (inMoves || games.empty())
                games.emplace_back();
            inMoves = false;
            std::size_t sp = line.find(' ');
            std::size_t q1 = line.find('"');
            std::size_t q2 = line.rfind('"');
            // For [White "x"] sp is 6, giving the name "White" and the value "x", taken up to the
            // last quote.
            if (sp != std::string::npos && q1 != std::string::npos && q2 > q1)
                games.back().tags[line.substr(1, sp - 1)] = line.substr(q1 + 1, q2 - q1 - 1);
            continue;
        }
        if (games.empty())
            continue;
        inMoves = true;
        std::string token;
        auto flush = [&] {
            if (token.empty())
                return;
            std::string t = token;
            token.clear();
            if (depth > 0 || t[0] == '$' || t == "1-0" || t == "0-1" || t == "1/2-1/2" || t == "*")
                return;
            std::size_t dot = t.find_last_of('.');
            if (dot != std::string::npos)
                t = t.substr(dot + 1);
            // Drops pieces beginning with a digit, such as a move number without a dot.
            if (!t.empty() && !(t[0] >= '0' && t[0] <= '9'))
                games.back().moves.push_back(t);
        };
        for (char c : line) {
            if (inComment) {
                if (c == '}')
                    inComment = false;
                continue;
            }
            if (c == '{') {
                flush();
                inComment = true;
            } else if (c == '(') {
                flush();
                ++depth;
            } else if (c == ')') {
                flush();
                --depth;
            } else if (c == ' ' || c == '\t' || c == '.') {
                // In "12.e4" the dot discards "12", and "e4" starts a new token.
                if (c == '.') {
                    token.clear();   // a move number
                    continue;
                }
                flush();
            } else {
                token.push_back(c);
            }
        }
        flush();
    }
    return games;
}
