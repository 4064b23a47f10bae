/*
 * Recharges, repairs and upgrades aircraft and ships out of the owner's energy, and runs the
 * panels of the buildings that do so. The big airport and the harbour share function templates
 * reached through BServiceHub: a timed tick serves the units inside, while opening the panel
 * rebuilds the cargo grid, which the service scan and later clicks read. The small airport instead
 * serves aircraft near its pad on command and is also limited by its own energy allowance. In a
 * network game the controlling machine announces each amount given, and that amount caps what the
 * other machines give.
 */
#include "buildings/BAirports.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "ai/EAIController.h"
#include "buildings/ItemsNet.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "gui/GuiServices.h"
#include "gui/GuiSidebar.h"
#include "gui/HudTextKeys.h"
#include "gui/MessageLines.h"
#include "gui/SidebarPage.h"
#include "net/GameServer.h"
#include "objects/Detection.h"
#include "objects/SightManager.h"
#include "render/ConstAnim.h"
#include "scenario/CommandFilter.h"
#include "scenario/EventManager.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "gui/UserPath.h"
#include "screens/UserPathOrders.h"
#include "services/CLogManager.h"
#include "services/GameConstants.h"
#include "services/NumberUtils.h"
#include "services/TextDatabase.h"
#include "sound/SoundManager.h"
#include "scenario/UserPaths.h"

