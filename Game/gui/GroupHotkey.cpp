/*
 * Stores the current selection as one of ten numbered groups of the local player, or turns a
 * stored group back into the selection chain. Recalling a group also hides the range overlay and
 * closes the object panel, and can move the camera.
 */
#include "gui/GroupHotkey.h"

#include "ai/TAIUnitList.h"
#include "core/PlayerTable.h"
#include "gui/CommandBarActions.h"
#include "gui/GuiServices.h"
#include "objects/Entity.h"
#include "screens/GameView.h"
#include "terrain/Grid.h"
#include "units/GroupOrderQueue.h"

namespace {
constexpr float kGroupViewHeight = 72.0f, kGroupViewDistance = 44.0f;
}  // namespace

void GroupHotkey(int n, bool store, bool centre) {
  PlayerTable& players = thePlayerTable();
  PlayerRecord* rec = players.get(players.local_player);
  if (!rec || !rec->group_orders || n < 0 || n > 9) return;
  GroupOrderQueue& groups = *rec->group_orders;
  if (store) {
    if (GroupOrder* old = groups.FindById(n)) {
      // The queue lets go of the old order before it is deleted, so it keeps no dangling pointer.
      groups.Remove(old);
      delete old;
    }
    auto* list = new TAIUnitList(TAIUnitList::kWithValues);
    for (Entity* e = theViewInput().SelectedEntity; e; e = e->next_selected) list->AddWithValue(e, 1);
    groups.Push(new GroupOrder(list, n));
    return;
  }
  theViewInput().groupSelectionFlag = true;
  ClearSelectionChain();
  GroupOrder* group = groups.FindById(n);
  if (!group) return;
  // Each member goes in front of the chain; a unit taken over by another player stays out.
  for (int i = 0; i < group->GetUnitCount(); ++i) {
    Entity* e = group->GetUnit(i);
    if (!e || group->GetUnitState(i) != 1 || e->props.owner != players.local_player) continue;
    // Adding in front reverses the order: members A, B, C give the chain C, B, A.
    e->next_selected = theViewInput().SelectedEntity;
    theViewInput().SelectedEntity = e;
  }
  if (theGrid) theGrid->hide_range_overlay();
  GuiSidebar::CloseObjectPanel(nullptr);
  if (!centre || group->GetUnitCount() == 0) return;
  if (const Entity* first = group->GetUnit(0)) AimCameraBehind(first, kGroupViewDistance, kGroupViewHeight);
}
