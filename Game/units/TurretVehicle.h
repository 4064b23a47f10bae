#pragma once
// Ground vehicles that draw their movement: each frame the hull is placed on the terrain from the
// path movement or the attack sequence, and the model's "tower" node (with the barrels under it)
// is turned by the turret angle those give. The three classes differ only in the hull during an
// attack: TurretVehicle re-seats it on the slope, TurretVehicle2 and TurretVehicle3 keep it level.
#include <cstdint>

#include "units/VehicleUnit.h"

// What the hull does while an attack turns the unit.
enum class AttackHull { kOnSlope, kLevel };

template <AttackHull kHull>
class TurretHull : public VehicleUnit {
 public:
  void BindMeshNodes() override;
  // Looks the tower up itself, so that a type replacing BindMeshNodes still has it.
  int InitModel() override;
  int Update(float time) override;

  int32_t tower_node = -1;  // the model's "tower" node, -1 none
};

extern template class TurretHull<AttackHull::kOnSlope>;
extern template class TurretHull<AttackHull::kLevel>;

class TurretVehicle : public TurretHull<AttackHull::kOnSlope> {};
class TurretVehicle2 : public TurretHull<AttackHull::kLevel> {};
class TurretVehicle3 : public TurretHull<AttackHull::kLevel> {};

// The model's node named "tower" (any case), -1 without a model or such a node.
int FindTowerNode(const Entity* e);
// Turns the tower node by the turret angle a (radians, relative to the hull) about its rest axis 2;
// nothing for node -1.
void TurnTowerNode(Entity* e, int towerNode, float a);
