#pragma once
// STUB: the player records reduced to what the terrain grid and the frame driver read; the
// player-record work replaces it with the full record, its reset and its AI members.
#include <string>

class Entity;

struct PlayerRecord {
  int control = 0;
  std::string name;
  std::string isle_directory;  // "add_isle": where the grid finds the isle's cluster files
  int visibility_mask = 0;
  int alliance = 0;
  Entity* first_entity = nullptr;
};

struct PlayerTable {
  static constexpr int kPlayers = 13;
  int local_player = 0;
  PlayerRecord* records = nullptr;
  int count = 0;
  PlayerRecord* get(int index) { return records && index >= 0 && index < count ? &records[index] : nullptr; }
};

// 13 records from the first call on.
PlayerTable& thePlayerTable();
