/*
 * Turns PGN bytes from a file or from memory into move tokens, tag lines and re-flowed comments,
 * and holds the rules that give meaning to their text. Bytes pass through one block buffer:
 * Advance steps through it and ReadMoreCharacters refills it, turning lone carriage returns into
 * line feeds before any rule sees them. The parsing methods share the read position, the end flag
 * and the line counter, so each must leave the reader where the next one expects it. After a "{"
 * token the caller goes on with ReadEmbeddedComment, after ";" with TreatRestOfLineAsComment, and
 * at a header with ReadTagLine. The free functions below the reader keep no state and work on text
 * already cut out.
 */
#include "PGNReader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "Utils.h"

TPGNReader::TPGNReader(TPGNReaderSettings settings) : fSettings(settings)
{
    // A block of zero bytes would make every read return nothing, which ReadMoreCharacters takes
    // for the end of the file.
    if (fSettings.BlockSize == 0)
        fSettings.BlockSize = 1;
    fBuffer.resize(fSettings.BlockSize);
}

TPGNReader::~TPGNReader() { Close(); }

void TPGNReader::Close()
{
    if (fFile)
        std::fclose(fFile);
    fFile = nullptr;
    fText.clear();
    fTextPos = 0;
    fFromText = false;
    // With the end flag set, Current gives -1 and the parsing loops stop at once, so a closed
    // reader acts like an empty one.
    fAtEndOfFile = true;
    // fLast must be 0 before another source is opened: ReadMoreCharacters would otherwise take the
    // old buffer's last byte as the byte before the new first block.
    fCurrent = fLast = 0;
}

bool TPGNReader::Open(const std::string& fileName)
{
    // Closing first means that a failed Open leaves the reader empty, not on the former file.
    Close();
    std::error_code ec;
    auto size = std::filesystem::file_size(fileName, ec);
    if (ec)
        return false;
    fFile = std::fopen(fileName.c_str(), "rb");
    if (!fFile)
        return false;
    fFileSizeInBytes = static_cast<std::int64_t>(size);
    fBytesReadSoFar = 0;
    fBlockStart = 0;
    fAtEndOfFile = false;
    CurrentTextFileLine = 1;
    ReachedNextHeader = false;
    fTextStart = 0;
    fByteBeforeBlock = '\n';
    ReadMoreCharacters();
    // A UTF-8 byte-order mark is not text.
    if (fLast >= 3 && std::memcmp(fBuffer.data(), "\xEF\xBB\xBF", 3) == 0) {
        Advance();
        Advance();
        Advance();
        // The byte before offset 3 belongs to the mark and is no line feed; without this,
        // AtLineStart would miss a "[" that directly follows the mark.
        fTextStart = 3;
    }
    return true;
}

void TPGNReader::OpenText(std::string text)
{
    Close();
    fText = std::move(text);
    fFromText = true;
    if (fText.starts_with("\xEF\xBB\xBF"))
        fTextPos = 3;
    fFileSizeInBytes = static_cast<std::int64_t>(fText.size());
    // Counting starts behind a byte-order mark, so Offset gives positions in the whole text, as it
    // does for a file.
    fBytesReadSoFar = static_cast<std::int64_t>(fTextPos);
    fBlockStart = 0;
    fAtEndOfFile = false;
    CurrentTextFileLine = 1;
    ReachedNextHeader = false;
    fTextStart = static_cast<std::int64_t>(fTextPos);
    fByteBeforeBlock = '\n';
    ReadMoreCharacters();
}

// Replaces the used-up block with the next one. A 10-byte source with BlockSize 4 gives blocks of
// 4, 4 and 2 bytes at offsets 0, 4 and 8; only the fourth call, which gets 0 bytes, sets the end
// flag. A short block is therefore not the end.
void TPGNReader::ReadMoreCharacters()
{
    // Saved before the buffer is overwritten, since AtLineStart needs it when the current byte is
    // the first of a block. At the very first read fLast is 0 and the preset line feed stays.
    if (fLast > 0)
        fByteBeforeBlock = fBuffer[fLast - 1];
    std::size_t n = 0;
    if (fFromText) {
        n = std::min(fSettings.BlockSize, fText.size() - fTextPos);
        std::memcpy(fBuffer.data(), fText.data() + fTextPos, n);
        fTextPos += n;
    } else if (fFile) {
        n = std::fread(fBuffer.data(), 1, fSettings.BlockSize, fFile);
    }
    // Taken before the count grows, so it is the offset of this block's first byte. At the end it
    // equals the bytes read, and Offset then gives that total.
    fBlockStart = fBytesReadSoFar;
    fCurrent = 0;
    fLast = n;
    fBytesReadSoFar += static_cast<std::int64_t>(n);
    if (n == 0)
        fAtEndOfFile = true;
    TranslateLoneCarriageReturns();
}

