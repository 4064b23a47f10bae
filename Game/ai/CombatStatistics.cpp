#include "ai/CombatStatistics.h"

#include "core/StubTrace.h"
#include "objects/Entity.h"

// STUB: the computer player AI keeps the statistics; until then a hit is only traced.
void CombatStatistics::AddDamage(Entity* attacker, Entity* victim, int damage) {
  StubTrace("CombatStatistics::AddDamage %08x %08x %d", attacker ? attacker->props.id : 0,
            victim ? victim->props.id : 0, damage);
}

// ---- The economy's factory hook ----
// Nothing is kept of a new factory yet.
void CombatStatistics::OnFactoryBuilt(int, int) {}
