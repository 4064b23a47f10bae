#pragma once
// The resource producers: the mines, the pumping station, the two steel works, the power stations
// and the windmill. Each runs the shared producer step (ProducerFrame.h) with its own row of rules.
// The mines and the pumping station have their own steps (BMines.cpp).
// STUB: each other producer's own output (steel works by their input, power stations by the
// weather, the windmill by the wind) and its work effects come with "The building classes at
// work"; until then it runs the shared step with an output of 0.
#include "buildings/BuildingBase.h"

// Mines iron from the deposit of its cell; switches itself off when the cell is empty.
class BIronOreMine : public BuildingBase {
 public:
  bool GetTooltipText(std::string* text) override;
  void UpdateInfoPanel() override;
  void DoWork(float now) override;
  int Update(float now) override;
  int remaining_deposit = 0;  // the cell's iron, truncated
};

// Mines aldinium from its cell; on an empty cell it goes on at the empty-place rate.
class BAldiniumMine : public BuildingBase {
 public:
  bool GetTooltipText(std::string* text) override;
  void UpdateInfoPanel() override;
  void DoWork(float now) override;
  void BindMeshNodes() override;
  int InitModel() override;
  int Update(float now) override;
  uint8_t effect_on = 0;
  int remaining_deposit = 0;
  int smoke01_node = -1, smoke02_node = -1;
};

// Pumps water; the tubes' water supply takes what it publishes as produced.
class BPumpingStation : public BuildingBase {
 public:
  void DoWork(float now) override;
  void BindMeshNodes() override;
  int InitModel() override;
  int Update(float now) override;
  uint8_t effect_on = 0;
  int smoke1_node = -1, smoke02_node = -1;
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
