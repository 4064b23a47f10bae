/*
 * Rates a fight by a logistic curve over the net attack and by a factor looked up from the
 * target's type.
 */
#include "ai/TAIFight.h"

#include <cmath>

#include "objects/Entity.h"
#include "services/GameRandom.h"
#include "units/AttackInterface.h"

float AttackWeight(Entity* attacker, Entity* target) {
  if (!attacker || !target) return 4.0f;
  const float n = static_cast<float>(AttackInterface::GetNetAttack(attacker, target));
  // With n = 10 the exponent is 0 and the weight 120 / 2 = 60; a large n approaches 120, and n =
  // -30 gives about 2.2, which the floor lifts to 4.
  const float w = 120.0f / (1.0f + std::exp(1.0f - n / 10.0f));
  return w < 4.0f ? 4.0f : w;
}

float TypeFactor(const Entity* target) {
  if (!target) return 1.0f;
  switch (target->TypeId()) {
    case 1:
    case 9:
    case 11:
    case 36:
    case 42: {
      const int free = target->props.cargo_free, capacity = target->props.cargo_capacity;
      const bool empty = free == capacity;
      // The draw comes first, so every transporter call uses up one random number, even for an
      // empty one.
      if (korv::rand() % 101 < 60 && free <= capacity / 2) return 6.0f;
      return empty ? 1.5f : 3.0f;
    }
    case 2: return 2.2f;
    case 4:
    case 28:
    case 32:
    case 66:
    case 79: return 2.0f;
    case 7:
    case 15:
    case 24: return 4.0f;
    case 44: return 0.3f;
    default: return 1.0f;
  }
}
