/*
 * Collects helpers for evaluation signs, move notation, board and move comparison, messages, time
 * and desktop calls. The state kept here is the umask read at start-up, a beep counter and a
 * per-thread set of error texts. ShowModalErrorMessage and ShowModalMessage consult that set
 * before they reach gUserDialogs(). Squares are numbered ten times the rank plus the file, both
 * counted from zero. Broken internal conditions are thrown as EInternalCheck, which
 * ShowCommandFailure turns into a text for the user.
 */
#include "Utils.h"

#include "Globals.h"

#include "ChessPosition.h"
#include "IniFile.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

mode_t ReadUmask()
{
    // POSIX has no call that only reads the mask, so it is set to 0 and put back at once. The mask
    // belongs to the whole process: a file made by another thread in between would get too wide a
    // mode.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Initialised with the program's static data, before main starts any thread.
const mode_t kUmaskAtStartUp = ReadUmask();

} // namespace

// A mask of 022 gives 0644.
unsigned NewFileMode() { return 0666u & ~static_cast<unsigned>(kUmaskAtStartUp); }

void InternalCheckFailure(const std::string& message) { throw EInternalCheck(message); }

void AssertionFailure(const char* module)
{
    throw EInternalCheck(std::string("Assertion failure (") + module + ")");
}

InformantRateType MirrorInformantRate(InformantRateType rate)
{
    // Rates that favour neither side, such as kEqual, and kNoRate look the same from both sides
    // and take the default branch.
    switch (rate) {
    case kWhiteWins: return kBlackWins;
    case kWhiteBetter: return kBlackBetter;
    case kWhiteAd: return kBlackAd;
    case kBlackAd: return kWhiteAd;
    case kBlackBetter: return kWhiteBetter;
    case kBlackWins: return kWhiteWins;
    default: return rate;
    }
}

namespace {

bool FavoursWhite(InformantRateType r) { return r == kWhiteWins || r == kWhiteBetter || r == kWhiteAd; }
bool FavoursBlack(InformantRateType r) { return r == kBlackAd || r == kBlackBetter || r == kBlackWins; }

// Position of a rate in Black's order of preference, best first.
int BlackPreference(InformantRateType r)
{
    switch (r) {
    case kBlackWins: return 0;
    case kBlackBetter: return 1;
    case kBlackAd: return 2;
    case kEqual: return 3;
    case kUnclear: return 4;
    case kWithCompensation: return 5;
    case kWhiteAd: return 6;
    case kWhiteBetter: return 7;
    case kWhiteWins: return 8;
    default: return 9;
    }
}

} // namespace

// Returns whichever of two rates the choosing side prefers. Missing rates are settled first, then
// the kEqual/kUnclear pair, then kLoop, so the ranking at the end meets neither kNoRate nor kLoop.
// When Black chooses between kEqual and kBlackAd, the ranks are 3 and 2 and kBlackAd is returned.
InformantRateType CombineInformantRates(InformantRateType first, InformantRateType second, bool whiteChooses,
                                        bool ignoreNoRate, bool favourUnclear)
{
    if (ignoreNoRate) {
        if (first == kNoRate)
            return second;
        if (second == kNoRate)
            return first;
    }
    // Reached with a missing rate only when ignoreNoRate is off: one unknown side then makes the
    // whole result unknown.
    if (first == kNoRate || second == kNoRate)
        return kNoRate;
    if (favourUnclear && ((first == kEqual && second == kUnclear) || (first == kUnclear && second == kEqual)))
        return kUnclear;
    auto favoursChooser = [&](InformantRateType r) { return whiteChooses ? FavoursWhite(r) : FavoursBlack(r); };
    // The chooser leaves a loop only for a rate in its own favour. With White choosing, kLoop
    // against kWhiteAd gives kWhiteAd, while kLoop against kEqual stays kLoop.
    if (first == kLoop) {
        if (favoursChooser(second))
            first = second;
        else
            second = kLoop;
    }
    if (second == kLoop) {
        if (favoursChooser(first))
            second = first;
        else
            first = kLoop;
    }
    if (first == kLoop && second == kLoop)
        return kLoop;
    // White's choice compares the enumerators themselves and so depends on their declared order;
    // reordering InformantRateType would change it.
    if (whiteChooses)
        return first <= second ? first : second;
    return BlackPreference(first) <= BlackPreference(second) ? first : second;
}

