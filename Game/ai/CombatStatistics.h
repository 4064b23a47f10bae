#pragma once
// STUB: the combat statistics of the computer player AI, reduced to the hit it is told of; the
// computer player AI replaces it with the per-player tables.
class Entity;

class CombatStatistics {
 public:
  // A hit of attacker on victim, counted for both players.
  static void AddDamage(Entity* attacker, Entity* victim, int damage);

  // ---- The economy's factory hook ----
  // A finished factory of the player that needs a tube connection: kind 1 light weapon, 2 heavy
  // weapon, 3 airplane factory, 4 shipyard.
  static void OnFactoryBuilt(int player, int kind);
};
