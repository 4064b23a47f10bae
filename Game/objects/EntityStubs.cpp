// Root operations whose behaviour comes with later parts of the object model: the least forms
// the rest of the game runs on until then.
#include "ai/TAIUnitList.h"
#include "core/EngineServices.h"
#include "core/StubTrace.h"
#include "objects/Entity.h"
#include "services/GameConstants.h"

// STUB: "Entity attributes and experience, orders and click actions, headings and exits, destruction and scrap, weapon effects and explosions"
// replaces these.
void Entity::ProcessActions(float) {}
void Entity::SetTabScroll(int, int position) { tab_scroll = position; }
void Entity::OnCargoTabClick(int) {}
void Entity::OnCommand(int) {}
void Entity::OnUnitTabClick(int) {}
void Entity::OnTechTabClick(int) {}
void Entity::OnBuildingTabClick(int) {}
void Entity::UpdateEnergyLink() {}
void Entity::RegisterCommands() {}
void Entity::BuildActionPanel() { StubTrace("Entity::BuildActionPanel %08x", props.id); }
void Entity::ShowCommandMenu(Entity* target) {
  StubTrace("Entity::ShowCommandMenu %08x", target ? target->props.id : 0);
}
void Entity::HideCommandMenu(Entity* target) {
  StubTrace("Entity::HideCommandMenu %08x", target ? target->props.id : 0);
}
int Entity::GetFriendlyTargetAction(Entity*) { return 12; }
int Entity::GetTargetAction(Entity*) { return 0; }
int Entity::GetTargetCursor(Entity*) { return 0; }
void Entity::ExecuteTargetAction(Entity*) {}
void Entity::UpdateUpgradeLevel() {}
int Entity::GetAttacksLeft() { return 0; }
int Entity::GetBaseArmor() { return props.armor_base; }
void Entity::UpdateSightRange() {}
int Entity::GetTransferableEnergy() { return 0; }
void Entity::ScanServiceTargets() {}
bool Entity::IsServiceTarget(Entity*) { return false; }
bool Entity::CanRecharge(Entity*) { return false; }
bool Entity::CanRepair(Entity*) { return false; }
bool Entity::CanUpgrade(Entity*) { return false; }
bool Entity::NeedsService() {
  return props.health * 10 < props.health_max * 3 || (props.flags & kEntityFlagLowEnergy);
}
void Entity::Recharge(int, int) {}
void Entity::Repair(int, int) {}
void Entity::Upgrade(int, int) {}
bool Entity::HasDeepRadar() { return false; }
bool Entity::IsServiceUnit() { return TypeId() == 2 || TypeId() == 36; }
int Entity::GetServiceRange() const { return 0; }
int Entity::GetServiceFlags() { return 0; }
int Entity::GetRepairAPCost() { return 0; }
int Entity::GetRechargeAPCost() { return 0; }
int Entity::GetServiceMinAP() { return 0; }
int Entity::GetUpgradeEnergyCost() { return 0; }
int Entity::ServiceRepair(Entity*, int) { return 0; }
int Entity::ServiceRecharge(Entity*, int) { return 0; }
int Entity::ServiceUpgrade(Entity*, int) { return 0; }
int Entity::GetRepairEnergyNeeded() { return (props.health_max - props.health) * Ant_RepairEnergyPerHealthPoint; }
int Entity::GetRechargeEnergyNeeded() { return props.energy_max - props.energy; }
float Entity::GetCommanderBonus() { return 1.0f; }
void Entity::RefillEnergyFromNet() {}

