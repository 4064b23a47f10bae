/*
 * Pools water in one pass over the player's entities, then hands it out in a second. A building's
 * surplus joins the pool only after its own need is taken off, and the outcome depends on whether
 * the total balance is negative.
 */
#include "buildings/TubeWater.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "buildings/BuildingBase.h"
#include "core/PlayerTable.h"
#include "scenario/UnitTemplate.h"

namespace {

bool OnTubes(const Entity* e) {
  return e->props.tube_connected && e->IsBuilding() && e->tmpl && e->tmpl->kind == TEMPLATE_BUILDING &&
         (e->tmpl->flags & kTemplateFlagTubeNet);
}

bool TakesPart(const Entity* e) {
  // The cast relies on OnTubes having passed first, which checks IsBuilding.
  return e->props.work_state && static_cast<const BuildingBase*>(e)->state == Working;
}

float WaterRate(const Entity* e) { return e->tmpl->resource_consumption[1]; }

}  // namespace

void DistributeTubeWater(float dt, PlayerRecord* player) {
  if (!player) return;
  std::vector<Entity*> connected, taking;
  for (Entity* e = player->first_entity; e; e = e->next) {
    if (!OnTubes(e)) continue;
    connected.push_back(e);
    if (TakesPart(e)) taking.push_back(e);
  }
  float& stock = player->resources[RES_WATER];
  // available adds up stock and surpluses only, while net also takes off the deficits.
  float available = stock, net = stock;
  for (const Entity* e : taking) {
    const float balance = e->props.produced[RES_WATER] - dt * WaterRate(e);
    available += std::max(balance, 0.0f);
    net += balance;
  }
  // Emptied up front, so the early return and the shortage branch both leave no stock.
  stock = 0.0f;
  for (Entity* e : connected) e->props.water_received = 0.0f;
  if (available >= -0.001f && available <= 0.001f) return;
  if (net >= 0.0f) {
    float remainder = available;
    for (Entity* e : taking) {
      const float need = dt * WaterRate(e);
      e->props.water_received = need;
      remainder += std::min(e->props.produced[RES_WATER] - need, 0.0f);
    }
    if (remainder > 0.0f) stock = std::min(remainder, player->capacities[RES_WATER]);
    return;
  }
  // Short: everyone gets the same share of its need.
  const float ratio = available / std::fabs(net - available);
  for (Entity* e : taking) e->props.water_received = ratio * WaterRate(e) * dt;
}
