// The controller's watch over the six stocks: alarm levels, the reactions to a shortage (waking,
// joining and ordering the buildings that make the resource) and the switching of production.
#include "ai/EAIController.h"
#include "ai/EAIPlanner.h"
#include "buildings/BAcademy.h"
#include "buildings/BHQEconomyMode.h"
#include "buildings/BuildingBase.h"
#include "core/PlayerTable.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "terrain/Grid.h"
#include "terrain/GridCluster.h"

namespace {

using C = EAIController;

// Gives null for a null entity, a missing template, a kind other than building or a failed cast,
// so callers need to test only the result.
BuildingBase* AsBuilding(Entity* e) {
  return e && e->tmpl && e->tmpl->kind == TEMPLATE_BUILDING ? dynamic_cast<BuildingBase*>(e) : nullptr;
}

// The ranges depend on the numeric order of the controller's type constants; a type inserted
// between two of them joins this set silently.
bool IsProduction(int type) {
  return (type >= C::kTypeIronMine && type <= C::kTypePowerPlant) || type == C::kTypePumpingStation ||
         (type >= C::kTypeAcademy && type <= C::kTypeHarbour);
}

// Callers test this before IsProduction, so a type that falls in both sets is handled as a
// factory.
bool IsFactory(int type) {
  return (type >= C::kTypeLightFactory && type <= C::kTypeStructuresFactory) || type == C::kTypeBigAirport ||
         type == C::kTypeHarbour;
}

void SetWork(Entity* e, bool on) { e->props.work_state = on ? 1 : 0; }

// Deposits left in the cell under a mine.
bool HasDepositUnder(const Entity* e, bool iron) {
  // Without a grid or a cluster the answer is false, which ReactToShortage counts like a mine
  // whose deposits have run out.
  if (!theGrid) return false;
  unsigned gx = 0, gy = 0;
  theGrid->world_to_grid(e->props.x, e->props.y, &gx, &gy);
  const GridCluster* c = theGrid->get_cluster(gx, gy);
  if (!c) return false;
  float ironLeft = 0.0f, aldiniumLeft = 0.0f;
  // A cluster has 8 x 8 deposit cells, each 8 grid units wide: gx = 90 gives 90 >> 3 = 11, and 11
  // & 7 = cell 3.
  c->get_deposits(static_cast<int>((gx >> 3) & 7), static_cast<int>((gy >> 3) & 7), &ironLeft, &aldiniumLeft);
  return (iron ? ironLeft : aldiniumLeft) > 0.0f;
}

}  // namespace

// Puts the order at the head of the list, which owns it until AgePendingOrders or ClearPending
// deletes it. An item of -1 makes it a plain timer: InOrder skips such orders, so they keep no
// site working.
PendingOrder* EAIController::PushOrder(float timeLeft, int item, int level) {
  pending = new PendingOrder{timeLeft, item, pending, level};
  return pending;
}

// Leaves supplyAlarm and supplyState as they are, whereas AgePendingOrders resets both when the
// last order runs out.
void EAIController::ClearPending() {
  while (PendingOrder* o = pending) {
    pending = o->next;
    delete o;
  }
}

int EAIController::PendingCount() const {
  int n = 0;
  for (const PendingOrder* o = pending; o; o = o->next) ++n;
  return n;
}

