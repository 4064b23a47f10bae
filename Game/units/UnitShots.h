#pragma once
// What the unit types share when they fire from and pose named model nodes: the shot effect at a
// node, the visible rocket that follows the attack's bullet, the barrel cluster's spin and the
// node turns about an axis.
#include "services/Vec3.h"

class Entity;
class UnitRocket;
struct AttackFrame;

// Plays the shooter's weapon effect for the target's unit class at the point, turned by yaw and
// pitched, with its shot sound; the effect's duration, 0 when nothing was played.
float PlayShotAtPoint(Entity* shooter, Entity* target, const Vec3& at, float yaw, float pitch);

// A rocket of the template, owned by player 11, launched from the point along (1, 0, 0) pitched
// and then turned by yaw, to the attack bullet's impact point in the bullet's flight time
// (start speed 15 unless given, acceleration 0.5, phase weights 1, 1, 0, 0 unless given). Null when the shooter
// has no bullet or the rocket cannot be made.
struct RocketPhases {
  float push = 1.0f, glide = 1.0f, fall = 0.0f, last = 0.0f;
  float start_speed = 15.0f;  // ships launch at 55
};
UnitRocket* LaunchAttackRocket(Entity* shooter, const char* templateName, const Vec3& at, float yaw, float pitch,
                               float gravitation, const RocketPhases& phases = {});
// The same made at one point and launched from another (a ship's tube mouth and its shot node).
UnitRocket* LaunchAttackRocket(Entity* shooter, const char* templateName, const Vec3& createAt, const Vec3& from,
                               float yaw, float pitch, float gravitation, const RocketPhases& phases);


// The angle of a spinning barrel cluster for an attack frame: it spins up in the pre-fire state
// and fires in a whirl; 0 in the other states. Every branch starts and ends at whole turns.
float BarrelSpinAngle(const AttackFrame& f);

// Gives the node the rotation by angle about the axis as its override and relights it; nothing for
// node -1 or without a model.
void TurnNodeAbout(Entity* e, int node, const Vec3& axis, float angle);
// The same about the node's rest axis a (0..2).
void TurnNodeAboutRestAxis(Entity* e, int node, int a, float angle);
// The model's node of that name, -1 without a model or such a node.
int FindModelNode(const Entity* e, const char* name);
