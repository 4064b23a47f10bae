#pragma once
// The passive structures: energy relay posts, railway tubes, the military headquarters, pillboxes,
// wall segments and the dummy building. None can be switched off; most arrive ready-made, carried
// by a Klaywor, and none but the dummy has a tube-connection button.
// STUB: their models (wall joints, pillbox cargo, the headquarters' nodes) come with "The
// building classes at work".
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

class BHQMilitary : public BuildingBase {
 public:
  BHQMilitary() { flags |= kBuildingReadyMade | kBuildingNoTubeConnect; }
  bool CanTurnOnOff() override { return false; }
};

class BPillbox : public BuildingBase {
 public:
  BPillbox() { flags |= kBuildingReadyMade | kBuildingNoTubeConnect; }
  bool CanTurnOnOff() override { return false; }
};

class BWallSegment : public BuildingBase {
 public:
  BWallSegment() { flags |= kBuildingReadyMade | kBuildingNoTubeConnect; }
  bool CanTurnOnOff() override { return false; }
};

class BERPMilitary : public BuildingBase {
 public:
  BERPMilitary() { flags |= kBuildingReadyMade | kBuildingNoTubeConnect; }
  bool CanTurnOnOff() override { return false; }
};

class BDummyBuilding : public BuildingBase {};
