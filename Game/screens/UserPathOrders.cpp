/*
 * Sends groups of units along a user path and keeps the path's lists, the path-order queue and the
 * units' order flags in step. AssignUserPath takes a unit list or an existing order, finds the
 * path point nearest to it, turns the points beyond into grid waypoints and files the order in the
 * queue and in the path's forward or return list. StartUserPathOrders runs the living units of a
 * path's orders through it again. MarkUnitsInGroupOrders then derives the flags from the queue.
 */
#include "screens/UserPathOrders.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ai/TAIUnitList.h"
#include "core/PlayerTable.h"
#include "gui/MessageLines.h"
#include "gui/UserPath.h"
#include "objects/Entity.h"
#include "objects/EntityFlags.h"
#include "scenario/MissionServices.h"
#include "scenario/UserPaths.h"
#include "screens/ScreenServices.h"
#include "screens/UserPathTool.h"
#include "screens/ViewInput.h"
#include "services/TextDatabase.h"
#include "terrain/Grid.h"
#include "terrain/GridTypes.h"
#include "units/GroupOrderQueue.h"

namespace {

// Unit slots can hold null, so the count may be below GetUnitCount.
int LivingUnits(const GroupOrder* order) {
  int n = 0;
  for (int i = 0; i < order->GetUnitCount(); ++i) n += order->GetUnit(i) != nullptr;
  return n;
}

void Erase(std::vector<GroupOrder*>& list, const GroupOrder* order) { std::erase(list, order); }

// Orders whose units have all left go, from the queue and from every path that lists them; keep is
// the caller's.
void DropEmptyPathOrders(GroupOrderQueue& queue, const GroupOrder* keep) {
  // The index moves on only past an order that stays: removal brings the next one to the same
  // place.
  for (int i = 0; i < queue.GetCount();) {
    GroupOrder* o = queue.GetAt(static_cast<uint16_t>(i));
    if (!o || o == keep || LivingUnits(o) > 0) {
      ++i;
      continue;
    }
    queue.Remove(o);
    for (UserPath* path : theUserPaths().paths) {
      if (!path) continue;
      Erase(path->groups, o);
      Erase(path->return_groups, o);
    }
    delete o;
  }
}

// World 0 lies in the middle of the grid: without a grid loaded it gives 8192.5 before GridCoord.
void ToGrid(float x, float z, int* gx, int* gy) {
  if (theGrid) {
    theGrid->world_to_grid_round(x, z, gx, gy);
    return;
  }
  // The conversion needs no terrain: the same rounding without a grid loaded.
  *gx = GridCoord((16384.0f / kGridWorldSize) * (x + kGridWorldSize / 2.0f) + 0.5f);
  *gy = GridCoord((16384.0f / kGridWorldSize) * (z + kGridWorldSize / 2.0f) + 0.5f);
}

void AddMessage(const char* key) {
  theMessageLines().AddLine(theTextDatabase().GetText(key), -1.0f, -1.0f, -1, false, false);
}

}  // namespace