int TPGNReader::PeekNextByte()
{
    if (fFromText)
        return fTextPos < fText.size() ? static_cast<unsigned char>(fText[fTextPos]) : -1;
    if (!fFile)
        return -1;
    const int c = std::fgetc(fFile);
    // The byte goes back into the stream so that the next fread delivers it as the first byte of
    // the following block.
    if (c != EOF)
        std::ungetc(c, fFile);
    return c == EOF ? -1 : c;
}

void TPGNReader::TranslateLoneCarriageReturns()
{
    // Files with old line ends end each line with a carriage return alone: it is read as a
    // line feed, in place, so offsets stay those of the file. Before a line feed it stays,
    // and the token and tag rules pass over it as before.
    char* const begin = fBuffer.data();
    char* const end = begin + fLast;
    for (char* p = begin; (p = static_cast<char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)))); ++p) {
        // When the carriage return is the last byte of the block, its partner may open the next
        // one, so that byte is peeked at. At the end of the source the peek gives -1 and the
        // carriage return becomes a line feed.
        const int next = p + 1 < end ? static_cast<unsigned char>(p[1]) : PeekNextByte();
        if (next != '\n')
            *p = '\n';
    }
}

bool TPGNReader::AtLineStart() const
{
    if (Offset() <= fTextStart)
        return true;
    return (fCurrent > 0 ? fBuffer[fCurrent - 1] : fByteBeforeBlock) == '\n';
}

// Cuts one token. "12. Nf3)" comes out as "12", an empty token for the blank after the point,
// "Nf3" and ")". Callers must expect empty snippets: they also stand for a skipped "%" line, a
// header and the end of the file.
void TPGNReader::GetAMoveSnippet(std::string& snippet)
{
    snippet.clear();
    if (fAtEndOfFile)
        return;
    int c = Current();
    // These four are tokens by themselves when they stand first. The reader is left just behind
    // them, which is where ReadEmbeddedComment has to start after "{".
    if (c == '(' || c == ')' || c == '{' || c == ';') {
        snippet.push_back(static_cast<char>(c));
        Advance();
        return;
    }
    if (c == '[' || c == '%') {
        // Nothing of a header is consumed, so a further call returns the same empty snippet until
        // the caller reads the tag line.
        if (AtLineStart()) {
            // A tag line begins the next game; a "%" line is no text of the game.
            if (c == '[')
                ReachedNextHeader = true;
            else
                TreatRestOfLineAsComment();
            return;
        }
        // A "[" inside a line ("[%clk 0:01:00]") is a token that is no move.
    }
    for (;;) {
        c = Current();
        bool ended = false;
        if (c == '\n') {
            ended = true;
            // The counter is raised before the callback runs, so the callback sees the number of
            // the line about to begin.
            ++CurrentTextFileLine;
            if (OnTokenLineFeed)
                OnTokenLineFeed();
        } else if (c == ' ' || c == '(' || c == ')' || c == '.' || c == '\0') {
            ended = true;
        } else if (c != '\r') {
            snippet.push_back(static_cast<char>(c));
        }
        // "(" and ")" stay to become the next token.
        if (c != '(' && c != ')')
            Advance();
        // A longer run is split, not dropped: 300 bytes without a separator give a token of 255
        // and one of 45. The end flag is tested because the Advance above may have used up the
        // last byte, after which Current gives -1.
        if (ended || fAtEndOfFile || snippet.size() >= kMaxTokenLength)
            return;
    }
}

void TPGNReader::AdvanceToNextHeader()
{
    // The rest of a game is passed over by the rules of its moves: comments in braces, ";"
    // comments to the end of their line and "%" lines are not searched for "[" or "{".
    while (!fAtEndOfFile) {
        const int c = Current();
        if (c == '[' && AtLineStart())
            return;
        // The brace is stepped over first, as ReadEmbeddedComment expects. It counts the line
        // feeds inside the comment itself, so they are not counted again here.
        if (c == '{') {
            Advance();
            ReadEmbeddedComment(nullptr);
            continue;
        }
        if (c == ';' || (c == '%' && AtLineStart())) {
            // The line feed stays current and is counted by the next pass of the loop.
            TreatRestOfLineAsComment();
            continue;
        }
        if (c == '\n')
            ++CurrentTextFileLine;
        Advance();
    }
}