// STUB: "Sight and combat: visibility between players, sight tests, attacks and damage, bullets, the attack sequence"
// replaces these.
int Entity::CanDetectAt(Entity*, const Vec3*, int) { return 0; }
int Entity::CanDetect(Entity*, int) { return 0; }
bool Entity::IsAttackHeardByEnemy() { return false; }
bool Entity::CanSeeAt(Entity*, const Vec3*, int, int) { return false; }
bool Entity::CanSee(Entity*, const Vec3*, int, bool) { return false; }
bool Entity::CanSeeTarget(Entity*) { return false; }
bool Entity::ScanSight() { return false; }
bool Entity::CanSeeFrom(const Vec3*, int, Entity*) { return false; }
bool Entity::ScanEnemiesFrom(const Vec3*, int, int) { return false; }
bool Entity::ScanSightB() { return false; }
bool Entity::ScanEnemiesFromB(const Vec3*, int, int) { return false; }
bool Entity::ScanEnemiesFromC(const Vec3*, int, int) { return false; }
bool Entity::ScanSightC() { return false; }
void Entity::ScanRadarFrom(const Vec3*, int) {}
void Entity::ScanRadar() {}
bool Entity::CanSeeTargetB(Entity*, int) { return false; }
bool Entity::CanSeeAtB(Entity*, const Vec3*, int, int) { return false; }
int Entity::ComputeExposureAt(const Vec3*, int, int, uint32_t* mask) {
  if (mask) *mask = 0;
  return 0;
}
void Entity::UpdateVisibilityAt(int, int, int) {}
void Entity::MarkSeenBy(Entity*, const Vec3*, int) {}
void Entity::MarkHeardBy(Entity*, const Vec3*) {}
void Entity::MarkOnRadarOf(Entity*, const Vec3*) {}
void Entity::MarkOnDeepRadarOf(Entity*, const Vec3*) {}
bool Entity::CanSeeCorners(const Vec3*, int, Entity*) { return false; }
bool Entity::CanSeeTargetFlat(Entity*) { return false; }
void Entity::ScanAttackTargets(int, int, int, int, int, int, int) {}
void Entity::ScanAttackTargetsHere() { StubTrace("Entity::ScanAttackTargetsHere %08x", props.id); }
bool Entity::CanAttack(Entity* target) { return target && props.attackable_list->Contains(target); }
Bullet* Entity::FireAt(Entity*) { return nullptr; }
Bullet* Entity::FireAtPoint(const Vec3*, int, Entity*) { return nullptr; }
Bullet* Entity::Explode() { return nullptr; }
void Entity::TakeDamage(int, Entity*) {}
bool Entity::CanLandAt(int, int, int) { return false; }
bool Entity::CanLand() { return false; }
bool Entity::CanTakeOff() { return false; }
int Entity::EstimateAttackValue(Entity*, const Vec3*, int) { return 0; }
bool Entity::IsExposedAt(const Vec3*, int) { return false; }
float Entity::GetSightDistanceFactor(Entity*) { return 1.0f; }

void BulletList::Update(float) { StubTrace("BulletList::Update"); }
void BulletList::RemoveTarget(Entity* e) { StubTrace("BulletList::RemoveTarget %08x", e ? e->props.id : 0); }
void SightManager::RecomputeAll() { StubTrace("SightManager::RecomputeAll"); }

// STUB: "Carriers and the creation queue, the object text block, tooltips and info texts, scenery and trees, flying objects, the unit base class"
// replaces these.
bool Entity::GetTooltipText(char* text) {
  if (text) *text = '\0';
  return false;
}
void Entity::Save(std::string*) {}
void Entity::LoadCommand(const DefCommand*) {}
void Entity::GetInfoText(char* text) {
  if (text) *text = '\0';
}
void Entity::UpdateInfoPanel() {}
void Entity::AddUnitInside(int) {}
bool Entity::GoInside(int, bool) { return false; }
bool Entity::SendEntityOut(int, Vec3*, int*, int*) { return false; }
bool Entity::HasCargoSpaceFor(const UnitTemplate*) { return false; }
bool Entity::GetStatusBar(float*, char*) { return false; }
// Unloads nothing yet: the cargo counts as sent out.
bool Entity::SendAllOutStep() { return true; }
