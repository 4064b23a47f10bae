// A group's move along its coarse path turn by turn, what its arrival resolves (a join, an attack,
// a meeting with its repairer, a convoy point), and the links between a damaged group and the
// repairer that serves it with the repair plan that orders the damaged units.
#include <algorithm>
#include <cmath>
#include <vector>

#include "ai/AIT.h"
#include "ai/TAIGroupPath.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "services/GameConstants.h"
#include "terrain/Grid.h"
#include "units/AttackInterface.h"
#include "units/PathPointList.h"

namespace {

constexpr int kTypeAnt = 2, kTypeKlaywor = 21, kTypeMagpie = 23, kTypeSpider = 36, kTypeHarbor = 65,
              kTypeSmallAirport = 71;
constexpr int kMarkerPlayer = 11;

// An id of zero means no entity and is not looked up.
Entity* Find(uint32_t id) { return id ? theGameServer().FindEntityById(id) : nullptr; }
bool IsBuilding(const Entity* e) { return e->tmpl && e->tmpl->kind == TEMPLATE_BUILDING; }
bool IsServiceUnit(const Entity* e) { return e->TypeId() == kTypeAnt || e->TypeId() == kTypeSpider; }
// A cost of zero sets no limit. With 100 action points at 8 a move and 30 energy at 5 a move, the
// limits are 12 and 6, so 6 moves are left.
int MovesLeft(const Entity* e) {
  const EntityProps& p = e->props;
  const int byAp = p.ap_per_move > 0 ? p.ap / p.ap_per_move : INT32_MAX;
  const int byEnergy = p.energy_per_move > 0 ? p.energy / p.energy_per_move : INT32_MAX;
  return std::min(byAp, byEnergy);
}
int64_t Square2D(int64_t dx, int64_t dz) { return dx * dx + dz * dz; }
// Players without a record share the value -1 and so compare as one alliance.
int AllianceOf(int player) {
  const PlayerRecord* r = thePlayerTable().get(player);
  return r ? r->alliance : -1;
}

}  // namespace

// Units without a range are left out, so they don't pull the average down: ranges 10, 20 and 0
// give 15 and a result of 225. The average is squared to be compared with squared distances.
int AIT::AverageRangeSquared(const TAIGroup* group) {
  int sum = 0, count = 0;
  for (uint16_t i = 0; i < group->units->Count(); ++i)
    if (const Entity* e = group->units->Get(i); e && e->props.range_max != 0) {
      sum += e->props.range_max;
      ++count;
    }
  if (!count) return 0;
  const int average = sum / count;
  return average * average;
}

// A missing cell suits no group, not even aircraft. A cell that is neither pure land nor pure
// ocean suits ships and land groups alike.
bool AIT::CellSuitsGroup(const TAIGroup* group, const TAIIsleCluster* cell) {
  if (!cell) return false;
  switch (group->GroupType()) {
    case TAIGroup::TYPE_AIR: return true;
    case TAIGroup::TYPE_WATER: return cell->Kind() != TAIIsleCluster::KIND_LAND;
    default: return cell->Kind() != TAIIsleCluster::KIND_OCEAN;
  }
}

// Stricter than CellSuitsGroup: the square must carry exactly the water or the land code. The
// bounds are tested first because sx * 8 + sy indexes the masks of an 8 by 8 cluster.
bool AIT::SquareSuitsGroup(const TAIGroup* group, const GridCluster* cluster, int sx, int sy) {
  if (!cluster || sx < 0 || sy < 0 || sx >= 8 || sy >= 8) return false;
  const uint16_t code = cluster->pass_masks[sx * 8 + sy].flags & kLandWaterMask;
  switch (group->GroupType()) {
    case TAIGroup::TYPE_AIR: return true;
    case TAIGroup::TYPE_WATER: return code == kSquareWater;
    default: return code == kSquareLand;
  }
}

// Ships and land groups can't fight each other, but both can fight aircraft, and aircraft can
// fight all.
bool AIT::CanFight(const TAIGroup* group, const TAIGroup* other) {
  switch (group->GroupType()) {
    case TAIGroup::TYPE_AIR: return true;
    case TAIGroup::TYPE_WATER: return other->GroupType() != TAIGroup::TYPE_LAND;
    default: return other->GroupType() != TAIGroup::TYPE_WATER;
  }
}

