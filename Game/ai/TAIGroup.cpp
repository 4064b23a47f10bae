#include "ai/TAIGroup.h"

#include "core/StubTrace.h"
#include "objects/Entity.h"

// STUB: the tactical AI's group replaces this; until then the unit only leaves the member list.
void TAIGroup::RemoveUnit(Entity* e) {
  StubTrace("TAIGroup::RemoveUnit %08x", e ? e->props.id : 0);
  if (e) units.Remove(e);
}
