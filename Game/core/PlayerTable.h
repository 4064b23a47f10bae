#pragma once
// STUB: the player table reduced to the local player and its alliance; the player records replace
// it.
#include <cstdint>

class Entity;

struct PlayerTable {
  static constexpr int kPlayers = 13;
  int localPlayer = 0;
  int alliance[kPlayers] = {};
  Entity* entities[kPlayers] = {};  // each player's entity list, linked through nextOfPlayer
  int LocalAlliance() const { return alliance[localPlayer]; }
};

PlayerTable& thePlayerTable();
