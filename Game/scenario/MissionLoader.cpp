/*
 * Builds a playable mission from its directory or a saved game's, and takes it apart again.
 * LoadMission first calls UnloadMission, then fills the global player table, creates theGrid,
 * reads the player files into entities and settles those before it enables events. The steps talk
 * to each other through globals such as theMissionLoader, thePlayerTable and theGrid, so their
 * order is part of the logic. MissionEnd leaves the world standing for the end screen;
 * MissionEndHandOver later unloads it and goes on to the campaign script or the main menu.
 */
#include "scenario/MissionLoader.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ai/EAIController.h"
#include "buildings/BHQEconomyMode.h"
#include "core/EntityUpdate.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "core/CallTrace.h"
#include "core/TurnChange.h"
#include "editor/MapEditor.h"
#include "gui/EconomyTick.h"
#include "gui/GuiManager.h"
#include "gui/GuiServices.h"
#include "gui/MessageLines.h"
#include "gui/MissionHud.h"
#include "net/GameServer.h"
#include "objects/Bullet.h"
#include "objects/Entity.h"
#include "objects/EntityFlags.h"
#include "render/ConstAnim.h"
#include "render/ConstMesh.h"
#include "render/CrFont.h"
#include "render/CrTextureCache.h"
#include "render/LensFlares.h"
#include "render/MapEnvironment.h"
#include "render/ParticleEmitter.h"
#include "scenario/EventActions.h"
#include "scenario/GameStateStruct.h"
#include "scenario/GoalsFile.h"
#include "scenario/MissionRes.h"
#include "scenario/MissionServices.h"
#include "scenario/ObjectLoader.h"
#include "scenario/PlayerLogos.h"
#include "scenario/PlayerStocksFile.h"
#include "scenario/SaveFiles.h"
#include "scenario/SaveGame.h"
#include "scenario/ScenarioEvent.h"
#include "scenario/ScenarioInterpreter.h"
#include "scenario/ScenarioList.h"
#include "scenario/SpawnPoints.h"
#include "scenario/UnitTemplate.h"
#include "scenario/UserPaths.h"
#include "screens/GameInput.h"
#include "screens/GameView.h"
#include "screens/LoadingScreen.h"
#include "screens/ScreenServices.h"
#include "services/CLogManager.h"
#include "services/GameRandom.h"
#include "sound/SoundManager.h"
#include "terrain/Grid.h"
#include "terrain/GridCluster.h"
#include "units/GroupOrderQueue.h"
#include "units/UnitCreator.h"

namespace {

// Loading bar spans of the steps.
constexpr float kSpanRes = 0.12f, kSpanWorld = 0.15f, kSpanSounds = 0.12f, kSpanIsleSounds = 0.12f;
// The spans add up to 0.93 and the command bar step adds 0.02; LoadMission then sets the bar to
// 1.0 outright, so they need not sum to one.
constexpr float kSpanObjects = 0.4f, kSpanEconomy = 0.02f;

// Buildings that stand on the coast may have their own isle one cluster away; tubes and the
// military ERP are not checked at all.
constexpr int kTypeShipyard = 53, kTypeTidalPowerPlant = 60, kTypeHarbor = 65;
// Both ends of the tube range count: types 67 to 72 are skipped.
constexpr int kTypeFirstTube = 67, kTypeLastTube = 72, kTypeERPMilitary = 79;
constexpr int kClusterGridUnits = 64;

// Windows key codes of the modifiers, left and right.
constexpr int kModifierKeys[] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};

// Without a selected scenario the mission name serves as the directory too: mission "m1" then
// lives in data\scenarios\m1\m1.
std::string ScenarioDirectoryName(const char* missionName) {
  const ScenarioInfo* s = theCurrentScenario();
  return s ? s->name : std::string(missionName ? missionName : "");
}

// Copies the list first, so a caller's loop does not depend on the next links while it changes the
// entities. The pointers stay valid just as long as nobody deletes an entity.
std::vector<Entity*> EntitiesOf(PlayerRecord& rec) {
  std::vector<Entity*> out;
  for (Entity* e = rec.first_entity; e; e = e->next) out.push_back(e);
  return out;
}

