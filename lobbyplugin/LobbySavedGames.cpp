/*
 * Finds the saved network games under the game's folder and turns one save's ini file into room
 * settings. Both functions apply IsSafeName to the folder name, since it becomes part of a path
 * here and travels on in the settings.
 */
#include "lobbyplugin/LobbySavedGames.h"

#include "lobbyplugin/LobbyLog.h"
#include "platform/fs/Fs.h"
#include "platform/ini/Profile.h"
#include "platform/tessera/FindFile.h"

namespace lobby {

std::vector<std::string> ListSavedNetworkGames(const std::string& gamePath) {
  std::vector<std::string> names;
  Tessera::FindFile find((gamePath + "\\save\\network\\*").c_str(), Tessera::FindFile::kDirectories);
  for (int i = 0; i < find.count(); ++i) {
    const std::string name = find.name(i).str();
    // Also drops the "." and ".." entries of a directory listing, without a log line.
    if (name.empty() || name[0] == '.') continue;
    if (!IsSafeName(name)) {
      Log("saved network game \"%s\": not a plain name, skipped", name.c_str());
      continue;
    }
    names.push_back(name);
  }
  return names;
}

bool ReadSavedNetworkGame(const std::string& gamePath, const std::string& savedGame,
                          const std::vector<LobbyMapEntry>& maps, LobbyRoomSettings* settings) {
  // Must come before the path is built, so that a name with separators or ".." cannot lead out of
  // the save folder.
  if (!IsSafeName(savedGame)) {
    Log("saved network game \"%s\": not a plain name", savedGame.c_str());
    return false;
  }
  const std::string ini = pfs::MapWindowsPath(gamePath + "\\save\\network\\" + savedGame + "\\savegame.ini");
  const char* section = "KORVC";
  // Working on a copy keeps the caller's game name and password, which the ini does not supply,
  // and leaves the caller's settings untouched on failure.
  LobbyRoomSettings s = *settings;
  s.mapName = pini::GetProfileString(section, "mapName", "", ini);
  s.mapSetName = pini::GetProfileString(section, "setName", "", ini);
  // A missing map name reads as empty and is refused; a missing set name is accepted.
  if (!IsSafeName(s.mapName) || (!s.mapSetName.empty() && !IsSafeName(s.mapSetName))) {
    Log("%s: map \"%s\" of set \"%s\" is not a plain name", ini.c_str(), s.mapName.c_str(), s.mapSetName.c_str());
    return false;
  }
  // The game stores 1 for a Combat game; the room's list has Combat first.
  s.combatMode = pini::GetProfileInt(section, "combatMode", 0, ini) == 1 ? 0 : 1;
  // The numbers are taken as stored, without a range check. A missing unit limit becomes 0, which
  // UnitLimitText shows as "Unlimited".
  s.techLevel = pini::GetProfileInt(section, "techLevel", 0, ini);
  s.maxPlayers = pini::GetProfileInt(section, "maxPlayers", 0, ini);
  s.turnTime = pini::GetProfileInt(section, "turnTime", 0, ini);
  s.gameSpeed = pini::GetProfileInt(section, "gameSpeed", 0, ini);
  s.unitLimit = pini::GetProfileInt(section, "unitLimit", 0, ini);
  // The copy may hold islands from before, so they are cleared even when no map matches. The first
  // map with the name wins.
  s.islandNames.clear();
  for (const LobbyMapEntry& map : maps) {
    if (map.name == s.mapName) {
      s.islandNames = map.islandNames;
      break;
    }
  }
  s.savedGame = savedGame;
  *settings = std::move(s);
  return true;
}

}  // namespace lobby
