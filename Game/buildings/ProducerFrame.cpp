/*
 * Turns the time since a building's last step into an amount of a resource, for the owner's stock
 * or the building's own output. RunProducerStep checks the preconditions, scales the time by the
 * work rate, hands deliveries back if the store is full, and otherwise applies the network and
 * upgrade factors and records the total. Steps are linked by last_work_time: every way out of the
 * step sets it to now, so idle time is not paid out later.
 */
#include "buildings/ProducerFrame.h"

#include "buildings/BuildingBase.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "scenario/GameOptions.h"

float NetworkOutputFactor() {
  if (!theGameServer().NetworkGameActive) return 1.0f;
  switch (theGameOptions().mpGameSpeed) {
    case 1:
      return 1.4f;
    case 2:
      return 2.4f;
    default:
      return 1.0f;
  }
}

float UpgradeOutputFactor(int level) {
  static const float kFactors[4] = {1.0f, 1.75f, 2.5f, 3.25f};
  return level >= 0 && level <= 3 ? kFactors[level] : 1.0f;
}

bool IsStoreFull(const BuildingBase* b, int resource) {
  const PlayerRecord* rec = thePlayerTable().get(b->props.owner);
  if (!rec || resource < 0 || resource >= RES_COUNT) return false;
  return rec->resources[resource] >= rec->capacities[resource];
}

void ReturnDeliveries(BuildingBase* b, bool energy, bool water) {
  PlayerRecord* rec = thePlayerTable().get(b->props.owner);
  if (!rec) return;
  if (energy) rec->resources[RES_ENERGY] += b->props.energy_received;
  if (water) rec->resources[RES_WATER] += b->props.water_received;
}

void RecordProduction(BuildingBase* b, int resource, float amount) {
  PlayerRecord* rec = thePlayerTable().get(b->props.owner);
  if (rec && resource >= 0 && resource < RES_COUNT) rec->production_totals[resource] += amount;
}

namespace {

bool PreconditionsHold(const BuildingBase* b, const ProducerRules& r) {
  const EntityProps& p = b->props;
  // Without an earlier time there is nothing to measure from, so such a step makes nothing and
  // only stores now.
  if (!(b->last_work_time > 0.0f)) return false;
  if (r.needs_connected && !p.tube_connected) return false;
  if (r.needs_on && !p.work_state) return false;
  if (r.needs_powered && !p.energy_connected) return false;
  return !r.needs_built || b->state == Working;
}

void End(BuildingBase* b, const ProducerRules& r, float now) {
  // Reached only when the preconditions held, so an idle building is not switched from here.
  if (r.switch_mask) b->AutoSwitch(r.switch_mask);
  b->last_work_time = now;
}

}  // namespace

float RunProducerStep(BuildingBase* b, const ProducerRules& r, float now, float perSecond) {
  EntityProps& p = b->props;
  if (r.marks_unpowered && !p.energy_connected) b->lack[kLackEnergy] = 2;
  if (!PreconditionsHold(b, r)) {
    if (r.idle == kIdleClearAnimation) p.flags &= ~kEntityFlagAnimates;
    if (r.idle == kIdleStopAtCycleEnd) p.flags |= kEntityFlagStopAnimAtCycleEnd;
    b->last_work_time = now;
    return 0.0f;
  }
  p.flags |= kEntityFlagAnimates;
  if (r.clears_stop) p.flags &= ~kEntityFlagStopAnimAtCycleEnd;

  float dt = now - b->last_work_time;
  if (r.uses_rate) {
    const float rate = b->GetWorkRate();
    // The rate is a divisor: 2 turns 10 seconds into 5 seconds of work. Zero means no work and
    // must leave before the division.
    if (rate == 0.0f) {
      End(b, r, now);
      return 0.0f;
    }
    if (rate != 1.0f) dt /= rate;
  }
  if (IsStoreFull(b, r.resource)) {
    ReturnDeliveries(b, r.returns_energy, r.returns_water);
    End(b, r, now);
    return 0.0f;
  }
  // With 2 per second, 0.5 seconds, network speed 2 and upgrade level 1 the output is 2 * 0.5 *
  // 2.4 * 1.75 = 4.2.
  float out = perSecond * dt * NetworkOutputFactor();
  if (r.upgrades) out *= UpgradeOutputFactor(p.upgrade);
  if (r.resource >= 0 && r.resource < RES_COUNT) {
    if (r.to_stock) {
      if (PlayerRecord* rec = thePlayerTable().get(p.owner)) rec->resources[r.resource] += out;
    } else {
      p.produced[r.resource] += out;
    }
    RecordProduction(b, r.resource, out);
  }
  End(b, r, now);
  return out;
}
