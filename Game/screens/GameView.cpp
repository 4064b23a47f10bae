#include "screens/GameView.h"

#include <chrono>

#include "core/EngineServices.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "core/StubTrace.h"
#include "objects/Entity.h"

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
}

std::vector<SelectionOrder>& theSelectionOrders() {
  static std::vector<SelectionOrder> orders;
  return orders;
}

void OrderSelectionAttack(uint32_t targetId) {
  StubTrace("OrderSelectionAttack %08x", targetId);
  theSelectionOrders().push_back({3, targetId});
}

void OrderSelectionGetIn(Entity* target) {
  if (!target) return;
  StubTrace("OrderSelectionGetIn %08x", target->props.id);
  theSelectionOrders().push_back({2, target->props.id});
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
float GetRealClock() { return C().overrideReal >= 0.0f ? C().overrideReal : SystemSeconds(); }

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

void SetClockOverride(float realTime, float gameTime) {
  C().overrideReal = realTime;
  C().overrideGame = gameTime;
}
