/*
 * Declares the state shared by the whole program and the record that holds its preferences. The
 * record's member initialisers are mostly neutral values; the start-up values are put in by
 * Globals.cpp, which fills gPreferences at load and again through InitializeGlobalPreferences.
 * What other threads write is kept apart from it: the download states and the polling counter are
 * atomics, and the error text is a TSharedText guarded by its own mutex. The preferences, debug
 * flags and object pointers have no locking of their own.
 */
#pragma once
// Program-wide state that lives from program start to program end: the preference
// record, the settings folder, the reference books, the engine controller, the debug
// flags and the states of the two background downloads.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "Diagram2DPreferences.h"
#include "GTypes.h"

// Ordinal of a window's state as the preferences file stores it.
enum TWindowState : std::uint8_t { kWindowStateNormal, kWindowStateMinimized, kWindowStateMaximized };

using TEngineStartupCommands = TIndexedArray<Str80, 1, 20>;

// The validity mark of a complete preferences file.
inline constexpr std::uint64_t kPreferencesSentinelValue = 252645135;   // 0x0F0F0F0F

// Every program preference. The preferences file keys each field on its name
// (see PreferenceFields.h), so a field must never be renamed.
struct TProgramPreferencesRecord {
    // The initialisers from here on only make a new record well defined. They are not the factory
    // defaults, which ApplyFactoryValues and the two folder and engine name routines put in
    // afterwards, so changing an initialiser need not change what a user gets.
    std::string LichessWhiteRepertoire;
    std::string LichessBlackRepertoire;
    std::string LichessPGNFile;
    bool LichessAddGamesToPGNFile = false;
    std::string LichessHandle;
    bool ZarthPlayingWhite = false;
    std::string ZarthWhiteRepertoire;
    std::string ZarthBlackRepertoire;
    std::string ZarthOnlineOpponentRepertoire;
    std::string ZarthPGNFile;
    bool ZarthAddGamesToPGNFile = false;
    std::string ZarthHandle;
    // Five separate switches and not one choice, so any mix of game speeds can be selected,
    // including none.
    bool ZarthIncludeBulletGames = false;
    bool ZarthIncludeBlitzGames = false;
    bool ZarthIncludeRapidGames = false;
    bool ZarthIncludeClassicalGames = false;
    bool ZarthIncludeCorrespondenceGames = false;
    bool ZarthAddNewMovesToRepertoire = false;
    TZarthGameSource ZarthGameSource = kZarthGameSourceLichess;
    std::int32_t ZarthGameMaximum = 0;
    bool DebugBeepForOvercalls = false;
    bool LogChessEngine = false;
    // A nested record whose own initialisers already give the complete default look, unlike the
    // neutral zeros around it.
    TDiagram2DPreferences Diagram2DPreferences;
    // Folders hold full paths ending with "/".
    std::string RootDataFolder;
    // As the closing slash is part of the value, a file name can be appended directly; adding
    // another slash would double it.
    std::string PGNFolder;
    std::string BookFolder;
    std::string TalliskTreeFolder;
    std::string EPDFolder;
    std::string TemporaryFolder;
    bool SoundIsOn = false;
    bool WantsRealTimeBackSolving = false;
    bool WantsBackSolveInformationDisplayed = false;
    bool WantsBreadcrumbsDisplayed = false;
    bool WantsFloatingHintsDisplayed = false;
    bool WantsEngineAnalysisWindowOpen = false;
    bool AskForPromotionPiece = false;
    bool WantsNumericAssessmentsBackSolved = false;
    bool WantsInformantRatesBackSolved = false;
    bool WantsAccumulationsBackSolved = false;
    std::string TalliskTreeFileName;
    std::string CodexaFileName;
    std::string ASCIIFileName;
    // kAppend is ordinal 0, so the neutral value of this and the other append-or-erase choices is
    // the one that does not erase.
    TAppendOrErase ASCIIAppendOrErase = kAppend;
    std::string ASCIIFileExtension;
    std::string PGNExportFileName;
    TAppendOrErase PGNExportAppendOrErase = kAppend;
    bool PGNExportExportComments = false;
    std::string PGNExportEvent;
    std::string PGNExportSite;
    // The date parts and the round have fixed widths here, while the same parts in TPGNHeader are
    // unlimited std::string texts. Moving a value from a header into these fields therefore has to
    // reckon with 4 and 2 characters.
    ShortString<4> PGNExportDateYear;
    ShortString<2> PGNExportDateMonth;
    ShortString<2> PGNExportDateDay;
    ShortString<2> PGNExportRound;
    std::string PGNExportWhite;
    std::string PGNExportBlack;
    GameResultType PGNExportGameResult = kGameResultUnknown;
    std::string PGNExportECO;
    std::string EPDFileName;
    TAppendOrErase EPDAppendOrErase = kAppend;
    // A byte-sized choice number, not a flag; its type documents the range 0..1, but the compiler
    // does not enforce it.
    TEPDAllLeaf EPDAllLeaf = 0;
    bool EPDReplaceExistingNumericAssessments = false;
    bool EPDReplaceExistingPVCommentLines = false;
    bool EPDPositiveCEFavorsWhite = false;
    bool EPDExportBlankCEsOnly = false;
    TAppendOrErase EPDBatchExportAppendOrErase = kAppend;
    TStartEPDExportFrom EPDBatchExportStartExportFrom = kStartEPDExportFromStartingPosition;
    bool EPDBatchExportExportOnlyLeafNodes = false;
    bool EPDBatchExportExportNamedPositions = false;
    bool EPDBatchExportDoNotExportPositionsWithNumericAssessments = false;
    std::int32_t EPDBatchExportBeyondMoveNumber = 0;
    TPositionSetName SelectPositionsSetName;
    TAppendOrErase SelectPositionsAppendOrErase = kAppend;
    TSelectPositionsStartFrom SelectPositionsStartFrom = kSelectPositionsFromStartingPosition;
    // The neutral value selects White only. Both sides is ordinal 2, so it must be set on purpose
    // and does not follow from a zeroed record.
    TSelectPositionsSideToMove SelectPositionsSideToMove = kSelectOnlyWhiteToMove;
    bool SelectPositionsIgnoreLeafNodes = false;
    bool SelectPositionsSelectNamedPositions = false;
    std::int32_t SelectPositionsBeyondMove = 0;
    std::int32_t SelectPositionsUpToMove = 0;
    std::int32_t SpeedLearningTimeBeforeArrow = 0;
    std::int32_t SpeedLearningTimeAfterArrow = 0;
    std::int32_t SpeedLearningTimeBetweenDiagrams = 0;
    bool SpeedLearningSideToMoveAtBottom = false;
    bool SpeedLearningLoop = false;
    bool SpeedTestingSideToMoveAtBottom = false;
    bool SpeedTestingLoop = false;
    std::string Analyst1Path;
    std::string Analyst2Path;
    std::int32_t VariationBeginsWithMoveNumber = 0;
    // These three are plain bytes with documented ranges of 0..2, 0..1 and 0..2. Any value up to
    // 255 would compile and fit, so code that reads them from outside has to check the range
    // itself.
    TExportComments ExportComments = 0;
    TExportMoves ExportMoves = 0;
    TExportMoveNumbers ExportMoveNumbers = 0;
    bool ExportStartWithWhiteMove = false;
    std::int32_t ExportStartAtMoveNumber = 0;
    std::int32_t ExportStopAtMoveNumber = 0;
    std::int32_t ExportNumberOfTabsLeftOfMoves = 0;
    std::int32_t ExportNumberofReturnsAfterMoves = 0;
    std::int32_t ExportNumberOfTabsLeftOfDiagram = 0;
    std::int32_t ExportNumberOfReturnsAfterDiagram = 0;
    bool ExportWantsFramesOnDiagrams = false;
    std::string ExportDiagramPrefixTagText;
    std::string ExportDiagramPostfixTagText;
    std::string ExportMovesPrefixTagText;
    std::string ExportMovesPostfixTagText;
    std::string ExportCommentsPrefixTagText;
    std::string ExportCommentsPostfixTagText;
    std::int32_t ImportNumberOfPlies = 0;
    bool ImportRecordGamesUsingFirstHeaderLine = false;
    bool ImportPutGameHeaderInLastPositionComment = false;
    bool ImportSuppressDuplicateCommentLines = false;
    bool ImportBookAddNamedPositions = false;
    bool ImportBookIgnoreRedColorCode = false;
    bool ImportBookIgnoreYellowColorCode = false;
    bool ImportBookIgnoreGreenColorCode = false;
    std::int32_t ImportBookMaximumPlyDepth = 0;
    bool PGNRecordGamesUsingPlayerNames = false;
    std::int32_t NumberOfSecondsToAnimate = 0;
    TAfterAnimatingGame AfterAnimatingGame = kAfterAnimatingGameStop;
    // A PieceType includes the colour, and a move's promotion piece must be in the mover's colour.
    // OtherColourPiece converts between the two: a white queen 5 becomes 5 + 6 = 11, the black
    // one, and 11 goes back to 5. kEmpty stays 0 and stands for no piece.
    PieceType PromotionPiece = kEmpty;
    bool IndicateCaptures = false;
    bool IndicateChecks = false;
    bool UseFigurines = false;
    bool UseFigurinesForAnalysisSheets = false;
    // The six figurine numbers are unsigned bytes, so they cover 0..255 even where char is signed;
    // the piece letters further down are char and meant for ASCII.
    std::uint8_t FigurineKingNumber = 0;
    std::uint8_t FigurineQueenNumber = 0;
    std::uint8_t FigurineRookNumber = 0;
    std::uint8_t FigurineBishopNumber = 0;
    std::uint8_t FigurineKnightNumber = 0;
    std::uint8_t FigurinePawnNumber = 0;
    // Piece and colour letters of move texts (ASCII).
    char KingLetter = 'K';
    char QueenLetter = 'Q';
    char RookLetter = 'R';
    char BishopLetter = 'B';
    char KnightLetter = 'N';
    char PawnLetter = 'P';
    char WhiteLetter = 'W';
    // Has the same initial letter as BishopLetter, so a B alone does not tell whether a piece or a
    // colour is meant; the place in the text has to decide.
    char BlackLetter = 'B';
    TSortCandidatesBy SortCandidatesBy = kSortCandidatesNotAtAll;
    bool FavorUnclearOverEquality = false;
    bool BacksolveNamedPositions = false;
    bool BacksolveIgnoreUnassessedLeafNodes = false;
    TStartBackSolveFrom StartSolvingFrom = kStartBackSolveFromStartingPosition;
    // Selects one of three modes. Each has its own block of settings below, so switching modes
    // does not overwrite the choices made for another.
    TTrainingMode TrainingMode = kRandom;
    // 0 is a real choice, the computer playing White, and not a mark for "unset". The value for no
    // computer side is 3.
    TTrainingComputerPlays TrainingRandomComputerPlays = 0;
    bool TrainingRandomComputerMustPlayTopCandidate = false;
    bool TrainingRandomHumanMustPlayTopCandidate = false;
    bool TrainingRandomShowNotInTheBookMessage = false;
    bool TrainingRandomShowNoMoreCandidatesMessage = false;
    bool TrainingRandomHideInformation = false;
    TTrainingRewindTo TrainingRandomRewindTo = kTrainingRewindToStartingPosition;
    // Repeats the random block for the random coverage mode and adds three settings: the
    // training-complete message and the two numbers at the end of the block. A setting added to
    // one coverage mode usually needs its twin in the other.
    TTrainingComputerPlays TrainingRandomCoverageComputerPlays = 0;
    bool TrainingRandomCoverageComputerMustPlayTopCandidate = false;
    bool TrainingRandomCoverageHumanMustPlayTopCandidate = false;
    bool TrainingRandomCoverageShowNotInTheBookMessage = false;
    bool TrainingRandomCoverageShowNoMoreCandidatesMessage = false;
    bool TrainingRandomCoverageShowTrainingCompleteMessage = false;
    bool TrainingRandomCoverageHideInformation = false;
    TTrainingRewindTo TrainingRandomCoverageRewindTo = kTrainingRewindToStartingPosition;
    // Goes with TrainingHowManyInARowCorrect in TCandidateRecord, which holds the running figure
    // for one candidate. Both are signed 32-bit numbers, so they compare without conversion.
    std::int32_t TrainingRandomCoverageHowManyInARowToComplete = 0;
    std::int32_t TrainingRandomCoverageFirstTimeCredit = 0;
    // Matches the random coverage block field for field; only the middle of the names differs,
    // which makes a slip between the two easy to overlook.
    TTrainingComputerPlays TrainingSequentialCoverageComputerPlays = 0;
    bool TrainingSequentialCoverageComputerMustPlayTopCandidate = false;
    bool TrainingSequentialCoverageHumanMustPlayTopCandidate = false;
    bool TrainingSequentialCoverageShowNotInTheBookMessage = false;
    bool TrainingSequentialCoverageShowNoMoreCandidatesMessage = false;
    bool TrainingSequentialCoverageShowTrainingCompleteMessage = false;
    bool TrainingSequentialCoverageHideInformation = false;
    TTrainingRewindTo TrainingSequentialCoverageRewindTo = kTrainingRewindToStartingPosition;
    std::int32_t TrainingSequentialCoverageHowManyInARowToComplete = 0;
    std::int32_t TrainingSequentialCoverageFirstTimeCredit = 0;
    // The move limit and its message exist once, outside the three blocks, so they carry no mode
    // in their names.
    bool TrainingLimitedByMoves = false;
    std::int32_t TrainingLimitedNumberOfMoves = 0;
    bool TrainingShowLimitedReachedMessage = false;
    // A new font record is opaque black in size 12, but start-up sets the colour of all four fonts
    // to 0. A colour of 0 here therefore comes from StartUpPreferences and not from the font
    // record's initialiser.
    TPreferencesFontRecord CommentFont;
    TPreferencesFontRecord CandidateFont;
    TPreferencesFontRecord DiagramFont;
    TDiagramFontType DiagramFontKind = 0;
    std::int64_t DiagramPrintHorizontalOffset = 0;
    std::int64_t DiagramPrintVerticalOffset = 0;
    TPreferencesFontRecord AnalysisSheetFont;
    std::int32_t PastMovesFontSize = 0;
    std::string ChessEngineWinboardFileName;   // inert: no Winboard engine is started
    std::string ChessEngineUCIFileName;
    TChessEngineConnectionType ChessEngineWinboardConnectionType = kChessEngineConnectViaDDE;
    // Starts at ordinal 1 and not at 0, because 0 would name the Winboard kind, whose file name
    // field above is inert.
    TChessEngineKind ChessEngineKind = kChessEngineUCI;
    bool ChessEngineSendStartupCommands = false;
    // All 20 slots, numbered 1 to 20, exist in either list, so a loop runs over first() to last()
    // and meets empty texts where no command is set. Winboard and UCI commands are kept apart
    // because the two protocols do not share a command set.
    TEngineStartupCommands WinboardChessEngineStartupCommands;
    TEngineStartupCommands UCIChessEngineStartupCommands;
    std::string ChessEngineNicknameWinboard;
    std::string ChessEngineNicknameUCI;
    bool ChessEngineAppendNodeCount = false;
    std::int64_t ChessEngineEPDMinimumNodesInMillions = 0;
    std::int64_t ChessEngineEPDMinimumTime = 0;
    std::int64_t ChessEngineEPDMinimumDepth = 0;
    std::int32_t InformantRateScoreForWins = 0;
    std::int32_t InformantRateScoreForClearAd = 0;
    std::int32_t InformantRateScoreForSlightAd = 0;
    std::uint16_t LanguageOffset = 0;
    // Window positions are 64-bit from here to the game list window, while the game window and the
    // ebook's own record use 32 bits. Copying from one kind to the other narrows the value.
    std::int64_t UCIEngineWindowLeft = 0;
    std::int64_t UCIEngineWindowTop = 0;
    std::int64_t UCIEngineWindowWidth = 0;
    std::int64_t UCIEngineWindowHeight = 0;
    std::int64_t WinboardEngineWindowLeft = 0;
    std::int64_t WinboardEngineWindowTop = 0;
    std::int64_t WinboardEngineWindowWidth = 0;
    std::int64_t WinboardEngineWindowHeight = 0;
    std::int64_t AnalysisBankWindowLeft = 0;
    std::int64_t AnalysisBankWindowTop = 0;
    std::int64_t AnalysisBankWindowWidth = 0;
    std::int64_t AnalysisBankWindowHeight = 0;
    std::int64_t AnalysisBankColumnZeroWidth = 0;
    std::int64_t AnalysisBankColumnOneWidth = 0;
    std::int64_t AnalysisBankLeftPanelWidth = 0;
    bool AnalysisBankHideWhenNoMatch = false;
    TWindowState MainWindowState = kWindowStateNormal;
    std::int64_t MainWindowLeft = 0;
    std::int64_t MainWindowTop = 0;
    std::int64_t MainWindowWidth = 0;
    std::int64_t MainWindowHeight = 0;
    TWindowState GameListWindowState = kWindowStateNormal;
    std::int64_t GameListWindowLeft = 0;
    std::int64_t GameListWindowTop = 0;
    std::int64_t GameListWindowWidth = 0;
    std::int64_t GameListWindowHeight = 0;
    // The braces matter: a std::array of integers has no zeroing of its own, and without them the
    // seven widths would be undefined in a new record.
    TColumnWidthArray GameListWindowColumnWidthArray{};
    // StartUpPreferences sets this one by hand after the factory routines, as they do not touch
    // it.
    TWindowState GameWindowState = kWindowStateNormal;
    std::int32_t GameWindowLeft = 0;
    std::int32_t GameWindowTop = 0;
    std::int32_t GameWindowWidth = 0;
    std::int32_t GameWindowHeight = 0;
    std::int32_t GameWindowLeftPanelWidth = 0;
    std::int32_t GameWindowEnginePanelHeight = 0;
    std::int32_t GameWindowEngineRightPanelWidth = 0;
    std::int32_t GameWindowCommandsPanelHeight = 0;
    std::int32_t GameWindowHeaderMemoHeight = 0;
    std::int32_t GameWindowPastMovesPanelHeight = 0;
    std::int32_t GameWindowCandidatePanelHeight = 0;
    TSortTalliskTreeCandidatesBy SortTalliskTreeCandidatesBy = kSortMCCandidatesByNumberOfGames;
    // Three separate flags, so novelties can be marked in several colours at once.
    TNoveltyColorMarks NoveltyHighlightColors;
    std::string QuillmereDatabaseFileName;
    bool ShowWelcomeMessage = false;
    std::string UserName;
    std::int32_t FENImportNamingInstruction = 0;
    std::string FENImportStartingSequentialName;
    std::int32_t FENImportStartingSequentialNumber = 0;
    bool FENImportDoNotOverwriteExistingNames = false;
    // Ten High and Low pairs follow. InformantRateType has eleven values, and kNoRate is the one
    // without a pair. The limits are 32-bit, wider than the 16-bit assessment of a candidate, so
    // the comparison itself cannot overflow.
    std::int32_t NoveltyFinderWhiteWinsHigh = 0;
    std::int32_t NoveltyFinderWhiteWinsLow = 0;
    std::int32_t NoveltyFinderWhiteClearAdHigh = 0;
    std::int32_t NoveltyFinderWhiteClearAdLow = 0;
    std::int32_t NoveltyFinderWhiteSlightAdHigh = 0;
    std::int32_t NoveltyFinderWhiteSlightAdLow = 0;
    std::int32_t NoveltyFinderEqualHigh = 0;
    std::int32_t NoveltyFinderEqualLow = 0;
    std::int32_t NoveltyFinderUnclearHigh = 0;
    std::int32_t NoveltyFinderUnclearLow = 0;
    std::int32_t NoveltyFinderWithCompensationHigh = 0;
    std::int32_t NoveltyFinderWithCompensationLow = 0;
    std::int32_t NoveltyFinderLoopHigh = 0;
    std::int32_t NoveltyFinderLoopLow = 0;
    std::int32_t NoveltyFinderBlackWinsHigh = 0;
    std::int32_t NoveltyFinderBlackWinsLow = 0;
    std::int32_t NoveltyFinderBlackClearAdHigh = 0;
    std::int32_t NoveltyFinderBlackClearAdLow = 0;
    std::int32_t NoveltyFinderBlackSlightAdHigh = 0;
    std::int32_t NoveltyFinderBlackSlightAdLow = 0;
    std::string NoveltyFinderStartingSequentialName;
    std::int32_t NoveltyFinderStartingSequentialNumber = 0;
    bool NoveltyFinderDoNotOverwriteExistingNames = false;
    std::int32_t NoveltyFinderMaximumNovelties = 0;
    // The neutral value uses the manual symbol only; ordinal 2 accepts either symbol and is not a
    // sum of the other two.
    TNoveltyFinderBasedOn NoveltyFinderBasedOn = kNoveltyFinderBasedOnManualSymbol;
    bool NoveltyFinderLeafNodesOnly = false;
    bool LeafNodeFinderOnlyWithoutAssessment = false;
    bool LeafNodeFinderOnlyWithoutInformantRate = false;
    std::string LeafNodeFinderStartingSequentialName;
    std::int32_t LeafNodeFinderStartingSequentialNumber = 0;
    bool LeafNodeFinderDoNotOverwriteExistingNames = false;
    std::int32_t LeafNodeFinderMaximumPositions = 0;
    bool ShowMissingInstallerSettingsMessage = false;
    bool ShowICCMessageDuringStartup = false;
    bool ShowInstallMacintoshSampleEbooksMessageDuringStartup = false;
    bool UseCodexaDescriptions = false;
    bool ShowInterbookTranspositions = false;
    // Starts at 0, which differs from kPreferencesSentinelValue, so a record made only from the
    // member initialisers never looks like a complete preferences file.
    std::uint64_t SentinelValue = 0;
};

