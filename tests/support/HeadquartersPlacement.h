#pragma once
// A player places a building of a template from its economy headquarters' build page, clicking
// around an entity, nearest first, until a place is good.
#include <algorithm>
#include <utility>
#include <vector>

#include "buildings/BHQEconomyMode.h"
#include "buildings/BuildingBase.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "screens/PlacementState.h"

namespace testsupport {

// The new building, or null when no click within `reach` of `near` (in steps of 32) placed one.
inline BuildingBase* PlaceFromHeadquarters(BHQEconomyMode* hq, const char* name, const Entity* near, int reach = 640) {
  const UnitTemplate* t = GetUnitTemplate(name, true);
  if (!t || !near) return nullptr;
  hq->OnBuildingTabClick(static_cast<int>(t->item_id), 0, 0);
  if (hq->pending_command != BHQEconomyMode::kModePlaceBuilding) return nullptr;
  PlacementState& ps = thePlacementState();
  ps.on_terrain = 1;
  std::vector<std::pair<int, int>> offsets;
  for (int dy = -reach; dy <= reach; dy += 32)
    for (int dx = -reach; dx <= reach; dx += 32) offsets.emplace_back(dx, dy);
  std::stable_sort(offsets.begin(), offsets.end(), [](const auto& a, const auto& b) {
    return a.first * a.first + a.second * a.second < b.first * b.first + b.second * b.second;
  });
  std::vector<EntityCreateParams> created;
  theGameServer().recordCreations = &created;
  for (const auto& [dx, dy] : offsets) {
    ps.cursor[0] = float(near->props.x + dx);
    ps.cursor[2] = float(near->props.y + dy);
    hq->ExecuteTargetAction(nullptr);
    if (!created.empty()) break;
  }
  theGameServer().recordCreations = nullptr;
  if (created.empty()) return nullptr;
  BuildingBase* newest = nullptr;
  for (Entity* e = thePlayerTable().records[hq->props.owner].first_entity; e; e = e->next)
    if (e->IsBuilding() && e->tmpl == t && e->props.x == created[0].x && e->props.y == created[0].y)
      newest = static_cast<BuildingBase*>(e);
  return newest;
}

}  // namespace testsupport
