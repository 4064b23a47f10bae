#pragma once
// STUB: camera effects; the screens subsystem replaces it with the effect player.
class Entity;
class StringList;

class CameraFXClass {
 public:
  static bool IsActive() { return false; }
};

// STUB: starts a random effect of the first count names of the list with the unit and the other
// entity as target and attacker; the effect player replaces this, which only records the call.
void PlayUnitCameraEffect(Entity* unit, Entity* other, const StringList* list, int count);
