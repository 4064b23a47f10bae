#pragma once
// The passive structures: energy relay posts, railway tubes, the military headquarters, pillboxes,
// wall segments and the dummy building. None can be switched off; most arrive ready-made, carried
// by a Klaywor, and none but the dummy has a tube-connection button (BStructures.cpp).
#include "buildings/BuildingBase.h"

class BEnergyRelayPost : public BuildingBase {
 public:
  BEnergyRelayPost() { flags |= kBuildingNoTubeConnect; }
  bool CanTurnOnOff() override { return false; }
};

class BRailwayTube : public BuildingBase {
 public:
  BRailwayTube() { flags |= kBuildingNoTubeConnect; }
  bool CanTurnOnOff() override { return false; }
};

// The radar panel turns while the headquarters stands built; its beam shows while the owner has
// energy (always, seen from another player).
class BHQMilitary : public BuildingBase {
 public:
  BHQMilitary();
  bool CanTurnOnOff() override { return false; }
  int Update(float now) override;
  void BindMeshNodes() override;
  int InitModel() override;

  int beam_node = -1;   // "beam"
  int panel_node = -1;  // "panel"
  float panel_angle = 0.0f;  // radians
  float last_update_time = -1.0f;
  uint8_t beam_on = 0;  // the beam state last applied
};

// Takes infantry only.
class BPillbox : public BuildingBase {
 public:
  BPillbox() { flags |= kBuildingReadyMade | kBuildingNoTubeConnect; }
  bool CanTurnOnOff() override { return false; }
  bool HasCargoSpaceFor(const UnitTemplate* t) override;
};

// Walls cannot be selected and show no tooltip.
class BWallSegment : public BuildingBase {
 public:
  BWallSegment() { flags |= kBuildingReadyMade | kBuildingNoTubeConnect; }
  bool CanTurnOnOff() override { return false; }
  bool GetTooltipText(std::string* text) override;
  int InitModel() override;
};

class BERPMilitary : public BuildingBase {
 public:
  BERPMilitary() { flags |= kBuildingReadyMade | kBuildingNoTubeConnect; }
  bool CanTurnOnOff() override { return false; }
};

class BDummyBuilding : public BuildingBase {};
