// The factories' production step, the supply slowdown and the production queue of a building.
#include <algorithm>
#include <string>

#include "ai/EAIController.h"
#include "buildings/BShipyard.h"
#include "buildings/BuildingBase.h"
#include "core/EngineServices.h"
#include "core/EntityLookups.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "gui/GuiServices.h"
#include "net/GameServer.h"
#include "scenario/GameOptions.h"
#include "scenario/EndOfGame.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "services/GameConstants.h"
#include "services/NumberUtils.h"
#include "units/AttackInterface.h"

namespace {

// Type numbers compared with type_id and TypeId(); a template or building of another number takes
// the ordinary path through the code below.
constexpr int kTypeCreator = 10, kTypeKlaywor = 21;
constexpr int kTypeLightWeaponFactory = 50, kTypeHeavyWeaponFactory = 51, kTypeStructuresFactory = 54;
constexpr int kTypeAcademy = 63, kTypeBigAirport = 64, kTypeHarbor = 65, kTypeTechnology = 77;
// PlaceProduct waits this long after finding no free exit, counted down by the tick's work time
// and not by the clock.
constexpr float kSpawnRetryDelay = 4.0f;
constexpr const char* kKlayworTemplate = "Klaywor";

// The seven production floats: water, energy, steel and high steel consumed, two spare, elapsed.
enum ProductionValue { USED_WATER = 0, USED_ENERGY, USED_STEEL, USED_HIGH_STEEL, ELAPSED = 6 };

// Gives null for an owner without a player record or without an economy, so callers must test the
// result.
ItemsNet* OwnersItemsNet(int owner) {
  PlayerRecord* rec = thePlayerTable().get(owner);
  return rec && rec->economy ? rec->economy->GetItemsNet() : nullptr;
}

// Clears the elapsed time along with the paid amounts. Both belong to the front queue entry, so
// this has to run whenever another entry takes its place.
void ClearProductionValues(EntityProps& p) { std::fill(std::begin(p.creation_resources), std::end(p.creation_resources), 0.0f); }

// The slowdown of one supply: 1 above the full ratio, growing to maxSlowdown at the zero ratio.
float Slowdown(float ratio, float full, float zero, float maxSlowdown) {
  if (ratio > full) return 1.0f;
  // A straight line between the two ratios. With full 0.8, zero 0.2 and maxSlowdown 3, a ratio of
  // 0.5 gives 1 + 2 * 0.3 / 0.6 = 2. Below the zero ratio the result passes maxSlowdown, but
  // GetWorkRate then returns 0 instead.
  return 1.0f + (maxSlowdown - 1.0f) * (full - ratio) / (full - zero);
}

// Network games with a unit limit hold units that count against it once the owner has reached it.
bool UnitLimitReached(const UnitTemplate* item, int owner) {
  // A limit of -1 means no limit. Outside an active network game the result is false whatever the
  // options hold.
  const int limit = theGameOptions().MPUnitLimit;
  return theGameServer().NetworkGameActive && limit != -1 && CountsAgainstUnitLimit(item) &&
         CountUnitsForLimit(owner) >= limit;
}

// The level mark and the record of a queue entry for the kind the items net reports.
const ProductionCost& KindRecord(const UnitTemplate* t, int kind, bool research, char* mark) {
  // Without research the record is create_unit for every kind and the kind changes just the mark.
  // The -1 that QueueKind gives for a missing net ends in the default case.
  switch (kind) {
    case 5: *mark = '1'; return research ? t->research_upg1 : t->create_unit;
    case 6: *mark = '2'; return research ? t->research_upg2 : t->create_unit;
    case 7: *mark = '3'; return research ? t->research_upg3 : t->create_unit;
    case 4: *mark = 'B'; return research ? t->research_unit : t->create_unit;
    default: *mark = 'B'; return t->create_unit;
  }
}

int QueueKind(const ItemsNet* net, const UnitTemplate* t, bool research) {
  if (!net) return -1;
  return research ? net->GetMaxAvailableUpgradeKind(t) : net->GetMaxDoneKind(t);
}

}  // namespace

