/*
 * Runs the actions that mission events trigger: ExecuteEventAction switches on the command kind
 * and either changes shared state itself or hands over to a small helper. The input locks are one
 * shared object that actions write and ButtonAllowed and MouseInputAllowed answer from. File and
 * directory names from event data go through MissionPath or IsPlainFileName before they become
 * paths. ChangeTerrain reloads clusters of the running grid, so it first saves what has to outlast
 * a reload, then puts it back and stands the entities on the new ground.
 */
#include "scenario/EventActions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "ai/AIT.h"
#include "buildings/BuildingBase.h"
#include "core/EntityLookups.h"
#include "core/GameState.h"
#include "scenario/GameOptions.h"
#include "core/PlayerTable.h"
#include "gui/GuiManager.h"
#include "gui/GuiServices.h"
#include "gui/GuiGoalsWindow.h"
#include "objects/DirectionTables.h"
#include "objects/Entity.h"
#include "objects/SightManager.h"
#include "scenario/EventManager.h"
#include "scenario/GameStateStruct.h"
#include "scenario/GoalsFile.h"
#include "scenario/MissionLoader.h"
#include "scenario/MissionRes.h"
#include "scenario/ObjectLoader.h"
#include "scenario/ScenarioEvent.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "screens/ScreenServices.h"
#include "services/CLogManager.h"
#include "services/FileLibrary.h"
#include "services/GameRandom.h"
#include "services/GoalList.h"
#include "services/NumberUtils.h"
#include "services/TextDatabase.h"
#include "sound/SoundManager.h"
#include "terrain/Grid.h"
#include "units/AircraftUnit.h"

InputLocks& theInputLocks() {
  static InputLocks locks;
  return locks;
}

void InputLocks::Clear() {
  buttonsLocked = 0;
  allowedButtons.clear();
  mouseLocked = 0;
  lockedMouseButtons = 0;
}

// With the lock off the list is not consulted, so ids left in it have no effect. With the lock on
// and an empty list, no button is allowed.
bool InputLocks::ButtonAllowed(int id) const {
  return !buttonsLocked || std::find(allowedButtons.begin(), allowedButtons.end(), id) != allowedButtons.end();
}

// The mouse locks count only during GS_InGame; in other states the answer is true. With
// lockedMouseButtons at 14, bit 0 gives 14 & 1 = 0 and is allowed, while bit 1 gives 14 & 2 = 2
// and is refused.
bool InputLocks::MouseInputAllowed(int bit) const {
  return !mouseLocked || theGameState != GS_InGame || !(lockedMouseButtons & (1 << bit));
}

void ClearTutorialLocks() {
  if (theGameState != GS_InGame) return;
  InputLocks& locks = theInputLocks();
  locks.allowedButtons.clear();
  locks.buttonsLocked = 0;
  locks.mouseLocked = 0;
  EventManager& m = theEventManager();
  if (m.missionTextVisible) m.SetMissionText(nullptr);
}

