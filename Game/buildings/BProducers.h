#pragma once
// The resource producers: the mines, the pumping station, the two steel works, the power stations
// and the windmill. Each runs the shared producer step (ProducerFrame.h) with its own row of rules.
// STUB: each producer's own output (mines by their ground, steel works by their input, power
// stations by the weather, the windmill by the wind) and its work effects come with "The building
// classes at work"; until then a producer runs the shared step with an output of 0.
#include "buildings/BuildingBase.h"

class BIronOreMine : public BuildingBase {
 public:
  void DoWork(float now) override;
};

class BAldiniumMine : public BuildingBase {
 public:
  void DoWork(float now) override;
};

class BPumpingStation : public BuildingBase {
 public:
  void DoWork(float now) override;
};

class BSteelWorks : public BuildingBase {
 public:
  void DoWork(float now) override;
};

class BSpecialSteelWorks : public BuildingBase {
 public:
  void DoWork(float now) override;
};

class BPowerPlant : public BuildingBase {
 public:
  void DoWork(float now) override;
};

class BSolarPowerPlant : public BuildingBase {
 public:
  bool CanTurnOnOff() override { return false; }
  void DoWork(float now) override;
};

class BTidalPowerPlant : public BuildingBase {
 public:
  bool CanTurnOnOff() override { return false; }
  void DoWork(float now) override;
};

class BWindmill : public BuildingBase {
 public:
  bool CanTurnOnOff() override { return false; }
  void DoWork(float now) override;
};
