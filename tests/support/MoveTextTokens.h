#pragma once
// A small PGN movetext tokenizer for the tests and benchmarks: splits a PGN text into
// games, keeps the tag pairs and yields the move tokens of the main line and of the
// variations, in file order. Comments ({...} and ; to the line end), escape lines (%),
// NAGs ($n), move numbers and results are skipped. Tokens are views into the text.

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

struct MoveTextToken {
    enum Kind : unsigned char { kMove, kVariationStart, kVariationEnd };
    Kind kind = kMove;
    std::string_view text;   // the move as written (kMove only)
    std::size_t line = 0;    // 1-based line of the token
};

struct MoveTextGame {
    std::size_t line = 0;   // line where the game starts
    std::size_t offset = 0; // byte where the game starts
    std::vector<std::pair<std::string_view, std::string_view>> tags;
    std::vector<MoveTextToken> tokens;
    std::string_view result;

    std::string_view Tag(std::string_view name) const
    {
        for (const auto& [n, v] : tags)
            if (n == name)
                return v;
        return {};
    }
};

class MoveTextReader {
public:
    explicit MoveTextReader(std::string_view text) : fText(text) {}

    // Reads the next game into `game`; false when the text holds no further game.
    bool NextGame(MoveTextGame& game)
    {
        game.line = 0;
        game.offset = 0;
        game.tags.clear();
        game.tokens.clear();
        game.result = {};
        bool any = false;
        bool inMoves = false;
        int depth = 0;
        const std::size_t n = fText.size();
        auto start = [&] {
            if (!any) {
                any = true;
                game.line = fLine;
                game.offset = fPos;
            }
        };
        while (fPos < n) {
            const char c = fText[fPos];
            if (c == '\n') {
                ++fLine;
                ++fPos;
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++fPos;
                continue;
            }
            const bool lineStart = fPos == 0 || fText[fPos - 1] == '\n';
            if ((c == '%' && lineStart) || c == ';') {
                SkipToLineEnd();
                continue;
            }
            if (c == '{') {
                while (fPos < n && fText[fPos] != '}') {
                    if (fText[fPos] == '\n')
                        ++fLine;
                    ++fPos;
                }
                if (fPos < n)
                    ++fPos;
                continue;
            }
            if (c == '[' && depth == 0) {
                if (inMoves)
                    return true;   // the next game's tags: this one ended without a result
                start();
                ReadTag(game);
                continue;
            }
            start();
            inMoves = true;
            if (c == '(') {
                ++depth;
                game.tokens.push_back({MoveTextToken::kVariationStart, {}, fLine});
                ++fPos;
                continue;
            }
            if (c == ')') {
                if (depth > 0) {
                    --depth;
                    game.tokens.push_back({MoveTextToken::kVariationEnd, {}, fLine});
                }
                ++fPos;
                continue;
            }
            if (c == '$') {
                ++fPos;
                while (fPos < n && fText[fPos] >= '0' && fText[fPos] <= '9')
                    ++fPos;
                continue;
            }
            const std::size_t begin = fPos;
            while (fPos < n && !IsTerminator(fText[fPos]))
                ++fPos;
            std::string_view word = fText.substr(begin, fPos - begin);
            if (word.empty()) {
                ++fPos;   // a stray "}" or "]"
                continue;
            }
            if (word == "1-0" || word == "0-1" || word == "1/2-1/2" || word == "*") {
                if (depth == 0) {
                    game.result = word;
                    return true;
                }
                continue;
            }
            // Move numbers: "12." "12..." and "1.e4" with the move attached.
            if (word[0] >= '0' && word[0] <= '9') {
                std::size_t i = 0;
                while (i < word.size() && word[i] >= '0' && word[i] <= '9')
                    ++i;
                if (i == word.size())
                    continue;
                if (word[i] == '.')
                    word.remove_prefix(i);
            }
            while (!word.empty() && word[0] == '.')
                word.remove_prefix(1);
            if (word.empty() || IsGlyphOnly(word))
                continue;
            game.tokens.push_back({MoveTextToken::kMove, word, fLine});
        }
        return any;
    }

private:
    static bool IsTerminator(char c)
    {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '{' || c == '}' || c == '(' || c == ')'
               || c == ';' || c == '$' || c == '[' || c == ']';
    }
    // An annotation written apart from its move ("e4 !?").
    static bool IsGlyphOnly(std::string_view w)
    {
        for (char c : w)
            if (c != '!' && c != '?')
                return false;
        return true;
    }
    void SkipToLineEnd()
    {
        while (fPos < fText.size() && fText[fPos] != '\n')
            ++fPos;
    }
    void ReadTag(MoveTextGame& game)
    {
        std::size_t end = fText.find('\n', fPos);
        if (end == std::string_view::npos)
            end = fText.size();
        std::string_view line = fText.substr(fPos, end - fPos);
        fPos = end;
        line.remove_prefix(1);
        std::size_t i = 0;
        while (i < line.size() && line[i] == ' ')
            ++i;
        std::size_t nameEnd = i;
        while (nameEnd < line.size() && line[nameEnd] != ' ' && line[nameEnd] != '"' && line[nameEnd] != ']')
            ++nameEnd;
        std::string_view name = line.substr(i, nameEnd - i);
        // The value runs from the first to the last quote, so inner quotes stay in it.
        std::size_t q1 = line.find('"', nameEnd);
        std::size_t q2 = line.rfind('"');
        std::string_view value;
        if (q1 != std::string_view::npos && q2 != std::string_view::npos && q2 > q1)
            value = line.substr(q1 + 1, q2 - q1 - 1);
        game.tags.emplace_back(name, value);
    }

    std::string_view fText;
    std::size_t fPos = 0;
    std::size_t fLine = 1;
};
