#pragma once
// The big airport, the harbour and the small airport: the buildings that serve units with the
// owner's energy. The big airport holds aircraft and the harbour ships; both repair, recharge and
// upgrade the units inside once a second, move units between themselves and a carrier inside,
// unload them or send them along a user path. The small airport is a landing pad that serves an
// air unit near it on the player's order, within its service allowance.
#include <array>
#include <cstdint>
#include <memory>

#include "ai/TAIUnitList.h"
#include "buildings/BuildingBase.h"

class GuiSidebar;

// The service list's value bits.
constexpr int kServiceBitRecharge = 1, kServiceBitRepair = 2, kServiceBitUpgrade = 4;
// What one level of upgrade costs in energy.
constexpr float kUpgradeEnergyPerLevel = 70.0f;
// The lists of units the panel builds from the world hold at most this many.
constexpr int kMaxListedUnits = 256;

// The panel pages' grid: 4 columns x 16 rows, cell (c, r) at c * 16 + r; the pages fill three
// columns.
constexpr int kCargoGridColumns = 4, kCargoGridRows = 16, kCargoGridCells = 64;

// What the big airport and the harbour share: the cargo grid of carriers, the transfers between
// them and the building, and the service of the units inside. T is the building's own class.
template <class T>
class BServiceHub : public BuildingBase {
 public:
  BServiceHub() : service_list(std::make_unique<TAIUnitList>(TAIUnitList::kWithValues)) {}

  void DoWork(float now) override;
  void BuildActionPanel() override;
  void ScanServiceTargets() override;
  bool CanRecharge(Entity* target) override;
  bool CanRepair(Entity* target) override;
  bool CanUpgrade(Entity* target) override;
  void Recharge(int targetId, int amount) override;
  void Repair(int targetId, int amount) override;
  void Upgrade(int targetId, int amount) override;
  // The panel's clicks; data is the building's id.
  static int OnPanelCommand(GuiSidebar* panel, int page, int kind, int index, void* data);

  std::array<Entity*, kCargoGridCells> cargo_grid{};
  int selected_column = -1, selected_row = -1;
  Entity* selected_carrier = nullptr;
  int selected_carrier_id = -1;  // kept across panel rebuilds
  int action_mode = 0;           // 0 unload, 1 send along a user path
  std::unique_ptr<TAIUnitList> service_list;
  std::array<Entity*, kMaxListedUnits> transfer{};
  int transfer_count = 0;
  float last_service_time = -1.0f;
};

class BBigAirport : public BServiceHub<BBigAirport> {
 public:
  // No ships; otherwise room for the unit's size.
  bool HasCargoSpaceFor(const UnitTemplate* t) override;
};

class BHarbor : public BServiceHub<BHarbor> {
 public:
  // The owner's ships waiting outside, within 60 units of the service point and in no carrier.
  void ScanNearbyShips();
  // The position plus the horizontal offset of the model's "ship_center" node.
  Vec3 ServicePoint() const;

  std::array<Entity*, kMaxListedUnits> nearby_ships{};
  int nearby_count = 0;
};

extern template class BServiceHub<BBigAirport>;
extern template class BServiceHub<BHarbor>;

// Arrives ready-made.
class BSmallAirport : public BuildingBase {
 public:
  BSmallAirport();
  ~BSmallAirport() override;

  bool CanTurnOnOff() override { return false; }
  void OnCommand(int command) override;
  // Its own three service commands stand in the primary list so that its page offers them.
  void RegisterCommands() override;
  void BuildActionPanel() override;
  int GetFriendlyTargetAction(Entity* target) override;
  void ExecuteTargetAction(Entity* target) override;
  bool HasCargoSpaceFor(const UnitTemplate*) override { return false; }
  void ScanServiceTargets() override;
  bool CanRecharge(Entity* target) override;
  bool CanRepair(Entity* target) override;
  bool CanUpgrade(Entity* target) override;
  void Recharge(int targetId, int amount) override;
  void Repair(int targetId, int amount) override;
  void Upgrade(int targetId, int amount) override;
  static int OnPanelCommand(GuiSidebar* panel, int page, int kind, int index, void* data);

  std::unique_ptr<TAIUnitList> service_list;
};

// The small airport's commands.
constexpr int kCmdServiceRepair = 0x2000045, kCmdServiceUpgrade = 0x2000046, kCmdServiceRecharge = 0x2000047;
