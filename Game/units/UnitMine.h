#pragma once
// The mine a grenade launcher lays: it never moves or turns, blinks only for those who perceive it
// and blows itself up with the shot it fires.
#include <cstdint>

#include "units/VehicleUnit.h"

class UnitMine : public VehicleUnit {
 public:
  // Far more than any unit's health: the mine's own shot always destroys it.
  static constexpr int kSelfDamage = 123456789;

  UnitMine();
  ~UnitMine() override;

  int InitModel() override;
  int Update(float time) override;
  void FireShot(float time, int targetId) override;

  int32_t mine_node = -1;  // "_mine", the marker's emitter
};

void RegisterMineClass();
