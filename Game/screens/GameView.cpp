#include "screens/GameView.h"

#include <algorithm>
#include <cmath>

#include "ai/TAIUnitList.h"
#include "core/EngineServices.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "platform/app/App.h"
#include "editor/MapEditor.h"
#include "gui/GuiServices.h"
#include "gui/GuiSidebar.h"
#include "objects/Entity.h"
#include "render/MapEnvironment.h"
#include "scenario/EndOfGame.h"
#include "scenario/EventManager.h"
#include "scenario/GameOptions.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitTemplate.h"
#include "screens/CameraFXClass.h"
#include "screens/GameInput.h"
#include "screens/PlacementState.h"
#include "screens/ScreenServices.h"
#include "services/GameRandom.h"
#include "terrain/Grid.h"
#include "units/GroupOrderQueue.h"
#include "units/UnitBase.h"

bool ShortRangePlanning = false;

GameView& theGameView() {
  static GameView v;
  return v;
}

ViewInput& theViewInput() {
  static ViewInput v;
  return v;
}

void ResetViewInput() {
  ViewInput& v = theViewInput();
  Entity* const selected = v.SelectedEntity;
  v = ViewInput();
  v.SelectedEntity = selected;
}

void ForgetMissionEntities() {
  // The chain's links are the entities' own: unlinked while they still live.
  ClearSelectionChain();
  ViewInput& in = theViewInput();
  in.PopupEntity = nullptr;
  in.helpTipEntity = nullptr;
  PickResults& pick = thePickResults();
  pick.HoverEntity = pick.TargetEntity = pick.lastHovered = nullptr;
  ClearPickAnchors();
  ClearScreenBoxes();
  CameraFXClass& fx = theCameraFX();
  fx.attacker = fx.target = nullptr;
}

void ResetCameraAndKeys() {
  theCameraFX().StopEffect();
  theCameraController() = CameraControllerState();
  theCameraGlide() = CameraGlide();
  theViewGlobals().inGameFov = theCameraController().fieldOfView;
  theGameView().orientationOverride = false;
  AiFastForward = false;
  ShowAllUserPaths = false;
}

CameraSlot NotifyReturnCamera;
int SavedTurnSeconds = 0;
bool AiFastForward = false;
bool ShowUnitLabels = false;
bool ShowAllUserPaths = false;

namespace {
constexpr int kTypeIonstar = 20, kTypeTessera = 25, kTypePluton = 29, kTypeRune = 32, kTypeSkull = 34;
// The rose keeps its chosen part less 8 in bits 13-17; part 16 is none.
constexpr uint32_t kRoseChosenNone = 8u << 13;

// An active zoom view widens again.
void EndShiftLook() {
  int& zoom = theCameraController().ZoomState;
  if (zoom == 1 || zoom == 2) zoom = 5;
}

// The move range of the only selected unit, planned with the shared work buffers.
void ShowMoveRange(UnitBase* unit) {
  if (unit->props.transp_id != -1) {
    if (theGrid) theGrid->hide_range_overlay();
    unit->ScanAttackTargetsHere();
    return;
  }
  ShortRangePlanning = unit->IsWaterUnit();
  unit->BindSharedWorkBuffers();
  unit->ComputeMoveRange();
  if (theGrid) theGrid->place_range_overlay(unit);
  unit->DrawMoveRange(theGrid ? theGrid->range_texture : -1);
  unit->FindTransporters();
  unit->BindPlayerWorkBuffers();
  ShortRangePlanning = false;
  unit->ScanAttackTargetsHere();
}

bool InChain(const Entity* entity) {
  for (const Entity* e = theViewInput().SelectedEntity; e; e = e->next_selected)
    if (e == entity) return true;
  return false;
}

// Takes the entity out of the chain; the head moves on when it was the head.
void UnlinkFromChain(Entity* entity) {
  Entity** link = &theViewInput().SelectedEntity;
  while (*link && *link != entity) link = &(*link)->next_selected;
  if (!*link) return;
  *link = entity->next_selected;
  entity->next_selected = nullptr;
}
}  // namespace

int SelectionReplyVoice(const Entity* entity, int roll) {
  const EntityProps& p = entity->props;
  if (p.energy_max > 0 && static_cast<float>(p.energy) / static_cast<float>(p.energy_max) < 0.2f && roll < 40) return 5;
  const float health = p.health_max > 0 ? static_cast<float>(p.health) / static_cast<float>(p.health_max) : 1.0f;
  if (health < 0.2f) return 12;
  if (health < 0.6f) return 11;
  return 10;
}

