// A network session from opening to closing: the room's slots, the join handshake, and the
// receivers of the mission start's messages.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/GameState.h"
#include "net/NetSaveInfo.h"
#include "core/PlayerTable.h"
#include "core/CallTrace.h"
#include "gui/GuiServices.h"
#include "net/GameMessages.h"
#include "net/GameRoom.h"
#include "scenario/SaveGame.h"
#include "net/GameServer.h"
#include "net/LobbyLink.h"
#include "net/MapDescription.h"
#include "objects/Entity.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionLoader.h"
#include "scenario/MissionServices.h"
#include "scenario/ScenarioInterpreter.h"
#include "screens/ScreenServices.h"
#include "services/CLogManager.h"
#include "sound/VoiceChat.h"

namespace {

constexpr uint32_t kNoDefeat = 0xFFFFFFFFu;

// A resumed game loads its save in place of the session's mission. LoadGame copies it into
// "save\work" and names its scenario and mission, which become the session's; the network start
// then loads them as it would the session's mission (the menus' start request would wait for an
// idle frame, which a peer waiting in the pump never runs, and start a single game). 0 when no
// save is resumed, 1 when the save is ready in `work`, -1 when it cannot be loaded (logged).
int PrepareResumedSave(std::string* work) {
  std::unique_ptr<NetSaveInfo>& save = theResumedNetSave();
  if (!save) return 0;
  const std::string name = save->saveName;
  save.reset();
  const std::string dir = "save\\network\\" + name;
  if (!IsPlainSaveName(name) || LoadGame(dir.c_str()) != 0) {
    LogNet("\nGS: the saved game \"%s\" cannot be loaded", name.c_str());
    return -1;
  }
  MissionLoaderState& ml = theMissionLoader();
  ml.startRequested = false;
  GameServer& server = theGameServer();
  std::snprintf(server.scenarioName, sizeof server.scenarioName, "%s", ml.scenario.c_str());
  std::snprintf(server.missionName, sizeof server.missionName, "%s", ml.mission.c_str());
  *work = ml.saveName;
  ml.saveName.clear();
  return 1;
}

}  // namespace

bool IsPlainFileName(const char* name, size_t length) {
  if (!name || length == 0) return false;
  if (length >= 2 && name[1] == ':') return false;  // a drive prefix
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 32 || c == 127 || c == '/' || c == '\\') return false;
    if (c == '.' && i + 1 < length && name[i + 1] == '.') return false;
  }
  return true;
}

// ---- Opening and closing ----

int GameServer::OpenSession(int a, int b, int lobbySession) {
  breakTurnRequested = 0;
  for (int64_t& id : takenEndSafeIds) id = -1;
  weatherTableResent = false;
  saveEndTurnPending = 0;
  savePhase = 0;
  saveInProgress = 0;
  ResetSafeID();
  if (NetworkGameActive) EndSession();
  startHandshake = false;
  DestroyTransport();
  EndMissionSession(false);
  RestartMenuBackground();
  theGameState = GS_MainMenu;
  lobbyConnect = lobbySession;
  lobbySession_ = lobbySession != 0;
  int created = 0;
  if (lobbySession) {
    created = OpenLobbySession();
    // A resumed save that cannot be continued has said why; no session.
    if (created == 2) return 1;
  } else {
    created = Create(a, b);
  }
  if (Transport()) {
    SetSessionTag(kNetSessionTag);
    NetworkGameActive = 1;
    SetShiftFlag(true);
    for (SessionPlayer& p : sessionPlayers) p = SessionPlayer();
  }
  voiceOff = 1;
  for (int p = 0; p < kGameIds; ++p) {
    droppedDuringLoading[p] = 0;
    defeatTime[p] = kNoDefeat;
    lostAnnounced[p] = 0;
  }
  loadingDoneSent = eaiInitDoneSent = 0;
  ownDefeated = 0;
  ForgetOwnRequests();
  FreeClientRequests();
  attackRejected = 0;
  tube_request_pending = false;
  return created;
}

void GameServer::EndSession() {
  CallTrace("GameServer::EndSession");
  startHandshake = false;
  if (NetworkGameActive) {
    SendStatistics();
    if (LobbyLinkActive()) {
      Lobby().SendGameEnd();
      Lobby().CloseSocket();
    }
    SendSessionClose();
    turnManager.reset();
    FreePendingRequests();
    SetLocalConnection(-1);
    localConnection_.slots.reset();
    localConnection_.empty = true;
    localConnection_.next = 0;
    syncCounter = 0;
    if (VoiceChatInitialised()) VoiceChat::StopRecording();
  }
  RemoveVoiceChatBar();
  ForgetOwnRequests();
  FreeClientRequests();
  held_ = Held();
  FreeMoveTraces();
  ClearEntityIds();
  // A mission still loaded outlives its session (it plays on alone, or a load replaces it later):
  // its entities stay findable by id, or the headquarters lose their drones and a save of it keeps
  // no link between its entities.
  PlayerTable& players = thePlayerTable();
  for (int p = 0; p < players.count; ++p)
    for (Entity* e = players.records[p].first_entity; e; e = e->next) RegisterEntityId(e->props.id, e);
  ClearExpectedWrecks();
}

