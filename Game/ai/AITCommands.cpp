// The orders of a turn for the groups of one isle: fights closed and the isle re-rated, losing and
// fleeing groups helped or sent to safety, free groups sent against visible enemies and buildings,
// joining groups merged, exploring and building groups given their goals.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ai/AIT.h"
#include "ai/TAIGroupPath.h"
#include "buildings/BTubeCenter.h"
#include "core/PlayerTable.h"
#include "services/GameRandom.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "objects/EntityFlags.h"
#include "services/CLogManager.h"
#include "terrain/Grid.h"

namespace {

constexpr int kNoIsle = 99;
constexpr int kTypeTubeCenter = 72;
constexpr int kTypeHqEconomy = 62, kTypeHqMilitary = 68;
// The help status when the fight interrupted one of these works: the group moves, never merges.
bool WorkStatus(uint8_t s) {
  return s == TAIGroup::BUILDING || s == TAIGroup::REPAIR || s == TAIGroup::COLLECT;
}
// The works a group may be called away from to help another; NewGroupCommand and FindHelperGroup
// both ask this, the second because the status can change in between.
bool HelperStatus(uint8_t s) {
  return s == TAIGroup::FREE || s == TAIGroup::EXPLORE || s == TAIGroup::DEFEND_POINT || s == TAIGroup::PATROL ||
         s == TAIGroup::GROWING || s == TAIGroup::INTER_ISLE;
}
bool IsTower(int t) { return t == 20 || t == 25 || t == 29 || t == 32 || t == 34; }
bool Gone(const Entity* e) { return !e || e->props.BeingDestroyed() || e->props.is_dead != 0.0f; }

// Health share times the attack value; an entity without maximum health adds nothing.
float Strength(Entity* e) {
  if (!e || e->props.health_max <= 0) return 0.0f;
  return static_cast<float>(e->props.health) / static_cast<float>(e->props.health_max) *
         static_cast<float>(e->GetAttackValue(1));
}

float FirstUnitsDistance(const TAIGroup* a, const TAIGroup* b) { return ScaledDistance(a->FirstUnit(), b->FirstUnit()); }

// The orders can merge or delete groups while a loop runs, so callers walk this copy. They must
// check that the list still contains a group before they read through its pointer.
std::vector<TAIGroup*> Snapshot(const TAIGroupList& list) {
  std::vector<TAIGroup*> out;
  for (uint16_t i = 0; i < list.Count(); ++i) out.push_back(list.Get(i));
  return out;
}

}  // namespace

// Sorts the groups into lists once, then gives the orders kind by kind. Losing and fleeing groups
// come first, so that they can draw on helpers before the free groups are sent away.
void AIT::NewGroupCommand(int isle) {
  if (!IsleExists(isle)) return;
  if (CloseFights(isle)) UpdateIsleBalance(isle);
  TAIGroupList fighting, fleeing, helpers, others, repairers, damaged;
  for (TAIGroup* g : Snapshot(ownGroups[isle])) {
    if (!ownGroups[isle].Contains(g)) continue;
    // Runs before the switch, so that a group is sorted by the status it has after the damage
    // check.
    if (g->status != TAIGroup::FIGHT && g->status != TAIGroup::FLEE && g->status != TAIGroup::CONVOY) EvaluateDamage(g);
    switch (g->status) {
      case TAIGroup::FIGHT: {
        // A losing group looks for help on 15 of the 101 possible draws; otherwise it goes on in
        // defence mode. A fight against a building keeps its status either way.
        const int r = korv::rand() % 101;
        if (g->fightStatus >= TAIGroup::LOSSING && g->fightStatus != TAIGroup::FIGHT_BUILDING && r < 15)
          fighting.InsertByPriority(g);
        else if (g->fightStatus != TAIGroup::FIGHT_BUILDING)
          g->fightStatus = TAIGroup::FIGHT_DEFENCE_MODE;
        break;
      }
      case TAIGroup::DAMAGED:
        if (!(g->flags & TAIGroup::REPAIR_HELP)) damaged.Push(g);
        break;
      case TAIGroup::FLEE: fleeing.InsertByPriority(g); break;
      case TAIGroup::REPAIR:
        if (!g->targetGroup) repairers.Push(g);
        break;
      case TAIGroup::CONVOY:
        // A convoy that stands still can take on repairs, and any convoy, moving or not, can be a
        // group to retreat to.
        if (!(g->flags & TAIGroup::MOVING)) repairers.Push(g);
        others.InsertByPriority(g);
        break;
      // These groups already have a goal and enter no list, so they are neither called to help nor
      // chosen as a refuge.
      case TAIGroup::MOVE:
      case TAIGroup::JOIN: break;
      default:
        if (HelperStatus(g->status))
          helpers.InsertByPriority(g);
        else
          others.InsertByPriority(g);
        break;
    }
  }
  LogTai("\n fighting ");
  HelpFightingGroups(isle, fighting, helpers, others);
  LogTai(" fleeing ");
  FleeingCommands(isle, fleeing, helpers, others);
  LogTai(" free ");
  FreeGroupCommands(isle);
  LogTai(" joining ");
  JoiningCommands(isle);
  LogTai(" explore ");
  ExploreCommands(isle);
  LogTai(" patrol ");
  LogTai(" building ");
  BuildingCommands(isle);
  LogTai(" repair ");
  RepairCommands(isle, repairers, damaged);
  LogTai(" collect ");
  LogTai(" convoys ");
  ConvoyCommands(isle);
  LogTai(" free again ");
  // The second pass serves groups that became free during the orders above. Enemies given an
  // attacker in the first pass are marked ENEMY_HAS_OPPONENT and are skipped.
  FreeGroupCommands(isle);
}

