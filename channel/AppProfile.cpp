/*
 * Each setting is a registry value under the key of its section. Reads fall back to the caller's
 * default when the value can't be read; writes create the section's key first and report success
 * only if both steps succeed. The language helpers stand apart from the registry: their caller
 * supplies the stored number and the locale's answer.
 */
#include "channel/AppProfile.h"

#include <cstdint>
#include <cstdlib>

#include "platform/registry/Registry.h"

namespace channel {
namespace {
std::string Key(const char* section) { return std::string(kProfileRoot) + "\\" + section; }
}  // namespace

int GetProfileInt(const char* section, const char* name, int def) {
  uint32_t v = 0;
  // A value that can't be read as a DWORD is tried as text, so a stored "12" gives 12, and text
  // without a leading number gives 0, not def.
  if (preg::GetDword(preg::Root::CurrentUser, Key(section), name, &v)) return int(v);
  std::string text;
  if (preg::GetString(preg::Root::CurrentUser, Key(section), name, &text)) return std::atoi(text.c_str());
  return def;
}

std::string GetProfileString(const char* section, const char* name, const char* def) {
  std::string text;
  if (preg::GetString(preg::Root::CurrentUser, Key(section), name, &text)) return text;
  return def ? def : "";
}

bool WriteProfileInt(const char* section, const char* name, int value) {
  return preg::CreateKey(preg::Root::CurrentUser, Key(section)) &&
         preg::SetDword(preg::Root::CurrentUser, Key(section), name, uint32_t(value));
}

bool WriteProfileString(const char* section, const char* name, const std::string& value) {
  return preg::CreateKey(preg::Root::CurrentUser, Key(section)) &&
         preg::SetString(preg::Root::CurrentUser, Key(section), name, value);
}

bool LocaleIsGerman() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    // An empty variable counts as unset; the first non-empty one decides alone, so LC_ALL=C with
    // LANG=de_DE gives false.
    if (!v || !*v) continue;
    const std::string s = v;
    // "de", "de_AT" and "de.UTF-8" match, "deu" doesn't; the size test keeps s[2] within the text.
    return s.size() >= 2 && s[0] == 'd' && s[1] == 'e' && (s.size() == 2 || s[2] == '_' || s[2] == '.' || s[2] == '@');
  }
  return false;
}

int ChooseLanguage(int profileValue, bool germanLocale) {
  if (profileValue >= 0) return profileValue;
  return germanLocale ? 1 : 0;
}

}  // namespace channel
