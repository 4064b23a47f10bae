// Leaving an isle: growing attack groups that go on growing, come back to help at home or go to
// war (land groups wait for a convoy, ships and aircraft go to a target), and the convoys that
// fetch land groups at a harbour or airport and carry them to an unloading marker on the target
// isle.
#include <algorithm>
#include <cstdint>
#include <strings.h>
#include <vector>

#include "ai/AIT.h"
#include "ai/AITSettings.h"
#include "ai/TAIGroupPath.h"
#include "core/EntityLookups.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "services/GameRandom.h"
#include "terrain/Grid.h"
#include "terrain/GridCell.h"
#include "units/UnitBase.h"

namespace {

constexpr int kTypeTessera = 25, kTypeShipyard = 53, kTypeTidalPowerPlant = 60, kTypePumpingStation = 61,
              kTypeBigAirport = 64, kTypeHarbor = 65, kTypeHqMilitary = 68, kTypeTubeCenter = 72;
// Entities listed under player 10 are searched for the dc_air and dc_water markers, those under
// player 11 for the dc_thq gathering points.
constexpr int kMarkerPlayer = 10, kGatheringPlayer = 11;

// Either sign is enough: the destruction flag, or an is_dead value other than zero.
bool Dying(const Entity* e) { return e->props.BeingDestroyed() || e->props.is_dead != 0.0f; }
bool IsUnitEntity(const Entity* e) { return e->tmpl && e->tmpl->kind == TEMPLATE_UNIT; }
bool IsBuildingEntity(const Entity* e) { return e->tmpl && e->tmpl->kind == TEMPLATE_BUILDING; }
bool NameIs(const Entity* e, const char* name) { return e->tmpl && strcasecmp(e->tmpl->name.c_str(), name) == 0; }

// The next pointer is read after f has run, so f must not unlink or delete the entity it gets. A
// player without a record visits nothing, and f has no way to stop the walk early.
template <typename F>
void ForEachOf(int player, F f) {
  PlayerRecord* rec = thePlayerTable().get(player);
  for (Entity* e = rec ? rec->first_entity : nullptr; e; e = e->next) f(e);
}

// The result is squared and must be compared with a squared radius. Widening before the
// subtraction matters: a difference of 50000 squares to 2.5 billion, more than a 32-bit int holds.
int64_t WorldDistance2D(const Entity* a, const Entity* b) {
  const int64_t dx = int64_t{a->props.x} - b->props.x, dz = int64_t{a->props.y} - b->props.y;
  return dx * dx + dz * dz;
}

// The saved status is freed too, because cancelling a move or arriving restores the status from
// it, and an old value there would bring the former task back.
void Release(TAIGroup* g) {
  g->status = TAIGroup::FREE;
  g->savedStatus = TAIGroup::FREE;
  g->flags &= ~TAIGroup::MOVING;
  g->targetId = 0;
}

// Callers plan the path first and call this when that worked. With the saved status set to FREE,
// the group is free again once the move ends without a fight.
void SendTo(TAIGroup* g, const Entity* target) {
  g->status = TAIGroup::MOVE;
  g->savedStatus = TAIGroup::FREE;
  g->flags |= TAIGroup::MOVING;
  g->targetId = target->props.id;
}

// Every unit of the group that sits in a carrier still standing leaves it.
void SendUnitsOut(TAIGroup* g) {
  for (uint16_t i = 0; i < g->units->Count(); ++i) {
    Entity* u = g->units->Get(i);
    if (Entity* carrier = u ? u->Carrier() : nullptr) theGameServer().SendEntityOut(carrier, u->props.id);
  }
}

// On failure the outputs keep their former values, so callers set them beforehand.
bool GridCellOf(const Entity* e, int* gx, int* gy) {
  if (!theGrid || !e) return false;
  unsigned x = 0, y = 0;
  theGrid->world_to_grid(e->props.x, e->props.y, &x, &y);
  *gx = static_cast<int>(x);
  *gy = static_cast<int>(y);
  return true;
}

// The convoy's path by its type to the entity's grid cell; other types get none.
void ConvoyPathTo(TAIGroup* g, uint32_t type, const Entity* target) {
  int gx = 0, gy = 0;
  if (!GridCellOf(target, &gx, &gy)) return;
  if (type == TAIGroup::TYPE_AIR)
    PlanGroupPathToPoint(g, gx, gy);
  else if (type == TAIGroup::TYPE_WATER)
    PlanWaterPathToPoint(g, gx, gy);
}

}  // namespace

// ---- Help at home ----

