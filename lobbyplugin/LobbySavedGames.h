#pragma once
// The installed game's saved network games: the folders of "<game path>\save\network\" and the
// "savegame.ini" that the game writes into each (section "KORVC").
#include <string>
#include <vector>

#include "lobbyplugin/LobbyMapEntry.h"
#include "lobbyplugin/LobbySetupMessages.h"

namespace lobby {

// The folder names that do not begin with "." and are plain names (they travel to every player and
// become a path in the game), in name order without case.
std::vector<std::string> ListSavedNetworkGames(const std::string& gamePath);

// The room settings of a continued game: combat mode, tech level, maximum players, turn time, game
// speed and unit limit (a missing value is 0), map and set name, the island names of the map whose
// name equals "mapName" exactly (none when no map does), and the saved game's name. The file's
// combat mode 1 (a Combat game) is the room's 0, any other value the room's 1 (Normal). False (and
// a log line) when the names read break the protocol's rules; the other settings are left as they
// were.
bool ReadSavedNetworkGame(const std::string& gamePath, const std::string& savedGame,
                          const std::vector<LobbyMapEntry>& maps, LobbyRoomSettings* settings);

}  // namespace lobby
