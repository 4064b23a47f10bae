#include "units/GroupOrderQueue.h"

#include <algorithm>
#include <vector>

#include "scenario/MissionServices.h"
#include "screens/GameView.h"
#include "screens/UserPathOrders.h"
#include "scenario/UserPaths.h"

GroupOrderQueue& theLocalGroupOrders() {
  static GroupOrderQueue q;
  return q;
}
GroupOrderQueue& theAutoMoveOrders() {
  static GroupOrderQueue q;
  return q;
}

void DeleteQueuedOrders(GroupOrderQueue& queue) {
  std::vector<GroupOrder*> orders(queue.items, queue.items + queue.count);
  queue.Clear();
  for (GroupOrder* o : orders) delete o;
}

GroupOrderQueue::GroupOrderQueue() : items(new GroupOrder*[kGrowBy]()) {}

GroupOrderQueue::~GroupOrderQueue() { delete[] items; }

void GroupOrderQueue::Push(GroupOrder* order) {
  items[count++] = order;
  if (count == capacity) {
    auto** grown = new GroupOrder*[capacity + kGrowBy]();
    std::copy(items, items + count, grown);
    delete[] items;
    items = grown;
    capacity = static_cast<uint16_t>(capacity + kGrowBy);
  }
}

void GroupOrderQueue::RemoveAt(int index) {
  std::copy(items + index + 1, items + count, items + index);
  items[--count] = nullptr;
}

void GroupOrderQueue::Remove(GroupOrder* order) {
  const int i = IndexOf(order);
  if (i >= 0) RemoveAt(i);
}

void GroupOrderQueue::RemoveById(int orderId) {
  for (int i = 0; i < count; ++i)
    if (items[i]->id == orderId) {
      RemoveAt(i);
      return;
    }
}

void GroupOrderQueue::Clear() {
  delete[] items;
  items = new GroupOrder*[kGrowBy]();
  count = 0;
  capacity = kGrowBy;
}

GroupOrder* GroupOrderQueue::GetAt(uint16_t index) const { return index < count ? items[index] : nullptr; }

GroupOrder* GroupOrderQueue::FindById(int orderId) const {
  for (int i = 0; i < count; ++i)
    if (items[i]->id == orderId) return items[i];
  return nullptr;
}

int GroupOrderQueue::IndexOf(const GroupOrder* order) const {
  for (int i = 0; i < count; ++i)
    if (items[i] == order) return i;
  return -1;
}

namespace {

// Takes the order out of the list; true when it was there.
bool TakeOut(std::vector<GroupOrder*>& list, GroupOrder* order) {
  auto it = std::find(list.begin(), list.end(), order);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

// The way on along the path for the order's units; false when it has none.
bool GiveWayOn(GroupOrder* order, UserPath* path, bool reverse) {
  auto* list = new TAIUnitList(TAIUnitList::kWithValues);
  for (int i = 0; i < order->GetUnitCount(); ++i)
    if (Entity* e = order->GetUnit(i)) list->AddWithValue(e, 1);
  if (list->Count() == 0) {
    delete list;
    return false;
  }
  // The way back is the queue's own doing: no message for the player.
  AssignUserPath(list, path, reverse, nullptr, nullptr, false);
  return true;
}

void DetachUnits(GroupOrder* order) {
  // Detaching takes the units out of this order too: walk a copy.
  std::vector<Entity*> units;
  for (int i = 0; i < order->GetUnitCount(); ++i)
    if (Entity* e = order->GetUnit(i)) units.push_back(e);
  for (Entity* e : units) RemoveUnitFromPathGroups(e);
}

}  // namespace

int GroupOrderQueue::Update(GroupOrder** out) {
  if (out) *out = nullptr;
  if (count == 0) {
    current = 0;
    return GROUP_STEP_FINISHED;
  }
  GroupOrder* p = GetAt(static_cast<uint16_t>(current));
  if (!p) {
    current = 0;
    return GROUP_STEP_RUNNING;
  }
  if (out) *out = p;
  const int r = p->Step();
  if (r == GROUP_STEP_FINISHED) {
    // Only a path that held the order gives it a way on; units of an order no path held leave
    // every group order.
    bool held = false;
    for (UserPath* path : theUserPaths().paths) {
      if (!path || path->points.empty()) continue;
      if (TakeOut(path->groups, p)) {
        held = true;
        if (!((path->points.back()->flags & kPathPointReturn) && GiveWayOn(p, path, true))) DetachUnits(p);
      } else if (TakeOut(path->return_groups, p)) {
        held = true;
        if (!((path->points.front()->flags & kPathPointReturn) && GiveWayOn(p, path, false))) DetachUnits(p);
      }
    }
    if (!held) DetachUnits(p);
    Remove(p);
    delete p;
    --current;
    if (out) *out = nullptr;
  }
  ++current;
  if (current < 0 || current >= count) current = 0;
  return r;
}