bool AIT::OwnIsleNeedsHelp() {
  // Without enemies at home no help is needed, however few own units are left.
  if (enemyHomeUnits == 0) return false;
  // Help is called for below a fixed minimum of own units or below a ratio of 0.6. The 0.1 shifts
  // the border slightly: 6 own units against 10 enemies give 6 / 10.1 = 0.594, which still asks
  // for help, while 7 give 0.693.
  if (homeUnits < minEnemyIsleUnitCount ||
      static_cast<double>(homeUnits) / (static_cast<double>(enemyHomeUnits) + 0.1) < 0.6) {
    LogTai(" My isle need help ");
    return true;
  }
  return false;
}

bool AIT::NeutralIsleNeedsHelp() {
  Vec3 centre;
  if (!GetIsleCenter(kNeutralIsle, &centre)) return false;
  // The 0.1 keeps the division defined with no enemies there. Equal numbers still ask for help, as
  // 10 / 10.1 is below 1, and so does an isle empty of both sides (0 / 0.1 = 0). One own unit
  // against none gives 10 and asks for nothing.
  const bool help = static_cast<double>(neutralUnits) / (static_cast<double>(enemyNeutralUnits) + 0.1) < 1.0;
  LogTai(help ? "\n Neutral isle needs help" : "\n Neutral isle doesn't need help");
  return help;
}

// ---- Growing groups ----

void AIT::NewCommandGrowing(int isle) {
  if (isle < 0 || isle >= kIsles) return;
  // The growing groups are collected before any of them is handled, and each is looked up again in
  // the loop, so a change to the isle's list in between neither upsets the index nor leads to a
  // group that has left it.
  std::vector<TAIGroup*> growing;
  for (uint16_t i = 0; i < ownGroups[isle].Count(); ++i)
    if (ownGroups[isle].Get(i)->status == TAIGroup::GROWING) growing.push_back(ownGroups[isle].Get(i));
  const AITSettings& settings = theAITSettings();
  for (TAIGroup* g : growing) {
    if (!ownGroups[isle].Contains(g)) continue;
    g->UpdateGroupType();
    switch (g->GroupType()) {
      case TAIGroup::TYPE_WATER: {
        // With the home isle in need, a group with a ship close to a shipyard stays as it is and
        // goes on growing; one without such a ship is released and becomes free for other tasks.
        if (OwnIsleNeedsHelp()) {
          bool nearYard = false;
          for (uint16_t i = 0; i < g->units->Count() && !nearYard; ++i) {
            Entity* u = g->units->Get(i);
            if (!u || !u->tmpl || !u->IsUnit()) continue;
            const int t = u->tmpl->unit_type;
            nearYard = (t == UNIT_WATER || t == UNIT_DEEP_WATER) && static_cast<UnitBase*>(u)->FindNearbyShipyard();
          }
          if (!nearYard) Release(g);
          break;
        }
        // A ship group without a service unit stays in the GROWING state, and neither of the
        // attacks below is considered for it.
        if (!g->FindServiceUnit()) {
          LogTai("\n Water group is keeping growing");
          break;
        }
        // This attack comes before the readiness test, so a group still short of its size can
        // leave for the headquarters. The remainder runs from 0 to 100, so 35 of 101 values pass,
        // about one try in three. Without a headquarters or a path to it, the ordinary test below
        // follows.
        if (settings.waterAttackMilitaryHq && g->CanAttackObjects() && korv::rand() % 101 < 35) {
          Entity* hq = FindEnemyMilitaryHq(g);
          if (hq && PlanWaterPathNearEntity(g, hq)) {
            SendTo(g, hq);
            break;
          }
        }
        if (!g->GrowingGroupReady()) break;
        // A group without a first unit finds no target here and is released below, as is one whose
        // target can't be reached by water.
        Entity* t = FindWaterTarget(g->FirstUnit());
        if (t && PlanWaterPathNearEntity(g, t))
          SendTo(g, t);
        else
          Release(g);
        break;
      }
      case TAIGroup::TYPE_AIR: {
        if (OwnIsleNeedsHelp()) {
          Release(g);
          SendUnitsOut(g);
          break;
        }
        if (!g->GrowingGroupReady()) {
          LogTai("\n Air group is keeping growing");
          break;
        }
        // The units leave their carriers as soon as the group is ready, before it is known whether
        // there is a target or a path.
        SendUnitsOut(g);
        // The enemy is attacked when the settings allow it and the neutral isle can hold out.
        // Otherwise, or when no target can be reached, the group flies to its own headquarters or
        // gathering point.
        if (settings.enemyIsleAttackAllowed && !NeutralIsleNeedsHelp()) {
          Entity* t = FindAirTarget(g);
          if (t && PlanGroupPathToEntity(g, t)) {
            SendTo(g, t);
            break;
          }
        }
        Entity* hq = FindHqTarget();
        if (hq && PlanGroupPathToEntity(g, hq))
          SendTo(g, hq);
        else
          Release(g);
        break;
      }
      default:  // land, and a group of no known type
        // A group that can't attack is no help at home, so it falls through to the readiness test
        // even while the isle is in need.
        if (OwnIsleNeedsHelp() && g->CanAttackObjects()) {
          LogTai("\n Land group is going is to help on my isle");
          Release(g);
        } else if (g->GrowingGroupReady()) {
          LogTai("\n Land group is going attack enemy isle");
          // Unlike ships and aircraft, the group gets no path and no target here; the status alone
          // marks it as bound for war.
          g->status = LandWarStatus(isle);
          g->savedStatus = TAIGroup::FREE;
          g->flags &= ~TAIGroup::MOVING;
          g->targetId = 0;
        } else {
          LogTai("\n Land group is keeping growing");
        }
        break;
    }
  }
}

