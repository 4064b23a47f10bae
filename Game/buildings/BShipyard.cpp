#include "buildings/BShipyard.h"

#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "scenario/GameOptions.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"

const UnitProjection* BShipyard::GetProjection() {
  if (!second_tried_ && tmpl) {
    second_tried_ = true;
    auto p = std::make_unique<UnitProjection>();
    if (p->load(tmpl->def_dir.c_str(), true) == 0) second_ = std::move(p);
  }
  return second_.get();
}

void BShipyard::DoWork(float now) {
  EntityProps& p = props;
  const float progress = GetProductionProgress(false);
  if (progress == 0.0f) launched = 0;
  if (last_work_time > 0.0f && p.tube_connected && p.work_state && state == Working) {
    p.flags |= kEntityFlagAnimates;
    if (p.creations.empty() || (progress == 0.0f && !IsDockFree())) {
      GetWorkRate();  // for its lack indicators
      if (PlayerRecord* rec = thePlayerTable().get(p.owner)) {
        rec->resources[RES_ENERGY] += p.energy_received;
        rec->resources[RES_WATER] += p.water_received;
      }
      last_work_time = now;
      return;
    }
  }
  p.creation_target = -1;
  ProductionStep(now);
}

void BShipyard::Launch() {
  EntityProps& p = props;
  if (launched || p.creations.empty() || !p.creations.front().tmpl) return;
  const UnitTemplate* ship = p.creations.front().tmpl;
  const int limit = theGameOptions().mpUnitLimit;
  if (theGameServer().NetworkGameActive && limit != -1 && CountUnitsForLimit(p.owner) >= limit) {
    lack[kLackPlacement] = 2;
    return;
  }
  Vec3 at = p.anim_position;
  Vec3 centre;
  if (GetNodeWorldPos("Center", &centre)) at = centre;
  EntityCreateParams request;
  request.class_name = ship->name;
  request.owner = p.owner;
  request.x = static_cast<int>(at.x);
  request.y = static_cast<int>(at.z);
  request.direction = static_cast<uint8_t>((p.direction + 6) % 8);
  request.upgrade_level = GetProductUpgradeLevel(ship);
  theGameServer().CreateEntity(request);
  if (PlayerRecord* rec = thePlayerTable().get(p.owner)) {
    rec->unit_limit_count = -1;
    CountUnitsForLimit(p.owner);
    ++rec->produced_units;
  }
  launched = 1;
}
