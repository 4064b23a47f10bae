#include "core/EntityUpdate.h"

#include "core/StubTrace.h"

// STUB: the entity update and deletion of the game core replace these.
void UpdateEntities(float) { StubTrace("UpdateEntities"); }
void UpdateEntityEmitters() { StubTrace("UpdateEntityEmitters"); }
