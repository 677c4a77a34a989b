/*
 * Builds one table that describes each stored preference: its key, section, type, writer position,
 * factory value and a function that finds the field in a given record. BuildTable fills it through
 * TTableBuilder, checks the order of the positions, and PreferenceFields keeps the result for the
 * life of the program. Factory values, key lookup and conversion to text all walk or use these
 * entries, so a preference is described in one place. Entries with a built factory value are
 * skipped by ApplyFactoryValue; the two BuildFactory functions compute folder, file and engine
 * names from paths instead.
 */
#include "PreferenceFields.h"

#include <type_traits>

#include "UserFolders.h"

namespace {

using R = TProgramPreferencesRecord;
using T = TPreferenceType;

// The RefTo overloads pick the variant alternative from the declared type of the field. The
// entry's Type has to agree with it, because later code calls std::get for the alternative that
// Type implies, and a mismatch throws std::bad_variant_access.
TPreferenceRef RefTo(std::string& v) { return &v; }
// Strings of different capacities are different types, so they are wrapped in one common reference
// that carries its own way to read and assign the text.
template <std::size_t N>
TPreferenceRef RefTo(ShortString<N>& v) { return MakeShortTextRef(v); }
TPreferenceRef RefTo(bool& v) { return &v; }
// char and std::uint8_t are distinct types, so a letter field and a byte field land in different
// alternatives: the first is shown as a character, the second as a number.
TPreferenceRef RefTo(char& v) { return &v; }
TPreferenceRef RefTo(std::int32_t& v) { return &v; }
TPreferenceRef RefTo(std::int64_t& v) { return &v; }
TPreferenceRef RefTo(std::uint8_t& v) { return &v; }
TPreferenceRef RefTo(std::uint16_t& v) { return &v; }
TPreferenceRef RefTo(std::uint32_t& v) { return &v; }
TPreferenceRef RefTo(std::uint64_t& v) { return &v; }
// Enumerations are one byte; they are read and written through that byte.
template <typename E>
    requires std::is_enum_v<E>
TPreferenceRef RefTo(E& v)
{
    // Stops the build if an enumeration is wider than a byte or has another underlying type.
    // Writing one byte through the pointer would then set only part of the value.
    static_assert(sizeof(E) == 1 && std::is_same_v<std::underlying_type_t<E>, std::uint8_t>);
    // The pointer aims into the record itself, so a store through it changes the enumeration field
    // directly. The enumeration's type is lost here, which is why the table entry carries the
    // highest ordinal.
    return reinterpret_cast<std::uint8_t*>(&v);
}

// Expands to a lambda without captures that finds the member in whichever record it is handed. The
// table therefore holds no pointer into a particular record and serves any number of them.
#define REF(member) [](R& r) -> TPreferenceRef { return RefTo(r.member); }
// A key named exactly like its field.
#define F(field) #field, REF(field)
// A key of the board look.
#define D(field) #field, REF(Diagram2DPreferences.field)
// A key of a font record: the font's field name followed by the member's name.
#define FONT(font, member) #font #member, REF(font.member)

// Collects the entries in call order. Each helper fixes the type and the rules that go with one
// kind of preference, so a line of BuildTable needs only position, key, field and values.
class TTableBuilder {
public:
    std::vector<TPreferenceField> fields;
    // Stamped on each entry as it is added. Whoever changes it for a group of entries has to set
    // it back afterwards, or the following entries land in the wrong section.
    const char* section = kProgramPreferencesSection;

