// Root operations whose behaviour comes with later parts of the object model: the least forms
// the rest of the game runs on until then.
#include "ai/TAIUnitList.h"
#include "core/EngineServices.h"
#include "core/PlayerTable.h"
#include "core/StubTrace.h"
#include "objects/Entity.h"
#include "scenario/UnitCreation.h"
#include "services/GameConstants.h"

// STUB: "Sight and combat: visibility between players, sight tests, attacks and damage, bullets, the attack sequence"
// replaces these.
int Entity::CanDetectAt(Entity*, const Vec3*, int) { return 0; }
int Entity::CanDetect(Entity*, int) { return 0; }
bool Entity::IsAttackHeardByEnemy() { return false; }
bool Entity::CanSeeAt(Entity*, const Vec3*, int, int) { return false; }
bool Entity::CanSee(Entity*, const Vec3*, int, bool) { return false; }
bool Entity::CanSeeTarget(Entity*) { return false; }
bool Entity::ScanSight() { return false; }
bool Entity::CanSeeFrom(const Vec3*, int, Entity*) { return false; }
bool Entity::ScanEnemiesFrom(const Vec3*, int, int) { return false; }
bool Entity::ScanSightB() { return false; }
bool Entity::ScanEnemiesFromB(const Vec3*, int, int) { return false; }
bool Entity::ScanEnemiesFromC(const Vec3*, int, int) { return false; }
bool Entity::ScanSightC() { return false; }
void Entity::ScanRadarFrom(const Vec3*, int) {}
void Entity::ScanRadar() {}
bool Entity::CanSeeTargetB(Entity*, int) { return false; }
bool Entity::CanSeeAtB(Entity*, const Vec3*, int, int) { return false; }
int Entity::ComputeExposureAt(const Vec3*, int, int, uint32_t* mask) {
  if (mask) *mask = 0;
  return 0;
}
void Entity::UpdateVisibilityAt(int, int, int) {}
void Entity::MarkSeenBy(Entity*, const Vec3*, int) {}
void Entity::MarkHeardBy(Entity*, const Vec3*) {}
void Entity::MarkOnRadarOf(Entity*, const Vec3*) {}
void Entity::MarkOnDeepRadarOf(Entity*, const Vec3*) {}
bool Entity::CanSeeCorners(const Vec3*, int, Entity*) { return false; }
bool Entity::CanSeeTargetFlat(Entity*) { return false; }
bool Entity::IsExposedAt(const Vec3*, int) { return false; }
float Entity::GetSightDistanceFactor(Entity*) { return 1.0f; }

void SightManager::RecomputeAll() { StubTrace("SightManager::RecomputeAll"); }
