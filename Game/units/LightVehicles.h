#pragma once
// The radar vehicle, the self-propelled gun and the two wheeled light vehicles: each poses its own
// model nodes (dish, barrels, wheels, launcher) over the turret classes' movement and attack.
#include <cstdint>

#include "units/TurretVehicle.h"

class UnitBNR : public TurretVehicle2 {
 public:
  ~UnitBNR() override;
  void BindMeshNodes() override;
  // Move and the empty button in place of the attack: it carries no weapon.
  void RegisterCommands() override;
  int InitModel() override;
  // The dish turns once every 6 pi seconds of game time.
  int Update(float time) override;
  bool HasDeepRadar() override { return true; }

  int32_t radar_node = -1;  // "BNR"
};

class UnitVulkanum : public TurretVehicle2 {
 public:
  ~UnitVulkanum() override;
  void BindMeshNodes() override;
  int InitModel() override;
  int Update(float time) override;
  void FireShot(float time, int targetId) override;

  int32_t tower_part = -1;   // "TOWER", turned by the turret angle
  int32_t engine_part = -1;  // "ENGINE", the gun carriage, pitched
  int32_t cannon_part = -1;  // "CANNON", the spinning barrel cluster
};

// Rolls the wheel angle back by twice the distance from the previous frame's render position
// (last x, y; -1, -1 none yet) to this one's; false, and no roll, without a previous position.
bool RollWheels(float lastX, float lastY, const Vec3& renderPosition, float* wheelAngle);

class UnitBuggy : public TurretVehicle3 {
 public:
  UnitBuggy();
  ~UnitBuggy() override;
  void BindMeshNodes() override;
  int InitModel() override;
  int Update(float time) override;
  // The rack's flash and a rocket that flies straight, without gravitation, to the impact point.
  void FireShot(float time, int targetId) override;
  void OnMoveStart(float time) override;
  void OnMoveStop(float time) override;

  float last_x = -1.0f, last_y = -1.0f;  // the render position at the previous frame; -1 none yet
  float wheel_angle = 0.0f;
  int32_t shot_node = -1;     // "_shot"
  int32_t wheel1_node = -1;   // "WHEEL1"
  int32_t wheel2_node = -1;   // "WHEEL2"
  int32_t rockets_node = -1;  // "rockets", the launcher
};

class UnitRanger : public TurretVehicle3 {
 public:
  ~UnitRanger() override;
  void BindMeshNodes() override;
  int InitModel() override;
  int Update(float time) override;
  // One shot from each machine gun the model has.
  void FireShot(float time, int targetId) override;
  void OnMoveStart(float time) override;
  void OnMoveStop(float time) override;

  float last_x = -1.0f, last_y = -1.0f;
  float wheel_angle = 0.0f;
  int32_t gatling1_node = -1;  // "GATLING_1"
  int32_t gatling2_node = -1;  // "GATLING_2"
  int32_t wheel1_node = -1;    // "wheel1"
  int32_t wheel2_node = -1;    // "wheel2"
};

void RegisterLightVehicleClasses();
