#pragma once
// The resource producers: the mines, the pumping station, the two steel works, the power stations
// and the windmill. Each runs the shared producer step (ProducerFrame.h) with its own row of rules.
// STUB: each producer's own output (mines by their ground, power stations by the weather) and its
// work effects come with "The building classes at work"; until then a producer runs the shared
// step with an output of 0. The steel works (BSteelWorks.cpp) and the windmill (BWindmill.cpp) run
// steps of their own.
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

// Iron into steel, from the stock into the stock (BSteelWorks.cpp).
class BSteelWorks : public BuildingBase {
 public:
  BSteelWorks();
  void DoWork(float now) override;
  int InitModel() override;
  void BindMeshNodes() override;

  int effect_nodes[4] = {-1, -1, -1, -1};  // "fire01", "fire02", "smoke", "smoke01"
};

// Steel into high steel (BSteelWorks.cpp).
class BSpecialSteelWorks : public BuildingBase {
 public:
  BSpecialSteelWorks();
  void DoWork(float now) override;
  int InitModel() override;
  void BindMeshNodes() override;

  int effect_nodes[6] = {-1, -1, -1, -1, -1, -1};  // "smoke", "smoke01" .. "smoke05"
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

// Energy from the wind: the rotor follows the wind strength, the head turns into the wind after a
// random delay (BWindmill.cpp).
class BWindmill : public BuildingBase {
 public:
  BWindmill();
  bool CanTurnOnOff() override { return false; }
  void DoWork(float now) override;
  int Update(float now) override;
  int InitModel() override;
  void BindMeshNodes() override;

  float energy_factor = 0.0f;  // energy per second per unit of rotor speed
  float last_update_time = -1.0f;
  float turn_delay = 0.0f;  // seconds before the head starts turning
  uint8_t rearm = 1;        // set while the head is aligned; a new misalignment draws a delay
  float head_angle = 0.0f;  // radians, [0, 2 pi]
  int head_node = -1;       // "Hlavica"
  float rotor_angle = 0.0f;
  float rotor_speed = 0.0f;  // radians per second
  int rotor_node = -1;       // "Vrtula"
};