// An entity without a template yields -1, which matches none of the building types above.
int TypeOf(const Entity* e) { return e->tmpl ? e->tmpl->type_id : -1; }

// Whether a building of the local player stands off the local isle.
bool StandsOnOtherIsle(const Entity* b, int localPlayer) {
  if (!theGrid) return false;
  int type = TypeOf(b);
  if ((type >= kTypeFirstTube && type <= kTypeLastTube) || type == kTypeERPMilitary) return false;
  unsigned gx = 0, gy = 0;
  theGrid->world_to_grid(b->props.x, b->props.y, &gx, &gy);
  auto isleAt = [](int x, int y) {
    // Integer division rounds towards zero, so -10 / 64 would name cluster 0; negative positions
    // have to be caught before dividing.
    if (x < 0 || y < 0) return kNoIsle;
    return theGrid->get_cluster_isle(x / kClusterGridUnits, y / kClusterGridUnits);
  };
  // Signed copies let x - d go below zero at the map's edge instead of wrapping to a huge unsigned
  // number.
  int x = static_cast<int>(gx), y = static_cast<int>(gy);
  if (isleAt(x, y) == localPlayer) return false;
  if (type == kTypeShipyard || type == kTypeTidalPowerPlant || type == kTypeHarbor) {
    // One cluster's width lands in the direct neighbour: x = 130 is in cluster 2, 66 in cluster 1
    // and 194 in cluster 3. Diagonal neighbours are not tried.
    const int d = kClusterGridUnits;
    if (isleAt(x - d, y) == localPlayer || isleAt(x + d, y) == localPlayer || isleAt(x, y - d) == localPlayer ||
        isleAt(x, y + d) == localPlayer)
      return false;
  }
  return true;
}

// The economy headquarters forgets creators that no longer live.
void DropDeadCreators(PlayerRecord& rec) {
  GameServer& server = theGameServer();
  // An id is dead when nothing is found under it, or when what is found is no UnitCreator. The
  // test goes through the server's id table, so the entities must be registered there by now.
  auto dead = [&server](int id) {
    Entity* e = server.FindEntityById(static_cast<uint32_t>(id));
    return !e || !dynamic_cast<UnitCreator*>(e);
  };
  for (Entity* e = rec.first_entity; e; e = e->next) {
    auto* hq = dynamic_cast<BHQEconomyMode*>(e);
    if (!hq) continue;
    hq->PruneFreeCreators();
    std::erase_if(hq->working_creators, dead);
  }
}

void LoadHudTextures() {
  for (const char* name : {"unitbar", "buildbar"}) crTGet("data\\layout", name, CR_TGROUP_PERMANENT);
  // The slots are picked by index below, so the order of the names must match: userpath0 is slot 1
  // and turnpoint slot 4.
  TextureSlot slots[6];
  int i = 0;
  for (const char* name : {"selection", "userpath0", "userpath1", "userpath2", "turnpoint", "air_place"})
    slots[i++] = crTGet("data\\textures", name, CR_TGROUP_MISSION);
  // The path overlay draws with the four in between: point, free point, dash, return mark.
  SetUserPathTextures(slots[1], slots[2], slots[3], slots[4]);
  LoadLensFlares();
}

// Reading mission.def writes the logos to data\temp\player<n>.tga, so this has to run after
// LoadMissionDefFile.
void LoadPlayerLogos() {
  char name[32];
  for (int p = 0; p < PLAYER_LOGO_COUNT; ++p) {
    std::snprintf(name, sizeof name, "player%d", p);
    SetPlayerLogoTexture(p, crTGet("data\\temp", name, CR_TGROUP_MISSION));
  }
}

}  // namespace

