// The mission start of single play and of a network game, whose peers load in step.
#include <strings.h>

#include "ai/AIT.h"
#include "ai/EAIController.h"
#include "buildings/BHQEconomyMode.h"
#include "buildings/ItemsNet.h"
#include "buildings/TubesNet.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/CallTrace.h"
#include "core/TurnChange.h"
#include "editor/MapEditor.h"
#include "gui/GuiServices.h"
#include "net/GameServer.h"
#include "net/LobbyLink.h"
#include "objects/Entity.h"
#include "objects/SightManager.h"
#include "scenario/BriefingPlayer.h"
#include "scenario/EndOfGame.h"
#include "scenario/GameOptions.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionLoader.h"
#include "scenario/MissionRes.h"
#include "scenario/ScenarioInterpreter.h"
#include "scenario/ScenarioList.h"
#include "scenario/SpawnPoints.h"
#include "scenario/UnitTemplate.h"
#include "scenario/UserPaths.h"
#include "screens/GameView.h"
#include "screens/ScreenServices.h"
#include "sound/SoundManager.h"
#include "sound/VoiceChat.h"
#include "core/EntityLookups.h"
#include "services/CLogManager.h"
#include "services/GameConstants.h"
#include "units/UnitBase.h"

namespace {

// Template types whose units keep no work buffers of their own.
constexpr int kTypeNoWorkBuffers[] = {10, 45};

// The AI buffers, the units' work buffers, who sees with whom, sight and energy links.
void CommonMissionSetUp() {
  PlayerTable& players = thePlayerTable();
  for (int p = 0; p < players.count; ++p) {
    PlayerRecord& rec = players.records[p];
    if (rec.control == PLAYER_PASSIVE && !rec.first_entity) continue;
    rec.AllocAIBuffers();
    int mask = 0;
    for (int q = 0; q < players.count; ++q)
      if (q == p || players.records[q].alliance == rec.alliance) mask |= 1 << q;
    rec.visibility_mask = mask;
    for (Entity* e = rec.first_entity; e; e = e->next) {
      auto* unit = dynamic_cast<UnitBase*>(e);
      if (!unit) continue;
      int type = e->tmpl ? e->tmpl->type_id : -1;
      if (type == kTypeNoWorkBuffers[0] || type == kTypeNoWorkBuffers[1]) continue;
      unit->BindPlayerWorkBuffers();
    }
  }
  SightManager::RecomputeAll();
  for (int p = 0; p < players.count; ++p)
    for (Entity* e = players.records[p].first_entity; e; e = e->next) e->UpdateEnergyLink();
}

// Each computer player's tactical AI: a new mission builds its picture from scratch, a loaded
// game rebuilds its isles (the groups follow at the turn start); then one turn start.
void BindComputerPlayers(bool loaded) {
  PlayerTable& players = thePlayerTable();
  for (int p = 0; p < players.count; ++p) {
    PlayerRecord& rec = players.records[p];
    if (rec.control != PLAYER_COMPUTER || !rec.tactical_ai) continue;
    rec.tactical_ai->SetPlayer(static_cast<uint8_t>(p));
    if (loaded)
      rec.tactical_ai->RebuildIsles();
    else
      rec.tactical_ai->StartMission();
    rec.tactical_ai->StartTurn();
  }
}

// A loaded game goes on in the saved turn: the computer players of the alliance on turn play it
// (their AI's turn began when it was bound).
void RunComputerTurns(int alliance) {
  PlayerTable& players = thePlayerTable();
  for (int p = 0; p < players.count; ++p) {
    PlayerRecord& rec = players.records[p];
    if (rec.control == PLAYER_COMPUTER && rec.tactical_ai && rec.alliance == alliance) rec.tactical_ai->running = true;
  }
}

// A loaded game restores its camera; a fresh mission starts at its briefing's first camera
// step, or keeps the default view.
void PlaceStartCamera(const char* saveDir) {
  if (saveDir) {
    theMapEditor().LoadStateFile();
    return;
  }
  Vec3 pos;
  float yaw, pitch;
  if (!BriefingPlayer::GetFirstCameraStep(&pos, &yaw, &pitch)) return;
  GameView& view = theGameView();
  view.cameraX = pos.x;
  view.cameraZ = pos.z;
  view.SetCameraHeight(pos.y);
  view.yaw = yaw < 0.0f ? yaw + 6.2831855f : yaw;
  view.pitch = pitch;
}

// What every start ends with: the local unit speed, the camera, the clocks, and the planned tubes.
void FinishMissionStart(const char* saveDir, bool network) {
  SetLocalUnitSpeed(theGameOptions().unitSpeed);
  if (network) {
    LookAtStartPosition(thePlayerTable().local_player);
  } else {
    PlaceStartCamera(saveDir);
  }
  SetGameClockSpeed(1.0f);
}

// The headquarters' first drones, made while the mission loads: every machine makes the same ones
// with the same ids, and nobody asks the server for them (a client may not create for others).
void MakeInitialCreators() {
  PlayerTable& players = thePlayerTable();
  for (int p = 0; p < players.count; ++p)
    for (Entity* e = players.records[p].first_entity; e; e = e->next)
      if (auto* hq = dynamic_cast<BHQEconomyMode*>(e); hq && !e->props.BeingDestroyed()) hq->MakeInitialCreators();
}

void CreatePlannedTubes() {
  PlayerTable& players = thePlayerTable();
  for (int p = 0; p < players.count; ++p)
    if (TubesNet* net = PlayerTubesNet(p)) net->CreateRealTubes(&players.records[p], 0);
}

}  // namespace