// Reduces typed or imported move text to piece letters, files, ranks and castling. With English
// letters "nf3+" becomes "Nf3", "exd5ep" becomes "ed5" and "e8=q" becomes "e8Q". Capture signs,
// checks and other characters are dropped without notice.
void CleanUpNotation(Str255& text, char king, char queen, char rook, char bishop, char knight)
{
    std::string_view t = text.view();
    if (t.size() >= 4 && (t.ends_with("ep") || t.ends_with("EP")))
        text.resize(t.size() - 2);
    t = text.view();
    auto isFile = [](char c) { return c >= 'a' && c <= 'h'; };
    auto isRank = [](char c) { return c >= '1' && c <= '8'; };
    char first = t.empty() ? 0 : t[0];
    // A small first letter is raised to a piece letter unless it names a file or a rank follows
    // it. The "b" in "bc4" therefore stays a pawn's file.
    if ((t.size() < 2 || !isRank(t[1])) && !isFile(first) && first >= 'a' && first <= 'z')
        text[0] = static_cast<char>(first - 'a' + 'A');

    Str255 out;
    const std::string_view src = text.view();
    for (std::size_t i = 0; i < src.size(); ++i) {
        char c = src[i];
        // A promotion letter after "=" counts in either case.
        if (i > 0 && src[i - 1] == '=' && c >= 'a' && c <= 'z') {
            char up = static_cast<char>(c - 'a' + 'A');
            if (up == queen || up == rook || up == bishop || up == knight)
                c = up;
        }
        if (isFile(c) || isRank(c) || c == 'O') {
            out.push_back(c);
        } else if (c == '0' || c == 'o') {
            out.push_back('O');
        } else if (c == king || c == queen || c == rook || c == bishop || c == knight) {
            out.push_back(c);
        }
    }
    // The filter above has dropped the hyphens, so "0-0" arrives here as "OO" and gets its hyphen
    // back.
    if (out == "OO")
        out = "O-O";
    else if (out == "OOO")
        out = "O-O-O";
    text = out;
}

bool IsCoordinateNotation(std::string_view t)
{
    auto isFile = [](char c) { return c >= 'a' && c <= 'h'; };
    auto isRank = [](char c) { return c >= '1' && c <= '8'; };
    // Only the first four characters are tested, so "e7e8q" with its promotion letter passes too.
    return t.size() >= 4 && isFile(t[0]) && isRank(t[1]) && isFile(t[2]) && isRank(t[3]);
}

DiacriticType DiacriticFromString(std::string_view text)
{
    // The two-character signs come first because find() would also see "!" inside "!?". The values
    // are the ones DiacriticToString turns back into signs.
    static const struct {
        const char* glyph;
        DiacriticType value;
    } order[] = {{"??", 7}, {"!!", 4}, {"!?", 3}, {"?!", 6}, {"?", 5}, {"!", 2}};
    for (const auto& o : order)
        if (text.find(o.glyph) != std::string_view::npos)
            return o.value;
    return kDiacriticNone;
}

void DiacriticToString(const ChessMoveType& move, Str255& text)
{
    static const char* glyphs[] = {"", "!", "!?", "!!", "?", "?!", "??"};
    // Value 1 stands for no sign and appends nothing; 3 picks index 2, "!?". AssertionFailure
    // throws, so a value outside 1..7 never reaches the table.
    if (move.Diacritic < 1 || move.Diacritic > 7) {
        SoundBeep();
        AssertionFailure("Utils");
    }
    text.append(glyphs[move.Diacritic - 1]);
}

Str255 ExtractQuotedText(std::string_view line)
{
    // Text without a complete pair of quotes and text with an empty pair both give an empty
    // result. Str255 cuts a longer value to 255 bytes.
    std::size_t a = line.find('"');
    if (a == std::string_view::npos)
        return Str255();
    std::size_t b = line.find('"', a + 1);
    if (b == std::string_view::npos)
        return Str255();
    return Str255(line.substr(a + 1, b - a - 1));
}