    // Appends an entry and returns a reference to it so that the caller can fill in the rest. The
    // reference holds only until the next Add, since push_back may move the whole vector.
    TPreferenceField& Add(int pos, std::string key, std::function<TPreferenceRef(R&)> ref, T type)
    {
        TPreferenceField f;
        // The key is taken by value and moved in, so a key made from a temporary string, as the
        // numbered families do, is safely owned by the entry.
        f.Key = std::move(key);
        f.Section = section;
        f.Type = type;
        f.Position = pos;
        f.Ref = std::move(ref);
        fields.push_back(std::move(f));
        return fields.back();
    }
    void Text(int pos, const char* key, std::function<TPreferenceRef(R&)> ref, std::string factory = {})
    {
        Add(pos, key, std::move(ref), T::kText).FactoryText = std::move(factory);
    }
    // A text whose factory value is built from the folders or the program's location.
    void BuiltText(int pos, const char* key, std::function<TPreferenceRef(R&)> ref,
                   TMissingRule missing = TMissingRule::kValue)
    {
        auto& f = Add(pos, key, std::move(ref), T::kText);
        // This rule makes ApplyFactoryValue leave the field alone; the text comes from
        // BuildFactoryFolderNames or BuildFactoryEngineFileNames, which need paths known only at
        // run time.
        f.FactoryRule = TFactoryRule::kBuilt;
        f.MissingRule = missing;
    }
    void Short(int pos, const char* key, std::function<TPreferenceRef(R&)> ref, int limit, std::string factory = {})
    {
        auto& f = Add(pos, key, std::move(ref), T::kShortText);
        // The limit is recorded per entry because the common text reference hides the declared
        // capacity from the table. For example, a date's year is given 4 and a font name 50.
        f.Limit = limit;
        f.FactoryText = std::move(factory);
    }
    void Letter(int pos, const char* key, std::function<TPreferenceRef(R&)> ref, const char* factory)
    {
        auto& f = Add(pos, key, std::move(ref), T::kLetter);
        f.FactoryText = factory;
        // Letters get the failing rule for a missing key instead of a substitute value, unlike the
        // other helpers here, which keep the default rule or take one as a parameter.
        f.MissingRule = TMissingRule::kFail;
    }
    // Shared by the numeric helpers. The factory number and the number for a missing key are kept
    // apart: SoundIsOn, for instance, has factory 1 but missing 0, because Bool passes false
    // unless told otherwise.
    void Number(int pos, const char* key, std::function<TPreferenceRef(R&)> ref, T type, std::int64_t factory,
                std::int64_t missing = 0)
    {
        auto& f = Add(pos, key, std::move(ref), type);
        f.FactoryNumber = factory;
        f.MissingNumber = missing;
    }
    void Bool(int pos, const char* key, std::function<TPreferenceRef(R&)> ref, bool factory, bool missing = false)
    {
        // The two bools widen to 0 or 1 here, and StoreCut turns any nonzero number back into
        // true.
        Number(pos, key, std::move(ref), T::kBool, factory, missing);
    }
    void Int(int pos, const char* key, std::function<TPreferenceRef(R&)> ref, std::int64_t factory,
             std::int64_t missing = 0)
    {
        Number(pos, key, std::move(ref), T::kInt, factory, missing);
    }
    // A font size in pixels: the range the preferences dialog offers.
    void FontSize(int pos, const char* key, std::function<TPreferenceRef(R&)> ref, std::int64_t factory)
    {
        Number(pos, key, std::move(ref), T::kInt, factory);
        // Number has just appended the entry, so back() is the font size being defined. Nothing
        // may be added between the two steps.
        fields.back().UsableMin = 12;
        fields.back().UsableMax = 80;
    }
    void Int64(int pos, const char* key, std::function<TPreferenceRef(R&)> ref, std::int64_t factory)
    {
        Number(pos, key, std::move(ref), T::kInt64, factory);
    }
    void Byte(int pos, const char* key, std::function<TPreferenceRef(R&)> ref, std::int64_t factory)
    {
        Number(pos, key, std::move(ref), T::kByte, factory);
    }
    void Colour(int pos, const char* key, std::function<TPreferenceRef(R&)> ref, std::int64_t factory)
    {
        Number(pos, key, std::move(ref), T::kColour, factory);
    }
    void UnchangedColour(int pos, const char* key, std::function<TPreferenceRef(R&)> ref)
    {
        // Keeps whatever colour the record already holds when factory values are applied, so the
        // entry needs no factory number.
        Add(pos, key, std::move(ref), T::kColour).FactoryRule = TFactoryRule::kUnchanged;
    }
    // The last ordinal is stored beside the factory value because the byte reference no longer
    // knows the enumeration. The type parameter lets window states and piece codes share this path
    // while keeping types of their own.
    void Enum(int pos, const char* key, std::function<TPreferenceRef(R&)> ref, std::int64_t factory, int maxOrdinal,
              T type = T::kEnum)
    {
        auto& f = Add(pos, key, std::move(ref), type);
        f.FactoryNumber = factory;
        f.MaxOrdinal = maxOrdinal;
    }
    void WindowState(int pos, const char* key, std::function<TPreferenceRef(R&)> ref, std::int64_t factory)
    {
        Enum(pos, key, std::move(ref), factory, kWindowStateMaximized, T::kWindowState);
    }
};

// Lists the preferences in writer order and then verifies that order. To insert an entry in the
// middle, renumber all later ones and adjust the final check; a new one at the end changes only
// that check. F, D and FONT take the key from the member names, so renaming a field also renames
// its stored key.
std::vector<TPreferenceField> BuildTable()
{
    TTableBuilder b;
    // Lichess and the online opponent
    b.Text(1, F(LichessWhiteRepertoire));
    b.Text(2, F(LichessBlackRepertoire));
    b.Text(3, F(LichessPGNFile));
    b.Bool(4, F(LichessAddGamesToPGNFile), false);
    b.Text(5, F(LichessHandle));
    b.Bool(6, F(ZarthPlayingWhite), true, true);
    b.Text(7, F(ZarthWhiteRepertoire));
    b.Text(8, F(ZarthBlackRepertoire));
    b.Text(9, F(ZarthOnlineOpponentRepertoire));
    b.Text(10, F(ZarthPGNFile));
    b.Bool(11, F(ZarthAddGamesToPGNFile), false);
    b.Text(12, F(ZarthHandle));
    // The factory value is 100, but a missing key yields a different number, 999. This is the one
    // integer entry that passes a missing value of its own.
    b.Int(13, F(ZarthGameMaximum), 100, 999);
    b.Enum(14, F(ZarthGameSource), kZarthGameSourceLichess, kZarthGameSourceOtherServer);
    // This switch and the five after it, like ZarthPlayingWhite above, pass true for the missing
    // key as well. The other switches in the table fall back to false.
    b.Bool(15, F(ZarthIncludeBulletGames), true, true);
    b.Bool(16, F(ZarthIncludeBlitzGames), true, true);
    b.Bool(17, F(ZarthIncludeRapidGames), true, true);
    b.Bool(18, F(ZarthIncludeClassicalGames), true, true);
    b.Bool(19, F(ZarthIncludeCorrespondenceGames), true, true);
    b.Bool(20, F(ZarthAddNewMovesToRepertoire), true, true);
    // Debugging and the engine log
    b.Bool(21, F(DebugBeepForOvercalls), true);
    b.Bool(22, F(LogChessEngine), false);
    // The board look; factory values are the default look of TDiagram2DPreferences
    {
        // A default-constructed look supplies the factory values, so changing a default in that
        // structure changes the table too, with no second copy of the numbers to maintain.
        const TDiagram2DPreferences look;
        b.section = kDiagram2DPreferencesSection;
        b.Bool(23, D(ShowAlgebraicHints), look.ShowAlgebraicHints);
        b.Bool(24, D(ShowFrame), look.ShowFrame);
        b.Bool(25, D(DrawShadows), look.DrawShadows);
        b.Bool(26, D(UseSquareBitmaps), look.UseSquareBitmaps);
        b.Bool(27, D(UseFrameBitmaps), look.UseFrameBitmaps);
        b.Int(28, D(SpaceAroundDiagram), look.SpaceAroundDiagram);
        b.Bool(29, D(UniformFrameAroundDiagram), look.UniformFrameAroundDiagram);
        // The cast gives the helper the 64-bit number it takes for factory values.
        b.Int(30, D(AnimationSpeed), static_cast<std::int64_t>(look.AnimationSpeed));
        b.Bool(31, D(DrawLastMoveArrows), look.DrawLastMoveArrows);
        b.Colour(32, D(LightSquareColor), look.LightSquareColor);
        b.Colour(33, D(DarkSquareColor), look.DarkSquareColor);
        b.Colour(34, D(FrameColor), look.FrameColor);
        b.Int(35, D(LightSquareTexture), look.LightSquareTexture);
        b.Int(36, D(DarkSquareTexture), look.DarkSquareTexture);
        b.Int(37, D(FrameTexture), look.FrameTexture);
        b.Enum(38, D(ChessPieceKind), look.ChessPieceKind, kChessGraphicsZurichBig);
        b.Colour(39, D(HighlightOneColor), look.HighlightOneColor);
        b.Colour(40, D(HighlightTwoColor), look.HighlightTwoColor);
        // Back to the general section before the folders are added; without this the remaining
        // entries would carry the board look's section name.
        b.section = kProgramPreferencesSection;
    }
    // Folders
    b.BuiltText(41, F(RootDataFolder), TMissingRule::kRootDataFolder);
    b.BuiltText(42, F(PGNFolder));
    // Like RootDataFolder, this folder has a missing rule of its own. The other built texts use
    // the plain value rule.
    b.BuiltText(43, F(BookFolder), TMissingRule::kBookFolder);
    b.BuiltText(44, F(TalliskTreeFolder));
    b.BuiltText(45, F(EPDFolder));
    b.BuiltText(46, F(TemporaryFolder));
    // Display and backsolving switches
    b.Bool(47, F(SoundIsOn), true);
    b.Bool(48, F(WantsRealTimeBackSolving), true);
    b.Bool(49, F(WantsBackSolveInformationDisplayed), true);
    b.Bool(50, F(WantsBreadcrumbsDisplayed), true);
    b.Bool(51, F(WantsFloatingHintsDisplayed), true);
    b.Bool(52, F(WantsEngineAnalysisWindowOpen), true);
    b.Bool(53, F(AskForPromotionPiece), true);
    b.Bool(54, F(WantsNumericAssessmentsBackSolved), true);
    b.Bool(55, F(WantsInformantRatesBackSolved), true);
    b.Bool(56, F(WantsAccumulationsBackSolved), true);
    // Reference files
    b.BuiltText(57, F(TalliskTreeFileName));
    b.BuiltText(58, F(CodexaFileName));
    // Text export file
    b.BuiltText(59, F(ASCIIFileName));
    b.Enum(60, F(ASCIIAppendOrErase), kAppend, kErase);
    b.Text(61, F(ASCIIFileExtension), "TXT");
    // PGN export
    b.BuiltText(62, F(PGNExportFileName));
    b.Enum(63, F(PGNExportAppendOrErase), kAppend, kErase);
    b.Bool(64, F(PGNExportExportComments), true);
    b.Text(65, F(PGNExportEvent));
    b.Text(66, F(PGNExportSite));
    b.Short(67, F(PGNExportDateYear), 4);
    b.Short(68, F(PGNExportDateMonth), 2);
    b.Short(69, F(PGNExportDateDay), 2);
    b.Short(70, F(PGNExportRound), 2);
    b.Text(71, F(PGNExportWhite));
    b.Text(72, F(PGNExportBlack));
    b.Enum(73, F(PGNExportGameResult), kGameResultUnknown, kDraw);
    b.Text(74, F(PGNExportECO));
    // EPD files
    b.BuiltText(75, F(EPDFileName));
    b.Enum(76, F(EPDAppendOrErase), kAppend, kErase);
    // The third argument is the highest accepted ordinal, so this field has the range 0 to 1 with
    // 0 as its factory value.
    b.Enum(77, F(EPDAllLeaf), 0, 1);
    b.Bool(78, F(EPDReplaceExistingNumericAssessments), true);
    b.Bool(79, F(EPDReplaceExistingPVCommentLines), true);
    b.Bool(80, F(EPDPositiveCEFavorsWhite), false);
    b.Bool(81, F(EPDExportBlankCEsOnly), false);
    b.Enum(82, F(EPDBatchExportAppendOrErase), kAppend, kErase);
    b.Enum(83, F(EPDBatchExportStartExportFrom), kStartEPDExportFromCurrentPosition,
           kStartEPDExportFromCurrentPosition);
    b.Bool(84, F(EPDBatchExportExportOnlyLeafNodes), false);
    b.Bool(85, F(EPDBatchExportExportNamedPositions), false);
    b.Bool(86, F(EPDBatchExportDoNotExportPositionsWithNumericAssessments), false);
    b.Int(87, F(EPDBatchExportBeyondMoveNumber), 0);
    // Position selection for speed learning
    b.Short(88, F(SelectPositionsSetName), 255, "Position Set 1");
    b.Enum(89, F(SelectPositionsAppendOrErase), kAppend, kErase);
    b.Enum(90, F(SelectPositionsStartFrom), kSelectPositionsFromStartingPosition,
           kSelectPositionsFromCurrentPosition);
    b.Enum(91, F(SelectPositionsSideToMove), kSelectOnlyWhiteToMove, kSelectBothWhiteAndBlackToMove);
    b.Bool(92, F(SelectPositionsIgnoreLeafNodes), true);
    b.Bool(93, F(SelectPositionsSelectNamedPositions), false);
    b.Int(94, F(SelectPositionsBeyondMove), 0);
    b.Int(95, F(SelectPositionsUpToMove), 999);
    // Speed learning and speed testing
    b.Int(96, F(SpeedLearningTimeBeforeArrow), 8);
    b.Int(97, F(SpeedLearningTimeAfterArrow), 8);
    b.Int(98, F(SpeedLearningTimeBetweenDiagrams), 0);
    b.Bool(99, F(SpeedLearningSideToMoveAtBottom), true);
    b.Bool(100, F(SpeedLearningLoop), true);
    b.Bool(101, F(SpeedTestingSideToMoveAtBottom), true);
    b.Bool(102, F(SpeedTestingLoop), true);
    // Analyst paths
    b.Text(103, F(Analyst1Path));
    b.Text(104, F(Analyst2Path));
    // Text export layout
    b.Int(105, F(VariationBeginsWithMoveNumber), 1);
    b.Enum(106, F(ExportComments), 2, 2);
    b.Enum(107, F(ExportMoves), 1, 1);
    b.Enum(108, F(ExportMoveNumbers), 2, 2);
    b.Bool(109, F(ExportStartWithWhiteMove), true);
    b.Int(110, F(ExportStartAtMoveNumber), 1);
    b.Int(111, F(ExportStopAtMoveNumber), 250);
    b.Int(112, F(ExportNumberOfTabsLeftOfMoves), 0);
    b.Int(113, F(ExportNumberofReturnsAfterMoves), 2);
    b.Int(114, F(ExportNumberOfTabsLeftOfDiagram), 0);
    b.Int(115, F(ExportNumberOfReturnsAfterDiagram), 2);
    b.Bool(116, F(ExportWantsFramesOnDiagrams), true);
    b.Text(117, F(ExportDiagramPrefixTagText));
    b.Text(118, F(ExportDiagramPostfixTagText));
    b.Text(119, F(ExportMovesPrefixTagText));
    b.Text(120, F(ExportMovesPostfixTagText));
    b.Text(121, F(ExportCommentsPrefixTagText));
    b.Text(122, F(ExportCommentsPostfixTagText));
    // PGN import and Import Ebook
    b.Int(123, F(ImportNumberOfPlies), 500);
    b.Bool(124, F(ImportRecordGamesUsingFirstHeaderLine), true);
    b.Bool(125, F(ImportPutGameHeaderInLastPositionComment), true);
    b.Bool(126, F(ImportSuppressDuplicateCommentLines), true);
    b.Bool(127, F(ImportBookAddNamedPositions), true);
    b.Bool(128, F(ImportBookIgnoreRedColorCode), false);
    b.Bool(129, F(ImportBookIgnoreYellowColorCode), false);
    b.Bool(130, F(ImportBookIgnoreGreenColorCode), false);
    b.Int(131, F(ImportBookMaximumPlyDepth), 500);
    b.Bool(132, F(PGNRecordGamesUsingPlayerNames), true);
    // Game animation
    b.Int(133, F(NumberOfSecondsToAnimate), 1);
    b.Enum(134, F(AfterAnimatingGame), kAfterAnimatingGameStop, kAfterAnimatingGameNextGame);
    // Notation
    b.Enum(135, F(PromotionPiece), kWhiteQueen, kBlackKing, T::kPieceCode);
    b.Bool(136, F(IndicateCaptures), true);
    b.Bool(137, F(IndicateChecks), true);
    b.Bool(138, F(UseFigurines), false);
    b.Bool(139, F(UseFigurinesForAnalysisSheets), false);
    // These are character numbers, not letters, so they are byte entries and are written as
    // decimal text such as 190.
    b.Byte(140, F(FigurineKingNumber), 190);
    b.Byte(141, F(FigurineQueenNumber), 189);
    b.Byte(142, F(FigurineRookNumber), 188);
    b.Byte(143, F(FigurineBishopNumber), 186);
    b.Byte(144, F(FigurineKnightNumber), 187);
    b.Byte(145, F(FigurinePawnNumber), 185);
    // The factory text is a one-character string, of which ApplyFactoryValue stores the first
    // character.
    b.Letter(146, F(KingLetter), "K");
    b.Letter(147, F(QueenLetter), "Q");
    b.Letter(148, F(RookLetter), "R");
    b.Letter(149, F(BishopLetter), "B");
    b.Letter(150, F(KnightLetter), "N");
    b.Letter(151, F(PawnLetter), "P");
    b.Letter(152, F(WhiteLetter), "W");
    b.Letter(153, F(BlackLetter), "B");
    // Candidate order and backsolving options
    b.Enum(154, F(SortCandidatesBy), kSortCandidatesNotAtAll, kSortCandidatesByNumericAssessment);
    b.Bool(155, F(FavorUnclearOverEquality), false);
    b.Bool(156, F(BacksolveNamedPositions), true);
    b.Bool(157, F(BacksolveIgnoreUnassessedLeafNodes), false);
    b.Enum(158, F(StartSolvingFrom), kStartBackSolveFromStartingPosition, kStartBackSolveFromCurrentPosition);
    // Training
    b.Enum(159, F(TrainingMode), kSequentialCoverage, kSequentialCoverage);
    b.Enum(160, F(TrainingRandomComputerPlays), 1, 3);
    b.Bool(161, F(TrainingRandomComputerMustPlayTopCandidate), false);
    b.Bool(162, F(TrainingRandomHumanMustPlayTopCandidate), false);
    b.Bool(163, F(TrainingRandomShowNotInTheBookMessage), true);
    b.Bool(164, F(TrainingRandomShowNoMoreCandidatesMessage), true);
    b.Bool(165, F(TrainingRandomHideInformation), true);
    b.Enum(166, F(TrainingRandomRewindTo), kTrainingRewindToStartingPosition, kTrainingRewindToLastBranch);
    b.Enum(167, F(TrainingRandomCoverageComputerPlays), 1, 3);
    b.Bool(168, F(TrainingRandomCoverageComputerMustPlayTopCandidate), false);
    b.Bool(169, F(TrainingRandomCoverageHumanMustPlayTopCandidate), false);
    b.Bool(170, F(TrainingRandomCoverageShowNotInTheBookMessage), true);
    b.Bool(171, F(TrainingRandomCoverageShowNoMoreCandidatesMessage), true);
    b.Bool(172, F(TrainingRandomCoverageShowTrainingCompleteMessage), true);
    b.Bool(173, F(TrainingRandomCoverageHideInformation), true);
    b.Enum(174, F(TrainingRandomCoverageRewindTo), kTrainingRewindToStartingPosition, kTrainingRewindToLastBranch);
    b.Int(175, F(TrainingRandomCoverageHowManyInARowToComplete), 3);
    b.Int(176, F(TrainingRandomCoverageFirstTimeCredit), 3);
    b.Enum(177, F(TrainingSequentialCoverageComputerPlays), 1, 3);
    b.Bool(178, F(TrainingSequentialCoverageComputerMustPlayTopCandidate), false);
    b.Bool(179, F(TrainingSequentialCoverageHumanMustPlayTopCandidate), false);
    b.Bool(180, F(TrainingSequentialCoverageShowNotInTheBookMessage), true);
    b.Bool(181, F(TrainingSequentialCoverageShowNoMoreCandidatesMessage), true);
    b.Bool(182, F(TrainingSequentialCoverageShowTrainingCompleteMessage), true);
    b.Bool(183, F(TrainingSequentialCoverageHideInformation), true);
    b.Enum(184, F(TrainingSequentialCoverageRewindTo), kTrainingRewindToStartingPosition,
           kTrainingRewindToLastBranch);
    b.Int(185, F(TrainingSequentialCoverageHowManyInARowToComplete), 3);
    b.Int(186, F(TrainingSequentialCoverageFirstTimeCredit), 3);
    b.Bool(187, F(TrainingLimitedByMoves), false);
    b.Int(188, F(TrainingLimitedNumberOfMoves), 9);
    b.Bool(189, F(TrainingShowLimitedReachedMessage), true);
    // Fonts; the style has no key
    b.UnchangedColour(190, FONT(CommentFont, Color));
    // FONT joins the two names into one key by placing string literals side by side: CommentFont
    // and Name give "CommentFontName", while the reference goes to CommentFont.Name.
    b.Short(191, FONT(CommentFont, Name), 50, "Times New Roman");
    b.FontSize(192, FONT(CommentFont, Size), 18);
    b.UnchangedColour(193, FONT(CandidateFont, Color));
    b.Short(194, FONT(CandidateFont, Name), 50, "Times New Roman");
    b.FontSize(195, FONT(CandidateFont, Size), 35);
    b.UnchangedColour(196, FONT(DiagramFont, Color));
    b.Short(197, FONT(DiagramFont, Name), 50, "Chess Merida");
    b.FontSize(198, FONT(DiagramFont, Size), 20);
    b.Enum(199, F(DiagramFontKind), 8, 9);
    b.Int64(200, F(DiagramPrintHorizontalOffset), 0);
    b.Int64(201, F(DiagramPrintVerticalOffset), 0);
    b.UnchangedColour(202, FONT(AnalysisSheetFont, Color));
    b.Short(203, FONT(AnalysisSheetFont, Name), 50, "Times New Roman");
    b.FontSize(204, FONT(AnalysisSheetFont, Size), 12);
    b.FontSize(205, F(PastMovesFontSize), 24);
    // Engine
    b.BuiltText(206, F(ChessEngineWinboardFileName));
    b.BuiltText(207, F(ChessEngineUCIFileName));
    b.Enum(208, F(ChessEngineWinboardConnectionType), kChessEngineConnectViaDDE, kChessEngineConnectViaFiles);
    b.Enum(209, F(ChessEngineKind), kChessEngineUCI, kChessEngineMacintosh);
    b.Bool(210, F(ChessEngineSendStartupCommands), true);
    {
        // Only the first four commands have text; the loop below gives the remaining sixteen an
        // empty factory value.
        static const char* const winboard[] = {"xboard", "new", "noise 25000", "log off"};
        // The loop index is the record's own one-based index, and the array above is zero-based,
        // hence i - 1. Entry 1 has the key ending in 1 and "xboard"; entry 5 onward gets empty
        // text. Each lambda captures its own i, which is why references are stored as
        // std::function and not as plain function pointers.
        for (int i = 1; i <= 20; ++i)
            b.Short(211, ("WinboardChessEngineStartupCommands" + std::to_string(i)).c_str(),
                    [i](R& r) -> TPreferenceRef { return RefTo(r.WinboardChessEngineStartupCommands[i]); }, 80,
                    i <= 4 ? winboard[i - 1] : "");
        // Same scheme for the second family, under one shared position as well. Only command 1 has
        // a factory text.
        for (int i = 1; i <= 20; ++i)
            b.Short(212, ("UCIChessEngineStartupCommands" + std::to_string(i)).c_str(),
                    [i](R& r) -> TPreferenceRef { return RefTo(r.UCIChessEngineStartupCommands[i]); }, 80,
                    i == 1 ? "uci" : "");
    }
    b.Text(213, F(ChessEngineNicknameWinboard), "Crafty");
    b.Text(214, F(ChessEngineNicknameUCI), "Stockfish 10-64");
    b.Bool(215, F(ChessEngineAppendNodeCount), true);
    b.Int64(216, F(ChessEngineEPDMinimumNodesInMillions), 100);
    b.Int64(217, F(ChessEngineEPDMinimumTime), 60);
    b.Int64(218, F(ChessEngineEPDMinimumDepth), 32);
    b.Int(219, F(InformantRateScoreForWins), 133);
    b.Int(220, F(InformantRateScoreForClearAd), 67);
    b.Int(221, F(InformantRateScoreForSlightAd), 34);
    // The field is a 16-bit word, for which there is no named helper, so the type is passed to
    // Number directly.
    b.Number(222, F(LanguageOffset), T::kWord, 0);
    // Window geometry
    b.Int64(223, F(UCIEngineWindowLeft), 371);
    b.Int64(224, F(UCIEngineWindowTop), 129);
    b.Int64(225, F(UCIEngineWindowWidth), 285);
    b.Int64(226, F(UCIEngineWindowHeight), 176);
    b.Int64(227, F(WinboardEngineWindowLeft), 391);
    b.Int64(228, F(WinboardEngineWindowTop), 149);
    b.Int64(229, F(WinboardEngineWindowWidth), 285);
    b.Int64(230, F(WinboardEngineWindowHeight), 174);
    b.Int64(231, F(AnalysisBankWindowLeft), 473);
    b.Int64(232, F(AnalysisBankWindowTop), 391);
    b.Int64(233, F(AnalysisBankWindowWidth), 341);
    b.Int64(234, F(AnalysisBankWindowHeight), 179);
    b.Int64(235, F(AnalysisBankColumnZeroWidth), 70);
    b.Int64(236, F(AnalysisBankColumnOneWidth), 64);
    b.Int64(237, F(AnalysisBankLeftPanelWidth), 158);
    b.Bool(238, F(AnalysisBankHideWhenNoMatch), false);
    b.WindowState(239, F(MainWindowState), kWindowStateNormal);
    b.Int64(240, F(MainWindowLeft), 3);
    b.Int64(241, F(MainWindowTop), 2);
    b.Int64(242, F(MainWindowWidth), 543);
    b.Int64(243, F(MainWindowHeight), 311);
    b.WindowState(244, F(GameListWindowState), kWindowStateNormal);
    b.Int64(245, F(GameListWindowLeft), 7);
    b.Int64(246, F(GameListWindowTop), 30);
    b.Int64(247, F(GameListWindowWidth), 669);
    b.Int64(248, F(GameListWindowHeight), 280);
    // Unlike the startup commands, each column has its own position: i runs from 0 to 6 and yields
    // 249 to 255, which is why the next entry is 256. The index into the record is zero-based
    // here.
    for (int i = 0; i <= 6; ++i)
        b.Int(249 + i, ("GameListWindowColumnWidthArray" + std::to_string(i)).c_str(),
              [i](R& r) -> TPreferenceRef { return RefTo(r.GameListWindowColumnWidthArray[std::size_t(i)]); }, 0);
    b.WindowState(256, F(GameWindowState), kWindowStateNormal);
    // Overrides the rule of the entry just added, so applying factory values keeps the current
    // game window state although an ordinal is stored. It has to stay directly after that entry,
    // or it would change another one.
    b.fields.back().FactoryRule = TFactoryRule::kUnchanged;
    b.Int(257, F(GameWindowLeft), 20);
    b.Int(258, F(GameWindowTop), 20);
    b.Int(259, F(GameWindowWidth), 993);
    b.Int(260, F(GameWindowHeight), 638);
    b.Int(261, F(GameWindowLeftPanelWidth), 473);
    b.Int(262, F(GameWindowEnginePanelHeight), 102);
    b.Int(263, F(GameWindowEngineRightPanelWidth), 200);
    b.Int(264, F(GameWindowCommandsPanelHeight), 57);
    b.Int(265, F(GameWindowHeaderMemoHeight), 87);
    b.Int(266, F(GameWindowPastMovesPanelHeight), 122);
    b.Int(267, F(GameWindowCandidatePanelHeight), 148);
    // Move-order dialog
    b.Enum(268, F(SortTalliskTreeCandidatesBy), kSortMCCandidatesByNumberOfGames, kSortMCCandidatesByWinsAndDraws);
    // Novelty colours of PGN imports
    b.Bool(269, "NoveltyHighlightColorsGreen", REF(NoveltyHighlightColors.Green), false);
    // The key is written out because F would turn the member path into text with a dot in it,
    // whereas the stored key has none.
    b.Bool(270, "NoveltyHighlightColorsYellow", REF(NoveltyHighlightColors.Yellow), true);
    b.Bool(271, "NoveltyHighlightColorsRed", REF(NoveltyHighlightColors.Red), false);
    b.BuiltText(272, F(QuillmereDatabaseFileName));
    b.Bool(273, F(ShowWelcomeMessage), true);
    b.Text(274, F(UserName));
    // FEN position naming
    b.Int(275, F(FENImportNamingInstruction), 2);
    b.Text(276, F(FENImportStartingSequentialName), "Puzzle");
    b.Int(277, F(FENImportStartingSequentialNumber), 1);
    b.Bool(278, F(FENImportDoNotOverwriteExistingNames), true);
    // Novelty finder
    b.Int(279, F(NoveltyFinderWhiteWinsHigh), 9999);
    // Each assessment has a high and a low bound, the high one first. The factory ranges overlap:
    // 75 lies in the white clear range of 50 to 150 and in the white slight range of 0 to 100. The
    // black ranges mirror them with the sign reversed, so clear runs from -150 to -50.
    b.Int(280, F(NoveltyFinderWhiteWinsLow), 100);
    b.Int(281, F(NoveltyFinderWhiteClearAdHigh), 150);
    b.Int(282, F(NoveltyFinderWhiteClearAdLow), 50);
    b.Int(283, F(NoveltyFinderWhiteSlightAdHigh), 100);
    b.Int(284, F(NoveltyFinderWhiteSlightAdLow), 0);
    b.Int(285, F(NoveltyFinderEqualHigh), 50);
    b.Int(286, F(NoveltyFinderEqualLow), -50);
    b.Int(287, F(NoveltyFinderUnclearHigh), 50);
    b.Int(288, F(NoveltyFinderUnclearLow), -50);
    b.Int(289, F(NoveltyFinderWithCompensationHigh), 50);
    b.Int(290, F(NoveltyFinderWithCompensationLow), -50);
    b.Int(291, F(NoveltyFinderLoopHigh), 0);
    b.Int(292, F(NoveltyFinderLoopLow), 0);
    b.Int(293, F(NoveltyFinderBlackWinsHigh), -100);
    b.Int(294, F(NoveltyFinderBlackWinsLow), -9999);
    b.Int(295, F(NoveltyFinderBlackClearAdHigh), -50);
    b.Int(296, F(NoveltyFinderBlackClearAdLow), -150);
    b.Int(297, F(NoveltyFinderBlackSlightAdHigh), 0);
    b.Int(298, F(NoveltyFinderBlackSlightAdLow), -100);
    b.Text(299, F(NoveltyFinderStartingSequentialName), "Novelty");
    b.Int(300, F(NoveltyFinderStartingSequentialNumber), 1);
    b.Bool(301, F(NoveltyFinderDoNotOverwriteExistingNames), true);
    b.Int(302, F(NoveltyFinderMaximumNovelties), 100);
    b.Enum(303, F(NoveltyFinderBasedOn), kNoveltyFinderBasedOnEitherSymbol, kNoveltyFinderBasedOnEitherSymbol);
    b.Bool(304, F(NoveltyFinderLeafNodesOnly), false);
    // Leaf-node finder
    b.Bool(305, F(LeafNodeFinderOnlyWithoutAssessment), false);
    b.Bool(306, F(LeafNodeFinderOnlyWithoutInformantRate), false);
    b.Text(307, F(LeafNodeFinderStartingSequentialName), "Leaf Node");
    b.Int(308, F(LeafNodeFinderStartingSequentialNumber), 1);
    b.Bool(309, F(LeafNodeFinderDoNotOverwriteExistingNames), true);
    b.Int(310, F(LeafNodeFinderMaximumPositions), 100);
    // Start-up and display flags, sentinel
    b.Bool(311, F(ShowMissingInstallerSettingsMessage), true);
    b.Bool(312, F(ShowICCMessageDuringStartup), true);
    b.Bool(313, F(ShowInstallMacintoshSampleEbooksMessageDuringStartup), true);
    b.Bool(314, F(UseCodexaDescriptions), true);
    b.Bool(315, F(ShowInterbookTranspositions), false);
    // The sentinel closes the list and takes the last position. An entry added after it must also
    // move the end value checked below.
    b.Int(316, F(SentinelValue), static_cast<std::int64_t>(kPreferencesSentinelValue));

    // Writer positions run 1..316 without a gap; the two families share theirs.
    int expected = 1;
    // The first entry of a family matches expected and advances it; the other nineteen repeat the
    // position before them. With 211, expected becomes 212 and the repeats pass through the second
    // test. A repeat anywhere else, a skipped number or a swapped pair is reported with its
    // position.
    for (std::size_t i = 0; i < b.fields.size(); ++i) {
        int pos = b.fields[i].Position;
        if (pos == expected)
            ++expected;
        else if (!(i > 0 && pos == b.fields[i - 1].Position && (pos == 211 || pos == 212)))
            InternalCheckFailure("PreferenceFields: writer position " + std::to_string(pos) + " out of order");
    }
    // After the last entry expected is one past the final position, so 316 entries in order leave
    // 317. This catches entries missing at the end, which the loop cannot notice.
    if (expected != 317)
        InternalCheckFailure("PreferenceFields: writer positions incomplete");
    // A member of a local object is not moved implicitly on return, so the explicit move avoids
    // copying the whole table.
    return std::move(b.fields);
}

#undef REF
#undef F
#undef D
#undef FONT

// Writes a number into whatever kind of field the reference names, cutting it to the width of that
// field. No range is tested: 300 stored in a byte field becomes 44, so a caller that cares about
// the range has to check it first.
template <typename Int>
void StoreCut(const TPreferenceRef& ref, Int value)
{
    std::visit(
        [value](auto p) {
            using P = decltype(p);
            // Short texts are the alternative that is not a pointer. They fall through without a
            // change, as does anything else that is not a plain field pointer.
            if constexpr (std::is_pointer_v<P>) {
                using V = std::remove_pointer_t<P>;
                // The string case has to be separated at compile time, since a numeric cast to
                // std::string would not build. A number stored in a text field becomes its decimal
                // digits.
                if constexpr (std::is_same_v<V, std::string>)
                    *p = std::to_string(value);
                else if constexpr (std::is_same_v<V, bool>)
                    *p = value != 0;
                else
                    *p = static_cast<V>(value);
            }
        },
        ref);
}

} // namespace