// Returns a divisor for the tick's time, not a speed: 1 is full speed, 2 is half speed and 0 means
// stopped, so callers must test for 0 before dividing. It also marks the supply shortages in lack.
float BuildingBase::GetWorkRate() {
  if (!props.work_state) return 0.0f;
  const float* need = tmpl ? tmpl->resource_consumption : nullptr;
  const float energyNeed = need ? need[0] * props.consumption_factor : 0.0f;
  const float waterNeed = need ? need[1] * props.consumption_factor : 0.0f;
  // A building that needs none of a supply counts as fully supplied, which also avoids dividing by
  // zero.
  const float e = energyNeed != 0.0f ? props.energy_received / energyNeed : 1.0f;
  const float w = waterNeed != 0.0f ? props.water_received / waterNeed : 1.0f;

  bool stopped = false;
  float se = 1.0f;
  if (!(e > Buildings_EnergyFullEfficiencyRatio)) {
    if (e < Buildings_EnergyZeroEfficiencyRatio) {
      // Level 2 goes with a stop, level 1 below with a mere slowdown.
      lack[kLackEnergy] = 2;
      stopped = true;
    } else if (e < Buildings_EnergyFullEfficiencyRatio) {
      lack[kLackEnergy] = 1;
    }
    se = Slowdown(e, Buildings_EnergyFullEfficiencyRatio, Buildings_EnergyZeroEfficiencyRatio,
                  Buildings_EnergyMaxSlowdown);
  }
  float sw = 1.0f;
  if (!(w > Buildings_WaterFullEfficiencyRatio)) {
    if (w < Buildings_WaterZeroEfficiencyRatio) {
      lack[kLackWater] = 2;
      stopped = true;
    }
    sw = Slowdown(w, Buildings_WaterFullEfficiencyRatio, Buildings_WaterZeroEfficiencyRatio,
                  Buildings_WaterMaxSlowdown);
  }
  // The worse supply alone sets the pace; the two slowdowns are not multiplied. An energy slowdown
  // of 2 and a water slowdown of 1.5 give 2.
  return stopped ? 0.0f : std::max(se, sw);
}

// Decides whether this tick may work on the front queue entry. On true, last_work_time is left
// alone, because the caller measures its tick from it. On false it is moved to now, so blocked or
// idle time is not credited as work later. The idle flag is set just when the building could work
// but has nothing queued.
bool BuildingBase::StartWorkStep(float now, bool* idle) {
  EntityProps& p = props;
  if (idle) *idle = false;
  if (!p.energy_connected) lack[kLackEnergy] = 2;
  // A last_work_time that is not above zero means the clock has not started: the first tick merely
  // sets it, otherwise the whole game time so far would count as one step.
  if (!(last_work_time > 0.0f) || !p.tube_connected || !p.work_state || state != Working || !p.energy_connected) {
    p.flags &= ~kEntityFlagAnimates;
    last_work_time = now;
    return false;
  }
  p.flags |= kEntityFlagAnimates;
  if (!p.creations.empty() && p.creations.front().tmpl) return true;
  if (idle) *idle = true;
  p.flags |= kEntityFlagBuildingWork;
  p.flags &= ~kEntityFlagAnimates;
  if (PlayerRecord* rec = thePlayerTable().get(p.owner)) {
    // With nothing to make, the energy and water handed to the building go to the owner's stocks
    // instead of being used up.
    rec->resources[RES_ENERGY] += p.energy_received;
    rec->resources[RES_WATER] += p.water_received;
  }
  last_work_time = now;
  return false;
}

