/*
 * Reads values under one current-user key and gives the caller's default when the key, name or
 * value cannot be used.
 */
#include "platform/tessera/Registry.h"

#include <cstdint>
#include <cstdlib>

#include "platform/registry/Registry.h"

namespace Tessera {

Registry::Registry(int root, const char* key) {
  valid_ = root == 1 && key && *key;
  if (valid_) key_ = std::string("Software\\Harwick\\") + key;
}

String Registry::get(const char* name, const char* defaultText) const {
  std::string value;
  if (valid_ && name && preg::GetString(preg::Root::CurrentUser, key_, name, &value)) return String(value);
  return String(defaultText);
}

int Registry::get(const char* name, int defaultNumber) const {
  if (!valid_ || !name) return defaultNumber;
  uint32_t d = 0;
  // The 32 bits are taken as signed: 0xFFFFFFFF gives -1.
  if (preg::GetDword(preg::Root::CurrentUser, key_, name, &d)) return static_cast<int>(d);
  std::string text;
  if (preg::GetString(preg::Root::CurrentUser, key_, name, &text) && !text.empty()) {
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    // The whole text must be a number, so "12ab" gives the default; with a 64-bit long,
    // "3000000000" fails the range test instead of being cut.
    if (*end == 0 && n >= INT32_MIN && n <= INT32_MAX) return static_cast<int>(n);
  }
  return defaultNumber;
}

}  // namespace Tessera
