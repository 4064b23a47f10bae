// Registry files: every key and value of a damaged file reads, as do the stored display settings;
// a value written after it reads back.
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "core/DisplaySettings.h"
#include "core/RegistryKey.h"
#include "platform/registry/Registry.h"

namespace {

void Walk(const std::string& key, int depth) {
  for (const std::string& name : preg::ValueNames(preg::Root::CurrentUser, key)) {
    uint32_t type = 0, d = 0;
    std::vector<uint8_t> bytes;
    std::string s;
    preg::GetValue(preg::Root::CurrentUser, key, name, &type, &bytes);
    preg::GetDword(preg::Root::CurrentUser, key, name, &d);
    preg::GetString(preg::Root::CurrentUser, key, name, &s);
  }
  if (depth < 8)
    for (const std::string& sub : preg::SubKeys(preg::Root::CurrentUser, key)) Walk(key.empty() ? sub : key + "\\" + sub, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string dir = fuzz::ProgramDir() + "/registry";
  fuzz::WriteFile("registry/HKCU.reg", data, size);
  preg::SetRegistryDir(dir);  // drops what was cached
  Walk("", 0);
  Walk("Software", 0);
  StoredDisplaySettings settings;
  ReadDisplaySettings(&settings);
  if (!preg::CreateKey(preg::Root::CurrentUser, kSettingsKey) ||
      !preg::SetDword(preg::Root::CurrentUser, kSettingsKey, "Written", 5))
    std::abort();
  preg::SetRegistryDir(dir);
  uint32_t d = 0;
  if (!preg::GetDword(preg::Root::CurrentUser, kSettingsKey, "Written", &d) || d != 5) std::abort();
  return 0;
}