namespace {

constexpr int kCmdGoOut = 0x200006C, kCmdSendAlongPath = 0x20000C5;
constexpr int kActionTab = 0x2000008, kCargoTab = 0x200000C, kUnitTab = 0x2000078;
// The network parameters: repair, recharge, upgrade.
constexpr int kMaxUpgradeLevel = 3;
// The target actions of the root's table.
constexpr int kActionRecharge = 9, kActionRepair = 10, kActionUpgrade = 11, kActionSelect = 12;
// The pending command modes the small airport's orders set.
constexpr int kModeRepair = 4, kModeRecharge = 5, kModeUpgrade = 9;
constexpr float kPadReach = 60.0f;
// This is compared with a squared distance, so the reach is 60 and no square root is needed.
constexpr float kShipReachSquared = 3600.0f;
// The grid fills three columns, although click indices keep the column in two bits and could name
// a fourth.
constexpr int kGridColumnsShown = 3;

PlayerRecord* OwnerOf(const Entity* e) { return thePlayerTable().get(e->props.owner); }

Entity* FindUnit(int id) { return id == -1 ? nullptr : theGameServer().FindEntityById(static_cast<uint32_t>(id)); }

// Fractions are cut off, so only whole energy is spent. A missing record gives 0, and the service
// functions rely on this: a positive amount proves that the record exists.
int EnergyStock(const PlayerRecord* rec) { return rec ? TruncToInt(rec->resources[RES_ENERGY]) : 0; }

// The constant is cut to an integer and held at 1 or more, because the repair code divides by it.
int RepairCost() { return std::max(1, static_cast<int>(Ant_RepairEnergyPerHealthPoint)); }

// The level the owner's tree has reached for the unit's template.
int ReachedLevel(const Entity* building, const Entity* unit) {
  // Without a record, an economy or a template the level is 0, which leaves UpgradeBy nothing to
  // give.
  PlayerRecord* rec = OwnerOf(building);
  return rec && rec->economy && unit->tmpl ? rec->economy->GetItemsNet()->GetUpgradeLevel(unit->tmpl) : 0;
}

bool UnitTypeIs(const Entity* u, int a, int b = -1) {
  return u && u->tmpl && (u->tmpl->unit_type == a || u->tmpl->unit_type == b);
}

bool MoveTypeIs(const Entity* u, int a, int b = -1) {
  return u && u->tmpl && (u->tmpl->move_type == a || u->tmpl->move_type == b);
}

bool IsShip(const Entity* u) { return UnitTypeIs(u, UNIT_WATER, UNIT_DEEP_WATER); }

// The unit's owner counts the building's owner among its allies.
bool ServesOwnerOf(const Entity* unit, const Entity* building) {
  const int owner = building->props.owner;
  if (unit->props.owner == owner) return true;
  // The owner number is checked first because shifting a 32-bit value by a negative count or by 32
  // and more is undefined.
  return owner >= 0 && owner < 32 && (SightManager::SideMask(unit->props.owner) & (1u << owner)) != 0;
}

// What the unit needs: recharge, repair, upgrade.
int ServiceValue(const Entity* building, Entity* u) {
  // The result is a set of bits, so one unit can need several services at once. Allied units may
  // be recharged and repaired, but an upgrade is offered only to the building owner's own units,
  // and only while the stock exceeds the price of one level.
  const EntityProps& p = u->props;
  int value = 0;
  if (p.energy < p.energy_max) value |= kServiceBitRecharge;
  if (p.health < p.health_max) value |= kServiceBitRepair;
  if (u->IsBelowMaxUpgrade() && p.owner == building->props.owner &&
      static_cast<float>(EnergyStock(OwnerOf(building))) > kUpgradeEnergyPerLevel)
    value |= kServiceBitUpgrade;
  return value;
}

void AddServiceTarget(TAIUnitList* list, const Entity* building, Entity* u) {
  // Units already in the list are passed over, as are the building itself and units of players who
  // don't count its owner as an ally.
  if (!u || u == building || list->Contains(u) || !ServesOwnerOf(u, building)) return;
  const int value = ServiceValue(building, u);
  if (value != 0) list->AddWithValue(u, value);
}

void LogServiceList(const TAIUnitList* list) {
  LogTai("\n Units for recharge and repair ... ");
  for (uint16_t i = 0; i < list->Count(); ++i)
    if (const Entity* u = list->Get(i)) LogTai("\n\t\t%s(%d)", u->tmpl ? u->tmpl->name.c_str() : "", list->GetValue(i));
}

bool ListHas(const TAIUnitList* list, Entity* target, int bit) {
  const int i = list->IndexOf(target);
  // IndexOf is negative for a unit that isn't listed, so the value is read only after that test.
  return i >= 0 && (list->GetValue(static_cast<uint16_t>(i)) & bit) != 0;
}

// The building's own open panel.
bool PanelIsOf(const Entity* e) {
  const GuiSidebar* panel = theHud().objectPanel;
  // A panel counts as the building's own either by its owner pointer or by the id it remembers.
  return panel && (panel->owner == e || panel->rememberedId == e->props.id);
}

void MarkPanel(const Entity* e) {
  if (PanelIsOf(e)) theHud().refreshRequest = true;
}

// Service kinds of a service order: repair, recharge, upgrade.
constexpr int kServiceRepair = 11, kServiceRecharge = 12, kServiceUpgrade = 13;

// The steering machine tells the peers what the service gave; they give the same amount.
void AnnounceService(BuildingBase* b, int kind, int unitId, int amount) {
  // Sent only by the machine that controls the building, which keeps the peers from announcing the
  // same service back. A negative amount goes out as 0.
  GameServer& server = theGameServer();
  if (server.NetworkGameActive && b->ControlledHere())
    server.SendServiceOrder(b->props.id, static_cast<uint32_t>(unitId), std::max(amount, 0), kind);
}

// On a peer that received the service, the amount given there bounds it here.
int ReceivedBound(const BuildingBase* b, int amount, int computed) {
  // With 12 announced, a peer that works out 20 gives 12, and one that works out 9 gives 9. A
  // negative amount, as local callers pass, leaves the computed value alone.
  return theGameServer().NetworkGameActive && !b->ControlledHere() && amount >= 0 ? std::min(amount, computed)
                                                                                    : computed;
}

// Turns the id carried by a panel callback back into the building. The result is null if the
// building is gone, is of another type, or its panel is no longer the open one, so late clicks are
// dropped.
template <class T>
T* BuildingOf(GuiSidebar* panel, void* data) {
  const auto id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
  auto* b = dynamic_cast<T*>(theGameServer().FindEntityById(id));
  return b && panel && panel == theHud().objectPanel && PanelIsOf(b) ? b : nullptr;
}

std::string InfoOf(Entity* u) {
  std::string info;
  u->GetInfoText(&info);
  return info;
}

int ItemIdOf(const Entity* u) { return u->tmpl ? static_cast<int>(u->tmpl->item_id) : 0; }

void SetUnitEntry(SidebarPage* page, int row, int index, Entity* u) {
  const std::string info = InfoOf(u);
  page->SetListEntry(row, index, ItemIdOf(u), info.empty() ? nullptr : info.c_str(), nullptr);
}

// The HUD texts of a command, or of an icon command from 0x20000A0 on.
void SetCommandEntry(SidebarPage* page, int row, int index, int id) {
  constexpr int kIconCommands = 0x20000A0;
  // From this id on, the text index is the distance from 0x20000A0: the path command 0x20000C5
  // reads entry 37.
  if (id >= kIconCommands)
    page->SetListEntry(row, index, id, HudText(kHudIconTexts, id - kIconCommands, false),
                       HudText(kHudIconTexts, id - kIconCommands, true));
  else
    page->SetListEntry(row, index, id, GetCommandText(id), GetCommandHelpText(id));
}

void ClearExtraButton(GuiSidebar* panel, int n) {
  panel->SetExtraButtonIcon(n, SidebarPage::kEmptyCommand);
  panel->SetExtraButtonTooltip(n, "");
  panel->SetExtraButtonHelpText(n, "");
}

// ---- What the big airport and the harbour share ----

template <class T>
constexpr bool kIsHarbour = std::is_same_v<T, BHarbor>;

// The units the service tick serves: aircraft in the airport, ships (by movement) in the harbour.
template <class T>
bool ServedInside(const Entity* u) {
  if constexpr (kIsHarbour<T>)
    return MoveTypeIs(u, MOVE_SMALL_WATER, MOVE_WATER);
  else
    return UnitTypeIs(u, UNIT_AIR);
}

// Units of the building's own kind, which are no transfer candidates without a carrier.
template <class T>
bool OwnKind(const Entity* u) {
  if constexpr (kIsHarbour<T>)
    return IsShip(u);
  else
    return UnitTypeIs(u, UNIT_AIR);
}

// Only the harbour has ships waiting outside. The compile-time branch lets the shared code ask
// either building, although the airport lacks the harbour's members.
template <class T>
int NearbyCount(const T* b) {
  if constexpr (kIsHarbour<T>)
    return b->nearby_count;
  else
    return (void)b, 0;
}

template <class T>
Entity* NearbyAt(const T* b, int i) {
  if constexpr (kIsHarbour<T>)
    return b->nearby_ships[static_cast<size_t>(i)];
  else
    return (void)b, (void)i, nullptr;
}

// A pointer the panel kept is only used while the building still lists it: the unit may be gone.
template <class T>
bool StillListed(const T* b, const Entity* u) {
  // The pointer may name a unit that no longer exists, so it is only compared here and not
  // followed.
  if (!u) return false;
  const std::vector<Entity*>& inside = b->props.cargo;
  if (std::find(inside.begin(), inside.end(), u) != inside.end()) return true;
  bool waiting = false;
  for (int i = 0; i < NearbyCount(b); ++i) waiting |= NearbyAt(b, i) == u;
  if (!waiting) return false;
  // A waiting ship may have died since: it must still stand in its owner's list.
  const PlayerRecord* rec = OwnerOf(b);
  for (const Entity* e = rec ? rec->first_entity : nullptr; e; e = e->next)
    if (e == u) return true;
  return false;
}

// Serves the units inside about once a second. The first pass only records the time. While the
// building is switched off, unconnected or run by another machine, the time still moves on, so no
// service piles up for later.
template <class T>
void ServiceTick(T* b, float now) {
  const EntityProps& p = b->props;
  const bool here = !theGameServer().NetworkGameActive || b->ControlledHere();
  if (b->last_service_time > 0.0f && p.work_state && b->state == Working && p.energy_connected && p.tube_connected &&
      here) {
    const float dt = now - b->last_service_time;
    // The time since the last pass accumulates until a whole second has passed.
    if (dt < 1.0f) return;
    // The amounts grow with the real time passed: at a speed of 10 per second, 1.5 seconds give
    // 15. The cut-off fraction is not carried into the next pass.
    const int repair = TruncToInt(dt * AirportHarborRepairSpeed);
    const int recharge = TruncToInt(dt * AirportHarborRechargeSpeed);
    const std::vector<Entity*> inside = p.cargo;  // a service may reorder the cargo
    for (Entity* u : inside) {
      if (!ServedInside<T>(u)) continue;
      const int id = static_cast<int>(u->props.id);
      // The upgrade comes first and so has first claim on the energy; repair and recharge then
      // read what is left of the stock. The -1 asks for as many levels as can be paid for.
      if (u->IsBelowMaxUpgrade()) {
        b->Upgrade(id, -1);
        MarkPanel(b);
      }
      if (u->props.health < u->props.health_max) {
        b->Repair(id, repair);
        MarkPanel(b);
      }
      if (u->props.energy < u->props.energy_max) {
        b->Recharge(id, recharge);
        MarkPanel(b);
      }
    }
  }
  b->last_service_time = now;
}

// Gives the smallest of the amount asked for, the whole energy in stock and what the unit lacks.
// Asked for 20 with 12 in stock and 30 missing, it gives 12 and takes 12 from the owner. The
// amount really given is what gets announced.
template <class T>
void RechargeUnit(T* b, int targetId, int amount) {
  Entity* u = FindUnit(targetId);
  if (!u) return;
  PlayerRecord* rec = OwnerOf(b);
  amount = std::min(amount, std::min(EnergyStock(rec), u->props.energy_max - u->props.energy));
  if (amount > 0) {
    u->props.energy += amount;
    rec->resources[RES_ENERGY] -= static_cast<float>(amount);
  }
  AnnounceService(b, kServiceRecharge, targetId, amount);
  b->UpdateLowWarnings();
}

// Works like RechargeUnit, but one health point costs RepairCost energy. With 25 in stock and a
// cost of 3, at most 8 points are given and 24 energy is drawn.
template <class T>
void RepairUnit(T* b, int targetId, int amount) {
  Entity* u = FindUnit(targetId);
  if (!u) return;
  PlayerRecord* rec = OwnerOf(b);
  const int cost = RepairCost();
  amount = std::min(amount, std::min(EnergyStock(rec) / cost, u->props.health_max - u->props.health));
  if (amount > 0) {
    u->props.health += amount;
    rec->resources[RES_ENERGY] -= static_cast<float>(amount * cost);
  }
  AnnounceService(b, kServiceRepair, targetId, amount);
  b->UpdateLowWarnings();
}

// levels: what the stock (or the pad's allowance) pays for; the levels given.
int UpgradeBy(Entity* u, int affordable, int reached, PlayerRecord* rec) {
  // The tree and the stock both limit the levels: if 5 can be paid for, the tree has reached 2 and
  // the unit is at 1, one level is given. A unit already at the reached level gets 0 and costs
  // nothing.
  const int levels = std::min(affordable, reached - u->props.upgrade);
  if (levels <= 0 || !rec) return 0;
  rec->resources[RES_ENERGY] -= kUpgradeEnergyPerLevel * static_cast<float>(levels);
  u->props.upgrade = std::min(u->props.upgrade + levels, kMaxUpgradeLevel);
  EventManager::OnUnitUpgraded(u);
  return levels;
}

// The stock is divided by the price of a level and cut, so 1.9 levels' worth of energy pays for
// one. A received amount can lower that number but not raise it.
template <class T>
void UpgradeUnit(T* b, int targetId, int amount) {
  Entity* u = FindUnit(targetId);
  if (!u) return;
  PlayerRecord* rec = OwnerOf(b);
  const int affordable = TruncToInt(static_cast<float>(EnergyStock(rec)) / kUpgradeEnergyPerLevel);
  const int levels = UpgradeBy(u, ReceivedBound(b, amount, affordable), ReachedLevel(b, u), rec);
  AnnounceService(b, kServiceUpgrade, targetId, levels);
}

// Builds the service list from the cargo grid, so RebuildGrid has to run before it. Units that
// found no place in the grid are not listed.
template <class T>
void ScanGrid(T* b) {
  b->service_list->Clear();
  if constexpr (kIsHarbour<T>) {
    // A harbour that receives no energy ends with an empty list, and CanRecharge, CanRepair and
    // CanUpgrade then refuse every unit.
    if (b->props.energy_received == 0.0f) {
      LogServiceList(b->service_list.get());
      return;
    }
  }
  for (Entity* u : b->cargo_grid) {
    if (!u) continue;
    const bool candidate = kIsHarbour<T> ? MoveTypeIs(u, MOVE_SMALL_WATER, MOVE_WATER) : MoveTypeIs(u, MOVE_AIR);
    if (candidate) AddServiceTarget(b->service_list.get(), b, u);
  }
  LogServiceList(b->service_list.get());
}

// The cargo grid from the units at hand: three a row, the airport's carrying aircraft, or the
// harbour's waiting ships and its carrying ships inside; then the carrier is found again by id.
template <class T>
void RebuildGrid(T* b) {
  // Old pointers are dropped before anything is looked up, because the units they name may be
  // gone. Of the earlier selection only the carrier's id is kept.
  b->cargo_grid.fill(nullptr);
  std::vector<Entity*> units;
  if constexpr (kIsHarbour<T>) {
    b->ScanNearbyShips();
    for (int i = 0; i < b->nearby_count; ++i) units.push_back(b->nearby_ships[static_cast<size_t>(i)]);
  }
  for (Entity* u : b->props.cargo)
    if (u && (kIsHarbour<T> ? IsShip(u) : UnitTypeIs(u, UNIT_AIR)) && u->props.cargo_capacity > 0) units.push_back(u);
  // Units beyond the grid's places are left out; the harbour's waiting ships come first and so
  // have priority.
  const size_t shown = std::min(units.size(), static_cast<size_t>(kGridColumnsShown * kCargoGridRows));
  for (size_t n = 0; n < shown; ++n) {
    const size_t column = n % kGridColumnsShown, row = n / kGridColumnsShown;
    // The array is stored column by column while the units are dealt out row by row: unit 4 goes
    // to column 1, row 1, which is element kCargoGridRows + 1.
    b->cargo_grid[column * kCargoGridRows + row] = units[n];
  }
  b->selected_carrier = nullptr;
  b->selected_column = b->selected_row = -1;
  Entity* carrier = FindUnit(b->selected_carrier_id);
  for (int c = 0; carrier && c < kCargoGridColumns; ++c)
    for (int r = 0; r < kCargoGridRows; ++r)
      if (b->cargo_grid[static_cast<size_t>(c * kCargoGridRows + r)] == carrier) {
        b->selected_carrier = carrier;
        b->selected_column = c;
        b->selected_row = r;
      }
  // A selected carrier that isn't in the new grid loses its id too; otherwise later clicks would
  // still load units into it.
  if (!b->selected_carrier) b->selected_carrier_id = -1;
}

// Lists the units a click can move. With a carrier selected these are the units it has room for.
// Without one they are the units inside that aren't of the building's own kind, plus the waiting
// ships.
template <class T>
void FillTransferList(T* b) {
  b->transfer_count = 0;
  auto add = [b](Entity* u) {
    // Units past the array's size are silently left out.
    if (b->transfer_count < kMaxListedUnits) b->transfer[static_cast<size_t>(b->transfer_count++)] = u;
  };
  Entity* carrier = b->selected_carrier;
  for (Entity* u : b->props.cargo) {
    if (!u || u == carrier) continue;
    if (carrier ? carrier->HasCargoSpaceFor(u->tmpl) : !OwnKind<T>(u)) add(u);
  }
  for (int i = 0; i < NearbyCount(b); ++i) {
    Entity* u = NearbyAt(b, i);
    if (u && u != carrier && (!carrier || carrier->HasCargoSpaceFor(u->tmpl))) add(u);
  }
}

template <class T>
void FillGridCommands(const T* b, SidebarPage* page, bool highlight) {
  for (int c = 0; c < kGridColumnsShown; ++c)
    for (int r = 0; r < kCargoGridRows; ++r) {
      Entity* u = b->cargo_grid[static_cast<size_t>(c * kCargoGridRows + r)];
      if (!u) continue;
      const std::string info = InfoOf(u);
      page->SetCommand(c, r, ItemIdOf(u), info.empty() ? nullptr : info.c_str(), nullptr);
    }
  if (highlight && b->selected_carrier) page->SetCommandHighlight(b->selected_column, b->selected_row, 1);
}

template <class T>
void FillPages(T* b, GuiSidebar* panel) {
  // The transport buildings always offer their switch and tube connection, as the factories do,
  // unless the demolition is asked.
  b->ShowExtraButtons(panel, BuildingBase::kFactoryPanel);
  b->demolish_asked = 0;
  // The grid is rebuilt first: its pointers from an earlier panel may name units that are gone.
  RebuildGrid(b);

  // The order of adding matters: OnActionPageClick reaches the action page as page 0, and
  // OnCargoPageClick remembers its own page as tab 1.
  auto* action = new SidebarPage;
  BuildingBase::AddTab(panel, panel->AddPage(action), kActionTab, "ua_actiontab");
  auto* cargo = new SidebarPage;
  BuildingBase::AddTab(panel, panel->AddPage(cargo), kCargoTab, "ua_cargotab");

  const int nearby = NearbyCount(b);
  const int inside = static_cast<int>(b->props.cargo.size());
  action->SetListSize(1, nearby + inside);
  // Waiting ships take empty entries ahead of the units inside. OnActionPageClick subtracts the
  // same number to get back to the cargo index.
  for (int i = 0; i < nearby; ++i) action->SetListEntry(1, i, SidebarPage::kEmptyCommand, nullptr, nullptr);
  for (int i = 0; i < inside; ++i)
    if (Entity* u = b->props.cargo[static_cast<size_t>(i)]) SetUnitEntry(action, 1, nearby + i, u);
  FillGridCommands(b, action, false);
  action->SetListSize(0, 2);
  SetCommandEntry(action, 0, 0, kCmdGoOut);
  SetCommandEntry(action, 0, 1, kCmdSendAlongPath);
  action->SetListSelection(0, b->action_mode);

  FillGridCommands(b, cargo, true);
  Entity* carrier = b->selected_carrier;
  const int carried = carrier ? static_cast<int>(carrier->props.cargo.size()) : 0;
  cargo->SetListSize(0, carried);
  for (int i = 0; i < carried; ++i)
    if (Entity* u = carrier->props.cargo[static_cast<size_t>(i)]) SetUnitEntry(cargo, 0, i, u);
  // Needs the carrier that RebuildGrid has just found again, since the list depends on the room in
  // it.
  FillTransferList(b);
  cargo->SetListSize(1, b->transfer_count);
  for (int i = 0; i < b->transfer_count; ++i) SetUnitEntry(cargo, 1, i, b->transfer[static_cast<size_t>(i)]);
}

// Every point of every user path that names the building sends the unit off along that path.
template <class T>
void SendAlongUserPath(T* b, Entity* unit) {
  // Walks a copy of the list, so the loop itself isn't disturbed if the orders given inside it
  // change the original.
  const std::vector<UserPath*> paths = theUserPaths().paths;
  for (UserPath* path : paths) {
    if (!path) continue;
    for (size_t j = 0; j < path->points.size(); ++j) {
      const UserPathPoint* point = path->points[j];
      if (!point || point->building_id != static_cast<int>(b->props.id)) continue;
      auto* list = new TAIUnitList(TAIUnitList::kWithValues);
      list->AddWithValue(unit, 1);
      // The unit is sent out of the building before the path is assigned to it.
      theGameServer().SendEntityOut(b, unit->props.id);
      AssignUserPath(list, path, j != 0, nullptr, nullptr, true);
    }
  }
  theHud().refreshRequest = true;
}

// Mode 0 sends the unit out, any other mode sends it along the user paths that name this building.
template <class T>
void ActOnUnit(T* b, Entity* unit) {
  if (!unit) return;
  if (b->action_mode == 0) {
    // The unit leaves its path groups before it goes out, so a path it followed earlier no longer
    // holds it.
    RemoveUnitFromPathGroups(unit);
    // A waiting ship from the harbour's grid is already outside, so for it there is nothing to
    // send.
    if (b->props.IsInside(static_cast<int>(unit->props.id))) theGameServer().SendEntityOut(b, unit->props.id);
    theHud().refreshRequest = true;
  } else {
    SendAlongUserPath(b, unit);
  }
}

// The low two bits of the index are the column and the rest is the row: index 6 is column 2, row
// 1. The result is null for an empty cell, a row outside the grid, or a unit the building no
// longer lists.
template <class T>
Entity* GridCell(const T* b, int index) {
  const int column = index & 3, row = index >> 2;
  if (index < 0 || row >= kCargoGridRows) return nullptr;
  Entity* u = b->cargo_grid[static_cast<size_t>(column * kCargoGridRows + row)];
  return StillListed(b, u) ? u : nullptr;
}

// Kind 0 picks a carrier in the grid, kind 1 moves a unit from that carrier into the building, and
// kind 2 moves a listed unit into the carrier. Each click asks for a refresh, since the lists may
// no longer match.
template <class T>
void OnCargoPageClick(T* b, int kind, int a) {
  GameServer& server = theGameServer();
  if (kind == 0) {
    const int column = a & 3, row = a >> 2;
    // A second click on the selected carrier deselects it.
    if (column == b->selected_column && row == b->selected_row) {
      b->selected_carrier = nullptr;
      b->selected_carrier_id = -1;
    } else {
      Entity* u = GridCell(b, a);
      b->selected_carrier = u;
      // The id is what lasts: RebuildGrid uses it to find the carrier again and sets the column
      // and row from it.
      b->selected_carrier_id = u ? static_cast<int>(u->props.id) : -1;
    }
  } else if (kind == 1) {
    // Looked up by id rather than through selected_carrier, because the carrier may have been lost
    // since the panel was filled.
    Entity* carrier = FindUnit(b->selected_carrier_id);
    if (carrier && a >= 0 && a < static_cast<int>(carrier->props.cargo.size())) {
      Entity* u = carrier->props.cargo[static_cast<size_t>(a)];
      if (u && b->HasCargoSpaceFor(u->tmpl)) server.ChangeCarrier(u, b, carrier);
    }
  } else if (kind == 2 && a >= 0 && a < b->transfer_count) {
    Entity* u = b->transfer[static_cast<size_t>(a)];
    if (StillListed(b, u)) {
      const bool inside = b->props.IsInside(static_cast<int>(u->props.id));
      Entity* carrier = FindUnit(b->selected_carrier_id);
      if (carrier) {
        // The last argument is the carrier the unit leaves; for a ship waiting outside there is
        // none, hence null.
        if (carrier->HasCargoSpaceFor(u->tmpl)) server.ChangeCarrier(u, carrier, inside ? b : nullptr);
      } else if (inside) {
        // With no carrier selected, a click on a unit inside sends it out, while a click on a
        // waiting ship does nothing.
        server.SendEntityOut(b, u->props.id);
      }
    }
  }
  b->props.last_tab = 1;
  theHud().refreshRequest = true;
}

// Kind 1 chooses what later clicks do: 0 lets a unit out, 1 sends it along its path. Kind 2 acts
// on a unit in the cargo list and kind 0 on one in the grid, both through ActOnUnit.
template <class T>
void OnActionPageClick(T* b, int kind, int a) {
  if (kind == 1) {
    if (a != 0 && a != 1) return;
    b->action_mode = a;
    if (SidebarPage* page = theHud().objectPanel->GetPage(0)) page->SetListSelection(0, a);
    b->props.last_tab = 0;
    theHud().refreshRequest = true;
  } else if (kind == 2) {
    const int i = a - NearbyCount(b);  // the waiting ships' entries do nothing
    if (i < 0 || i >= static_cast<int>(b->props.cargo.size())) return;
    ActOnUnit(b, b->props.cargo[static_cast<size_t>(i)]);
  } else if (kind == 0) {
    ActOnUnit(b, GridCell(b, a));
  }
}

// Sends a click to the handler of its page. The page is identified by its tab icon rather than its
// number, and the number is stored so that a rebuilt panel can return to it.
template <class T>
int PanelCommand(GuiSidebar* panel, int page, int kind, int index, void* data) {
  T* b = BuildingOf<T>(panel, data);
  if (!b) return 0;
  b->props.last_tab = static_cast<uint8_t>(page);
  const int tab = panel->GetTabId(page) & ~1;  // a tab not shown carries the odd icon
  if (tab == kCargoTab)
    OnCargoPageClick(b, kind, index);
  else if (tab == kActionTab)
    OnActionPageClick(b, kind, index);
  return 0;
}

}  // namespace

