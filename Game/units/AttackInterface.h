#pragma once
// The shared geometry of attacks and placement: directions of headings, and the free place with an
// exit direction where a new or unloaded unit can stand. One global, no state of its own apart from
// the exit mask, which is valid only until the next ComputeExitMask.
#include <cstdint>

#include "ai/TAIUnitList.h"
#include "services/Vec3.h"

struct UnitTemplate;
class Entity;

// The reaction fire on a unit where its move ended: the enemies still to fire (best hit value
// first) and the unit's id. The bullet that carries it hands it on; ContinueGroupFire frees it.
struct GroupFireQueue {
  TAIUnitList attackers{TAIUnitList::kWithValues};
  uint32_t target_id = 0;
};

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
  // How many cells around a cell the unit cannot enter the last ComputeExitMask's footprint closed
  // axes in (0 without a footprint). A cell nearer the mask's edge than this may be closed by
  // ground beyond the edge, which the mask never sees.
  static int& ExitReach();
  // Snaps point (x, height, y) to the template's placement step and finds the nearest cell with an
  // exit: place gets x and y (its height is not set), direction and bits the exit found. False
  // when no cell within 34 steps has one; the outputs are then untouched. With wayOff a ground
  // vehicle gets the nearest such cell that opens more than one axis, where it can turn, and the
  // nearest of all only where none does; cells within the reach of the mask's edge are not taken
  // then (false when only they have exits).
  static bool FindExitDirection(Vec3* point, float height, const UnitTemplate* t, Vec3* place, int* direction,
                                int* bits, bool wayOff = false);
  // The ring search over the current mask around the snapped point, nearest ring first, each ring
  // by rows then columns; wayOff as above, on the mask as it is.
  static bool SearchExitMask(const Vec3* point, int step, Vec3* place, int* direction, int* bits,
                             bool wayOff = false);

  // ---- Attacks and damage. Sectors: 0 front, 1 side, 2 back, 3 top. ----
  // h(n) = max(4, 120 / (1 + e^(1 - n/10))) in double precision, truncated.
  static uint16_t HitValue(int netAttack);
  // An aircraft in the air. An aircraft type without the flight states of the aircraft class
  // counts as flying.
  static bool IsAirborne(const Entity* e);
  // The attack class of a target: its template's unit class, heavy ground for a landed aircraft;
  // -1 without a template.
  static int AttackClassOf(const Entity* target);
  static int GetFacingSector(float c);
  static int SectorOf(const Entity* attacker, const Entity* target);
  static int SectorFromPoint(const Entity* attacker, const Vec3* point, const Entity* target);
  // As SectorFromPoint, but from the attacker's position when the point lies at the target's position
  // or inside the attacker's own footprint.
  static int SectorFromImpact(const Entity* attacker, const Vec3* point, const Entity* target);
  // For a target standing at point facing dir.
  static int SectorAtPosition(const Entity* attacker, const Vec3* point, int dir);
  static int GetNetAttackBySector(Entity* attacker, Entity* target, int sector, int attackClass);
  // With the difficulty setting's +-2 between human and computer players.
  static int GetImpactNetAttack(Entity* attacker, Entity* target, const Vec3* point, int attackClass);
  static int GetNetAttackFromPoint(Entity* attacker, const Vec3* point, Entity* target);
  static int GetNetAttackAtPosition(Entity* attacker, Entity* target, const Vec3* point, int dir);
  static int GetCurrentNetAttack(Entity* attacker, Entity* target);
  // Without sectors: attack value against the target's template less its base armour.
  static int GetNetAttack(Entity* attacker, Entity* target);
  static int GetExplosionNetAttack(Entity* source, Entity* target, const Vec3* point);
  static bool CanDamage(Entity* attacker, Entity* target);
  static int GetSplashDamage(Entity* attacker, Entity* target, const Vec3* point, int attackClass);
  static int GetExplosionDamage(Entity* source, Entity* target, const Vec3* point);
  static uint16_t RateAttackFrom(Entity* attacker, Entity* target, const Vec3* point, int dir, TAIUnitList* others);

  // Both tables are indexed by the negated directions, [(-from) mod 8][(-to) mod 8].
  static int TurnSteps(int negFrom, int negTo);
  static int SweepMask(int negFrom, int negTo);

  // The feasibility checks. eye and points are (x, height, y); facing is already negated; a mask of
  // -1 is the attacker's own turn mask.
  static bool CanAttackWithState(Entity* attacker, const Vec3* eye, int facing, int ap, int energy, Entity* target,
                                 int mask);
  static bool CanAttackFromHere(Entity* attacker, Entity* target, const Vec3* pos, int dir, TAIUnitList* others,
                                bool check);
  static bool CanAttackWithMask(Entity* attacker, Entity* target, const Vec3* pos, int dir, int mask,
                                TAIUnitList* others, bool check);
  static bool CanAttackFrom(Entity* attacker, Entity* target, const Vec3* pos, int dir, int mask, TAIUnitList* others);
  // From the attacker's position, the upper range bound exclusive, with the sight test.
  static bool CanAttackNow(Entity* attacker, Entity* target);
  // Only the range and the line of fire from a point.
  static bool CanReachFrom(Entity* attacker, Entity* target, const Vec3* eye);

  // Target choice.
  static bool PickFinishingAttacker(Entity* excluded, float bestRatio, Entity* target, TAIUnitList* list);
  static bool PickBestTarget(Entity* attacker, int threshold, int start, TAIUnitList* list, int* index, int* value);
  static bool HasTargetAbove(Entity* attacker, TAIUnitList* list, const int* marks, int start, float a);
  static bool CanBeKilledBy(Entity* target, TAIUnitList* list);
  // Orders the next shot of the queue, or frees it when the fire is over.
  static void ContinueGroupFire(GroupFireQueue* queue);
};
