// The mission start of single play.
#include <strings.h>

#include "ai/AIT.h"
#include "ai/EAIController.h"
#include "buildings/ItemsNet.h"
#include "buildings/TubesNet.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/StubTrace.h"
#include "core/TurnChange.h"
#include "editor/MapEditor.h"
#include "gui/MissionHud.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "objects/SightManager.h"
#include "scenario/BriefingPlayer.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionLoader.h"
#include "scenario/MissionRes.h"
#include "scenario/ScenarioInterpreter.h"
#include "scenario/ScenarioList.h"
#include "scenario/SpawnPoints.h"
#include "scenario/UnitTemplate.h"
#include "scenario/UserPaths.h"
#include "screens/GameView.h"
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

}  // namespace

// STUB: the single-play path only; the network session's start (loading steps, synchronisation,
// turn manager, voice) replaces the rest.
int GameServer::StartMission(const char* scenario, const char* mission, const char* saveDir) {
  StubTrace("GameServer::StartMission %s %s %s", scenario ? scenario : "", mission ? mission : "",
            saveDir ? saveDir : "-");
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
  if (LoadMission(mission, saveDir) != 0) return 1;
  if (NetworkGameActive) CreateVoiceChatBar();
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
  for (int p = 0; p < players.count; ++p)
    if (TubesNet* net = PlayerTubesNet(p)) net->CreateRealTubes(&players.records[p], 0);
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
  if (!saveDir)
    StartAllianceTurn(0, ComputeTurnTimeLimit(0), false);
  else
    ResumeAllianceTurn(theMissionRes().pendingAlliance, theMissionRes().pendingTurnTimer);
  PlaceStartCamera(saveDir);
  SetGameClockSpeed(1.0f);
  theGameState = GS_InGame;
  return 0;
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

// STUB: single play draws the keys itself; the network session's server sends them to the peers.
void GameServer::DistributeWeather(int mode) {
  StubTrace("GameServer::DistributeWeather %d", mode);
  FillWeatherRecords();
}
