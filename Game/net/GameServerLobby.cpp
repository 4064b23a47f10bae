// A session the lobby plug-in started: the settings of its parameter file, the check of a resumed
// save, and the automatic connection, driven by the pump until the room is open.
#include <strings.h>

#include <cstring>
#include <memory>
#include <string>

#include "net/GameRoom.h"
#include "net/GameServer.h"
#include "net/LobbyLink.h"
#include "net/NetSaveInfo.h"
#include "net/PlayerNameFile.h"
#include "platform/net/NetAddress.h"
#include "scenario/GameOptions.h"
#include "scenario/MissionServices.h"
#include "scenario/SaveGame.h"
#include "screens/ScreenServices.h"

namespace {

// Probing for a saved game's host spends the same attempts as connecting does: eight rounds make
// one attempt, so ten attempts are 80 rounds, at least 79 seconds from the first round to the
// last.
constexpr int kMaxConnectAttempts = 10;
constexpr uint32_t kProbeInterval = 1000;  // ms
constexpr int kProbeRoundsPerAttempt = 8;

// A name longer than 259 characters is cut there, so the terminator always fits in the array.
void CopyName(char (&to)[260], const char* from) {
  const size_t n = strnlen(from, sizeof to - 1);
  std::memcpy(to, from, n);
  to[n] = 0;
}

}  // namespace

LobbyLink& GameServer::Lobby() const { return lobbyLink ? *lobbyLink : theLobbyLink(); }

bool GameServer::LobbyLinkActive() const { return Lobby().IsActive(); }

void GameServer::PollLobbyLink() { Lobby().Poll(); }

// Returns 0 when the transport cannot be made, 2 when the save is refused (the message is already
// shown and the transport destroyed), and 1 when LobbyConnectStep can take over. The link's
// settings go in first; a continued game then replaces several of them with the save's.
int GameServer::OpenLobbySession() {
  LobbyLink& link = Lobby();
  EmptySaveWork();
  link.ResetConnection();
  CopyName(scenarioName, link.scenarioName);
  CopyName(missionName, link.missionName);
  combatMode = link.combatMode;
  lobbyTurnMinutes = link.turnTime;
  techLevel = link.techLevel;
  ownAlliance = link.ownAlliance;
  theGameOptions().mpGameSpeed = link.gameSpeed;
  theGameOptions().MPUnitLimit = link.unitLimit;
  // A continued game comes as the map set "Saved Game" with the save's name as the mission.
  const bool resumed = strcasecmp(link.scenarioName, "Saved Game") == 0;

  if (!Create(0, link.creator)) {
    Log("\nLOBBY: The session transport cannot be made");
    lobbyConnect = 0;
    return 0;
  }
  SetSessionTag(kNetSessionTag);
  link.Activate();
  link.OpenSocket();
  if (!resumed) return 1;

  const std::string dir = std::string("save\\network\\") + missionName;
  auto info = std::make_unique<NetSaveInfo>();
  if (!ReadNetSaveInfo((dir + "\\net_save").c_str(), (dir + "\\control").c_str(), info.get())) {
    RefuseLobbyResume(16);
    return 2;
  }
  if (info->sessionTag != kNetSessionTag) {
    Log("\nLOBBY: The saved game %s has the session tag %d, not %d", missionName, info->sessionTag,
           kNetSessionTag);
    RefuseLobbyResume(17);
    return 2;
  }
  // Who hosts a continued game is what the save says, not the lobby.
  if (info->serverFlag != link.creator) Create(0, info->serverFlag);
  // Only a joining machine acts on this: LobbyConnectStep handles the creator before it looks at
  // probing.
  link.probing = true;
  link.attempts = 0;
  link.creator = info->serverFlag;
  // LobbyConnectStep makes one of the join credentials from this name.
  info->saveName = missionName;
  if (MakeCheckSum(missionName, false) != static_cast<uint32_t>(info->controlChecksum)) {
    Log("\nLOBBY: The saved game %s changed after it was saved", missionName);
    RefuseLobbyResume(16);
    return 2;
  }
  combatMode = info->combatMode;
  lobbyTurnMinutes = SavedTurnMinutes(info->turnTime);
  techLevel = info->techLevel;
  ownAlliance = info->ownAlliance;
  // The saved id is the island index the room selects, as the file's own island id is.
  link.ownIsland = info->ownId;
  // The link owns the save information from here and info is null, so every read of it has to come
  // before. A non-null resumeInfo is also what tells LobbyConnectStep that the game is a continued
  // one.
  link.resumeInfo = std::move(info);
  return 1;
}

// Used before the room is created, so unlike EndLobbyConnection it has no room to delete.
void GameServer::RefuseLobbyResume(int messageBox) {
  ShowNetMessageBox(messageBox);
  DestroyTransport();
  ShowMainMenu();
  Lobby().CloseSocket();
  Lobby().resumeInfo.reset();
  lobbyConnect = 0;
}

