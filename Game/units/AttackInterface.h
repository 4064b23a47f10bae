#pragma once
// The shared geometry of attacks and placement: directions of headings, and the free place with an
// exit direction where a new or unloaded unit can stand. One global, no state of its own apart from
// the exit mask, which is valid only until the next ComputeExitMask.
#include <cstdint>

#include "services/Vec3.h"

struct UnitTemplate;
class Entity;
class TAIUnitList;

// The exit mask: 71 x 71 words centred on the point searched (cell 35, 35); cell (i, j) stands for
// the world offset (step (i - 35), step (j - 35)) in (x, y).
constexpr int kExitMaskSize = 71;
constexpr int kExitMaskCentre = 35;
constexpr int kExitMaskRings = 34;  // the outermost ring is never searched
// Word layout: bit k of the exit bits is the axis of the directions (8 - k) mod 8 and (12 - k) mod 8.
constexpr uint32_t kExitBits = 0xF;
constexpr int kExitTerrainShift = 4;  // bits 4-7: terrain class 0-10
constexpr uint32_t kExitTerrainMask = 0xFu << kExitTerrainShift;
constexpr int kExitSlopeShift = 8;    // bits 8-10: slope class 0-4 (4 also blocked)
constexpr uint32_t kExitSlopeMask = 7u << kExitSlopeShift;

using ExitMaskRows = uint32_t (*)[kExitMaskSize];

class AttackInterface {
 public:
  // The placement grid step of the template's movement type: air 6, ships 9, others 3; 0 without
  // a template.
  static int GetPlacementStep(const UnitTemplate* t);
  // The direction k whose angle k pi/4 is nearest (the first on ties); 0 nearer to 2 pi.
  static int AngleToDirection(float angle);

  // The global mask, indexed [i][j].
  static ExitMaskRows ExitMask();
  // Fills the exit mask for a unit of the template standing at (x, y); height is the caller's
  // drawing height of the point.
  static void ComputeExitMask(int x, int y, const UnitTemplate* t, float height);
  // Snaps point (x, height, y) to the template's placement step and finds the nearest cell with an
  // exit: place gets x and y (its height is not set), direction and bits the exit found. False
  // when no cell within 34 steps has one; the outputs are then untouched.
  static bool FindExitDirection(Vec3* point, float height, const UnitTemplate* t, Vec3* place, int* direction,
                                int* bits);
  // The ring search over the current mask around the snapped point, nearest ring first, each ring
  // by rows then columns.
  static bool SearchExitMask(const Vec3* point, int step, Vec3* place, int* direction, int* bits);

  // The attacker's attack against the target's type less the target's base armour.
  static int GetNetAttack(Entity* attacker, Entity* target);
  // The net attack of an attacker standing at point, by the facing of the target toward it.
  static int GetNetAttackFromPoint(Entity* attacker, const Vec3* point, Entity* target);
  static bool CanDamage(Entity* attacker, Entity* target);
  // Whether the attacker can attack the target standing at pos facing dir; mask -1: the
  // attacker's own turn mask; others are ignored by the line of fire.
  static bool CanAttackFrom(Entity* attacker, Entity* target, const Vec3* pos, int dir, int mask,
                            TAIUnitList* others);
  // The hit value against the target at point facing dir, with the splash on the spent units of
  // others.
  static int RateAttackFrom(Entity* attacker, Entity* target, const Vec3* point, int dir, TAIUnitList* others);
};