// Tells whether a growing group may leave. A full group may go at once. A smaller one needs some
// attack power and then passes a test by type: a random draw for land, its power weighed against
// the defence at the target for air and water. Because of the draw, two calls for the same land
// group can differ.
bool TAIGroup::GrowingGroupReady() {
  UpdateGroupType();
  const PlayerRecord* rec = thePlayerTable().get(player);
  AIT* ai = rec ? rec->tactical_ai : nullptr;
  Entity* first = FirstUnit();
  if (!ai || !first) return false;
  if (units->Count() >= ai->maxAttackGroupSize) return true;
  int rangeSum = 0, power = 0, n = 0;
  for (uint16_t i = 0; i < units->Count(); ++i)
    if (Entity* e = units->Get(i)) {
      rangeSum += e->props.range_max;
      power += e->props.attack[UNIT_HEAVY_GROUND];
      ++n;
    }
  if (power == 0) return false;
  // Dividing by one more than the count puts the margin a little under the average range: three
  // units with range 8 give 24 / 4 = 6.
  const int margin = rangeSum / (n + 1);
  switch (GroupType()) {
    case TYPE_LAND: {
      // Values 11 to 100 pass, 90 of 101. The size test divides whole numbers: a maximum of 40
      // asks for 2 units, and one below 16 asks for none.
      const int r = korv::rand() % 101;
      return r > 10 && units->Count() >= ai->maxAttackGroupSize / 16;
    }
    case TYPE_AIR: {
      Entity* t = ai->FindAirTarget(this);
      const int isle = ai->GetEntityIsle(t);
      // The isle number is used as an index into enemyBuildings below, so a target outside the
      // known isles ends the test.
      if (!t || isle < 0 || isle >= AIT::kIsles) return false;
      int threat = 0;
      if (const UnitTemplate* tessera = FindUnitTemplateByType(kTypeTessera)) {
        const int range = tessera->attack_range[1];
        for (uint16_t i = 0; i < ai->enemyBuildings[isle].Count(); ++i) {
          Entity* e = ai->enemyBuildings[isle].Get(i)->GetEntity();
          if (e && e->TypeId() == kTypeTessera &&
              static_cast<float>(range * range) - UnitDistance3D(t, e) > static_cast<float>(margin))
            threat += tessera->attack_strength[UNIT_AIR];
        }
      }
      // Adding 65536 makes the coordinates count from zero. A target at x = 0 covers (65520 / 64)
      // = 1023 to (65615 / 64) = 1025, three cells across.
      if (theGrid) {
        // The cells of 64 world units around the target, the way the grid files its objects.
        for (int cx = (t->props.x - 16 + 65536) / 64; cx <= (t->props.x + 79 + 65536) / 64; ++cx)
          for (int cz = (t->props.y - 16 + 65536) / 64; cz <= (t->props.y + 79 + 65536) / 64; ++cz) {
            // Negative indexes must go before the cast to unsigned turns them into huge ones.
            if (cx < 0 || cz < 0) continue;
            GridCell* cell = theGrid->get_cell(static_cast<unsigned>(cx * 8), static_cast<unsigned>(cz * 8));
            if (!cell) continue;
            for (Entity* e : cell->objects)
              if (e && !Dying(e) &&
                  static_cast<float>(e->props.range_max) * static_cast<float>(e->props.range_max) -
                          UnitDistance3D(e, t) >
                      static_cast<float>(margin))
                threat += e->props.attack[UNIT_AIR];
          }
      }
      // The added 1 keeps an undefended target from dividing by zero. A power of 80 is enough
      // against a threat of 99 (80 / 100 = 0.8) but not against 100.
      return static_cast<float>(power) / static_cast<float>(threat + 1) >= 0.8f;
    }
    case TYPE_WATER: {
      if (!FindServiceUnit()) return false;
      Entity* last = units->Count() ? units->Get(units->Count() - 1) : nullptr;
      Entity* t = ai->FindWaterTarget(last);
      const int isle = ai->GetEntityIsle(t);
      if (!t || isle < 0 || isle >= AIT::kIsles) return false;
      int threat = 0;
      for (uint16_t i = 0; i < ai->enemyBuildings[isle].Count(); ++i) {
        Entity* e = ai->enemyBuildings[isle].Get(i)->GetEntity();
        if (!e || !IsUnitEntity(e) || e->TypeId() == kTypeTessera) continue;
        // Kept as given: the entities whose reach falls short of the target count.
        if (static_cast<float>(e->props.range_max) * static_cast<float>(e->props.range_max) - UnitDistance3D(t, e) <
            static_cast<float>(margin))
          threat += e->props.attack[UNIT_WATER];
      }
      return static_cast<float>(power) / static_cast<float>(threat + 1) >= 0.8f;
    }
    // A group of another type can be ready through the maximum size alone.
    default: return false;
  }
}

