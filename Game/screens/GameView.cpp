#include "screens/GameView.h"

#include <chrono>

#include "ai/TAIUnitList.h"
#include "core/EngineServices.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "core/StubTrace.h"
#include "objects/Entity.h"
#include "render/MapEnvironment.h"
#include "scenario/MapEditor.h"
#include "scenario/MissionServices.h"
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
  for (Entity* e = view.selected; e;) {
    Entity* next = e->next_selected;
    e->next_selected = nullptr;
    e = next;
  }
  view.selected = nullptr;
  if (!entity || !entity->IsSelectable() || entity->props.owner != thePlayerTable().local_player) return;
  view.selected = entity;
  entity->BuildActionPanel();
  entity->ClearActions();
  EventManager::OnObjectSelected(entity);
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
