/*
 * Defines the plain data that the rest of the program passes around: candidate moves, games,
 * headers, import settings, fonts and the enumerations behind stored choices. Arrays have fixed
 * bounds and sit inside their records, so copying a record copies its moves too. TIndexedArray
 * carries the stored index ranges into C++ and is the base of the move, undo, notation and board
 * lists. The exception classes separate unusable chess data, failed file work and broken internal
 * checks, so a handler can catch each kind by itself.
 */
#pragma once
// Records, enumerations and exceptions shared by every part of the program.
// Ordinals of enumerations that files store are fixed; the static_asserts guard them.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "DiagramTypes.h"
#include "ShortString.h"

// Runs from White's best result to Black's best, but it is not symmetric around the middle.
// Subtracting from 8 turns kWhiteWins 0 into kBlackWins 8 and kWhiteAd 2 into kBlackAd 6, yet it
// would also turn kEqual 3 into kWithCompensation 5. Swapping the colours therefore has to leave
// 3, 4, 5, 9 and 10 alone.
enum InformantRateType : std::uint8_t {
    kWhiteWins, kWhiteBetter, kWhiteAd, kEqual, kUnclear, kWithCompensation,
    kBlackAd, kBlackBetter, kBlackWins, kNoRate, kLoop,
};
static_assert(kWhiteWins == 0 && kEqual == 3 && kBlackWins == 8 && kNoRate == 9 && kLoop == 10);

enum TCandidateColorMark : std::uint8_t { kMarkGreen, kMarkYellow, kMarkRed };

// Three independent flags, so several colours can be on together, where a TCandidateColorMark
// names exactly one.
struct TNoveltyColorMarks {
    bool Green = false;
    bool Yellow = false;
    bool Red = false;
};

using OpeningCodeType = ShortString<9>;
using BoardNameType = ShortString<41>;

// Sets the bounds of both TCandidateArray and TUnCandidateArray, so the highest valid index in
// either is 30.
inline constexpr int kMaxCandidates = 30;
inline constexpr int kMaxPlies = 500;
// The lowest 16-bit value stands for "no assessment", since 0 is a real score. Test for it before
// changing a sign: negated it is 32768, one more than a std::int16_t can hold.
inline constexpr std::int16_t kNoNumericAssessment = -32768;

// One move out of a position with all that is known about it. The member initialisers mean
// "nothing known": no rate, no numeric assessment, and -1 in the three Tallisk counts, which keeps
// an absent figure apart from a true count of 0.
struct TCandidateRecord {
    ChessMoveType Move;
    Str255 Notation;
    InformantRateType Rate = kNoRate;
    std::uint16_t TotalPositions = 0;
    std::int16_t NumericAssessment = kNoNumericAssessment;
    bool GreenHighlight = false;
    bool YellowHighlight = false;
    bool RedHighlight = false;
    std::int32_t TrainingHowManyInARowCorrect = 0;
    std::int32_t TalliskWhiteWins = -1;
    std::int32_t TalliskBlackWins = -1;
    std::int32_t TalliskDraws = -1;
    std::uint16_t TalliskLatestYear = 0;
    bool InLoadedGame = false;
    bool InComparisonEbook = false;
    bool InComparisonEbookFirstCandidate = false;
};

// Arrays indexed 1..N as in the stored layouts; index 0 is unused.
template <typename T, int First, int Last>
struct TIndexedArray {
    // Holds Last - First + 1 items: 30 for 1..30, and 501 for the 0..500 of PastBoardsType, one
    // board before the first ply and one after each of 500. The braces zero element types without
    // initialisers of their own, such as TUnMove.
    std::array<T, Last - First + 1> items{};
    // Shifts the index down by First, so with First = 1 index 1 is item 0 and index 500 is item
    // 499. Nothing checks the range; the caller must keep i within First..Last.
    T& operator[](int i) { return items[static_cast<std::size_t>(i - First)]; }
    const T& operator[](int i) const { return items[static_cast<std::size_t>(i - First)]; }
    static constexpr int first() { return First; }
    static constexpr int last() { return Last; }
};

using TCandidateArray = TIndexedArray<TCandidateRecord, 1, kMaxCandidates>;
using TUnCandidateArray = TIndexedArray<TUnMove, 1, kMaxCandidates>;

using MoveArrayType = TIndexedArray<ChessMoveType, 1, kMaxPlies>;
using UnMoveArrayType = TIndexedArray<TUnMove, 1, kMaxPlies>;
using NotationArrayType = TIndexedArray<Str255, 1, kMaxPlies>;
using PastBoardsType = TIndexedArray<ChessBoardType, 0, kMaxPlies>;