namespace {

constexpr int kMoveMarkerOwner = 11;

// Event files name files and directories of the mission; only plain names may become paths.
bool MissionPath(const char* name, const char* what, std::string* path) {
  // Once this has returned true, callers may use theGrid without a check of their own. On false,
  // *path is left as it was.
  if (!theGrid) return false;
  if (!IsPlainFileName(name)) {
    LogGeneral("Event action %s: \"%s\" is no plain file name, ignored\n", what, name ? name : "");
    return false;
  }
  *path = theGrid->mission_dir() + "\\" + name;
  return true;
}

// Searches the local player's entities only, so the camera, selection and EA_REMOVE_THQ actions
// cannot reach another player's entity. Null when nothing matches.
Entity* FindLocal(const EventCommand* a) {
  return EventManager::FindUnitByName(a->GetString(0), thePlayerTable().local_player);
}

// The damage is one point above the present health, so 40 health takes 41. A null entity is
// accepted because the name lookups that feed this may find nothing.
void Kill(Entity* e) {
  if (e) e->TakeDamage(e->props.health + 1, nullptr);
}

// Takes the entity out of the selection chain without closing its panel.
void Deselect(Entity* e) {
  // Walks the address of each link rather than the entities, so the head of the chain is unhooked
  // by the same assignment as a later member.
  for (Entity** link = &theViewInput().SelectedEntity; *link; link = &(*link)->next_selected)
    if (*link == e) {
      *link = e->next_selected;
      e->next_selected = nullptr;
      return;
    }
}

// Player and position come from the float parameters (0 player, 1 x, 2 z), the unit's name from
// string 0; each parameter type has its own numbering.
void CreateObject(const EventCommand* a) {
  const int player = TruncToInt(a->GetFloat(0));
  if (!IsEventPlayerValid(player)) {
    LogGeneral("Event action create_object: player %d out of range, ignored\n", player);
    return;
  }
  Entity* e = CreateUnit(a->GetString(0), player, kNoEntityId);
  if (!e) return;
  const float x = a->GetFloat(1), z = a->GetFloat(2);
  const float y = theGrid ? theGrid->height_at(x, z) : 0.0f;
  e->SetPosition(TruncToInt(x), TruncToInt(z), TruncToInt(y), true, false);
  e->SetDirection(korv::rand() % 8, true);
  InitUnit(e);
  e->props.ap = e->props.ap_per_turn;
}

void LoadGoalsAction(const EventCommand* a) {
  std::string path;
  // path itself is not used afterwards; the call is here for its checks on the grid and the name,
  // since LoadGoals takes directory and name separately.
  if (!MissionPath(a->GetString(0), "load_goals", &path)) return;
  LoadGoals(theGrid->mission_dir().c_str(), a->GetString(0));
  HudWindows& hud = theHud();
  // The old window goes whether or not the new file has goals, so an empty goals list leaves no
  // window and hud.goalsWindow null.
  if (hud.goalsWindow) {
    theGuiManager().RemoveWindow(hud.goalsWindow, 1);
    hud.goalsWindow = nullptr;
  }
  if (theGoalList().GetCount() > 0) {
    hud.goalsWindow = new GuiGoalsWindow;
    theGuiManager().AddWindow(hud.goalsWindow);
  }
}

void LoadUnits(const EventCommand* a) {
  const int player = a->GetInt(0);
  std::string path;
  if (!IsEventPlayerValid(player)) {
    LogGeneral("Event action load_units: player %d out of range, ignored\n", player);
    return;
  }
  if (!MissionPath(a->GetString(0), "load_units", &path)) return;
  LoadObjects(path.c_str(), player, -1.0f, false, 1, false);
  SightManager::RecomputeAll();
}

void GoalReached(int goal) {
  GoalList& goals = theGoalList();
  goals.SetReached(goal, true);
  theSoundManager().PlayEffect("mission_curenttarget.wav", 0, nullptr, nullptr);
  // A mission whose goals file is missing or broken has no goals; that wins nothing.
  if (goals.GetCount() > 0 && goals.AllReached()) MissionEnd(GS_MissionWon);
}

void MoveUnitsMarker() {
  PlayerRecord* rec = thePlayerTable().get(kMoveMarkerOwner);
  for (Entity* e = rec ? rec->first_entity : nullptr; e; e = e->next)
    if (e->tmpl && strcasecmp(e->tmpl->name.c_str(), "MWUnits") == 0) {
      GameStateStruct& gs = theGameStateStruct();
      gs.moveUnitsMarkerSet = 1;
      gs.moveUnitsTarget[0] = static_cast<float>(e->props.x);
      gs.moveUnitsTarget[1] = static_cast<float>(e->props.height);
      gs.moveUnitsTarget[2] = static_cast<float>(e->props.y);
      return;
    }
}

// The bits are applied from low to high, so with conflicting bits the later one wins: mask 0x03
// ends with cammode 1, and 0x0C ends with stratcam 0.
void CameraControls(int mask) {
  GameOptions& options = theGameOptions();
  if (mask & 0x01) options.cammode = 0;
  if (mask & 0x02) options.cammode = 1;
  if (mask & 0x04) options.stratcam = 1;
  if (mask & 0x08) options.stratcam = 0;
  if (mask & 0x10) {
    // Stops following at once, without going back to the saved view.
    options.stratcam = 0;
    theCameraController().UnitCameraOn = false;
  }
}

}  // namespace