// The result reads the other way round from what one may expect: the target comes back when no
// path to it was found, and null means that the attack is under way or the target no longer
// exists.
Entity* AIT::PlanAttackOnTarget(TAIGroup* group, uint32_t entityId) {
  Entity* target = Find(entityId);
  if (!target) return nullptr;
  // Already within reach, the group skips the move and fights at once. The enemy group is dropped
  // because the fight is now with this one entity.
  if (DistanceToFirstUnit(group, target) <= static_cast<float>(group->ArrivalRadius())) {
    group->targetId = entityId;
    group->status = TAIGroup::FIGHT;
    group->fightStatus = TAIGroup::FIGHT_BUILDING;
    group->enemyGroup = nullptr;
    return nullptr;
  }
  // GroupMove starts its search at this index, so a new path must begin from zero.
  group->pathPoint = 0;
  // The path search never enters a tile under a building's footprint, so a path to a building's
  // own cell never exists: a group that did not already stand beside one never attacked it. It
  // goes to a free cell beside it instead.
  if (!PlanPathToEntity(group, target) && !(target->IsBuilding() && PlanPathNearEntity(group, entityId)))
    return target;
  group->targetId = entityId;
  group->status = TAIGroup::MOVE;
  return nullptr;
}

// Plans one turn of the move. It either reports arrival or fills the order list and returns
// kMoveUnits; the units themselves are not moved here. Arrival is reported when the path is
// missing or used up, or when the group is close enough to its end or its target.
int AIT::GroupMove(TAIGroup* group) {
  PathPointList* path = group->path.get();
  if (!path) return kMoveArrived;
  if (group->pathPoint + 1 >= path->count) {
    group->path.reset();
    return kMoveArrived;
  }
  // The unit with the fewest moves left sets the pace for the whole group, while the sums give the
  // group's centre.
  Entity* slowest = nullptr;
  int moves = 0;
  int64_t sumX = 0, sumZ = 0, n = 0;
  for (uint16_t i = 0; i < group->units->Count(); ++i) {
    Entity* e = group->units->Get(i);
    if (!e) continue;
    sumX += e->props.x;
    sumZ += e->props.y;
    ++n;
    const int m = MovesLeft(e);
    if (!slowest || m < moves) {
      slowest = e;
      moves = m;
    }
  }
  // A slowest unit exists once one unit was counted, so this test also protects the divisions by n
  // below.
  if (!slowest || !theGrid) return kMoveArrived;
  const int radius = group->ArrivalRadius();
  // The radius is a squared distance, so 0.65 of it is about 0.8 of the real length: 400, which is
  // 20 units, becomes 260, about 16 units.
  const int near = static_cast<int>(0.65f * static_cast<float>(radius));
  const PathPoint* last = path->GetPoint(path->count - 1);
  float lx = 0.0f, lz = 0.0f;
  theGrid->grid_to_world_float(static_cast<unsigned>(last->x), static_cast<unsigned>(last->y), &lx, &lz);
  const int64_t cx = sumX / n, cz = sumZ / n;
  Entity* target = Find(group->targetId);
  // The end of the path is measured from the slowest unit, so the faster ones don't end the move
  // for it; the target is measured from the group's centre.
  const bool atLast = Square2D(slowest->props.x - static_cast<int64_t>(lx), slowest->props.y - static_cast<int64_t>(lz)) <= near;
  const int64_t toTarget = target ? Square2D(cx - target->props.x, cz - target->props.y) : 0;
  const bool atTarget = target && toTarget <= radius;
  // Against a target of another alliance the group may stop earlier, as soon as its average weapon
  // range bridges the gap.
  const bool inRange = target && AllianceOf(target->props.owner) != AllianceOf(player) &&
                       toTarget <= near + AverageRangeSquared(group);
  if (atLast || atTarget || inRange) {
    group->path.reset();
    return kMoveArrived;
  }
  // The moves are capped at 45 placement steps and then turned into grid cells, 8 to one. With a
  // step of 2 and 100 moves left, m is 90, the reach 11 cells and its square 121.
  const int m = std::min(45 * AttackInterface::GetPlacementStep(slowest->tmpl), moves);
  group->reachSquared = (m / 8) * (m / 8);
  LogTai("\n The slowest unit in player group : %s minimal point : %d", slowest->tmpl ? slowest->tmpl->name.c_str() : "",
         moves);
  int sx = 0, sy = 0;
  EntityGridCell(slowest, &sx, &sy);
  int at = std::max(0, group->pathPoint);
  // Skips the points within reach, so the goal is the first one beyond it. If all remaining points
  // are within reach, the last one is the goal.
  for (; at < path->count; ++at) {
    const PathPoint* p = path->GetPoint(at);
    if (Square2D(p->x - sx, p->y - sy) > group->reachSquared) break;
    LogTai("\n path point : x : %d count = %d", p->x, at);
  }
  if (at >= path->count) at = path->count - 1;
  const PathPoint* goal = path->GetPoint(at);
  if (!goal) {
    group->path.reset();
    return kMoveArrived;
  }
  // The direction and scale serve the log line below; the order of the units depends on the goal
  // itself.
  const float dx = static_cast<float>(goal->x - sx), dy = static_cast<float>(goal->y - sy);
  const float distance = std::sqrt(dx * dx + dy * dy);
  const float scale = distance > 0.0f ? std::min(1.0f, static_cast<float>(m) / distance) : 1.0f;
  LogTai("\n Group movement x = %d y = %d", static_cast<int>(dx * scale), static_cast<int>(dy * scale));
  TAIUnitList& order = *group->orderList;
  order.Clear();
  std::vector<Entity*> service;
  for (uint16_t i = 0; i < group->units->Count(); ++i) {
    Entity* e = group->units->Get(i);
    if (!e) continue;
    const int t = e->TypeId();
    // These types are held back here and join the list after it has been sorted.
    if (t == kTypeAnt || t == kTypeKlaywor || t == kTypeMagpie) {
      service.push_back(e);
      continue;
    }
    int gx = 0, gy = 0;
    EntityGridCell(e, &gx, &gy);
    order.AddWithValue(e, static_cast<int32_t>(std::min<int64_t>(Square2D(goal->x - gx, goal->y - gy), INT32_MAX)));
  }
  // The units nearest to the goal come first, so those in front move off before the ones behind
  // them.
  order.SortByValueAscending();
  // They must be added after the sort, since their value of -1 would otherwise put them at the
  // head of the list.
  for (Entity* e : service) order.AddWithValue(e, -1);
  return kMoveUnits;
}