void RemoveTrailingBlanks(std::string& text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
}

std::string SquareName(int square)
{
    std::string s(2, ' ');
    // Square 34 gives "e4": 34 % 10 = 4 picks "e" and 34 / 10 = 3 picks "4". Both digits must lie
    // in 0..7.
    s[0] = "abcdefgh"[square % 10];
    s[1] = "12345678"[square / 10];
    return s;
}

int SquareFromName(std::string_view name)
{
    if (name.size() != 2)
        AssertionFailure("Utils");
    // The reverse of SquareName: "e4" gives 3 * 10 + 4 = 34. Only the length is checked, so the
    // caller vouches for the characters.
    return (name[1] - '1') * 10 + (name[0] - 'a');
}

bool BoardsAreEqual(const ChessBoardType& a, const ChessBoardType& b)
{
    return std::memcmp(a.Squares, b.Squares, sizeof a.Squares) == 0 && a.WhiteOnMove == b.WhiteOnMove
           && a.WhiteCanCastleKingside == b.WhiteCanCastleKingside
           && a.WhiteCanCastleQueenside == b.WhiteCanCastleQueenside
           && a.BlackCanCastleKingside == b.BlackCanCastleKingside
           && a.BlackCanCastleQueenside == b.BlackCanCastleQueenside && a.EnPassantSquare == b.EnPassantSquare;
}

// Takes in the same fields that BoardsAreEqual compares, so equal boards share a hash; a field
// added to one belongs in the other as well. Equal hashes alone do not prove equal boards.
std::uint64_t BoardHash(const ChessBoardType& board)
{
    std::uint64_t hash = 0x9E3779B97F4A7C15ull;
    for (std::uint16_t word : board.Squares)
        hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
    // The five flags fill bits 0 to 4 and the en passant square bits 5 to 12. The 0xFF mask turns
    // a -1 into 255 instead of letting its sign fill the higher bits.
    hash ^= static_cast<std::uint64_t>(board.WhiteOnMove) | board.WhiteCanCastleKingside << 1 |
            board.WhiteCanCastleQueenside << 2 | board.BlackCanCastleKingside << 3 |
            board.BlackCanCastleQueenside << 4 | static_cast<std::uint64_t>(board.EnPassantSquare & 0xFF) << 5;
    hash = (hash ^ hash >> 29) * 0x94D049BB133111EBull;
    return hash ^ hash >> 32;
}

bool MovesAreEqual(const ChessMoveType& a, const ChessMoveType& b)
{
    // Other fields, such as Diacritic, do not count: a move with "!" equals the same move without
    // it.
    return a.FromSquare == b.FromSquare && a.ToSquare == b.ToSquare && a.PromotionPiece == b.PromotionPiece;
}

bool FindCandidateMove(const ChessMoveType& move, int count, const TCandidateArray& candidates)
{
    // Entries are read from index 1, and the second test keeps a count that is too large inside
    // the array.
    for (int i = 1; i <= count && i <= kMaxCandidates; ++i)
        if (MovesAreEqual(move, candidates[i].Move))
            return true;
    return false;
}

bool FindUnCandidateMove(const TUnMove& move, int count, const TUnCandidateArray& uncandidates)
{
    // The whole record is compared byte by byte, so the same squares with other castling rights or
    // another en passant square are no match.
    for (int i = 1; i <= count && i <= kMaxCandidates; ++i)
        if (std::memcmp(&move, &uncandidates[i], sizeof move) == 0)
            return true;
    return false;
}