// ---- BServiceHub ----

template <class T>
void BServiceHub<T>::DoWork(float now) {
  // The cast down to T is valid because the two instantiations below are the base classes of
  // BBigAirport and BHarbor themselves.
  ServiceTick(static_cast<T*>(this), now);
}

template <class T>
void BServiceHub<T>::BuildActionPanel() {
  // A building still under construction shows the construction panel instead, unless it came ready
  // made.
  if (state != Working && !IsReadyMade()) {
    BuildConstructionPanel();
    return;
  }
  GuiSidebar* panel = OpenPanel();
  FillPages(static_cast<T*>(this), panel);
  // Comes after FillPages because the scan reads the grid rebuilt there.
  ScanServiceTargets();
  FinishPanel(panel, OnPanelCommand);
}

template <class T>
void BServiceHub<T>::ScanServiceTargets() {
  ScanGrid(static_cast<T*>(this));
}

template <class T>
bool BServiceHub<T>::CanRecharge(Entity* target) {
  return ListHas(service_list.get(), target, kServiceBitRecharge);
}

template <class T>
bool BServiceHub<T>::CanRepair(Entity* target) {
  return ListHas(service_list.get(), target, kServiceBitRepair);
}

template <class T>
bool BServiceHub<T>::CanUpgrade(Entity* target) {
  return ListHas(service_list.get(), target, kServiceBitUpgrade);
}