// Each arrival starts with an empty list of resolved groups, which then travels through the whole
// chain of partners.
void AIT::OnArrival(TAIGroup* group) {
  std::vector<const TAIGroup*> resolved;
  ResolveArrival(group, resolved);
}

// A partner's arrival is resolved first, once per chain.
void AIT::ArrivalOfPartner(TAIGroup* partner, std::vector<const TAIGroup*>& resolved) {
  ResolveArrival(partner, resolved);
}

// Ends the move and acts on the group's status. A damaged group and its repairer can lead to each
// other, so the list of resolved groups is what stops the recursion. If a damaged group arrives
// while its repairer is under way, the repairer is resolved next, finds the damaged group already
// listed and just clears its own flag.
void AIT::ResolveArrival(TAIGroup* group, std::vector<const TAIGroup*>& resolved) {
  if (!group || std::find(resolved.begin(), resolved.end(), group) != resolved.end()) return;
  resolved.push_back(group);
  group->path.reset();
  group->nextPathPoint = 0;
  group->flags &= ~TAIGroup::MOVING;
  auto unresolved = [&resolved](const TAIGroup* g) {
    return g && std::find(resolved.begin(), resolved.end(), g) == resolved.end();
  };
  switch (group->status) {
    case TAIGroup::JOIN: {
      TAIGroup* target = group->targetGroup;
      if (!target) {
        group->status = group->savedStatus;
        return;
      }
      // The partner has moved too far away, so the join is given up and the former task resumes.
      if (GroupDistance(group, target) >= kOwnGatherDistance) {
        group->status = group->savedStatus;
        group->targetGroup = nullptr;
        return;
      }
      LogTai(" groups %u and %u are joining", group->serial, target->serial);
      // The partner's enemy must be taken over before DeleteGroup, after which the partner may no
      // longer be read.
      group->AbsorbGroup(target);
      if (target->enemyGroup) group->enemyGroup = target->enemyGroup;
      DeleteGroup(target);
      group->status = group->savedStatus;
      group->targetGroup = nullptr;
      LogTai("\n Enemy group = %u", group->enemyGroup ? group->enemyGroup->serial : 0u);
      if (group->enemyGroup && !IsEnemyGroupListed(group->enemyGroup)) {
        LogTai("\n ERROR : Unexists enemy group === > Giving enemy group to 0");
        group->enemyGroup = nullptr;
      }
      TAIGroup* enemy = group->enemyGroup;
      if (!enemy) return;
      if (GroupDistance(group, enemy) < kAttackReach) {
        StartAttack(group, enemy, 0);
        return;
      }
      // Too far for an attack, the enemy becomes the target of a new move. If no path leads there,
      // this group is freed and the enemy is marked as having no opponent, so that another group
      // can be chosen for it.
      if (PlanPathToGroup(group, enemy, false)) {
        group->status = TAIGroup::MOVE;
        group->targetGroup = enemy;
      } else {
        group->status = TAIGroup::FREE;
        enemy->status = TAIGroup::ENEMY_NO_OPPONENT;
      }
      group->enemyGroup = nullptr;
      return;
    }
    case TAIGroup::MOVE: {
      TAIGroup* target = group->targetGroup;
      // Statuses from 30 up are treated as those of enemy groups, here and in CancelMoveOrJoin. A
      // target below that is not attacked, and the move simply ends.
      if (target && target->status <= 29) {
        group->targetGroup = nullptr;
        group->status = group->savedStatus;
      } else if (target) {
        // The enemy has got out of reach: it is marked as without an opponent and this group
        // returns to its former task.
        if (GroupDistance(group, target) >= kAttackReach) {
          group->status = group->savedStatus;
          target->status = TAIGroup::ENEMY_NO_OPPONENT;
          group->targetGroup = nullptr;
        } else {
          StartAttack(group, target, 0);
        }
      } else if (group->enemyGroup) {
        // The fight it met on the way goes on.
      } else if (group->targetId) {
        Entity* e = Find(group->targetId);
        // An own entity or one of player 11 is just a place to go to, so the group resumes its
        // saved status there, as it does when the entity has vanished. Any other owner means a
        // fight.
        if (e && e->props.owner != player && e->props.owner != kMarkerPlayer) {
          group->status = TAIGroup::FIGHT;
          group->fightStatus = TAIGroup::FIGHT_BUILDING;
        } else {
          group->status = group->savedStatus;
          group->flags &= ~TAIGroup::MOVING;
          group->targetId = 0;
        }
      }
      return;
    }
    case TAIGroup::DAMAGED: {
      Entity* repairer = Find(group->repairerId);
      // The array has one entry for each entity player, so a higher player number must not index
      // it.
      TAIGroup* partner = repairer && player < kEntityPlayers ? repairer->props.ai_groups[player] : nullptr;
      if (partner && partner != group && (partner->flags & TAIGroup::MOVING) && unresolved(partner))
        ArrivalOfPartner(partner, resolved);
      else
        group->flags &= ~TAIGroup::REPAIR_HELP;
      return;
    }
    case TAIGroup::REPAIR: {
      // The mirror image of the damaged case: a patient still under way is resolved first,
      // otherwise the repairer's mark as chosen is lifted.
      TAIGroup* damaged = FindDamagedGroupServedBy(group->FirstUnit());
      if (damaged && damaged != group && (damaged->flags & TAIGroup::MOVING) && unresolved(damaged))
        ArrivalOfPartner(damaged, resolved);
      else
        group->flags &= ~TAIGroup::CHOOSED;
      return;
    }
    case TAIGroup::CONVOY: {
      if (group->targetId) {
        Entity* e = Find(group->targetId);
        // The building is gone. Clearing the id lets ConvoyCommands look for a new one.
        if (!e) {
          group->targetId = 0;
          group->convoyReady = false;
        } else {
          group->convoyReady = DistanceToFirstUnit(group, e) < static_cast<float>(group->ArrivalRadius());
        }
      } else if (group->hasCargo) {
        // Ready only near its own unloading point: a marker of another isle (the home isle's own)
        // would hold a convoy ready far from its point, where it neither sails on nor unloads.
        const Entity* first = group->FirstUnit();
        // Negative cells mean that no unloading point has been set. A cell is 8 world units wide
        // and counts from the edge of the world, so cell 100 lies at 800 - kGridWorldHalf.
        if (first && group->targetCellX >= 0 && group->targetCellY >= 0) {
          const int64_t dx = first->props.x - (int64_t{group->targetCellX} * 8 - kGridWorldHalf);
          const int64_t dy = first->props.y - (int64_t{group->targetCellY} * 8 - kGridWorldHalf);
          group->convoyReady = dx * dx + dy * dy < group->ArrivalRadius();
        } else {
          group->convoyReady = false;
        }
      }
      return;
    }
    default: return;
  }
}

