#pragma once
// The client's per-user settings: HKEY_CURRENT_USER "Software\Harwick\HWGC\<section>" through the
// registry layer, as the usual profile calls of the application read and write them.
#include <string>

namespace channel {

constexpr const char* kProfileRoot = "Software\\Harwick\\HWGC";

int GetProfileInt(const char* section, const char* name, int def);
std::string GetProfileString(const char* section, const char* name, const char* def);
bool WriteProfileInt(const char* section, const char* name, int value);
bool WriteProfileString(const char* section, const char* name, const std::string& value);

// The user's locale (LC_ALL, then LC_MESSAGES, then LANG, the first that is set) names German.
bool LocaleIsGerman();
// The language: the profile's value when it is 0 or more, else 1 for a German locale and 0 otherwise.
int ChooseLanguage(int profileValue, bool germanLocale);

}  // namespace channel
