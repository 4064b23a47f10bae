#pragma once
// The service vehicle: it spends its own action points and energy to recharge, repair and upgrade
// friendly units (and repair buildings), reaches for its target with a four-jointed arm on a
// turning tower, can work through the units around it on its own, and refills its energy from the
// owner's store while an energy supplier is near.
#include <cstdint>
#include <memory>

#include "units/TurretVehicle.h"

class TAIUnitList;
struct GridRay;

class UnitAnt : public TurretVehicle {
 public:
  static constexpr int kServiceRange = 50;
  static constexpr int kServiceAP = 7;        // one repair or recharge
  static constexpr int kUpgradeCost = 20;     // action points and energy of one upgrade
  static constexpr int kRefillKeep = 150;     // what a refill leaves in the owner's store
  static constexpr float kArmRest0 = 1.5707964f, kArmRest1 = -1.0545384f;

  UnitAnt();
  ~UnitAnt() override;

  void ProcessActions(float now) override;
  void OnCommand(int command) override;
  void BindMeshNodes() override;
  void UpdateEnergyLink() override;
  void RegisterCommands() override;
  void BuildActionPanel() override;
  int GetFriendlyTargetAction(Entity* target) override;
  void ExecuteTargetAction(Entity* target) override;
  int InitModel() override;
  int Update(float time) override;
  void SetPosition(int x, int y, int height, bool setDrawingPosition, bool regrid) override;
  int GetAttacksLeft() override { return 0; }
  void ScanServiceTargets() override;
  bool IsServiceTarget(Entity* target) override;
  bool CanRecharge(Entity* target) override;
  bool CanRepair(Entity* target) override;
  bool CanUpgrade(Entity* target) override;
  void Recharge(int targetId, int amount) override;
  void Repair(int targetId, int amount) override;
  // The amount is ignored: one level.
  void Upgrade(int targetId, int amount) override;
  int GetServiceRange() const override { return kServiceRange; }
  int GetRepairAPCost() override { return kServiceAP; }
  int GetRechargeAPCost() override { return kServiceAP; }
  int GetServiceMinAP() override { return kUpgradeCost; }
  int GetUpgradeEnergyCost() override { return kUpgradeCost; }
  // The flags of the entity's entry in the service list, 0 when not listed.
  int GetServiceFlags(Entity* target) const override;
  // The AI's services with an energy budget; each returns the energy used.
  int ServiceRepair(Entity* target, int energy) override;
  int ServiceRecharge(Entity* target, int energy) override;
  int ServiceUpgrade(Entity* target, int energy) override;
  void RefillEnergyFromNet() override;
  // True when a service was started.
  int RTCommandSpecial() override;

  virtual bool HasAnyService(Entity* target);
  // One frame of the service sequence: 0 while a service runs, -1 otherwise (then the automatic
  // mode may start the next one).
  virtual int ServiceAnimationStep(float time, AttackFrame* out);
  virtual void ApplyService(float time, int targetId, int kind);

  // Kinds 1 recharge, 2 repair, 3 upgrade, 4 complete service; amount -1 computes the default.
  void StartService(int targetId, int kind, int amount);
  void CompleteService(int targetId, int amount) { StartService(targetId, 4, amount); }
  // Poses the tower and the arm joints; the world position of the arm's tip ("_zvar01").
  Vec3 PoseArm(float yaw, float a1, float a2);
  // The point the arm reaches for: where the line to the target first meets another entity.
  Vec3 GetAimPoint();
  // Whether (x, y) lies within the refill range of a supplier of the owner's energy net.
  bool IsInEnergyRangeAt(int x, int y) const;
  // The amount a complete service from a button, click or the buffer spends.
  int CompleteServiceBudget() const;
  // Solves the arm for the current target (after the aim): arm_reach, arm_unreachable, tower_yaw.
  // Returns the number of rounds run.
  int SolveArm();

  std::unique_ptr<TAIUnitList> service_list;  // with values: the service flags
  uint8_t auto_service = 0;
  float last_voice_time = -1.0f;
  Entity* last_voice_target = nullptr;  // compared only, never followed
  int32_t service_kind = 0;
  int32_t service_phase = 0;
  float phase_start = 0.0f;
  float phase_duration[4] = {};
  float start_heading = 0.0f;
  float service_heading = 0.0f;
  float target_pitch = 0.0f;
  float tower_yaw = 0.0f;
  int32_t yaw_flipped = 0;
  float arm_rest[2] = {kArmRest0, kArmRest1};
  float arm_reach[2] = {};
  int32_t service_direction = 0;
  int32_t service_amount = 0;
  int32_t recharge_amount = 0;
  int32_t repair_amount = 0;
  int32_t upgrade_count = 0;
  int32_t service_target = 0;
  uint8_t arm_unreachable = 0;
  Entity* energy_supplier = nullptr;  // read each frame through energy_supplier_id: it may be destroyed
  uint32_t energy_supplier_id = kNoEntityId;
  // "tower", "arm1".."arm4", "_zvar01".."_zvar04"; -1 not in the model.
  enum { kNodeTower, kNodeArm1, kNodeArm2, kNodeArm3, kNodeArm4, kNodeZvar1, kNodeZvar2, kNodeZvar3, kNodeZvar4, kNodes };
  int32_t nodes[kNodes] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
  GridRay* supply_beam = nullptr;

 private:
  void ShowService();
  void RemoveSupplyBeam();
  bool WantsSupplyBeam() const;
  void AddSupplyBeam();
  void DrawService(const AttackFrame& f);
};

// Registers the service vehicle and the support ship with the factory.
void RegisterServiceUnitClasses();