// Calls off a move or a join and releases the other group involved. In other states the status is
// kept, and just the movement and the booking tied to it are undone.
void AIT::CancelMoveOrJoin(TAIGroup* group) {
  auto tail = [group] {
    group->path.reset();
    group->status = group->savedStatus;
    group->flags &= ~TAIGroup::MOVING;
  };
  TAIGroup* target = group->targetGroup;
  if (group->status == TAIGroup::MOVE) {
    if (target) {
      // A target that is itself moving or joining keeps its task. An enemy becomes free for
      // another opponent, and another group merely loses its HELP flag.
      if (target->status == TAIGroup::MOVE || target->status == TAIGroup::JOIN) {
      } else if (target->status >= 30) {
        LogTai(" it's origin target");
        target->status = TAIGroup::ENEMY_NO_OPPONENT;
      } else {
        target->flags &= ~TAIGroup::HELP;
      }
    } else {
      group->targetId = 0;
    }
    tail();
  } else if (group->status == TAIGroup::JOIN) {
    // A join binds both sides, so the partner must be let go too; otherwise it would go on waiting
    // for a group that no longer comes.
    if (target) {
      target->targetGroup = nullptr;
      target->status = target->savedStatus;
      target->path.reset();
    }
    tail();
  } else if (group->flags & TAIGroup::MOVING) {
    group->path.reset();
    group->flags &= ~(TAIGroup::MOVING | TAIGroup::CHOOSED);
    // The patient loses its repairer and its path as well, so it doesn't travel to a meeting that
    // has been called off.
    if (group->status == TAIGroup::REPAIR && target) {
      target->flags &= ~TAIGroup::REPAIR_HELP;
      target->repairerId = 0;
      target->path.reset();
      target->flags &= ~TAIGroup::MOVING;
    }
  }
}

