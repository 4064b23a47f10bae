// The tactical AI's turn-start bookkeeping with the economy: its own and the enemy's units counted
// by where they stand, the units it asks the economic AI for, and the military headquarters and
// relay posts that its construction vehicles unfold on good places away from home.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "ai/AIT.h"
#include "ai/EAIController.h"
#include "ai/TAIGroupPath.h"
#include "core/EntityLookups.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "services/GameConstants.h"
#include "services/GameRandom.h"
#include "terrain/Grid.h"
#include "terrain/GridCell.h"
#include "units/UnitKlaywor.h"

namespace {

constexpr int kTypeAlligator = 1, kTypeAnt = 2, kTypeCrux = 9, kTypeCreator = 10, kTypeMagpie = 23, kTypeTessera = 25,
              kTypeSpider = 36, kTypeHqEconomy = 62, kTypeHqMilitary = 68, kTypeErpMilitary = 79, kTypeExcluded = 80;
constexpr int kUnitTypes = 6;
const char* const kUnitTypeNames[kUnitTypes] = {"LightGroundUnit", "HeavyGroundUnit", "AirUnit",
                                                "WaterUnit",       "DeepWaterUnit",   "StaticUnit"};

bool Dying(const Entity* e) { return e->props.BeingDestroyed() || e->props.is_dead != 0.0f; }
bool IsUnitEntity(const Entity* e) { return e->tmpl && e->tmpl->kind == TEMPLATE_UNIT; }
// Creators and the armed towers are not counted.
bool Uncounted(int t) { return t == kTypeCreator || t == 20 || t == 25 || t == 29 || t == 32 || t == 34; }

// Calls f for each entity of the player; a player without a record gives an empty walk. The next
// pointer is read after f returns, so f must not remove or delete the entity it is given.
template <typename F>
void ForEachOf(int player, F f) {
  PlayerRecord* rec = thePlayerTable().get(player);
  for (Entity* e = rec ? rec->first_entity : nullptr; e; e = e->next) f(e);
}

}  // namespace

// Own units at home count in homeUnits, those elsewhere in awayUnits, and those on the neutral
// isle in neutralUnits as well. With 10 units at home, 3 on the neutral isle and 2 on an enemy
// isle this gives 10, 5 and 3. A unit away from home with ai_order 1 enters none of the three.
void AIT::CountUnits() {
  homeUnits = enemyHomeUnits = neutralUnits = enemyNeutralUnits = awayUnits = 0;
  std::fill(std::begin(isleHasOwnHq), std::end(isleHasOwnHq), false);
  // Reset leaves this true, which holds back headquarters requests until a count has found no
  // carrier at home.
  hqCarrierAtHome = false;
  ForEachOf(player, [&](Entity* e) {
    const int t = e->TypeId();
    const int isle = GetEntityIsle(e);
    const bool validIsle = isle >= 0 && isle < kIsles;
    if ((t == kTypeHqMilitary || t == kTypeHqEconomy) && validIsle) isleHasOwnHq[isle] = true;
    // A vehicle with a packed military headquarters counts like the building on the isle where it
    // stands, so no second one is asked for there. At home, or where no isle is found, it holds
    // back every headquarters request until it has left.
    if (const auto* k = dynamic_cast<const UnitKlaywor*>(e); k && k->inside_type == kTypeHqMilitary) {
      if (isle == player || !validIsle)
        hqCarrierAtHome = true;
      else
        isleHasOwnHq[isle] = true;
    }
    // The headquarters flags are set above this line because the filter lets nothing but unit
    // templates through.
    if (!IsUnitEntity(e) || Dying(e) || Uncounted(t)) return;
    if (isle == player) {
      ++homeUnits;
    } else if (e->props.ai_order != 1) {
      ++awayUnits;
      if (isle == kNeutralIsle) ++neutralUnits;
    }
  });
  for (int p = 0; p < kEntityPlayers; ++p) {
    if (!IsEnemyPlayer(p)) continue;
    ForEachOf(p, [&](Entity* e) {
      // Enemy armed towers are counted here, while own ones are left out above through Uncounted.
      if (!IsUnitEntity(e) || Dying(e) || e->TypeId() == kTypeCreator) return;
      const int isle = GetEntityIsle(e);
      if (isle == kNeutralIsle)
        ++enemyNeutralUnits;
      else if (isle == player)
        ++enemyHomeUnits;
    });
  }
  LogTai("\n all_my_units = %d ( %d / %d ) enemy_units = %d %d ", awayUnits, homeUnits, neutralUnits, enemyHomeUnits,
         enemyNeutralUnits);
}