void GameServer::SendSessionClose() {
  if (!NetworkGameActive) return;
  NetworkGameActive = 0;
  missionRunning = 0;
  // The driver's leave: a server tells every client, a client says goodbye; the linger loop of
  // the next pumps then closes the transport.
  LeaveSession();
}

// ---- The room's slots and the join handshake ----

std::string GameServer::RoomStartFault(const RoomStart& room, int islands) {
  char why[120] = "";
  bool used = false, host = false;
  bool taken[kGameIds] = {};
  bool seenNet[256] = {};
  for (int s = 0; s < kGameIds && !why[0]; ++s) {
    const RoomSlot& slot = room.slots[s];
    if (slot.netId == 255) continue;
    used = true;
    if (slot.netId >= kGameIds && slot.netId < 100)
      std::snprintf(why, sizeof why, "slot %d: network id %d is neither a player's nor a computer's", s, slot.netId);
    else if (seenNet[slot.netId])
      std::snprintf(why, sizeof why, "slot %d: network id %d comes twice", s, slot.netId);
    else if (slot.alliance > 1)
      std::snprintf(why, sizeof why, "slot %d: alliance %d", s, slot.alliance);
    else if (slot.playerId >= islands)
      std::snprintf(why, sizeof why, "slot %d: island %d, the map has %d", s, slot.playerId, islands);
    else if (taken[slot.playerId])
      std::snprintf(why, sizeof why, "slot %d: island %d is taken twice", s, slot.playerId);
    seenNet[slot.netId] = true;
    taken[slot.playerId % kGameIds] = true;
    host = host || slot.netId == 0;
  }
  if (!why[0] && used) {
    const int own = room.ownSlot;
    if (!host)
      std::snprintf(why, sizeof why, "no slot of the host");
    else if (own < 0 || own >= kGameIds || room.slots[own].netId >= kGameIds)
      std::snprintf(why, sizeof why, "no slot of this player (own slot %d)", own);
  }
  return why;
}

bool GameServer::ApplyRoomSlots() {
  // A start record that does not say which slot is this machine's: the slot of the network id
  // that the host gave this machine (as a room row is found by its id).
  if (roomStart.ownSlot < 0 && GetID() >= 0)
    for (int s = 0; s < kGameIds; ++s)
      if (roomStart.slots[s].netId == GetID()) roomStart.ownSlot = s;
  const RoomStart& room = roomStart;
  const MapDescription& map = theMapDescription();
  const int islands = map.playerCount > 0 && map.playerCount < kGameIds ? map.playerCount : kGameIds;
  if (const std::string why = RoomStartFault(room, islands); !why.empty()) {
    Log("\nGS: the room's start record is refused: %s", why.c_str());
    return false;
  }
  // Every network id plays the player of its slot's island; the host's is the server player's.
  int playerOf[kGameIds];
  bool any = false;
  for (int& p : playerOf) p = -1;
  for (int s = 0; s < kGameIds; ++s) {
    const RoomSlot& slot = room.slots[s];
    if (slot.netId >= kGameIds) continue;
    playerOf[slot.netId] = slot.playerId;
    any = true;
    Log("\nGS: room slot %d: network id %d plays player %d in alliance %d", s, slot.netId, slot.playerId,
        slot.alliance);
  }
  if (any && !MapGameIds(playerOf, playerOf[0])) {
    Log("\nGS: the room's start record is refused: a player of the session has no slot in it");
    return false;
  }
  if (room.ownSlot >= 0 && room.ownSlot < kGameIds) ownAlliance = room.slots[room.ownSlot].alliance;
  for (uint8_t& f : logoFlags) f = 0;
  int computers = 0;
  for (int& id : computerPlayers) id = -1;
  for (SessionPlayer& p : sessionPlayers) p = SessionPlayer();
  for (int s = 0; s < kGameIds; ++s) {
    const RoomSlot& slot = room.slots[s];
    if (slot.netId == 255) continue;
    logoFlags[slot.playerId] = room.haveLogo[s];
    if (slot.netId > 99 && computers < MAXPLAYERS) computerPlayers[computers++] = slot.playerId;
    sessionPlayers[slot.playerId] = {slot.alliance, 1, 0};
  }
  bool human[kGameIds] = {};
  for (int s = 0; s < kGameIds; ++s) {
    const RoomSlot& slot = room.slots[s];
    if (slot.netId >= kGameIds) continue;
    human[slot.playerId] = true;
    Log("\ncopy logo to player %d, HaveLogo[ws_id] = %d", slot.playerId, room.haveLogo[s]);
    CopyPlayerLogo(room.names[s].c_str(), slot.playerId, room.haveLogo[s] != 0, s == room.ownSlot);
  }
  for (int p = 0; p < kGameIds; ++p) {
    if (human[p]) continue;
    Log("\ncopy default logo to player %d", p);
    CopyPlayerLogo("", p, false, false);
  }
  return true;
}