// Returns the one shared table. It is constant and never resized after it is built, so references
// and pointers to its entries stay valid while the program runs.
const std::vector<TPreferenceField>& PreferenceFields()
{
    // Built on the first call; C++ makes that initialization happen once even if several threads
    // arrive together. The order check in BuildTable therefore also runs at this moment.
    static const std::vector<TPreferenceField> table = BuildTable();
    return table;
}

// Searches the entries one by one for an exact, case-sensitive match and returns the first. The
// section plays no part, so keys must be unique across sections. An unknown key gives a null
// pointer, which the caller has to test.
const TPreferenceField* FindPreferenceField(std::string_view key)
{
    for (const auto& f : PreferenceFields())
        if (f.Key == key)
            return &f;
    return nullptr;
}

// Sets one field of the record to its fixed factory value, choosing the store by the entry's type.
// Text types use FactoryText and the rest use FactoryNumber.
void ApplyFactoryValue(const TPreferenceField& f, TProgramPreferencesRecord& record)
{
    // Built and unchanged entries leave here with the field untouched, so they keep what the
    // record had before the call.
    if (f.FactoryRule != TFactoryRule::kValue)
        return;
    // Kept in a named variable because the short text case below takes a reference into it.
    TPreferenceRef ref = f.Ref(record);
    switch (f.Type) {
    case T::kText:
        *std::get<std::string*>(ref) = f.FactoryText;
        // An entry without a factory text holds an empty one, so the assignment clears any earlier
        // text instead of leaving it.
        break;
    case T::kShortText: {
        auto& s = std::get<TShortTextRef>(ref);
        // The reference supplies both the assign function and the string it works on, so the
        // capacity does not need to be known here.
        s.Assign(s.Text, f.FactoryText);
        break;
    }
    // An empty factory text becomes the zero character, which PreferenceValueText turns back into
    // empty text.
    case T::kLetter:
        *std::get<char*>(ref) = f.FactoryText.empty() ? '\0' : f.FactoryText[0];
        break;
    // All remaining types are numbers, switches, colours or ordinals. StoreCut looks at the actual
    // field, so they need no case of their own.
    default:
        StoreCut(ref, f.FactoryNumber);
        break;
    }
}

