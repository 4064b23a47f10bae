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

void BulletList::Update(float) { StubTrace("BulletList::Update"); }
void BulletList::RemoveTarget(Entity* e) { StubTrace("BulletList::RemoveTarget %08x", e ? e->props.id : 0); }
