#pragma once
// The preferences file: reading it into gPreferences at start-up, the factory
// defaults, and writing gPreferences back. All of it runs on the GUI thread.

#include <string>

inline constexpr const char* kPreferencesFileName = "OrvantaPrefs136.INI";

// gProgramSettingsFolder + "OrvantaPrefs136.INI".
std::string PreferencesFilePath();

// Reads the preferences file, or applies the factory defaults when there is none or
// it is not a complete, valid file.
void LoadPreferences();
// Reads the file into gPreferences; throws when it does not exist, has no
// SentinelValue or cannot be read (a missing or empty letter key included).
void GetPreferencesFromINIFile(const std::string& fileName);
// Gives every preference its factory value and creates the data folders.
void SetFactoryDefaultPreferences();
// Writes every key of gPreferences; failures reach the caller.
void SavePreferencesToINIFile();