// ---- Fights ended, isle strength ----

bool AIT::CloseFights(int isle) {
  bool closed = false;
  TAIGroupList& list = ownGroups[isle];
  for (uint16_t i = 0; i < list.Count();) {
    TAIGroup* g = list.Get(i);
    // The group's figures go to the isle's counters before the group is deleted, since
    // UpdateIsleBalance needs them afterwards.
    if (g->status == TAIGroup::DESTROYED) {
      isleCounters[isle][0] += g->damages;
      isleCounters[isle][1] += g->losses;
      g->damages = g->losses = 0;
      RemoveDestroyedGroup(isle, g);
      closed = true;
      continue;  // the next group now stands at i
    }
    if (g->fightStatus == TAIGroup::CLOSE) {
      LogTai("\n\t\tClosing fight : damages : %d losses : %d", g->damages, g->losses);
      isleCounters[isle][0] += g->damages;
      isleCounters[isle][1] += g->losses;
      // Set back to zero so that the next fight of this group does not add the same figures again.
      g->damages = g->losses = 0;
      g->fightStatus = TAIGroup::NO_FIGHT;
      g->status = g->savedStatus;
      closed = true;
    }
    ++i;
  }
  return closed;
}

// Undoes what other groups had arranged with the destroyed one before it is deleted. The saved
// status tells which arrangement that was, since the status itself is already DESTROYED.
void AIT::RemoveDestroyedGroup(int isle, TAIGroup* group) {
  if (group->flags & TAIGroup::REPAIR_HELP) {
    for (uint16_t i = 0; i < ownGroups[isle].Count(); ++i) {
      TAIGroup* r = ownGroups[isle].Get(i);
      if (r->status == TAIGroup::REPAIR && r->targetGroup == group) {
        // Without a target the repair group is listed as a repairer again by NewGroupCommand and
        // can get a new task.
        r->targetGroup = nullptr;
        r->flags &= ~TAIGroup::MOVING;
        break;
      }
    }
  }
  switch (group->savedStatus) {
    case TAIGroup::MOVE:
      if (TAIGroup* t = group->targetGroup) {
        if (t->flags & TAIGroup::HELP)
          t->flags &= ~TAIGroup::HELP;
        else
          LogTai("\n hmm what is it ? Bug ?!? ");
      }
      break;
    case TAIGroup::JOIN:
      // The partner may itself have left the lists, so it is looked up before it is touched. It
      // returns to its earlier work and drops the path to the meeting.
      if (TAIGroup* t = group->targetGroup; t && IsOwnGroupListed(t)) {
        t->targetGroup = nullptr;
        t->status = t->savedStatus;
        t->savedStatus = TAIGroup::FREE;
        t->path.reset();
      }
      break;
    case TAIGroup::BUILDING:
    case TAIGroup::CONVOY: break;
    default: group->path.reset(); break;
  }
  // Through the one deletion that clears every reference to the group.
  DeleteGroup(group);
}

