#include "objects/Entity.h"

#include "core/StubTrace.h"
#include "render/AnimPose.h"
#include "render/ConstAnim.h"
#include "render/ObjectMeshRenderer.h"
#include "scenario/UnitTemplate.h"
#include "services/GameConstants.h"
#include "units/UnitProjection.h"

Entity::Entity() {
  props.service_energy = Max_MaitenancePerTurn;
  props.flags = kEntityFlagLocallyVisible | 0x10u | 0x100u | kEntityFlagAnimates | kEntityFlagSwitchedOn;
}

Entity::~Entity() {
  if (renderer) renderer->free();
  delete renderer;
  if (props.pose) props.pose->free();
  delete props.pose;
}

// STUB: the game object model replaces these with the entity's own behaviour.
void Entity::ProcessActions(float) {}
int Entity::Update(float) { return -1; }
void Entity::SetNodeEffectsVisible(bool visible) { StubTrace("Entity::SetNodeEffectsVisible %08x %d", id, visible ? 1 : 0); }
void Entity::BuildActionPanel() { StubTrace("Entity::BuildActionPanel %08x", id); }
void Entity::ShowCommandMenu(Entity* target) { StubTrace("Entity::ShowCommandMenu %08x", target ? target->id : 0); }
void Entity::HideCommandMenu(Entity* target) { StubTrace("Entity::HideCommandMenu %08x", target ? target->id : 0); }
void Entity::ScanAttackTargetsHere() { StubTrace("Entity::ScanAttackTargetsHere %08x", id); }

void BulletList::Update(float) { StubTrace("BulletList::Update"); }
void BulletList::RemoveTarget(Entity* e) { StubTrace("BulletList::RemoveTarget %08x", e ? e->id : 0); }
void SightManager::RecomputeAll() { StubTrace("SightManager::RecomputeAll"); }

void Entity::ResetNodeAnimations() {
  if (!renderer || !props.model) return;
  for (int i = 0; i < props.model->node_count(); ++i) renderer->invalidate_light(i, 0);
}

int Entity::TypeId() const { return tmpl ? tmpl->type_id : 0; }

// STUB: the footprint square centred on the integer position, one world unit per footprint cell.
void Entity::UpdateFootprintCells() {
  int s = tmpl && tmpl->projection ? tmpl->projection->get_size() : 0;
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
  if (tmpl->kind == 0 || tmpl->kind == 1) return true;
  return tmpl->kind == 2 && tmpl->type_id != 76;
}

void Entity::DrawTransparent(TransparentObject*, int) {}