// Needs the board as it stood before the move: the piece on the target square is then the captured
// one. A square of -1 means none and is recorded as kEmpty without a lookup.
TUnMove MakeUnMove(const ChessBoardType& before, const ChessMoveType& move, SquareType square1, SquareType square2)
{
    auto pieceAt = [&](SquareType square) -> PieceType {
        return square == -1 ? PieceType(kEmpty) : TChessPosition::PieceAt(before, square);
    };
    TUnMove un{};
    un.FromSquare = move.FromSquare;
    un.ToSquare = move.ToSquare;
    un.OtherSquare1 = square1;
    un.OtherSquare2 = square2;
    un.FromSquarePiece = pieceAt(move.FromSquare);
    un.ToSquarePiece = pieceAt(move.ToSquare);
    un.OtherSquare1Piece = pieceAt(square1);
    un.OtherSquare2Piece = pieceAt(square2);
    un.WhiteOnMove = before.WhiteOnMove;
    un.WhiteCanCastleKingside = before.WhiteCanCastleKingside;
    un.WhiteCanCastleQueenside = before.WhiteCanCastleQueenside;
    un.BlackCanCastleKingside = before.BlackCanCastleKingside;
    un.BlackCanCastleQueenside = before.BlackCanCastleQueenside;
    un.EnPassantSquare = before.EnPassantSquare;
    return un;
}

std::string InsertThousandsSeparators(std::string_view digits)
{
    std::string s(digits);
    // Works from the right, so earlier insertions do not shift later positions. For "1234567" pos
    // 5 gives "1234,567" and pos 2 then gives "1,234,567"; three digits start at pos 1 and stay as
    // they are.
    for (int pos = static_cast<int>(s.size()) - 2; pos > 1; pos -= 3)
        s.insert(static_cast<std::size_t>(pos - 1), 1, ',');
    return s;
}

std::string TimeRemainingString(std::int64_t rate, std::int64_t itemsLeft)
{
    // The rate is in items per second, and a rate of zero or less shows no time left. 14650 items
    // at 2 per second are 7325 seconds, shown as "02:02:05".
    std::int64_t seconds = rate > 0 ? itemsLeft / rate : 0;
    if (seconds < 0)
        seconds = 0;
    auto two = [](std::int64_t v) {
        std::string s = std::to_string(v);
        return s.size() == 1 ? "0" + s : s;
    };
    return two(seconds / 3600) + ":" + two((seconds % 3600) / 60) + ":" + two(seconds % 60);
}

namespace {

// The texts shown under the outermost TEachErrorShownOnce of this thread; none outside one.
thread_local std::set<std::string>* tErrorsShown = nullptr;

} // namespace

TEachErrorShownOnce::TEachErrorShownOnce(bool fresh)
    : fOwnsRecord(fresh || tErrorsShown == nullptr), fPrevious(tErrorsShown)
{
    // A nested guard normally shares the outer record. With fresh set it starts an empty one, so
    // texts already shown outside may appear again inside it.
    if (fOwnsRecord)
        tErrorsShown = new std::set<std::string>;
}

TEachErrorShownOnce::~TEachErrorShownOnce()
{
    if (fOwnsRecord) {
        delete tErrorsShown;
        // Puts the outer record back in force, so guards must end on their own thread in the
        // reverse order of their making.
        tErrorsShown = static_cast<std::set<std::string>*>(fPrevious);
    }
}

void ShowModalErrorMessage(const std::string& text)
{
    // insert() reports false for a text already in the set; outside any guard there is no set and
    // each error is shown.
    if (tErrorsShown && !tErrorsShown->insert(text).second)
        return;
    gUserDialogs().ShowError(text);
}
void ShowModalMessage(const std::string& text)
{
    // A failure already reported as an error is not told again as a message.
    if (tErrorsShown && tErrorsShown->count(text))
        return;
    gUserDialogs().ShowMessage(text);
}

namespace {

// An internal check's own text names a routine ("Name()", "TClass.Name") or is the bare
// "Assertion failure"; other internal checks carry a message meant for the user.
bool NamesARoutine(const std::string& text)
{
    if (text.rfind("Assertion failure", 0) == 0 || text.find("()") != std::string::npos)
        return true;
    // "TBoard.Move" counts as a routine name. A sentence such as "The file is gone. Try again"
    // fails at its small second letter, and a space before the dot fails in the loop below.
    const std::size_t dot = text.find('.');
    if (text.size() < 3 || text[0] != 'T' || !std::isupper(static_cast<unsigned char>(text[1])) || dot == std::string::npos)
        return false;
    for (std::size_t i = 1; i < dot; ++i)
        if (!std::isalnum(static_cast<unsigned char>(text[i])))
            return false;
    return dot + 1 < text.size() && std::isalpha(static_cast<unsigned char>(text[dot + 1]));
}

} // namespace

