#pragma once
// The movement class of every flying unit. In the air it ignores terrain, ground units and
// buildings: only other aircraft in the air close facing axes. It lands and takes off in timed
// manoeuvres; landed it is an obstacle like any ground unit, cannot move and has half its armour.
#include <string>
#include <vector>

#include "units/UnitBase.h"

class AircraftUnit : public UnitBase {
 public:
  static constexpr uint8_t kInTheAir = 2, kLanded = 1;
  enum FlightState { kNoManoeuvre = 0, kLanding = 1, kTakingOff = 2 };
  // A landed aircraft stands this far above the ground.
  static constexpr float kLandedHeight = 8.0f;

  AircraftUnit();
  ~AircraftUnit() override;

  void Save(std::string* text) override;
  void LoadCommand(const DefCommand* command) override;
  void OnCommand(int command) override;
  void BindMeshNodes() override;
  void RegisterCommands() override;
  int InitModel() override;
  int Update(float now) override;
  // On the 6-unit lattice; the stored height is height + the altitude.
  void SetPosition(int x, int y, int height, bool setDrawingPosition, bool regrid) override;
  // The stored height minus the altitude (below the ground for a landed aircraft: a reload puts
  // it back at ground + 8).
  void GetPosition(int* x, int* y, int* height) override;
  int GetBaseArmor() override;
  // checkCosts: also refuse without the points a landing costs.
  bool CanLandAt(int x, int y, int checkCosts) override;
  bool CanLand() override;
  bool CanTakeOff() override;

  // Planning in cells of 6 over every terrain: only the footprints of other aircraft in the air
  // close facing axes, and a landed aircraft has no range.
  void ComputeMoveRange() override;
  UnitPath* MakePath(int x, int y, int arrivalDir) override;
  UnitPath* MakePathWithSighting(int x, int y, int arrivalDir) override;
  ReachInfo* GetReachInfo(int x, int y) override;
  ReachInfo* GetReachInfoAtCell(int cellX, int cellY) override;
  void UpdateTurnMask() override;
  void ComputeExits(int x, int y, const UnitTemplate* t, int height) override;
  void FillExitMaskTerrain(int x, int y, float referenceHeight) override;
  // 73 set up (the aircraft needs no fill start), 71 nothing to do.
  int RTFindRangeStart() override;
  int RTFindRangeRun1() override;
  int RTFindRangeRun2() override;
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
  // The nearest free landing place around the aircraft: nearest ring first, then the smallest x
  // and y. False (outputs: the aircraft's own place) when the 71 x 71 mask has none.
  virtual bool FindLandingPlace(int* x, int* y, int* direction);
  // Called after each attack frame in the air; the types pose their models here.
  virtual void FlightFrameHook(float now, AttackFrame* frame);
  // Whether the aircraft can land at (x, y) facing direction 0-7; no cost test.
  virtual bool CheckLandingPlace(int x, int y, int direction);
  // Begin the manoeuvre; the caller has tested CanTakeOff / CanLand.
  virtual void TakeOff();
  virtual void Land();
  // Height of flight above the surface; the aircraft types change it.
  virtual int GetFlightAltitude() const { return 60; }

  void ShowJetEffects(bool show);
  void ShowLandEffects(bool show);
  // A new aircraft is in the air with no manoeuvre; the object loader calls it before the lines.
  void ResetFlightState();
  // The hover bob this frame: sin of the per-object phase plus the time, within +-1.
  float HoverOffset(float now) const;

  std::vector<int> jet_nodes;   // "_jet..." mesh nodes
  std::vector<int> land_nodes;  // "_land..." mesh nodes
  uint8_t air_status = kInTheAir;
  float target_height = 0.0f;    // height at the end of the manoeuvre
  float manoeuvre_start = 0.0f;  // game time it began
  int flight_state = kNoManoeuvre;
};