void PutCarriedUnitsInside() {
  PlayerTable& players = thePlayerTable();
  for (int p = 0; p < players.count; ++p)
    for (Entity* e : EntitiesOf(players.records[p])) {
      if (e->props.transp_id == -1 || !e->IsUnit()) continue;
      int carrier = e->props.transp_id;
      // The id from the file is cleared first, so GoInside gets a unit that is in no carrier yet.
      // If it refuses, nothing here puts the id back and the unit stays outside.
      e->props.transp_id = -1;
      theGameServer().GoInside(e, static_cast<uint32_t>(carrier), 0);
    }
}

// A null part becomes an empty one, and a path longer than size - 1 characters is cut off but
// still terminated.
void MissionDirectoryOf(const char* scenario, const char* mission, char* out, int size) {
  std::snprintf(out, static_cast<size_t>(size), "data\\scenarios\\%s\\%s", scenario ? scenario : "",
                mission ? mission : "");
}

void ConfigureMissionMessageLines(int screenHeight) {
  int width = 0, height = 0;
  GuiManager::ScreenSize(&width, &height);

  MessageLines& overlay = theAIMessageLines();
  overlay.Clear();
  overlay.defaultColour = 0xffff00;
  overlay.fading = false;
  // The two alphas say the same in different forms: 0x80 in the top byte is 128. The status lines
  // pair 0xc8 with 200 likewise; change both together.
  overlay.heldAlpha = 0x80000000u;
  overlay.fadeAlpha = 128.0f;

  MessageLines& game = theMessageLines();
  game.Clear();
  game.x = 0;
  game.y = 16;
  game.centreWidth = -1;
  game.shadow = true;
  game.pushDown = 0;
  game.pushRight = 0;
  game.maxHeight = -1;

  MessageLines& status = theStatusMessageLines();
  status.Clear();
  status.defaultColour = 0xffffff;
  status.fadeAlpha = 200.0f;
  status.heldAlpha = 0xc8000000u;
  status.x = 0;
  status.y = screenHeight / 6;
  status.centreWidth = width;
  status.shadow = true;
  status.pushDown = 0;
  status.pushRight = 0;
  status.maxHeight = -1;

  // The font and its scale must be set before crFontTextHeight measures the line below.
  crFontSelect(3);
  crFontSetScale(1.0f, 1.0f, 0.0f);
  MessageLines& chat = theChatLines();
  chat.Clear();
  chat.shadow = true;
  chat.defaultColour = 0xffffff;
  chat.x = 256;
  const float lineHeight = std::max(0.0f, crFontTextHeight("A"));  // negative without a font
  // Leaves room for twelve lines above an 88-pixel margin: height 768 with 16-pixel lines gives
  // 768 - 88 - 192 = 488.
  chat.y = static_cast<int>(static_cast<float>(screenHeight) - 88.0f - 12.0f * lineHeight);
  chat.centreWidth = -1;
  chat.defaultHold = 10.0f;
}

