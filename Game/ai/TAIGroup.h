#pragma once
// STUB: a group of the tactical AI, reduced to its status, its unit list and the removal an entity
// asks for when it is deleted; the computer player AI replaces it with the group and its state
// machine.
#include <cstdint>

#include "ai/TAIUnitList.h"

class Entity;

class TAIGroup {
 public:
  enum Status : uint8_t { FREE = 0, WAIT_FOR_CONTACT = 1, DESTROYED = 12 };
  static constexpr uint32_t WAS_ATTACKED = 0x1;
  // Drops the entity from the group.
  void RemoveUnit(Entity* e);
  int32_t losses = 0, damages = 0;
  uint32_t flags = 0;
  TAIGroup* attackerGroup = nullptr;
  uint8_t status = FREE;
  TAIUnitList units;  // the group's members; a unit of the group chooses its targets with them
};
