#include "PreferencesFile.h"

#include <filesystem>
#include <type_traits>

#include "Globals.h"
#include "IniFile.h"
#include "PreferenceFields.h"
#include "UserFolders.h"
#include "Utils.h"

namespace fs = std::filesystem;

namespace {

using T = TPreferenceType;

// The first `limit` characters of UTF-8 text.
std::string_view FirstCharacters(std::string_view text, int limit)
{
    std::size_t i = 0;
    for (int n = 0; i < text.size() && n < limit; ++n) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
    }
    return text.substr(0, i);
}

void StoreNumber(const TPreferenceRef& ref, std::int64_t value)
{
    std::visit(
        [value](auto p) {
            using P = decltype(p);
            if constexpr (std::is_pointer_v<P>) {
                using V = std::remove_pointer_t<P>;
                if constexpr (std::is_same_v<V, bool>)
                    *p = value != 0;
                else if constexpr (std::is_integral_v<V> && !std::is_same_v<V, char>)
                    *p = static_cast<V>(value);   // cut to the field's width
            }
        },
        ref);
}

bool IsPlainLetter(unsigned char c) { return c > ' ' && c < 0x80; }

// Reads one key into the record. A value there that the program cannot use (a number that
// does not parse, one outside what the key can hold, a letter that is no single character)
// reads as the key's factory value, and the result is false. A Boolean keeps the rule of
// the file: any text that is no number reads as the key's default.
bool ReadField(const TIniFile& ini, const TPreferenceField& f, TProgramPreferencesRecord& r)
{
    const std::optional<std::string> text = ini.ReadValue(f.Section, f.Key);
    TPreferenceRef ref = f.Ref(r);
    auto unusable = [&] {
        ApplyFactoryValue(f, r);
        return false;
    };
    switch (f.Type) {
    case T::kText: {
        std::string& field = *std::get<std::string*>(ref);
        if (text)
            field = *text;
        else if (f.MissingRule == TMissingRule::kRootDataFolder)
            field = RootDataFolderUnder(GetUserDocumentsDir());
        else if (f.MissingRule == TMissingRule::kBookFolder)
            field = r.RootDataFolder + "Ebooks" + "/";
        else
            field.clear();
        return true;
    }
    case T::kShortText: {
        auto& s = std::get<TShortTextRef>(ref);
        s.Assign(s.Text, text ? FirstCharacters(*text, f.Limit) : std::string_view());
        return true;
    }
    case T::kLetter:
        if (!text || text->empty())
            InternalCheckFailure("GetPreferencesFromINIFile() " + f.Key + " is missing.");
        // The letters are single ASCII characters handed to the notation parser.
        if (text->size() != 1 || !IsPlainLetter(static_cast<unsigned char>((*text)[0])))
            return unusable();
        *std::get<char*>(ref) = (*text)[0];
        return true;
    default: {
        std::int64_t value = f.MissingNumber;
        if (text && !ParseIniNumber(*text, value)) {
            // The sentinel is never made valid by the factory value: such a file is not accepted.
            if (f.Type == T::kBool || f.Key == "SentinelValue")
                value = f.MissingNumber;
            else
                return unusable();
        }
        if (text && ((f.MaxOrdinal >= 0 && (value < 0 || value > f.MaxOrdinal)) || value < f.UsableMin ||
                     value > f.UsableMax))
            return unusable();   // an ordinal outside its range would index past its tables
        StoreNumber(ref, value);
        return true;
    }
    }
}

// Keeps the file that cannot be read beside it, so the factory values written at the
// next shut-down do not take the user's settings with them.
bool KeepUnreadableFile(const std::string& fileName)
{
    std::error_code ec;
    if (!fs::is_regular_file(fileName, ec))
        return false;
    return fs::copy_file(fileName, fileName + kUnreadableSuffix, fs::copy_options::overwrite_existing, ec) && !ec;
}

void CreateFolder(const std::string& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);   // a folder that cannot be made is not reported
}

} // namespace

std::string PreferencesFilePath()
{
    return gProgramSettingsFolder + kPreferencesFileName;
}

void LoadPreferences()
{
    gPreferences.SentinelValue = 0;
    const std::string fileName = PreferencesFilePath();
    std::error_code ec;
    const std::string problem = std::string("There was a problem reading this file: ") + kPreferencesFileName;
    if (fs::exists(fileName, ec)) {
        try {
            const std::vector<std::string> unusable = GetPreferencesFromINIFile(fileName);
            if (!unusable.empty() && gPreferences.SentinelValue == kPreferencesSentinelValue)
                ShowModalErrorMessage(problem);
        } catch (const std::exception&) {
            if (KeepUnreadableFile(fileName))
                ShowModalErrorMessage(problem + "\rIt was kept as \"" + kPreferencesFileName + kUnreadableSuffix +
                                      "\"; the factory settings are used.");
            else
                ShowModalErrorMessage(problem);
        }
    }
    if (gPreferences.SentinelValue != kPreferencesSentinelValue) {
        SetFactoryDefaultPreferences();
        gStringResourceBase = 0;
    }
}

std::vector<std::string> GetPreferencesFromINIFile(const std::string& fileName)
{
    std::error_code ec;
    if (!fs::exists(fileName, ec))
        InternalCheckFailure("GetPreferencesFromINIFile() File does not exist.");
    const TIniFile ini(fileName);
    if (!ini.ValueExists(kProgramPreferencesSection, "SentinelValue"))
        InternalCheckFailure("LoadPreferencesFromINIFile SentinelValue missing");
    // SentinelValue is the last entry, so a reading that fails never accepts the file.
    std::vector<std::string> unusable;
    for (const auto& field : PreferenceFields())
        if (!ReadField(ini, field, gPreferences))
            unusable.push_back(field.Key);
    return unusable;
}

void SetFactoryDefaultPreferences()
{
    TProgramPreferencesRecord& r = gPreferences;
    // The game window's state and the four font colours keep what they hold.
    ApplyFactoryValues(r);

    const std::string documents = GetUserDocumentsDir();
    BuildFactoryFolderNames(r, documents);
    std::error_code ec;
    if (!fs::exists(r.RootDataFolder, ec)) {
        CreateFolder(r.RootDataFolder);
        ShowModalMessage("A folder has been created for the Orvanta documents.\r" + r.RootDataFolder);
    }
    for (const std::string* folder : {&r.EPDFolder, &r.TemporaryFolder, &r.BookFolder, &r.PGNFolder})
        if (!fs::exists(*folder, ec))
            CreateFolder(*folder);

    r.Diagram2DPreferences = TDiagram2DPreferences{};
    r.Diagram2DPreferences.ChessPieceKind = kChessGraphicsLinaresBig;
    BuildFactoryEngineFileNames(r, GetProgramFolder());
    r.SentinelValue = kPreferencesSentinelValue;
    gStringResourceBase = 0;
}

void SavePreferencesToINIFile()
{
    TIniFile ini(PreferencesFilePath());
    for (const auto& field : PreferenceFields())
        ini.WriteString(field.Section, field.Key, PreferenceValueText(field, gPreferences));
    ini.UpdateFile();
}
