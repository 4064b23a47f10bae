#pragma once
// STUB: the aircraft class of the units subsystem, reduced to the landing check the move marker
// asks, the flight state the footprint distance reads, and its planning on the range map.
#include "units/UnitBase.h"

class AircraftUnit : public UnitBase {
 public:
  // Whether the aircraft can land at (x, z) facing direction 0-7.
  virtual bool CheckLandingPlace(int x, int z, int direction);
  // Test hook of the stand-in: the answer of every check.
  bool landingAllowed = true;
  int air_status = 0;  // 2 in the air
  // Height of flight above the surface; the aircraft types change it.
  virtual int GetFlightAltitude() const { return 60; }

  // Planning in cells of 6 over every terrain: only the footprints of other aircraft in the air
  // close facing axes, and a landed aircraft has no range.
  void ComputeMoveRange() override;
  UnitPath* MakePath(int x, int y, int arrivalDir) override;
  UnitPath* MakePathWithSighting(int x, int y, int arrivalDir) override;
  ReachInfo* GetReachInfo(int x, int y) override;
  ReachInfo* GetReachInfoAtCell(int cellX, int cellY) override;
  int GetArrivalDir(int x, int y) override;
  int RTFindRangeRun1() override;
  int RTFindRangeRun2() override;
  void BuildFootprintMask(const UnitTemplate* t) override;
  void BuildExitFootprintMask(const UnitTemplate* t) override;
  // Entry (X, Y, f) := ap, energy, arrival facing f, last step w; then the turn closure.
  virtual void SetRangeCell(int f, int w, int ap, int energy, int cellX, int cellY);
  // The turn closure alone; z is not read.
  virtual void RelaxRangeCell(int cellX, int cellY, int f, int z, int ap, int energy);
  // STUB: "Aircraft and builder drones" adds the air fills (FillRangeMapTerrain, the sliced fills),
  // RTFindRangeStart, UpdateTurnMask and the exits.
};