// Rates the isle from 3, where the strength seen is far greater than the own, to 7, where the own
// is far greater. The ratio of strengths gives the class, and the record of past fights shifts it
// by at most one.
void AIT::UpdateIsleBalance(int isle) {
  float own = 0.0f, seen = 0.0f;
  for (uint16_t i = 0; i < ownGroups[isle].Count(); ++i) {
    const TAIGroup* g = ownGroups[isle].Get(i);
    for (uint16_t k = 0; k < g->units->Count(); ++k) own += Strength(g->units->Get(k));
  }
  const uint32_t bit = player < 32 ? 1u << player : 0u;
  for (int p = 0; p < kEntityPlayers; ++p) {
    PlayerRecord* rec = thePlayerTable().get(p);
    for (Entity* e = rec ? rec->first_entity : nullptr; e; e = e->next)
      if ((e->props.seen_mask & 0xFFFF & bit) && GetEntityIsle(e) == isle) seen += Strength(e);
  }
  // Without own strength the ratio is infinite and gives class 3; with nothing on either side it
  // is not a number and gives 7.
  const float ratio = seen / own;
  int cls;
  if (ratio >= 1.5f)
    cls = 3;
  else if (ratio >= 1.2f)
    cls = 4;
  else if (ratio >= 0.8f)
    cls = 5;
  else if (ratio >= 0.5f)
    cls = 6;
  else
    cls = 7;  // below 0.5 or not a number
  // Losses divided by damages. A ratio of 0.9 gives class 5 above, and 300 losses to 200 damages
  // make h 1.5, which lowers it to 4. From 0.8 to below 1.2 the class stays.
  const float h = static_cast<float>(isleCounters[isle][1]) / static_cast<float>(isleCounters[isle][0]);
  if (h >= 1.2f)
    cls = std::max(3, cls - 1);
  else if (!(h >= 0.8f))
    cls = std::min(7, cls + 1);
  isleBalance[isle] = cls;
}

// ---- Help, retreat, last stand ----

void AIT::HelpFightingGroups(int, TAIGroupList& fighting, TAIGroupList& helpers, TAIGroupList& others) {
  for (uint16_t i = 0; i < fighting.Count(); ++i) FindHelp(helpers, others, fighting.Get(i));
}