// Advances the front entry by one tick and pays for that share of it. With a creation time of 20,
// a tick of 0.5 and a rate of 2, f becomes 0.25 and the fraction 0.0125, so an item costing 400
// steel takes 5. An entry that reaches its full time is placed at the start of a later tick, by
// PlaceProduct.
void BuildingBase::ProductionStep(float now) {
  EntityProps& p = props;
  const float rate = GetWorkRate();
  if (!StartWorkStep(now)) return;
  PlayerRecord* rec = thePlayerTable().get(p.owner);
  const UnitTemplate* item = p.creations.front().tmpl;
  const float total = static_cast<float>(UnitTemplate::GetCreationTime(item->create_unit));
  // The total is a divisor further down, so such an item is logged and stays at the front without
  // progress.
  if (total == 0.0f) {
    LogGeneral("Warning !!!! Zero creation time occured in template \"%s\"\n", item->name.c_str());
    last_work_time = now;
    return;
  }
  float f = now - last_work_time;
  const bool limited = UnitLimitReached(item, p.owner);
  // At the unit limit no time passes for the item, so its demands are zero too and it keeps the
  // progress already paid for.
  if (limited) f = 0.0f;
  if (rate != 1.0f) {
    // The stop is caught before the division. Moving the clock drops the stopped time instead of
    // letting it pile up into one large step.
    if (rate == 0.0f) {
      last_work_time = now;
      p.flags &= ~kEntityFlagAnimates;
      return;
    }
    f /= rate;
  }
  float& elapsed = p.creation_resources[ELAPSED];

  if (elapsed >= total) {
    if (limited) {
      // The finished item stays at the front and is tried again on later ticks, until the owner
      // falls below the limit.
      lack[kLackPlacement] = 2;
    } else if (PlaceProduct(item, f, now)) {
      return;
    }
  }

  // Accumulation: the share of the item this tick stands for, and what it costs.
  f = std::clamp(total - elapsed, 0.0f, f);
  // f has just been cut to the time still missing: with total 20, elapsed 19.9 and a tick of 0.25
  // it is 0.1. For a finished item that could not be placed it is 0, so nothing more is charged.
  const float fraction = f / total;
  const int32_t* amount = item->create_unit.amounts;
  float demand[4];
  // The cap at the unpaid rest keeps rounding over many ticks from charging more than the full
  // price. The index order is that of ProductionValue.
  for (int i = 0; i < 4; ++i)
    demand[i] = std::min(static_cast<float>(amount[i]) * fraction,
                         std::max(static_cast<float>(amount[i]) - p.creation_resources[i], 0.0f));

  GuiSidebar* panel = theHud().objectPanel;
  // Refreshes at most once per time unit; a last_panel_refresh of -1 asks for it at once.
  if (panel && panel->owner == this && (now - last_panel_refresh > 1.0f || last_panel_refresh == -1.0f)) {
    if (panel->GetPage(panel->CurrentPage())) {
      std::string text, help;
      GetTemplateTooltip(item, &text, &help, TruncToInt(total - (elapsed + f)));
      panel->SetPageBarValue(1, (elapsed + f) / total);
      panel->SetPageText(1, text.c_str());
      last_panel_refresh = now;
    }
  }

  const bool local = p.owner == thePlayerTable().local_player;
  // Stocks are tested for the local player and for computer players. Other owners' factories
  // advance without a test.
  if (rec && (local || rec->control == PLAYER_COMPUTER)) {
    const float* stock = rec->resources;
    const auto shortOf = [&](float need, int resource, int indicator) {
      if (need <= stock[resource]) return false;
      // Level 1 means some of the resource is left but too little, level 2 that the stock is
      // empty.
      lack[indicator] = stock[resource] > 0.0f ? 1 : 2;
      return true;
    };
    bool shortage = shortOf(demand[USED_STEEL], RES_STEEL, kLackSteel);
    // The call stands before the || so that it runs even after an earlier shortage; the other way
    // round, later resources would get no mark.
    shortage = shortOf(demand[USED_HIGH_STEEL], RES_SPECIAL_STEEL, kLackHighSteel) || shortage;
    shortage = shortOf(demand[USED_ENERGY], RES_ENERGY, kLackEnergy) || shortage;
    if (shortOf(demand[USED_WATER], RES_WATER, kLackWater) || shortage) {
      // One missing resource holds up the whole step: nothing is paid, no progress is made and the
      // waiting time is dropped.
      last_work_time = now;
      return;
    }
  }
  for (int i = 0; i < 4; ++i) p.creation_resources[i] += demand[i];
  elapsed += f;
  // A computer player's factory is tested against the stocks above but does not draw from them.
  if (rec && local) {
    rec->resources[RES_WATER] -= demand[USED_WATER];
    rec->resources[RES_ENERGY] -= demand[USED_ENERGY];
    rec->resources[RES_STEEL] -= demand[USED_STEEL];
    rec->resources[RES_SPECIAL_STEEL] -= demand[USED_HIGH_STEEL];
  }
  last_work_time = now;
}