template <class T>
void BServiceHub<T>::Recharge(int targetId, int amount) {
  RechargeUnit(static_cast<T*>(this), targetId, amount);
}

template <class T>
void BServiceHub<T>::Repair(int targetId, int amount) {
  RepairUnit(static_cast<T*>(this), targetId, amount);
}

template <class T>
void BServiceHub<T>::Upgrade(int targetId, int amount) {
  UpgradeUnit(static_cast<T*>(this), targetId, amount);
}

template <class T>
int BServiceHub<T>::OnPanelCommand(GuiSidebar* panel, int page, int kind, int index, void* data) {
  return PanelCommand<T>(panel, page, kind, index, data);
}

// The member bodies live in this source file, so both buildings must be instantiated here for
// other files to link against them.
template class BServiceHub<BBigAirport>;
template class BServiceHub<BHarbor>;

// ---- BBigAirport ----

bool BBigAirport::HasCargoSpaceFor(const UnitTemplate* t) {
  // Ships are refused before the general test for room, so free space alone never lets one in.
  if (!t || t->unit_type == UNIT_WATER || t->unit_type == UNIT_DEEP_WATER) return false;
  return BuildingBase::HasCargoSpaceFor(t);
}

// ---- BHarbor ----

Vec3 BHarbor::ServicePoint() const {
  // Starts from the building's position; the map's y becomes z here and the height becomes y. The
  // node's offset then moves x and z only. Without a mesh or a "ship_center" node the building's
  // own position is returned.
  Vec3 point = {static_cast<float>(props.x), static_cast<float>(props.height), static_cast<float>(props.y)};
  const ConstAnim* model = props.mesh;
  const int node = model ? model->find_node("ship_center") : -1;
  if (node < 0) return point;
  Vec3 offset = {0, 0, 0};
  model->node_position(&offset, &props.orientation, node, static_cast<int>(props.frame), props.pose);
  point.x += offset.x;
  point.z += offset.z;
  return point;
}

