#pragma once
// The usual effect object of shots, impacts and destructions: it plays one of its template's
// sounds, runs its model's animation once at 25 frames a second and then removes itself.
#include "objects/Entity.h"

class Explosion : public Entity {
 public:
  Explosion();
  ~Explosion() override;
  int Update(float now) override;

  float start_time = 0.0f;  // game time of the construction
};
