/*
 * Pins down the program's start-up state: the preference values, the default board look and the
 * program-wide variables. Preferences are reached through the field table, where
 * FindPreferenceField turns a key into an entry and the entry leads to the storage inside a
 * preferences record. The last test checks the table itself, so that a new entry cannot share a
 * key or a field with another.
 */
#include <gtest/gtest.h>

#include <set>
#include <type_traits>

#include "Globals.h"
#include "PreferenceFields.h"

namespace {

struct KeyValue {
    const char* key;
    const char* value;
};

// Start-up values of a sample of every kind of field, as their file texts.
const KeyValue kStartUpValues[] = {
    {"ZarthGameMaximum", "100"},
    {"ZarthPlayingWhite", "1"},
    {"DebugBeepForOvercalls", "1"},
    {"LogChessEngine", "0"},
    {"LightSquareColor", "-1650779"},
    {"ChessPieceKind", "3"},
    {"AnimationSpeed", "3000"},
    {"WantsEngineAnalysisWindowOpen", "1"},
    {"EPDBatchExportStartExportFrom", "1"},
    {"SelectPositionsSetName", "Position Set 1"},
    {"SelectPositionsUpToMove", "999"},
    {"ExportStopAtMoveNumber", "250"},
    {"ImportNumberOfPlies", "500"},
    {"PromotionPiece", "5"},
    {"FigurineBishopNumber", "186"},
    {"KingLetter", "K"},
    {"WhiteLetter", "W"},
    {"BlackLetter", "B"},
    {"TrainingMode", "2"},
    {"CommentFontName", "Times New Roman"},
    {"CommentFontColor", "0"},
    {"CandidateFontSize", "35"},
    {"DiagramFontKind", "8"},
    {"ChessEngineKind", "1"},
    {"WinboardChessEngineStartupCommands3", "noise 25000"},
    {"WinboardChessEngineStartupCommands5", ""},
    {"UCIChessEngineStartupCommands1", "uci"},
    {"UCIChessEngineStartupCommands2", ""},
    {"ChessEngineNicknameUCI", "Stockfish 10-64"},
    {"InformantRateScoreForWins", "133"},
    {"GameWindowState", "0"},
    {"GameWindowWidth", "993"},
    {"NoveltyHighlightColorsYellow", "1"},
    {"NoveltyHighlightColorsGreen", "0"},
    {"FENImportStartingSequentialName", "Puzzle"},
    {"NoveltyFinderBlackWinsLow", "-9999"},
    {"NoveltyFinderBasedOn", "2"},
    {"LeafNodeFinderStartingSequentialName", "Leaf Node"},
    {"ShowInterbookTranspositions", "0"},
    {"SentinelValue", "252645135"},
};

} // namespace

TEST(Globals, StartUpValuesOfThePreferences)
{
    // The global record is filled here and not taken as found, so the test does not depend on what
    // ran before it.
    InitializeGlobalPreferences();
    for (const auto& row : kStartUpValues) {
        const TPreferenceField* field = FindPreferenceField(row.key);
        // Stops the test on an unknown key, because the next line dereferences the pointer.
        ASSERT_NE(field, nullptr) << row.key;
        // Values are compared in their file form: booleans as 1 or 0, colours as signed 32-bit
        // numbers. LightSquareColor -1650779 is the same bit pattern as 0xFFE6CFA5, the value
        // DefaultBoardLook expects.
        EXPECT_EQ(PreferenceValueText(*field, gPreferences), row.value) << row.key;
    }
    EXPECT_EQ(gPreferences.Diagram2DPreferences, TDiagram2DPreferences{});
    // Only the end of the path is fixed; what stands before it depends on the machine. The folders
    // below are then compared in full against this root.
    EXPECT_TRUE(gPreferences.RootDataFolder.ends_with("/Orvanta 2016/"));
    EXPECT_EQ(gPreferences.PGNFolder, gPreferences.RootDataFolder + "Ebooks/Games/");
    EXPECT_EQ(gPreferences.CodexaFileName, gPreferences.RootDataFolder + "Game Trees/CODEXA.4MD");
    EXPECT_TRUE(gPreferences.ChessEngineUCIFileName.ends_with("/stockfish"));
    EXPECT_TRUE(gPreferences.ChessEngineWinboardFileName.ends_with("\\Engines\\Crafty\\crafty.exe"));
}