// Tries the ways out in a fixed order: a helper group, a stronger group to retreat to, the nearest
// tower, the nearest headquarters, and at last a fight to the end. Callers must check enemyGroup
// again afterwards, since several of these ways clear it.
bool AIT::FindHelp(TAIGroupList& helpers, TAIGroupList& others, TAIGroup* group) {
  if (!group) return false;
  // A group called away from a work moves to its partner and stays separate, so that it can take
  // the work up again; others merge.
  const uint8_t helpStatus = WorkStatus(group->savedStatus) ? TAIGroup::MOVE : TAIGroup::JOIN;
  Entity* first = group->FirstUnit();
  if (!first) return false;
  const int fightIsle = GetEntityIsle(first);
  if (fightIsle < 0 || fightIsle >= kIsles || !group->enemyGroup) {
    LogTai("\n AIT::FindHelp group hasn't enemy group or isle index is invalid");
    return false;
  }
  TAIGroup* enemy = group->enemyGroup;
  // The pointer is looked up in the isle's list before anything is read through it, because the
  // enemy group may have been dropped or may belong to another isle's list.
  if (!enemyGroups[fightIsle].Contains(enemy)) {
    LogTai("\n AIT::FindHelp Group has invalid pointer to enemy group - change it to NULL, group change to sec_gr_status ");
    group->enemyGroup = nullptr;
    group->status = group->savedStatus;
    return false;
  }
  const int isle = GetEntityIsle(group->units->Get(0));
  TAIGroup* helper = FindHelperGroup(helpers, group);
  auto lastStand = [&] {
    group->status = TAIGroup::FIGHT;
    // This saved status marks the decision as final: later calls of FindHelp and FleeingCommands
    // find it and put the group back into the fight instead of moving it.
    group->savedStatus = TAIGroup::KAMIKAZE_DEFENCE;
    if (group->enemyGroup) group->enemyGroup->status = TAIGroup::ENEMY_HAS_OPPONENT;
    group->fightStatus = TAIGroup::FIGHT_DEFENCE_MODE;
    return false;
  };
  if (isle < 0 || isle >= kIsles) return lastStand();
  if (helper) {
    group->flags |= TAIGroup::HELP;
    helper->targetGroup = group;
    // A group in its last stand holds its place and the helper's path leads to it. Otherwise both
    // take helpStatus and point to each other as targets.
    if (group->savedStatus == TAIGroup::KAMIKAZE_DEFENCE) {
      PlanPathToGroup(helper, group, false);
      enemy->status = TAIGroup::ENEMY_HAS_OPPONENT;
      group->status = TAIGroup::FIGHT;
      group->fightStatus = TAIGroup::FIGHT_DEFENCE_MODE;
      return true;
    }
    PlanPathToGroup(helper, group, true);
    helper->status = helpStatus;
    group->status = helpStatus;
    enemy->status = TAIGroup::ENEMY_HAS_OPPONENT;
    group->targetGroup = helper;
    return true;
  }
  group->flags &= ~TAIGroup::HELP;
  if (group->savedStatus == TAIGroup::KAMIKAZE_DEFENCE) {
    group->status = TAIGroup::FIGHT;
    enemy->status = TAIGroup::ENEMY_HAS_OPPONENT;
    group->fightStatus = TAIGroup::FIGHT_DEFENCE_MODE;
    return true;
  }
  if (TAIGroup* strong = FindRetreatGroup(others, group)) {
    // Nothing has been changed yet when no path is found, so the group keeps its enemy and its
    // status.
    if (!PlanPathToGroup(group, strong, false)) return true;
    group->status = helpStatus;
    // The mark makes the helper and retreat searches pass this group over, so that several groups
    // do not rely on the same one.
    strong->flags |= TAIGroup::CHOOSED;
    enemy->status = TAIGroup::ENEMY_NO_OPPONENT;
    group->enemyGroup = nullptr;
    return true;
  }
  Entity* tower = nullptr;
  Entity* hq = nullptr;
  float towerDistance = kNoGroupDistance, hqDistance = kNoGroupDistance;
  for (uint16_t i = 0; i < ownBuildings[isle].Count(); ++i) {
    Entity* b = ownBuildings[isle].Get(i)->GetEntity();
    if (!b) continue;
    const int t = b->TypeId();
    const float d = ScaledDistance(group->FirstUnit(), b);
    if (IsTower(t) && (!tower || d < towerDistance)) {
      tower = b;
      towerDistance = d;
    } else if ((t == kTypeHqEconomy || t == kTypeHqMilitary) && (!hq || d < hqDistance)) {
      hq = b;
      hqDistance = d;
    }
  }
  auto retreatTo = [&](Entity* b) {
    // The path comes first: without one the group must keep its enemy and its status.
    if (!PlanPathToEntity(group, b)) return false;
    group->status = TAIGroup::MOVE;
    enemy->status = TAIGroup::ENEMY_NO_OPPONENT;
    group->enemyGroup = nullptr;
    return true;
  };
  if (tower) {
    retreatTo(tower);
    return true;
  }
  // The distance is squared, so 3600 means 60 scaled units. A group already nearer than that gains
  // nothing by retreating and makes its last stand there.
  if (hq && hqDistance > 3600.0f) {
    if (!retreatTo(hq)) {
      group->status = TAIGroup::FIGHT;
      group->savedStatus = TAIGroup::KAMIKAZE_DEFENCE;
    }
    return true;
  }
  return lastStand();
}