// Collects the owner's ships that aren't being carried and lie within 60 of the service point,
// until the array is full. The limit itself is outside: offsets of 36 and 48 give 1296 + 2304 =
// 3600 and the ship is not taken.
void BHarbor::ScanNearbyShips() {
  nearby_count = 0;
  const PlayerRecord* rec = OwnerOf(this);
  if (!rec) return;
  const Vec3 at = ServicePoint();
  for (Entity* e = rec->first_entity; e && nearby_count < kMaxListedUnits; e = e->next) {
    if (!IsShip(e) || e->props.transp_id != -1) continue;
    const float dx = static_cast<float>(e->props.x) - at.x, dz = static_cast<float>(e->props.y) - at.z;
    if (dx * dx + dz * dz < kShipReachSquared) nearby_ships[static_cast<size_t>(nearby_count++)] = e;
  }
}

// ---- BSmallAirport ----

BSmallAirport::BSmallAirport() : service_list(std::make_unique<TAIUnitList>(TAIUnitList::kWithValues)) {
  flags |= kBuildingReadyMade;
}
BSmallAirport::~BSmallAirport() = default;

void BSmallAirport::RegisterCommands() {
  // Clearing first keeps a repeated call from listing the commands twice.
  ClearCommands();
  for (int id : {kCmdServiceRepair, kCmdServiceUpgrade, kCmdServiceRecharge}) AddPrimaryCommand(id);
}

