#pragma once
// The submarine: a ship that dives and surfaces in timed transitions paid when they end. Below the
// surface only other submerged boats stand in its way and it stands in nobody's; it fires
// torpedoes at ships and rockets at everything else.
#include <cstdint>

#include "units/ShipUnit.h"

class UnitOrca : public ShipUnit {
 public:
  static constexpr float kSubmergedHeight = static_cast<float>(kWaterLevel - 45);
  enum DivePhase { kNoTransition = 0, kSurfacing = 1, kDiving = 2 };

  UnitOrca();
  ~UnitOrca() override;

  void Save(std::string* text) override;
  void LoadCommand(const DefCommand* command) override;
  void OnCommand(int command) override;
  void RegisterCommands() override;
  int InitModel() override;
  int Update(float time) override;
  void FireShot(float time, int targetId) override;
  // Below the surface: water, water buildings and the submerged boats the local side detects.
  void FillRangeMapTerrain() override;
  // Whether a dive or surfacing may start here; both write the exit mask and the footprint mask.
  virtual bool CanSubmerge();
  virtual bool CanEmerge();
  virtual void Emerge();
  virtual void Submerge();

  float dive_target = 0.0f;  // drawing height the transition ends at
  float dive_start = 0.0f;   // game time it began
  int32_t submerged = 0;
  int32_t dive_phase = kNoTransition;
};
