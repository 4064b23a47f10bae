#include "ai/TAIGroup.h"

#include "core/StubTrace.h"
#include "objects/Entity.h"

// STUB: the tactical AI's group replaces this; until then only the unit list forgets the entity.
void TAIGroup::RemoveUnit(Entity* e) {
  StubTrace("TAIGroup::RemoveUnit %08x", e ? e->props.id : 0);
  units.Remove(e);
}
