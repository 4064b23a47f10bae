#include "screens/GameView.h"

#include <algorithm>
#include <cmath>

#include "ai/TAIUnitList.h"
#include "core/EngineServices.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "core/StubTrace.h"
#include "platform/app/App.h"
#include "editor/MapEditor.h"
#include "gui/GuiServices.h"
#include "objects/Entity.h"
#include "render/MapEnvironment.h"
#include "scenario/EventManager.h"
#include "scenario/MissionServices.h"
#include "screens/CameraFXClass.h"
#include "screens/GameInput.h"
#include "terrain/Grid.h"
#include "units/GroupOrderQueue.h"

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

void SelectEntity(bool centerCamera, Entity* entity) {
  if (!entity) entity = thePickResults().HoverEntity;
  StubTrace("SelectEntity %d %08x", centerCamera ? 1 : 0, entity ? entity->props.id : 0);
  ClearSelectionChain();
  ResetCargoView();
  if (!entity || !entity->IsSelectable() || entity->props.owner != thePlayerTable().local_player) return;
  theViewInput().SelectedEntity = entity;
  entity->BuildActionPanel();
  entity->ClearActions();
  EventManager::OnObjectSelected(entity);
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
  Entity* head = theViewInput().SelectedEntity;
  StubTrace("DeselectEntity %08x", head ? head->props.id : 0);
  if (head) EventManager::OnObjectDeselected(head);
  ClearSelectionChain();
  if (theGrid) theGrid->hide_range_overlay();
  GuiSidebar::CloseObjectPanel(nullptr);
  if (theCameraController().UnitCameraOn) ToggleUnitCamera();
  // An active zoom view widens again.
  int& zoom = theCameraController().ZoomState;
  if (zoom == 1 || zoom == 2) zoom = 5;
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
  return Since(C().gameStart) * C().speed + C().gameBase;
}

void SetGameClockSpeed(float factor) {
  C().gameBase = GetGameClock();
  C().speed = factor;
  C().gameStart = papp::GetTicks();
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
