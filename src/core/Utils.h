#pragma once
// Stateless helpers shared by every part of the program.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "GTypes.h"
#include "UserDialogs.h"

// The settings folder is home + "/" + company + "/" + product + "/".
inline constexpr const char* kFolderNameCompany = "Veltrane";
inline constexpr const char* kFolderNameProduct = "Orvanta 2016";

InformantRateType MirrorInformantRate(InformantRateType rate);
InformantRateType CombineInformantRates(InformantRateType first, InformantRateType second, bool whiteChooses,
                                        bool ignoreNoRate, bool favourUnclear);

// Reduces move text to the characters the parser reads.
void CleanUpNotation(Str255& text, char king, char queen, char rook, char bishop, char knight);
bool IsCoordinateNotation(std::string_view text);
DiacriticType DiacriticFromString(std::string_view text);
void DiacriticToString(const ChessMoveType& move, Str255& text);
Str255 ExtractQuotedText(std::string_view line);
void RemoveTrailingBlanks(std::string& text);

std::string SquareName(int square);
int SquareFromName(std::string_view name);
bool BoardsAreEqual(const ChessBoardType& a, const ChessBoardType& b);
// A hash of everything BoardsAreEqual compares: equal boards have equal hashes.
std::uint64_t BoardHash(const ChessBoardType& board);
bool MovesAreEqual(const ChessMoveType& a, const ChessMoveType& b);
bool FindCandidateMove(const ChessMoveType& move, int count, const TCandidateArray& candidates);
bool FindUnCandidateMove(const TUnMove& move, int count, const TUnCandidateArray& uncandidates);
// The undo record of a move just played from before: square1 and square2 are the parser's
// refresh squares of that move (castling rook, en-passant pawn; -1 none).
TUnMove MakeUnMove(const ChessBoardType& before, const ChessMoveType& move, SquareType square1, SquareType square2);

std::string InsertThousandsSeparators(std::string_view digits);
std::string TimeRemainingString(std::int64_t rate, std::int64_t itemsLeft);

void ShowModalErrorMessage(const std::string& text);
// While one lives on this thread, an error text already shown is not shown again (neither
// as an error nor as a message): a store error that the store's guard and its caller both
// report, or one damage met by every candidate of a list, comes to the user once.
// A fresh one starts a record of its own until it ends (a handler run inside a modal dialog
// of another handler reports its own failures, even the same text again).
class TEachErrorShownOnce {
public:
    explicit TEachErrorShownOnce(bool fresh = false);
    ~TEachErrorShownOnce();
    TEachErrorShownOnce(const TEachErrorShownOnce&) = delete;
    TEachErrorShownOnce& operator=(const TEachErrorShownOnce&) = delete;

private:
    bool fOwnsRecord;
    void* fPrevious;
};
// A command that failed: its message, except that an internal check whose text names a
// routine (or is "Assertion failure") shows kCommandFailedText unless debug mode is on.
void ShowCommandFailure(const std::exception& failure);
inline constexpr const char* kCommandFailedText = "This command could not be completed.";
// A failure that is no std::exception.
void ShowUnknownCommandFailure();

// Runs a handler of a slot, timer or event (or a menu command): a failure is shown once,
// together with what the store already said about it, and goes no further, so the window
// stays usable. Qt must never see an exception.
// `beforeMessage` runs first on a failure: a timer stops there, so that its next tick does
// not fail again behind the message.
template <typename Fn, typename BeforeMessage>
void RunGuarded(Fn&& fn, BeforeMessage&& beforeMessage)
{
    TEachErrorShownOnce once(true);
    try {
        fn();
    } catch (const std::exception& e) {
        beforeMessage();
        ShowCommandFailure(e);
    } catch (...) {
        beforeMessage();
        ShowUnknownCommandFailure();
    }
}
template <typename Fn>
void RunGuarded(Fn&& fn)
{
    RunGuarded(std::forward<Fn>(fn), [] {});
}
void ShowModalMessage(const std::string& text);
// A chosen file name with a line break is refused with a message, since the INI lists and
// preferences that keep file names could not keep it: "" comes back then, and *refused is
// set when given. Every file picker whose name is kept passes its choice through here.
std::string RefuseNameWithLineBreak(const std::string& chosen, bool* refused = nullptr);
bool AskYesNo(const std::string& text);
TYesNoResult AskYesNoResult(const std::string& text);
// An error box with OK and Abort; True when OK was chosen (closing the box is Abort).
bool AskOkAbort(const std::string& text);

// The per-user data folder (XDG data home), without a trailing delimiter.
std::string GetMacUserApplicationSupportDir();
void DelayMilliseconds(std::uint64_t milliseconds);
void SoundBeep();
// The beeps sounded since the program started.
std::uint64_t SoundBeepCount();
bool IsLegalFileName(std::string_view name);
// The permission bits of a new file (0666 less the umask). The umask can be read only by
// setting it, and a file another thread made meanwhile would get the mask set then, so it
// is read once while the program starts, before any thread runs.
unsigned NewFileMode();
// Milliseconds on a monotonic clock.
std::uint64_t TickCountMilliseconds();

// Opens a web address with the desktop's default handler; failures are ignored.
class TURLOpener {
public:
    static void Open(const std::string& address);
};
