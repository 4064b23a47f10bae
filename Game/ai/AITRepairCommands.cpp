// Who repairs whom at the turn start: a damaged group's own Ant or Spider, a repair group or an
// idle convoy sent to it, idle repairers sent to damaged headquarters and other buildings; the
// damaged groups that got nothing go back to what they did.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "ai/AIT.h"
#include "ai/TAIGroupPath.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"

namespace {

// Spreads repair work at the start of a turn in three rounds: damaged groups first try to help
// themselves, free repairers then go to the nearest group still without help, and the repairers
// left over go to damaged buildings. The REPAIR_HELP flag links the rounds, since whoever carries
// it is passed over later. Groups without it at the end return to their saved status, so the order
// of the rounds matters.
constexpr int kTypeHqEconomy = 62, kTypeHqMilitary = 68;
// Buildings below this health share get a repairer.
constexpr float kRepairHealthShare = 1.0f - 0.45f;

Entity* Find(uint32_t id) { return id ? theGameServer().FindEntityById(id) : nullptr; }

// Energy above 0.3 of the maximum.
bool Charged(const Entity* e) {
  // A unit without energy storage counts as not charged, which also avoids a division by zero. Of
  // 100, 31 is enough and 30 is not.
  if (e->props.energy_max <= 0) return false;
  return static_cast<float>(e->props.energy) / static_cast<float>(e->props.energy_max) > 0.3f;
}

void OwnRepair(TAIGroup* g) {
  Entity* current = Find(g->repairerId);
  // A repairer from outside the group is already assigned, so that arrangement is left as it is.
  if (current && current->tmpl && current->tmpl->kind == TEMPLATE_UNIT && !g->units->Contains(current)) return;
  const bool ownRepairer = current && g->units->Contains(current);
  Entity* service = g->FindServiceUnit();
  switch (g->GroupType()) {
    case TAIGroup::TYPE_LAND:
      if (!service) return;
      if (Charged(service) || TAIGroup::HasAnt(service)) {
        g->flags |= TAIGroup::REPAIR_HELP;
        g->repairerId = service->props.id;
      } else if (g->EnergyReserveOk() && PlanPathToNowhere(g)) {
        // The flag without a repairer id means that the group helps itself by travelling, which
        // keeps outside repairers from being sent after it.
        g->flags |= TAIGroup::REPAIR_HELP;  // travels back for repair
        g->repairerId = 0;
      } else if (ownRepairer) {
        g->repairerId = 0;
        g->flags &= ~(TAIGroup::REPAIR_HELP | TAIGroup::REPAIR_BOOKED);
      }
      return;
    case TAIGroup::TYPE_WATER:
      if (service && g->IsLowEnergy() && Charged(service)) {
        g->flags |= TAIGroup::REPAIR_HELP;
        g->repairerId = service->props.id;
        return;
      }
      g->FindOutsideWaterRepairer(nullptr);
      g->repairerId = 0;
      // With the flag cleared the group stays open for the repairers in RepairCommands.
      g->flags &= ~(TAIGroup::REPAIR_HELP | TAIGroup::REPAIR_BOOKED);
      return;
    case TAIGroup::TYPE_AIR:
      g->FindOutsideAirRepairer(nullptr);
      g->repairerId = 0;
      g->flags &= ~(TAIGroup::REPAIR_HELP | TAIGroup::REPAIR_BOOKED);
      return;
    default: return;
  }
}

}  // namespace

void AIT::RepairCommands(int isle, TAIGroupList& repairers, TAIGroupList& damaged) {
  for (uint16_t i = 0; i < damaged.Count(); ++i) OwnRepair(damaged.Get(i));

  // A repairer linked to a damaged group here keeps that link: no building takes it away.
  std::vector<const TAIGroup*> linked;
  for (uint16_t i = 0; i < repairers.Count(); ++i) {
    TAIGroup* r = repairers.Get(i);
    TAIGroup* best = nullptr;
    float bestDistance = 0.0f;
    for (uint16_t k = 0; k < damaged.Count(); ++k) {
      TAIGroup* d = damaged.Get(k);
      // REPAIR_HELP is set as soon as a repairer is assigned, so two of them never choose the same
      // group in this loop.
      if ((d->flags & TAIGroup::REPAIR_HELP) || !CanFight(d, r)) continue;
      const float distance = ScaledDistance(r->FirstUnit(), d->FirstUnit());
      if (!best || distance < bestDistance) {
        best = d;
        bestDistance = distance;
      }
    }
    Entity* first = r->FirstUnit();
    if (!best || !first) continue;
    const bool far = bestDistance >= static_cast<float>(best->ArrivalRadius());
    // Without a path nothing has been marked yet, so the damaged group stays open for a later
    // repairer, and this one may still get a building.
    if (far && !PlanPathToGroup(r, best, true)) continue;
    best->flags |= TAIGroup::REPAIR_HELP;
    best->repairerId = first->props.id;
    if (far)
      r->flags |= TAIGroup::MOVING;
    else
      r->flags &= ~TAIGroup::MOVING;
    r->flags |= TAIGroup::CHOOSED;
    r->targetGroup = best;
    // A repairer already within the arrival radius has no MOVING flag, so without this list the
    // building round would take it for idle.
    linked.push_back(r);
    if (r->status == TAIGroup::CONVOY) {
      r->status = TAIGroup::REPAIR;
      // The convoy role is kept in savedStatus while the group works as a repair group.
      r->savedStatus = TAIGroup::CONVOY;
    }
  }

  // Headquarters first, then every other building.
  for (int pass = 0; pass < 2; ++pass) {
    TAIBuildingList& list = ownBuildings[isle];
    for (uint16_t i = 0; i < list.Count(); ++i) {
      TAIBuilding* entry = list.Get(i);
      Entity* b = entry->GetEntity();
      if (!b || (entry->buildingFlags & TAIBuilding::REPAIR_HELP) || b->props.health_max <= 0) continue;
      const bool hq = b->TypeId() == kTypeHqMilitary || b->TypeId() == kTypeHqEconomy;
      // Pass 0 takes only headquarters and pass 1 only the rest, so headquarters have first choice
      // of the idle repairers.
      if (hq != (pass == 0)) continue;
      // The limit is about 0.55 of full health: 50 of 100 gets a repairer, 60 of 100 does not.
      if (!(static_cast<float>(b->props.health) / static_cast<float>(b->props.health_max) < kRepairHealthShare)) continue;
      TAIGroup* best = nullptr;
      float bestDistance = 0.0f;
      for (uint16_t k = 0; k < repairers.Count(); ++k) {
        TAIGroup* r = repairers.Get(k);
        if ((r->flags & TAIGroup::MOVING) || std::find(linked.begin(), linked.end(), r) != linked.end()) continue;
        const float distance = ScaledDistance(r->FirstUnit(), b);
        if (!best || distance < bestDistance) {
          best = r;
          bestDistance = distance;
        }
      }
      if (!best || !PlanPathToEntity(best, b)) continue;
      entry->buildingFlags |= TAIBuilding::REPAIR_HELP;
      best->targetGroup = nullptr;
      // Also marks the repairer as taken, so the search for the next building passes it over.
      best->flags |= TAIGroup::MOVING;
      best->targetId = b->props.id;
    }
  }

  for (uint16_t i = 0; i < damaged.Count(); ++i) {
    TAIGroup* d = damaged.Get(i);
    // Helped groups keep their damaged status, including those travelling back on their own.
    if (d->flags & TAIGroup::REPAIR_HELP) continue;
    d->status = d->savedStatus;
    d->savedStatus = TAIGroup::FREE;
  }
}