// A text written by one thread and read by another.
class TSharedText {
public:
    // Returns a copy, made while the lock is still held. A reference would let the caller read the
    // text after the lock is gone, while another thread might be replacing it.
    std::string Get() const
    {
        std::lock_guard lock(fMutex);
        return fText;
    }
    // Takes the text by value, so any copying happens before the lock is taken, and only the short
    // move into fText is done under it.
    void Set(std::string text)
    {
        std::lock_guard lock(fMutex);
        fText = std::move(text);
    }

private:
    // Mutable because the const Get has to lock it too. A mutex cannot be copied, so neither can a
    // TSharedText.
    mutable std::mutex fMutex;
    std::string fText;
};

// Declared by name only, which is enough for the pointers below. Code that calls or deletes one of
// these objects must include its full definition.
class TChessEngineController;
class TBook45;
class TTreeBook01;

// Written by the download threads, polled by the main window's timers.
extern std::atomic<TLoadingLichessLastGameTaskStatus> gLoadingLichessLastGameTaskStatus;
extern std::atomic<TZarthFunctionLichessGameTaskStatus> gZarthFunctionLichessGameTaskStatus;
// Separate from the status above, so reading both is two steps. A writer that stores the text
// before it sets the failed state lets a poller that sees the failure find the matching message.
extern TSharedText gZarthFunctionLichessErrorMessage;
// Folder of the preferences file and the session lists, ending with "/"; empty until made.
extern std::string gProgramSettingsFolder;
// Raised by the engine polling thread.
extern std::atomic<std::int64_t> gChessEngineCheckPipesCount;
// Owned by the GUI thread.
extern TProgramPreferencesRecord gPreferences;
// Plain variables without atomics or a lock, unlike the download states, so changing them while
// other threads read them would be a data race.
extern bool gCompiledWithDebug;
extern bool gDebugMode;
extern std::uint16_t gStringResourceBase;
// Owned by the main window, which creates them at start-up and frees them at shut-down.
extern TChessEngineController* gChessEngineController;
// This pointer and its two neighbours are null from program load until the main window creates the
// objects, so code that can run earlier has to test them first.
extern TBook45* gCodexaBook;
extern TTreeBook01* gTalliskTreeBook;

// Gives every field of gPreferences its start-up value: the factory values, with the
// folders named but not created, and the five values the factory defaults leave
// alone (the game window's state and the four font colours) at 0.
void InitializeGlobalPreferences();