// Resets the fields that have fixed values. Folder, file and engine names are not filled here; a
// complete set of defaults also needs BuildFactoryFolderNames and BuildFactoryEngineFileNames.
void ApplyFactoryValues(TProgramPreferencesRecord& record)
{
    for (const auto& f : PreferenceFields())
        ApplyFactoryValue(f, record);
}

// The argument is expected without a trailing slash, since one is always inserted; the result ends
// with a slash so that names can be appended directly.
std::string RootDataFolderUnder(const std::string& documentsFolder)
{
    return documentsFolder + "/" + "Orvanta 2016" + "/";
}

// Derives the folders and default file names from the documents folder, overwriting what the
// record held. It only builds strings and creates nothing on disk.
void BuildFactoryFolderNames(TProgramPreferencesRecord& r, const std::string& documentsFolder)
{
    // Must come first, because every other name below starts with it or with a folder derived from
    // it.
    r.RootDataFolder = RootDataFolderUnder(documentsFolder);
    r.TalliskTreeFolder = r.RootDataFolder + "Game Trees" + "/";
    r.EPDFolder = r.RootDataFolder + "EPD" + "/";
    r.TemporaryFolder = r.RootDataFolder + "Temp" + "/";
    r.BookFolder = r.RootDataFolder + "Ebooks" + "/";
    // The games folder lies inside the ebook folder, one level deeper than the others.
    r.PGNFolder = r.RootDataFolder + "Ebooks" + "/" + "Games" + "/";
    // Uses the tree folder set above, so that assignment has to stay ahead of this one; the export
    // file below depends on PGNFolder in the same way.
    r.TalliskTreeFileName = r.TalliskTreeFolder + "Ancestra2600.TKT";
    r.CodexaFileName = r.TalliskTreeFolder + "CODEXA.4MD";
    r.PGNExportFileName = r.PGNFolder + "EXPORT.PGN";
    r.EPDFileName = r.RootDataFolder + "EPD" + "/" + "POSITION.EPD";
    r.ASCIIFileName = r.RootDataFolder + "Text" + "/" + "EXPORT.TXT";
    r.QuillmereDatabaseFileName = r.RootDataFolder + "Analysis" + "/" + "QUILLMER.PR1";
}

