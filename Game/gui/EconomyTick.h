#pragma once
// The HUD step of the in-game frame: the buildings' work, the economic AI, the storage clamp, the
// statistics once a second and the low and empty resource warnings of the local player.
#include <vector>

#include "core/PlayerTable.h"
#include "gui/GuiResourceCounter.h"

struct EconomyTickState {
  int skipCounter = 4;               // frames whose economy is skipped (work pass only)
  float lastStatisticsTime = -1.0f;  // game time of the last statistics pass, -1 none
};
EconomyTickState& theEconomyTick();
// Mission loading: four work-only frames, then the first statistics at once.
void ResetEconomyTick();

// The warning levels are the counters' (kResourceWarningLevels): below low warns; the low warning
// re-arms above rearm, the empty one above low.
// Updates the player's two warning flags of resource i; appends i to the list of a warning that
// fires now.
void CheckResourceWarning(PlayerRecord* player, int i, std::vector<int>* low, std::vector<int>* empty);

// Once per in-game frame with the game time in seconds.
void UpdatePlayerEconomy(float gameTime);
