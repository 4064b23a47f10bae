#pragma once
// The support ship: a reduced service vehicle for ships. It recharges the ships around it and, when
// asked directly, repairs or upgrades them; each service costs a flat charge on top, has no arm
// and is shown with a beam. It refills from the owner's whole energy store near the energy net.
#include <cstdint>
#include <memory>

#include "units/ShipUnit.h"

class TAIUnitList;

class UnitSpider : public ShipUnit {
 public:
  static constexpr int kServiceRange = 100;
  static constexpr int kServiceAP = 30;    // one repair or recharge
  static constexpr int kUpgradeCost = 70;  // action points and energy of one upgrade
  static constexpr int kFlatCharge = 70;   // action points and energy of every service
  static constexpr int kAmountCap = 4000;  // energy of one default repair or recharge

  UnitSpider();
  ~UnitSpider() override;

  void ProcessActions(float now) override;
  void OnCommand(int command) override;
  // No smoke nodes.
  void BindMeshNodes() override {}
  void RegisterCommands() override;
  void BuildActionPanel() override;
  int GetFriendlyTargetAction(Entity* target) override;
  void ExecuteTargetAction(Entity* target) override;
  int InitModel() override;
  int Update(float time) override;
  bool HasCargoSpaceFor(const UnitTemplate* t) override;
  int GetAttacksLeft() override { return 0; }
  void ScanServiceTargets() override;
  bool IsServiceTarget(Entity* target) override;
  bool CanRecharge(Entity* target) override;
  bool CanRepair(Entity* target) override;
  bool CanUpgrade(Entity* target) override;
  void Recharge(int targetId, int amount) override;
  void Repair(int targetId, int amount) override;
  void Upgrade(int targetId, int amount) override;
  int GetServiceRange() const override { return kServiceRange; }
  int GetRepairAPCost() override { return kServiceAP; }
  int GetRechargeAPCost() override { return kServiceAP; }
  int GetServiceMinAP() override { return kUpgradeCost; }
  int GetUpgradeEnergyCost() override { return kUpgradeCost; }
  int GetServiceFlags(Entity* target) const override;
  int ServiceRepair(Entity* target, int energy) override;
  int ServiceRecharge(Entity* target, int energy) override;
  int ServiceUpgrade(Entity* target, int energy) override;
  void RefillEnergyFromNet() override;
  int RTCommandSpecial() override;

  virtual bool HasAnyService(Entity* target);
  virtual int ServiceAnimationStep(float time, AttackFrame* out);
  // Gives the target the running service's amount (or a level) and shows the beam.
  virtual void ApplyService(float time, int targetId, int kind);

  // Kinds 1 recharge, 2 repair, 3 upgrade; amount -1 computes the default.
  void StartService(int targetId, int kind, int amount);

  std::unique_ptr<TAIUnitList> service_list;  // with values: the service flags
  int32_t service_kind = 0;
  int32_t service_phase = 0;
  float phase_start = 0.0f;
  float phase_duration[4] = {};
  float start_heading = 0.0f;
  float service_heading = 0.0f;
  float target_pitch = 0.0f;
  float tower_yaw = 0.0f;
  int32_t yaw_flipped = 0;
  int32_t service_direction = 0;
  int32_t service_amount = 0;
  int32_t service_target = 0;
};

void RegisterSpiderClass();