void GameServer::EndLobbyConnection(int messageBox) {
  DeleteGameRoom();
  ShowNetMessageBox(messageBox);
  ShowMainMenu();
  lobbyConnect = 0;
  NetworkGameActive = 0;
  Lobby().CloseSocket();
  EndSession();
  DestroyTransport();
}

// Returns 0 once the connection has been given up and -1 otherwise. Events other than a connection
// or a refusal also drive one LobbyConnectStep.
int GameServer::LobbyConnectEvent(int event) {
  EmptySaveWork();
  theMissionLoader().freshStart = true;
  switch (event) {
    case NDRV_CONNECTED:
      Log("\nLOBBY: Connecting to server successfull !");
      lobbyConnect = 0;
      return -1;
    case NDRV_REFUSED:
      Log("\nLOBBY: Connection refused by server !");
      EndLobbyConnection(7);
      return 0;
    case NDRV_CONNECT_TIMEOUT:
      // The step cleared this when it began to connect; without setting it again no further
      // attempt would start.
      Lobby().attemptAllowed = true;
      break;
    default:
      break;
  }
  if (!LobbyConnectStep()) {
    Log("\nLOBBY: Unable connect to server!");
    EndLobbyConnection(6);
    return 0;
  }
  return -1;
}

// False means that listening failed or the attempts are used up. True may also mean that the step
// is still waiting.
bool GameServer::LobbyConnectStep() {
  LobbyLink& link = Lobby();
  const NetSaveInfo* saved = link.resumeInfo.get();
  int expected = saved ? saved->playerCount : link.numberOfPlayers;
  if (expected > kGameIds) expected = kGameIds;
  const std::string name = saved ? saved->ownName : std::string(link.nickname);

  if (link.creator) {
    ResetIdTable();
    const bool listening = StartListening() != 0;
    lobbyConnect = 0;
    if (!listening) {
      Log("\nLOBBY: Error - Server not listening !");
      return false;
    }
    Log("\nLOBBY: Server listening !");
    SetPlayerCount(expected);
    // The step can run many times, but the room is made and opened once.
    if (!link.roomCreated) {
      link.roomCreated = true;
      GameRoom* room = CreateGameRoom(expected);
      room->resumed = saved != nullptr;
      room->ownAlliance = saved ? saved->ownAlliance : ownAlliance;
      SetPlayerName(name.c_str());
      WritePlayerName(name.c_str());
      room->Open();
      RegisterHostPlayer();
    }
    return true;
  }

  // Tested before the attempt limit, so the tenth attempt still gets its full wait: only after its
  // timeout does the next line give up.
  if (!link.attemptAllowed) return true;
  if (link.attempts >= kMaxConnectAttempts) return false;
  SetPlayerName(name.c_str());
  if (!link.roomCreated) {
    link.roomCreated = true;
    GameRoom* room = CreateGameRoom(0);
    room->resumed = saved != nullptr;
    room->ownAlliance = saved ? saved->ownAlliance : ownAlliance;
    room->Open();
  }
  ResetIdTable();
  if (saved && link.probing) {
    // The saved game's host may be any of the players: whoever answers the probe is it.
    const uint32_t now = Now();
    // The first round goes out at once. The unsigned difference stays right when the tick count
    // wraps: from 0xFFFFFF00 to 0x300 is 0x400, or 1024 ms.
    if (link.probeRounds == 0 || now - link.lastProbeTick >= kProbeInterval) {
      for (uint32_t ip : link.playerAddresses)
        if (ip != link.ownAddress) SendDummy(ip);
      link.lastProbeTick = now;
      if (++link.probeRounds % kProbeRoundsPerAttempt == 0) ++link.attempts;
    }
    return true;
  }
  Log("\nLOBBY: Trying connect to %s!", pnet::IpText(link.hostAddress).c_str());
  if (saved)
    SetJoinCredentials(static_cast<uint32_t>(saved->controlChecksum),
                       XorChecksum8(saved->saveName.data(), saved->saveName.size()), 1);
  else
    SetJoinCredentials(0, 0, 0);
  ConnectToIp(link.hostAddress);
  // The credentials are set for this one ConnectToIp call only, so a later join does not carry
  // them.
  SetJoinCredentials(0, 0, 0);
  link.attemptAllowed = false;
  ++link.attempts;
  return true;
}

void GameServer::OnServerAddress(uint32_t address) {
  LobbyLink& link = Lobby();
  link.hostAddress = pnet::HostToNet(address);
  link.probing = false;
  Log("\nLOBBY: The saved game's host answered from %s", pnet::IpText(link.hostAddress).c_str());
  // An answer may come after the probes have used all ten attempts. Going back to nine leaves one
  // for the connection itself, which the step would otherwise refuse to start.
  if (link.attempts == kMaxConnectAttempts) link.attempts = kMaxConnectAttempts - 1;
}
