#pragma once
// The New Game dialog without its windows: the fixed lists, the choices of Number of Players for a
// map, the game name's rule, and the room settings that the choices make.
#include <cstdint>
#include <string>
#include <vector>

#include "lobbyplugin/LobbyMapEntry.h"
#include "lobbyplugin/LobbySetupMessages.h"

namespace lobby {

struct NewGameItem {
  const char* text;
  int32_t number;
};

// The lists as the dialog shows them, each entry with its item data.
const std::vector<NewGameItem>& CombatModeItems();  // "COMBAT", "NORMAL"
const std::vector<NewGameItem>& TechLevelItems();   // "BASIC", "LEVEL 1", "LEVEL 2"
const std::vector<NewGameItem>& GameSpeedItems();   // "NORMAL" 0, "FAST" 1, "VERY FAST" 2
const std::vector<NewGameItem>& UnitLimitItems();   // "Unlimited" -1, "40" ... "150"
const std::vector<NewGameItem>& TurnTimeItems();    // "0", then "2" to "20"

// "2" up to the map's maximum; none when the maximum is below 2.
std::vector<int32_t> PlayerCountChoices(int maxPlayers);

// The game name becomes a line of netgame.ini and a folder name on every player's machine.
bool IsValidGameName(const std::string& name);

// What the player chose, as list positions (-1: nothing selected).
struct NewGameChoices {
  std::string gameName, password;
  int savedGame = -1;  // index into the saved games; -1: "None"
  int map = 0, combatMode = 1, techLevel = 0, gameSpeed = 0, unitLimit = 0, players = -1, turnTime = 0;
};

enum class NewGameRefusal { None, Name, Password, Map, SavedGame };

// The room settings of the choices: a new game from the lists and the chosen map, a continued game
// from the saved game's "savegame.ini" under the game's folder. Refuses a name or password that
// breaks the protocol's rules, a missing map and a saved game that cannot be read.
NewGameRefusal MakeRoomSettings(const std::string& gamePath, const std::vector<LobbyMapEntry>& maps,
                                const std::vector<std::string>& savedGames, const NewGameChoices& choices,
                                LobbyRoomSettings* settings);

}  // namespace lobby
