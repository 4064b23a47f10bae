#pragma once
// The movement class of the ground vehicles: the body stands in a cell only along the facing axes
// its footprint fits, turns in place where it can sweep, backs up and sidesteps at a higher cost,
// and keeps eight search states per cell, one per facing.
#include "units/UnitBase.h"

class VehicleUnit : public UnitBase {
 public:
  VehicleUnit();
  ~VehicleUnit() override;

  int InitModel() override;
  int Update(float time) override;
  void OnMoveStart(float time) override;
  void OnMoveStop(float time) override;
  void ComputeMoveRange() override;
  UnitPath* MakePath(int x, int y, int arrivalDir) override;
  UnitPath* MakePathWithSighting(int x, int y, int arrivalDir) override;
  ReachInfo* GetReachInfo(int x, int y) override;
  ReachInfo* GetReachInfoAtCell(int cellX, int cellY) override;
  void UpdateTurnMask() override;
  void ComputeExits(int x, int y, const UnitTemplate* t, int height) override;
  // 72 set up, 71 nothing to do or finished, 70 running.
  int RTFindRangeStart() override;
  int RTFindRangeRun1() override;
  int RTFindRangeRun2() override;
  int GetArrivalDir(int x, int y) override;
  void BuildFootprintMask(const UnitTemplate* t) override;
  void BuildExitFootprintMask(const UnitTemplate* t) override;
  // Arrives at a range-map cell in facing c and turns in place to the other facings.
  virtual void SetRangeCell(int cellX, int cellY, int c, int ap, int energy);

  static constexpr int kRtSetUp = 72, kRtDone = 71, kRtRunning = 70;
  static constexpr int kPassesPerSlice = 400;
};
