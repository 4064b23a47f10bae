#pragma once
// What the room shows and announces of its numbered settings. A number outside a list shows "?".
#include <string>

#include "lobbyplugin/LobbySetupMessages.h"

namespace lobby {

const char* TechLevelName(int techLevel);    // "Basic", "Level 1", "Level 2"
const char* CombatModeName(int combatMode);  // "Combat", "Normal"
const char* TeamName(int team);              // "Blue", "Red"
const char* GameSpeedName(int gameSpeed);    // "Normal", "Fast", "Very Fast"
std::string IslandName(const LobbyRoomSettings& settings, int island);
// The number, or "Unlimited" when it is 0 or less.
std::string UnitLimitText(int unitLimit);

// The description of the room given to the meta server when the host announces it.
std::string AnnouncementText(const LobbyRoomSettings& settings);

}  // namespace lobby
