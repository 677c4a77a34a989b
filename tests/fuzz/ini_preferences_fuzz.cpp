// The INI reader and the preferences reader over arbitrary file text. Text written back
// must read back to the same text.
#include <string>

#include "FuzzSupport.h"
#include "IniFile.h"
#include "PreferencesFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InstallQuietDialogs();
    const std::string_view text = fuzz::Text(data, size);
    TIniFile ini;
    ini.LoadFromText(text);
    for (const std::string& section : ini.ReadSections()) {
        for (const std::string& key : ini.ReadSection(section)) {
            (void)ini.ReadString(section, key, "");
            (void)ini.ReadInteger(section, key, 0);
            (void)ini.ReadBool(section, key, false);
        }
    }
    ini.WriteString("Fuzz", "Key", "value\rwith\nbreaks");
    ini.WriteInteger("Fuzz", "Number", -12);
    const std::string written = ini.ToText();
    TIniFile again;
    again.LoadFromText(written);
    if (again.ToText() != written)
        fuzz::Fail("INI text does not read back as written");
    if (again.ReadString("Fuzz", "Key", "") != "value with breaks")
        fuzz::Fail("a written value does not read back");

    static const std::string path = fuzz::ScratchFile("prefs.ini");
    fuzz::WriteFile(path, text);
    try {
        GetPreferencesFromINIFile(path);
    } catch (const std::exception&) {
        // Reported by the program as a problem reading the file (LoadPreferences).
    }
    return 0;
}