// ---- Targets ----

Entity* AIT::FindAirTarget(TAIGroup* group) {
  Entity* from = group ? group->FirstUnit() : nullptr;
  Entity* best = nullptr;
  float bestDistance = 0.0f;
  for (int p = 0; p < kEntityPlayers; ++p) {
    if (!IsEnemyPlayer(p)) continue;
    ForEachOf(p, [&](Entity* e) {
      // Tube centres are left out although they would otherwise be eligible; beyond buildings,
      // units of the static type count as targets too.
      if (Dying(e) || e->TypeId() == kTypeTubeCenter) return;
      if (!IsBuildingEntity(e) && !(IsUnitEntity(e) && e->tmpl->unit_type == UNIT_STATIC)) return;
      const float d = ScaledDistance(from, e);
      if (!best || d < bestDistance) {
        best = e;
        bestDistance = d;
      }
    });
  }
  return best;
}

namespace {

// Besides belonging to an enemy, pred is the whole filter. The first match is taken whatever its
// distance, and on a tie the earlier one stays.
template <typename Pred>
Entity* NearestEnemy(AIT& ai, const Entity* from, Pred pred) {
  Entity* best = nullptr;
  float bestDistance = 0.0f;
  for (int p = 0; p < kEntityPlayers; ++p) {
    if (!ai.IsEnemyPlayer(p)) continue;
    ForEachOf(p, [&](Entity* e) {
      if (!pred(e)) return;
      const float d = ScaledDistance(from, e);
      if (!best || d < bestDistance) {
        best = e;
        bestDistance = d;
      }
    });
  }
  return best;
}

}  // namespace

Entity* AIT::FindEnemyMilitaryHq(TAIGroup* group) {
  return NearestEnemy(*this, group ? group->FirstUnit() : nullptr,
                      [](const Entity* e) { return e->TypeId() == kTypeHqMilitary; });
}

Entity* AIT::FindWaterTarget(Entity* unit) {
  if (!unit) return nullptr;
  return NearestEnemy(*this, unit, [](const Entity* e) {
    const int t = e->TypeId();
    return t == kTypeShipyard || t == kTypeTidalPowerPlant || t == kTypePumpingStation || t == kTypeHarbor;
  });
}

// The player's own headquarters comes first. Failing that, a dc_thq entity serves if the second
// character of its script is the player's digit, so player 3 needs a '3' there; the length test
// protects that read.
Entity* AIT::FindHqTarget() {
  Entity* found = nullptr;
  ForEachOf(player, [&](Entity* e) {
    if (!found && e->TypeId() == kTypeHqMilitary) found = e;
  });
  if (found) return found;
  ForEachOf(kGatheringPlayer, [&](Entity* e) {
    const std::string& script = e->props.ai_script;
    if (!found && NameIs(e, "dc_thq") && script.size() >= 2 && script[1] == static_cast<char>('0' + player))
      found = e;
  });
  return found;
}

// ---- Convoys ----

