/*
 * Sets up free-moving objects and flies one along an arc, its place computed afresh from the
 * elapsed time at each update, so errors do not add up.
 */
#include "objects/FlyingObject.h"

#include <cmath>

FlyingObject::FlyingObject() {
  SetSelectable(false);
  props.SetGridMode(GRID_MODE_MOVING);
}

FlyingObject::~FlyingObject() = default;

BallisticObject::BallisticObject() = default;
BallisticObject::~BallisticObject() = default;

void BallisticObject::Launch(const Vec3* start, const Vec3* end, float speed, float arc) {
  start_point = *start;
  end_point = *end;
  this->speed = speed;
  this->arc = arc;
  const float dx = end->x - start->x, dy = end->y - start->y, dz = end->z - start->z;
  distance = std::sqrt(dx * dx + dy * dy + dz * dz);
}

int BallisticObject::Update(float time) {
  // Also covers an object never launched, whose distance is 0, and keeps the division below from a
  // zero divisor.
  if (distance < 0.001f) {
    StartDestruction(-1.0f);
    return -1;
  }
  const float s = (time - start_time) * speed / distance;
  if (s < 0.0f || s > 1.0f) {
    StartDestruction(-1.0f);
    return -1;
  }
  Vec3& p = props.anim_position;
  p.x = start_point.x + s * (end_point.x - start_point.x);
  p.y = start_point.y + s * (end_point.y - start_point.y);
  p.z = start_point.z + s * (end_point.z - start_point.z);
  // The factor 4s(1 - s) is 0 at both ends and 1 halfway: arc 0.25 over distance 100 lifts the
  // middle by 25.
  p.y += 4.0f * s * (1.0f - s) * arc * distance;
  return 0;
}
