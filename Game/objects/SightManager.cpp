/*
 * Maintains the player bits in an entity's seen, radar, deep-radar and heard masks, where player p
 * owns bit p. Resets put a mask back to its base value; then an entity's own scan yields lists,
 * and applying them adds the owner's bit to the entities found. Applying a list only adds bits, so
 * a full rebuild finishes its resets before the first scan. The player and alliance tables decide
 * whose entities take part.
 */
#include "objects/SightManager.h"

#include <algorithm>
#include <vector>

#include "ai/TAIGroup.h"
#include "core/PlayerTable.h"
#include "objects/Entity.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitTemplate.h"

int SightManager::local_player = 0;

namespace {

constexpr int kTypeCreator = 10;

// Shifting by a negative count or by 32 and more is undefined, so such a player gets 0, which
// changes no mask when added or removed.
uint32_t Bit(int p) { return p >= 0 && p < 32 ? 1u << p : 0u; }

int AllianceOf(int p) {
  const PlayerRecord* rec = thePlayerTable().get(p);
  return rec ? rec->alliance : -1;
}

// The members of an alliance table that are players, table order.
int Members(int alliance, int out[13], int count, int skip) {
  // Entries land behind the count already in out, so calls can be chained; bad player numbers and
  // skip are passed over, and the total stops at kMax.
  const AllianceMembers& a = theGameStateStruct().alliances[alliance];
  const int n = std::clamp(a.count, 0, AllianceMembers::kMax);
  for (int i = 0; i < n && count < AllianceMembers::kMax; ++i) {
    const int m = a.members[i];
    if (m >= 0 && m < PlayerTable::kPlayers && m != skip) out[count++] = m;
  }
  return count;
}

Entity* FirstEntity(int p) {
  const PlayerRecord* rec = thePlayerTable().get(p);
  return rec ? rec->first_entity : nullptr;
}

template <typename F>
void ForEachEntity(int p, F f) {
  for (Entity* e = FirstEntity(p); e; e = e->next) f(e);
}

void Scan(Entity* e, int q) {
  e->ScanSight();
  SightManager::ApplySeenList(e->props.seen_list.get(), q);
  SightManager::ApplyHeardList(e->props.heard_list.get(), q);
}

void SeeNeutral() {
  ForEachEntity(kNeutralPlayer, [](Entity* e) { e->props.seen_mask = SightManager::kAllPlayers; });
}

}  // namespace

int SightManager::Allies(int p, int out[13]) {
  const int a = AllianceOf(p);
  return a == 0 || a == 1 ? Members(a, out, 0, p) : 0;
}

int SightManager::Enemies(int p, int out[13]) {
  // Without a player record own is -1, so both alliances count as enemies, while Allies finds
  // nobody.
  const int own = AllianceOf(p);
  int n = 0;
  for (int a = 0; a < 2; ++a)
    if (a != own) n = Members(a, out, n, p);
  return n;
}

uint32_t SightManager::SideMask(int p) {
  const PlayerRecord* rec = thePlayerTable().get(p);
  return rec ? static_cast<uint32_t>(rec->visibility_mask) : 0u;
}

void SightManager::ResetMasks(Entity* e, int q, bool seenOnly) {
  EntityProps& p = e->props;
  // Buildings, kTypeCreator entities and entities without a template become seen by everyone, and
  // their other three masks keep their bits.
  const bool unitOrObject = e->tmpl && e->tmpl->kind != TEMPLATE_BUILDING && e->TypeId() != kTypeCreator;
  if (!unitOrObject) {
    p.seen_mask = kAllPlayers;
    return;
  }
  p.seen_mask = Bit(q);
  if (seenOnly) return;
  p.radar_mask = 0;
  p.deep_radar_mask = 0;
  p.heard_mask = Bit(q);
}

void SightManager::ApplySeenList(const TAIUnitList* list, int player) {
  if (!list) return;
  const uint32_t bit = Bit(player);
  for (uint16_t i = 0; i < list->Count(); ++i) {
    Entity* e = list->Get(i);
    if (!e) continue;
    const int value = list->GetValue(i);
    // Deep radar alone does not count as contact. The groups released are those of the entity
    // found, not of the one that scanned.
    if (value != 3)
      for (TAIGroup* g : e->props.ai_groups)
        if (g && g->status == TAIGroup::WAIT_FOR_CONTACT) g->status = TAIGroup::FREE;
    if (value == 1) e->props.seen_mask |= bit;
    else if (value == 2) e->props.radar_mask |= bit;
    else if (value == 3) e->props.deep_radar_mask |= bit;
  }
}

void SightManager::ApplyHeardList(const TAIUnitList* list, int player) {
  if (!list) return;
  for (uint16_t i = 0; i < list->Count(); ++i) {
    if (list->GetValue(i) != 1) continue;
    if (Entity* e = list->Get(i)) e->props.heard_mask |= Bit(player);
  }
}