// Only chooses the mode; the service itself happens later in ExecuteTargetAction, once a target is
// given. Without energy the player gets a message and the mode set before stays.
void BSmallAirport::OnCommand(int command) {
  int mode = 0;
  switch (command) {
    case kCmdServiceRepair:
      mode = kModeRepair;
      break;
    case kCmdServiceUpgrade:
      mode = kModeUpgrade;
      break;
    case kCmdServiceRecharge:
      mode = kModeRecharge;
      break;
    default:
      return;
  }
  const PlayerRecord* rec = OwnerOf(this);
  if (!rec || rec->resources[RES_ENERGY] == 0.0f) {
    theMessageLines().AddLine(theTextDatabase().GetText("war_noenergyinhq"), -1.0f, -1.0f, -1, false, false);
    return;
  }
  pending_command = mode;
}

int BSmallAirport::GetFriendlyTargetAction(Entity* target) {
  return target && target->props.owner == thePlayerTable().local_player ? kActionSelect : 0;
}

// Carries out the action that GetTargetAction reports for the target. The Can tests read the list
// from the last ScanServiceTargets, while the amounts are worked out afresh; the -1 says that no
// amount was received from another machine.
void BSmallAirport::ExecuteTargetAction(Entity* target) {
  if (!target) return;
  const int id = static_cast<int>(target->props.id);
  switch (GetTargetAction(target)) {
    case kActionRecharge:
      if (CanRecharge(target)) Recharge(id, -1);
      return;
    case kActionRepair:
      if (CanRepair(target)) Repair(id, -1);
      return;
    case kActionUpgrade:
      if (CanUpgrade(target)) Upgrade(id, -1);
      return;
    case kActionSelect:
      SelectEntity(false, nullptr);
      return;
    default:
      return;
  }
}