void ExecuteEventAction(const EventCommand* a) {
  if (!a) return;
  InputLocks& locks = theInputLocks();
  EventManager& events = theEventManager();
  switch (a->kind) {
    case EA_PLAY_SOUND:
      if (IsPlainFileName(a->GetString(0))) theSoundManager().PlayFile(a->GetString(0), "data\\sounds\\events");
      else LogGeneral("Event action play_sound: \"%s\" is no plain file name, ignored\n", a->GetString(0) ? a->GetString(0) : "");
      break;
    case EA_CREATE_OBJECT: CreateObject(a); break;
    // Empties the list as well, so an event has to lock first and then name the buttons that stay
    // usable; in the other order those names would be lost.
    case EA_DEACTIVATE_BUTTONS:
      locks.buttonsLocked = 1;
      locks.allowedButtons.clear();
      break;
    case EA_DEACTIVATE_MOUSE:
      locks.mouseLocked = 1;
      locks.lockedMouseButtons = 15;
      break;
    case EA_ACTIVATE_BUTTON:
      if (a->GetInt(0) != 0) {
        locks.allowedButtons.push_back(a->GetInt(0));
      } else {
        locks.buttonsLocked = 0;
        locks.allowedButtons.clear();
      }
      break;
    case EA_ACTIVATE_MOUSE:
      locks.mouseLocked = 0;
      locks.lockedMouseButtons = 0;
      break;
    case EA_HIGHLIGHT_BUTTON: theGuiManager().SetButtonHighlight(a->GetInt(0), true); break;
    // A key the text database does not have is shown as literal text, and a null key closes the
    // box, because SetMissionText treats null as no text.
    case EA_DISPLAY_TEXT_BOX: {
      const char* key = a->GetString(0);
      TextDatabase& texts = theTextDatabase();
      events.SetMissionText(key && texts.HasKey(key) ? texts.GetText(key) : key);
      break;
    }
    case EA_CENTER_OBJECT:
      if (Entity* e = FindLocal(a)) CenterCameraOnUnit(e, 0);
      break;
    case EA_SELECT_OBJECT:
      if (Entity* e = FindLocal(a)) SelectEntity(false, e);
      break;
    case EA_DESELECT_OBJECT:
      if (Entity* e = FindLocal(a)) Deselect(e);
      break;
    case EA_FINISH_RESEARCH: FlagBusyAcademies(); break;
    case EA_GOAL_REACHED: GoalReached(a->GetInt(0)); break;
    case EA_MISSION_LOST: MissionEnd(GS_MissionLost); break;
    case EA_TERRAIN_CHANGE: ChangeTerrain(a->GetString(0)); break;
    case EA_LOAD_GOALS: LoadGoalsAction(a); break;
    case EA_REMOVE_THQ:
      if (Entity* e = FindLocal(a)) {
        // Its loss is then not the loss of the military headquarters.
        e->props.flags |= kEntityFlagNetCreated;
        Kill(e);
      }
      break;
    case EA_MOVE_W_UNITS: MoveUnitsMarker(); break;
    case EA_LOAD_UNITS: LoadUnits(a); break;
    // The parameter is a mask, not a button number: 4 frees the middle button and turns 15 into
    // 11. mouseLocked stays set, so the remaining bits still block.
    case EA_ACTIVATE_MBUTTON: locks.lockedMouseButtons &= ~a->GetInt(0); break;
    case EA_TURN_OFF_HIGHLIGHT: theGuiManager().SetButtonHighlight(-1, false); break;
    case EA_MARK_EVENT_DONE: events.DisableEventByName(a->GetString(0)); break;
    case EA_DESTROY_OBJECT: Kill(EventManager::FindUnitByName(a->GetString(0), a->GetInt(0))); break;
    case EA_CAMERA_CONTROLS: CameraControls(a->GetInt(0)); break;
    default: break;  // play_anim, bind_script, change_player, special_AI, highlight_object
  }
}

// ---- terrain_change ----

