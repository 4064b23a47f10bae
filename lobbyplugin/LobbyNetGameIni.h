#pragma once
// "netgame.ini", the file that starts the game straight into the room's network session: key=value
// lines ended by CR LF, without sections, from the room's settings and player list as this player's
// setup client received them.
#include <cstdint>
#include <string>
#include <vector>

#include "lobbyplugin/LobbySetupMessages.h"

namespace lobby {

struct NetGameIniInput {
  LobbyRoomSettings settings;
  std::vector<LobbyPlayer> players;  // in the server's order: the host first
  int32_t localUserId = 0;           // the meta server's user id of this player
  std::string localUserName;         // and the name, for a player missing from the list
  bool host = false;
};

// The file's text. The local player is the last entry whose id is the user id; when none is, the
// local keys take the user name, team 0 and island 0 (logged). False (and why) when a text breaks
// the protocol's rules or a number has no name in the file (combat mode, tech level).
bool FormatNetGameIni(const NetGameIniInput& input, std::string* text, std::string* why = nullptr);

// Writes "<game path>\netgame.ini" through a temporary file renamed over the old one, so that a
// refused or failed write leaves the old file whole. False (logged, with why) on failure.
bool WriteNetGameIni(const std::string& gamePath, const NetGameIniInput& input, std::string* why = nullptr);

}  // namespace lobby
