#pragma once
// What the room shows and announces of its numbered settings. A number outside a list shows "?".
#include <string>
#include <vector>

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

// Why the game would refuse to start with these players, in the room's words; empty when it takes
// them. The game reads a team other than 1 as Blue, wants a player in each team and, in a new game,
// an island of his own for each player (a continued game takes the islands from its save).
std::string StartRefusal(const LobbyRoomSettings& settings, const std::vector<LobbyPlayer>& players);

}  // namespace lobby