// Takes over units in each case: the list is deleted or handed to a new order, so the caller must
// not touch it again. An order passed in stays the caller's when nothing can be sent. Returns 0
// when nothing was sent, else the result of SetWaypoints, which may be 0 as well.
int AssignUserPath(TAIUnitList* units, UserPath* path, bool reverse, GroupOrder* order, const Vec3* start,
                   bool showMessages) {
  if (order && units) {
    // The order's own units are sent: the list has no use.
    delete units;
    units = nullptr;
  }
  if ((!order && (!units || units->Count() == 0)) || !path || path->points.empty()) {
    delete units;
    return 0;
  }
  GroupOrderQueue* pathOrders = theUserPathTool().pathOrders;
  if (pathOrders) DropEmptyPathOrders(*pathOrders, order);

  // The units' middle; assigned units leave the selection from its head.
  ViewInput& in = theViewInput();
  float sum[3] = {0.0f, 0.0f, 0.0f};
  int n = 0;
  auto take = [&](Entity* e) {
    if (!e) return;
    // props.y is the second ground axis, so it lands in z, and the height in y.
    sum[0] += static_cast<float>(e->props.x);
    sum[1] += static_cast<float>(e->props.height);
    sum[2] += static_cast<float>(e->props.y);
    ++n;
    if (e == in.SelectedEntity) {
      in.SelectedEntity = e->next_selected;
      e->next_selected = nullptr;
    }
  };
  const bool created = !order;
  if (order) {
    for (int i = 0; i < order->GetUnitCount(); ++i) take(order->GetUnit(i));
  } else {
    for (uint16_t i = 0; i < units->Count(); ++i) {
      units->SetValue(i, 1);
      take(units->Get(i));
    }
    order = new GroupOrder(units, 0);
  }
  // Without a living unit there is nothing to send (and no middle to start from).
  if (n == 0) {
    if (created) delete order;
    return 0;
  }
  const Vec3 ref = start ? *start : Vec3{sum[0] / float(n), sum[1] / float(n), sum[2] / float(n)};

  const std::vector<UserPathPoint*>& pts = path->points;
  const int count = static_cast<int>(pts.size());
  int nearest = 0;
  float best = 0.0f;
  // Squared distances on the ground suffice for comparing; height is ignored, and a tie keeps the
  // earlier point.
  for (int i = 0; i < count; ++i) {
    const float dx = pts[size_t(i)]->x - ref.x, dz = pts[size_t(i)]->z - ref.z;
    const float d2 = dx * dx + dz * dz;
    if (i == 0 || d2 < best) {
      best = d2;
      nearest = i;
    }
  }
  // The nearest point itself is left out: of five points with index 2 nearest, forward gives 3, 4
  // and reverse 1, 0. If it is already the last in that direction it becomes the only leg, so the
  // order has at least one waypoint.
  std::vector<int> legs;
  if (!reverse) {
    for (int i = nearest + 1; i < count; ++i) legs.push_back(i);
    if (legs.empty()) legs.push_back(count - 1);
  } else {
    for (int i = nearest - 1; i >= 0; --i) legs.push_back(i);
    if (legs.empty()) legs.push_back(0);
  }
  // The leg count leads, then come the grid pairs: two legs make five numbers.
  std::vector<int32_t> waypoints{static_cast<int32_t>(legs.size())};
  for (int i : legs) {
    int gx = 0, gy = 0;
    ToGrid(pts[size_t(i)]->x, pts[size_t(i)]->z, &gx, &gy);
    waypoints.push_back(gx);
    waypoints.push_back(gy);
  }
  const UserPathPoint* end = reverse ? pts.front() : pts.back();
  const int kind = end->flags & kPathPointKindMask;
  const int result = order->SetWaypoints(waypoints.data(), true, kind == kPathPointLoad ? end->building_id : -1);

  if (showMessages) {
    static const char* const kReports[3] = {"pw_nopath", "pw_partpath", "pw_fullpath"};
    if (reverse) AddMessage("pw_reversepath");
    AddMessage(kReports[std::clamp(result, 0, 2)]);
  }

  // Out of the queue while its units leave the other path orders, so that they stay in this one.
  if (pathOrders) pathOrders->Remove(order);
  RemoveUnitsFromPathGroups(order);
  if (pathOrders) pathOrders->Push(order);
  // An order used before may stand in either list; erasing it from both first keeps it listed
  // once, even when its direction changes.
  if (!created) {
    Erase(path->groups, order);
    Erase(path->return_groups, order);
  }
  (reverse ? path->return_groups : path->groups).push_back(order);
  if (kind == kPathPointLoad && end->building_id != -1)
    order->SetTargetPoint(GROUP_ORDER_LOAD_LEG, 0, 0, end->building_id);
  else if (kind == kPathPointUnload)
    order->SetTargetPoint(GROUP_ORDER_UNLOAD_LEG, static_cast<int>(end->x), static_cast<int>(end->z), 0);
  MarkUnitsInGroupOrders();
  return result;
}

void StartUserPathOrders(UserPath* path) {
  if (!path) return;
  // The lists first: each assignment takes its units out of the orders they followed.
  std::vector<TAIUnitList*> lists[2];
  for (int reverse = 0; reverse < 2; ++reverse)
    for (const GroupOrder* o : reverse ? path->return_groups : path->groups) {
      // AssignUserPath changes the very vectors walked here, so the living units are copied out
      // before the first call. Each list then belongs to that call; an empty one is just deleted
      // there.
      auto* list = new TAIUnitList(TAIUnitList::kWithValues);
      for (int i = 0; i < o->GetUnitCount(); ++i)
        if (Entity* e = o->GetUnit(i)) list->AddWithValue(e, 1);
      lists[reverse].push_back(list);
    }
  for (int reverse = 0; reverse < 2; ++reverse)
    for (TAIUnitList* list : lists[reverse]) AssignUserPath(list, path, reverse != 0, nullptr, nullptr, true);
  // The last of the old orders, emptied now, would wait for the next assignment to go.
  if (GroupOrderQueue* pathOrders = theUserPathTool().pathOrders) DropEmptyPathOrders(*pathOrders, nullptr);
}

// Marks are rebuilt from nothing: cleared on the local player's entities, then set for the units
// in queued orders. Without a queue they stay cleared.
void MarkUnitsInGroupOrders() {
  PlayerTable& players = thePlayerTable();
  if (PlayerRecord* own = players.get(players.local_player))
    for (Entity* e = own->first_entity; e; e = e->next) e->props.flags &= ~kEntityFlagInGroupOrder;
  const GroupOrderQueue* queue = theUserPathTool().pathOrders;
  if (!queue) return;
  for (int i = 0; i < queue->GetCount(); ++i)
    if (const GroupOrder* o = queue->GetAt(static_cast<uint16_t>(i)))
      for (int u = 0; u < o->GetUnitCount(); ++u)
        if (Entity* e = o->GetUnit(u)) e->props.flags |= kEntityFlagInGroupOrder;
}