int GameServer::StartMission(const char* scenario, const char* mission, const char* saveDir) {
  CallTrace("GameServer::StartMission %s %s %s", scenario ? scenario : "", mission ? mission : "",
            saveDir ? saveDir : "-");
  if (NetworkGameActive && !scenario && !mission) {
    if (startingMission_ || EndedForMissingMission()) return 1;
    startingMission_ = true;
    const int r = StartNetworkMission(saveDir);
    startingMission_ = false;
    return r;
  }
  // A mission without its files would start in an empty world: what runs stays as it is.
  {
    char dir[512];
    MissionDirectoryOf(scenario && *scenario ? scenario : mission, mission, dir, sizeof dir);
    if (const std::string missing = MissingMissionFiles(dir); !missing.empty()) {
      LogGeneral("StartMission: %s cannot start: %s is missing\n", mission ? mission : "", missing.c_str());
      ShowMissionFilesMissing();
      return 1;
    }
  }
  // A save brings its campaign position along; a mission started on its own selects its scenario,
  // whose script waits for the mission's end.
  if (saveDir) {
    const std::string pos = std::string(saveDir) + "\\scenario_pos";
    if (const int r = LoadScenarioState(pos.c_str()); r != 0)
      LogGeneral("StartMission: no campaign position from %s (%d)\n", pos.c_str(), r);
  }
  const ScenarioInfo* current = theCurrentScenario();
  if (!current || !scenario || strcasecmp(current->name.c_str(), scenario) != 0) {
    ClearScenarioState();
    SelectScenario(scenario, false);
    theScriptRunning() = false;
  }

  theGameState = GS_LoadingMission;
  StartStatistics();
  if (LoadMission(mission, saveDir) != 0) return 1;
  SetStatisticsPlaces(false);
  if (saveDir) {
    const std::string paths = std::string(saveDir) + "\\user_paths";
    if (const int r = theUserPaths().Load(paths.c_str()); r != 0)
      LogGeneral("StartMission: no user paths from %s (%d)\n", paths.c_str(), r);
  }
  theGameState = GS_InGame;
  LogGeneral("\nLoaded: Scenario: %s, Mission: %s\n", scenario ? scenario : "", mission ? mission : "");

  // A loaded game's current weather key began when it was saved: the draw keeps that start.
  const float keyStart = theGameStateStruct().key_start;
  DistributeWeather(0);
  if (saveDir) theGameStateStruct().key_start = keyStart;
  theGameStateStruct().weather_frame();
  ApplyTechnologyLists();
  // Every loaded node is marked changed: the tube centres of all nets are made anew.
  PlayerTable& players = thePlayerTable();
  CreatePlannedTubes();
  // The economic AI plans for the computer players only when the constants ask for it; otherwise
  // their controllers only keep the nets and the tube plan current.
  for (int p = 0; p < players.count; ++p) {
    PlayerRecord& rec = players.records[p];
    if (rec.control != PLAYER_COMPUTER || !rec.economy || !EAI_IsActive) continue;
    rec.economy->active = true;
    rec.economy->UpdatePlan();
  }
  for (int p = 0; p < players.count; ++p)
    if (EAIController* eai = players.records[p].economy) eai->restartClock = 1;

  CommonMissionSetUp();
  // The computer players' tactical AIs, once the sight masks of the set-up are in place.
  BindComputerPlayers(saveDir != nullptr);
  CountSinglePlayTurnEnders();
  // A loaded game keeps its saved turn, alliance and timer.
  if (!saveDir) {
    StartAllianceTurn(0, ComputeTurnTimeLimit(0), false);
  } else {
    ResumeAllianceTurn(theMissionRes().pendingAlliance, theMissionRes().pendingTurnTimer);
    RunComputerTurns(theGameStateStruct().TurnAlliance());
  }
  FinishMissionStart(saveDir, false);
  theGameState = GS_InGame;
  return 0;
}

