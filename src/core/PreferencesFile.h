#pragma once
// The preferences file: reading it into gPreferences at start-up, the factory
// defaults, and writing gPreferences back. All of it runs on the GUI thread.

#include <string>
#include <vector>

inline constexpr const char* kPreferencesFileName = "OrvantaPrefs136.INI";
// Added to the name of a file that could not be read when it is kept beside the new one.
inline constexpr const char* kUnreadableSuffix = ".unreadable";

// gProgramSettingsFolder + "OrvantaPrefs136.INI".
std::string PreferencesFilePath();

// Reads the preferences file, or applies the factory defaults when there is none or
// it is not a complete, valid file (a file that cannot be read is kept beside it as
// "OrvantaPrefs136.INI.unreadable").
// Keys whose values cannot be used take their factory values; one message says so.
void LoadPreferences();
// Reads the file into gPreferences; throws when it does not exist, has no
// SentinelValue or cannot be read (a missing or empty letter key included). Returns the
// keys whose values the program cannot use; they hold their factory values.
std::vector<std::string> GetPreferencesFromINIFile(const std::string& fileName);
// Gives every preference its factory value and creates the data folders.
void SetFactoryDefaultPreferences();
// Writes every key of gPreferences; failures reach the caller.
void SavePreferencesToINIFile();
