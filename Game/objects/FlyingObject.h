#pragma once
// Objects that move through the air on their own, outside the unit classes (builder drones,
// rockets, bombs, torpedoes): never selectable, always in the grid's list of moving objects.
#include "objects/Entity.h"

class FlyingObject : public Entity {
 public:
  FlyingObject();
  ~FlyingObject() override;
};

// Moves its drawing position along a parabola from a start to an end point. Nothing in the game
// makes one; a user sets start_time itself, Launch does not.
class BallisticObject : public FlyingObject {
 public:
  BallisticObject();
  ~BallisticObject() override;
  // 0 while flying; -1 once the flight is over and dying has begun.
  int Update(float time) override;
  // arc: the height of the top above the straight line, as a fraction of the distance.
  virtual void Launch(const Vec3* start, const Vec3* end, float speed, float arc);

  Vec3 start_point = {0, 0, 0};  // x, height, y
  Vec3 end_point = {0, 0, 0};
  float speed = 0.0f;  // world units a second
  float start_time = 0.0f;
  float distance = 0.0f;
  float arc = 0.0f;
};