// Compares each stock with a fixed floor of 5 and with a fifth of its recent peak, records the
// result in supplyState (1 low, 2 empty) and reacts at most once for all the changes together. The
// states stay until AgePendingOrders resets them, so a lasting shortage is not reported anew at
// each call.
void EAIController::WatchSupplies() {
  if (!player) return;
  for (int s = 0; s < kSupplies; ++s) peak[s] = std::max(peak[s], Stock(s));
  if (peak[kHighSteel] > 40.0f) needHighSteel = 1;
  // The blackout is judged afresh on each call. While water and energy both stay under 5, the
  // orders are replaced by a single new 60.0 timer each time, and the loop over the single
  // supplies is skipped.
  if (supplyAlarm == kAlarmBlackout) supplyAlarm = kAlarmNone;
  if (Stock(kEnergy) < 5.0f && Stock(kWater) < 5.0f) {
    supplyAlarm = kAlarmBlackout;
    ClearPending();
    PushOrder(60.0f, -1, kAlarmBlackout);
    SwitchOffProduction();
  }
  bool changed = false;
  for (int s = 0; s < kSupplies && supplyAlarm != kAlarmBlackout; ++s) {
    if (supplyState[s] == 2) continue;
    // Once ironExhausted is set, iron and both steels are no longer watched and raise no new
    // alarm.
    if ((s == kSteel || s == kHighSteel || s == kIron) && ironExhausted) continue;
    if (s == kAldinium && aldiniumExhausted) continue;
    if (s == kHighSteel && !needHighSteel) continue;
    const float stock = Stock(s);
    if (stock < 5.0f) {
      supplyState[s] = 2;
      // Empty aldinium or iron sets its state and asks for a reaction but leaves the alarm level
      // to the other stocks.
      if (s != kAldinium && s != kIron) supplyAlarm = kAlarmEmpty;
      changed = true;
    } else if (supplyState[s] != 1 && stock < peak[s] / 5.0f) {
      supplyState[s] = 1;
      // Lowering the peak keeps the same stock from counting as low again after a reset. With a
      // peak of 100, a stock of 18 is below 20 and the peak becomes 18; a fifth of that is 3.6, so
      // unless the stock grows first, the next report comes only below 5, as empty.
      peak[s] = stock;
      if (s == kAldinium) {
        // Low aldinium calls for a reaction only while energy is short too; iron is tied to steel
        // in the same way.
        changed = changed || supplyState[kEnergy] != 0;
      } else if (s == kIron) {
        changed = changed || supplyState[kSteel] != 0;
      } else {
        // Raised only from no alarm, so a low stock cannot weaken an empty alarm set earlier in
        // the loop.
        if (supplyAlarm == kAlarmNone) supplyAlarm = kAlarmLow;
        changed = true;
      }
    }
  }
  if (changed) ReactToShortage();
  // AgePendingOrders sets recovering when an episode ends. If this pass has found no new alarm,
  // production is switched on again and the plan updated; otherwise the flag waits for a later
  // pass.
  if (recovering && supplyAlarm == kAlarmNone) {
    recovering = 0;
    ReactToShortage();
    UpdatePlan();
  }
}

void EAIController::AgePendingOrders(float step) {
  const bool had = pending != nullptr;
  for (PendingOrder** link = &pending; *link;) {
    PendingOrder* o = *link;
    bool drop = o->timeLeft < 0.0f;
    if (!drop) {
      o->timeLeft -= step;
      drop = o->timeLeft <= 0.0f;
    }
    if (drop) {
      *link = o->next;
      delete o;
    } else {
      link = &o->next;
    }
  }
  // The episode ends when the last order expires here, not when the list was empty from the start.
  // With all states at 0, WatchSupplies judges the stocks afresh and can raise the alarm again at
  // once.
  if (had && !pending) {
    recovering = 1;
    supplyAlarm = kAlarmNone;
    for (int& s : supplyState) s = 0;
  }
}

void EAIController::ReactToShortage() {
  if (supplyAlarm == kAlarmNone) {
    SwitchOnProduction();
    return;
  }
  if (!player) return;
  // True when no mine of the type still has a deposit under it, which includes having no mine of
  // the type at all.
  auto exhausted = [this](int type, bool iron) {
    for (Entity* e = player->first_entity; e; e = e->next)
      if (e->TypeId() == type && HasDepositUnder(e, iron)) return false;
    return true;
  };
  if (supplyState[kAldinium] != 0 && (!player->first_entity || exhausted(kTypeAldiniumMine, false)))
    aldiniumExhausted = 1;
  if (supplyState[kIron] != 0 && (!player->first_entity || exhausted(kTypeIronMine, true))) ironExhausted = 1;
  const EAIPlanner* p = planner.get();
  auto key = [p](int type) { return p ? p->KeyItemOfType(type) : -1; };
  const struct {
    int supply, counter, type;
  } kMakers[] = {{kWater, kPumpingStations, kTypePumpingStation}, {kEnergy, kPowerPlants, kTypePowerPlant},
                 {kSteel, kSteelWorks, kTypeSteelWorks},          {kHighSteel, kSpecialSteelWorks, kTypeSpecialSteelWorks},
                 {kAldinium, kAldiniumMines, kTypeAldiniumMine},  {kIron, kIronMines, kTypeIronMine}};
  for (const auto& m : kMakers) {
    // Only supplies whose state equals the current alarm are secured, so the state values and the
    // alarm levels must stay on one scale.
    if (supplyState[m.supply] != supplyAlarm) continue;
    if (m.supply == kHighSteel && !needHighSteel) continue;
    SecureSupply(counters[m.counter], m.type, supplyAlarm, key(m.type));
  }
  // Runs after SecureSupply because both modes ask InOrder which sites to keep working, and the
  // orders just placed must already be in the list.
  if (supplyAlarm == kAlarmEmpty) EmergencyShutdown();
  else if (supplyAlarm == kAlarmLow) LowStockMode();
  // Must follow the modes, which may have switched on the very sites that this call holds back.
  LetMakersBuildFirst();
  // An alarm needs at least one order in the list: it is the expiry of the last one in
  // AgePendingOrders that ends the episode.
  if (!pending) PushOrder(10.0f, -1, supplyAlarm);
}