// Works in two passes: the first counts the local player's armed carried-over units, because the
// share needs the divisor; the second walks all players and hands out experience, levels and
// upgrades. It needs the player files and mission.def to be read already.
void SettleMissionEntities(float gameTime) {
  PlayerTable& players = thePlayerTable();
  MissionLoaderState& ml = theMissionLoader();
  GameServer& server = theGameServer();
  const int local = players.local_player;
  PlayerRecord* localRec = players.get(local);

  int armed = 0;
  if (localRec)
    for (Entity* e = localRec->first_entity; e; e = e->next)
      if ((e->props.flags & kEntityFlagCarriedOver) && IsArmed(e)) ++armed;
  ml.unsavedExperience += ml.experiencePool;
  // For example, 60000 points over 4 armed units make a share of 15000; with no armed unit nothing
  // is handed out and the points stay in the pool.
  const float share = armed > 0 ? ml.unsavedExperience / static_cast<float>(armed) : 0.0f;

  for (int k = 0; k < players.count; ++k) {
    PlayerRecord& rec = players.records[k];
    // A computer player's entities are marked as seen by the local player in a local game or on
    // the server; a network client does not mark them.
    const bool shown = k == local || (rec.control == PLAYER_COMPUTER && (!server.NetworkGameActive || server.IsServer()));
    for (Entity* e = rec.first_entity; e; e = e->next) {
      e->RebaseTimers(gameTime);
      // The test for local >= 0 guards the shift, which is undefined for a negative count.
      if (shown && local >= 0) e->props.seen_mask |= 1u << local;
      if (k == local && e->IsBuilding() && StandsOnOtherIsle(e, local)) e->props.flags2 |= kEntityFlag2OtherIsle;
      // Timers, sight and the isle flag concern every entity; what follows concerns carried-over
      // ones alone.
      if (!(e->props.flags & kEntityFlagCarriedOver)) continue;
      if (k == local && IsArmed(e) && ml.unsavedExperience > 0.0f) {
        // A single unit facing a share of 50000 gets 22000 to 22199 points, which is level 2; the
        // rest remains in the pool.
        float xp = std::min(share, 22000.0f) + static_cast<float>(korv::rand() % 200);
        // The random extras can use up the pool early, so a late unit may get less than its share.
        // The cap keeps the pool from going below zero.
        xp = std::min(xp, ml.unsavedExperience);
        ml.unsavedExperience -= xp;
        e->props.experience = xp;
        e->props.level = static_cast<int>(xp / 10000.0f);
      }
      // A set average replaces the level and experience given above, though those points have
      // already left the pool.
      if (rec.average_level_set) {
        int level = rec.average_level;
        int m = korv::rand() % 100;
        // One unit in ten deviates: of m = 0 to 9, odd values lower the level and even ones raise
        // it, so 7 gives one less and 4 one more.
        if (m < 10) level += (m & 1) ? -1 : 1;
        level = std::clamp(level, 0, 3);
        e->props.level = level;
        // The points are chosen to fit the level: level 2 gets 20001 to 22500, which divided by
        // 10000 is 2 again.
        e->props.experience = static_cast<float>(level * 10000 + 1 + korv::rand() % 2500);
      }
      if (rec.average_upgrade_set) {
        // One unit in ten gets an upgrade one lower, none a higher one; the clamp keeps an average
        // of 0 from becoming -1.
        int upgrade = korv::rand() % 100 < 10 ? rec.average_upgrade - 1 : rec.average_upgrade;
        e->props.upgrade = std::clamp(upgrade, 0, 3);
        e->RecalcAttributes();
      }
    }
    DropDeadCreators(rec);
  }
  // What was not handed out goes back to the pool. LoadMission then zeroes unsavedExperience, or
  // another pass would add the same points twice.
  ml.experiencePool = ml.unsavedExperience;
}