void GameServer::SendOwnPlayerInfo() {
  const int own = GetID();
  if (own < 0 || own >= kGameIds) return;
  const uint8_t m[5] = {KVMSG_PlayerInfo, 0, static_cast<uint8_t>(own), static_cast<uint8_t>(ownAlliance & 1),
                        voiceInputAvailable};
  SendMessage(m, sizeof m, kToServer);
}

void GameServer::SendMissionName(int player) {
  const size_t scenario = strnlen(scenarioName, sizeof scenarioName - 1);
  const size_t mission = strnlen(missionName, sizeof missionName - 1);
  uint8_t m[8 + sizeof scenarioName + sizeof missionName] = {KVMSG_MissionName, 0};
  PutNetU32(m + 4, static_cast<uint32_t>(scenario));
  std::memcpy(m + 8, scenarioName, scenario);
  std::memcpy(m + 8 + scenario, missionName, mission);
  SendMessage(m, static_cast<int>(8 + scenario + mission), player);
}

void GameServer::ForwardPlayerInfos() {
  if (GetPlayerCount() <= 2) return;
  const int own = GetID();
  for (int p = 0; p < kGameIds; ++p) {
    std::vector<uint8_t>& copy = playerInfoCopies[p];
    if (copy.empty()) continue;
    if (p != own)
      for (int q = 0; q < kGameIds; ++q)
        if (q != p && q != own && IsPlayerConnected(q)) SendMessage(copy.data(), static_cast<int>(copy.size()), q);
    std::vector<uint8_t>().swap(copy);
  }
}

void GameServer::SendLoadMission() {
  ClearScenarioState();
  // A resumed save is copied before the clients hear of the load: the copy pumps the network, and
  // their loading reports count only once the start waits for them.
  std::string work;
  const int resumed = PrepareResumedSave(&work);
  if (resumed < 0) {
    EndResumedSession();
    return;
  }
  // A mission that cannot start here starts nowhere: the clients see the session end before they
  // load anything.
  if (EndedForMissingMission()) return;
  const uint8_t m[4] = {KVMSG_LoadMission, 0, 0, 0};
  SendMessage(m, sizeof m, kToOthers);
  StartMission(nullptr, nullptr, resumed ? work.c_str() : nullptr);
}

bool GameServer::EndStartWithoutPeer() {
  if (!NetworkGameActive || !startHandshake || startingMission_) return false;
  startHandshake = false;
  Log("\nGS: A player was lost before the mission loaded; the session ends");
  EndSession();
  DestroyTransport();
  NetworkGameActive = 0;
  RestartMenuBackground();
  ShowMainMenu();
  ShowNetMessageBox(kNetMessageStartLost);
  return true;
}

void GameServer::EndResumedSession() {
  Log("\nGS: The saved game cannot be loaded; the session ends");
  EndSession();
  theGameState = GS_MainMenu;
}

int GameServer::OnPlayerInfo(const uint8_t* m, int length, int sender) {
  const int player = m[2];
  // A player speaks for itself only: the server hears each one straight from its machine (copies
  // of the others' come to the clients from the server).
  if (IsServer() && !IsComputerPlayer(sender) && player != sender) {
    Log("\nGS: KVMSG_PlayerInfo of player %d from player %d ignored", player, sender);
    return 0;
  }
  // A computer player's message comes through the local connection and changes nobody's entry.
  if (!IsComputerPlayer(sender)) {
    sessionPlayers[player].alliance = m[3];
    sessionPlayers[player].present = 1;
    if (m[4]) hasVoice[sender] = 1;
  }
  if (!IsServer()) {
    if (player == GetID() && m[4]) voiceOff = 0;
    return 0;
  }
  if (!NetworkGameActive) return 0;
  if (GetPlayerCount() > 2) playerInfoCopies[player].assign(m, m + length);
  if (!IsComputerPlayer(sender)) {
    ++syncCounter;
    const int own = GetID();
    const uint8_t answer[5] = {KVMSG_PlayerInfo, 0, static_cast<uint8_t>(own < 0 ? 0 : own),
                               static_cast<uint8_t>(ownAlliance & 1), voiceInputAvailable};
    SendMessage(answer, sizeof answer, sender);
    SendMissionName(sender);
  }
  if (syncCounter != syncExpected || missionRunning || startingMission_) return 0;
  bool anyVoice = false;
  for (uint8_t v : hasVoice) anyVoice = anyVoice || v;
  if (voiceInputAvailable && anyVoice) voiceOff = 0;
  syncCounter = 0;
  syncExpected = GetPlayerCount();
  ForwardPlayerInfos();
  // A session whose room chose no mission has nothing to load.
  if (!missionName[0]) {
    Log("\nGS: Every player has reported; no mission chosen, nothing to load");
    return 0;
  }
  SendLoadMission();
  return 0;
}