bool GameServer::EndedForMissingMission() {
  char dir[512];
  MissionDirectoryOf(scenarioName, missionName, dir, sizeof dir);
  const std::string missing = MissingMissionFiles(dir);
  if (missing.empty()) return false;
  Log("\nGS: Mission %s of %s cannot start: %s is missing; the session ends", missionName, scenarioName,
      missing.c_str());
  EndSession();
  theGameState = GS_MainMenu;
  ShowMissionFilesMissing();
  return true;
}

int GameServer::StartNetworkMission(const char* saveDir) {
  PlayerTable& players = thePlayerTable();
  startHandshake = false;
  SessionPhase = 3;
  directTubes = 1;
  syncCounter = 0;
  syncFrom = 0;
  loadingBarrier = 1;
  SetTimeout(6000);
  Log("\nGS: local_player_index == %d", GetID());
  SelectScenario(scenarioName, false);
  theGameState = GS_WaitingForPlayers;
  // Connected players play from their machines; the server steers the computer players.
  for (int p = 0; p < kGameIds && p < players.count; ++p) {
    if (IsComputerPlayer(p))
      players.records[p].control = IsServer() ? PLAYER_COMPUTER : PLAYER_PASSIVE;
    else if (sessionPlayers[p].present)
      players.records[p].control = PLAYER_HUMAN;
  }
  players.local_player = GetID();
  StartStatistics();
  if (LoadMission(missionName, saveDir) != 0) {
    Log("\nGS: Mission %s of %s could not be loaded; the session ends", missionName, scenarioName);
    EndSession();
    theGameState = GS_MainMenu;
    return 1;
  }
  Log("\nLoaded: Scenario: %s, Mission: %s\n", scenarioName, missionName);
  players.local_player = GetID();
  // The mission file's own controls do not hold here: only the server runs the computer players,
  // and a slot nobody took stays empty.
  for (int p = 0; p < kGameIds && p < players.count; ++p) {
    PlayerRecord& rec = players.records[p];
    if (IsComputerPlayer(p))
      rec.control = IsServer() ? PLAYER_COMPUTER : PLAYER_PASSIVE;
    else if (sessionPlayers[p].present)
      rec.control = PLAYER_HUMAN;
    else
      rec.control = PLAYER_PASSIVE;
  }
  SetStatisticsPlaces(true);
  // The entities were made under the file's controls: which of them this machine steers (and so
  // announces their services, shots and wrecks) follows the session's.
  for (int p = 0; p < kGameIds && p < players.count; ++p)
    for (Entity* e = players.records[p].first_entity; e; e = e->next)
      e->is_local = p == players.local_player || (players.records[p].control == PLAYER_COMPUTER && IsServer());
  MakeInitialCreators();
  directTubes = 0;
  SetLoadingProgress(1.0f, "i_ld_synchro");

  // The first barrier: every mission loaded.
  if (IsServer()) {
    syncFrom |= 1u << (GetID() & 7);
    if (++syncCounter == syncExpected) FinishLoadingWait();
  } else {
    const uint8_t m[4] = {KVMSG_LoadingDone, 0, 0, 0};
    SendMessage(m, sizeof m, kToServer);
    loadingDoneSent = 1;
  }
  GameStateStruct& gs = theGameStateStruct();
  for (::AllianceMembers& a : gs.alliances) a = ::AllianceMembers();
  for (int p = 0; p < kGameIds && p < players.count; ++p) {
    if (!sessionPlayers[p].present && !IsComputerPlayer(p)) continue;
    const int a = sessionPlayers[p].alliance;
    if (a > 1) continue;
    players.records[p].alliance = a;
    ::AllianceMembers& list = gs.alliances[a];
    if (list.count < ::AllianceMembers::kMax) list.members[list.count++] = p;
  }
  for (int p = 0; p < kGameIds && p < players.count; ++p) {
    if (!sessionPlayers[p].present || IsComputerPlayer(p)) continue;
    players.records[p].control = PLAYER_HUMAN;
    if (const char* name = GetPlayerName(p == GetID() ? -1 : p)) players.records[p].name = name;
    Log("GS: Player %d is in alliance %d ", p, players.records[p].alliance);
  }
  if (!IsServer() || syncCounter != 0 || !syncReached) WaitForSynchronisation();
  if (!NetworkGameActive) return 1;
  Log("\nMission loaded on all computers !\n");
  syncCounter = 0;
  syncReached = 0;
  syncFrom = 0;
  SetTimeout(4000);
  missionRunning = 1;

  if (IsServer()) {
    BuildTurnManager();
    for (int p = 0; p < kGameIds && p < players.count; ++p) {
      PlayerRecord& rec = players.records[p];
      if (!IsComputerPlayer(p)) continue;
      rec.control = PLAYER_COMPUTER;
      if (rec.economy) {
        rec.economy->active = true;
        rec.economy->UpdatePlan();
      }
    }
  }
  ApplyTechnologyLists();
  CommonMissionSetUp();
  if (IsServer()) BindComputerPlayers(saveDir != nullptr);

  // The second barrier: every AI set up.
  if (LobbyLinkActive()) Lobby().SendStatus();
  loadingBarrier = 2;
  if (IsServer()) {
    syncFrom |= 1u << (GetID() & 7);
    ++syncCounter;
    for (uint8_t dropped : droppedDuringLoading) syncCounter += dropped ? 1 : 0;
    if (syncCounter >= syncExpected) FinishLoadingWait();
  } else {
    const uint8_t m[4] = {KVMSG_EAIInitDone, 0, 0, 0};
    SendMessage(m, sizeof m, kToServer);
    eaiInitDoneSent = 1;
  }
  WaitForSynchronisation();
  if (!NetworkGameActive) return 1;
  Log("\nEAI intitialized on all computers !\n");
  syncCounter = 0;
  syncReached = 0;
  syncFrom = 0;
  loadingBarrier = 0;
  SetTimeout(1000);

  CreateVoiceChatBar();
  voiceOff = 0;
  if (!theSoundManager().Disabled() && !VoiceChat::Init()) {
    VoiceChat::Shutdown();
    Log("\nGS: Voice chat initialization error !");
  }
  CountSinglePlayTurnEnders();
  if (saveDir) {
    ResumeAllianceTurn(theMissionRes().pendingAlliance, theMissionRes().pendingTurnTimer);
    RunComputerTurns(theGameStateStruct().TurnAlliance());
  } else {
    StartNewTurn(1, 1);
  }
  FinishMissionStart(saveDir, true);
  theGameState = GS_InGame;
  SessionPhase = 2;
  for (int p = 0; p < kGameIds; ++p) {
    if (!droppedDuringLoading[p]) continue;
    const char* name = GetPlayerName(p);
    OnConnectionLost(name ? name : "", p);
    SchedulePlayerDefeat(p);
  }
  missionStartTick = Now();
  for (int p = 0; p < players.count; ++p)
    if (EAIController* eai = players.records[p].economy) eai->restartClock = 1;
  CreatePlannedTubes();
  return 0;
}

