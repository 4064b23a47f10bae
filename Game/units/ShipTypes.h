#pragma once
// The surface ship types: the transport, the carrier that services the aircraft on board, and the
// two warships with their turning towers, torpedo tubes and rocket launchers.
#include <cstdint>

#include "units/ShipUnit.h"

// The transport: ground units on board, one gun.
class UnitAlligator : public ShipUnit {
 public:
  UnitAlligator();
  ~UnitAlligator() override;
  void FireShot(float time, int targetId) override;
  bool HasCargoSpaceFor(const UnitTemplate* t) override;
};

// The carrier: aircraft on board are repaired, recharged and upgraded once a second.
class UnitTitan : public ShipUnit {
 public:
  UnitTitan();
  ~UnitTitan() override;
  int Update(float time) override;
  bool HasCargoSpaceFor(const UnitTemplate* t) override;
  // amount: what to transfer at most; the steering machine announces what it applied, and the
  // peers apply that.
  void Repair(int targetId, int amount) override;
  void Recharge(int targetId, int amount) override;
  // amount: -1 as many levels as allowed, else at most that many.
  void Upgrade(int targetId, int amount) override;

  float last_service = -1.0f;  // game time of the last service pass; -1 none yet
};

// The destroyer: a turning radar, two gun towers and torpedo tubes in four sectors.
class UnitWrecker : public ShipUnit {
 public:
  UnitWrecker();
  ~UnitWrecker() override;
  void BindMeshNodes() override;
  int InitModel() override;
  int Update(float time) override;
  void FireShot(float time, int targetId) override;

  int32_t tower1_node = -1, tower2_node = -1, radar_node = -1;
  int32_t target_class = -1;  // unit class of the attack's target; -1 none or a building
};

// The cruiser: four gun towers and rocket launchers against aircraft and land targets.
class UnitZenit : public ShipUnit {
 public:
  UnitZenit();
  ~UnitZenit() override;
  void BindMeshNodes() override;
  int InitModel() override;
  int Update(float time) override;
  void FireShot(float time, int targetId) override;

  int32_t tower_nodes[4] = {-1, -1, -1, -1};
  int32_t target_class = -1;  // 2 aircraft, -1 land, building or none, else a ship's class
};
