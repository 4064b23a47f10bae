/*
 * Keeps overlay values in a table keyed by entity pointer: a registered record is returned as it
 * stands, and an entity without one gets defaults filled in from its drawing position, motion and
 * facing.
 */
#include "objects/EntityOverlayInfo.h"

#include <map>

#include "objects/Entity.h"

namespace {
std::map<const Entity*, EntityOverlayInfo>& Table() {
  static std::map<const Entity*, EntityOverlayInfo> t;
  return t;
}
}  // namespace

// STUB: the entity's own virtual state replaces this table.
bool GetEntityOverlayInfo(const Entity* e, EntityOverlayInfo* out) {
  if (!e || !out) return false;
  auto it = Table().find(e);
  if (it != Table().end()) {
    *out = it->second;
    return true;
  }
  *out = EntityOverlayInfo();
  out->position = e->props.anim_position;
  out->mapPosition = out->position;
  out->moving = e->IsMoving();
  // Facing 2 gives 2 * 0.785 = 1.571, a quarter turn.
  out->heading = float(e->props.direction & 7) * 0.78539816f;
  return true;
}

void SetEntityOverlayInfo(const Entity* e, const EntityOverlayInfo* info) {
  if (!info)
    Table().erase(e);
  else
    Table()[e] = *info;
}
