#include "buildings/BuildingBase.h"

#include "buildings/BHQEconomyMode.h"
#include "core/EntityLookups.h"
#include "core/StubTrace.h"
#include "net/GameServer.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "units/UnitCreator.h"

namespace {
UnitCreator* FindCreator(int id) {
  return id == -1 ? nullptr : dynamic_cast<UnitCreator*>(theGameServer().FindEntityById(static_cast<uint32_t>(id)));
}

const char* TemplateName(const Entity* e) { return e->tmpl ? e->tmpl->name.c_str() : ""; }

void NotBuiltYet(const char* operation, const Entity* e, int value) {
  StubTrace("BuildingBase::%s %08x %d", operation, e->props.id, value);
  LogGeneral("BuildingBase::%s: %08x (%d) ignored, the building classes are not built yet\n", operation,
             e->props.id, value);
}
}  // namespace

BuildingBase::BuildingBase() {
  props.flags |= kEntityFlagAttackable;
  props.flags &= ~kEntityFlagRestartOnLoop;
  SetSelectable(true);
  props.work_state = 1;
  // A building looks all around.
  props.sight_half_angle = 3.14159265f;
  props.sight_cos = -1.0f;
}

BuildingBase::~BuildingBase() = default;

bool BuildingBase::GetTooltipText(std::string* text) { return Entity::GetTooltipText(text); }
void BuildingBase::Save(std::string* text) { Entity::Save(text); }
void BuildingBase::LoadCommand(const DefCommand* command) { Entity::LoadCommand(command); }
void BuildingBase::RegisterCommands() {}
int BuildingBase::InitModel() { return Entity::InitModel(); }
void BuildingBase::UpdateUpgradeLevel() { Entity::UpdateUpgradeLevel(); }
void BuildingBase::RebaseTimers(float now) { Entity::RebaseTimers(now); }
void BuildingBase::ServiceUnit(int unitId) { (void)unitId; }
float BuildingBase::GetBuildProgress() const { return state == Working ? 1.0f : 0.0f; }
void BuildingBase::ClearLackIndicators() {
  for (uint8_t& l : lack) l = 0;
}
void BuildingBase::MarkUnpowered() {}
void BuildingBase::AutoSwitch(uint32_t mask) { (void)mask; }

void BuildingBase::ShowUpgradeModel(int level) { StubTrace("BuildingBase::ShowUpgradeModel %08x %d", props.id, level); }
void BuildingBase::StartConstruction() { NotBuiltYet("StartConstruction", this, 0); }
void BuildingBase::SetRemoteProgress(float fraction) {
  NotBuiltYet("SetRemoteProgress", this, static_cast<int>(fraction * 1000.0f));
}
void BuildingBase::AdvanceBuildState(int arg) { NotBuiltYet("AdvanceBuildState", this, arg); }
// STUB: the buildings subsystem adds the network message, the pending-request check and the
// cancelling of requests to these two.
void BuildingBase::RequestCreator(int arg) {
  StubTrace("BuildingBase::RequestCreator %08x %d", props.id, arg);
  if (auto* hq = dynamic_cast<BHQEconomyMode*>(FindEconomyHQ(props.owner))) hq->AskForCreator(static_cast<int>(props.id), 1);
}

void BuildingBase::ReleaseCreators(int arg) {
  StubTrace("BuildingBase::ReleaseCreators %08x %d", props.id, arg);
  // Newest first; the counts bound the walk whatever the links say.
  for (int n = working_creators + moving_creators; n > 0 && working_creators + moving_creators > 0; --n) {
    UnitCreator* drone = FindCreator(last_creator);
    RemoveWorkingCreator();
    if (drone) drone->StopWork();
  }
}
void BuildingBase::SetConnections(int word) {
  StubTrace("BuildingBase::SetConnections %08x %d", props.id, word);
  tube_connections = static_cast<uint32_t>(word);
}
void BuildingBase::SetDirectionBits(int bits) { NotBuiltYet("SetDirectionBits", this, bits); }

void BuildingBase::AddMovingCreator(UnitCreator* drone) {
  if (!drone) return;
  LogGeneral("---- Add moving creator: %s (%08x)\n", TemplateName(this), props.id);
  ++moving_creators;
  if (last_creator != -1) drone->previous_creator = last_creator;
  last_creator = static_cast<int>(drone->props.id);
  if (first_creator == -1) first_creator = last_creator;
}

void BuildingBase::AddWorkingCreator(UnitCreator* drone) {
  LogGeneral("---- Add working creator: %s (%08x)\n", TemplateName(this), props.id);
  (void)drone;
  if (moving_creators > 0) {
    --moving_creators;
    ++working_creators;
  }
  // They will leave one after another, the newest first.
  float delay = 0.0f;
  int id = last_creator;
  for (int n = working_creators + moving_creators; n > 0 && id != -1; --n) {
    UnitCreator* c = FindCreator(id);
    if (!c) break;
    if (c->GetWorkBuilding() == static_cast<int>(props.id)) {
      c->departure_delay = delay;
      delay += 5.0f;
    }
    id = c->previous_creator;
  }
}

void BuildingBase::RemoveWorkingCreator() {
  LogGeneral("---- Remove working creator: %s (%08x)\n", TemplateName(this), props.id);
  if (moving_creators > 0)
    --moving_creators;
  else if (working_creators > 0)
    --working_creators;
  UnitCreator* newest = FindCreator(last_creator);
  if (working_creators + moving_creators > 0 && newest) {
    last_creator = newest->previous_creator;
  } else {
    first_creator = last_creator = -1;
  }
}

int BuildingBase::Update(float now) {
  if (!(flags & kBuildingKlayworRemoved)) {
    flags |= kBuildingKlayworRemoved;
    DestroyKlaywor(props.x, props.y);
  }
  return Entity::Update(now);
}
