#pragma once
// The passive objects of a map: animated scenery, objects that weapons may or may not hit, the
// editor marker that bobs and spins, and technologies, which exist only as entities of the
// research system.
#include "objects/Entity.h"

// Scenery whose model animates continuously at 25 frames a second while flag 0x1000 is set; it
// keeps its place in the animation while the flag is off.
class StaticObject : public Entity {
 public:
  StaticObject();
  ~StaticObject() override;
  int Update(float now) override;

  int start_frame = 0;     // the frame at the animation's start
  float start_time = 0.0f;  // game time of the start
};

// The editor marker: bobs 6.4 units up and down over 32 updates and spins about its model's axis.
class GeneralHelper : public StaticObject {
 public:
  GeneralHelper();
  ~GeneralHelper() override;
  int Update(float now) override;

  float bob_step = 0.4f;
  float spin_angle = 0.0f;  // radians
  int bob_counter = 0;
};

// Two classes of their own so that templates and other code can tell them apart.
class AttackableObject : public StaticObject {
 public:
  ~AttackableObject() override;
};

class UnattackableObject : public StaticObject {
 public:
  ~UnattackableObject() override;
};

class Technology : public Entity {
 public:
  ~Technology() override;
};