// Moves has room for 500 plies whatever the game's length, so NumberOfMoves must stay within
// 0..500 and tells where the used part ends. The braces make InitialBoard an empty board with
// Black on move, not the standard start; TChessPosition::InitialBoard gives that one.
struct GameRecordType {
    bool Loaded = false;
    ChessBoardType InitialBoard{};
    std::int32_t NumberOfMoves = 0;
    MoveArrayType Moves;
};

// One byte is enough for either counter because a position has at most kMaxCandidates, 30,
// candidates.
struct BatchBackSolveNodeRecord {
    ChessBoardType Board{};
    std::uint8_t NumberOfCandidates = 0;
    std::uint8_t NumberOfCandidatesResearched = 0;
};
using BatchBackSolveNodeArrayType = TIndexedArray<BatchBackSolveNodeRecord, 0, kMaxPlies>;

enum GameResultType : std::uint8_t { kGameResultUnknown, kWhiteWon, kBlackWon, kDraw };

// The date is kept as three texts, not numbers, which leaves room for the question marks PGN uses
// for an unknown year, month or day.
struct TPGNHeader {
    std::string Event;
    std::string Site;
    std::string DateYear;
    std::string DateMonth;
    std::string DateDay;
    std::string Round;
    std::string WhitePlayerName;
    std::string BlackPlayerName;
    std::string ECO;
    std::string FEN;
    GameResultType Result = kGameResultUnknown;
};

// Unlike TPGNHeader, these texts have fixed widths. The longest PGN result, 1/2-1/2, takes exactly
// 7 characters, an ECO code such as B90 takes 3, and a full PGN date takes 10.
struct TTKHeader {
    ShortString<30> FirstMoves;
    ShortString<30> Event;
    ShortString<30> Site;
    ShortString<30> WhitePlayerName;
    ShortString<30> BlackPlayerName;
    ShortString<10> Date;
    ShortString<2> Round;
    ShortString<7> Result;
    ShortString<3> ECOCode;
};

// The moves of one game of a game file, plies 1 to 500.
using TTK4GameArray = TIndexedArray<ChessMoveType, 1, kMaxPlies>;
using TEncodedMoveOrderSearchString = ShortString<240>;

enum TWatchPGNGamesToImport : std::uint8_t {
    kImportWhiteAndBlackGames, kImportWhiteGamesOnly, kImportBlackGamesOnly,
};

struct TWatchPGNFileRecord {
    Str255 SourceFile;
    Str255 TargetFile;
    Str255 TargetBook;
    TWatchPGNGamesToImport GamesToImport = kImportWhiteAndBlackGames;
    Str80 PlayerName;
};
using PWatchPGNFileRecord = TWatchPGNFileRecord*;

enum TZarthGameSource : std::uint8_t { kZarthGameSourceLichess, kZarthGameSourceOtherServer };

// Has the same five steps and ordinals as the enumeration below, yet is a separate type, so the
// compiler refuses to assign the state of one download to the other.
enum TLoadingLichessLastGameTaskStatus : std::uint8_t {
    kLoadingLichessLastGameTaskStatusIdle,
    kLoadingLichessLastGameTaskStatusStarting,
    kLoadingLichessLastGameTaskStatusWaiting,
    kLoadingLichessLastGameTaskStatusComplete,
    kLoadingLichessLastGameTaskStatusFailed,
};

enum TZarthFunctionLichessGameTaskStatus : std::uint8_t {
    kZarthFunctionLichessTaskStatusIdle,
    kZarthFunctionLichessTaskStatusStarting,
    kZarthFunctionLichessTaskStatusWaiting,
    kZarthFunctionLichessTaskStatusComplete,
    kZarthFunctionLichessTaskStatusFailed,
};

// Stored chess data cannot be used (missing king, illegal stored move, store not opened).
class EDatabaseProblem : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file operation of an import, export or analysis failed.
class EFileProblem : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An internal consistency check failed; the message names the routine and the problem.
class EInternalCheck : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Internal checks stay active in the shipped program.
[[noreturn]] void InternalCheckFailure(const std::string& message);
// The plain "Assertion failure" of a module's consistency check.
[[noreturn]] void AssertionFailure(const char* module);

// Font choice of the preferences.
enum TFontStyle : std::uint8_t { kFontBold = 1, kFontItalic = 2, kFontUnderline = 4, kFontStrikeOut = 8 };
// Style adds up TFontStyle bits: bold and underlined is 1 + 4 = 5. It is a plain byte because such
// a sum is not itself a TFontStyle enumerator.
struct TPreferencesFontRecord {
    std::uint32_t Color = 0xFF000000;   // alpha, red, green, blue
    ShortString<51> Name;
    std::int32_t Size = 12;
    std::uint8_t Style = 0;             // set of TFontStyle bits
};

using TColumnWidthArray = std::array<std::int32_t, 7>;
using TPositionSetName = Str255;