// Weighs fighting power against distance, where a lower CompareGroups value is better for the
// helper. Groups of more than 21 units and groups already chosen are left out.
TAIGroup* AIT::FindHelperGroup(TAIGroupList& helpers, TAIGroup* group) {
  TAIGroup* best = nullptr;
  float cBest = 0.0f, dBest = 0.0f;
  const float k = group->compareGroup;
  for (uint16_t i = 0; i < helpers.Count(); ++i) {
    TAIGroup* g = helpers.Get(i);
    // A group already sent to help this turn no longer has a helper status.
    if (!g || g == group || !HelperStatus(g->status) || (g->flags & TAIGroup::CHOOSED) || g->units->Count() > 21 ||
        !CanFight(group, g))
      continue;
    const float c = CompareGroups(g, group->enemyGroup);
    const float d = FirstUnitsDistance(g, group);
    if (!best) {
      best = g;
      cBest = c;
      dBest = d;
      continue;
    }
    // The candidate wins when its distance ratio times 1.55 is below its gain in power. Against a
    // best of value 2 at distance 1000, one of value 1 at 1200 gives 1.86 against 2 and wins. At
    // equal power it must be at less than about 0.65 of the distance.
    const float lhs = (d / dBest) * 1.55f;
    const float q = (cBest * k) / (c * k);
    // k cancels out unless it is 0 or infinite; then q is not a number and the later candidate is
    // taken.
    if (std::isnan(lhs) || std::isnan(q) || lhs < q) {
      best = g;
      cBest = c;
      dBest = d;
    }
  }
  return best;
}

TAIGroup* AIT::FindRetreatGroup(TAIGroupList& others, TAIGroup* group) {
  TAIGroup* best = nullptr;
  float bestDistance = 0.0f;
  for (uint16_t i = 0; i < others.Count(); ++i) {
    TAIGroup* g = others.Get(i);
    if (!g || g == group || g->units->Count() >= 22 || (g->flags & TAIGroup::CHOOSED) || !CanFight(group, g)) continue;
    const float d = FirstUnitsDistance(group, g);
    // On equal distances the group that comes first in the list is kept.
    if (!best || d < bestDistance) {
      best = g;
      bestDistance = d;
    }
  }
  return best;
}

// Decides by the work that the group had before the fight whether it gets help, holds its ground
// or is let go.
void AIT::FleeingCommands(int, TAIGroupList& fleeing, TAIGroupList& helpers, TAIGroupList& others) {
  for (uint16_t i = 0; i < fleeing.Count(); ++i) {
    TAIGroup* g = fleeing.Get(i);
    if (g->status != TAIGroup::FLEE) continue;
    if (g->savedStatus == TAIGroup::KAMIKAZE_DEFENCE) {
      g->status = TAIGroup::FIGHT;
      if (g->enemyGroup) g->enemyGroup->status = TAIGroup::ENEMY_HAS_OPPONENT;
      g->fightStatus = TAIGroup::FIGHT_DEFENCE_MODE;
      continue;
    }
    // Tested before the saved status, so that even a defending group without any power against
    // this enemy looks for a way out.
    if (CannotFight(g->compareGroup)) {
      HelpOrRestore(helpers, others, g);
      continue;
    }
    switch (g->savedStatus) {
      case TAIGroup::FREE:
      case TAIGroup::EXPLORE:
      case TAIGroup::MOVE:
      case TAIGroup::JOIN:
      case TAIGroup::PATROL:
      case TAIGroup::DAMAGED:
      case TAIGroup::GROWING:
      case TAIGroup::INTER_ISLE: FindHelp(helpers, others, g); break;
      // Defenders do not leave their place; they turn and fight on in defence mode.
      case TAIGroup::DEFENCE:
      case TAIGroup::DEFEND_POINT:
        g->status = TAIGroup::FIGHT;
        g->fightStatus = TAIGroup::FIGHT_DEFENCE_MODE;
        break;
      case TAIGroup::BUILDING:
      case TAIGroup::REPAIR:
      case TAIGroup::COLLECT: HelpOrRestore(helpers, others, g); break;
      default: break;
    }
  }
}

void AIT::HelpOrRestore(TAIGroupList& helpers, TAIGroupList& others, TAIGroup* group) {
  if (!group->enemyGroup) {
    group->status = group->savedStatus;
    return;
  }
  // FindHelp may have cleared enemyGroup itself, hence the second test. Otherwise both sides are
  // released, and the enemy becomes a target for free groups again.
  if (!FindHelp(helpers, others, group) && group->enemyGroup) {
    group->enemyGroup->status = TAIGroup::ENEMY_NO_OPPONENT;
    group->enemyGroup = nullptr;
  }
}

// ---- Free groups ----

