// STUB: scaffold until the attack operations land
#include <memory>
#include <vector>

#include "ai/TAICommandState.h"
#include "objects/Bullet.h"
#include "objects/Entity.h"
#include "scenario/MissionServices.h"
#include "units/AttackInterface.h"

// STUB: scaffold until the attack operations land
int Bullet::GetDirection() const { return direction; }
// STUB: scaffold until the attack operations land
float Bullet::GetStartTime() const { return start_time; }
// STUB: scaffold until the attack operations land
void Bullet::SetStartTime(float time) { start_time = time; }

namespace {
// STUB: scaffold until the attack operations land
std::vector<std::unique_ptr<Bullet>>& ScaffoldBullets() {
  static std::vector<std::unique_ptr<Bullet>> bullets;
  return bullets;
}
}  // namespace

// STUB: scaffold until the attack operations land
BulletListNode* BulletList::Add(Bullet* bullet) {
  ScaffoldBullets().emplace_back(bullet);
  return nullptr;
}
// STUB: scaffold until the attack operations land
bool BulletList::IsActive(const Bullet* bullet) {
  for (const auto& b : ScaffoldBullets())
    if (b.get() == bullet) return true;
  return false;
}

// STUB: scaffold until the attack operations land
void TAICommandState::Set(int, int, uint32_t) {}
// STUB: scaffold until the attack operations land
void EventManager::OnUnitAction(int, Entity*) {}

// STUB: scaffold until the attack operations land
int AttackInterface::GetNetAttack(Entity* attacker, Entity* target) {
  return attacker->GetAttackValueAgainst(target->tmpl) - target->GetBaseArmor();
}
// STUB: scaffold until the attack operations land
int AttackInterface::GetNetAttackFromPoint(Entity*, const Vec3*, Entity*) { return 0; }
// STUB: scaffold until the attack operations land
bool AttackInterface::CanDamage(Entity*, Entity*) { return true; }
// STUB: scaffold until the attack operations land
bool AttackInterface::CanAttackFrom(Entity*, Entity*, const Vec3*, int, int, TAIUnitList*) { return false; }
// STUB: scaffold until the attack operations land
int AttackInterface::RateAttackFrom(Entity*, Entity*, const Vec3*, int, TAIUnitList*) { return 0; }
