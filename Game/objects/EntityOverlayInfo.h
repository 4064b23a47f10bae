#pragma once
// STUB: what the range overlays read of an entity (class, motion, ranges, firing arc, group);
// the game object model and the units replace it with the entity's own state.
#include <vector>

#include "services/Vec3.h"

class Entity;

enum EntityOverlayClass {
  EOC_Other = 0,
  EOC_UnitAnt,
  EOC_UnitSpider,
  EOC_UnitMagpie,
  EOC_BSmallAirport,
  EOC_UnitScrap,
};

struct EntityOverlayInfo {
  int cls = EOC_Other;
  bool moving = false;
  int mobility = 0;            // the template's mobility value
  Vec3 position{0, 0, 0};      // the current position
  Vec3 mapPosition{0, 0, 0};   // the map position
  float height = 0.0f;         // the template's height
  float minWeaponRange = -1.0f;  // negative: none
  float maxWeaponRange = 0.0f;
  float serviceRange = 0.0f;
  float heading = 0.0f;        // the facing direction's angle
  float pathHeading = 0.0f;    // the heading of the path move at this time
  float halfAngle = -1.0f;     // of the firing arc
  float arcRadius = 0.0f;
  float secondRadius = 0.0f;
  float footprint = 0.0f;      // the footprint size value
  std::vector<Entity*> group;  // the group list (a magpie's carried list)
};

// False when nothing is known of the entity.
bool GetEntityOverlayInfo(const Entity* e, EntityOverlayInfo* out);
// Tests and the later object model register the values of an entity; null info forgets it.
void SetEntityOverlayInfo(const Entity* e, const EntityOverlayInfo* info);
