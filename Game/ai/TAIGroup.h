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
  // Drops the entity from the group.
  void RemoveUnit(Entity* e);
  uint8_t status = FREE;
  TAIUnitList units;  // the group's members; a unit of the group chooses its targets with them
};