// Works in stages that each may end the call: the limits, the headquarters, the transporters, and
// then a mixed batch for a new attack. Nothing is built here; the requests are handed to the
// economic AI of the same player.
void AIT::RequestProduction() {
  PlayerRecord* own = thePlayerTable().get(player);
  EAIController* eco = own ? own->economy : nullptr;
  if (!eco) return;
  const int phase = eco->GetPlannerPhase();
  // At the unit limit, or in planner phases 0 and 1, requests still waiting are withdrawn too, so
  // the economy does not go on serving an old order.
  if (awayUnits >= maxUnitCount || phase == 0 || phase == 1) {
    eco->ClearUnitRequests();
    if (awayUnits < maxUnitCount) LogTai("\n No request for units, EAI is growing ");
    return;
  }
  const UnitTemplate* hqType = FindUnitTemplateByType(kTypeHqMilitary);
  auto requestHeadquarters = [&] {
    if (hqCarrierAtHome || !hqType) return;
    // A player's home isle has the player's own index, so p serves for both. The break limits the
    // loop to one headquarters for one enemy isle per call.
    for (int p : theGameServer().ListActivePlayers()) {
      const PlayerRecord* rec = thePlayerTable().get(p);
      if (!rec || p >= kIsles || rec->alliance == own->alliance) continue;
      if (!isleHasOwnHq[p] && !eco->IsRequested(hqType) && eco->CanProduce(hqType)) {
        LogTai("\n Request for HQMilitary!");
        eco->AddUnitRequest(kTypeHqMilitary, 1);
        break;
      }
    }
    Vec3 centre;
    if (GetIsleCenter(kNeutralIsle, &centre) && !isleHasOwnHq[kNeutralIsle] && eco->CanProduce(hqType)) {
      LogTai("\n Request for HQMilitary!");
      eco->AddUnitRequest(kTypeHqMilitary, 1);
    }
  };
  requestHeadquarters();
  if (eco->GetRequestedTotal() > 20) return;

  // Convoy groups that exist and transporters still on order are added up, so that waiting orders
  // count against kMaxConvoyGroups.
  int transporters = 0;
  for (const TAIGroupList& list : ownGroups)
    for (uint16_t i = 0; i < list.Count(); ++i) transporters += list.Get(i)->status == TAIGroup::CONVOY;
  for (int t : {kTypeSpider, kTypeAlligator})
    if (const UnitTemplate* tmpl = FindUnitTemplateByType(t)) transporters += eco->GetRequestedCount(tmpl);
  if (transporters < kMaxConvoyGroups) {
    // The first of the two types that can be produced is ordered, one per call.
    for (int t : {kTypeCrux, kTypeSpider}) {
      const UnitTemplate* tmpl = FindUnitTemplateByType(t);
      if (!tmpl || !eco->CanProduce(tmpl)) continue;
      LogTai("\n\tBuild new transporter unit : %s", tmpl->name.c_str());
      eco->AddUnitRequest(t, 1);
      break;
    }
  }

  // The counts by unit type, for the log.
  int mine[kUnitTypes] = {}, theirs[kUnitTypes] = {};
  ForEachOf(player, [&](Entity* e) {
    if (!IsUnitEntity(e) || e->TypeId() == kTypeCreator || e->TypeId() == kTypeExcluded) return;
    const int u = e->tmpl->unit_type;
    if (u >= 0 && u < kUnitTypes && u != UNIT_STATIC) ++mine[u];
  });
  for (int p = 0; p < kEntityPlayers; ++p) {
    if (!IsEnemyPlayer(p)) continue;
    ForEachOf(p, [&](Entity* e) {
      if (!IsUnitEntity(e)) return;
      int u = e->tmpl->unit_type;
      // Static enemy units have no column of their own: a Tessera counts as heavy ground, any
      // other static unit as air.
      if (u == UNIT_STATIC) u = e->TypeId() == kTypeTessera ? UNIT_HEAVY_GROUND : UNIT_AIR;
      if (u >= 0 && u < kUnitTypes) ++theirs[u];
    });
  }
  LogTai("\n My units :");
  // The increment stays in the arrays and keeps the divisor of the ratios below at 1 or more. With
  // 4 own units and 0 enemy units of a type the log shows 5 and 1, and a ratio of 5.
  for (int u = 0; u < kUnitTypes; ++u) LogTai("\n %s : %d", kUnitTypeNames[u], ++mine[u]);
  LogTai("\n Enemy units :");
  for (int u = 0; u < kUnitTypes; ++u) LogTai("\n %s : %d ", kUnitTypeNames[u], ++theirs[u]);
  LogTai("\n Units types ratio : ");
  for (int u = 0; u < kUnitTypes; ++u)
    LogTai("\n %s : %f", kUnitTypeNames[u], static_cast<double>(static_cast<float>(mine[u]) / static_cast<float>(theirs[u])));

  const int turn = theGameStateStruct().turnCounter;
  // A percentage of maxEnemyIsleUnitCount that grows with the turns and is capped at 100. On turn
  // 5 a draw of 10 gives 10 + 20 + 40 = 70, and with the default of 35 units n is 24. From turn 15
  // on the fixed part alone reaches 100.
  const int n = std::min(100, korv::rand() % 101 + 4 * turn + 40) * maxEnemyIsleUnitCount / 100;
  requestHeadquarters();
  if (n > 8) {
    auto requestOne = [&](int type, const char* line) {
      const UnitTemplate* tmpl = FindUnitTemplateByType(type);
      if (!tmpl || !eco->CanProduce(tmpl)) return;
      LogTai("%s", line);
      eco->AddUnitRequest(type, 1);
    };
    requestOne(kTypeAnt, "\n\tUnit ant is build");
    if (korv::rand() % 101 < 25) requestOne(kTypeErpMilitary, "\n\tUnit ERP is build");
    if (korv::rand() % 101 < 35) requestOne(kTypeMagpie, "\n\tUnit MAGPIE is build");
  }
  LogTai("\n Building group : primary target type : %s count = %d", kUnitTypeNames[UNIT_HEAVY_GROUND], n);
  // Seven tenths of the batch is kept for ground units; n = 24 gives 16, since the fraction is cut
  // off.
  const int compatible = static_cast<int>(0.7 * n);
  LogTai("\n Compatible units : %d", compatible);

  // Up to three templates from the table's column against heavy ground units, each a shrinking
  // share of what is left; the rest goes to the last one chosen.
  const AttackOrderTable& table = theAttackOrderTable();
  // Both walks add to this one count, so the second asks for what the first has left open.
  int requested = 0;
  auto walk = [&](int target, bool groundOnly) {
    int share = 30, chosen = 0;
    const UnitTemplate* last = nullptr;
    for (int r = 0; r < AttackOrderTable::kRows && chosen < 3 && requested < target; ++r) {
      const UnitTemplate* t = table.rows[r][UNIT_HEAVY_GROUND];
      if (!t || t->unit_type == UNIT_STATIC) continue;
      if (groundOnly && t->unit_type != UNIT_LIGHT_GROUND && t->unit_type != UNIT_HEAVY_GROUND) continue;
      if (t->type_id == kTypeAlligator || t->type_id == 27 || t->type_id == kTypeSpider) continue;
      if (!eco->CanProduce(t)) continue;
      // Takes between share and twice share percent of what is still open, and at least 1, because
      // small remainders round down to 0. For a target of 16 a draw of 15 gives 45 * 16 / 100 = 7.
      // The next share is 15, and a draw of 5 gives 20 * 9 / 100 = 1.
      const int count = std::max(1, (share + korv::rand() % (share + 1)) * (target - requested) / 100);
      LogTai("\n\t%s %d", t->name.c_str(), count);
      eco->AddUnitRequest(t->type_id, count);
      requested += count;
      share /= 2;
      last = t;
      ++chosen;
    }
    // Fills the target with the last template chosen. If none could be produced, requested stays
    // as it was.
    if (last && requested < target) {
      LogTai("\n\t%s %d", last->name.c_str(), target - requested);
      eco->AddUnitRequest(last->type_id, target - requested);
      requested = target;
    }
  };
  if (compatible > 0) walk(compatible, true);
  LogTai("\n All units : ");
  // Now any unit type may fill the batch up to n. With n = 24 and 16 ground units requested, 8 are
  // left; if no ground template could be produced, the whole 24 are.
  if (requested < n) walk(n, false);
}