TEST(Globals, DefaultBoardLook)
{
    // Built without InitializeGlobalPreferences, so these are the defaults of the type itself. The
    // test above ties the initialised preferences to the same values.
    const TDiagram2DPreferences look;
    EXPECT_TRUE(look.ShowAlgebraicHints && look.ShowFrame && look.UseSquareBitmaps && look.UseFrameBitmaps);
    EXPECT_TRUE(look.UniformFrameAroundDiagram && look.DrawLastMoveArrows);
    EXPECT_FALSE(look.DrawShadows);
    EXPECT_EQ(look.SpaceAroundDiagram, 6);
    EXPECT_EQ(look.AnimationSpeed, 3000u);
    EXPECT_EQ(look.LightSquareColor, 0xFFE6CFA5u);
    EXPECT_EQ(look.DarkSquareColor, 0xFFA57D5Au);
    EXPECT_EQ(look.FrameColor, 0xFF7D4100u);
    EXPECT_EQ(look.HighlightOneColor, 0xFFFFFF00u);
    EXPECT_EQ(look.HighlightTwoColor, 0xFFADFF2Fu);
    EXPECT_EQ(look.LightSquareTexture, 9);
    EXPECT_EQ(look.DarkSquareTexture, 16);
    EXPECT_EQ(look.FrameTexture, 30);
    EXPECT_EQ(look.ChessPieceKind, kChessGraphicsLinaresBig);
}

TEST(Globals, ProgramWideStateAtLoad)
{
    // These hold only while no test that runs earlier in the same program changes the variables,
    // since nothing here resets them.
    EXPECT_EQ(gLoadingLichessLastGameTaskStatus.load(), kLoadingLichessLastGameTaskStatusIdle);
    EXPECT_EQ(gZarthFunctionLichessGameTaskStatus.load(), kZarthFunctionLichessTaskStatusIdle);
    EXPECT_EQ(gZarthFunctionLichessErrorMessage.Get(), "");
    EXPECT_EQ(gChessEngineCheckPipesCount.load(), 0);
    EXPECT_FALSE(gDebugMode);
    EXPECT_FALSE(gCompiledWithDebug);
    EXPECT_EQ(gStringResourceBase, 0);
    EXPECT_EQ(gChessEngineController, nullptr);
    EXPECT_EQ(gCodexaBook, nullptr);
    EXPECT_EQ(gTalliskTreeBook, nullptr);
}

TEST(Globals, EveryKeyNamesOneFieldOfItsSection)
{
    TProgramPreferencesRecord record;
    std::set<const void*> storage;
    for (const auto& field : PreferenceFields()) {
        SCOPED_TRACE(field.Key);
        const bool board = std::string_view(field.Section) == kDiagram2DPreferencesSection;
        // Works both ways: positions 23 to 40 must belong to the board section, and no entry
        // outside that range may.
        EXPECT_EQ(board, field.Position >= 23 && field.Position <= 40);
        // The address is compared, not the key: with a duplicate key the search would return one
        // entry for both, and the other would fail here.
        EXPECT_EQ(FindPreferenceField(field.Key), &field) << "duplicate key";
        // Ref gives a typed pointer into the record, or a TShortTextRef for short texts. Both are
        // reduced to a plain address, so fields of different types can go into one set.
        const void* where = std::visit(
            [](auto p) -> const void* {
                if constexpr (std::is_same_v<decltype(p), TShortTextRef>)
                    return p.Text;
                else
                    return p;
            },
            field.Ref(record));
        EXPECT_TRUE(storage.insert(where).second) << "two keys share one field";
    }
    EXPECT_EQ(PreferenceFields().back().Key, "SentinelValue");
}