// Returns 0 if the repairer is missing, has 30 percent of its energy or less, or is of a type that
// doesn't repair; 3 if it is too far away; and 1 if the repair is planned or already booked. The
// plan is left in the group's order list, with the amount for each unit as its value.
int AIT::PlanRepair(TAIGroup* group) {
  Entity* repairer = Find(group->repairerId);
  if (!repairer || repairer->props.energy_max <= 0 ||
      static_cast<float>(repairer->props.energy) / static_cast<float>(repairer->props.energy_max) <= 0.3f)
    return 0;
  // A booked group doesn't get its list built again until the flag is cleared, as EndRepairTask
  // does.
  if (group->flags & TAIGroup::REPAIR_BOOKED) return 1;
  group->flags |= TAIGroup::REPAIR_BOOKED;
  if (DistanceToFirstUnit(group, repairer) > static_cast<float>(group->ArrivalRadius())) return 3;
  repairer->GetTransferableEnergy();
  const int perPoint = Ant_RepairEnergyPerHealthPoint;
  const int type = repairer->TypeId();
  struct Need {
    Entity* unit;
    int energy, health;
  };
  std::vector<Need> needs;
  int64_t total = 0;
  bool repairerInGroup = false;
  for (uint16_t i = 0; i < group->units->Count(); ++i) {
    Entity* u = group->units->Get(i);
    if (!u) continue;
    if (u == repairer) {
      repairerInGroup = true;
      continue;
    }
    const EntityProps& p = u->props;
    // Service units are filled up to just 30 percent, the others completely. With a maximum of
    // 1000 and 100 left, a service unit needs 200 and another unit 900. The lower bound of zero
    // covers a service unit that already has more than its share.
    const int energy = IsServiceUnit(u) ? std::max(0, static_cast<int>(0.3f * static_cast<float>(p.energy_max)) - p.energy)
                                        : p.energy_max - p.energy;
    const int health = p.health_max - p.health;
    needs.push_back({u, energy, health});
    total += energy;
    // A spider passes on energy alone, so damage and upgrades add nothing to its total.
    if (type != kTypeSpider) {
      total += static_cast<int64_t>(health) * perPoint;
      if (u->IsBelowMaxUpgrade()) total += repairer->GetUpgradeEnergyCost();
    }
  }
  // Nothing needed: everything can be given in full.
  const float spare = static_cast<float>(repairer->props.energy - static_cast<int>(0.25f * static_cast<float>(repairer->props.energy_max)));
  // The repairer keeps a quarter of its maximum, and the rest is shared in proportion. With 650 of
  // 1000 it can spare 400; if 800 are needed, f is 0.5 and each need is met by half.
  const float f = total == 0 ? 1.0f : std::min(1.0f, spare / static_cast<float>(total));
  if (type != kTypeAnt && type != kTypeSpider && type != kTypeHarbor && type != kTypeSmallAirport) return 0;
  TAIUnitList& order = *group->orderList;
  order.Clear();
  for (const Need& n : needs)
    order.AddWithValue(n.unit, static_cast<int32_t>(std::min<double>(UnitDistance3D(n.unit, repairer), INT32_MAX)));
  // The units nearest to the repairer are served first. The distances have done their work after
  // the sort and are replaced by the amounts below.
  order.SortByValueAscending();
  for (uint16_t i = 0; i < order.Count(); ++i) {
    Entity* u = order.Get(i);
    // Sorting has changed the order, so each need is found again by its unit and not by its index.
    const auto it = std::find_if(needs.begin(), needs.end(), [u](const Need& n) { return n.unit == u; });
    if (it == needs.end()) continue;
    // The amount stays zero when the repairer is a harbour or a small airport.
    int32_t value = 0;
    if (type == kTypeAnt)
      value = static_cast<int32_t>(f * static_cast<float>(it->energy + it->health * perPoint));
    else if (type == kTypeSpider)
      value = static_cast<int32_t>(f * static_cast<float>(it->energy));
    order.SetValue(i, value);
  }
  // The repairer's own needs were not counted, and it goes last, after the sort, with -1 in place
  // of an amount.
  if (repairerInGroup) order.AddWithValue(repairer, -1);
  LogTai("\n\t\tOrder list for damaged group : ");
  for (uint16_t i = 0; i < order.Count(); ++i) {
    Entity* u = order.Get(i);
    LogTai("\n\t\t\t%s --> %d ", u && u->tmpl ? u->tmpl->name.c_str() : "", order.GetValue(i));
  }
  return 1;
}