// The mission directory supplies the fixed parts (resources, sounds, events, goals), while dataDir
// supplies the state and is the save folder for a loaded game. Events stay disabled from the start
// until the world is complete.
int LoadMission(const char* missionName, const char* saveDir) {
  MissionLoaderState& ml = theMissionLoader();
  GameStateStruct& gs = theGameStateStruct();
  PlayerTable& players = thePlayerTable();
  // This pointer is read again after UnloadMission has cleared currentMission and currentScenario,
  // so a caller must not pass text owned by either.
  const char* name = missionName ? missionName : "";
  // The mission reads save\work: a save still being written there comes first.
  WaitForSaveWriter();

  gs.moveUnitsMarkerSet = 0;
  gs.moveUnitsTarget[0] = gs.moveUnitsTarget[1] = gs.moveUnitsTarget[2] = 0.0f;
  ml.experiencePool = 0.0f;
  // The play time counts from here; a saved game's generic_data adds its earlier seconds.
  thePlayTime() = PlayTime{0, thePlayClock()()};
  EventManager::enabled = false;
  theInputLocks().Clear();
  // The mission being left ends no turn now (its autosave would overwrite save\work).
  StopTurnTimer();
  BriefingPlayer::Stop();
  SetLoadingProgress(0.0f, "i_ld_init");

  UnloadMission(true);

  gs.ResetSession();
  if (PlayerRecord* rec = players.get(players.local_player); rec && rec->group_orders)
    DeleteQueuedOrders(*rec->group_orders);

  LogGeneral("LoadMission: %s start\n", name);
  char missionDir[512];
  const std::string scenarioDir = ScenarioDirectoryName(name);
  MissionDirectoryOf(scenarioDir.c_str(), name, missionDir, sizeof missionDir);
  const std::string dataDir = saveDir ? saveDir : missionDir;
  ml.missionDir = missionDir;
  LogGeneral("LoadMission: mission directory %s\n", dataDir.c_str());

  for (int p = 0; p < players.count; ++p) players.records[p].Reset();
  // In a network game the session decides who controls a slot. A client does not mark computer
  // players; their records keep what Reset left.
  if (GameServer& server = theGameServer(); server.NetworkGameActive)
    for (int p = 0; p < 7 && p < players.count; ++p) {
      if (theGameServer().IsPlayerConnected(p))
        players.records[p].control = PLAYER_HUMAN;
      else if (server.IsServer() && server.IsComputerPlayer(p))
        players.records[p].control = PLAYER_COMPUTER;
    }
  ClearCameraPositions();

  SetLoadingProgress(theLoadingProgress().value, "i_ld_md");
  std::string tileSet;
  // Must come after the records' Reset and before the grid: it fills in each player's
  // isle_directory, used for the isle sounds below, and the tile set the Grid constructor takes.
  LoadMissionRes(missionDir, name, &tileSet, kSpanRes);

  SetLoadingProgress(theLoadingProgress().value, "i_ld_world");
  theGrid = new Grid(missionDir, dataDir.c_str(), tileSet.c_str());
  AddLoadingProgress(kSpanWorld);

  SetLoadingProgress(theLoadingProgress().value, "i_ld_snd");
  LoadMissionSounds(missionDir);
  AddLoadingProgress(kSpanSounds);
  SetLoadingProgress(theLoadingProgress().value, "i_ld_isnd");
  for (int p = 0; p < players.count; ++p)
    if (!players.records[p].isle_directory.empty()) LoadMissionSounds(players.records[p].isle_directory.c_str());
  AddLoadingProgress(kSpanIsleSounds);
  theSoundManager().LoadOceanSound();
  // The cache is stored in the grid's clusters and checked against the number of loaded sound
  // sources, so both the grid and the sounds come first.
  LoadSoundCache(missionDir);

  SetLoadingProgress(theLoadingProgress().value, "i_ld_obj");
  const std::string weatherDef = std::string(missionDir) + "\\weather.def";
  if (LoadWeatherParams(weatherDef.c_str()) != 0) LogGeneral("FATAL: cannot read weather params (%s)\n", weatherDef.c_str());
  LoadEngineAndGameData(dataDir.c_str());
  // Weather keys from the game data win; weather.def supplies them just when none were loaded.
  if (gs.key_count == 0 && LoadWeatherKeys(weatherDef.c_str()) != 0)
    LogGeneral("FATAL: cannot read weather params (%s)\n", weatherDef.c_str());

  SetObjectLoadProgress(AddLoadingProgress);
  LoadPlayerFiles(dataDir.c_str(), kSpanObjects);
  // Waits until all player files are read, since a carrier may be loaded after its passenger.
  PutCarriedUnitsInside();

  SetLoadingProgress(theLoadingProgress().value, "i_ld_gui");
  CreateCommandBar();
  CreateMinimap();
  CreateCompass();
  AddLoadingProgress(0.02f);

  LoadEvents(missionDir);

  GameView& view = theGameView();
  view.PlaceCamera(Vec3{0.0f, 100.0f, 0.0f});
  theMapEnvironment().update_daytime(GetGameClock());
  ml.currentMission = name;
  ml.currentScenario = scenarioDir;
  {
    int w = 0, h = 0;
    GuiManager::ScreenSize(&w, &h);
    theGuiManager().SetMousePos(w / 2, h / 2);
  }

  LoadHudTextures();
  theSoundManager().SortRandomSounds();
  theSoundManager().SelectAmbience(1);

  LoadGoals(missionDir);
  // The saved flags are applied to events by index, so LoadEvents must have built the list before.
  LoadEventsFlags(dataDir.c_str());

  SetLoadingProgress(theLoadingProgress().value, "i_ld_eai");
  for (int p = 0; p < players.count; ++p) {
    // Each record adds a thirteenth, so 13 players fill the 0.02 span.
    AddLoadingProgress(kSpanEconomy / 13.0f);
    if (EAIController* eai = players.records[p].economy) eai->OnLoad(&players.records[p]);
  }
  ResetEconomyTick();

  SetLoadingProgress(1.0f, "i_ld_log");
  LoadBriefing(missionDir);

  {
    int w = 0, h = 0;
    GuiManager::ScreenSize(&w, &h);
    ConfigureMissionMessageLines(h);
  }
  UpdateResourceCounters();
  LogGeneral("LoadMission: end\n");

  SetLoadingProgress(1.0f, "i_ld_mus");
  theSoundManager().PlayRandomMusic();
  SetLoadingProgress(1.0f, "");

  theGrid->set_mission_dir(missionDir);

  CreateChatBar();
  CreateEdgeLists();
  ClearScreenBoxes();
  // The last frame's anchors and picks name the previous mission's entities, which are gone.
  ClearPickAnchors();
  thePickResults().HoverEntity = thePickResults().TargetEntity = thePickResults().lastHovered = nullptr;
  ml.loadedFromSave = saveDir != nullptr;

  // Sets the local player and the average levels and upgrades that SettleMissionEntities reads, so
  // it has to stay ahead of that call.
  LoadMissionDefFile(missionDir);
  ReadGenericData();
  // Only a loaded game: save\work outlives it, and a new mission's computer players start afresh.
  if (saveDir && !ml.continuation) LoadPlayerStocks(saveDir);

  SettleMissionEntities(GetGameClock());

  LoadSpawnPoints(missionDir);
  DropUserPathsAndOrders();
  ResetViewInput();
  ResetCameraAndKeys();
  LoadControlGroups();

  LoadPlayerLogos();

  for (int key : kModifierKeys) HandleGameKey(key, 0);
  gs.paused = 0;
  // Scripted events may run from here on: entities, goals and saved event flags are all in place.
  EventManager::enabled = true;

  LoadTaiSave();
  MarkUnitsInGroupOrders();
  LoadCameraPositions();
  CenterMinimapOn(10000);

  ml.unsavedExperience = 0.0f;
  theFrameDriver().firstFrameDone = false;
  return 0;
}

