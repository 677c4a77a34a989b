#pragma once
// The one table of preference fields: key, section, file type, factory value, the
// default of a key missing from a file, length limit and writer position. The reader,
// the writer, the factory defaults and the start-up values all walk it.

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Globals.h"

inline constexpr const char* kProgramPreferencesSection = "ProgramPreferences";
inline constexpr const char* kDiagram2DPreferencesSection = "Diagram2DPreferences";

// How a value is written in the preferences file.
enum class TPreferenceType : std::uint8_t {
    kText, kShortText, kLetter, kBool, kInt, kInt64, kByte, kWord,
    kEnum,          // an ordinal 0..MaxOrdinal
    kWindowState,   // 0 normal, 1 minimised, 2 maximised
    kPieceCode,     // a PieceType 0..12
    kColour,        // 32-bit ARGB written as a signed 32-bit number
};

enum class TFactoryRule : std::uint8_t {
    kValue,       // FactoryNumber / FactoryText
    kUnchanged,   // left alone by the factory defaults
    kBuilt,       // a folder, file or engine name built by the factory defaults
};

enum class TMissingRule : std::uint8_t {
    kValue,            // MissingNumber, or empty text
    kRootDataFolder,   // the documents folder + "/Orvanta 2016/"
    kBookFolder,       // the root data folder just read + "Ebooks/"
    kFail,             // a missing or empty letter fails the whole reading
};

// Access to a fixed-capacity text field whatever its capacity.
struct TShortTextRef {
    void* Text;
    void (*Assign)(void* text, std::string_view value);
    std::string_view (*View)(const void* text);
};

template <std::size_t N>
TShortTextRef MakeShortTextRef(ShortString<N>& text)
{
    return {&text, [](void* t, std::string_view v) { static_cast<ShortString<N>*>(t)->assign(v); },
            [](const void* t) { return static_cast<const ShortString<N>*>(t)->view(); }};
}

// The field of a record that a key stands for; enumerations are reached as their byte.
using TPreferenceRef = std::variant<std::string*, TShortTextRef, bool*, char*, std::int32_t*, std::int64_t*,
                                    std::uint8_t*, std::uint16_t*, std::uint32_t*, std::uint64_t*>;

struct TPreferenceField {
    std::string Key;
    const char* Section = kProgramPreferencesSection;
    TPreferenceType Type = TPreferenceType::kText;
    int Position = 0;   // writer position 1..316; the numbered keys of a family share one
    TFactoryRule FactoryRule = TFactoryRule::kValue;
    std::int64_t FactoryNumber = 0;
    std::string FactoryText;
    TMissingRule MissingRule = TMissingRule::kValue;
    std::int64_t MissingNumber = 0;
    int Limit = 0;        // short texts: most characters kept
    int MaxOrdinal = -1;  // enumerations, window states, piece codes: highest valid value
    // Numbers the program can use; a value outside reads as the factory value.
    std::int64_t UsableMin = INT64_MIN;
    std::int64_t UsableMax = INT64_MAX;
    std::function<TPreferenceRef(TProgramPreferencesRecord&)> Ref;
};

// Every key in writer order, SentinelValue last.
const std::vector<TPreferenceField>& PreferenceFields();
// The entry of a key, or nullptr.
const TPreferenceField* FindPreferenceField(std::string_view key);

// Sets every field whose factory rule is kValue to its factory value.
void ApplyFactoryValues(TProgramPreferencesRecord& record);
// The same for one field; a field the factory defaults leave alone keeps its value.
void ApplyFactoryValue(const TPreferenceField& field, TProgramPreferencesRecord& record);
// Names the data folders and the factory file names under documentsFolder (no trailing "/").
void BuildFactoryFolderNames(TProgramPreferencesRecord& record, const std::string& documentsFolder);
// Names the two engine files: Debian's stockfish for the UCI engine; the Winboard
// path is kept as inert text built on programFolder.
void BuildFactoryEngineFileNames(TProgramPreferencesRecord& record, const std::string& programFolder);

// The root data folder under a documents folder: documents + "/Orvanta 2016/".
std::string RootDataFolderUnder(const std::string& documentsFolder);

// The value text of a field as the preferences file holds it.
std::string PreferenceValueText(const TPreferenceField& field, TProgramPreferencesRecord& record);
