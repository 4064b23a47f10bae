// The smoke of the light weapon and airplane factories.
#include "buildings/BFactories.h"

#include "objects/EntityFlags.h"
#include "render/ConstAnim.h"

// Switches a factory's two smoke nodes on while it produces and off again. Bind looks the nodes up
// by name in the current mesh, -1 without one, and clears the remembered state, so the next Update
// that wants smoke applies it to the new indices.
void FactorySmoke::Bind(const Entity* e, const char* first, const char* second) {
  const ConstAnim* model = e->props.mesh;
  nodes[0] = model ? model->find_node(first) : -1;
  nodes[1] = model ? model->find_node(second) : -1;
  on = 0;
}

void FactorySmoke::Update(BuildingBase* b) {
  if (b->state != Working) return;
  const uint32_t flags = b->props.flags;
  const uint8_t want =
      (flags & kEntityFlagAnimates) && !(flags & kEntityFlagStopAnimAtCycleEnd) && b->IsProducing() ? 1 : 0;
  // Nodes are touched only on a change: with on at 0 and want at 1 both are switched once, then
  // later calls return here until want is 0.
  if (want == on) return;
  for (int node : nodes) b->SetNodeEffect(node, want != 0, -1.0f);
  on = want;
}

void BLightWeaponFactory::BindMeshNodes() {
  smoke.Bind(this, "Smoke", "Smoke01");
  BuildingBase::BindMeshNodes();
}

int BLightWeaponFactory::InitModel() {
  const int result = BuildingBase::InitModel();
  BindMeshNodes();
  return result;
}

int BLightWeaponFactory::Update(float now) {
  smoke.Update(this);
  return BuildingBase::Update(now);
}

void BAirplaneFactory::BindMeshNodes() {
  smoke.Bind(this, "Smoke01", "Smoke02");
  BuildingBase::BindMeshNodes();
}

int BAirplaneFactory::InitModel() {
  const int result = BuildingBase::InitModel();
  BindMeshNodes();
  return result;
}

int BAirplaneFactory::Update(float now) {
  // Runs before the base update, so smoke is chosen from the state as it stood before this call's
  // base work.
  smoke.Update(this);
  return BuildingBase::Update(now);
}
