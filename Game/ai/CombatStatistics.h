#pragma once
// Charges every hit to the computer players' groups: the attacker's group counts the damage it
// dealt, the victim's group what it lost and who attacked it. One global object.
class Entity;

class CombatStatistics {
 public:
  virtual ~CombatStatistics() = default;

  // Once per hit, from the projectile's creation. Hits within one alliance are not counted; the
  // amount counts with its low 16 bits.
  static void AddDamage(Entity* attacker, Entity* victim, int damage);
};

CombatStatistics& theCombatStatistics();
