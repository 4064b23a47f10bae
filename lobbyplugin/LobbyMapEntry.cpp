/*
 * Reads the map description files of a game folder into entries for the lobby. ReadMapEntries
 * loads each file into one reused buffer and hands the bytes to ReadMapEntry, which parses them in
 * file order and checks the names. A bad file costs only its own entry: it is logged and skipped.
 */
#include "lobbyplugin/LobbyMapEntry.h"

#include "lobbyplugin/LobbyLog.h"
#include "lobbyplugin/LobbySetupMessages.h"
#include "platform/tessera/FileDisk.h"
#include "platform/tessera/FindFile.h"

namespace lobby {

namespace {

// More than the longest usable file: ten strings of 128 units and the three bytes.
constexpr size_t kMaxFileBytes = 4096;

enum class Unit { kString, kCut, kTooLong };

// One string from pos; kCut when the bytes end before its zero unit.
Unit ReadString(const uint8_t* data, size_t size, size_t* pos, std::string* out) {
  out->clear();
  for (;;) {
    // pos grows by 2 only after this test, so it never passes size and the subtraction cannot
    // wrap. A single last byte counts as cut.
    if (size - *pos < 2) return Unit::kCut;
    const uint8_t low = data[*pos];
    const uint8_t high = data[*pos + 1];
    *pos += 2;
    if (low == 0 && high == 0) return Unit::kString;
    // Tested after the zero unit, so 127 units and their zero pass, while a 128th unit fails.
    if (out->size() == static_cast<size_t>(LobbyMapEntry::kMaxUnits)) return Unit::kTooLong;
    out->push_back(static_cast<char>(low));
  }
}

bool Fail(std::string* why, const char* text) {
  if (why) *why = text;
  return false;
}

}  // namespace

bool ReadMapEntry(const uint8_t* data, size_t size, LobbyMapEntry* out, std::string* why) {
  LobbyMapEntry e;
  size_t pos = 0;
  for (std::string* text : {&e.name, &e.mapSetName}) {
    const Unit u = ReadString(data, size, &pos, text);
    if (u == Unit::kCut) return Fail(why, "ends inside the map or set name");
    if (u == Unit::kTooLong) return Fail(why, "a name is longer than 127 characters");
  }
  if (size - pos < e.bytes.size()) return Fail(why, "ends before the player count");
  for (uint8_t& b : e.bytes) b = data[pos++];
  std::string island;
  while (e.islandNames.size() < LobbyMapEntry::kMaxIslands && pos < size) {
    const Unit u = ReadString(data, size, &pos, &island);
    // A cut island name is dropped, but the entry stays valid; a cut in the first two names
    // rejects the file.
    if (u == Unit::kCut) break;
    if (u == Unit::kTooLong) return Fail(why, "an island name is longer than 127 characters");
    if (!IsCleanText(island)) return Fail(why, "an island name holds a control character");
    e.islandNames.push_back(island);
  }
  // out is written only after these checks, so a failed call leaves it unchanged.
  if (!IsSafeName(e.name)) return Fail(why, "the map name is empty or not a plain name");
  if (!e.mapSetName.empty() && !IsSafeName(e.mapSetName)) return Fail(why, "the set name is not a plain name");
  *out = std::move(e);
  return true;
}

std::vector<LobbyMapEntry> ReadMapEntries(const std::string& gamePath) {
  std::vector<LobbyMapEntry> maps;
  const std::string folder = gamePath + "\\data\\map_desc\\";
  Tessera::FindFile find((folder + "*.def").c_str());
  // The longest usable file takes 10 * 128 * 2 + 3 = 2563 bytes, so it fits.
  std::vector<uint8_t> bytes(kMaxFileBytes);
  for (int i = 0; i < find.count(); ++i) {
    const std::string path = folder + find.name(i).str();
    Tessera::FileDisk file;
    if (!file.open(path.c_str(), Tessera::FileDisk::kRead)) {
      Log("map description %s: cannot be opened, skipped", path.c_str());
      continue;
    }
    const size_t n = file.read(bytes.data(), bytes.size());
    LobbyMapEntry entry;
    std::string why;
    if (ReadMapEntry(bytes.data(), n, &entry, &why)) {
      maps.push_back(std::move(entry));
    } else {
      Log("map description %s: %s, skipped", path.c_str(), why.c_str());
    }
  }
  return maps;
}

}  // namespace lobby