void SelectEntity(bool centerCamera, Entity* entity, bool chainEdit) {
  ViewInput& in = theViewInput();
  CameraControllerState& cc = theCameraController();
  const GameOptions& options = theGameOptions();
  // 1.
  in.groupSelectionFlag = false;
  ResetCargoView();
  if (!entity) entity = thePickResults().TargetEntity;
  if (!entity || !entity->IsSelectable() || entity->props.owner != thePlayerTable().local_player) {
    DeselectEntity();
    return;
  }
  // 2.
  EventManager::OnObjectSelected(entity);
  if (theGrid) theGrid->rose_flags = (theGrid->rose_flags & ~(31u << 13)) | kRoseChosenNone;
  CancelTubeLine();
  // The old selection's command popup is hidden, not destroyed: this may run from a click of that
  // very popup, which goes on after its callback returns. The next popup replaces it.
  if (in.SelectedEntity && theHud().actionPopup) theHud().actionPopup->Show(false);
  if (chainEdit && theGameView().IsCtrlHeld()) {
    // 3. Ctrl toggles the entity in the chain.
    if (InChain(entity)) {
      UnlinkFromChain(entity);
    } else {
      entity->next_selected = in.SelectedEntity;
      in.SelectedEntity = entity;
    }
  } else {
    // 4.
    ClearSelectionChain();
    in.SelectedEntity = entity;
    if (!cc.UnitCameraOn && options.stratcam) ToggleUnitCamera();
    // 5. A single selection shows what it can reach.
    if (theUserPathTool().pathMode == kPathModeOff) {
      auto* unit = entity->IsUnit() ? static_cast<UnitBase*>(entity) : nullptr;
      if (unit && !(unit->props.flags & kEntityFlagUnitIsActive) && IsAllianceOnTurn(unit->props.owner))
        ShowMoveRange(unit);
      else if (theGrid)
        theGrid->hide_range_overlay();
    }
  }
  // 6.
  if (centerCamera || cc.UnitCameraOn) {
    if (cc.UnitCameraOn && !cc.unitCameraReturn.valid) {
      const GameView& view = theGameView();
      cc.unitCameraReturn = CameraReturn{true, view.cameraX, view.GetCameraHeight(), view.cameraZ, view.yaw, view.pitch};
    }
    CenterCameraOnUnit(entity, entity->IsUnit() && cc.UnitCameraOn ? 1 : 0);
  }
  // 7. The reply voice.
  const int type = entity->TypeId();
  if (entity->IsUnit() && type != kTypeIonstar && type != kTypeTessera && type != kTypePluton && type != kTypeRune &&
      type != kTypeSkull) {
    const int roll = korv::rand() % 100;
    theEngineServices().PlayUnitSound(SelectionReplyVoice(entity, roll), entity);
  } else if (entity->tmpl) {
    const TemplateSounds& list = entity->tmpl->sound_selection;
    theEngineServices().PlayRandomSound(list.refs, static_cast<unsigned>(list.count), entity);
  }
  // 8. A selected unit gives up its pending actions and its user-path orders.
  entity->BuildActionPanel();
  entity->ClearActions();
  RemoveUnitFromPathGroups(entity);
}

void ClearSelectionChain() {
  for (Entity* e = theViewInput().SelectedEntity; e;) {
    Entity* next = e->next_selected;
    e->next_selected = nullptr;
    e = next;
  }
  theViewInput().SelectedEntity = nullptr;
}

void DeselectEntity() {
  ViewInput& in = theViewInput();
  in.groupSelectionFlag = false;
  if (Entity* head = in.SelectedEntity) {
    EventManager::OnObjectDeselected(head);
    head->pending_command = 0;
  }
  thePlacementState().kind = 0;
  ClearSelectionChain();
  if (theGrid) theGrid->hide_range_overlay();
  EndShiftLook();
  GuiSidebar::CloseObjectPanel(nullptr);
  if (theCameraController().UnitCameraOn && theGameOptions().stratcam) ToggleUnitCamera();
}

void GameView::SaveCameraState(CameraState* state) const {
  *state = CameraState{cameraX, cameraAbsHeight, cameraZ, yaw, pitch};
}

void GameView::RestoreCameraState(const CameraState& state) {
  PlaceCamera(Vec3{state.x, state.height, state.z});
  yaw = state.yaw;
  pitch = state.pitch;
  heightAboveTerrain = GetCameraHeight();
  cameraChangeTime = GetRealClock();
}

float GameView::GetCameraHeight() const { return cameraAbsHeight - SmoothedTerrainHeight(cameraX, cameraZ); }

