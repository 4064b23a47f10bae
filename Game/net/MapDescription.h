#pragma once
// Multiplayer map descriptions: one small binary file per map in "data\map_desc" ("*.def") with
// the map's name, its map set, the allowed game modes and the island name of each player
// position. Strings are UTF-16LE ended by a zero unit, at most 127 units before it.
#include <array>
#include <cstdint>
#include <string>

struct MapDescription {
  static constexpr int kMaxPlayers = 8;
  static constexpr int kMaxUnits = 127;  // code units of a string before its zero
  static constexpr uint8_t kModeNormal = 0x01, kModeCombat = 0x02;

  std::string mapName;  // also the name of the map's mission
  std::string setName;  // the scenario the map belongs to
  uint8_t modes = 0;
  uint8_t reserved = 0;
  uint8_t playerCount = 0;  // at most 8
  std::array<std::string, kMaxPlayers> islandNames;  // the first playerCount are used

  // Null past the player count.
  const char* IslandName(int i) const {
    return i >= 0 && i < playerCount && i < kMaxPlayers ? islandNames[static_cast<size_t>(i)].c_str() : nullptr;
  }
  void Clear() { *this = MapDescription(); }
};

// The map chosen on the create page or announced by the room settings.
MapDescription& theMapDescription();

// Reads one file from the disk (never from the archive): the player count, or -1 (logged) when the
// file cannot be opened, ends early, or holds a string that is too long or does not convert to
// the code page. The out record is replaced only on success. A count above 8 keeps 8 names.
int ReadMapDescription(const char* path, MapDescription* out);
// The first file of "data\map_desc" whose map name equals the name, ignoring case, replaces the
// out record; false (out untouched) when none does. Files that cannot be read are skipped.
bool FindMapDescription(const char* mapName, MapDescription* out);