TAIGroup* AIT::ChooseAttackerGroup(int isle, TAIGroup* enemy) {
  if (!enemy || isle < 0 || isle >= kIsles) return nullptr;
  TAIGroup* best = nullptr;
  float bestDistance = 0.0f;
  for (uint16_t i = 0; i < ownGroups[isle].Count(); ++i) {
    TAIGroup* g = ownGroups[isle].Get(i);
    if (g->status != TAIGroup::FREE) continue;
    // A group that would flee on arrival is not sent.
    if (CompareGroups(g, enemy) > FleeThreshold()) continue;
    const float d = FirstUnitsDistance(g, enemy);
    if (!best || d < bestDistance) {
      best = g;
      bestDistance = d;
    }
  }
  return best;
}

// Sends free groups against enemy groups in sight first, in order of priority, and then gives the
// groups still free a list of buildings to attack.
void AIT::FreeGroupCommands(int isle) {
  TAIGroupList targets;
  for (uint16_t i = 0; i < enemyGroups[isle].Count(); ++i) {
    TAIGroup* e = enemyGroups[isle].Get(i);
    if (e->status != TAIGroup::ENEMY_HAS_OPPONENT &&
        (e->flags & (TAIGroup::VISIBLE | TAIGroup::kVisibleBufferMask)))
      targets.InsertByPriority(e);
  }
  for (uint16_t i = 0; i < targets.Count(); ++i) {
    TAIGroup* enemy = targets.Get(i);
    TAIGroup* a = ChooseAttackerGroup(isle, enemy);
    if (!a || !PlanPathToGroup(a, enemy, false)) continue;
    // With this status the group is no longer FREE, so ChooseAttackerGroup does not pick it again
    // for the next enemy.
    a->status = TAIGroup::MOVE;
    a->targetGroup = enemy;
    a->enemyGroup = nullptr;
    enemy->status = TAIGroup::ENEMY_HAS_OPPONENT;
  }
  TAIBuildingList& known = enemyBuildings[isle];
  for (uint16_t i = 0; i < known.Count();) {
    // Destroyed buildings have to go before the next loop, which reads through GetEntity without a
    // null test.
    if (Gone(known.Get(i)->GetEntity())) {
      known.RemoveAt(i);
      i = 0;  // the scan starts again after each removal
      continue;
    }
    ++i;
  }
  std::vector<Entity*> buildings;
  for (uint16_t i = 0; i < known.Count(); ++i) {
    Entity* b = known.Get(i)->GetEntity();
    if (b->TypeId() == kTypeTubeCenter && !BTubeCenter::IsSolid(b)) continue;
    buildings.push_back(b);
  }
  if (buildings.empty()) return;
  for (TAIGroup* g : Snapshot(ownGroups[isle])) {
    if (!ownGroups[isle].Contains(g) || g->status != TAIGroup::FREE) continue;
    TAIUnitList ranked(TAIUnitList::kWithValues);
    Entity* first = g->FirstUnit();
    for (Entity* b : buildings)
      ranked.AddWithValue(b, static_cast<int32_t>(std::min(ScaledDistance(first, b), 2147483520.0f)));
    ranked.SortByValueAscending();
    // Ids are kept in two lists so that tube centres come after all other buildings, even when
    // they are nearer.
    std::vector<uint32_t> order, tubes;
    for (uint16_t k = 0; k < ranked.Count(); ++k) {
      Entity* b = ranked.Get(k);
      if (!b) continue;
      (b->TypeId() == kTypeTubeCenter ? tubes : order).push_back(b->props.id);
    }
    order.insert(order.end(), tubes.begin(), tubes.end());
    for (uint32_t id : order)
      if (!PlanAttackOnTarget(g, id)) break;
  }
}

// ---- Joining, exploring, building ----

void AIT::JoiningCommands(int isle) {
  TAIGroupList& list = ownGroups[isle];
  // A group whose arrival was resolved is not taken again, whatever its status became.
  std::vector<const TAIGroup*> done;
  for (uint16_t i = 0; i < list.Count(); ++i) {
    TAIGroup* g = list.Get(i);
    if (g->status != TAIGroup::JOIN || !g->targetGroup ||
        std::find(done.begin(), done.end(), g) != done.end())
      continue;
    LogTai("\n group has target : %d", static_cast<int>(g->targetGroup->serial));
    if (FirstUnitsDistance(g, g->targetGroup) < kOwnGatherDistance) {
      LogTai("\n group is near target");
      done.push_back(g);
      OnArrival(g);
      // The index wraps to 65535 and the loop's increment brings it back to 0.
      i = static_cast<uint16_t>(-1);  // the list may have changed: from the first group again
    }
  }
}