// Looks through every player's aircraft, not just the owner's, as allied ones may be served too.
// An aircraft must be detected by the local player's side and stand no more than 60 from the pad.
void BSmallAirport::ScanServiceTargets() {
  service_list->Clear();
  PlayerTable& players = thePlayerTable();
  const uint32_t observers = SightManager::SideMask(players.local_player);
  const Vec3 pad = {static_cast<float>(props.x), static_cast<float>(props.height), static_cast<float>(props.y)};
  for (int p = 0; p < players.count; ++p)
    for (Entity* e = players.records[p].first_entity; e; e = e->next) {
      if (!UnitTypeIs(e, UNIT_AIR) || !IsDetectedBy(e, observers)) continue;
      if (e->DistanceToPoint(&pad, false) > kPadReach) continue;
      AddServiceTarget(service_list.get(), this, e);
    }
  LogServiceList(service_list.get());
}

bool BSmallAirport::CanRecharge(Entity* target) { return ListHas(service_list.get(), target, kServiceBitRecharge); }
bool BSmallAirport::CanRepair(Entity* target) { return ListHas(service_list.get(), target, kServiceBitRepair); }
bool BSmallAirport::CanUpgrade(Entity* target) { return ListHas(service_list.get(), target, kServiceBitUpgrade); }

