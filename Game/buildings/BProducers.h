#pragma once
// The resource producers: the mines, the pumping station, the two steel works, the power stations
// and the windmill. Each runs the shared producer step (ProducerFrame.h) with its own row of rules.
// The mines and the pumping station (BMines.cpp), the steel works (BSteelWorks.cpp), the power
// stations (BPowerStations.cpp) and the windmill (BWindmill.cpp) run steps of their own.
#include "buildings/BuildingBase.h"

struct GridRay;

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

// Burns aldinium into energy for the energy net; four beams play between its nodes while it is on
// and connected.
class BPowerPlant : public BuildingBase {
 public:
  ~BPowerPlant() override;
  void DoWork(float now) override;
  int Update(float now) override;
  void StartDestruction(float duration) override;
  void BindMeshNodes() override;
  void UnbindMeshNodes() override;
  int InitModel() override;

  static constexpr int kBeams = 4;
  uint8_t beams_present = 0;
  // Set once the collapse took the beams away: nothing is removed again and none come back.
  uint8_t beams_gone = 0;
  int beam_center_node = -1;
  int beam_nodes[kBeams] = {-1, -1, -1, -1};  // "beam_00" .. "beam_03"
  GridRay* beams[kBeams] = {};

 private:
  void RemoveBeams();
};

// Energy from daylight by the weather and the temperature; the pole follows the sun and the panel
// tilts toward noon.
class BSolarPowerPlant : public BuildingBase {
 public:
  bool CanTurnOnOff() override { return false; }
  void DoWork(float now) override;
  int Update(float now) override;
  void BindMeshNodes() override;
  int InitModel() override;

  int panel_node = -1;  // "Panel"
  int pole_node = -1;   // "Stlp"
  float last_orientation_time = 0.0f;
};

// Energy from the tide and the waves; the plant rides the sea surface.
class BTidalPowerPlant : public BuildingBase {
 public:
  bool CanTurnOnOff() override { return false; }
  void DoWork(float now) override;
  int Update(float now) override;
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
