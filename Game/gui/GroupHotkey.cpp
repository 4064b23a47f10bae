#include "gui/GroupHotkey.h"

#include "ai/TAIUnitList.h"
#include "core/PlayerTable.h"
#include "objects/Entity.h"
#include "screens/GameView.h"
#include "units/GroupOrderQueue.h"

void GroupHotkey(int n, bool store) {
  PlayerTable& players = thePlayerTable();
  PlayerRecord* rec = players.get(players.local_player);
  if (!rec || !rec->group_orders || n < 0 || n > 9) return;
  GroupOrderQueue& groups = *rec->group_orders;
  GameView& view = theGameView();
  if (store) {
    if (GroupOrder* old = groups.FindById(n)) {
      groups.Remove(old);
      delete old;
    }
    auto* list = new TAIUnitList(TAIUnitList::kWithValues);
    for (Entity* e = view.selected; e; e = e->next_selected) list->AddWithValue(e, 1);
    groups.Push(new GroupOrder(list, n));
    return;
  }
  GroupOrder* group = groups.FindById(n);
  if (!group) return;
  for (Entity* e = view.selected; e;) {
    Entity* next = e->next_selected;
    e->next_selected = nullptr;
    e = next;
  }
  view.selected = nullptr;
  Entity* last = nullptr;
  for (int i = 0; i < group->GetUnitCount(); ++i) {
    Entity* e = group->GetUnit(i);
    if (!e || e->props.owner != players.local_player) continue;
    if (!last)
      view.selected = e;
    else
      last->next_selected = e;
    e->next_selected = nullptr;
    last = e;
  }
}