void TPGNReader::ReadTagLine(std::string& line)
{
    line.clear();
    while (!fAtEndOfFile) {
        const char* begin = fBuffer.data() + fCurrent;
        const char* end = fBuffer.data() + fLast;
        // Searches a whole block at a time; a line that crosses a block border is put together
        // from several pieces.
        const char* lf = static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
        if (lf) {
            line.append(begin, lf);
            // Moves onto the line feed and lets Advance step over it, so that a refill happens if
            // it was the last byte of the block.
            fCurrent += static_cast<std::size_t>(lf - begin);
            Advance();
            break;
        }
        line.append(begin, end);
        // Standing on the last byte forces the following Advance to load the next block. fLast is
        // at least 1 here because the end flag is not set.
        fCurrent = fLast - 1;
        Advance();
    }
    ++CurrentTextFileLine;
}

void TPGNReader::TreatRestOfLineAsComment()
{
    while (!fAtEndOfFile && Current() != '\n')
        Advance();
}

void TPGNReader::ReadEmbeddedComment(std::vector<std::string>* lines)
{
    fComment.clear();
    while (!fAtEndOfFile) {
        const char* begin = fBuffer.data() + fCurrent;
        const char* end = fBuffer.data() + fLast;
        // Braces do not nest: the first "}" closes the comment. If there is none, the comment runs
        // to the end of the source.
        const char* close = static_cast<const char*>(std::memchr(begin, '}', static_cast<std::size_t>(end - begin)));
        const char* stop = close ? close : end;
        // Counted even when the text is thrown away, so line numbers stay right while games are
        // skipped.
        CurrentTextFileLine += std::count(begin, stop, '\n');
        if (lines)
            fComment.append(begin, stop);
        if (close) {
            fCurrent += static_cast<std::size_t>(close - begin);
            Advance();   // over "}"
            break;
        }
        fCurrent = fLast - 1;
        Advance();
    }
    // Converted only once the whole comment is gathered; a UTF-8 sequence split between two blocks
    // would otherwise be read as separate Windows-1252 bytes.
    if (lines)
        ReflowComment(PGNTextToUTF8(fComment), *lines);
}

// --- value rules -------------------------------------------------------------------------

TPGNTag ClassifyTagLine(std::string_view line)
{
    // The blank in each prefix keeps longer names apart: "[EventDate " and "[WhiteElo " do not
    // match and give kOther.
    static constexpr std::pair<std::string_view, TPGNTag> kTags[] = {
        {"[Event ", TPGNTag::kEvent}, {"[Site ", TPGNTag::kSite},   {"[Date ", TPGNTag::kDate},
        {"[Round ", TPGNTag::kRound}, {"[White ", TPGNTag::kWhite}, {"[Black ", TPGNTag::kBlack},
        {"[Result ", TPGNTag::kResult}, {"[FEN ", TPGNTag::kFEN},     {"[ECO ", TPGNTag::kECO},
    };
    for (const auto& [prefix, tag] : kTags)
        if (line.starts_with(prefix))
            return tag;
    return TPGNTag::kOther;
}

// In [Site "Oslo"] the quotes stand at 6 and 11, which gives the 4 bytes from 7. The result is
// empty when a quote is missing, and it points into line, so it must not outlive it.
static std::string_view QuotedPart(std::string_view line)
{
    std::size_t a = line.find('"');
    if (a == std::string_view::npos)
        return {};
    std::size_t b = line.find('"', a + 1);
    if (b == std::string_view::npos)
        return {};
    return line.substr(a + 1, b - a - 1);
}

std::string TagValue(std::string_view line, std::size_t maxLength)
{
    // Conversion comes before the cut because it can lengthen the text: one Windows-1252 byte
    // becomes two or three bytes, and maxLength limits the UTF-8 form.
    std::string text = PGNTextToUTF8(QuotedPart(line));
    text.resize(Utf8CutLength(text, maxLength));
    return text;
}

