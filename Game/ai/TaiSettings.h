#pragma once
// STUB: the tactical AI's settings as the mission loader writes them; the tactical AI subsystem
// replaces this with its own settings record.
#include <cstdint>

struct TaiSettings {
  static constexpr int kRows = 7;
  enum Column { kMaxUnitCount = 0, kMinEisleUnitCount, kMaxEisleUnitCount, kMaxAttackGroupSize, kColumns };
  enum Flag : uint32_t { kEnemyIsleAttack = 0x01, kWaterAttackMilitaryHq = 0x02 };
  int limits[kRows][kColumns] = {};  // 0: the default
  uint32_t flags = kEnemyIsleAttack;
  void Reset() { *this = TaiSettings(); }
};
TaiSettings& theTaiSettings();