// ---- Mobile headquarters ----

bool AIT::IsGoodMilitaryHqPlace(const Entity* unit) {
  int gx = 0, gy = 0;
  if (!theGrid || !EntityGridCell(unit, &gx, &gy) || gx < 0 || gy < 0) return false;
  const GridCluster* c = theGrid->get_cluster(static_cast<unsigned>(gx), static_cast<unsigned>(gy));
  if (!c || !c->has_cells() || c->isle_id == player) return false;
  const GridCell* cell = theGrid->get_cell(static_cast<unsigned>(gx), static_cast<unsigned>(gy));
  // A standing Klaywor is itself one of its cell's static objects.
  if (!cell || std::any_of(cell->objects.begin(), cell->objects.end(), [unit](const Entity* o) { return o != unit; }))
    return false;
  LogTai("\n Good place for Military HQ");
  return true;
}

// Accepts nothing but a Klaywor, which must lie within the energy net if it needs one, and keeps
// relay posts apart from own headquarters and other military relay posts.
bool AIT::IsGoodMilitaryErpPlace(const Entity* unit) {
  const auto* k = dynamic_cast<const UnitKlaywor*>(unit);
  if (!k || (k->NeedsEnergyNet() && !k->IsInEnergyNetRange(unit->props.x, unit->props.y))) return false;
  const int reach = static_cast<int>((EAI_EnergyNet_MaxRailLength - 8) * 0.4);
  // Compared as squares in 64 bits, since the square of a coordinate difference can exceed an int.
  // A building exactly at the reach does not block the place.
  const int64_t limit = int64_t{reach} * reach;
  bool clear = true;
  ForEachOf(player, [&](Entity* e) {
    const int t = e->TypeId();
    // ForEachOf cannot be stopped early, so the flag makes the rest of the walk do nothing once a
    // building is too near.
    if (!clear || (t != kTypeHqEconomy && t != kTypeHqMilitary && t != kTypeErpMilitary) || e == unit) return;
    const int64_t dx = int64_t{e->props.x} - unit->props.x, dz = int64_t{e->props.y} - unit->props.y;
    if (dx * dx + dz * dz < limit) clear = false;
  });
  if (clear) LogTai("\n Good Place for Military ERP");
  return clear;
}

void AIT::DeployMobileHq(int isle) {
  if (isle == player || isle < 0 || isle >= kIsles) return;
  // The vehicles are collected first and unfolded afterwards, because unfolding takes units out of
  // the very groups that the loops walk.
  std::vector<UnitKlaywor*> ready;
  for (uint16_t i = 0; i < ownGroups[isle].Count(); ++i) {
    const TAIGroup* g = ownGroups[isle].Get(i);
    for (uint16_t k = 0; k < g->units->Count(); ++k) {
      auto* u = dynamic_cast<UnitKlaywor*>(g->units->Get(k));
      // A vehicle aboard a transporter has to be unloaded before it can unfold.
      if (!u || u->Carrier()) continue;
      if ((u->inside_type == kTypeHqMilitary && IsGoodMilitaryHqPlace(u)) ||
          (u->inside_type == kTypeErpMilitary && IsGoodMilitaryErpPlace(u)))
        ready.push_back(u);
    }
  }
  for (UnitKlaywor* u : ready) {
    // Out of its group first: the new building removes the vehicle.
    if (TAIGroup* g = u->props.ai_groups[player]) g->RemoveUnit(u);
    SetRegistered(u, false);
    u->CreateEntityInside();
  }
}
