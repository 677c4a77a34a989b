#pragma once
// The PGN reader every PGN consumer shares (the threaded import, the single-game loader,
// the index maker): a byte source read in large blocks, the token rules of move text,
// skipping to the next game, tag lines, comments in braces and the line counter, plus
// the value rules of tags (results, dates, NAGs, text encoding). The users differ only
// in TPGNReaderSettings; what a token means is left to them.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "GTypes.h"

struct TPGNReaderSettings {
    // Bytes asked of the file per read. The token rules do not depend on it.
    std::size_t BlockSize = 256 * 1024;
    // Longest tag value kept, in bytes (cut on a character boundary).
    std::size_t MaxTagValueLength = 80;
};

// The tag lines a reader recognises: the tag name and one blank begin the line.
enum class TPGNTag { kEvent, kSite, kDate, kRound, kWhite, kBlack, kResult, kFEN, kECO, kOther };

class TPGNReader {
public:
    static constexpr std::size_t kMaxTokenLength = 255;
    static constexpr std::size_t kMaxCommentWordLength = 255;
    static constexpr std::size_t kCommentLineLength = 73;

    explicit TPGNReader(TPGNReaderSettings settings = {});
    ~TPGNReader();
    TPGNReader(const TPGNReader&) = delete;
    TPGNReader& operator=(const TPGNReader&) = delete;

    // Opens a file and reads its first block; false when it cannot be opened.
    bool Open(const std::string& fileName);
    // Reads from text held in memory (pasted PGN, tests) by the same rules.
    void OpenText(std::string text);
    void Close();
    const TPGNReaderSettings& Settings() const { return fSettings; }

    std::int64_t FileSizeInBytes() const { return fFileSizeInBytes; }
    std::int64_t BytesReadSoFar() const { return fBytesReadSoFar; }
    // File offset of the current byte.
    std::int64_t Offset() const { return fBlockStart + static_cast<std::int64_t>(fCurrent); }
    bool AtEndOfFile() const { return fAtEndOfFile; }
    // The current byte, or -1 at the end of the file.
    int Current() const { return fAtEndOfFile ? -1 : static_cast<unsigned char>(fBuffer[fCurrent]); }
    void Advance()
    {
        if (fCurrent + 1 >= fLast)
            ReadMoreCharacters();
        else
            ++fCurrent;
    }

    // Line counter: 1 at the start; tag lines, line feeds that end a token, line feeds
    // passed while skipping to a game and line feeds inside comments in braces.
    std::int64_t CurrentTextFileLine = 1;
    // Set when a "[" stands where a token would begin; the user clears it per game.
    bool ReachedNextHeader = false;
    // Called at each line feed that ends a token (the single-game loader's progress).
    std::function<void()> OnTokenLineFeed;

    // Next token of move text into snippet (emptied first). A "[" that begins a line sets
    // ReachedNextHeader and is not consumed; a "%" that begins a line skips that line (its
    // line feed stays). A NUL byte ends a token as a blank does.
    void GetAMoveSnippet(std::string& snippet);
    // Skips to the next "[" that begins a line, passing over comments in braces, ";"
    // comments and "%" lines.
    void AdvanceToNextHeader();
    // True when the current byte is the first of a line (or of the text).
    bool AtLineStart() const;
    // Reads one tag line without its line feed (a carriage return stays) and steps past it.
    void ReadTagLine(std::string& line);
    // Skips to the line feed that ends the line; the line feed stays.
    void TreatRestOfLineAsComment();
    // With the reader just past "{": reads to "}" (stepped over) and re-flows the text
    // (UTF-8) into lines. Without lines (nullptr) the comment is only skipped.
    void ReadEmbeddedComment(std::vector<std::string>* lines);

private:
    void ReadMoreCharacters();
    void TranslateLoneCarriageReturns();
    // The byte after the current block without consuming it; -1 at the end.
    int PeekNextByte();

    TPGNReaderSettings fSettings;
    std::FILE* fFile = nullptr;
    std::string fText;
    std::size_t fTextPos = 0;
    bool fFromText = false;
    std::vector<char> fBuffer;
    std::size_t fCurrent = 0;
    std::size_t fLast = 0;
    std::int64_t fBlockStart = 0;
    std::int64_t fBytesReadSoFar = 0;
    std::int64_t fFileSizeInBytes = 0;
    bool fAtEndOfFile = true;
    // Offset of the first byte of text (after a byte-order mark) and the byte before the
    // current block: where lines begin.
    std::int64_t fTextStart = 0;
    char fByteBeforeBlock = '\n';
    std::string fComment;
};

// Which of the recognised tags a tag line holds (compared byte for byte, case-sensitive).
TPGNTag ClassifyTagLine(std::string_view line);
// The text between the first two double quotes, as UTF-8, cut to maxLength bytes.
std::string TagValue(std::string_view line, std::size_t maxLength);
// Bytes of a tag or comment as UTF-8, byte by byte: valid UTF-8 sequences are kept, every
// other byte is read as Windows-1252 (a name with one such byte keeps its other letters).
std::string PGNTextToUTF8(std::string_view bytes);
// The game's result as an assessment; the value as it stands in the file.
InformantRateType ResultInformantRate(std::string_view rawValue);
// "1995.03.12" -> "1995-03-12", "1995.03.??" -> "1995-03", "1995.??.??" -> "1995".
std::string NormalizePGNDate(std::string_view date);
// The number of a NAG token ("$14"); false when the rest is no integer.
bool ReadNAG(std::string_view token, int& number);
// NAGs up to 9 give a glyph, from 10 up an assessment.
DiacriticType NAGGlyph(int number);
InformantRateType NAGAssessment(int number);
// The move test of move tokens: trailing "!" and "?" dropped, first character and length
// checked, CleanUpNotation with the English letters, the end checked. False: not a move.
bool CleanMoveToken(std::string_view token, Str255& cleaned);
// True when candidates 1..count hold a move with the same from, to and promotion piece.
bool CandidatesHoldMove(const ChessMoveType& move, int count, const TCandidateArray& candidates);

// What a movetext token is to the readers that walk a game's moves: a variation's start or
// end, a brace or line comment, a NAG, a move, or something else (move numbers, empty text).
enum class TMoveTokenKind { kStartVariation, kEndVariation, kBraceComment, kLineComment, kGlyph, kMove, kOther };
TMoveTokenKind ClassifyMoveToken(std::string_view token);
// Re-flows the text of one comment into lines of at most 73 characters (longer only for
// one long word); blank lines between paragraphs become one empty line.
void ReflowComment(std::string_view text, std::vector<std::string>& lines);
// Appends lines to comments; with suppressDuplicates a line the list already holds is left out.
void AppendCommentLines(std::vector<std::string>& comments, const std::vector<std::string>& lines,
                        bool suppressDuplicates);
