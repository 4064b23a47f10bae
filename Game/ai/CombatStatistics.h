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

  // ---- The economy's factory hook ----
  // A finished factory of the player that needs a tube connection: kind 1 light weapon, 2 heavy
  // weapon, 3 airplane factory, 4 shipyard.
  static void OnFactoryBuilt(int player, int kind);
};

CombatStatistics& theCombatStatistics();