void ReleaseMissionResources() {
  theMapEditor().Reset();
  DestroyAllParticleEmitters();
  crTFreeGroup(3);
  ConstAnim::release_mission();
  ConstMesh::release_mission();
  // Scenery and editor helpers take their models from the mission list freed above (the start-up
  // preloads only units and buildings): a helper kept complete would point at a freed model.
  for (int kind : {TEMPLATE_OBJECT, TEMPLATE_HELPER})
    for (UnitTemplate* t = theTemplateLists().heads[kind]; t; t = t->next) t->Unload();
  // The logo textures belong to the mission, so their slots must not keep the old numbers.
  for (int p = 0; p < PLAYER_LOGO_COUNT; ++p) SetPlayerLogoTexture(p, -1);
}

// Everything that refers to entities (orders, paths, windows, picks, ids, shots) is dropped before
// the entities themselves, and the grid goes after them because remove_object still needs it.
int UnloadMission(bool removeWindows) {
  CallTrace("UnloadMission %d", removeWindows ? 1 : 0);
  PlayerTable& players = thePlayerTable();
  MissionLoaderState& ml = theMissionLoader();

  theMapEditorActive = 0;
  EndHelpMode();
  theHud().ForgetAll();
  theGuiManager().SetButtonHighlight(-1, false);
  theSoundManager().FadeOutMusic(8.0f);
  {
    SoundManager& sm = theSoundManager();
    sm.ClearEnvSources();
    sm.ClearRandomSounds();
    sm.ClearAtmospheres();
    sm.ClearEntityLoops();
    sm.StopEffects();
  }

  if (PlayerRecord* rec = players.get(players.local_player); rec && rec->group_orders)
    DeleteQueuedOrders(*rec->group_orders);
  DropUserPathsAndOrders();
  if (removeWindows) theGuiManager().RemoveAllWindows();
  // The menus' frames still pick and draw the cursor: nothing may point at the entities freed below.
  ForgetMissionEntities();

  ReleaseMissionResources();

  ml.currentMission.clear();
  ml.currentScenario.clear();
  theGameServer().ClearEntityIds();
  // Shots in flight hold the entities they hit: they land in no later mission.
  theBulletList().Clear();

  for (int p = 0; p < players.count; ++p) {
    PlayerRecord& rec = players.records[p];
    for (Entity* e = rec.first_entity; e;) {
      // The link is read before the delete, since e->next is gone afterwards.
      Entity* next = e->next;
      if (theGrid) theGrid->remove_object(e);
      delete e;
      e = next;
    }
    rec.first_entity = nullptr;
    rec.Reset();
  }

  delete theGrid;
  theGrid = nullptr;
  theHud().ForgetAll();
  // Loading sets the clock speed to 0 and play may change it, so the next user of the clock starts
  // at normal speed.
  SetGameClockSpeed(1.0f);
  return 0;
}