int GameServer::OnMissionName(const uint8_t* m, int length, int sender) {
  if (IsServer() || sender != ServerGameId()) {
    Log("\nGS: KVMSG_MissionName from player %d, who is not the server; ignored", sender);
    return 0;
  }
  const size_t scenario = GetNetU32(m + 4);
  const char* names = reinterpret_cast<const char*>(m + 8);
  const size_t mission = static_cast<size_t>(length) - 8 - scenario;
  // The names become folders under "data\scenarios" and "save\network": nothing that leaves them.
  if (!IsPlainFileName(names, scenario) || !IsPlainFileName(names + scenario, mission)) {
    Log("\nGS: KVMSG_MissionName: \"%.*s\" / \"%.*s\" is no plain name; refused", int(scenario), names, int(mission),
        names + scenario);
    return 0;
  }
  std::memset(scenarioName, 0, sizeof scenarioName);
  std::memset(missionName, 0, sizeof missionName);
  std::memcpy(scenarioName, names, scenario);
  std::memcpy(missionName, names + scenario, mission);
  return 0;
}

// ---- Loading ----

int GameServer::OnLoadMission(const uint8_t*, int, int sender) {
  if (!NetworkGameActive || IsServer() || sender != ServerGameId()) {
    Log("\nGS: KVMSG_LoadMission from player %d, who is not the server; ignored", sender);
    return 0;
  }
  // The load messages come once; a start in progress goes on.
  if (startingMission_ || missionRunning) return 0;
  ClearScenarioState();
  std::string work;
  const int resumed = PrepareResumedSave(&work);
  if (resumed < 0) {
    EndResumedSession();
    return 0;
  }
  StartMission(nullptr, nullptr, resumed ? work.c_str() : nullptr);
  return 0;
}

void GameServer::FinishLoadingWait() {
  if (loadingBarrier == 2) {
    uint8_t m[8] = {KVMSG_ShowMission, 0, 0, 0};
    const uint32_t now = GetTime();
    PutNetU32(m + 4, now);
    SendMessage(m, sizeof m, kToOthers);
    Log("\nGS: Send KVMSG_ShowMission to all players at %d", int(now));
  } else {
    DistributeWeather(0);
    uint8_t m[8] = {KVMSG_StartMission, 0, 0, 0};
    const uint32_t now = GetTime();
    PutNetU32(m + 4, now);
    SendMessage(m, sizeof m, kToOthers);
    Log("\nGS: Send KVMSG_StartMission to all players at %d", int(now));
  }
  syncCounter = 0;
  syncReached = 1;
}

int GameServer::OnLoadingDone(const uint8_t*, int, int sender) {
  Log("\nGS: Receive KVMSG_LoadingDone");
  if (!IsServer() || loadingBarrier != 1 || (syncFrom & (1u << sender))) return 0;
  syncFrom |= 1u << sender;
  if (++syncCounter != syncExpected) return 0;
  FinishLoadingWait();
  notDispatching = 1;
  return 1;
}

int GameServer::OnEAIInitDone(const uint8_t*, int, int sender) {
  Log("\nGS: Receive KVMSG_EAIInitDone");
  if (!IsServer() || loadingBarrier != 2 || (syncFrom & (1u << sender))) return 0;
  syncFrom |= 1u << sender;
  if (++syncCounter != syncExpected) return 0;
  FinishLoadingWait();
  notDispatching = 1;
  return 1;
}

int GameServer::OnStartMission(const uint8_t*, int, int sender) {
  Log("\nGS: Receive KVMSG_StartMission at %d", int(GetTime()));
  if (IsServer() || sender != ServerGameId()) return 0;
  syncReached = 1;
  notDispatching = 1;
  return 1;
}

int GameServer::OnShowMission(const uint8_t*, int, int sender) {
  Log("\nGS: Receive KVMSG_ShowMission at %d", int(GetTime()));
  if (IsServer() || sender != ServerGameId()) return 0;
  syncReached = 1;
  notDispatching = 1;
  return 1;
}

void GameServer::WaitForSynchronisation() {
  // The session may end meanwhile (the server gone for good): nobody would answer then.
  while (!syncReached && NetworkGameActive && Transport()) {
    ProcessFrame();
    if (onLoadingWait)
      onLoadingWait();
    else
      DrawLoadingScreen();
  }
}
