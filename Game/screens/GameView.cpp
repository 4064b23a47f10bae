#include "screens/GameView.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "ai/TAIUnitList.h"
#include "core/EngineServices.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "core/StubTrace.h"
#include "editor/MapEditor.h"
#include "gui/GuiServices.h"
#include "objects/Entity.h"
#include "render/MapEnvironment.h"
#include "scenario/EventManager.h"
#include "scenario/MissionServices.h"
#include "screens/GameInput.h"
#include "terrain/Grid.h"
#include "units/GroupOrderQueue.h"

bool ShortRangePlanning = false;

GameView& theGameView() {
  static GameView v;
  return v;
}

void SelectEntity(bool centerCamera, Entity* entity) {
  if (!entity) entity = thePickResults().underCursor;
  StubTrace("SelectEntity %d %08x", centerCamera ? 1 : 0, entity ? entity->props.id : 0);
  GameView& view = theGameView();
  ClearSelectionChain();
  if (!entity || !entity->IsSelectable() || entity->props.owner != thePlayerTable().local_player) return;
  view.selected = entity;
  entity->BuildActionPanel();
  entity->ClearActions();
  EventManager::OnObjectSelected(entity);
}

void ClearSelectionChain() {
  GameView& view = theGameView();
  for (Entity* e = view.selected; e;) {
    Entity* next = e->next_selected;
    e->next_selected = nullptr;
    e = next;
  }
  view.selected = nullptr;
}

void DeselectEntity() {
  GameView& view = theGameView();
  Entity* head = view.selected;
  StubTrace("DeselectEntity %08x", head ? head->props.id : 0);
  if (head) EventManager::OnObjectDeselected(head);
  ClearSelectionChain();
  if (theGrid) theGrid->hide_range_overlay();
  GuiSidebar::CloseObjectPanel(nullptr);
  if (view.unitCameraActive) ToggleUnitCamera();
}

void ToggleUnitCamera() {
  GameView& view = theGameView();
  view.unitCameraActive = view.unitCameraActive ? 0 : 1;
  StubTrace("ToggleUnitCamera %d", view.unitCameraActive);
}

void GameView::SaveCameraState(CameraState* state) const {
  *state = CameraState{cameraPos.x, cameraPos.y, cameraPos.z, turnAngle, tiltAngle};
}

void GameView::RestoreCameraState(const CameraState& state) {
  cameraPos = Vec3{state.x, state.height, state.z};
  turnAngle = state.yaw;
  tiltAngle = state.pitch;
  cameraChangeTime = GetRealClock();
}

float GameView::GetCameraHeight() const {
  return cameraPos.y - (theGrid ? theGrid->height_at(cameraPos.x, cameraPos.z) : 0.0f);
}

void GameView::SetCameraHeight(float h) {
  cameraPos.y = (theGrid ? theGrid->height_at(cameraPos.x, cameraPos.z) : 0.0f) + h;
  cameraChangeTime = GetRealClock();
}

void GameView::AimCameraAt(float x, float z) {
  const float dx = x - cameraPos.x, dz = z - cameraPos.z;
  if (dx != 0.0f || dz != 0.0f) turnAngle = std::atan2(dx, dz);
  cameraChangeTime = GetRealClock();
}

CameraGlide& theCameraGlide() {
  static CameraGlide glide;
  return glide;
}

void StepCameraGlide() {
  CameraGlide& g = theCameraGlide();
  if (!g.on) return;
  GameView& view = theGameView();
  view.cameraPos.x = g.x;
  view.cameraPos.z = g.z;
  view.SetCameraHeight(g.height);
  view.turnAngle = g.yaw;
  view.tiltAngle = g.pitch;
  g.on = false;
}

void GameView::SetCameraPosition(float x, float z, float height) {
  if (height == -1.0f) height = GetCameraHeight();
  if (theGrid) {
    float minX, maxX, minZ, maxZ;
    theGrid->get_world_bounds(&minX, &maxX, &minZ, &maxZ);
    if (minX <= maxX) x = std::clamp(x, minX, maxX);
    if (minZ <= maxZ) z = std::clamp(z, minZ, maxZ);
  }
  cameraPos = Vec3{x, (theGrid ? theGrid->height_at(x, z) : 0.0f) + height, z};
  cameraChangeTime = GetRealClock();
}