namespace {

// Decides whether Reseat tilts the entity to the slope. Air and water units are left untilted, as
// are those KeepsUpright picks out; buildings tilt unless kBuildingNoTubeConnect is set.
bool IsTiltedToGround(const Entity* e) {
  const UnitTemplate* t = e->tmpl;
  if (!t) return false;
  if (e->IsUnit())
    return t->unit_type != UNIT_AIR && t->unit_type != UNIT_WATER && t->unit_type != UNIT_DEEP_WATER &&
           !KeepsUpright(t->type_id);
  if (e->IsBuilding()) return !(static_cast<const BuildingBase*>(e)->flags & kBuildingNoTubeConnect);
  return false;
}

// Stands the entity on the new ground where it is; aircraft keep their height above it.
void Reseat(Entity* e) {
  const float x = static_cast<float>(e->props.x), z = static_cast<float>(e->props.y);
  const float ground = theGrid->height_at(x, z);
  float y = ground;
  // Only the drawn position needs the altitude added here. With ground at 30 and altitude 50,
  // SetPosition is given 30 and the render position gets 80.
  if (const auto* aircraft = dynamic_cast<const AircraftUnit*>(e); aircraft && e->tmpl->unit_type == UNIT_AIR)
    y += static_cast<float>(aircraft->GetFlightAltitude());
  // An aircraft's SetPosition adds its flight altitude to the ground height itself.
  e->SetPosition(e->props.x, e->props.y, static_cast<int>(ground), true, true);
  const Vec3 at = {x, y, z};
  e->SetRenderPosition(&at);
  if (IsTiltedToGround(e)) e->AlignToTerrain(x, z, theDirectionAngles()[e->props.direction & 7], true);
  e->ResetNodeAnimations();
}

}  // namespace

int ChangeTerrain(const char* subDirectory) {
  std::string dir;
  if (!MissionPath(subDirectory, "terrain_change", &dir)) return 0;
  Grid& grid = *theGrid;
  FileLibrary& lib = theFileLibrary();
  int replaced = 0;
  FileFindState* state = nullptr;
  while (lib.FindFiles(dir.c_str(), "xcl*", &state)) {
    const char* name = FileLibrary::FindName(state);
    int cx = 0, cy = 0;
    if (!ParseClusterFileName(name, &cx, &cy)) {
      LogGeneral("terrain_change: \"%s\\%s\" is no cluster file name, skipped\n", dir.c_str(), name);
      continue;
    }
    const int isle = grid.get_cluster_isle(cx, cy);
    // The sound cache and what stands on the cluster outlive the reload.
    std::vector<int16_t> soundLists;
    std::vector<uint8_t> soundMap;
    int soundListCount = 0;
    std::vector<Entity*> standing;
    standing.reserve(64);
    // What is needed later is copied out here, because old must not be relied on after
    // load_cluster. A position with no cluster yet has nothing to save and is still loaded.
    if (GridCluster* old = grid.get_cluster_at(cx, cy)) {
      if (old->sound_lists) {
        soundLists.assign(old->sound_lists, old->sound_lists + GridCluster::kMaxSoundLists * 8);
        soundListCount = old->sound_list_count;
      }
      if (old->sound_map) soundMap.assign(old->sound_map, old->sound_map + 1024);
      // An entity listed in several cells is kept once, so it is reseated once per cluster file.
      for (int c = 0; old->cells && c < 64; ++c)
        for (Entity* e : old->cells[c].objects)
          if (e && std::find(standing.begin(), standing.end(), e) == standing.end()) standing.push_back(e);
    }
    grid.load_cluster(cx, cy, dir.c_str(), name, isle, false);
    GridCluster* now = grid.get_cluster_at(cx, cy);
    // A load that leaves no cluster is not counted, yet the saved entities are still reseated
    // below.
    if (now) {
      now->invalidate_cells();
      // Every player's AI keeps its own picture of the squares.
      PlayerTable& players = thePlayerTable();
      for (int p = 0; p < players.count; ++p) {
        PlayerRecord& rec = players.records[p];
        if (!rec.tactical_ai || rec.control == PLAYER_PASSIVE) continue;
        for (int c = 0; now->cells && c < 64; ++c) rec.tactical_ai->UpdateCellTerrainInfo(&now->cells[c]);
      }
      if (!soundLists.empty()) {
        delete[] now->sound_lists;
        now->sound_lists = new int16_t[soundLists.size()];
        std::copy(soundLists.begin(), soundLists.end(), now->sound_lists);
        now->sound_list_count = soundListCount;
      }
      if (!soundMap.empty()) {
        delete[] now->sound_map;
        now->sound_map = new uint8_t[1024];
        std::copy(soundMap.begin(), soundMap.end(), now->sound_map);
      }
      ++replaced;
    }
    // Has to follow the load, since Reseat reads the heights of the new ground.
    for (Entity* e : standing) Reseat(e);
  }
  return replaced;
}
