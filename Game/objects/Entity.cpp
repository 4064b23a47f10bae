#include "objects/Entity.h"

#include "core/StubTrace.h"
#include "render/ObjectMeshRenderer.h"
#include "scenario/UnitTemplate.h"
#include "units/UnitProjection.h"

// STUB: the game object model replaces these with the entity's own behaviour.
void Entity::BuildActionPanel() { StubTrace("Entity::BuildActionPanel %08x", id); }
void Entity::ShowCommandMenu(Entity* target) { StubTrace("Entity::ShowCommandMenu %08x", target ? target->id : 0); }
void Entity::HideCommandMenu(Entity* target) { StubTrace("Entity::HideCommandMenu %08x", target ? target->id : 0); }
void Entity::ScanAttackTargetsHere() { StubTrace("Entity::ScanAttackTargetsHere %08x", id); }

void BulletList::Update(float) { StubTrace("BulletList::Update"); }

// STUB: the footprint square centred on the integer position, one world unit per footprint cell.
void Entity::UpdateFootprintCells() {
  int s = tmpl ? UnitProjection::get_size(tmpl->projection) : 0;
  int x0 = props.world_x - s / 2, z0 = props.world_z - s / 2;
  int x1 = x0 + (s > 0 ? s - 1 : 0), z1 = z0 + (s > 0 ? s - 1 : 0);
  // 64 world units to a cell; the world starts at -65536.
  props.cell_x0 = (x0 + 65536) >> 6;
  props.cell_x1 = (x1 + 65536) >> 6;
  props.cell_y0 = (z0 + 65536) >> 6;
  props.cell_y1 = (z1 + 65536) >> 6;
}

bool Entity::IsBlocking() const {
  if (!tmpl) return false;
  if (tmpl->class_value == 0 || tmpl->class_value == 1) return true;
  return tmpl->class_value == 2 && tmpl->type_id != 76;
}

void Entity::ResetNodeAnimations() {
  if (renderer) renderer->invalidate_light(-1, 0);
}

void Entity::DrawTransparent(TransparentObject*, int) {}
