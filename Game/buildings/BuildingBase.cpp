#include "buildings/BuildingBase.h"

#include "core/StubTrace.h"
#include "services/CLogManager.h"

namespace {
void NotBuiltYet(const char* operation, const Entity* e, int value) {
  StubTrace("BuildingBase::%s %08x %d", operation, e->props.id, value);
  LogGeneral("BuildingBase::%s: %08x (%d) ignored, the building classes are not built yet\n", operation,
             e->props.id, value);
}
}  // namespace

// STUB: the buildings subsystem replaces these.
void BuildingBase::ShowUpgradeModel(int level) { StubTrace("BuildingBase::ShowUpgradeModel %08x %d", props.id, level); }
void BuildingBase::SetRemoteProgress(float fraction) {
  NotBuiltYet("SetRemoteProgress", this, static_cast<int>(fraction * 1000.0f));
}
void BuildingBase::AdvanceBuildState(int arg) { NotBuiltYet("AdvanceBuildState", this, arg); }
void BuildingBase::RequestCreator(int arg) { NotBuiltYet("RequestCreator", this, arg); }
void BuildingBase::ReleaseCreators(int arg) { NotBuiltYet("ReleaseCreators", this, arg); }
void BuildingBase::SetConnections(int word) {
  StubTrace("BuildingBase::SetConnections %08x %d", props.id, word);
  tube_connections = static_cast<uint32_t>(word);
}
void BuildingBase::SetDirectionBits(int bits) { NotBuiltYet("SetDirectionBits", this, bits); }
float BuildingBase::GetProductionProgress(unsigned itemTime) const {
  return itemTime == 0 ? 0.0f : props.creation_resources[6] / static_cast<float>(itemTime);
}

int BuildingBase::Update(float now) {
  if (!klaywor_removed) {
    klaywor_removed = 1;
    DestroyKlaywor(props.x, props.y);
  }
  return Entity::Update(now);
}
