/*
 * Looks up a player's mission limits in one settings object shared by all callers.
 */
#include "ai/AITSettings.h"

#include "ai/AIT.h"

AITSettings& theAITSettings() {
  static AITSettings s;
  return s;
}

int32_t AITSettings::Get(int player, Setting s) const {
  static constexpr int32_t kDefaults[kSettings] = {AIT::kDefaultMaxUnitCount, AIT::kDefaultMinEnemyIsleUnitCount,
                                                   AIT::kDefaultMaxEnemyIsleUnitCount, AIT::kDefaultMaxAttackGroupSize};
  if (s < 0 || s >= kSettings) return 0;
  const int32_t v = player >= 0 && player < kPlayers ? values[player][s] : 0;
  // An entry of 0 can't act as a limit of zero, since it reads as the default.
  return v != 0 ? v : kDefaults[s];
}
