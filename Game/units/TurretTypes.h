#pragma once
// The eleven vehicle types on the turreted vehicle class. They add only the look of their weapons
// (which nodes turn in an attack, the shot effect, beams and rocket volleys), how long their fire
// state lasts, and for three of them what they carry; the attack itself is the unit's common one.
#include <cstdint>

#include "units/TurretVehicle.h"

struct AttackFrame;
struct Vec3;

// The spin of a gatling's barrels in an attack frame: up to speed through the pre-fire state,
// slowing in the second half of the fire state.
float GatlingSpin(int state, float f);

class UnitArchimedes : public TurretVehicle {
 public:
  UnitArchimedes();
  void BindMeshNodes() override;
  int InitModel() override;
  int Update(float time) override;
  void FireShot(float time, int targetId) override;
  int32_t launcher_node = -1;
};

class UnitComet : public TurretVehicle {
 public:
  UnitComet();
  void BindMeshNodes() override;
  int InitModel() override;
  int Update(float time) override;
  void FireShot(float time, int targetId) override;
  int32_t turret_node = -1;
};

class UnitDogster : public TurretVehicle {
 public:
  bool HasCargoSpaceFor(const UnitTemplate* t) override;
};

class UnitNashorn : public TurretVehicle {
 public:
  UnitNashorn();
  void BindMeshNodes() override;
  int InitModel() override;
  int Update(float time) override;
  void FireShot(float time, int targetId) override;
  int32_t turret_node = -1, gatling_node = -1;
  int32_t target_class = -1;  // unit class of the current target, -1 none
};

class UnitOrion : public TurretVehicle {
 public:
  void BindMeshNodes() override;
  int InitModel() override;
  int Update(float time) override;
  // No attack button.
  void RegisterCommands() override;
  int32_t turret_node = -1;
};

class UnitPulsar : public TurretVehicle {
 public:
  UnitPulsar();
  void BindMeshNodes() override;
  int InitModel() override;
  int Update(float time) override;
  void FireShot(float time, int targetId) override;
  int32_t tower2_node = -1;  // its own "tower"
  int32_t cannon_node = -1, cannon2_node = -1, pillar_node = -1, pillar2_node = -1, pillar3_node = -1;
  int32_t radar_node = -1;
  uint8_t lob_applied = 0;  // the lob is added once per attack
};

class UnitSamurai : public TurretVehicle {
 public:
  UnitSamurai();
  void BindMeshNodes() override;
  int InitModel() override;
  int Update(float time) override;
  void FireShot(float time, int targetId) override;
  int32_t tower2_node = -1, launcher_node = -1, gatling_node = -1;
  int32_t target_class = -1;
};

class UnitSnake : public TurretVehicle {
 public:
  void BindMeshNodes() override;
  int InitModel() override;
  int Update(float time) override;
  void FireShot(float time, int targetId) override;
  bool HasCargoSpaceFor(const UnitTemplate* t) override;
  int32_t cannon_node = -1;
};

class UnitTrogos : public TurretVehicle {
 public:
  void BindMeshNodes() override;
  int InitModel() override;
  int Update(float time) override;
  void FireShot(float time, int targetId) override;
  int32_t rotor_node = -1;
  int32_t cathode_nodes[4] = {-1, -1, -1, -1};
  uint8_t discharge_shown = 0;
};

class UnitVulture : public TurretVehicle {
 public:
  UnitVulture();
  void FireShot(float time, int targetId) override;
};

class UnitXodom : public TurretVehicle {
 public:
  bool HasCargoSpaceFor(const UnitTemplate* t) override;
};

// Registers the eleven types with the factory.
void RegisterTurretTypeClasses();