int UnloadMissionAll() { return UnloadMission(true); }

// Frees nothing: the end screen still shows the world, and MissionEndHandOver unloads it later.
void MissionEnd(int state) {
  MissionLoaderState& ml = theMissionLoader();
  theGameState = state;
  ml.endTime = GetGameClock();
  BriefingPlayer::Stop();

  HideHudWindows();
  EndHelpMode();
  theGuiManager().ShowCursor(false);

  GameView& view = theGameView();
  float ground = theGrid ? theGrid->height_at(view.cameraX, view.cameraZ) : 0.0f;
  // Stored relative to the ground: a camera at 120 over terrain of height 45 gives 75. Without a
  // grid the ground counts as 0.
  ml.endCameraHeight = view.cameraAbsHeight - ground;
  theViewInput().endScreenContinue = false;  // only a press after the end leaves the panel

  theSoundManager().FadeOutMusic(1.0f);
  theSoundManager().PlayEffect(state == GS_MissionWon ? "mission_accomplished.wav" : "mission_failed.wav", 0, nullptr,
                               nullptr);
}

void MissionEndHandOver(int state) {
  if (state == GS_MissionWon && IsCampaignScriptLoaded()) {
    PlayerTable& players = thePlayerTable();
    // Entities whose destruction has begun are marked dead and updated once more, so that the save
    // is written after their end has been processed.
    for (int p = 0; p < players.count; ++p)
      for (Entity* e = players.records[p].first_entity; e; e = e->next)
        if (e->props.destruction_time >= 0.0f) e->props.is_dead = 1.0f;
    UpdateEntities(theFrameClock().gameTime);
    // The save reads the living mission, so it must come before UnloadMission frees the players'
    // entities.
    SaveGame("save\\work", true, false);
    DeleteMissionSaveFiles("save\\work");
    UnloadMission(true);
    theScriptRunning() = true;
    return;
  }
  UnloadMission(true);
  RestartMenuBackground();
  theGameState = GS_MainMenu;
  ShowMainMenu();
  theGuiManager().ShowCursor(true);
}

void DropUserPathsAndOrders() {
  DeleteQueuedOrders(theLocalGroupOrders());
  DeleteQueuedOrders(theAutoMoveOrders());
  ResetUserPathTool();
  theUserPaths().DeleteAll();
}

// Ends the session without unloading: the entities and the grid stay until UnloadMission runs.
void EndMissionSession(bool showStatistics) {
  DropUserPathsAndOrders();
  ForgetMissionEntities();
  if (showStatistics) {
    theGameState = GS_Statistics;
    RestartStatisticsScene();
    theGuiManager().RemoveAllWindows();
  }
  theScriptRunning() = false;
  theHud().ForgetAll();
}