// Tries to bring the finished item into the world. True ends the caller's tick, either because the
// item is out or because it must wait; false lets the caller go on with its panel and stock steps.
// While waiting, the queue entry and its elapsed time stay as they are, so the next tick comes
// back here.
bool BuildingBase::PlaceProduct(const UnitTemplate* item, float f, float now) {
  EntityProps& p = props;
  if (ItemsNet* net = OwnersItemsNet(p.owner)) net->SetDone(item, item->kind == TEMPLATE_BUILDING ? 2 : 3, true);
  if (PlayerRecord* rec = thePlayerTable().get(p.owner); rec && rec->economy) rec->economy->OnProductionDone(item, nullptr);

  const bool structures = TypeId() == kTypeStructuresFactory;
  EntityCreateParams request;
  // A structures factory delivers its building inside a Klaywor: the entity created is the
  // Klaywor, and the building's type travels as carried_building_type. The space and exit tests
  // below therefore use the Klaywor's template.
  request.class_name = structures ? kKlayworTemplate : item->name;
  if (structures) request.carried_building_type = static_cast<uint16_t>(GetTemplateTypeByName(item->name.c_str()));
  request.owner = p.owner;
  request.extra_value = GetProductUpgradeLevel(item);
  const UnitTemplate* placed = structures ? GetUnitTemplate(kKlayworTemplate, false) : item;
  bool create = true;

  // Creators ignore the chosen target and leave by the building's own exit.
  if (item->type_id != kTypeCreator && p.creation_target != -1) {
    Entity* target = theGameServer().FindEntityById(static_cast<uint32_t>(p.creation_target));
    if (!target) {
      // The target no longer exists, so it is forgotten and the next tick uses the exit.
      p.creation_target = -1;
      last_work_time = now;
      return true;
    }
    if (!target->props.tube_connected || !placed || !target->HasCargoSpaceFor(placed)) {
      lack[kLackPlacement] = 2;
      return false;
    }
    request.x = target->props.x;
    request.y = target->props.y;
    request.carrier = static_cast<int>(target->props.id);
    request.direction = 0;
  } else {
    if (spawn_delay > 0.0f) {
      // f is already divided by the work rate, so a slowed factory waits longer. From 4.0 with
      // steps of 0.5 the delay reaches zero after eight ticks, and the ninth looks for an exit
      // again.
      spawn_delay = std::max(spawn_delay - f, 0.0f);
      last_work_time = now;
      return true;
    }
    if (auto* yard = dynamic_cast<BShipyard*>(this)) {
      // A shipyard brings out its own product, so no entity is requested here, yet the queue entry
      // is completed below like the others.
      yard->Launch();
      create = false;
    } else {
      Vec3 point;
      if (!GetNodeWorldPos("_UnitPos", &point) && !GetNodeWorldPos("UnitPos", &point)) {
        last_work_time = now;
        return true;
      }
      Vec3 place{0, 0, 0};
      int direction = 0, bits = 0;
      if (!placed || !AttackInterface::FindExitDirection(&point, point.y, placed, &place, &direction, &bits)) {
        spawn_delay = kSpawnRetryDelay;
        last_work_time = now;
        return true;
      }
      request.x = static_cast<int>(place.x);
      // The ground plane is x and z in world vectors, but x and y in the creation request.
      request.y = static_cast<int>(place.z);
      request.direction = static_cast<uint8_t>(direction);
      request.carrier = -1;
    }
  }

  // Completion.
  const Entity* made = create ? theGameServer().CreateEntity(request) : nullptr;
  // Both steps are needed together: if the elapsed time stayed at the old total, the next entry
  // could count as finished at once.
  p.RemoveCreation(0, false);
  ClearProductionValues(p);
  last_work_time = now;
  theHud().refreshRequest = true;
  if (PlayerRecord* rec = thePlayerTable().get(p.owner)) {
    const int count = CountUnitsForLimit(p.owner);
    // A unit made here is in the count already; one a client still waits for is not.
    if (!made && create && CountsAgainstUnitLimit(item)) rec->unit_limit_count = count + 1;
  }
  theEngineServices().PlayRandomSound(item->sound_creation.refs, static_cast<unsigned>(item->sound_creation.count),
                                      nullptr);
  return true;
}

// Maps the done kinds 5, 6 and 7 to levels 1, 2 and 3, so kind 6 gives 2. Other kinds, a missing
// items net or a null item give 0.
int BuildingBase::GetProductUpgradeLevel(const UnitTemplate* item) const {
  const ItemsNet* net = OwnersItemsNet(props.owner);
  const int kind = net && item ? net->GetMaxDoneKind(item) : -1;
  return kind >= 5 && kind <= 7 ? kind - 4 : 0;
}