// The pad pays from the owner's energy and from its own allowance for the turn; the amount asked
// for is not used.
void BSmallAirport::Recharge(int targetId, int given) {
  Entity* u = FindUnit(targetId);
  PlayerRecord* rec = OwnerOf(this);
  if (!u || !rec) return;
  // At most half the stock goes into one recharge. With 100 energy, an allowance of 30 and 50
  // missing the unit gets 30; with 40 energy it gets 20.
  const float energy = rec->resources[RES_ENERGY];
  const int amount = ReceivedBound(this, given, std::min(u->props.energy_max - u->props.energy,
                                                         TruncToInt(std::min(energy / 2.0f, props.service_energy))));
  // Announced before the early return, so a service that gave nothing is reported as 0.
  AnnounceService(this, kServiceRecharge, targetId, amount);
  if (amount <= 0) return;
  u->props.energy += amount;
  rec->resources[RES_ENERGY] -= static_cast<float>(amount);
  props.service_energy -= static_cast<float>(amount);
}

void BSmallAirport::Repair(int targetId, int given) {
  Entity* u = FindUnit(targetId);
  PlayerRecord* rec = OwnerOf(this);
  if (!u || !rec) return;
  const int cost = RepairCost();
  // The smaller of stock and allowance is the budget, and half of it may be spent: a budget of 60
  // at a cost of 3 gives up to 10 points and draws 30. The same sum is then taken from both.
  const float budget = std::min(rec->resources[RES_ENERGY], props.service_energy);
  const int amount = ReceivedBound(this, given, std::min(u->props.health_max - u->props.health,
                                                         TruncToInt(budget / static_cast<float>(cost) / 2.0f)));
  AnnounceService(this, kServiceRepair, targetId, amount);
  if (amount <= 0) return;
  u->props.health += amount;
  rec->resources[RES_ENERGY] -= static_cast<float>(amount * cost);
  props.service_energy -= static_cast<float>(amount * cost);
}

// The smaller of stock and allowance decides how many whole levels can be paid for; UpgradeBy then
// applies the tree's limit and takes the price from the stock.
void BSmallAirport::Upgrade(int targetId, int given) {
  Entity* u = FindUnit(targetId);
  PlayerRecord* rec = OwnerOf(this);
  if (!u || !rec) return;
  const float budget = std::min(rec->resources[RES_ENERGY], props.service_energy);
  const int levels =
      UpgradeBy(u, ReceivedBound(this, given, TruncToInt(budget / kUpgradeEnergyPerLevel)), ReachedLevel(this, u), rec);
  AnnounceService(this, kServiceUpgrade, targetId, levels);
}

void BSmallAirport::BuildActionPanel() {
  GuiSidebar* panel = OpenPanel();
  ShowExtraButtons(panel, kWorkingPanel);
  // No switching (it cannot be switched) and no tube button.
  if (!demolish_asked) ClearExtraButton(panel, 1);
  // Renews the service list each time the panel opens, so the Can tests refer to the aircraft now
  // at the pad.
  ScanServiceTargets();
  auto* page = new SidebarPage;
  AddTab(panel, panel->AddPage(page), kUnitTab, "ua_unittab");
  const std::vector<int>* lists[2] = {&props.primary_commands, &props.secondary_commands};
  for (int row = 0; row < 2; ++row) {
    const std::vector<int>& ids = *lists[row];
    // Primary commands fill the first row and secondary ones the second; commands beyond the
    // grid's columns are not shown.
    for (size_t c = 0; c < ids.size() && c < static_cast<size_t>(kCargoGridColumns); ++c) {
      const int id = ids[c];
      // Only ids in this range are given a name and help text; others are placed without either.
      const bool named = id >= 0x2000040 && id <= 0x200007F;
      page->SetCommand(static_cast<int>(c), row, id, named ? GetCommandText(id) : nullptr,
                       named ? GetCommandHelpText(id) : nullptr);
    }
  }
  FinishPanel(panel, OnPanelCommand);
}

// Handles a click on the command grid, where kind and index together locate the command. The
// filter is asked before the event, the sound and the command, so a click it forbids does no more
// than store the tab.
int BSmallAirport::OnPanelCommand(GuiSidebar* panel, int page, int kind, int index, void* data) {
  BSmallAirport* b = BuildingOf<BSmallAirport>(panel, data);
  SidebarPage* shown = b ? panel->GetPage(page) : nullptr;
  if (!shown) return 0;
  b->props.last_tab = static_cast<uint8_t>(page);
  const int command = shown->GetCommand(kind, index);
  if (!theCommandFilter().Allows(command)) return 0;
  EventManager::OnButtonPressed(command);
  theSoundManager().PlayEffect("m_click_list.wav", 0, nullptr, nullptr);
  b->OnCommand(command);
  return 0;
}
