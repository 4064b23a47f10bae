#pragma once
// The scrap collector: it strips a scrap pile within reach in one timed action (turn, reach, hold,
// return), sending the pile's resources to its owner's stores and a tenth of the energy to itself,
// and destroys the emptied pile. Clicks while it works are buffered; in the automatic mode it
// works through every pile in reach.
#include <cstdint>
#include <memory>

#include "units/TurretVehicle.h"

class TAIUnitList;

class UnitMagpie : public TurretVehicle {
 public:
  static constexpr int kTakeCost = 20;           // action points
  static constexpr int kScanRadius = 80;         // footprint distance of a listed pile
  static constexpr int kMaxCandidates = 768;
  static constexpr int kMaxTake = 1000000;       // of each resource per take
  static constexpr int kBufferedTakeScrap = 6;   // action-buffer command

  UnitMagpie();
  ~UnitMagpie() override;

  void ProcessActions(float now) override;
  void OnCommand(int command) override;
  void BindMeshNodes() override;
  void RegisterCommands() override;
  void BuildActionPanel() override;
  void ExecuteTargetAction(Entity* target) override;
  int InitModel() override;
  int Update(float time) override;
  int GetAttacksLeft() override { return 0; }
  bool IsScrapCollector() override { return true; }
  bool CanTakeScrapFrom(Entity* scrap) override;
  int RTCommandSpecial() override;

  virtual void TakeScrapFrom(Entity* scrap);
  // 0 while an action runs, -1 otherwise; the pose has the layout of an attack frame.
  virtual int ScrapAnimationStep(float time, AttackFrame* out);
  virtual void ApplyScrapTaking(float time, int pileId);

  // The piles in reach; their count.
  int ScanScrap();
  // -1: the automatic mode's next pile.
  void StartScrapTaking(int pileId);

  std::unique_ptr<TAIUnitList> scrap_list;  // null before the first scan
  uint8_t auto_collect = 0;
  int32_t service_phase = 0;
  float phase_start = 0.0f;
  float phase_duration[4] = {};  // phases 1 to 4
  float start_heading = 0.0f;
  float service_heading = 0.0f;
  float target_pitch = 0.0f;
  float tower_yaw = 0.0f;
  int32_t yaw_flipped = 0;
  int32_t service_direction = 0;
  int32_t service_target = -1;
  Entity* scrap_target = nullptr;  // not owned; null while idle
  int32_t arm_node = -1;  // the model's "arm"; the tower is the turret vehicle's
};

void RegisterMagpieClass();