// Handles a click on one of three lists: 0 queues the item with the id in command, 1 picks the
// delivery target by index, 2 takes the entry at index off the queue.
void BuildingBase::OnProductionClick(int command, int listType, unsigned index) {
  EntityProps& p = props;
  switch (listType) {
    case 0: {
      const UnitTemplate* t = FindTemplateByItemId(static_cast<uint32_t>(command), TEMPLATE_UNIT);
      // Units are searched first, so a unit wins if a building has the same id.
      if (!t) t = FindTemplateByItemId(static_cast<uint32_t>(command), TEMPLATE_BUILDING);
      if (t) {
        // Leftover values must not count towards a new first entry. With entries already queued
        // they belong to the front one and have to stay.
        if (p.creations.empty()) ClearProductionValues(p);
        p.AddCreation(t, 1);
      }
      break;
    }
    case 1:
      p.creation_target = -1;
      // Index 0 stands for no target, and an index past the end has the same effect: the product
      // leaves by the exit.
      if (index > 0 && index < p.creation_targets.size()) p.creation_target = p.creation_targets[index];
      break;
    case 2:
      p.RemoveCreation(static_cast<int>(index), true);
      break;
    default:
      break;
  }
  theHud().refreshRequest = true;
}

// Rebuilds the sidebar's queue list. The research flag selects which cost record and level mark
// KindRecord gives for the entries.
void BuildingBase::FillQueueList(SidebarPage* page, bool research) {
  if (!page) return;
  const EntityProps& p = props;
  const ItemsNet* net = OwnersItemsNet(p.owner);
  const bool academy = TypeId() == kTypeAcademy;
  const int n = static_cast<int>(p.creations.size());
  page->SetListSize(1, n);
  std::string text, help;
  for (int i = 0; i < n; ++i) {
    const CreationEntry& entry = p.creations[static_cast<size_t>(i)];
    const UnitTemplate* t = entry.tmpl;
    // The list was already sized for every entry, so a skipped one keeps its row and later rows
    // still match their queue index.
    if (!t) continue;
    char mark = 'B';
    const ProductionCost& record = KindRecord(t, QueueKind(net, t, research), research, &mark);
    const auto tooltip = [&](int time) {
      if (academy)
        GetProductionTooltip(t, &text, &help, time);
      else
        GetTemplateTooltip(t, &text, &help, time);
    };
    const float time = static_cast<float>(UnitTemplate::GetCreationTime(record));
    // Writes the shared text and help without a remaining time. The front entry overwrites them
    // with its own time left, as it alone is being worked on.
    tooltip(-1);
    if (i == 0 && time > 0.0f) {
      const float elapsed = p.creation_resources[ELAPSED];
      tooltip(TruncToInt(time - elapsed));
      page->SetBarValue(1, elapsed / time);
    }
    const uint32_t icon = t->type_id == kTypeTechnology ? GetTechnologyItemId(t->name.c_str()) : t->item_id;
    page->SetListEntry(1, i, static_cast<int>(icon), text.c_str(), help.c_str());
    // A count is shown from two upwards; -1 stands for none.
    page->SetListValue(1, i, entry.count >= 2 ? entry.count : -1);
    page->SetListFlag(1, i, static_cast<uint8_t>(mark));
  }
}

// Gives the front entry's finished share, for example 0.25 for 5 of 20. With an empty queue *time
// is not written, so callers must set it beforehand.
float BuildingBase::GetProductionProgress(bool research, float* time) const {
  if (props.creations.empty() || !props.creations.front().tmpl) return 0.0f;
  const UnitTemplate* t = props.creations.front().tmpl;
  char mark = 0;
  const ProductionCost& record = KindRecord(t, QueueKind(OwnersItemsNet(props.owner), t, research), research, &mark);
  const float total = static_cast<float>(UnitTemplate::GetCreationTime(record));
  if (time) *time = total;
  return total == 0.0f ? 0.0f : props.creation_resources[ELAPSED] / total;
}

void BuildingBase::SetDefaultCreationTarget() {
  if (props.owner != thePlayerTable().local_player) return;
  // The reset comes before the type test, so a local building of another type also ends up without
  // a target.
  props.creation_target = -1;
  const int type = TypeId();
  if (type != kTypeLightWeaponFactory && type != kTypeHeavyWeaponFactory && type != kTypeStructuresFactory) return;
  Entity* target = FindEntityOfType(kTypeHarbor, props.owner, nullptr);
  // A harbor is preferred and the big airport is the second choice; with neither, products leave
  // by the exit.
  if (!target) target = FindEntityOfType(kTypeBigAirport, props.owner, nullptr);
  if (target) props.creation_target = static_cast<int>(target->props.id);
}
