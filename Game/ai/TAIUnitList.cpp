#include "ai/TAIUnitList.h"

#include "objects/Entity.h"

void TAIUnitList::NullEntry(const Entity* e) {
  if (!e) return;
  for (uint32_t& id : ids)
    if (id == e->props.id) id = 0;
}
