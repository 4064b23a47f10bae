#pragma once
// The installed game's map descriptions as the New Game dialog lists them: every "*.def" file of
// "<game path>\data\map_desc\". A file holds the map name, the map set name, three bytes (the third
// is the map's maximum number of players) and then island names up to the end of the file; each
// string is 16-bit units ended by a zero unit, of which the low byte is kept.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lobby {

struct LobbyMapEntry {
  static constexpr int kMaxUnits = 127;  // units of a string before its zero
  static constexpr size_t kMaxIslands = 8;
  std::string name, mapSetName;
  std::array<uint8_t, 3> bytes{};
  std::vector<std::string> islandNames;  // at most 8
  int maxPlayers() const { return bytes[2]; }
};

// One file's bytes. False (and why) when the file is unusable: it ends inside the names or the
// three bytes, a string is longer than 127 units, or a text breaks the protocol's rules (the map
// and set names travel to every player and become paths in the game). An island name cut off by
// the end of the file is dropped; names past the eighth are not read.
bool ReadMapEntry(const uint8_t* data, size_t size, LobbyMapEntry* out, std::string* why = nullptr);

// The usable files of the folder, in name order without case; unreadable or unusable ones are
// skipped with a log line. Empty when the folder is missing.
std::vector<LobbyMapEntry> ReadMapEntries(const std::string& gamePath);

}  // namespace lobby