void SightManager::RecomputeAll() {
  local_player = thePlayerTable().local_player;
  int allies[13], enemies[13];
  const int na = Allies(local_player, allies), ne = Enemies(local_player, enemies);
  // Every reset comes before RecomputeLocal, because a later one would wipe bits a scan had
  // written. A unit of player 2 starts with seen_mask 0x4.
  ForEachEntity(local_player, [](Entity* e) { ResetMasks(e, local_player, false); });
  for (int i = 0; i < na; ++i) ForEachEntity(allies[i], [](Entity* e) { ResetMasks(e, e->props.owner, false); });
  for (int i = 0; i < ne; ++i) ForEachEntity(enemies[i], [](Entity* e) { ResetMasks(e, e->props.owner, false); });
  SeeNeutral();
  RecomputeLocal();
  RadarPass();
}

void SightManager::RecomputeLocal() {
  const int lp = thePlayerTable().local_player;
  int allies[13], enemies[13];
  const int na = Allies(lp, allies), ne = Enemies(lp, enemies);
  ForEachEntity(lp, [](Entity* e) { Scan(e, e->props.owner); });
  for (int i = 0; i < na; ++i) ForEachEntity(allies[i], [](Entity* e) { Scan(e, e->props.owner); });
  for (int i = 0; i < ne; ++i) ForEachEntity(enemies[i], [](Entity* e) { Scan(e, e->props.owner); });
}

void SightManager::RadarPass() {
  ForEachEntity(thePlayerTable().local_player, [](Entity* e) {
    if (e->HasDeepRadar()) e->ScanRadar();
  });
}

// Only the enemies are scanned here; the player's and the allies' resets come first so that the
// bits those scans add to them survive. Earlier radar, deep-radar and heard bits stay, since
// seenOnly is set.
void SightManager::RecomputeForPlayer(int p) {
  int allies[13], enemies[13];
  const int na = Allies(p, allies), ne = Enemies(p, enemies);
  auto reset = [](Entity* e) { ResetMasks(e, e->props.owner, true); };
  ForEachEntity(p, reset);
  for (int i = 0; i < na; ++i) ForEachEntity(allies[i], reset);
  for (int i = 0; i < ne; ++i)
    ForEachEntity(enemies[i], [](Entity* e) {
      ResetMasks(e, e->props.owner, true);
      Scan(e, e->props.owner);
    });
  SeeNeutral();
}

// Works in two passes: first x's owner loses all four bits on each enemy that x itself could see,
// then each of these is tested against the owner's and the allies' entities and gets the seen bit
// back when one of them sees it.
void SightManager::OnEntityChanged(int row, Entity* x) {
  if (!x || row == kNeutralPlayer) return;
  if (AllianceOf(row) == theGameStateStruct().TurnAlliance()) return;
  const int o = x->props.owner;
  const uint32_t bit = Bit(o);
  int allies[13], others[13];
  const int na = Allies(row, allies), no = Enemies(row, others);
  std::vector<Entity*> lost;
  for (int i = 0; i < no; ++i)
    ForEachEntity(others[i], [&](Entity* y) {
      // The vector holds the height in the middle, between game x and game y.
      const Vec3 pos = {float(y->props.x), float(y->props.height), float(y->props.y)};
      if (!x->CanSee(y, &pos, y->props.direction, false)) return;
      lost.push_back(y);
      y->props.seen_mask &= ~bit;
      y->props.heard_mask &= ~bit;
      y->props.deep_radar_mask &= ~bit;
      y->props.radar_mask &= ~bit;
    });
  for (Entity* y : lost) {
    const Vec3 pos = {float(y->props.x), float(y->props.height), float(y->props.y)};
    auto sees = [&](Entity* z) { return z->CanSee(y, &pos, y->props.direction, true); };
    bool found = false;
    // An entity of the owner that is being destroyed cannot keep an enemy visible.
    for (Entity* z = FirstEntity(o); z && !found; z = z->next)
      if (!z->props.BeingDestroyed() && sees(z)) found = true;
    for (int i = 0; i < na && !found; ++i)
      for (Entity* z = FirstEntity(allies[i]); z && !found; z = z->next)
        if (sees(z)) found = true;
    if (found) y->props.seen_mask |= bit;
  }
  RadarPass();
}

// Later resets narrow a unit's mask back to its owner's bit, so the effect is not permanent.
void SightManager::RevealAll() {
  int enemies[13];
  const int ne = Enemies(thePlayerTable().local_player, enemies);
  for (int i = 0; i < ne; ++i) ForEachEntity(enemies[i], [](Entity* e) { e->props.seen_mask = kAllPlayers; });
}