void AIT::EndDamagedState(TAIGroup* group) {
  group->flags &= ~TAIGroup::REPAIR_HELP;
  Entity* repairer = Find(group->repairerId);
  // A mobile repairer that belongs to the group itself stays bound to it, and the group keeps its
  // status. In the other cases the tie is cut and the former task comes back.
  if (!repairer || IsBuilding(repairer) || !group->units->Contains(repairer)) {
    group->repairerId = 0;
    group->status = group->savedStatus;
  }
  // A repairer from another own group is no longer needed, so that group may be chosen again.
  if (repairer && !IsBuilding(repairer) && player < kEntityPlayers)
    if (TAIGroup* other = repairer->props.ai_groups[player]; other && other != group && other->IsOwn())
      other->flags &= ~(TAIGroup::CHOOSED | TAIGroup::MOVING);
}

void AIT::EndRepairTask(TAIGroup* group) {
  group->flags &= ~(TAIGroup::CHOOSED | TAIGroup::MOVING);
  // The damaged group is found through the first unit of the repairing group, so that unit has to
  // be the repairer its repairerId names.
  if (TAIGroup* damaged = FindDamagedGroupServedBy(group->FirstUnit())) {
    damaged->repairerId = 0;
    damaged->flags &= ~(TAIGroup::REPAIR_HELP | TAIGroup::REPAIR_BOOKED);
    damaged->status = damaged->savedStatus;
  }
  // A convoy that lent itself for a repair goes back to convoy duty; for other groups the status
  // is left as it is.
  if (group->savedStatus == TAIGroup::CONVOY) group->status = TAIGroup::CONVOY;
}

// Searches the groups of all isles, as the two need not be listed under the same one, and returns
// the first match. The group must still have the DAMAGED status, so it can't be found this way
// once its former status is restored.
TAIGroup* AIT::FindDamagedGroupServedBy(const Entity* entity) {
  if (!entity) return nullptr;
  for (TAIGroupList& list : ownGroups)
    for (uint16_t i = 0; i < list.Count(); ++i) {
      TAIGroup* g = list.Get(i);
      if (g->status == TAIGroup::DAMAGED && g->repairerId == entity->props.id) return g;
    }
  return nullptr;
}
