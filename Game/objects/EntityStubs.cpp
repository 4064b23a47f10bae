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
void Entity::ScanAttackTargets(int, int, int, int, int, int, int) {}
void Entity::ScanAttackTargetsHere() { StubTrace("Entity::ScanAttackTargetsHere %08x", props.id); }
bool Entity::CanAttack(Entity* target) { return target && props.attackable_list->Contains(target); }
Bullet* Entity::FireAt(Entity*) { return nullptr; }
Bullet* Entity::FireAtPoint(const Vec3*, int, Entity*) { return nullptr; }
Bullet* Entity::Explode() { return nullptr; }
// Least form: health goes down and an entity without health left starts dying; no messages,
// voices, explosion or statistics yet.
void Entity::TakeDamage(int damage, Entity*) {
  if (props.is_dead != 0.0f || props.BeingDestroyed()) return;
  if (damage < props.health) {
    props.health -= damage;
    UpdateLowWarnings();
    return;
  }
  PlayerRecord* owner = thePlayerTable().get(props.owner);
  if (owner && CountsAgainstUnitLimit(tmpl)) owner->unit_limit_count = -1;
  props.health = 0;
  StartDestruction(0.1f);
}
bool Entity::CanLandAt(int, int, int) { return false; }
bool Entity::CanLand() { return false; }
bool Entity::CanTakeOff() { return false; }
int Entity::EstimateAttackValue(Entity*, const Vec3*, int) { return 0; }
bool Entity::IsExposedAt(const Vec3*, int) { return false; }
float Entity::GetSightDistanceFactor(Entity*) { return 1.0f; }

void BulletList::Update(float) { StubTrace("BulletList::Update"); }
void BulletList::RemoveTarget(Entity* e) { StubTrace("BulletList::RemoveTarget %08x", e ? e->props.id : 0); }
void SightManager::RecomputeAll() { StubTrace("SightManager::RecomputeAll"); }

// STUB: "Carriers and the creation queue, the object text block, tooltips and info texts, scenery and trees, flying objects, the unit base class"
// replaces these.
bool Entity::GetTooltipText(char* text) {
  if (text) *text = '\0';
  return false;
}
void Entity::Save(std::string*) {}
void Entity::LoadCommand(const DefCommand*) {}
void Entity::GetInfoText(char* text) {
  if (text) *text = '\0';
}
void Entity::UpdateInfoPanel() {}
void Entity::AddUnitInside(int) {}
bool Entity::GoInside(int, bool) { return false; }
bool Entity::SendEntityOut(int, Vec3*, int*, int*) { return false; }
bool Entity::HasCargoSpaceFor(const UnitTemplate*) { return false; }
bool Entity::GetStatusBar(float*, uint32_t*) { return false; }
// Unloads nothing yet: the cargo counts as sent out.
bool Entity::SendAllOutStep() { return true; }