// Tries the quickest remedy first and stops at the first that applies: wake an idle building, join
// an unconnected one, raise the level of an order already waiting, or order a new building. If
// nothing works, a short timer keeps the episode alive for another try.
void EAIController::SecureSupply(int count, int type, int level, int item) {
  if (!player) return;
  if (count != 0) {
    std::vector<Entity*> others;
    for (Entity* e = player->first_entity; e; e = e->next) {
      if (!AsBuilding(e) || e->TypeId() != type) continue;
      if (e->props.tube_connected && !e->props.work_state) {
        SetWork(e, true);
        PushOrder(10.0f, -1, level);
        return;
      }
      others.push_back(e);
    }
    // Takes the candidates from the end of the entity list and handles one per call. A building
    // that lacks both nets gets energy now and its tubes at a later reaction.
    for (auto it = others.rbegin(); it != others.rend(); ++it) {
      Entity* e = *it;
      if (e->props.energy_connected && e->props.tube_connected) continue;
      if (!e->props.energy_connected) {
        LinkToEnergyNet(e);
      } else if (tubesNet) {
        // Switched on whether or not a route was found: a later reaction tries again.
        ConnectToTubes(e);
      }
      SetWork(e, true);
      PushOrder(10.0f, -1, level);
      return;
    }
  }
  for (PendingOrder* o = pending; o; o = o->next)
    if (o->item == item) {
      // The waiting order takes the higher level but keeps its remaining time.
      o->level = std::max(o->level, level);
      return;
    }
  // Caps the number of makers. With 13 producers a fourth steel works passes (4 * 3 = 12 < 13) and
  // a fifth does not (16); a fifth power plant passes (12 < 13), a sixth does not. Mines are
  // ordered only when there is none, and special steel works are not ordered here.
  bool another = true;
  switch (type) {
    case kTypeIronMine: case kTypeAldiniumMine: another = count <= 0; break;
    case kTypeSteelWorks: another = supplyState[kIron] != 2 && 4 * count < counters[kProducers]; break;
    case kTypeSpecialSteelWorks: another = false; break;
    case kTypePowerPlant: another = 3 * count < counters[kProducers]; break;
    case kTypePumpingStation: another = count < 2; break;
    default: break;
  }
  auto* hq = dynamic_cast<BHQEconomyMode*>(EconomyHQ());
  if (another && hq && planner) {
    // Free creators less those already requested; below zero, more are promised than are free.
    int creators = static_cast<int>(hq->free_creators.size()) - hq->CountRequestedCreators(-1);
    if (creators < 0) {
      // The least-progressed building with more than one creator gives its creators back.
      BuildingBase* least = nullptr;
      for (Entity* e = player->first_entity; e; e = e->next) {
        BuildingBase* b = AsBuilding(e);
        if (!b || b->working_creators + b->moving_creators <= 1) continue;
        if (!least || b->GetBuildProgress() < least->GetBuildProgress()) least = b;
      }
      if (least) {
        least->ReleaseCreators(1);
        SetWork(least, false);
      }
      creators = 1;
    }
    uint8_t placed = 0;
    planner->CreateBuilding(item, true, creators, &placed);
    // With 0 creators the planner is still asked, but no lasting order is recorded and the short
    // timer below is used.
    if (creators != 0 && placed) {
      // The order lasts until the building stands: the episode, and with it the switching that
      // keeps the site working and the planner waiting, would otherwise end at the next tick.
      PushOrder(kPlacedOrderTime, item, level);
      return;
    }
  }
  PushOrder(7.0f, -1, level);
}

namespace {
// A building whose template some pending order waits for, with creators on the way or at work.
bool InOrder(const EAIController& c, const ItemsNet& net, const BuildingBase* b) {
  // The match is by template, so while an order waits, each building of that template with a
  // creator moving or working counts, not just the one that was ordered.
  if (!c.pending || b->working_creators + b->moving_creators < 1) return false;
  for (const PendingOrder* o = c.pending; o; o = o->next)
    if (o->item >= 0 && o->item < net.NodeCount() && net.GetNode(o->item).tmpl == b->tmpl) return true;
  return false;
}
}  // namespace

