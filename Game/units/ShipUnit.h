#pragma once
// The movement class of every ship. Its game height is fixed at the water level; only the drawing
// height rides the waves. It plans in cells of 9 over water with the ship profile of the facing
// range search; water buildings and the ships and boats its side detects block it.
#include <cstdint>

#include "units/UnitBase.h"

class ShipUnit : public UnitBase {
 public:
  static constexpr int kWaterLevel = 40;

  ShipUnit();
  ~ShipUnit() override;

  // Move and attack only: ships never board carriers.
  void RegisterCommands() override;
  // Ships show on ordinary radar.
  int InitModel() override;
  int Update(float time) override;
  // The given height is ignored: a ship stays at the water level.
  void SetPosition(int x, int y, int height, bool setDrawingPosition, bool regrid) override;
  void GetPosition(int* x, int* y, int* height) override;

  // Planning on the water.
  void ComputeMoveRange() override;
  UnitPath* MakePath(int x, int y, int arrivalDir) override;
  UnitPath* MakePathWithSighting(int x, int y, int arrivalDir) override;
  ReachInfo* GetReachInfo(int x, int y) override;
  ReachInfo* GetReachInfoAtCell(int cellX, int cellY) override;
  void UpdateTurnMask() override;
  void ComputeExits(int x, int y, const UnitTemplate* t, int height) override;
  void FillExitMaskTerrain(int x, int y, float referenceHeight) override;
  // 73 set up (a ship needs no fill start), 71 nothing to do.
  int RTFindRangeStart() override;
  int RTFindRangeRun1() override;
  int RTFindRangeRun2() override;
  bool FindRoutePlace(const std::function<bool(int*, int*)>& goal, int* x, int* y, int* slot) override;
  int RTFindRangeFillTerrain() override;
  int RTFindRangeFillUnits() override;
  int GetArrivalDir(int x, int y) override;
  void BuildFootprintMask(const UnitTemplate* t) override;
  void BuildExitFootprintMask(const UnitTemplate* t) override;
  void FillRangeMapTerrain() override;
  // Entry (X, Y, f) := ap, energy, arrival facing f, last step w; then the turn closure.
  virtual void SetRangeCell(int f, int w, int ap, int energy, int cellX, int cellY);
  // The turn closure alone; z is not read.
  virtual void RelaxRangeCell(int cellX, int cellY, int f, int z, int ap, int energy);

  // Mesh nodes whose effect runs while the ship moves (the wake), up to a null entry; not owned.
  const char* const* spume_nodes = nullptr;

 protected:
  // The ship update's move step (with the wake and the heel) and attack step; false when none ran.
  bool ShipMoveStep(float time);
  bool ShipAttackStep(float time);
  // The drawing height riding the waves at the game position.
  void RideWaves(float time);
  // The water terrain of the whole range map around (cx, cy), no slopes.
  void FillWaterTerrain(int cx, int cy);
  // Slope class 4 under the water buildings, then under the movers the side detects: every
  // blocking mover but aircraft and submerged boats, or (submergedView) only submerged boats.
  void BlockWaterObstacles(int cx, int cy, uint32_t side, bool submergedView);
  // The ship's own cells back to open deep water.
  void ClearOwnCells(int cx, int cy);
};

// Whether the entity is a boat below the surface.
bool IsSubmergedBoat(const Entity* e);

// Registers the ship classes with the factory.
void RegisterShipClasses();
