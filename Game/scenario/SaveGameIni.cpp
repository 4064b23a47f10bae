/*
 * Gathers the session's settings from the game server, the options, the current scenario and the
 * mission loader into one text, then replaces the file in a single atomic write.
 */
#include "scenario/SaveGameIni.h"

#include <string>

#include "net/GameServer.h"
#include "platform/fs/Fs.h"
#include "scenario/GameOptions.h"
#include "scenario/MissionServices.h"
#include "scenario/ScenarioList.h"
#include "services/CLogManager.h"
#include "services/StrFormat.h"

int WriteSaveGameIni() {
  const GameServer& server = theGameServer();
  // Outside a network game the server and lobby values are not used: the lines then say one
  // player, unit limit -1 (none) and 0 for the rest.
  const bool network = server.NetworkGameActive != 0;
  const GameOptions& options = theGameOptions();
  const ScenarioInfo* scenario = theCurrentScenario();
  // Binary text: the reader expects single line feeds.
  std::string out = "[KORVC]\n";
  StrAppendFormat(&out, "setName=%s\n", scenario ? scenario->name.c_str() : "");
  StrAppendFormat(&out, "mapName=%s\n", theMissionLoader().currentMission.c_str());
  // Written as a flag: mode 2 in a network game gives 1, another mode gives 0.
  StrAppendFormat(&out, "combatMode=%d\n", network && server.combatMode == 2 ? 1 : 0);
  StrAppendFormat(&out, "techLevel=%d\n", network ? server.techLevel : 0);
  StrAppendFormat(&out, "maxPlayers=%d\n", network ? theGameServer().GetPlayerCount() : 1);
  StrAppendFormat(&out, "gameSpeed=%d\n", network ? options.mpGameSpeed : 0);
  StrAppendFormat(&out, "unitLimit=%d\n", network ? options.MPUnitLimit : -1);
  StrAppendFormat(&out, "turnTime=%d\n", network ? server.lobbyTurnMinutes : 0);
  static const char kPath[] = "save\\work\\savegame.ini";
  if (pfs::WriteFileAtomic(kPath, out.data(), out.size())) return 0;
  LogGeneral("WriteSaveGameIni: cannot write %s\n", kPath);
  return -1;
}
