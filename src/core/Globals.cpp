/*
 * Defines the program-wide variables and gives them their first values. One routine builds the
 * start-up preferences, both for gPreferences at program load and for a later
 * InitializeGlobalPreferences, so the two cannot drift apart.
 */
#include "Globals.h"

#include <cstdlib>

#include "PreferenceFields.h"
#include "UserFolders.h"

namespace {

// The documents folder by name only: nothing is created at program load.
std::string DocumentsFolderName()
{
    // An empty variable counts as unset; otherwise the folder name would be blank.
    if (const char* env = std::getenv("XDG_DOCUMENTS_DIR"); env && *env)
        return env;
    // std::string cannot be built from a null pointer, hence the test at its use.
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/Documents";
}

TProgramPreferencesRecord StartUpPreferences()
{
    TProgramPreferencesRecord r;
    ApplyFactoryValues(r);
    BuildFactoryFolderNames(r, DocumentsFolderName());
    BuildFactoryEngineFileNames(r, GetProgramFolder());
    // Left alone by the factory defaults, so their start-up value is what a fresh start keeps.
    r.GameWindowState = kWindowStateNormal;
    // Replaces the font record's own initialiser, opaque black 0xFF000000, with 0, whose alpha
    // byte is 0 as well.
    r.CommentFont.Color = 0;
    r.CandidateFont.Color = 0;
    r.DiagramFont.Color = 0;
    r.AnalysisSheetFont.Color = 0;
    return r;
}

} // namespace

std::atomic<TLoadingLichessLastGameTaskStatus> gLoadingLichessLastGameTaskStatus{
    kLoadingLichessLastGameTaskStatusIdle};
std::atomic<TZarthFunctionLichessGameTaskStatus> gZarthFunctionLichessGameTaskStatus{
    kZarthFunctionLichessTaskStatusIdle};
TSharedText gZarthFunctionLichessErrorMessage;
std::string gProgramSettingsFolder;
std::atomic<std::int64_t> gChessEngineCheckPipesCount{0};
TProgramPreferencesRecord gPreferences = StartUpPreferences();
bool gCompiledWithDebug = false;
bool gDebugMode = false;
std::uint16_t gStringResourceBase = 0;
TChessEngineController* gChessEngineController = nullptr;
TBook45* gCodexaBook = nullptr;
TTreeBook01* gTalliskTreeBook = nullptr;

void InitializeGlobalPreferences()
{
    gPreferences = StartUpPreferences();
}
