#include "objects/Entity.h"

#include "core/StubTrace.h"

// STUB: the game object model replaces these with the entity's own behaviour.
void Entity::BuildActionPanel() { StubTrace("Entity::BuildActionPanel %08x", id); }
void Entity::ShowCommandMenu(Entity* target) { StubTrace("Entity::ShowCommandMenu %08x", target ? target->id : 0); }
void Entity::HideCommandMenu(Entity* target) { StubTrace("Entity::HideCommandMenu %08x", target ? target->id : 0); }
void Entity::ScanAttackTargetsHere() { StubTrace("Entity::ScanAttackTargetsHere %08x", id); }

void BulletList::Update(float) { StubTrace("BulletList::Update"); }