Entity* AIT::FindDropPoint(int isle, TAIGroup* group, uint32_t groupType) {
  if (!group || !group->FirstUnit()) return nullptr;
  const char* marker = groupType == TAIGroup::TYPE_AIR     ? "dc_air"
                       : groupType == TAIGroup::TYPE_WATER ? "dc_water"
                                                           : nullptr;
  if (!marker) return nullptr;
  std::vector<Entity*> candidates;
  ForEachOf(kMarkerPlayer, [&](Entity* e) {
    if (NameIs(e, marker) && GetEntityIsle(e) == isle) candidates.push_back(e);
  });
  if (candidates.empty()) return nullptr;
  // The draw is among all fitting markers on the isle, so two calls can return different ones. The
  // test for an empty list above keeps the remainder from dividing by zero.
  return candidates[static_cast<size_t>(korv::rand()) % candidates.size()];
}

Entity* AIT::FindConvoyBuilding(TAIGroup* group, uint32_t groupType) {
  Entity* first = group ? group->FirstUnit() : nullptr;
  // Type 0 stands for a group that neither flies nor sails, and ends the search.
  const int type = groupType == TAIGroup::TYPE_AIR ? kTypeBigAirport : groupType == TAIGroup::TYPE_WATER ? kTypeHarbor : 0;
  if (!first || !type) return nullptr;
  Entity* best = nullptr;
  int64_t bestDistance = 0;
  ForEachOf(player, [&](Entity* e) {
    if (e->TypeId() != type || !IsBuildingEntity(e)) return;
    const int64_t d = WorldDistance2D(first, e);
    if (!best || d < bestDistance) {
      best = e;
      bestDistance = d;
    }
  });
  return best;
}

// Handles convoys that stand still and aren't ready. A loaded one is sent to an unloading marker,
// an empty one to its target or, lacking that, to the nearest own harbour or airport. The isle
// must be a valid index, as it goes straight into ownGroups.
void AIT::ConvoyCommands(int isle) {
  std::vector<TAIGroup*> convoys;
  for (uint16_t i = 0; i < ownGroups[isle].Count(); ++i) {
    TAIGroup* g = ownGroups[isle].Get(i);
    if (g->status == TAIGroup::CONVOY && !(g->flags & TAIGroup::MOVING) && !g->convoyReady && g->FirstUnit())
      convoys.push_back(g);
  }
  for (TAIGroup* g : convoys) {
    g->UpdateGroupType();
    const uint32_t type = g->GroupType();
    Entity* first = g->FirstUnit();
    const int64_t radius = g->ArrivalRadius();
    if (g->hasCargo) {
      // A number of 11 or more means that no isle was found. The neutral isle replaces the target
      // after this test, so a convoy without an enemy isle isn't sent there either.
      int target = ConvoyTargetIsle(g, false);
      if (target >= 11) {
        LogTai("\n Convoy din't find enemy isle! ");
        continue;
      }
      if (NeutralIsleNeedsHelp()) target = kNeutralIsle;
      Entity* p = FindDropPoint(target, g, type);
      if (!p) {
        LogTai("\n Convoy has no target for unloading");
        continue;
      }
      int gx = 0, gy = 0;
      GridCellOf(p, &gx, &gy);
      // The cell is kept because ResolveArrival measures a loaded convoy's distance to it when the
      // journey ends.
      g->targetCellX = gx;
      g->targetCellY = gy;
      if (WorldDistance2D(first, p) >= radius) {
        LogTai("\n Convoy is going near to unloading point, set unload phase ");
        ConvoyPathTo(g, type, p);
        g->convoyReady = false;
        g->flags |= TAIGroup::MOVING;
      } else {
        LogTai("\n Convoy in near to unloading point, set unload phase ");
        // Once ready, the convoy no longer passes the filter at the top, so no new journey is
        // planned for it until the mark is cleared.
        g->convoyReady = true;
        g->targetId = 0;
      }
      continue;
    }
    // An id of zero means no target, whatever the lookup returned; a target that has vanished also
    // leads on to the search for a new building.
    if (Entity* t = theGameServer().FindEntityById(g->targetId); g->targetId && t) {
      if (WorldDistance2D(first, t) >= radius) {
        LogTai("\n Convoy is going near to unloading point, moving phase ");
        ConvoyPathTo(g, type, t);
        g->flags |= TAIGroup::MOVING;
      } else {
        LogTai("\n Convoy in near to target building, set unload phase ");
        g->convoyReady = true;
        int gx = 0, gy = 0;
        GridCellOf(t, &gx, &gy);
        g->targetCellX = gx;
        g->targetCellY = gy;
      }
      continue;
    }
    if (Entity* b = FindConvoyBuilding(g, type)) {
      LogTai("\n Convoy found new target --> building");
      ConvoyPathTo(g, type, b);
      g->convoyReady = false;
      g->targetId = b->props.id;
      g->flags |= TAIGroup::MOVING;
    }
  }
}
