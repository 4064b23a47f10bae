/*
 * Looks through the edition keys in a fixed order and returns the first one whose texts are usable
 * and whose program file exists; a key that fails is skipped.
 */
#include "lobbyplugin/LobbyGameInstall.h"

#include "lobbyplugin/LobbyLog.h"
#include "platform/fs/Fs.h"
#include "platform/registry/Registry.h"

namespace lobby {

namespace {

// The buffer the values are read into, terminator included.
constexpr size_t kValueBuffer = 260;

// An empty value counts as missing; an overlong one is also logged.
bool GetText(const char* key, const char* name, std::string* out) {
  if (!preg::GetString(preg::Root::LocalMachine, key, name, out) || out->empty()) return false;
  if (out->size() >= kValueBuffer) {
    Log("HKEY_LOCAL_MACHINE\\%s: \"%s\" is longer than %zu bytes", key, name, kValueBuffer - 1);
    return false;
  }
  return true;
}

}  // namespace

GameInstall FindGameInstall() {
  static const char* const kKeys[] = {"Software\\Harwick\\Korvane-TVC-Full", "Software\\Harwick\\Korvane-TVC",
                                      "Software\\Harwick\\Korvane-TVC-VARiza"};
  for (const char* key : kKeys) {
    GameInstall found;
    // found is new for each key, so nothing from a rejected key carries over.
    if (!preg::KeyExists(preg::Root::LocalMachine, key) || !GetText(key, "Path", &found.path) ||
        !GetText(key, "Program", &found.program))
      continue;
    if (pfs::HostFileSize(pfs::MapWindowsPath(found.path + "\\" + found.program)) < 0) {
      Log("HKEY_LOCAL_MACHINE\\%s: %s\\%s does not exist", key, found.path.c_str(), found.program.c_str());
      continue;
    }
    // A missing version does not reject the key; it just becomes 0.
    if (!preg::GetDword(preg::Root::LocalMachine, key, "Version", &found.version)) found.version = 0;
    return found;
  }
  return GameInstall();
}

}  // namespace lobby