void GameView::GetCameraPosition(float* x, float* z, float* height) const {
  if (x) *x = cameraX;
  if (z) *z = cameraZ;
  if (height) *height = GetCameraHeight();
}

float SmoothTerrain(float centre, float n1, float n2, float n3, float n4) {
  const float u = (2.0f * centre + n1 + n2 + n3 + n4) / 6.0f;
  return u < centre ? centre : u;
}

float SmoothedTerrainHeight(float x, float z) {
  if (!theGrid) return 0.0f;
  const Grid& g = *theGrid;
  return SmoothTerrain(g.height_at(x, z), g.height_at(x, z - 50.0f), g.height_at(x, z + 50.0f),
                       g.height_at(x - 50.0f, z), g.height_at(x + 50.0f, z));
}

void GameView::SetCameraPosition(float x, float z, float height) {
  if (theGrid) {
    float minX, maxX, minZ, maxZ;
    theGrid->get_world_bounds(&minX, &maxX, &minZ, &maxZ);
    if (minX <= maxX) x = std::clamp(x, minX, maxX);
    if (minZ <= maxZ) z = std::clamp(z, minZ, maxZ);
  }
  if (height > 0.0f) heightAboveTerrain = theMapEditorActive ? height : std::clamp(height, 1.44f, 444.0f);
  else heightAboveTerrain = GetCameraHeight();
  const float u = SmoothedTerrainHeight(x, z);
  float b = u + heightAboveTerrain;
  // Water and object footprints the editor's cursor stands on lift the camera with them.
  if (theGrid) b = std::max(b, theGrid->cursor_height_at(x, z));
  PlaceCamera(Vec3{x, b, z});
  heightAboveTerrain = b - u;
  cameraChangeTime = GetRealClock();
}

CameraGlide& theCameraGlide() {
  static CameraGlide glide;
  return glide;
}


bool GameView::IsButtonHeld(int button, float seconds) const {
  if (button < 0 || button > 15 || !buttonStates[button]) return false;
  return theFrameClock().realTime - buttonPressTimes[button] >= seconds;
}

namespace {
struct Clocks {
  uint64_t realStart = 0, gameStart = 0;  // ticks at the last reset or rebase
  float realBase = 0.0f, gameBase = 0.0f;
  float speed = 1.0f;
  float overrideReal = -1.0f, overrideGame = -1.0f;
  int holds = 0;  // GameClockHold nesting: the game clock stands at its base meanwhile
};
Clocks& C() {
  static Clocks c;
  return c;
}
// Seconds since a tick; the difference is taken in whole ticks first, so no precision is lost to
// a large tick.
float Since(uint64_t tick) { return static_cast<float>(papp::GetTicks() - tick) * 0.001f; }
}  // namespace

float GetRealClock() { return C().overrideReal >= 0.0f ? C().overrideReal : Since(C().realStart) + C().realBase; }

float GetGameClock() {
  if (C().overrideGame >= 0.0f) return C().overrideGame;
  if (C().holds > 0) return C().gameBase;
  return Since(C().gameStart) * C().speed + C().gameBase;
}

void SetGameClockSpeed(float factor) {
  C().gameBase = GetGameClock();
  C().speed = factor;
  C().gameStart = papp::GetTicks();
}

// A speed set meanwhile (a pause at a turn's start) holds once the clock runs again.
GameClockHold::GameClockHold(bool on) : on_(on) {
  if (!on_) return;
  if (C().holds == 0) C().gameBase = GetGameClock();
  ++C().holds;
}

GameClockHold::~GameClockHold() {
  if (!on_) return;
  if (--C().holds == 0) C().gameStart = papp::GetTicks();
}

void ResetRealClock(float base) {
  if (C().overrideReal >= 0.0f) C().overrideReal = base;
  C().realStart = papp::GetTicks();
  C().realBase = base;
  theFrameClock().realTime = GetRealClock();
  // The editor's day time starts at noon of the mission's day; a saved game's state file overrides it.
  theMapEditor().dayTime = theMapEnvironment().day_length * 0.5f;
}

void ResetGameClock(float base) {
  // The environment adds the map's start time of day to the game time itself.
  if (base <= 0.0f) base = 0.0f;
  if (C().overrideGame >= 0.0f) C().overrideGame = base;
  C().gameStart = papp::GetTicks();
  C().speed = 1.0f;
  C().gameBase = base;
  theFrameClock().gameTime = GetGameClock();
}

float GetFrameRate() { return theFrameClock().fpsAverage; }

void SetClockOverride(float realTime, float gameTime) {
  C().overrideReal = realTime;
  C().overrideGame = gameTime;
}