// The draw covers 9 by 9 squares, one row and column more than a cluster has. For a record at
// cluster (10, 20), square (8, 3) is square (0, 3) of cluster (11, 20).
bool AIT::RecordSquareSuitsGroup(const TAIGroup* group, const TAIIsleCluster* record, int sx, int sy) {
  if (!record || !record->cluster || sx < 0 || sy < 0 || sx > 8 || sy > 8) return false;
  if (sx < 8 && sy < 8) return SquareSuitsGroup(group, record->cluster, sx, sy);
  if (!theGrid) return false;
  const int cx = record->clusterX + (sx == 8), cy = record->clusterY + (sy == 8);
  if (cx >= 256 || cy >= 256) return false;  // beyond the grid's edge
  return SquareSuitsGroup(group, theGrid->get_cluster_at(cx, cy), sx % 8, sy % 8);
}

// Sends each standing explorer to the suiting record with the highest turn count that no other
// group has marked.
void AIT::ExploreCommands(int isle) {
  for (TAIGroup* g : Snapshot(ownGroups[isle])) {
    if (!ownGroups[isle].Contains(g) || g->status != TAIGroup::EXPLORE || (g->flags & TAIGroup::MOVING)) continue;
    TAIIsleCluster* best = nullptr;
    int bestTurns = 0;
    for (int x = 0; x < kIsleClusters; ++x)
      for (int y = 0; y < kIsleClusters; ++y) {
        TAIIsleCluster& r = clusters[isle][x][y];
        if ((r.clusterFlags & TAIIsleCluster::EXPLORE_MARK) || !CellSuitsGroup(g, &r)) continue;
        // The comparison starts at 0, so a record with a turn count of 0 is not explored.
        if (r.turnCount > bestTurns) {
          best = &r;
          bestTurns = r.turnCount;
        }
      }
    if (!best) {
      g->flags &= ~TAIGroup::MOVING;
      continue;
    }
    g->flags |= TAIGroup::MOVING;
    // The mark is set at once, so that the next explorer in this loop takes a different record.
    best->clusterFlags |= TAIIsleCluster::EXPLORE_MARK;
    // A bounded draw, then the first suiting square in order; a record without one ends the move.
    int sx = -1, sy = -1;
    for (int n = 0; n < 81; ++n) {
      const int dx = korv::rand() % 9;
      const int dy = korv::rand() % 9;
      if (RecordSquareSuitsGroup(g, best, dx, dy)) {
        sx = dx;
        sy = dy;
        break;
      }
    }
    // Random draws can repeat and miss the one suiting square, so this scan tests all 81. The sx
    // test in both headers ends it at the first hit.
    for (int x = 0; x < 9 && sx < 0; ++x)
      for (int y = 0; y < 9 && sx < 0; ++y)
        if (RecordSquareSuitsGroup(g, best, x, y)) {
          sx = x;
          sy = y;
        }
    if (sx < 0) {
      g->flags &= ~TAIGroup::MOVING;
      continue;
    }
    PlanPathToClusterSquare(g, best, sx, sy);
  }
}

Entity* AIT::BuildingHeadquarters(int isle) {
  Entity* hq = nullptr;
  if (isle < 0 || isle >= kIsles) return hq;
  for (uint16_t i = 0; i < ownBuildings[isle].Count(); ++i) {
    Entity* b = ownBuildings[isle].Get(i)->GetEntity();
    if (!b || (b->TypeId() != kTypeHqEconomy && b->TypeId() != kTypeHqMilitary)) continue;
    // A headquarters is replaced by the next one until the one held has the main flag. A plain, a
    // main and another plain one give the main one; two plain ones give the second.
    if (!hq || !(hq->props.flags & kEntityFlagMainHQ)) hq = b;
  }
  return hq;
}

// Groups already on the move keep the square they were given. The home isle is left out.
void AIT::BuildingCommands(int isle) {
  if (isle == player) return;
  Entity* hq = BuildingHeadquarters(isle);
  if (!hq) return;
  for (TAIGroup* g : Snapshot(ownGroups[isle]))
    if (ownGroups[isle].Contains(g) && g->status == TAIGroup::BUILDING && !(g->flags & TAIGroup::MOVING))
      FindBuildSquare(isle, hq, g);
}