namespace {

// A group order of the selected units; null when no unit is selected.
GroupOrder* MakeSelectionOrder() {
  auto* list = new TAIUnitList(TAIUnitList::kWithValues);
  for (Entity* e = theGameView().selected; e; e = e->next_selected)
    if (e->IsUnit()) list->AddWithValue(e, 1);
  if (list->Count() == 0) {
    delete list;
    return nullptr;
  }
  return new GroupOrder(list, 0);
}

// The units leave their old orders; the frame driver steps the pending queue.
void QueueSelectionOrder(GroupOrder* order) {
  RemoveUnitsFromPathGroups(order);
  theAutoMoveOrders().Push(order);
  theFrameRequests().autoMove = true;
}

}  // namespace

int OrderSelectionMove(int x, int y) {
  GroupOrder* order = MakeSelectionOrder();
  if (!order) return 0;
  const int32_t waypoints[3] = {1, WorldToGrid(x), WorldToGrid(y)};
  const int result = order->SetWaypoints(waypoints, false, -1);
  if (result == 0) {
    delete order;
    return 0;
  }
  QueueSelectionOrder(order);
  return result;
}

void OrderSelectionAttack(uint32_t targetId) {
  GroupOrder* order = MakeSelectionOrder();
  if (!order) return;
  order->SetTargetObject(GROUP_ORDER_ATTACK, static_cast<int>(targetId));
  QueueSelectionOrder(order);
}

void OrderSelectionGetIn(Entity* target) {
  if (!target) return;
  GroupOrder* order = MakeSelectionOrder();
  if (!order) return;
  order->SetTargetObject(GROUP_ORDER_BOARD, static_cast<int>(target->props.id));
  QueueSelectionOrder(order);
  theEngineServices().PlayUnitSound(0, theGameView().selected);
}

bool GameView::IsButtonHeld(int button, float seconds) const {
  if (button == 1) return RightMouseButtonDown && seconds <= 0.0f;
  return button == 0 && leftButtonHeld && leftButtonHeldSeconds >= seconds;
}

namespace {
struct Clocks {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  float gameBase = 0.0f;      // game time at the last rebase
  float realAtBase = 0.0f;    // real time at the last rebase
  float speed = 1.0f;
  float overrideReal = -1.0f, overrideGame = -1.0f;
  float realShift = 0.0f;  // ResetRealClock's base minus the system time then
};
Clocks& C() {
  static Clocks c;
  return c;
}
float SystemSeconds() {
  return std::chrono::duration<float>(std::chrono::steady_clock::now() - C().start).count();
}
}  // namespace

// STUB: the game clocks of the screens subsystem replace these; the same behaviour, without its
// time display.
float GetRealClock() { return C().overrideReal >= 0.0f ? C().overrideReal : SystemSeconds() + C().realShift; }

float GetGameClock() {
  if (C().overrideGame >= 0.0f) return C().overrideGame;
  return C().gameBase + (GetRealClock() - C().realAtBase) * C().speed;
}

void SetGameClockSpeed(float factor) {
  float now = GetGameClock();
  C().realAtBase = GetRealClock();
  C().gameBase = now;
  C().speed = factor;
}

void ResetRealClock(float base) {
  const float game = GetGameClock();
  if (C().overrideReal >= 0.0f) C().overrideReal = base;
  C().realShift = base - SystemSeconds();
  C().realAtBase = GetRealClock();
  C().gameBase = game;
  // The editor's day time starts at noon of the mission's day; a saved game's state file overrides it.
  theMapEditor().dayTime = theMapEnvironment().day_length * 0.5f;
}

void ResetGameClock(float base) {
  if (C().overrideGame >= 0.0f) C().overrideGame = base;
  C().gameBase = base;
  C().realAtBase = GetRealClock();
}

void SetClockOverride(float realTime, float gameTime) {
  C().overrideReal = realTime;
  C().overrideGame = gameTime;
}