// Length of the valid UTF-8 sequence that begins at s[i] (a byte of 0x80 or more); 0 when
// none begins there.
static std::size_t Utf8SequenceLength(std::string_view s, std::size_t i)
{
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len;
    std::uint32_t cp;
    // 0xC0 and 0xC1 could only begin over-long forms and bytes from 0xF5 only values above
    // 0x10FFFF, so they begin no sequence. Neither does a continuation byte.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + len > s.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 through 0x82 to 0x20AC.
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses values written with more bytes than they need, values beyond the Unicode range and
    // surrogates.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

// Three bytes are enough here, since the caller passes a 16-bit table entry or a single byte. 0xE9
// becomes C3 A9, 0x20AC becomes E2 82 AC.
static void AppendUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string PGNTextToUTF8(std::string_view bytes)
{
    // Windows-1252 bytes 0x80..0x9F; the five it leaves undefined become U+FFFD.
    static constexpr std::uint16_t k1252[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
    };
    // Byte by byte: valid UTF-8 sequences are kept, every other byte is read as Windows-1252.
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
        } else if (const std::size_t len = Utf8SequenceLength(bytes, i)) {
            out.append(bytes.substr(i, len));
            i += len;
        } else {
            // From 0xA0 on, a Windows-1252 byte equals its Unicode code point; only 0x80 to 0x9F
            // need the table.
            AppendUtf8(out, c < 0xA0 ? k1252[c - 0x80] : c);
            ++i;
        }
    }
    return out;
}

// Needs the raw bytes: PGNTextToUTF8 would turn the single byte 0xAB into C2 AB, which matches no
// entry. The comparison is exact, so "Draw" or "*" gives kNoRate.
InformantRateType ResultInformantRate(std::string_view v)
{
    static constexpr std::string_view kWhite[] = {"1-0", "(1-0)"};
    static constexpr std::string_view kBlack[] = {"0-1", "(0-1)"};
    // "\xAB" is the one-half sign of code page 437, "\xC2\xBD" the UTF-8 one.
    static constexpr std::string_view kDraw[] = {
        "1/2-1/2", "1/2", "draw", "(1/2-1/2)", "(1/2)", "(draw)",
        "\xAB-\xAB", "(\xAB-\xAB)", "\xC2\xBD-\xC2\xBD", "(\xC2\xBD-\xC2\xBD)", "\xC2\xBD", "(\xC2\xBD)",
    };
    for (auto s : kWhite)
        if (v == s)
            return kWhiteWins;
    for (auto s : kBlack)
        if (v == s)
            return kBlackWins;
    for (auto s : kDraw)
        if (v == s)
            return kEqual;
    return kNoRate;
}

std::string NormalizePGNDate(std::string_view date)
{
    std::string d;
    for (char c : date)
        if (c != '.')
            d.push_back(c);
    std::erase(d, '?');
    if (d.size() == 8)
        return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2);
    if (d.size() == 6)
        return d.substr(0, 4) + "-" + d.substr(4, 2);
    return d;
}

bool ReadNAG(std::string_view token, int& number)
{
    if (token.starts_with('$'))
        token.remove_prefix(1);
    if (token.empty())
        return false;
    const char* first = token.data();
    const char* last = first + token.size();
    if (*first == '+')
        return false;
    auto [ptr, ec] = std::from_chars(first, last, number);
    // The number must fill the token and fit an int. "14x" returns false although number has
    // already been set to 14, so use number only after true.
    return ec == std::errc() && ptr == last;
}

DiacriticType NAGGlyph(int n)
{
    switch (n) {
    case 1: return kDiacriticGood;
    case 2: return kDiacriticMistake;
    case 3: return kDiacriticBrilliant;
    case 4: return kDiacriticBlunder;
    case 5: return kDiacriticInteresting;
    case 6: return kDiacriticDubious;
    default: return kDiacriticNone;
    }
}

// No number gives a result both here and in NAGGlyph, so a caller may ask both; 8 and 9 give none
// in either.
InformantRateType NAGAssessment(int n)
{
    switch (n) {
    case 10: case 11: case 12: return kEqual;
    case 13: return kUnclear;
    case 14: return kWhiteAd;
    case 15: return kBlackAd;
    case 16: return kWhiteBetter;
    case 17: return kBlackBetter;
    case 18: case 20: return kWhiteWins;
    case 19: case 21: return kBlackWins;
    case 44: case 45: case 46: case 47: return kWithCompensation;
    default: return kNoRate;
    }
}

bool CandidatesHoldMove(const ChessMoveType& move, int count, const TCandidateArray& candidates)
{
    // Candidates are counted from 1, so slot 0 is not looked at and a count of 0 gives false.
    for (int i = 1; i <= count; ++i) {
        const ChessMoveType& c = candidates[i].Move;
        if (c.FromSquare == move.FromSquare && c.ToSquare == move.ToSquare && c.PromotionPiece == move.PromotionPiece)
            return true;
    }
    return false;
}