void ShowCommandFailure(const std::exception& failure)
{
    // Called from the last guards: a failure to show the message ends here too.
    try {
        // The user gets the general text in place of a routine's name, unless debug mode asks for
        // the detail.
        if (dynamic_cast<const EInternalCheck*>(&failure) && NamesARoutine(failure.what()) && !gDebugMode)
            ShowModalErrorMessage(kCommandFailedText);
        else
            ShowModalErrorMessage(failure.what());
    } catch (...) {
    }
}
void ShowUnknownCommandFailure()
{
    try {
        ShowModalErrorMessage(kCommandFailedText);
    } catch (...) {
    }
}
std::string RefuseNameWithLineBreak(const std::string& chosen, bool* refused)
{
    // The flag is written on both paths, so the caller need not set it beforehand. A refused name
    // comes back as empty text.
    if (refused)
        *refused = false;
    if (FitsOnOneIniLine(chosen))
        return chosen;
    if (refused)
        *refused = true;
    ShowModalMessage("This file name holds a line break, which the program's lists of files cannot keep. Please "
                     "rename the file or choose another.");
    return "";
}
bool AskYesNo(const std::string& text) { return gUserDialogs().AskYesNo(text); }
TYesNoResult AskYesNoResult(const std::string& text) { return gUserDialogs().AskYesNoResult(text); }
bool AskOkAbort(const std::string& text) { return gUserDialogs().AskOkAbort(text); }

std::string GetMacUserApplicationSupportDir()
{
    std::string dir;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        dir = xdg;
    } else {
        const char* home = std::getenv("HOME");
        dir = std::string(home ? home : "") + "/.local/share";
    }
    // Values from the environment have had no shell to expand "~", so it is replaced by HOME here.
    if (!dir.empty() && dir[0] == '~') {
        const char* home = std::getenv("HOME");
        dir = std::string(home ? home : "") + dir.substr(1);
    }
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

std::uint64_t TickCountMilliseconds()
{
    using namespace std::chrono;
    // steady_clock does not follow changes to the system time, so only differences between two
    // readings have a meaning.
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void DelayMilliseconds(std::uint64_t milliseconds)
{
    std::uint64_t start = TickCountMilliseconds();
    // Ticks are cut to whole milliseconds, so a difference of 5 may be little more than 4 ms.
    // Waiting until the difference exceeds the request guarantees the full time.
    while (TickCountMilliseconds() - start <= milliseconds)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

namespace {
std::atomic<std::uint64_t> gBeeps{0};
}

std::uint64_t SoundBeepCount() { return gBeeps.load(); }

void SoundBeep()
{
    // Counted even when neither stream is a terminal and no bell can be written.
    ++gBeeps;
    static const char bell = 7;
    if (isatty(STDERR_FILENO))
        (void)!write(STDERR_FILENO, &bell, 1);
    else if (isatty(STDOUT_FILENO))
        (void)!write(STDOUT_FILENO, &bell, 1);
}

bool IsLegalFileName(std::string_view name)
{
    // Stricter than Linux, where a name may hold all of these but "/".
    return name.find_first_of("/\\?:*") == std::string_view::npos;
}

void TURLOpener::Open(const std::string& address)
{
    // The address is one argument of xdg-open: never passed through a shell.
    pid_t pid;
    // The array must end in nullptr, and posix_spawnp looks the program up on PATH. A failed start
    // is not reported to the caller.
    const char* argv[] = {"xdg-open", address.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid, "xdg-open", &actions, nullptr, const_cast<char* const*>(argv), environ) == 0) {
        // Reap it in the background so no zombie is left.
        std::thread([pid] { int status; waitpid(pid, &status, 0); }).detach();
    }
    posix_spawn_file_actions_destroy(&actions);
}