// Fills in the two engine paths. Only the first depends on the program folder, and it uses
// backslashes where the folder names above use forward slashes.
void BuildFactoryEngineFileNames(TProgramPreferencesRecord& r, const std::string& programFolder)
{
    std::string winboard = programFolder;
    // Adds the separator only when it is absent, so "C:\App" and "C:\App\" give the same path. The
    // empty test must come first, because back() on an empty string is undefined.
    if (winboard.empty() || winboard.back() != '\\')
        winboard += "\\";
    r.ChessEngineWinboardFileName = winboard + "Engines" + "\\Crafty\\crafty.exe";
    // The second engine is looked up instead of being derived from the program folder.
    r.ChessEngineUCIFileName = FindDefaultUCIEngine();
}

// Turns the current value of a field into text. The record is not changed, but it cannot be const
// because the table's functions hand out writable pointers.
std::string PreferenceValueText(const TPreferenceField& field, TProgramPreferencesRecord& record)
{
    TPreferenceRef ref = field.Ref(record);
    // Colours are held unsigned but written as signed 32-bit numbers: 0xFF000000 comes out as
    // -16777216, not 4278190080. This has to be decided from the entry's type, as the reference
    // alone looks like any other 32-bit field.
    if (field.Type == T::kColour)
        return std::to_string(static_cast<std::int32_t>(*std::get<std::uint32_t*>(ref)));
    return std::visit(
        [](auto p) -> std::string {
            using P = decltype(p);
            // The short text alternative is a structure and not a pointer, so it is handled before
            // the pointer type is stripped.
            if constexpr (std::is_same_v<P, TShortTextRef>) {
                // Copies the viewed characters into a string of its own, so the result does not
                // depend on the record staying alive.
                return std::string(p.View(p.Text));
            } else {
                using V = std::remove_pointer_t<P>;
                // Switches become 1 or 0, and a letter becomes itself, or empty text when it is
                // the zero character. What is left is printed in decimal; a byte of 65 gives "65"
                // and not "A", because std::to_string widens it to an integer.
                if constexpr (std::is_same_v<V, std::string>)
                    return *p;
                else if constexpr (std::is_same_v<V, bool>)
                    return *p ? "1" : "0";
                else if constexpr (std::is_same_v<V, char>)
                    return *p ? std::string(1, *p) : std::string();
                else
                    return std::to_string(*p);
            }
        },
        ref);
}
