/*
 * Books a hit on the groups of both sides, which it finds through the links that each entity keeps
 * per player.
 */
#include "ai/CombatStatistics.h"

#include <cstdint>

#include "ai/TAIGroup.h"
#include "core/PlayerTable.h"
#include "objects/Entity.h"

namespace {

TAIGroup* GroupLink(const Entity* e, int player) {
  return player >= 0 && player < kEntityPlayers ? e->props.ai_groups[player] : nullptr;
}

}  // namespace

CombatStatistics& theCombatStatistics() {
  static CombatStatistics statistics;
  return statistics;
}

void CombatStatistics::AddDamage(Entity* attacker, Entity* victim, int damage) {
  if (!attacker || !victim) return;
  const int a = attacker->props.owner, v = victim->props.owner;
  PlayerTable& players = thePlayerTable();
  const PlayerRecord* ra = players.get(a);
  const PlayerRecord* rv = players.get(v);
  if (ra && rv && ra->alliance == rv->alliance) return;
  // Only 16 bits count: 70000 is booked as 4464.
  const int amount = static_cast<uint16_t>(damage);
  if (TAIGroup* own = GroupLink(attacker, a)) own->damages += amount;
  if (TAIGroup* hit = GroupLink(victim, v)) {
    hit->losses += amount;
    hit->flags |= TAIGroup::WAS_ATTACKED;
    // The first attacker stays until the link is cleared. It is the attacker's group in the
    // victim's player's slot, not its owner's.
    if (!hit->attackerGroup) hit->attackerGroup = GroupLink(attacker, v);
  }
}