enum TTrainingMode : std::uint8_t { kRandom, kRandomCoverage, kSequentialCoverage };
enum TTrainingRewindTo : std::uint8_t {
    kTrainingRewindToStartingPosition, kTrainingRewindToWhereTrainingBegan, kTrainingRewindToLastBranch,
};
using TTrainingComputerPlays = std::uint8_t;   // 0 White, 1 Black, 2 both, 3 none
enum TTrainingLoopChoice : std::uint8_t {
    kTrainingLoopChoiceNextVariation, kTrainingLoopChoiceStopTraining, kTrainingLoopChoiceContinueTraining,
};
enum TSortCandidatesBy : std::uint8_t {
    kSortCandidatesNotAtAll, kSortCandidatesByInformantRate, kSortCandidatesByNumericAssessment,
};
enum TSortTalliskTreeCandidatesBy : std::uint8_t {
    kSortMCCandidatesByNumberOfGames, kSortMCCandidatesByYear, kSortMCCandidatesByWins,
    kSortMCCandidatesByWinsAndDraws,
};
// This and the next two enumerations offer the same two starting points but stay distinct types,
// so one feature's choice cannot be assigned to another's by mistake.
enum TStartBackSolveFrom : std::uint8_t { kStartBackSolveFromStartingPosition, kStartBackSolveFromCurrentPosition };
enum TStartEPDExportFrom : std::uint8_t { kStartEPDExportFromStartingPosition, kStartEPDExportFromCurrentPosition };
enum TSelectPositionsStartFrom : std::uint8_t {
    kSelectPositionsFromStartingPosition, kSelectPositionsFromCurrentPosition,
};
enum TSelectPositionsSideToMove : std::uint8_t {
    kSelectOnlyWhiteToMove, kSelectOnlyBlackToMove, kSelectBothWhiteAndBlackToMove,
};
enum TAppendOrErase : std::uint8_t { kAppend, kErase };
using TEPDAllLeaf = std::uint8_t;        // 0..1
using TExportComments = std::uint8_t;    // 0..2
using TExportMoves = std::uint8_t;       // 0..1
using TExportMoveNumbers = std::uint8_t; // 0..2
using TDiagramFontType = std::uint8_t;   // 0..9
enum TAfterAnimatingGame : std::uint8_t {
    kAfterAnimatingGameStop, kAfterAnimatingGameRestartGame, kAfterAnimatingGameNextGame,
};
// These are plain ordinals, not bits: the list is wanted for 0 and 2, the PGN file for 1 and 2.
enum TWhereToPutGames : std::uint8_t { kPutGamesInList, kPutGamesInPGNFile, kPutGamesInBothListAndPGNFile };
enum TNoveltyFinderBasedOn : std::uint8_t {
    kNoveltyFinderBasedOnManualSymbol, kNoveltyFinderBasedOnBacksolvedSymbol, kNoveltyFinderBasedOnEitherSymbol,
};
enum TChessEngineKind : std::uint8_t { kChessEngineWinboard, kChessEngineUCI, kChessEngineMacintosh };
enum TChessEngineConnectionType : std::uint8_t { kChessEngineConnectViaDDE, kChessEngineConnectViaFiles };

// The preferences file and the ebooks keep these as ordinals.
static_assert(sizeof(InformantRateType) == 1 && sizeof(GameResultType) == 1);
// Checking the last ordinal catches an insertion: a new value before kDraw would make it 4 and
// stop the build. Exchanging kWhiteWon and kBlackWon would leave both ends in place, so the inner
// order has to be kept by hand.
static_assert(kGameResultUnknown == 0 && kDraw == 3);
static_assert(kMarkGreen == 0 && kMarkRed == 2);
static_assert(kImportWhiteAndBlackGames == 0 && kImportBlackGamesOnly == 2);
static_assert(kZarthGameSourceLichess == 0 && kZarthGameSourceOtherServer == 1);
static_assert(kLoadingLichessLastGameTaskStatusFailed == 4 && kZarthFunctionLichessTaskStatusFailed == 4);
static_assert(kRandom == 0 && kSequentialCoverage == 2);
static_assert(kTrainingRewindToLastBranch == 2 && kTrainingLoopChoiceContinueTraining == 2);
static_assert(kSortCandidatesByNumericAssessment == 2 && kSortMCCandidatesByWinsAndDraws == 3);
static_assert(kStartBackSolveFromCurrentPosition == 1 && kStartEPDExportFromCurrentPosition == 1);
static_assert(kSelectPositionsFromCurrentPosition == 1 && kSelectBothWhiteAndBlackToMove == 2);
static_assert(kAppend == 0 && kErase == 1);
static_assert(kAfterAnimatingGameNextGame == 2 && kPutGamesInBothListAndPGNFile == 2);
static_assert(kNoveltyFinderBasedOnEitherSymbol == 2);
static_assert(kChessEngineUCI == 1 && kChessEngineMacintosh == 2 && kChessEngineConnectViaFiles == 1);
