#include "screens/UserPathOrders.h"

#include <cstdint>
#include <vector>

#include "ai/TAIUnitList.h"
#include "gui/MessageLines.h"
#include "objects/Entity.h"
#include "gui/UserPath.h"
#include "services/TextDatabase.h"
#include "units/GroupOrderQueue.h"

int AssignUserPath(TAIUnitList* units, UserPath* path, int reverse) {
  if (!units) return 0;
  auto* order = new GroupOrder(units, 0);
  if (!path || path->points.empty()) {
    delete order;
    return 0;
  }
  int64_t sx = 0, sy = 0;
  int n = 0;
  for (int i = 0; i < order->GetUnitCount(); ++i)
    if (Entity* e = order->GetUnit(i)) {
      sx += e->props.x;
      sy += e->props.y;
      ++n;
    }
  const std::vector<UserPathPoint*>& pts = path->points;
  int nearest = 0;
  if (n > 0) {
    const float cx = static_cast<float>(sx / n), cy = static_cast<float>(sy / n);
    float best = -1.0f;
    for (size_t i = 0; i < pts.size(); ++i) {
      const float dx = pts[i]->x - cx, dy = pts[i]->z - cy;
      if (best < 0.0f || dx * dx + dy * dy < best) {
        best = dx * dx + dy * dy;
        nearest = static_cast<int>(i);
      }
    }
  }
  std::vector<const UserPathPoint*> leg;
  if (reverse)
    for (int i = nearest; i >= 0; --i) leg.push_back(pts[static_cast<size_t>(i)]);
  else
    for (size_t i = static_cast<size_t>(nearest); i < pts.size(); ++i) leg.push_back(pts[i]);
  std::vector<int32_t> waypoints{static_cast<int32_t>(leg.size())};
  for (const UserPathPoint* p : leg) {
    waypoints.push_back(WorldToGrid(static_cast<int>(p->x)));
    waypoints.push_back(WorldToGrid(static_cast<int>(p->z)));
  }
  const UserPathPoint* last = leg.back();
  const int kind = last->flags & 0x7F;
  const int result = order->SetWaypoints(waypoints.data(), true, kind == kPathPointLoad ? last->building_id : -1);
  static const char* const kReports[3] = {"pw_nopath", "pw_partpath", "pw_fullpath"};
  MessageLines& lines = theMessageLines();
  if (reverse) lines.AddLine(theTextDatabase().GetText("pw_reversepath"), -1.0f, -1.0f, -1, false, false);
  lines.AddLine(theTextDatabase().GetText(kReports[result]), -1.0f, -1.0f, -1, false, false);
  if (kind == kPathPointLoad)
    order->SetTargetPoint(GROUP_ORDER_LOAD_LEG, static_cast<int>(last->x), static_cast<int>(last->z), last->building_id);
  else if (kind == kPathPointUnload)
    order->SetTargetPoint(GROUP_ORDER_UNLOAD_LEG, static_cast<int>(last->x), static_cast<int>(last->z), 0);
  theLocalGroupOrders().Push(order);
  (reverse ? path->return_groups : path->groups).push_back(order);
  return result;
}

void StartUserPathOrders(UserPath* path) {
  if (!path) return;
  for (int reverse = 0; reverse < 2; ++reverse) {
    const std::vector<GroupOrder*> orders = reverse ? path->return_groups : path->groups;
    (reverse ? path->return_groups : path->groups).clear();
    for (GroupOrder* o : orders) {
      auto* list = new TAIUnitList(TAIUnitList::kWithValues);
      for (int i = 0; i < o->GetUnitCount(); ++i)
        if (Entity* e = o->GetUnit(i)) list->AddWithValue(e, 1);
      theLocalGroupOrders().Remove(o);
      delete o;
      if (list->Count() == 0)
        delete list;
      else
        AssignUserPath(list, path, reverse);
    }
  }
}