bool CleanMoveToken(std::string_view token, Str255& cleaned)
{
    while (!token.empty() && (token.back() == '!' || token.back() == '?'))
        token.remove_suffix(1);
    // Measured after the marks are dropped: "exd8=Q+!?" has 9 bytes, of which 7 remain and pass.
    if (token.empty() || token.size() > 7)
        return false;
    static constexpr std::string_view kFirst = "abcdefgh0OoBKNQR";
    if (kFirst.find(token[0]) == std::string_view::npos)
        return false;
    // cleaned is written before the last tests, so it can hold text even when the result is false.
    cleaned = token;
    CleanUpNotation(cleaned, 'K', 'Q', 'R', 'B', 'N');
    if (cleaned.size() < 2)
        return false;
    char last = cleaned[cleaned.size() - 1];
    return last == 'B' || last == 'N' || last == 'Q' || last == 'R' || last == 'O' || (last >= '1' && last <= '8');
}

// Collects characters into a word that keeps its trailing blank, and puts each finished word on
// the current line or a new one. Empty text gives no lines.
void ReflowComment(std::string_view text, std::vector<std::string>& lines)
{
    lines.clear();
    std::string word;
    std::size_t wordLength = 0;   // in characters
    std::size_t lastLineLength = 0;
    bool blankLine = false;
    auto flushWord = [&] {
        if (lines.empty()) {
            lines.emplace_back();
            lastLineLength = 0;
        }
        // The trailing blank counts: on a line of 70 characters "e4 " still fits with 73, while
        // "Nf3 " would make 74 and opens a new line.
        if (wordLength + lastLineLength > TPGNReader::kCommentLineLength) {
            lines.emplace_back();
            lastLineLength = 0;
        }
        lines.back() += word;
        lastLineLength += wordLength;
        word.clear();
        wordLength = 0;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        // One character: a UTF-8 sequence.
        std::size_t len = 1;
        // Continuation bytes stay with their first byte, so the limits count characters and no
        // character is torn apart.
        while (i + len < text.size() && (static_cast<unsigned char>(text[i + len]) & 0xC0) == 0x80)
            ++len;
        std::string_view c = text.substr(i, len);
        i += len;
        const bool lineFeed = c == "\n";
        const bool blank = c == " ";
        if (!lineFeed && c != "\r") {
            // Characters past the limit are dropped until the word ends.
            if (wordLength < TPGNReader::kMaxCommentWordLength) {
                word += c;
                ++wordLength;
            }
            if (!blank)
                blankLine = false;
        }
        if (lineFeed || blank) {
            if (lineFeed && !word.empty() && word.back() != ' ') {
                word += ' ';
                ++wordLength;
            }
            flushWord();
            if (lineFeed && blankLine) {
                // Two lines are added, one to stay empty and one for the next paragraph: "a", two
                // line feeds and "b" give "a ", "" and "b". Further line feeds add nothing, since
                // the last two lines are then empty.
                if (!lines.back().empty()) {
                    lines.emplace_back();
                    lines.emplace_back();
                    lastLineLength = 0;
                } else if (lines.size() >= 2 && !lines[lines.size() - 2].empty()) {
                    // After a line longer than 73 characters, flushing the empty word has already
                    // opened one line, so a single further line is enough.
                    lines.emplace_back();
                    lastLineLength = 0;
                }
            }
            blankLine = lineFeed;
        }
    }
    if (!word.empty())
        flushWord();
}

void AppendCommentLines(std::vector<std::string>& comments, const std::vector<std::string>& lines,
                        bool suppressDuplicates)
{
    for (const auto& line : lines) {
        // The search covers lines added in this same call too, so a second empty separator line is
        // also left out. comments and lines must be different vectors, because comments grows
        // during the loop.
        if (suppressDuplicates && std::find(comments.begin(), comments.end(), line) != comments.end())
            continue;
        comments.push_back(line);
    }
}

TMoveTokenKind ClassifyMoveToken(std::string_view token)
{
    if (token == "(")
        return TMoveTokenKind::kStartVariation;
    if (token == ")")
        return TMoveTokenKind::kEndVariation;
    if (token == "{")
        return TMoveTokenKind::kBraceComment;
    if (token == ";")
        return TMoveTokenKind::kLineComment;
    if (token.empty())
        return TMoveTokenKind::kOther;
    if (token[0] == '$')
        return TMoveTokenKind::kGlyph;
    // "0" is left out because castling may be written "0-0". kMove is what remains after all other
    // tests, so "*" gets it too; whether the text has the form of a move is for CleanMoveToken to
    // tell.
    if (token[0] >= '1' && token[0] <= '9')
        return TMoveTokenKind::kOther;
    return TMoveTokenKind::kMove;
}