// Looks, in the order water, energy, steel, high steel, for an unfinished maker that costs the
// very resource it is to supply. If energy is short and a power plant site needs energy, the other
// unfinished production sites stop, so that they don't use up what the plant waits for. Finished
// buildings go on, apart from academies whose research costs that resource.
void EAIController::LetMakersBuildFirst() {
  if (!player) return;
  // The makers of the watched resources, and the resource's place in a building's cost.
  static const struct {
    int supply, type, cost;
  } kMakers[] = {{kWater, kTypePumpingStation, 0}, {kEnergy, kTypePowerPlant, 1}, {kSteel, kTypeSteelWorks, 2},
                 {kHighSteel, kTypeSpecialSteelWorks, 3}};
  auto unfinished = [](const BuildingBase* b) { return b->state < Working && !b->IsReadyMade(); };
  int held = -1, cost = -1;  // the type whose sites go first, and the resource they wait for
  for (const auto& m : kMakers) {
    if (supplyState[m.supply] == 0) continue;
    for (Entity* e = player->first_entity; e && held < 0; e = e->next)
      if (const BuildingBase* b = AsBuilding(e); b && e->TypeId() == m.type && unfinished(b) &&
                                                 e->tmpl->create_unit.amounts[m.cost] > 0)
        held = m.type, cost = m.cost;
    if (held >= 0) break;
  }
  if (held < 0) return;
  // Only what the end of the episode switches on again: production sites, and academies while
  // their research draws the same resource.
  for (Entity* e = player->first_entity; e; e = e->next) {
    const BuildingBase* b = AsBuilding(e);
    const int type = e->TypeId();
    if (!b || type == held || !IsProduction(type)) continue;
    const auto* academy = type == kTypeAcademy ? dynamic_cast<const BAcademy*>(b) : nullptr;
    const ProductionCost* research = academy ? academy->CurrentResearchCost() : nullptr;
    if (unfinished(b) || (research && research->amounts[cost] > 0)) SetWork(e, false);
  }
}

// Asks no InOrder, so sites under order stop too; the blackout has already cleared the orders.
void EAIController::SwitchOffProduction() {
  for (Entity* e = player ? player->first_entity : nullptr; e; e = e->next)
    if (AsBuilding(e) && IsProduction(e->TypeId())) SetWork(e, false);
}

// Buildings outside the production types are switched on only if an order waits for them.
void EAIController::SwitchOnProduction() {
  for (Entity* e = player ? player->first_entity : nullptr; e; e = e->next)
    if (BuildingBase* b = AsBuilding(e); b && (InOrder(*this, itemsNet, b) || IsProduction(e->TypeId()))) SetWork(e, true);
}

// Pauses the factories and keeps the rest of production running. Sites under order come first, so
// a factory being built to an order still works.
void EAIController::LowStockMode() {
  for (Entity* e = player ? player->first_entity : nullptr; e; e = e->next) {
    BuildingBase* b = AsBuilding(e);
    if (!b) continue;
    const int type = e->TypeId();
    if (InOrder(*this, itemsNet, b)) SetWork(e, true);
    else if (IsFactory(type)) SetWork(e, false);
    else if (IsProduction(type)) SetWork(e, true);
  }
}

// Keeps running mainly what relieves the shortage. With water empty and energy at state 0, the
// pumping stations stay on, while power plants after the first go off.
void EAIController::EmergencyShutdown() {
  const int alarm = supplyAlarm;
  const bool waterEmpty = supplyState[kWater] == 2, energyEmpty = supplyState[kEnergy] == 2;
  bool firstPlant = true, firstPump = true;
  for (Entity* e = player ? player->first_entity : nullptr; e; e = e->next) {
    BuildingBase* b = AsBuilding(e);
    if (!b) continue;
    if (InOrder(*this, itemsNet, b)) {
      SetWork(e, true);
      continue;
    }
    switch (const int type = e->TypeId()) {
      case kTypeIronMine: SetWork(e, supplyState[kIron] >= alarm && !waterEmpty && !energyEmpty); break;
      case kTypeSpecialSteelWorks: SetWork(e, supplyState[kHighSteel] >= alarm && !waterEmpty && !energyEmpty); break;
      case kTypeAldiniumMine:
        // Unlike the iron mine, this one runs on through an energy shortage when aldinium itself
        // is empty.
        SetWork(e, supplyState[kAldinium] >= alarm && !waterEmpty && (!energyEmpty || supplyState[kAldinium] == 2));
        break;
      // Stops for want of inputs only when water and energy are both empty; one of them is not
      // enough.
      case kTypeSteelWorks: SetWork(e, !(supplyState[kSteel] < alarm || (waterEmpty && energyEmpty))); break;
      case kTypePowerPlant:
        // The first one keeps what it was doing.
        if (!firstPlant) SetWork(e, !(supplyState[kEnergy] < alarm && waterEmpty));
        firstPlant = false;
        break;
      case kTypePumpingStation:
        if (!firstPump) SetWork(e, !(supplyState[kWater] < alarm && energyEmpty));
        firstPump = false;
        break;
      default:
        // Types not named in this switch keep their present work state.
        if (type == kTypeAcademy || IsFactory(type)) SetWork(e, false);
        break;
    }
  }
}
