#pragma once
// The computer players' settings of the mission file: four limits per player (0 takes the
// default) and two mission-wide flags. The mission loader writes them; AIT::StartMission reads
// its player's row.
#include <cstdint>

struct AITSettings {
  static constexpr int kPlayers = 13;
  // The mission file addresses players 0..6; a higher index is ignored.
  static constexpr int kSettablePlayers = 7;
  enum Setting { kMaxUnitCount = 0, kMinEnemyIsleUnitCount, kMaxEnemyIsleUnitCount, kMaxAttackGroupSize, kSettings };

  int32_t values[kPlayers][kSettings] = {};
  bool enemyIsleAttackAllowed = true;
  bool waterAttackMilitaryHq = false;

  // The mission load: every entry zeroed, attacks on enemy isles allowed, no water attack.
  void Reset() { *this = AITSettings(); }
  // The player's setting, its default where the mission gives 0 or the player is out of range.
  int32_t Get(int player, Setting s) const;
};
AITSettings& theAITSettings();