void GameServer::TakeOverComputerPlayers() {
  PlayerTable& players = thePlayerTable();
  const char* networkList = techLevel == 1 ? "data\\game\\UpgLevel1.txt" : techLevel == 2 ? "data\\game\\UpgLevel2.txt" : nullptr;
  const int alliance = theGameStateStruct().TurnAlliance();
  for (int p = 0; p < kGameIds && p < players.count; ++p) {
    PlayerRecord& rec = players.records[p];
    if (!IsComputerPlayer(p) || rec.control == PLAYER_COMPUTER) continue;
    Log("\nGS: Taking over computer player %d", p);
    rec.control = PLAYER_COMPUTER;
    // This machine now announces their services, shots and wrecks.
    for (Entity* e = rec.first_entity; e; e = e->next) e->is_local = true;
    if (rec.economy) {
      // The loading gave the tech level to the players this machine steered then.
      if (networkList) {
        ItemsNet* net = rec.economy->GetItemsNet();
        net->LoadUpgradeList(networkList);
        net->ApplyUpgradeList();
      }
      rec.economy->active = true;
      rec.economy->UpdatePlan();
    }
    if (!rec.tactical_ai) continue;
    // The AI never ran here: it makes its picture of the game as it stands, and plays the rest of
    // the turn when its alliance has it.
    rec.tactical_ai->SetPlayer(static_cast<uint8_t>(p));
    rec.tactical_ai->StartMission();
    rec.tactical_ai->StartTurn();
    rec.tactical_ai->running = rec.alliance == alliance;
  }
}

void GameServer::ApplyTechnologyLists() {
  PlayerTable& players = thePlayerTable();
  const MissionResState& mission = theMissionRes();
  const char* networkList = techLevel == 1 ? "data\\game\\UpgLevel1.txt" : techLevel == 2 ? "data\\game\\UpgLevel2.txt" : nullptr;
  for (int p = 0; p < players.count; ++p) {
    PlayerRecord& rec = players.records[p];
    if (!rec.economy) continue;
    ItemsNet* net = rec.economy->GetItemsNet();
    if (NetworkGameActive) {
      if (!networkList || (rec.control != PLAYER_HUMAN && rec.control != PLAYER_COMPUTER)) continue;
      net->LoadUpgradeList(networkList);
      net->ApplyUpgradeList();
    } else if (!mission.techLimit.empty()) {
      if (rec.control == PLAYER_HUMAN) net->LoadUpgradeList(mission.techLimit.c_str());
      else if (rec.control == PLAYER_COMPUTER) net->LoadUpgradeList(mission.techLimitComputer.c_str());
      else continue;
      net->ApplyUpgradeListResearch();
    }
  }
}


